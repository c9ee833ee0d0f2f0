#include "OVADSREditor.h"
#include "editor/widgets/FocusRing.h"

#include "plugin/CorvaneAudioProcessor.h"
#include "parameters/ParameterTable.h"
#include "parameters/ParameterText.h"
#include "resources/ImageStore.h"

#include <cmath>
#include <limits>

namespace corvane
{

namespace
{
    // The entries follow the handle indices: handleRows[i] is the parameter row of handle i.
    constexpr int handleRows[4] = { param::attack, param::decay, param::release, param::sustain };
    // Indexed by the attack, decay and release handles only; the sustain letter is drawn on its
    // own in paint.
    constexpr const char* handleLetters[3] = { "A", "D", "R" };
    constexpr juce::uint32 letterColour = 0xFF9C9C9C;

    // Extra share that the sustain plateau takes beside the three time segments: the
    // time weights share 1 / (1 + plateauShare) of the width.
    constexpr float plateauShare = 0.1627907f;
    // The fourth segment weight, the plateau's share of curveWidth: the time weights sum to 1 /
    // 1.1627907 ≈ 0.86, so adding 0.14 makes the four fill the curve.
    constexpr float sustainWeight = 0.14f;

    /** The value of a handle for screen readers, read and changed through the handle. */
    struct HandleValue : public juce::AccessibilityValueInterface
    {
        HandleValue (OVADSREditor& e, int index) : editor (e), handleIndex (index) {}

        // Looked up on each call, so it reads whatever the handle holds now.
        OVADSREditor::Param& handle() const { return editor.getHandle (handleIndex); }

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return handle().getValue(); }
        juce::String getCurrentValueAsString() const override { return handle().getValueTextForAccessibility(); }
        // Goes through commitKeyboardValue so a screen reader's edit repaints and notifies like a
        // key press.
        void setValue (double v) override { editor.commitKeyboardValue (handleIndex, (float) v); }
        void setValueAsString (const juce::String& s) override
        {
            // Text that does not parse gives no value and changes nothing.
            if (auto v = normalisedFromText (handle().getID(), s))
                setValue (*v);
        }
        // Normalised 0 to 1, stepping by the handle's keyboard step.
        AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, handle().getKeyboardStep() }; }

        OVADSREditor& editor;
        const int handleIndex;
    };
}

OVADSREditor::HandleAccess::HandleAccess (OVADSREditor& e, int index) : editor (e), handleIndex (index)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
    // Tab goes attack, decay, sustain, release: the order of the curve
    setExplicitFocusOrder (index == sustain ? 3 : (index == release ? 4 : index + 1));
    setTitle (synthParameterTable[handleRows[index]].name);
}

bool OVADSREditor::HandleAccess::keyPressed (const juce::KeyPress& key)
{
    auto& handle = editor.getHandle (handleIndex);
    const float before = handle.getValue();
    // Keys the handle does not use return false and go on to the parent.
    if (! handle.keyPressed (key))
        return false;

    // A key that leaves the value unchanged, such as one at the end of the range, neither repaints
    // nor notifies.
    if (handle.getValue() != before)
    {
        editor.repaint();
        if (auto* a = getAccessibilityHandler())
            a->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
    return true;
}

// The focus ring is drawn by the editor's paint, so a focus change repaints the editor.
void OVADSREditor::HandleAccess::focusGained (FocusChangeType) { editor.repaint(); }
void OVADSREditor::HandleAccess::focusLost (FocusChangeType) { editor.repaint(); }

std::unique_ptr<juce::AccessibilityHandler> OVADSREditor::HandleAccess::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<HandleValue> (editor, handleIndex) });
}

//==============================================================================
void OVADSREditor::Param::setValue (float v, bool repaintNow)
{
    OVComponent::setValue (v, repaintNow);
    // An atomic copy for parameterValueChanged, which can run on any thread, to compare against
    // without reading value.
    shownValue.store (value, std::memory_order_relaxed);
}

//==============================================================================
OVADSREditor::OVADSREditor()
    : backgroundImage (loadResourceImage (resourcenames::envelopeBackground)),
      font (fonts->captionFont),
      titleImage (loadResourceImage (resourcenames::envelopeTitle))
{
    handles[attack].colours = { juce::Colour (0xA6E0A94F), juce::Colour (0xFFE0A94F) };
    handles[decay].colours = { juce::Colour (0xA61BA888), juce::Colour (0xFF1BA888) };
    handles[release].colours = { juce::Colour (0xFF53456A), juce::Colour (0xFF726588) };
    // the sustain value holder is never drawn

    setTitle ("Envelope");
    setFocusContainerType (FocusContainerType::focusContainer);
    // A click on the curve leaves the keyboard focus where it is: it would otherwise go
    // to the first stand-in and ring the attack handle.
    setMouseClickGrabsKeyboardFocus (false);
    for (int i = 0; i < 4; ++i)
    {
        accessors[(size_t) i] = std::make_unique<HandleAccess> (*this, i);
        addAndMakeVisible (*accessors[(size_t) i]);
    }
}

