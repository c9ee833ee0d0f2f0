/*
 * Draws an integer stepper, a number between a minus and a plus button, and keeps that number in
 * step with a 0..1 value. A button click, the wheel or an outside setValue changes the number. The
 * first two go through the range so that the number stays within minimum..maximum. Each path then
 * turns the number back into its position in the range.
 */
#include "OVStepper.h"

#include <cmath>

namespace corvane
{

void OVStepper::Button::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path sign;
    // The bar is 6 units long and centred horizontally: for a width of 19 it runs from 6.5 to
    // 12.5.
    sign.startNewSubPath ((w - 6.0f) / 2.0f, h / 2.0f);
    sign.lineTo ((w - 6.0f) / 2.0f + 6.0f, h / 2.0f);
    if (! isMinus)
    {
        sign.startNewSubPath (w / 2.0f, (h - 6.0f) / 2.0f);
        sign.lineTo (w / 2.0f, (h - 6.0f) / 2.0f + 6.0f);
    }

    const float opacity = getDrawOpacity();
    // Clamps the opacity before scaling so that values outside 0..1 give no wrapped byte.
    const auto alpha = (juce::uint8) (opacity <= 0.0f ? 0 : opacity >= 1.0f ? 255 : juce::roundToInt (opacity * 255.0f));
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.strokePath (sign, stroke);
}

OVStepper::OVStepper()
{
    minusButton.setID (0);
    plusButton.setID (1);
    minusButton.onClick = [this] (const OVButton*) { step (-1); };
    plusButton.onClick = [this] (const OVButton*) { step (1); };
    // the keyboard and screen readers work the stepper itself
    minusButton.setAccessible (false);
    plusButton.setAccessible (false);
    addAndMakeVisible (minusButton);
    addAndMakeVisible (plusButton);
}

void OVStepper::setValue (float v)
{
    OVComponent::setValue (v, true);
    // For example, range -10..10 and v = 0.25 give -10 + round(20 x 0.25) = -5.
    current = minimum + (int) std::round ((float) (maximum - minimum) * v);
}

void OVStepper::setRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    // jmax keeps the upper bound at least minimum, so a reversed range pins current to minimum.
    current = juce::jlimit (minimum, juce::jmax (minimum, maximum), current);
    repaint();
}

void OVStepper::step (int delta)
{
    current = juce::jlimit (minimum, juce::jmax (minimum, maximum), current + delta);
    // An empty range has no position to divide by, so it reports 0.
    setValueClamped (maximum == minimum ? 0.0f : (float) (current - minimum) / (float) (maximum - minimum));
    commitValueAsGesture();
    repaint();
}

void OVStepper::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // An empty or reversed range is ignored here, which also keeps the division below from being
    // by zero or negative.
    if (! acceptsMouse() || maximum <= minimum)
        return;
    if (const int steps = wheelSteps (wheel))
    {
        const int next = juce::jlimit (minimum, maximum, current + steps);
        applyWheelValue ((float) (next - minimum) / (float) (maximum - minimum));
    }
}

void OVStepper::resized()
{
    // The buttons take 19 units at each end over the full height; the number is drawn across the
    // whole width beneath them.
    minusButton.setBounds (0, 0, 19, getHeight());
    plusButton.setBounds (getWidth() - 19, 0, 19, getHeight());
}

void OVStepper::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (juce::String (current), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace corvane
