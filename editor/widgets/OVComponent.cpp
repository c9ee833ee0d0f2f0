/*
 * Binds a control to one host parameter and turns mouse, wheel, keyboard and screen-reader input
 * into host gestures. Each user change runs beginGesture, notifyValueChange and endGesture in that
 * order, so the host sees a begin before the value and an end after it. The listeners in
 * uiCallbacks and the three hooks hear the same phases. Host changes arrive through the parameter
 * listener, post an async update and are read back on the message thread. Wheel moves within a
 * short pause are grouped into one gesture by a timer, and a Ctrl-click or right-click is routed
 * to a menu or value-entry request instead.
 */
#include "OVComponent.h"
#include "editor/widgets/FocusRing.h"

#include "parameters/ParameterTable.h"
#include "parameters/ParameterText.h"

#include <algorithm>
#include <limits>

namespace corvane
{

OVComponent::~OVComponent()
{
    // Detaching first stops the parameter calling back and closes an open wheel gesture.
    // Cancelling afterwards drops any read that was posted before the detach.
    detach();
    cancelPendingUpdate();
}

void OVComponent::detach()
{
    // a wheel run's open gesture ends with the binding (its listeners are not told:
    // they may be on their way out)
    wheelRunTimer.stopTimer();
    if (wheelRunOpen && parameter != nullptr)
        parameter->endChangeGesture();
    wheelRunOpen = false;

    if (parameter != nullptr)
        parameter->removeListener (this);
    if (stateBroadcaster != nullptr)
        stateBroadcaster->removeChangeListener (this);
    parameter = nullptr;
    stateBroadcaster = nullptr;
}

void OVComponent::attachToParameter (juce::AudioProcessorParameter* p, juce::ChangeBroadcaster* b)
{
    // Re-binding must not leave the control listening to its old parameter.
    detach();

    parameter = p;
    if (parameter != nullptr)
        parameter->addListener (this);

    stateBroadcaster = b;
    if (stateBroadcaster != nullptr)
        stateBroadcaster->addChangeListener (this);

    if (parameter != nullptr)
    {
        // Both values are clamped because the controls work only in the normalised 0..1 range.
        defaultValue = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        setValue (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
        // The parameter index becomes the control's ID. The listeners receive it, and
        // getValueTextForAccessibility uses it as the row for the parameter text.
        setID (parameter->getParameterIndex());
        setTitle (parameter->getName (64));
    }

    // Reachable with Tab; a click leaves the keyboard focus where it is, so the focus
    // ring shows only for keyboard use.
    setWantsKeyboardFocus (parameter != nullptr);
    setMouseClickGrabsKeyboardFocus (false);
    // Whether a parameter is bound decides which handler createAccessibilityHandler makes, so the
    // handler is rebuilt after every binding.
    invalidateAccessibilityHandler();
}

void OVComponent::addUICallback (OVUICallback* cb)
{
    // Refusing duplicates means a listener added twice still hears each event only once.
    if (cb == nullptr || std::find (uiCallbacks.begin(), uiCallbacks.end(), cb) != uiCallbacks.end())
        return;
    uiCallbacks.push_back (cb);
}

void OVComponent::beginGesture()
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();

    // Each listener gets controlPressed and then controlGestureStarted, anchored at the control's
    // centre.
    const int controlId = getID();
    const auto anchor = getLocalCentre();
    for (auto* cb : uiCallbacks)
    {
        cb->controlPressed (this, controlId);
        cb->controlGestureStarted (this, controlId, anchor);
    }

    if (onGestureStart)
        onGestureStart (*this);
}

void OVComponent::notifyValueChange()
{
    const float v = getValue();

    // The order is the host, then the listeners, then screen readers, then the hook.
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (v);

    const int controlId = getID();
    for (auto* cb : uiCallbacks)
        cb->controlValueChanged (this, controlId, v);

    announceValueChange();

    if (onValueChange)
        onValueChange (*this);
}

void OVComponent::endGesture()
{
    if (parameter != nullptr)
        parameter->endChangeGesture();

    const int controlId = getID();
    for (auto* cb : uiCallbacks)
    {
        cb->controlReleased (this, controlId);
        cb->controlGestureEnded (this, controlId);
    }

    if (onGestureEnd)
        onGestureEnd (*this);
}

void OVComponent::commitValueAsGesture()
{
    // An open wheel run is closed first so that its gesture does not enclose this one.
    endWheelRun();
    beginGesture();
    notifyValueChange();
    // The flag is set before endGesture, so listeners handling the release already see it.
    holdValueDisplay = true;
    endGesture();
}

//==============================================================================
bool OVComponent::beginsPress (const juce::MouseEvent& e)
{
    if (! acceptsMouse())
        return false;

    endWheelRun();
    // A right-click or Ctrl-click marks the whole press as value entry. continuesPress and
    // endsPress then refuse its drag, double-click and release.
    pressIsForValueEntry = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    if (! pressIsForValueEntry)
        return true;

    // A popup-menu click asks for the menu, and a Ctrl-click asks for typed entry.
    requestMenuOrEntry (e.mods.isPopupMenu());
    return false;
}

void OVComponent::requestMenuOrEntry (bool menu)
{
    // the parts of a control (the stepper's and the wave selector's buttons) stand for it
    for (auto* c = this; c != nullptr; c = dynamic_cast<OVComponent*> (c->getParentComponent()))
    {
        // The first bound OVComponent going up answers and the walk stops, so an unbound part
        // passes the request to its bound parent. If nothing up the chain is bound, no listener is
        // asked.
        if (c->parameter != nullptr)
        {
            const int controlId = c->getID();
            for (auto* cb : c->uiCallbacks)
            {
                if (menu)
                    cb->controlContextMenuRequested (c, controlId);
                else
                    cb->controlValueEntryRequested (c, controlId);
            }
            break;
        }
    }
}

bool OVComponent::continuesPress (const juce::MouseEvent& e) const
{
    // Pressing Ctrl or the popup modifier during a drag also stops the drag.
    return acceptsMouse() && ! pressIsForValueEntry && ! e.mods.isPopupMenu() && ! e.mods.isCtrlDown();
}

bool OVComponent::endsPress (const juce::MouseEvent& e)
{
    const bool wasForEntry = pressIsForValueEntry;
    // The flag is cleared on every release, even a refused one, so the next press starts fresh.
    pressIsForValueEntry = false;
    return acceptsMouse() && ! wasForEntry && ! e.mods.isPopupMenu();
}

float OVComponent::wheelDistance (const juce::MouseWheelDetails& wheel)
{
    // The axis with the larger movement wins, and a tie goes to the vertical. isReversed flips the
    // sign so the result does not follow the system's scrolling direction.
    const float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    return wheel.isReversed ? -d : d;
}

int OVComponent::wheelSteps (const juce::MouseWheelDetails& wheel)
{
    const float d = wheelDistance (wheel);
    // A notched wheel gives exactly one step per event, whatever the delta's size.
    if (! wheel.isSmooth)
        return d > 0.0f ? 1 : (d < 0.0f ? -1 : 0);

    // a touch pad: one position per notch's worth of movement (a notch is 50/256)
    constexpr float notch = 50.0f / 256.0f;
    // For example, the notch is about 0.195. Deltas of 0.1 and then 0.15 gather to 0.25, which
    // gives one step and leaves about 0.055 for the next event. Truncation is toward zero, so a
    // negative total keeps a negative remainder.
    smoothWheelDistance += d;
    const int steps = (int) (smoothWheelDistance / notch);
    smoothWheelDistance -= (float) steps * notch;
    return steps;
}

void OVComponent::applyWheelValue (float newValue)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    // A move pinned at an end of the range changes nothing. An open run still restarts its timer,
    // so it stays one gesture.
    if (std::abs (newValue - getValue()) <= std::numeric_limits<float>::epsilon())
    {
        if (wheelRunOpen)
            wheelRunTimer.startTimer (wheelRunMilliseconds);
        return;
    }

