/*
 * Sliders drawn from a track picture and a thumb picture. OVSlider turns the mouse into gestures:
 * a press opens one and lets the subclass's pressed jump the thumb, each drag passes its delta to
 * dragged and reports the result, and a release ends the gesture. The owner listener is told of
 * press and release besides the uiCallbacks. The subclasses differ in travel geometry, hit area
 * and drawing; their thumb pictures, and some tracks, are drawn at half their pixel size.
 */
#include "OVSlider.h"

#include <cmath>

namespace corvane
{

namespace
{
    void drawHalfSize (juce::Graphics& g, const juce::Image& image, float x, float y)
    {
        if (image.isValid())
            g.drawImageTransformed (image, juce::AffineTransform::scale (0.5f).translated (x, y));
    }

    void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
    {
        if (image.isValid())
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
void OVSlider::parameterValueChanged (int, float)
{
    // During a drag, host reads are skipped so the thumb cannot move under the pointer. The check
    // may run off the message thread, hence the atomic.
    if (! isDragging.load (std::memory_order_relaxed))
        requestParameterRead();
}

void OVSlider::mouseEnter (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    if (owner != nullptr)
        owner->controlMouseEntered (this, getID());
    repaint();
}

void OVSlider::mouseExit (const juce::MouseEvent&)
{
    if (! acceptsMouse())
        return;
    if (owner != nullptr)
        owner->controlMouseExited (this, getID());
    repaint();
}

void OVSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! beginsPress (e))
        return;

    isDragging = true;
    lastMousePos = e.getPosition();
    beginGesture();
    // The owner is told separately from the uiCallbacks that beginGesture already told, and gets
    // an empty anchor.
    if (owner != nullptr)
    {
        owner->controlPressed (this, getID());
        owner->controlGestureStarted (this, getID(), {});
    }
    // pressed runs after the gesture has opened, so any jump it makes belongs to this gesture.
    pressed (e);
    repaint();
}

void OVSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;

    const auto pos = e.getPosition();
    const auto delta = pos - lastMousePos;
    lastMousePos = pos;
    dragged (delta.x, delta.y, isFineAdjustment (e.mods));
    // The value is reported on every drag event, even when dragged left it unchanged.
    notifyValueChange();
    repaint();
}

void OVSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! endsPress (e))
        return;

    isDragging = false;
    endGesture();
    if (owner != nullptr)
    {
        owner->controlReleased (this, getID());
        owner->controlGestureEnded (this, getID());
    }
}

void OVSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! acceptsMouse())
        return;

    const int positions = getNumKeyboardPositions();
    if (positions >= 2)
    {
        const int steps = wheelSteps (wheel);
        if (steps != 0)
        {
            const float last = (float) (positions - 1);
            // The value is first rounded to its nearest position and then stepped. For example,
            // with 5 positions, 0.3 becomes round(1.2) = 1, and one notch up gives 2/4 = 0.5.
            applyWheelValue ((std::round (value * last) + (float) steps) / last);
        }
        return;
    }

    applyWheelValue (value + wheelDistance (wheel) * (isFineAdjustment (e.mods) ? 0.02f : 0.2f));
}

void OVSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! continuesPress (e))
        return;

    resetToDefault();
    repaint();
}

void OVSlider::resetToDefault()
{
    setValue (defaultValue);
    commitValueAsGesture();
}

void OVSlider::jumpTo (float newValue)
{
    newValue = juce::jlimit (0.0f, 1.0f, newValue);
    // When the clamped target equals the current value, nothing is sent.
    if (newValue == getValue())
        return;
    setValueClamped (newValue);
    notifyValueChange();
}

void OVSlider::dragAlongAxis (int dx, int dy, bool fine)
{
    // For example, a horizontal slider 100 wide dragged 10 right gains 0.065. Vertically, dy is
    // negated so that dragging up raises the value.
    const float scale = fine ? 0.05f : 0.65f;
    if (isVertical)
    {
        if (getHeight() > 0)
            setValueClamped (value + scale * (float) -dy / (float) getHeight());
    }
    else if (getWidth() > 0)
    {
        setValueClamped (value + scale * (float) dx / (float) getWidth());
    }
}

//==============================================================================
float FineSlider::getThumbCentre() const
{
    // The thumb centre travels between 7 units in from each end. For example, a width of 114 at
    // value 0.5 gives 7 + 100 * 0.5 = 57.
    return 7.0f + ((float) (isVertical ? getHeight() : getWidth()) - 14.0f) * value;
}

void FineSlider::pressed (const juce::MouseEvent& e)
{
    // A press on the thumb grabs it where it is; elsewhere the thumb's centre comes to
    // the pointer, along the travel it is drawn on (7 units in from either end; upwards
    // from the bottom when vertical).
    const float along = isVertical ? (float) getHeight() - e.position.y : e.position.x;
    // The thumb is drawn at half size, so a quarter of its pixel size is half the drawn thumb,
    // with at least 4 units.
    const float halfThumb = juce::jmax (4.0f, (float) (isVertical ? thumbImage.getHeight() : thumbImage.getWidth()) / 4.0f);
    if (std::abs (along - getThumbCentre()) <= halfThumb)
        return;
    const float travel = (float) (isVertical ? getHeight() : getWidth()) - 14.0f;
    // For example, with a width of 114, a press at x 32 jumps to (32 - 7) / 100 = 0.25. With no
    // travel, the value goes to 0.
    jumpTo (travel > 0.0f ? (along - 7.0f) / travel : 0.0f);
}

