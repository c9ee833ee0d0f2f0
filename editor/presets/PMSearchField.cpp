/*
 * Styles the search field as a dark single-line editor with space on the left for a drawn
 * magnifier. It also gives the down arrow and Escape to its owner's callbacks before the base
 * editor sees them. Escape first clears any text, so only an Escape on an already empty field
 * reaches onEscapeWhenEmpty.
 */
#include "PMSearchField.h"

#include "PMTypefaces.h"

namespace corvane
{

PMSearchField::PMSearchField()
{
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF2B2B2B));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFEEEEEE));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xCC8FC7FF));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF555555));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFEEEEEE));
    setFont (PMTypefaces::list (13.0f));
    setMultiLine (false);
    setReturnKeyStartsNewLine (false);
    // The left indent of 20 keeps the text clear of the magnifier, which paint draws from about x
    // 6 to x 15.5.
    setIndents (20, 3);
    setTextToShowWhenEmpty ("Search presets", juce::Colour (0xFF8C8C8C));
    setTitle ("Search presets");
    setDescription ("Shows the presets of every bank whose name contains the text");
}

void PMSearchField::paint (juce::Graphics& g)
{
    // The editor paints first, so the magnifier lands on top of its background rather than under
    // it.
    juce::TextEditor::paint (g);

    // A small magnifier left of the text.
    const float cy = (float) getHeight() / 2.0f;
    g.setColour (juce::Colour (0xFF8C8C8C));
    g.drawEllipse (6.0f, cy - 5.0f, 8.0f, 8.0f, 1.4f);
    g.drawLine (12.6f, cy + 1.6f, 15.5f, cy + 4.5f, 1.6f);
}

bool PMSearchField::keyPressed (const juce::KeyPress& key)
{
    // The down arrow is taken only when a callback is set; otherwise the editor handles it as
    // usual.
    if (key == juce::KeyPress::downKey && onDownKey != nullptr)
    {
        onDownKey();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (! isEmpty())
        {
            // Passing true sends the text-changed message, so listeners filter again for the empty
            // text.
            setText ({}, true);
            return true;
        }

        if (onEscapeWhenEmpty != nullptr)
        {
            onEscapeWhenEmpty();
            return true;
        }
    }

    // Escape on an empty field with no callback, and every other key, falls through to the editor.
    return PMTextInput::keyPressed (key);
}

} // namespace corvane
