#pragma once

#include "PMSimpleButton.h"
#include "presets/PresetBank.h"

namespace corvane
{

/** How the window's preset bar looks: given by the editor to the preset view. */
struct PresetDisplayStyle
{
    juce::Font font;
    float fontHeight = 12.0f;
    juce::Image backgroundImage;
    juce::Colour validColour { 0xFF000000 };
    juce::Colour invalidColour { 0x80000000 };
    juce::Image previousNormal, previousPressed, previousDisabled;
    juce::Image nextNormal, nextPressed, nextDisabled;
    juce::Point<float> arrowSize { 30.0f, 30.0f };
    bool showArrows = true;

    /** The window's style: the preset-name font and the six embedded arrow pictures. */
    static PresetDisplayStyle standard();
};

/** The preset-name display of the preset bar, with a previous and a next arrow at
    its ends. Clicking the name opens the preset manager; the arrows step through the
    presets. From the keyboard: Return or space opens, the left and right arrow keys
    step (when the matching arrow is enabled). */
class PMRevealButton : public juce::Component,
                       public PMSimpleButton::Delegate
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void displayClicked() = 0;
        virtual void nextPreset() = 0;
        virtual void previousPreset() = 0;
        virtual bool canGoNext() = 0;
        virtual bool canGoPrevious() = 0;
    };

    explicit PMRevealButton (const PresetDisplayStyle&);

    void setDelegate (Delegate* d) noexcept { delegate = d; }

    /** The record shown: its name, solid when valid and dimmed when not. */
    void setEntry (const PresetEntry&);
    const PresetEntry& getEntry() const noexcept { return entry; }

    /** Marks the name with " *" while the sound differs from the loaded preset's. */
    void setModified (bool);
    bool isModified() const noexcept { return modified; }
    /** The text drawn: the name, with the mark when modified. */
    juce::String getShownText() const { return modified ? entry.name + " *" : entry.name; }
    /** The shown text as it fits the given width in the bar's font: a name too long is
        cut short with "...", keeping the modified mark. */
    juce::String getShownTextFitting (float width) const;
    /** Where the name is drawn: between the arrows. */
    juce::Rectangle<int> getTextArea() const;

    /** Draw colour of the name for the shown record. */
    juce::Colour getTextColour() const noexcept { return entry.valid ? style.validColour : style.invalidColour; }

    PMSimpleButton& getPreviousButton() noexcept { return previousButton; }
    PMSimpleButton& getNextButton() noexcept { return nextButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void buttonClicked (PMSimpleButton*) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void open();

    int leftArrowX = 0, leftArrowY = 0, rightArrowX = 0, rightArrowY = 0;
    PresetDisplayStyle style;
    juce::Justification justification { juce::Justification::centred };
    bool pressed = false;
    Delegate* delegate = nullptr;
    PresetEntry entry;
    bool modified = false;
    PMSimpleButton previousButton { "Previous preset" }, nextButton { "Next preset" };
    int textLeft = 0, textTop = 0, textRight = 0, textBottom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMRevealButton)
};

} // namespace corvane