OVADSREditor::~OVADSREditor()
{
    // Unregisters from every parameter and from the processor it was attached to;
    // cancelPendingUpdate drops a repaint still queued.
    for (auto* p : listenedParameters)
        if (p != nullptr)
            p->removeListener (this);
    if (broadcaster != nullptr)
        broadcaster->removeChangeListener (this);
    cancelPendingUpdate();
}

void OVADSREditor::attachToProcessor (CorvaneAudioProcessor& processor, OVUICallback* window)
{
    // The three time segments share the width in proportion to their parameter spans;
    // the sustain plateau keeps a fixed share.
    const float spanA = synthParameterTable[param::attack].span();
    const float spanD = synthParameterTable[param::decay].span();
    const float spanR = synthParameterTable[param::release].span();
    const float total = (1.0f + plateauShare) * (spanA + spanD + spanR);
    // With spans 10, 10 and 20: total = 1.1627907 × 40 ≈ 46.5, giving weights ≈ 0.215, 0.215 and
    // 0.43 that sum to 0.86; sustainWeight 0.14 brings the total to 1.
    segmentWeights = { spanA / total, spanD / total, spanR / total, sustainWeight };
    // Recomputes each handle's segmentWidth from the new weights.
    resized();

    for (int i = 0; i < 4; ++i)
    {
        auto* p = processor.getParameterAt (handleRows[i]);
        // A previously attached parameter loses this listener first, so attaching again never
        // leaves it registered twice.
        if (listenedParameters[(size_t) i] != nullptr)
            listenedParameters[(size_t) i]->removeListener (this);
        listenedParameters[(size_t) i] = p;
        p->addListener (this);
    }

    // The binding order is attack, decay, sustain, release.
    for (int i : { (int) attack, (int) decay, (int) sustain, (int) release })
    {
        auto& h = handles[(size_t) i];
        h.attachToParameter (processor.getParameterAt (handleRows[i]), &processor);
        h.addUICallback (window);
        accessors[(size_t) i]->setTitle (h.getParameter()->getName (64));
    }

    // Only the latest processor's change broadcasts are listened to.
    if (broadcaster != nullptr)
        broadcaster->removeChangeListener (this);
    broadcaster = &processor;
    broadcaster->addChangeListener (this);

    layoutPoints();
}

//==============================================================================
void OVADSREditor::resized()
{
    // The curve keeps its fixed width in units; the component's size does not enter.
    for (size_t i = 0; i < 4; ++i)
        handles[i].segmentWidth = segmentWeights[i] * curveWidth;
}

void OVADSREditor::layoutPoints()
{
    auto& a = handles[attack];
    auto& d = handles[decay];
    auto& r = handles[release];
    auto& s = handles[sustain];

    // Attack moves right from curveLeft along the peak line by its value times its segment width.
    a.point = { curveLeft + a.getValue() * a.segmentWidth, peakY };
    // Sustain 1 puts the decay point on the peak line and 0 puts it sustainRange below it; 0.25
    // puts it 0.75 × sustainRange down.
    d.point = { a.point.x + d.getValue() * d.segmentWidth, peakY + sustainRange * (1.0f - s.getValue()) };
    // The plateau has a fixed width and the decay point's height.
    s.point = { d.point.x + s.segmentWidth, d.point.y };
    // Release ends on the base line, its x growing with the release value.
    r.point = { s.point.x + r.getValue() * r.segmentWidth, baseY };

    // The keyboard stand-ins follow their handles (the sustain one sits on the plateau's end).
    const float box = 2.0f * handleRadius;
    for (size_t i = 0; i < 4; ++i)
        accessors[i]->setBounds (juce::Rectangle<float> (box, box).withCentre (handles[i].point).getSmallestIntegerContainer());
}

int OVADSREditor::hitTestHandle (juce::Point<float> q) const
{
    const float hitRadius = 2.0f * handleRadius;
    // The first match wins, so where points overlap release beats decay and decay beats attack;
    // sustain is never hit, since the decay drag moves it.
    for (int i : { (int) release, (int) decay, (int) attack })
        if (handles[(size_t) i].point.getDistanceFrom (q) < hitRadius)
            return i;
    return none;
}

