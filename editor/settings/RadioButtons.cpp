/*
 * Owns a row or column of RadioButtons and is each one's delegate, so a click comes back as
 * selectIndex and hover is passed to hoverListener. The selection is never stored on its own: it
 * is derived from the normalised value by indexForValue, and selectIndex writes the value back
 * through valueForIndex before reporting to the owner. fitAt sizes the group from the button sizes
 * plus the gap after each, and resized places the buttons at the same running offsets. Keys only
 * move the focus.
 */
#include "RadioButtons.h"

#include "editor/widgets/OVComponent.h"
#include "editor/widgets/OVUICallback.h"

#include <cmath>

namespace corvane
{

RadioButtons::RadioButtons()
{
    setFocusContainerType (FocusContainerType::focusContainer);
}

RadioButtons::~RadioButtons()
{
    // The buttons are children as well as owned: take them off before they go.
    removeAllChildren();
}

void RadioButtons::addButton (RadioButton* button, int width, int height, int gap)
{
    if (button == nullptr)
        return;

    // Indexes are positions in buttons, which getButton, showSelection and keyPressed rely on; the
    // handler is rebuilt because its role was fixed while index was -1.
    button->index = getNumButtons();
    button->delegate = this;
    button->setBounds (0, 0, width, height);
    button->invalidateAccessibilityHandler();
    buttons.emplace_back (button);
    // gaps stays parallel to buttons: gaps[i] is the space after button i, the last one included.
    gaps.push_back (gap);
    addAndMakeVisible (button);
}

void RadioButtons::removeAllButtons()
{
    removeAllChildren();
    buttons.clear();
    gaps.clear();
    keyFocusIndex = -1;
}

void RadioButtons::addTextButton (const juce::String& text, int width, int height, int gap)
{
    auto* b = new TextRadioButton (text);
    b->font = font;
    b->textOff = textOff;
    b->textOn = textOn;
    b->textHover = textHover;
    b->backgroundOff = backgroundOff;
    b->backgroundOn = backgroundOn;
    b->backgroundHover = backgroundHover;
    b->justification = justification;
    addButton (b, width, height, gap);
}

int RadioButtons::indexForValue (float v) const
{
    const int n = getNumButtons();
    switch (mode)
    {
        // With 4 buttons, value 0.5 gives 2 in lowerSteps (round 2.0), 2 in evenEnds (round 1.5)
        // and 1 in truncated; value 1.0 in lowerSteps is held to 3.
        case lowerSteps: return juce::jmin ((int) std::lround (v * (float) n), n - 1);
        case truncated: return (int) (v * (float) (n - 1));
        default: return (int) std::lround (v * (float) (n - 1));
    }
}

float RadioButtons::valueForIndex (int i) const
{
    const int n = getNumButtons();
    // With one button or none every index gives 0, and n - 1 is never used as a divisor.
    if (n < 2)
        return 0.0f;
    const float v = (mode == lowerSteps) ? (float) i / (float) n : (float) i / (float) (n - 1);
    return juce::jlimit (0.0f, 1.0f, v);
}

int RadioButtons::getSelectedIndex() const
{
    return indexForValue (value);
}

void RadioButtons::showSelection (int index)
{
    for (auto& b : buttons)
        b->setSelected (b->index == index);
}

void RadioButtons::setValue (float v)
{
    value = v;
    showSelection (indexForValue (v));
}

void RadioButtons::selectIndex (int i)
{
    // Compared with what the stored value selects, so clicking the selected button again tells the
    // owner nothing but still runs onChange.
    if (i != indexForValue (value))
    {
        showSelection (i);
        value = valueForIndex (i);
        if (owner != nullptr)
        {
            // The cast passes through EComponent and gives nullptr when the group is not also an
            // OVComponent.
            auto* self = dynamic_cast<OVComponent*> (static_cast<EComponent*> (this));
            owner->controlGestureStarted (self, id, {});
            owner->controlValueChanged (self, id, value);
            owner->controlGestureEnded (self, id);
        }
    }

    if (onChange)
        onChange (i);
}

void RadioButtons::fitAt (int x, int y)
{
    int w = 0, h = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& b = *buttons[i];
        if (vertical)
        {
            w = juce::jmax (w, b.getWidth());
            // Vertically, buttons 20 and 30 high with gaps of 4 give h = 24 + 34 = 58, the last
            // gap included.
            h += b.getHeight() + gaps[i];
        }
        else
        {
            w += b.getWidth() + gaps[i];
            h = juce::jmax (h, b.getHeight());
        }
    }
    const juce::Rectangle<int> fitted (x, y, w, h);
    const bool unchanged = (getBounds() == fitted);
    setBounds (fitted);
    // buttons added since the last fit are laid out even when the size stays the same
    if (unchanged)
        resized();
}

void RadioButtons::resized()
{
    int pos = 0;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& b = *buttons[i];
        if (vertical)
        {
            b.setTopLeftPosition (0, pos);
            pos += b.getHeight() + gaps[i];
        }
        else
        {
            b.setTopLeftPosition (pos, 0);
            pos += b.getWidth() + gaps[i];
        }
    }
}

bool RadioButtons::keyPressed (const juce::KeyPress& key)
{
    const int n = getNumButtons();
    if (n == 0)
        return false;

    int focused = -1;
    for (int i = 0; i < n; ++i)
        if (buttons[(size_t) i]->hasKeyboardFocus (false))
            focused = i;
    // Starts from the focused button, else the last key target if still in range, else the
    // selected one.
    const int from = focused >= 0 ? focused : (keyFocusIndex >= 0 && keyFocusIndex < n ? keyFocusIndex : getSelectedIndex());

    int to;
    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::leftKey))
        to = from - 1;
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::rightKey))
        to = from + 1;
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        to = 0;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        to = n - 1;
    else
        return false;

    // Clamped, not wrapped: Up on the first button stays there yet still consumes the key.
    keyFocusIndex = juce::jlimit (0, n - 1, to);
    auto& target = *buttons[(size_t) keyFocusIndex];
    if (target.isShowing())
        target.grabKeyboardFocus();
    return true;
}

void RadioButtons::forwardEntered (int index)
{
    if (hoverListener != nullptr)
        hoverListener->radioButtonEntered (index);
}

void RadioButtons::forwardExited (int index)
{
    if (hoverListener != nullptr)
        hoverListener->radioButtonExited (index);
}

void RadioButtons::mouseEnter (const juce::MouseEvent&)
{
    // Hover over the group as a whole goes to the owner under the group's id.
    if (owner != nullptr)
        owner->controlMouseEntered (dynamic_cast<OVComponent*> (static_cast<EComponent*> (this)), id);
}

void RadioButtons::mouseExit (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->controlMouseExited (dynamic_cast<OVComponent*> (static_cast<EComponent*> (this)), id);
}

} // namespace corvane
