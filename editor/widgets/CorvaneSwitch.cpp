/*
 * A switch drawn as a column of equal square cells, showing only the picture of the position
 * derived from the quantised value. A press on a cell jumps to it, a drag moves the value by the
 * vertical distance as a share of the height, the wheel moves whole positions and a double-click
 * returns to defaultValue. Painting and the press test both use getCellBounds, so changing the
 * geometry changes both.
 */
#include "CorvaneSwitch.h"

#include <cmath>

namespace corvane
{

void CorvaneSwitch::setNumSteps (int n)
{
    OVSwitch::setNumSteps (n);
    // Pictures are kept per position, so a new count clears them all; a negative count leaves
    // none.
    positionImages.assign ((size_t) juce::jmax (0, n), juce::Image());
    repaint();
}

void CorvaneSwitch::setPositionImage (int position, const juce::Image& image)
{
    if (position >= 0 && position < (int) positionImages.size())
    {
        positionImages[(size_t) position] = image;
        repaint();
    }
}

juce::Image CorvaneSwitch::getPositionImage (int position) const
{
    return position >= 0 && position < (int) positionImages.size() ? positionImages[(size_t) position] : juce::Image();
}

int CorvaneSwitch::getCurrentPosition() const
{
    if (numSteps < 2)
        return 0;
    // With 3 positions, value 0.5 gives round(1.0) = 1; jmin keeps larger values on the last
    // position.
    return juce::jmin (numSteps - 1, (int) std::round (getValue() * (float) (numSteps - 1)));
}

float CorvaneSwitch::cellSide() const
{
    const float n = (float) numSteps;
    // The side is the smaller of the height share left after n + 1 spacings and the width less a
    // spacing on each side: 100 high, 20 wide, 3 cells, spacing 4 gives min(28, 12) = 12.
    return juce::jmin (((float) getHeight() - (n + 1.0f) * cellSpacing) / n,
                       (float) getWidth() - 2.0f * cellSpacing);
}

juce::Rectangle<float> CorvaneSwitch::getCellBounds (int position) const
{
    if (numSteps < 1)
        return {};
    const float n = (float) numSteps;
    const float s = cellSide();
    const float x0 = ((float) getWidth() - s) * 0.5f;
    // The gap is recomputed from the real side, spreading leftover height evenly: side 12, 3
    // cells, height 100 gives (100 - 36) / 4 = 16.
    const float gap = ((float) getHeight() - s * n) / (n + 1.0f);
    return { x0, gap + (float) position * (s + gap), s, s };
}

int CorvaneSwitch::getCellAt (juce::Point<float> p) const
{
    for (int i = 0; i < numSteps; ++i)
    {
        const auto cell = getCellBounds (i);
        if (p.x >= cell.getX() && p.x < cell.getRight() && p.y >= cell.getY() && p.y < cell.getBottom())
            return i;
    }
    return -1;
}

void CorvaneSwitch::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF808080));
    if (numSteps < 1)
        return;
    const int p = getCurrentPosition();
    const auto image = getPositionImage (p);
    if (image.isValid())
        g.drawImage (image, getCellBounds (p), juce::RectanglePlacement::stretchToFit);
}

void CorvaneSwitch::mouseEnter (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    if (owner != nullptr)
        owner->controlMouseEntered (this, getID());
    repaint();
}

void CorvaneSwitch::mouseExit (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    if (owner != nullptr)
        owner->controlMouseExited (this, getID());
    repaint();
}

void CorvaneSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! beginsPress (e))
        return;

    lastMousePos = e.getPosition();
    beginGesture();

    const int cell = getCellAt (lastMousePos.toFloat());
    // Requiring two positions keeps numSteps - 1 above zero; a press outside every cell still
    // begins the gesture, so a drag can follow.
    if (cell >= 0 && numSteps >= 2 && cell != getCurrentPosition())
    {
        setValueClamped ((float) cell / (float) (numSteps - 1));
        notifyValueChange();
    }
    repaint();
}

void CorvaneSwitch::moveBy (float delta)
{
    const float before = getValue();
    setValueClamped (value + delta);
    // Reported only when the quantised value moved, so a short drag within one position is silent.
    if (std::abs (getValue() - before) >= 0.0001f)
        notifyValueChange();
}

void CorvaneSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;
    const auto pos = e.getPosition();
    // Dragging down gives a positive dy and raises the value; a drag of the full height moves it
    // by 1.
    const int dy = pos.y - lastMousePos.y;
    lastMousePos = pos;
    if (getHeight() > 0)
        moveBy ((float) dy / (float) getHeight());
}

void CorvaneSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! endsPress (e))
        return;
    endGesture();
}

void CorvaneSwitch::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! acceptsMouse() || numSteps < 2)
        return;
    // Up moves the lit cap up a row, as dragging up does (the positions count downwards).
    if (const int steps = wheelSteps (wheel))
        applyWheelValue ((float) (getCurrentPosition() - steps) / (float) (numSteps - 1));
}

void CorvaneSwitch::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;
    setValue (defaultValue);
    commitValueAsGesture();
    repaint();
}

} // namespace corvane
