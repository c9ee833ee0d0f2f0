#pragma once

#include "PMSimpleButton.h"

namespace corvane
{

/** The confirmation overlay: a title, a message, a confirming button and "Cancel".
    Its kind says which question it asks and so which confirming button it shows:
    "Delete" (in the warning colour) for the delete questions, "Overwrite" for the questions
    before a file is replaced. Either button answers and removes the overlay; so do
    Return (confirm) and Escape (cancel) while it has the keyboard focus. */
class PMModalDialogue : public juce::Component,
                        public PMSimpleButton::Delegate
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void dialogueAnswered (int kind, bool confirmed, int bankIndex, int presetIndex) = 0;
    };

    PMModalDialogue();

    void setDelegate (Delegate* d) noexcept { delegate = d; }
    /** The component the dialogue removes itself from once answered. */
    void setParent (juce::Component* p) noexcept { parent = p; }

    enum Kind { deleteQuestion = 0, replaceOnImport = 1, replaceOnRename = 2, deleteForGoodQuestion = 3 };

    /** Sets the question's kind (and with it the confirming button). */
    void setKind (int);
    int getKind() const noexcept { return kind; }

    void setRequest (int bank, int preset) noexcept { bankIndex = bank; presetIndex = preset; }
    int getBankIndex() const noexcept { return bankIndex; }
    int getPresetIndex() const noexcept { return presetIndex; }

    void setTitleText (const juce::String&);
    void setMessageText (const juce::String&);
    juce::String getTitleText() const { return titleLabel.getText(); }
    juce::String getMessageText() const { return messageLabel.getText(); }

    PMSimpleButton& getConfirmButton() noexcept { return confirmButton; }
    PMSimpleButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (PMSimpleButton*) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int bankIndex = 0, presetIndex = 0, kind = 0;
    juce::Label titleLabel, messageLabel;
    PMSimpleButton confirmButton { "Delete" }, cancelButton { "Cancel" };
    juce::Component* parent = nullptr;
    Delegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMModalDialogue)
};

} // namespace corvane
