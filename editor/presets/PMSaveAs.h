#pragma once

#include "PMSimpleButton.h"

namespace corvane
{

/** The save-as overlay's name field; its owner configures it. */
class PMTextInput : public juce::TextEditor
{
public:
    PMTextInput() = default;

    /** The fill under selected text: light, under dark text. The framework fills the
        selection a little wider than it redraws the selected text, so the selected and
        unselected text colours must both read on it (a dark fill hid the edge of the
        first letter of a selected name). */
    static constexpr juce::uint32 selectionColour = 0xFFB8D4F0;
    static constexpr juce::uint32 selectedTextColour = 0xFF1E1E1E;
};

/** The save-as overlay: a dimmed cover over the preset manager with a small dialogue
    holding the name field, "Cancel" and either "Save" or, when a preset of that name
    exists in the target bank, "Overwrite".

    Return in the field saves only what a click on an enabled, visible "Save" would
    save; Escape cancels. The overlay holds the captured sound (the payload) until a
    button hands it on or frees it. */
class PMSaveAs : public juce::Component,
                 public PMSimpleButton::Delegate,
                 public juce::TextEditor::Listener
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual bool presetExists (int bankIndex, const juce::String& name) = 0;
        virtual void saveAsCancelled() = 0;
        virtual void saveAsConfirmed (int bankIndex, const juce::String& name, std::unique_ptr<juce::MemoryBlock> payload) = 0;
    };

    PMSaveAs();
    ~PMSaveAs() override;

    void setDelegate (Delegate* d) noexcept { delegate = d; }

    void setPayload (std::unique_ptr<juce::MemoryBlock> p) { payload = std::move (p); }
    bool hasPayload() const noexcept { return payload != nullptr; }
    void releasePayload() { payload.reset(); }

    void setTargetBank (int bank) noexcept { targetBank = bank; }
    int getTargetBank() const noexcept { return targetBank; }

    /** Fills the name field and sets the buttons for it at once. */
    void setPresetName (const juce::String&);
    juce::String getPresetName() const { return nameField.getText(); }

    /** Sets Save and Overwrite for the field's text, and the line that says why Save is
        greyed out when the text could not be a preset's name. */
    void updateButtons();

    /** Why the field's text cannot be saved ("" when it can), shown under the dialogue. */
    const juce::String& getWhyNotSaved() const noexcept { return whyNotSaved; }

    /** Gives the name field the keyboard focus, with its text selected. */
    void focusNameField();

    PMTextInput& getNameField() noexcept { return nameField; }
    PMSimpleButton& getCancelButton() noexcept { return cancelButton; }
    PMSimpleButton& getSaveButton() noexcept { return saveButton; }
    PMSimpleButton& getOverwriteButton() noexcept { return overwriteButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (PMSimpleButton*) override;

    void textEditorTextChanged (juce::TextEditor&) override { updateButtons(); }
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { buttonClicked (&cancelButton); }
    void textEditorFocusLost (juce::TextEditor&) override {}

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Rectangle<float> fieldArea() const;

    juce::Image nameLabelImage;
    PMTextInput nameField;
    Delegate* delegate = nullptr;
    std::unique_ptr<juce::MemoryBlock> payload;
    PMSimpleButton cancelButton { "Cancel" }, saveButton { "Save" }, overwriteButton { "Overwrite" };
    int targetBank = 0;
    juce::String whyNotSaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMSaveAs)
};

} // namespace corvane