    // The first changing move opens the gesture. Later moves within wheelRunMilliseconds only
    // restart the timer, whose expiry calls endWheelRun.
    if (! wheelRunOpen)
    {
        wheelRunOpen = true;
        beginGesture();
    }
    wheelRunTimer.startTimer (wheelRunMilliseconds);

    setValueClamped (newValue);
    notifyValueChange();
    repaint();
}

void OVComponent::endWheelRun()
{
    wheelRunTimer.stopTimer();
    if (! wheelRunOpen)
        return;
    wheelRunOpen = false;
    // Leftover touch-pad movement is dropped so the next run starts from zero.
    smoothWheelDistance = 0.0f;
    holdValueDisplay = true;
    endGesture();
}

void OVComponent::parameterValueChanged (int, float)
{
    // This may run off the message thread, so it only posts the update and handleAsyncUpdate does
    // the read.
    requestParameterRead();
}

void OVComponent::parameterGestureChanged (int, bool) {}

void OVComponent::handleAsyncUpdate()
{
    if (parameter == nullptr)
        return;

    const float v = juce::jlimit (0.0f, 1.0f, parameter->getValue());
    // A difference within float epsilon is ignored, so a host report of the value already shown
    // neither redraws nor re-announces.
    if (std::abs (v - value) > std::numeric_limits<float>::epsilon())
    {
        setValue (v);
        announceValueChange();
    }
}

void OVComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (parameter != nullptr)
    {
        // Unlike the async path, this reads at once and without the epsilon test.
        // ChangeBroadcaster calls its listeners on the message thread.
        setValueClamped (parameter->getValue());
        announceValueChange();
    }
}

