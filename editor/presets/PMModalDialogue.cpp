/*
 * A confirmation overlay. It dims its whole area and draws a fixed 250-by-120 box at the centre,
 * and resized lays the labels and buttons out around that same centre. setKind picks the confirm
 * button's images and words, and the bank and preset indices from setRequest pass unchanged to the
 * delegate. Every answer, whether a click, Return or Escape, goes through buttonClicked, which
 * takes the overlay off its parent before it tells the delegate.
 */
#include "PMModalDialogue.h"

#include "PMTypefaces.h"
#include "resources/ImageStore.h"

namespace corvane
{

PMModalDialogue::PMModalDialogue()
{
    // Two lines each: a question names its preset, and a name can be long.
    titleLabel.setFont (PMTypefaces::panel (18.0f));
    messageLabel.setFont (PMTypefaces::panel (13.0f));

    // The labels let clicks fall through to the overlay beneath them.
    for (auto* label : { &titleLabel, &messageLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    // Sets the confirm button's images and text before the first layout.
    setKind (deleteQuestion);
    cancelButton.setImages (loadImage ("pm_dialog_cancel_normal"), loadImage ("pm_dialog_cancel_pressed"), loadImage ("pm_dialog_cancel_normal"));

    for (auto* b : { &cancelButton, &confirmButton })
    {
        b->setDelegate (this);
        addAndMakeVisible (*b);
    }

    // Tab cycles only within the overlay, and the overlay itself can hold focus, so keyPressed
    // receives Return and Escape.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);
}

void PMModalDialogue::setKind (int k)
{
    kind = k;
    // Any kind other than the two delete kinds counts as a replace question, including values
    // outside the enum.
    const bool replace = kind != deleteQuestion && kind != deleteForGoodQuestion;
    const auto normal = loadImage (replace ? "pm_overwrite_normal" : "pm_delete_normal");
    confirmButton.setImages (normal, loadImage (replace ? "pm_overwrite_pressed" : "pm_delete_pressed"), normal);
    confirmButton.setText (replace ? "Overwrite" : "Delete");
    confirmButton.setTitle (replace ? "Overwrite" : "Delete");
    // Relayout, because the confirm button's width depends on the kind.
    resized();
}

void PMModalDialogue::setTitleText (const juce::String& t)
{
    titleLabel.setText (t, juce::dontSendNotification);
    setTitle (t);
}

void PMModalDialogue::setMessageText (const juce::String& m)
{
    messageLabel.setText (m, juce::dontSendNotification);
    setDescription (m);
}

void PMModalDialogue::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xAA000000));
    g.setColour (juce::Colour (0xFF333333));
    // Same rectangle as resized's bx and by: 125 and 60 are half of 250 and 120.
    g.fillRoundedRectangle ((float) getWidth() / 2.0f - 125.0f, (float) getHeight() / 2.0f - 60.0f, 250.0f, 120.0f, 4.0f);
}

void PMModalDialogue::resized()
{
    const int bx = getWidth() / 2 - 125, by = getHeight() / 2 - 60;
    titleLabel.setBounds (bx + 5, by + 6, 240, 42);
    messageLabel.setBounds (bx + 5, by + 50, 240, 32);
    const int confirmWidth = kind == deleteQuestion || kind == deleteForGoodQuestion ? 48 : 56;
    // Buttons sit at the bottom right with 10-pixel margins. In a 400x300 overlay, bx is 75 and by
    // is 90, so a 48-wide Delete button lands at x 267, y 176, and Cancel lands at x 209.
    confirmButton.setBounds (bx + 250 - confirmWidth - 10, by + 120 - 24 - 10, confirmWidth, 24);
    cancelButton.setBounds (bx + 250 - confirmWidth - 10 - 48 - 10, by + 120 - 24 - 10, 48, 24);
}

bool PMModalDialogue::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        // Keys go through buttonClicked so they answer exactly as a click does, removal included.
        buttonClicked (&confirmButton);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        buttonClicked (&cancelButton);
        return true;
    }
    return false;
}

void PMModalDialogue::buttonClicked (PMSimpleButton* b)
{
    // Clicks from any other button are ignored and leave the overlay in place.
    if (b != &confirmButton && b != &cancelButton)
        return;

    // Off the panel first, so that whatever the answer triggers sees it gone.
    if (parent != nullptr)
        parent->removeChildComponent (this);

    // confirmed is true only for the confirm button. The overlay is already removed, even when no
    // delegate is set.
    if (delegate != nullptr)
        delegate->dialogueAnswered (kind, b == &confirmButton, bankIndex, presetIndex);
}

std::unique_ptr<juce::AccessibilityHandler> PMModalDialogue::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

} // namespace corvane
