/*
 * The save-as overlay: a name field with Cancel, Save and Overwrite buttons, where Save and
 * Overwrite share one place. updateButtons checks the typed name and asks the delegate whether it
 * exists in targetBank. It then swaps Save for Overwrite and keeps the reason Save is off, which
 * paint shows beneath the box. Confirming hands the delegate the bank, the raw typed name and the
 * moved payload; cancelling drops the payload and tells the delegate.
 */
#include "PMSaveAs.h"

#include "PMTypefaces.h"
#include "presets/PresetLibrary.h"
#include "resources/ImageStore.h"

namespace corvane
{

PMSaveAs::PMSaveAs()
{
    nameLabelImage = loadImage ("pm_word_preset_name");

    // The transparent background and outlines let the light rounded box painted by paint serve as
    // the field's look.
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF3D3D3D));
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    nameField.setColour (juce::TextEditor::highlightColourId, juce::Colour (PMTextInput::selectionColour));
    nameField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (PMTextInput::selectedTextColour));
    nameField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFF3D3D3D));
    nameField.setFont (PMTypefaces::panel (18.0f));
    nameField.setMultiLine (false);
    nameField.setReturnKeyStartsNewLine (false);
    // 0 sets no length limit, and no allowed-character list means any character is accepted.
    nameField.setInputRestrictions (0);
    nameField.addListener (this);
    nameField.setTitle ("Preset name");
    addAndMakeVisible (nameField);

    cancelButton.setImages (loadImage ("pm_dialog_cancel_normal"), loadImage ("pm_dialog_cancel_pressed"), loadImage ("pm_save_as_normal"));
    saveButton.setImages (loadImage ("pm_dialog_save_normal"), loadImage ("pm_dialog_save_pressed"), loadImage ("pm_dialog_save_disabled"));
    overwriteButton.setImages (loadImage ("pm_overwrite_normal"), loadImage ("pm_overwrite_pressed"), loadImage ("pm_overwrite_normal"));
    overwriteButton.setDescription ("Replaces the preset of this name");

    for (auto* b : { &cancelButton, &saveButton, &overwriteButton })
    {
        b->setDelegate (this);
        addAndMakeVisible (*b);
    }

    setTitle ("Save preset as");
    // Tab stays inside the overlay while it covers the panel.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // The overlay itself takes no focus; focusNameField gives it to the field.
    setWantsKeyboardFocus (false);
}

PMSaveAs::~PMSaveAs()
{
    // Unregisters the listener that the constructor added.
    nameField.removeListener (this);
}

void PMSaveAs::setPresetName (const juce::String& name)
{
    // Passing true sends a change notification to the field's listeners.
    nameField.setText (name, true);
    updateButtons();
}

void PMSaveAs::updateButtons()
{
    const auto text = nameField.getText();
    const auto before = whyNotSaved;
    // The checks run in order, so "A" gets the length reason before cleanPresetName is asked. An
    // empty reason means the name is acceptable.
    whyNotSaved = text.length() < 2 ? "A name needs two characters or more"
                : PresetLibrary::cleanPresetName (text).isEmpty() ? "A name needs a letter or a digit, not only dots or spaces"
                                                                   : juce::String();
    // Save's accessible description carries the reason, and is empty when there is none.
    saveButton.setDescription (whyNotSaved);
    // Repaints only when the reason changed, since paint draws it.
    if (whyNotSaved != before)
        repaint();

    // A name that cleans to nothing could not be written: treat it as too short.
    if (text.length() >= 2 && PresetLibrary::cleanPresetName (text).isNotEmpty())
    {
        // Without a delegate, no name counts as existing. The lookup uses the raw text, not the
        // cleaned name.
        const bool exists = delegate != nullptr && delegate->presetExists (targetBank, text);
        overwriteButton.setVisible (exists);
        saveButton.setVisible (! exists);
        // For an existing name, Save is hidden and disabled, so an overwrite needs the Overwrite
        // button.
        saveButton.setButtonEnabled (! exists);
    }
    else
    {
        // For an unacceptable name, Save stays visible but disabled and Overwrite hides.
        saveButton.setVisible (true);
        saveButton.setButtonEnabled (false);
        overwriteButton.setVisible (false);
    }
}

