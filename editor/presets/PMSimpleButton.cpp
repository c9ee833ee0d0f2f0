/*
 * Draws a push button with its own enabled and pressed flags, showing one of three images or a
 * text face. A mouse release, Return, space and the accessibility press action all go through
 * click(), which is the only place the delegate is told. A press starts on mouseDown and counts on
 * mouseUp only when the pointer is still inside the bounds. The focus outline is drawn over
 * whichever face is shown.
 */
#include "PMSimpleButton.h"

namespace corvane
{

void drawKeyboardFocusOutline (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0xCC8FC7FF));
    // Shrinking by 0.75, half the 1.5 stroke, keeps the whole outline inside the area.
    g.drawRoundedRectangle (area.reduced (0.75f), 3.0f, 1.5f);
}

PMSimpleButton::PMSimpleButton (const juce::String& t) : text (t)
{
    setWantsKeyboardFocus (true);
    // Only Tab brings the focus here: a mouse click must not leave an outline behind.
    setMouseClickGrabsKeyboardFocus (false);
    setTitle (t);
}

void PMSimpleButton::setImages (const juce::Image& normal, const juce::Image& pressedFace, const juce::Image& disabled)
{
    normalImage = normal;
    pressedImage = pressedFace;
    disabledImage = disabled;
    repaint();
}

void PMSimpleButton::setDrawSize (float width, float height)
{
    drawWidth = width;
    drawHeight = height;
    repaint();
}

void PMSimpleButton::setText (const juce::String& t)
{
    text = t;
    repaint();
}

void PMSimpleButton::setButtonEnabled (bool shouldBeEnabled)
{
    // Setting the same value again returns early, so there is no repaint and no change to the
    // component flag.
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    // A press is dropped on disable, so the pressed face does not stay drawn after the button is
    // enabled again.
    if (! enabled)
        pressed = false;

    // The component's own flag follows, so that Tab skips a disabled button and a
    // screen reader reports it as unavailable.
    setEnabled (enabled);
    repaint();
}

void PMSimpleButton::click()
{
    if (enabled && delegate != nullptr)
        delegate->buttonClicked (this);
}

void PMSimpleButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // The normal image alone picks picture mode; a missing pressed or disabled image then draws
    // nothing rather than the text face.
    if (normalImage.isValid())
    {
        const auto& image = ! enabled ? disabledImage : pressed ? pressedImage : normalImage;

        if (image.isValid())
        {
            // Centred at the draw size, for example a 40 by 30 button with a 24 by 16 draw size
            // gives (8, 7, 24, 16).
            const auto area = drawWidth > 0.0f && drawHeight > 0.0f
                                ? juce::Rectangle<float> (((float) getWidth() - drawWidth) / 2.0f, ((float) getHeight() - drawHeight) / 2.0f,
                                                          drawWidth, drawHeight)
                                : bounds;
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
        }
    }
    else
    {
        g.fillAll (juce::Colour (0xFF000000));
        g.setColour (juce::Colour (enabled ? 0xFFFFFFFF : 0xFF808080));
        g.setFont (14.0f);
        g.drawText (text, bounds, juce::Justification::centred, true);
    }

    // With false, only focus on this component itself counts, not focus on a child.
    if (hasKeyboardFocus (false))
        drawKeyboardFocusOutline (g, bounds);
}

void PMSimpleButton::mouseDown (const juce::MouseEvent&)
{
    if (! enabled)
        return;

    pressed = true;
    repaint();
}

void PMSimpleButton::mouseUp (const juce::MouseEvent& e)
{
    // Requiring pressed means a release needs a matching press made on this enabled button.
    if (! enabled || ! pressed)
        return;

    pressed = false;
    repaint();

    const auto p = e.getPosition();
    // The position is relative to the button, so a release outside its bounds cancels the click.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        click();
}

bool PMSimpleButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        click();
        return true;
    }
    // Other keys are left unhandled so they can reach the parent components.
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> PMSimpleButton::createAccessibilityHandler()
{
    // The press action goes through click(), so a disabled button ignores it just as it ignores
    // the mouse.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { click(); }));
}

} // namespace corvane
