/*
 * Shows four picture buttons in a 2 x 2 grid and keeps exactly one toggled. The selection is held
 * as index / 3 in the value. Clicks go through select and the wheel through applyWheelValue.
 * setValue only redraws the toggles.
 */
#include "WaveSelector.h"

namespace corvane
{

WaveSelector::WaveSelector()
{
    for (int i = 0; i < numButtons; ++i)
    {
        auto& b = buttons[(size_t) i];
        b.setID (i);
        // Toggle mode is off, so the buttons never toggle themselves; select and setValue set
        // every toggle state.
        b.setToggleMode (false);
        b.setAccessible (false);
        b.onClick = [this, i] (const OVButton*) { select (i); };
        addAndMakeVisible (b);
    }
    // Index 0 starts selected, matching value 0.
    buttons[0].setToggleState (true);
}

void WaveSelector::setButtonImages (int index, const juce::Image& normal, const juce::Image& active)
{
    buttons[(size_t) index].setImages (normal, active);
}

int WaveSelector::getSelectedIndex() const
{
    // Rounding picks the nearest position: a value of 0.34 gives index 1.
    return juce::roundToInt (getValue() * 3.0f);
}

void WaveSelector::setValue (float v)
{
    OVComponent::setValue (v, false);
    const int index = getSelectedIndex();
    for (int i = 0; i < numButtons; ++i)
    {
        buttons[(size_t) i].setToggleState (i == index);
        buttons[(size_t) i].repaint();
    }
}

void WaveSelector::select (int index)
{
    // Clicking the selected wave again changes nothing, reports nothing and does not call
    // onSelect.
    if (buttons[(size_t) index].getToggleState())
        return;

    for (int i = 0; i < numButtons; ++i)
    {
        buttons[(size_t) i].setToggleState (i == index);
        buttons[(size_t) i].repaint();
    }

    setValueClamped (juce::jlimit (0.0f, 1.0f, (float) buttons[(size_t) index].getID() / 3.0f));
    commitValueAsGesture();

    if (onSelect)
        onSelect (index);
}

void WaveSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! acceptsMouse())
        return;
    if (const int steps = wheelSteps (wheel))
        applyWheelValue ((float) juce::jlimit (0, numButtons - 1, getSelectedIndex() + steps) / (float) (numButtons - 1));
}

void WaveSelector::resized()
{
    const int a = (int) ((float) getWidth() * 0.5f);
    const int b = (int) ((float) getHeight() * 0.5f);
    buttons[0].setBounds (0, 0, a, b);
    // The right column starts at a + 1, leaving a one-unit gap between the columns; the bottom row
    // does the same.
    buttons[1].setBounds (a + 1, 0, a, b);
    buttons[2].setBounds (0, b + 1, a, b);
    buttons[3].setBounds (a + 1, b + 1, a, b);
}

} // namespace corvane
