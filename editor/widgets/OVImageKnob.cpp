/*
 * Draws a rotary knob by scaling its pictures to the component and turning them by the value's
 * angle. Vertical drags, wheel moves and double-clicks become gestures on the bound parameter. A
 * stepped knob keeps its raw value continuous and reports the nearest position, so small drags
 * accumulate until a new position is reached.
 */
#include "OVImageKnob.h"

#include <cmath>

namespace corvane
{

float OVImageKnob::getValue() const
{
    // Only the reading is quantised; the stored value stays raw so that drag deltas add up.
    return getNumSteps() >= 2 ? quantise (value) : value;
}

void OVImageKnob::parameterValueChanged (int, float)
{
    // During a drag, host reads are skipped so the knob cannot move under the pointer. The atomic
    // is needed because this may be called on any thread.
    if (! isDragging.load (std::memory_order_relaxed))
        requestParameterRead();
}

juce::AffineTransform OVImageKnob::getKnobTransform (const juce::Image& image) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Scaling comes first, so the rotation happens about the centre in component units.
    return juce::AffineTransform::scale (w / (float) image.getWidth(), h / (float) image.getHeight())
        .rotated (getAngle(), w * 0.5f, h * 0.5f);
}

void OVImageKnob::drawBackground (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OVImageKnob::drawRotated (juce::Graphics& g, const juce::Image& image, juce::AffineTransform extra)
{
    if (image.isValid())
        g.drawImageTransformed (image, getKnobTransform (image).followedBy (extra));
}

void OVImageKnob::paint (juce::Graphics& g)
{
    drawBackground (g);
    drawRotated (g, knobImage);
}

void CorvaneKnob::paint (juce::Graphics& g)
{
    drawBackground (g);
    drawRotated (g, shadowImage, juce::AffineTransform::translation (1.0f, 1.0f));
    drawRotated (g, knobImage);
}

void OVImageKnob::mouseEnter (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    for (auto* cb : uiCallbacks)
        cb->controlMouseEntered (this, getID());
}

void OVImageKnob::mouseExit (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    for (auto* cb : uiCallbacks)
        cb->controlMouseExited (this, getID());
}

void OVImageKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! beginsPress (e))
        return;
    isDragging = true;
    lastMousePos = e.getPosition();
    beginGesture();
    repaint();
}

void OVImageKnob::moveBy (float delta)
{
    if (getNumSteps() >= 2)
    {
        const float before = getValue();
        setValueClamped (value + delta);
        // For example, with 5 positions a small drag moves the raw value but not the reported
        // position, so nothing is sent until the position changes.
        if (std::abs (getValue() - before) >= 0.0001f)
            notifyValueChange();
    }
    else
    {
        setValueClamped (value + delta);
        notifyValueChange();
    }
}

void OVImageKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;
    const auto pos = e.getPosition();
    const int dy = pos.y - lastMousePos.y;
    lastMousePos = pos;
    if (getHeight() <= 0)
        return;
    // For example, at a height of 40, a drag 10 units up adds 10 * 0.35 / 40 = 0.0875, or 0.00875
    // with fine adjustment.
    const float scale = isFineAdjustment (e.mods) ? 0.35f * 0.1f : 0.35f;
    moveBy (-(float) dy * scale / (float) getHeight());
}

void OVImageKnob::mouseUp (const juce::MouseEvent& e)
{
    if (! endsPress (e))
        return;
    isDragging = false;
    endGesture();
    repaint();
}

void OVImageKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! acceptsMouse())
        return;
    // up turns clockwise, as dragging up does; a stepped knob one position per notch
    if (getNumSteps() >= 2)
    {
        // A smooth wheel gives 0 steps until a notch's worth has gathered. Each step moves one
        // stepSize from the current position.
        if (const int steps = wheelSteps (wheel))
            applyWheelValue (getValue() + (float) steps * stepSize);
    }
    else
    {
        applyWheelValue (value + wheelDistance (wheel) * (isFineAdjustment (e.mods) ? 0.02f : 0.2f));
    }
}

void OVImageKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;
    // A double-click resets to the default as one complete gesture.
    setValue (defaultValue);
    commitValueAsGesture();
    repaint();
}

} // namespace corvane
