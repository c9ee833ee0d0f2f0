/*
 * Undo and redo buttons over a ParameterHistory: each click calls the history's undo or redo, and
 * the component listens to the history so every change re-enables each button by canUndo and
 * canRedo. The history is held by reference and unregistered in the destructor, so it must outlive
 * this component. handleKey is a static shortcut test any window can call with its own history.
 * Arrow paints each button as a rounded key with a hooked arrow, mirrored for redo.
 */
#include "HistoryButtons.h"

namespace corvane
{

HistoryButtons::HistoryButtons (ParameterHistory& h) : history (h)
{
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    undoButton.onClick = [this] { history.undo(); };
    redoButton.onClick = [this] { history.redo(); };
    // Neither button takes the keyboard focus, so a click leaves the focus where it was and the
    // window's keys keep working.
    for (auto* b : { &undoButton, &redoButton })
    {
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
    history.addListener (this);
    // Sets the enabled states once now, since the listener only hears later changes.
    historyChanged();
}

HistoryButtons::~HistoryButtons()
{
    history.removeListener (this);
}

void HistoryButtons::resized()
{
    auto r = getLocalBounds();
    // Undo gets the left half rounded down, redo the rest: a width of 39 gives 19 and 20.
    undoButton.setBounds (r.removeFromLeft (r.getWidth() / 2));
    redoButton.setBounds (r);
}

void HistoryButtons::historyChanged()
{
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
}

bool HistoryButtons::handleKey (ParameterHistory& h, const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Command (Ctrl, or Cmd on macOS) is required and Alt refuses the key; Shift is judged per key
    // below.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    // Lower-cased so the test matches whether or not Shift changed the letter's case.
    const auto c = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (c == 'z')
    {
        if (mods.isShiftDown())
            h.redo();
        else
            h.undo();
        return true;
    }
    // Ctrl+Y also redoes, but Ctrl+Shift+Y is not taken and returns false.
    if (c == 'y' && ! mods.isShiftDown())
    {
        h.redo();
        return true;
    }
    return false;
}

//==============================================================================
HistoryButtons::Arrow::Arrow (const juce::String& name, bool pointsLeft) : juce::Button (name), left (pointsLeft)
{
    setTitle (name);
}

void HistoryButtons::Arrow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // a key like the preset bar's arrows: light grey, a shade lighter under the mouse
    const auto key = getLocalBounds().toFloat().reduced (1.0f);
    const auto fill = down ? 0xFFC3C9CD : (highlighted && isEnabled() ? 0xFFE7EBED : 0xFFD8DDE0);
    g.setColour (juce::Colour (fill));
    g.fillRoundedRectangle (key, 3.0f);
    g.setColour (juce::Colour (0x33000000));
    g.drawRoundedRectangle (key.reduced (0.5f), 3.0f, 1.0f);

    // a hook: an arc over the top, its head pointing down at the left (undo) or right end
    const float r = juce::jmin (key.getWidth(), key.getHeight()) * 0.26f;
    const float cx = key.getCentreX(), cy = key.getCentreY() + r * 0.35f;
    juce::Path arc;
    arc.addCentredArc (cx, cy, r, r, 0.0f, juce::MathConstants<float>::halfPi * 1.1f,
                       -juce::MathConstants<float>::halfPi, true);
    juce::Path arrow;
    juce::PathStrokeType (r * 0.42f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arrow, arc);

    const float hs = r * 0.62f;
    const float tipX = cx - r, tipY = cy + hs * 0.9f;
    // The head is centred under the arc's left end (cx - r), its base just above the centre line;
    // for redo the whole path is mirrored about cx.
    arrow.addTriangle (tipX - hs, cy - hs * 0.2f, tipX + hs, cy - hs * 0.2f, tipX, tipY);
    if (! left)
        arrow.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy));

    g.setColour (juce::Colour (0xFF3A3F43).withMultipliedAlpha (isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrow);
}

} // namespace corvane