void OVComponent::announceValueChange()
{
    // only controls on the screen have a handler (the framework makes none otherwise)
    if (parameter != nullptr)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

juce::Point<float> OVComponent::getLocalCentre() const
{
    return { (float) getWidth() * 0.5f, (float) getHeight() * 0.5f };
}

void OVComponent::setValueClamped (float v)
{
    setValue (juce::jlimit (0.0f, 1.0f, v));
}

void OVComponent::setValueClamped (float v, bool repaintNow)
{
    setValue (juce::jlimit (0.0f, 1.0f, v), repaintNow);
}

//==============================================================================
float OVComponent::getKeyboardStep() const
{
    const int n = getNumKeyboardPositions();
    // For example, 5 positions give a step of 0.25, and a continuous control steps by 0.01.
    return n >= 2 ? 1.0f / (float) (n - 1) : 0.01f;
}

float OVComponent::getKeyboardCoarseStep() const
{
    // a tenth of the range, in whole positions for a control that has them
    const int n = getNumKeyboardPositions();
    if (n < 2)
        return 0.1f;
    // For example, 5 positions give round(0.4) = 0, raised to 1, so the step is 0.25. With 41
    // positions the step is 4/40 = 0.1.
    return (float) juce::jmax (1, juce::roundToInt ((float) (n - 1) / 10.0f)) / (float) (n - 1);
}

bool OVComponent::commitValueFromUser (float v)
{
    v = juce::jlimit (0.0f, 1.0f, v);
    const int n = getNumKeyboardPositions();
    // The value snaps to the nearest position: with 5 positions, 0.6 becomes round(2.4)/4 = 0.5.
    if (n >= 2)
        v = (float) juce::roundToInt (v * (float) (n - 1)) / (float) (n - 1);

    // A key pressed at an end of the range therefore sends no gesture at all.
    if (std::abs (v - getValue()) <= std::numeric_limits<float>::epsilon())
        return false;

    setValueClamped (v);
    commitValueAsGesture();
    return true;
}

bool OVComponent::keyPressed (const juce::KeyPress& key)
{
    // A disabled or unbound control leaves the key to its parents.
    if (! acceptsMouse() || parameter == nullptr)
        return false;

    // Shift+F10, the desktop's key for a context menu: the menu a right-click opens
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        requestMenuOrEntry (true);
        return true;
    }

    const int code = key.getKeyCode();
    const float step = getKeyboardStep();
    const float now = getValue();

    // Each branch is one complete gesture through commitValueFromUser, with no drag state
    // involved.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        commitValueFromUser (now + step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        commitValueFromUser (now - step);
    else if (code == juce::KeyPress::pageUpKey)
        commitValueFromUser (now + getKeyboardCoarseStep());
    else if (code == juce::KeyPress::pageDownKey)
        commitValueFromUser (now - getKeyboardCoarseStep());
    else if (code == juce::KeyPress::homeKey)
        commitValueFromUser (0.0f);
    else if (code == juce::KeyPress::endKey)
        commitValueFromUser (1.0f);
    else
        return false;

    // A key at an end of the range is still the control's key: it is consumed.
    return true;
}

void OVComponent::paintOverChildren (juce::Graphics& g)
{
    // The ring is drawn over the children so a control's parts cannot hide it. Passing false means
    // focus held by a child does not count.
    if (hasKeyboardFocus (false))
        FocusRing::draw (g, getLocalBounds().toFloat());
}

juce::String OVComponent::getValueTextForAccessibility() const
{
    const int row = getID();
    // An unbound control, or an ID outside the parameter table, shows a plain number with two
    // decimals.
    if (parameter == nullptr || row < 0 || row >= numSynthParameters)
        return juce::String (getValue(), 2);
    return parameterText (row, getValue());
}

namespace
{
    /** The control's value for screen readers: normalised 0..1, stepped like the keyboard. */
    class ControlValueInterface : public juce::AccessibilityValueInterface
    {
    public:
        explicit ControlValueInterface (OVComponent& c) : control (c) {}

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return control.getValue(); }
        juce::String getCurrentValueAsString() const override { return control.getValueTextForAccessibility(); }
        // A value set by a screen reader gets the same snapping and single gesture as a key press.
        void setValue (double v) override { control.commitValueFromUser ((float) v); }

        void setValueAsString (const juce::String& text) override
        {
            // Text that normalisedFromText cannot read yields no value and changes nothing.
            if (auto v = normalisedFromText (control.getID(), text))
                control.commitValueFromUser (*v);
        }

        // The interval is the keyboard step, so a screen reader's increments match the arrow keys.
        AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, control.getKeyboardStep() }; }

    private:
        OVComponent& control;
    };
}

std::unique_ptr<juce::AccessibilityHandler> OVComponent::createAccessibilityHandler()
{
    // An unbound control is hidden from screen readers. A later binding rebuilds the handler as a
    // slider.
    if (parameter == nullptr)
        return createIgnoredAccessibilityHandler (*this);

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider,
                                                         juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ControlValueInterface> (*this) });
}

} // namespace corvane