void OVADSREditor::paint (juce::Graphics& g)
{
    // The background stretches to the component's size, while the curve keeps its fixed units.
    if (backgroundImage.isValid())
        g.drawImageTransformed (backgroundImage,
                                juce::AffineTransform::scale ((float) getWidth() / (float) backgroundImage.getWidth(),
                                                              (float) getHeight() / (float) backgroundImage.getHeight()));

    g.setFont (font);

    layoutPoints();
    const auto& ha = handles[attack];
    const auto& hd = handles[decay];
    const auto& hs = handles[sustain];
    const auto& hr = handles[release];
    const auto A = ha.point, D = hd.point, S = hs.point, R = hr.point;

    juce::Path curve;
    curve.startNewSubPath (curveLeft, baseY);
    // Rises from the base corner to the attack point, with its control point on the peak line near
    // the start.
    curve.quadraticTo (curveLeft + 0.1f * ha.getValue() * ha.segmentWidth, peakY, A.x, A.y);
    // The decay bends down from the attack point and flattens as it reaches the decay point.
    curve.cubicTo (A.x, A.y + 0.5f * (D.y - A.y), A.x + 0.18f * (D.x - A.x), D.y, D.x, D.y);
    curve.lineTo (S);
    curve.cubicTo (S.x, S.y + 0.8f * (R.y - S.y), S.x + 0.25f * (R.x - S.x), R.y, R.x, R.y);

    const float rho = handleRadius;
    const int height = getHeight();
    float previousLetterX = -10.0f;
    for (int i : { (int) attack, (int) decay, (int) release })
    {
        const auto& h = handles[(size_t) i];
        const auto p = h.point;

        g.setColour (juce::Colours::black);
        // A small dark centre, then the disc in the handle's fill colour over it.
        g.fillEllipse (p.x - rho / 4.0f, p.y - rho / 4.0f, rho / 2.0f, rho / 2.0f);

        g.setColour (h.getFillColour());
        g.fillEllipse (p.x - rho, p.y - rho, 2.0f * rho, 2.0f * rho);

        // Each letter sits under its handle but at least 2 × rho right of the previous one: with
        // rho 5 and the attack letter at x = 20, a decay letter due at 22 moves to 30.
        const float x = juce::jmax (p.x - rho + 1.0f, previousLetterX + 2.0f * rho);
        letterX[(size_t) i] = x;
        previousLetterX = x;
        g.setColour (juce::Colour (letterColour));
        g.drawText (handleLetters[i], juce::Rectangle<float> (x, (float) height - 24.0f, 2.0f * rho, 24.0f),
                    juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (letterColour));
    g.drawText ("S", juce::Rectangle<float> (S.x - rho, S.y - 22.0f, 2.0f * rho, 24.0f), juce::Justification::centred, true);

    g.setColour (juce::Colours::white);
    g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    for (const auto* h : { &ha, &hd, &hr })
        g.fillEllipse (h->point.x - rho / 4.0f, h->point.y - rho / 4.0f, rho / 2.0f, rho / 2.0f);

    // The handle that has keyboard focus gets a ring (on the plateau's end for sustain).
    for (size_t i = 0; i < 4; ++i)
        if (accessors[i]->hasKeyboardFocus (false))
            FocusRing::drawAround (g, handles[i].point, rho);

    if (titleImage.isValid())
        g.drawImage (titleImage, juce::Rectangle<float> (163.0f, 9.0f, 77.0f, 19.0f), juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (letterColour));
    g.drawText ("ENVELOPE", juce::Rectangle<float> (172.5f, 5.0f, 57.0f, 14.0f), juce::Justification::centred, true);
}

//==============================================================================
void OVADSREditor::setHovered (int candidate)
{
    // Only attack, decay and release can be hovered, and the repaint happens only when a flag
    // actually flips.
    bool changed = false;
    for (int i : { (int) attack, (int) decay, (int) release })
    {
        auto& h = handles[(size_t) i];
        const bool now = (i == candidate);
        changed = changed || (h.hovered != now);
        h.hovered = now;
    }
    if (changed)
        repaint();
}

void OVADSREditor::mouseMove (const juce::MouseEvent& e)
{
    setHovered (hitTestHandle (e.getPosition().toFloat()));
}

void OVADSREditor::mouseExit (const juce::MouseEvent&)
{
    // A handle left behind by the pointer does not stay lit.
    setHovered (none);
}

void OVADSREditor::mouseDown (const juce::MouseEvent& e)
{
    // Set on every press, even one that misses the handles, so parameter callbacks skip their
    // repaint until the release.
    isDragging.store (true, std::memory_order_relaxed);
    lastMousePos = e.getPosition();

    selectedHandle = hitTestHandle (lastMousePos.toFloat());
    if (selectedHandle == none)
        return;

    // a right-click asks for the handle's menu, a Ctrl-click for a typed value (for the
    // decay handle its time; a value in % there is the sustain level); neither is an edit
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        // Each registered window callback gets the request, and selectedHandle is then cleared so
        // the drag that follows changes nothing.
        auto& h = handles[(size_t) selectedHandle];
        for (auto* cb : h.getUICallbacks())
        {
            if (e.mods.isPopupMenu())
                cb->controlContextMenuRequested (&h, h.getID());
            else
                cb->controlValueEntryRequested (&h, h.getID());
        }
        selectedHandle = none;
        return;
    }

    // A decay drag moves the sustain level too, so both gestures start together.
    handles[(size_t) selectedHandle].beginGesture();
    if (selectedHandle == decay)
        handles[sustain].beginGesture();
}

