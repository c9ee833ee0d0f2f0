/*
 * A focusable button that tracks hover, press and selection for painting, and turns a release
 * inside it, Return, Space or a screen reader's press into one click(): the delegate hears it
 * first, then onClick. Entering and leaving are also passed to the delegate by index, which is
 * what lets a group forward hover. Two subclasses paint it, one choosing among four pictures by
 * state, the other filling colours by state behind text; both end with the focus ring.
 */
#include "RadioButton.h"
#include "editor/widgets/FocusRing.h"

namespace corvane
{

namespace
{
    /** Screen readers see a grouped button as a radio button that is checked while
        selected, and a stand-alone one as a push button. */
    class RadioButtonAccessibility : public juce::AccessibilityHandler
    {
    public:
        // The role is fixed here from index, so a button that joins a group needs its handler
        // rebuilt afterwards, as addButton does.
        explicit RadioButtonAccessibility (RadioButton& b)
            : juce::AccessibilityHandler (b,
                                          b.index >= 0 ? juce::AccessibilityRole::radioButton : juce::AccessibilityRole::button,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&b] { b.click(); })),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            // Only grouped buttons are checkable; a stand-alone one never reports checked,
            // whatever selected holds.
            if (button.index >= 0)
            {
                state = state.withCheckable();
                if (button.isSelected())
                    state = state.withChecked();
            }
            return state;
        }

    private:
        RadioButton& button;
    };
}

RadioButton::RadioButton()
{
    // Reachable with Tab; a mouse click does not take the focus, so the focus ring shows
    // only for keyboard use.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void RadioButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    if (bringToFrontOnHover)
        toFront (false);
    if (delegate != nullptr)
        delegate->radioButtonEntered (index);
    repaint();
}

void RadioButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    if (delegate != nullptr)
        delegate->radioButtonExited (index);
    repaint();
}

void RadioButton::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    pressed = true;
    repaint();
}

void RadioButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    pressed = false;
    // A release outside the bounds cancels the click but still clears pressed.
    if (getLocalBounds().contains (e.getPosition()))
        click();
    repaint();
}

void RadioButton::click()
{
    // The delegate or onClick may close (and so hide or remove) the button: nothing of
    // it is touched after the calls except through the safe pointer.
    juce::Component::SafePointer<RadioButton> self (this);
    if (delegate != nullptr)
        delegate->radioButtonClicked (index);
    if (self != nullptr && onClick)
        onClick();
    // valueChanged lets a screen reader re-read the checked state the delegate may have just
    // changed.
    if (self != nullptr)
        if (auto* h = getAccessibilityHandler())
            h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

bool RadioButton::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        click();
        return true;
    }
    // Other keys return false so they travel on to the parent, where a group handles the arrows.
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> RadioButton::createAccessibilityHandler()
{
    return std::make_unique<RadioButtonAccessibility> (*this);
}

void RadioButton::setSelected (bool shouldBeSelected)
{
    // Repainting only on a change means a group that sets every button repaints just the ones that
    // flip.
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void RadioButton::paintFocusRing (juce::Graphics& g) const
{
    if (hasKeyboardFocus (false))
        FocusRing::draw (g, getLocalBounds().toFloat());
}

//==============================================================================
void ImageRadioButton::setImages (const juce::Image& off, const juce::Image& on, const juce::Image& pressedPicture,
                                  const juce::Image& hover)
{
    offImage = off;
    onImage = on;
    pressedImage = pressedPicture;
    hoverImage = hover;
    repaint();
}

const juce::Image& ImageRadioButton::getCurrentImage() const
{
    // Pressed outranks hover, which outranks selection; a missing hover picture falls through to
    // on or off.
    if (pressed)
        return pressedImage;
    if (hovered && hoverImage.isValid())
        return hoverImage;
    return selected ? onImage : offImage;
}

void ImageRadioButton::paint (juce::Graphics& g)
{
    const auto& image = getCurrentImage();
    if (image.isValid())
    {
        g.setOpacity (shouldFadeWhenPressed() ? getPressedOpacity() : 1.0f);
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    paintFocusRing (g);
}

//==============================================================================
juce::Colour TextRadioButton::getBackgroundColour() const
{
    // Selection outranks hover, so a selected button keeps its on colours under the pointer.
    return selected ? backgroundOn : (hovered ? backgroundHover : backgroundOff);
}

juce::Colour TextRadioButton::getTextColour() const
{
    return selected ? textOn : (hovered ? textHover : textOff);
}

void TextRadioButton::paint (juce::Graphics& g)
{
    g.fillAll (getBackgroundColour());
    g.setColour (getTextColour());
    g.setFont (getFont());
    // The true lets drawText end the text with an ellipsis when it does not fit the text area.
    g.drawText (text, getTextArea(), justification, true);
    paintFocusRing (g);
}

} // namespace corvane