void PMSaveAs::focusNameField()
{
    // Focus can only be grabbed on screen, so this has effect only after the overlay is shown.
    if (isShowing())
    {
        nameField.grabKeyboardFocus();
        nameField.selectAll();
    }
}

juce::Rectangle<float> PMSaveAs::fieldArea() const
{
    // A centred 200x24 box shared by paint and resized. In a 400x300 overlay it spans x 100 to 300
    // and y 140.4 to 164.4.
    return { (float) getWidth() / 2.0f - 100.0f, (float) getHeight() / 2.0f - 9.6f, 200.0f, 24.0f };
}

void PMSaveAs::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xAA000000));
    g.setColour (juce::Colour (0xFF333333));
    // This backing box surrounds both the field and the button row 29 pixels below the field.
    g.fillRoundedRectangle (w / 2.0f - 107.0f, h / 2.0f - 28.0f, 214.0f, 78.0f, 4.0f);

    const auto field = fieldArea();
    g.setColour (juce::Colour (0xFFEEEEEE));
    g.fillRoundedRectangle (field, 4.0f);

    if (nameLabelImage.isValid())
        g.drawImage (nameLabelImage, { field.getX(), field.getY() - 4.0f - 7.0f, 53.0f, 7.0f }, juce::RectanglePlacement::stretchToFit);

    // why Save is greyed out, under the dialogue
    if (whyNotSaved.isNotEmpty())
    {
        g.setColour (juce::Colour (0xFFFFD27F));
        g.setFont (PMTypefaces::panel (13.0f));
        // The reason appears below the box, fitted to one line.
        g.drawFittedText (whyNotSaved, juce::Rectangle<float> (w / 2.0f - 150.0f, h / 2.0f + 54.0f, 300.0f, 18.0f).toNearestInt(),
                          juce::Justification::centred, 1);
    }
}

void PMSaveAs::resized()
{
    const auto field = fieldArea();
    const float fx = field.getX(), fy = field.getY();
    // Coordinates are truncated to ints: with fy at 140.4, the field sits at y 140 and the buttons
    // at y 169.
    nameField.setBounds ((int) fx, (int) fy, 200, 24);
    saveButton.setBounds ((int) (fx + 200.0f - 56.0f), (int) (fy + 29.0f), 56, 24);
    // Overwrite takes exactly Save's place; only one of them is visible.
    overwriteButton.setBounds ((int) (fx + 200.0f - 56.0f), (int) (fy + 29.0f), 56, 24);
    // Cancel sits 8 pixels to the left of Save or Overwrite.
    cancelButton.setBounds ((int) (fx + 200.0f - 48.0f - 56.0f - 8.0f), (int) (fy + 29.0f), 48, 24);
}

bool PMSaveAs::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Escape answers exactly as clicking Cancel does.
        buttonClicked (&cancelButton);
        return true;
    }
    return false;
}

void PMSaveAs::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return saves only through a visible, enabled Save, so an existing name is never replaced by
    // Return.
    if (saveButton.isButtonEnabled() && saveButton.isVisible())
        buttonClicked (&saveButton);
}

void PMSaveAs::buttonClicked (PMSimpleButton* b)
{
    // Without a delegate, a click does nothing and the payload is kept.
    if (delegate == nullptr)
        return;

    if (b == &saveButton || b == &overwriteButton)
    {
        // The payload is moved out and then reset, so whatever the move left behind is cleared.
        delegate->saveAsConfirmed (targetBank, nameField.getText(), std::move (payload));
        payload.reset();
    }
    else if (b == &cancelButton)
    {
        // On cancel, the payload is dropped before the delegate hears of it.
        payload.reset();
        delegate->saveAsCancelled();
    }
}

std::unique_ptr<juce::AccessibilityHandler> PMSaveAs::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

} // namespace corvane
