#include "HistoryButtons.h"

namespace corvane
{

HistoryButtons::HistoryButtons (ParameterHistory& h) : history (h)
{
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    undoButton.onClick = [this] { history.undo(); };
    redoButton.onClick = [this] { history.redo(); };
    for (auto* b : { &undoButton, &redoButton })
    {
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
    history.addListener (this);
    historyChanged();
}

HistoryButtons::~HistoryButtons()
{
    history.removeListener (this);
}

void HistoryButtons::resized()
{
    auto r = getLocalBounds();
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
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto c = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (c == 'z')
    {
        if (mods.isShiftDown())
            h.redo();
        else
            h.undo();
        return true;
    }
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
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    const float w = area.getWidth(), h = area.getHeight();

    // an arc over the top, opening downwards, with the head at its lower end
    juce::Path arc;
    const float cx = area.getCentreX(), cy = area.getY() + h * 0.62f, r = juce::jmin (w, h) * 0.36f;
    arc.addCentredArc (cx, cy, r, r, 0.0f, -juce::MathConstants<float>::halfPi * 1.5f,
                       juce::MathConstants<float>::halfPi * 1.5f, true);

    juce::Path head;
    const float hs = r * 0.8f;
    head.addTriangle (-hs, 0.0f, hs, 0.0f, 0.0f, hs * 1.1f);
    const auto end = arc.getPointAlongPath (arc.getLength());
    head.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi * 0.5f)
                             .translated (end.x, end.y - hs * 0.35f));

    juce::Path arrow;
    juce::PathStrokeType (juce::jmax (1.2f, r * 0.32f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (arrow, arc);
    arrow.addPath (head);
    if (left)
        arrow.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, cx, cy));

    const float alpha = ! isEnabled() ? 0.22f : (down ? 1.0f : (highlighted ? 0.9f : 0.7f));
    g.setColour (juce::Colour (0xFF000000).withAlpha (alpha));
    g.fillPath (arrow);
}

} // namespace corvane
