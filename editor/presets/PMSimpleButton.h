#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{

/** The preset manager's push button: a bitmap (normal, pressed, disabled) drawn at
    a fixed size in its middle, or a plain text face when it has no picture.

    A click counts when the mouse is released inside the button it was pressed on.
    Keyboard users reach it with Tab and press it with Return or the space bar; a
    screen reader sees a button with the accessible title its owner gives it. */
class PMSimpleButton : public juce::Component
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void buttonClicked (PMSimpleButton*) = 0;
    };

    explicit PMSimpleButton (const juce::String& text = {});

    void setImages (const juce::Image& normal, const juce::Image& pressed, const juce::Image& disabled);
    /** Draw size in units; 0 by 0 makes the picture fill the button. */
    void setDrawSize (float width, float height);
    void setDelegate (Delegate* d) noexcept { delegate = d; }
    void setText (const juce::String&);
    const juce::String& getText() const noexcept { return text; }

    /** The button's own enabled flag: a disabled button draws its disabled face and
        ignores clicks and keys. */
    void setButtonEnabled (bool shouldBeEnabled);
    bool isButtonEnabled() const noexcept { return enabled; }
    bool isPressed() const noexcept { return pressed; }

    /** What a click does: tells the delegate, if enabled. */
    void click();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String text;
    juce::Image normalImage, pressedImage, disabledImage;
    float drawWidth = 0.0f, drawHeight = 0.0f;
    Delegate* delegate = nullptr;
    bool enabled = true;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMSimpleButton)
};

/** The outline drawn around the control that has the keyboard focus. */
void drawKeyboardFocusOutline (juce::Graphics&, juce::Rectangle<float> area);

} // namespace corvane