void OVADSREditor::mouseDrag (const juce::MouseEvent& e)
{
    if (selectedHandle == none)
        return;

    const auto pos = e.getPosition();
    // Each drag step adds the change since the previous event, not since the press.
    const auto last = lastMousePos;
    lastMousePos = pos;
    bool changed = false;

    if (pos.x != last.x)
    {
        float delta = (float) (pos.x - last.x);
        if (OVComponent::isFineAdjustment (e.mods))
            delta *= altFactor;
        auto& h = handles[(size_t) selectedHandle];
        // A move of one unit changes the value by 1 / segmentWidth, so dragging across the
        // segment's full width covers 0 to 1; fine adjustment scales the move by altFactor first.
        h.setValueClamped (h.getValue() + delta / h.segmentWidth);
        h.notifyValueChange();
        changed = true;
    }

    if (selectedHandle == decay && pos.y != last.y)
    {
        // Moving up raises the level; the full range is 84 units and Alt does not scale it.
        auto& s = handles[sustain];
        // Dividing by -sustainRange turns upward movement into a rise: moving up by sustainRange
        // units raises the level by 1.
        s.setValueClamped (s.getValue() + (float) (pos.y - last.y) / -sustainRange);
        s.notifyValueChange();
        changed = true;
    }

    if (changed)
        repaint();
}

void OVADSREditor::mouseUp (const juce::MouseEvent&)
{
    // Cleared on every release, including after presses that hit no handle.
    isDragging.store (false, std::memory_order_relaxed);
    if (selectedHandle != none)
    {
        handles[(size_t) selectedHandle].endGesture();
        if (selectedHandle == decay)
            handles[sustain].endGesture();
    }
    selectedHandle = none;
}

void OVADSREditor::resetToDefault (int index)
{
    auto& h = handles[(size_t) index];
    // Sets the default and notifies; the caller opens and closes the gesture around it.
    h.setValue (h.getDefaultValue());
    h.notifyValueChange();
}

void OVADSREditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;

    // Hit-tests the position stored at the last press, not this event's position.
    selectedHandle = hitTestHandle (lastMousePos.toFloat());
    if (selectedHandle == none)
        return;

    // The double-click arrives after the second release, whose gesture has ended: the
    // reset is a gesture of its own (with the sustain level for the decay handle, as a
    // drag of that handle is), and the window's read-out stays up a while after it.
    const bool withSustain = (selectedHandle == decay);
    auto& h = handles[(size_t) selectedHandle];

    h.beginGesture();
    if (withSustain)
        handles[sustain].beginGesture();

    resetToDefault (selectedHandle);
    if (withSustain)
        resetToDefault (sustain);

    h.holdValueDisplayOnRelease();
    h.endGesture();
    if (withSustain)
    {
        handles[sustain].holdValueDisplayOnRelease();
        handles[sustain].endGesture();
    }

    selectedHandle = none;
    repaint();
}

void OVADSREditor::commitKeyboardValue (int handleIndex, float newValue)
{
    // On false nothing is repainted or announced.
    if (! handles[(size_t) handleIndex].commitValueFromUser (newValue))
        return;

    repaint();
    if (auto* a = accessors[(size_t) handleIndex]->getAccessibilityHandler())
        a->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

//==============================================================================
void OVADSREditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void OVADSREditor::parameterValueChanged (int parameterIndex, float newValue)
{
    // During a drag, the drag's own repaints already show the change.
    if (isDragging.load (std::memory_order_relaxed))
        return;

    for (size_t i = 0; i < 4; ++i)
    {
        // handle i is bound to row handleRows[i], which is also its id
        if (handleRows[i] == parameterIndex
            && std::abs (handles[i].getShownValue() - newValue) > std::numeric_limits<float>::epsilon())
        {
            // Coalesces repaints and moves them to the message thread, as this callback can come
            // from another thread.
            triggerAsyncUpdate();
            return;
        }
    }
}

void OVADSREditor::handleAsyncUpdate()
{
    repaint();
}

} // namespace corvane
