#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{

/** One button of a radio group (RadioButtons), or a stand-alone push button when it has
    no group. It reports clicks, and the pointer entering and leaving, to its delegate. */
class RadioButton : public juce::Component
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void radioButtonClicked (int index) = 0;
        virtual void radioButtonEntered (int index) = 0;
        virtual void radioButtonExited (int index) = 0;
    };

    RadioButton();
    ~RadioButton() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** True while pressed with a pressed opacity below 1. */
    virtual bool shouldFadeWhenPressed() const { return pressed && pressedOpacity < 1.0f; }
    virtual float getPressedOpacity() const { return pressedOpacity; }

    /** What a click does: the delegate's radioButtonClicked, then onClick. Also run by
        Return or Space and by a screen reader's press. */
    void click();

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }

    int index = -1; // position in its group; -1 until added to one
    float pressedOpacity = 1.0f;
    bool bringToFrontOnHover = true;
    Delegate* delegate = nullptr; // not owned
    std::function<void()> onClick;

protected:
    bool selected = false;
    bool hovered = false;
    bool pressed = false;

    /** A thin ring drawn by subclasses while the button has keyboard focus. */
    void paintFocusRing (juce::Graphics&) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioButton)
};

/** A radio button drawn from pictures: off, on (selected), pressed and hover. */
class ImageRadioButton : public RadioButton
{
public:
    ImageRadioButton() = default;

    void setImages (const juce::Image& off, const juce::Image& on, const juce::Image& pressedImage,
                    const juce::Image& hover);

    /** The picture paint uses in the current state (may be invalid: nothing is drawn). */
    const juce::Image& getCurrentImage() const;

    void paint (juce::Graphics&) override;

    juce::Image offImage, onImage, pressedImage, hoverImage;
};

/** A radio button drawn as a text on a filled background. */
class TextRadioButton : public RadioButton
{
public:
    TextRadioButton() = default;
    explicit TextRadioButton (const juce::String& label) : text (label) { setTitle (label); }

    virtual juce::Font getFont() const { return font; }
    virtual juce::Colour getBackgroundColour() const;
    virtual juce::Colour getTextColour() const;
    virtual juce::Rectangle<int> getTextArea() const { return getLocalBounds(); }

    void paint (juce::Graphics&) override;

    juce::String text;
    juce::Font font;
    juce::Colour textOff { 0xA0E0E0E0 }, textOn { 0xF0F0F0F0 }, textHover { 0xF0FFFFFF };
    juce::Colour backgroundOff { 0xF0202020 }, backgroundOn { 0xA0202020 }, backgroundHover { 0xF0202020 };
    juce::Justification justification { juce::Justification::centred };
};

} // namespace corvane