void FineSlider::dragged (int dx, int dy, bool fine)
{
    dragAlongAxis (dx, dy, fine);
}

void FineSlider::paint (juce::Graphics& g)
{
    drawStretched (g, trackImage, getLocalBounds().toFloat());
    if (! thumbImage.isValid())
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    drawHalfSize (g, thumbImage,
                  7.0f + (w - 14.0f) * value - (float) thumbImage.getWidth() / 4.0f,
                  (h - (float) thumbImage.getHeight() / 2.0f) / 2.0f);
}

//==============================================================================
void OctaveSlider::pressed (const juce::MouseEvent& e)
{
    // As the fine slider: the thumb is grabbed where it is, a press beside it brings it
    // to the nearest position, measured along the travel it is drawn on.
    const float h = (float) getHeight();
    const float y = e.position.y;
    const float thumbCentre = h - (7.0f + (h - 14.0f) * getSnappedValue());
    const float halfThumb = juce::jmax (4.0f, (float) thumbImage.getHeight() / 4.0f);
    if (std::abs (y - thumbCentre) <= halfThumb || numPositions < 2 || h <= 14.0f)
        return;
    const float last = (float) (numPositions - 1);
    // For example, with a height of 63 and 5 positions, a press at y 20 gives (63 - 7 - 20) / 49 ≈
    // 0.735. That rounds to position 3, so the value jumps to 0.75.
    jumpTo (std::round (juce::jlimit (0.0f, 1.0f, (h - 7.0f - y) / (h - 14.0f)) * last) / last);
}

void OctaveSlider::dragged (int dx, int dy, bool fine)
{
    dragAlongAxis (dx, dy, fine);
}

bool OctaveSlider::hitTest (int x, int y)
{
    // The hit area is a fixed 12 by 63, whatever the component's size.
    return x >= 0 && x < 12 && y >= 0 && y < 63;
}

float OctaveSlider::getSnappedValue() const
{
    if (numPositions < 2)
        return 0.0f;
    const float last = (float) (numPositions - 1);
    // For example, with 5 positions, 0.6 draws at round(2.4) / 4 = 0.5.
    return std::trunc (std::round (value * last)) / last;
}

juce::Point<float> OctaveSlider::getThumbPosition() const
{
    const float h = (float) getHeight();
    const float q = getSnappedValue();
    // x centres the half-size thumb in the 12-wide column, and y puts its centre on the snapped
    // position, measured up from the bottom.
    return { (12.0f - (float) thumbImage.getWidth() / 2.0f) / 2.0f,
             h - (7.0f + (h - 14.0f) * q) - (float) thumbImage.getHeight() / 4.0f };
}

void OctaveSlider::paint (juce::Graphics& g)
{
    drawStretched (g, trackImage, getLocalBounds().toFloat());
    if (thumbImage.isValid())
    {
        const auto p = getThumbPosition();
        drawHalfSize (g, thumbImage, p.x, p.y);
    }
}

//==============================================================================
void CorvaneSlider::dragged (int, int dy, bool fine)
{
    // The thumb travels over half the track picture's pixel height (its drawn height).
    const int travel = trackImage.getHeight() / 2;
    if (travel <= 0)
        return;
    // For example, a track picture 200 pixels high gives a travel of 100. A drag 10 up then adds
    // 0.1, or 0.01 with fine adjustment.
    setValueClamped (value - ((float) dy * (fine ? 0.1f : 1.0f)) / (float) travel);
}

bool CorvaneSlider::hitTest (int x, int y)
{
    if (! trackImage.isValid())
        return false;
    // Without a track picture nothing is hit. Otherwise the hit area is the track's drawn half
    // size.
    return x >= 0 && (float) x < (float) trackImage.getWidth() / 2.0f
        && y >= 0 && (float) y < (float) trackImage.getHeight() / 2.0f;
}

void CorvaneSlider::paint (juce::Graphics& g)
{
    drawHalfSize (g, trackImage, 1.5f, 0.0f);
    // The thumb sits 2 units above the top at value 1 and descends as the value falls.
    drawHalfSize (g, thumbImage, 1.5f, ((float) getHeight() - 50.0f) * (1.0f - value) - 2.0f);
}

//==============================================================================
void DriveSlider::dragged (int dx, int, bool fine)
{
    // The 53 matches the thumb's drawn travel in paint. For example, a drag 10 right adds 10 *
    // 0.65 / 53 ≈ 0.123.
    setValueClamped (value + (float) dx * (fine ? 0.05f : 0.65f) / 53.0f);
}

void DriveSlider::paint (juce::Graphics& g)
{
    drawStretched (g, trackImage, { 1.0f, 2.0f, 72.0f, 18.0f });
    // The thumb's centre runs from x 10.5 at value 0 to 63.5 at value 1.
    if (thumbImage.isValid())
        drawHalfSize (g, thumbImage,
                      10.5f + 53.0f * value - (float) thumbImage.getWidth() / 4.0f,
                      ((float) getHeight() - (float) thumbImage.getHeight() / 2.0f) / 2.0f + 0.5f);
}

} // namespace corvane
