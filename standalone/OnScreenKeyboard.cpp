#include "OnScreenKeyboard.h"

#include "editor/widgets/FocusRing.h"

namespace corvane
{

OnScreenKeyboard::OnScreenKeyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, horizontalKeyboard)
{
    // the face's colours: its grey-blue panel, ivory keys, near-black sharps, and the
    // read-out's dark grey for keys that sound
    setColour (whiteNoteColourId, juce::Colour (0xFFF2F1EC));
    setColour (blackNoteColourId, juce::Colour (0xFF1E2124));
    setColour (keySeparatorLineColourId, juce::Colour (0x66000000));
    setColour (mouseOverKeyOverlayColourId, juce::Colour (0x3082909A));
    setColour (keyDownOverlayColourId, juce::Colour (0xC04E6A7C));
    setColour (textLabelColourId, juce::Colour (0xFF50585E));
    setColour (shadowColourId, juce::Colour (0x40000000));
    setColour (upDownButtonBackgroundColourId, juce::Colour (0xFFB7C1C7));
    setColour (upDownButtonArrowColourId, juce::Colour (0xFF000000));

    setTitle ("Keyboard");
    setDescription ("Plays notes; with the keyboard focus, keys A to ; play, Z and X change the octave");
    setKeyWidth (24.0f);
    setScrollButtonWidth (14);
    setOctaveForMiddleC (4);
    setVelocity (0.8f, true);
    setKeyPressBaseOctave (keyOctave);
    // from the B below C2, so that C2's label is clear of the scroll arrow over the
    // first key
    setLowestVisibleKey (12 * (keyOctave - 2) - 1);

    // the scroll buttons are for the mouse: Tab reaches the keyboard alone
    for (auto* child : getChildren())
        child->setWantsKeyboardFocus (false);
}

void OnScreenKeyboard::shiftKeyOctave (int delta)
{
    const int next = juce::jlimit (0, 9, keyOctave + delta);
    if (next == keyOctave)
        return;

    // the keys held now would stay down in the old octave
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);
    keyOctave = next;
    setKeyPressBaseOctave (keyOctave);

    // the keys the computer keyboard plays (A to ;, 17 notes) stay in view
    const auto keys = keyRange();
    const auto shown = getLocalBounds().toFloat().reduced ((float) getScrollButtonWidth(), 0.0f);
    if (keys.getX() < shown.getX() || keys.getRight() > shown.getRight())
        setLowestVisibleKey (juce::jmax (0, 12 * (keyOctave - 1) - 1)); // the B below, as at the start
    repaint();
}

bool OnScreenKeyboard::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        const auto c = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        if (c == 'z' || c == 'x')
        {
            shiftKeyOctave (c == 'z' ? -1 : 1);
            return true;
        }
    }
    return juce::MidiKeyboardComponent::keyPressed (key);
}

void OnScreenKeyboard::paint (juce::Graphics& g)
{
    juce::MidiKeyboardComponent::paint (g);

    // the octave the computer keys play, marked under its keys while the keyboard listens
    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour (keyDownOverlayColourId));
        const auto keys = keyRange();
        // above the focus ring, which takes the lowest four units of the keys
        const float bottom = juce::jmin (keys.getBottom(), (float) getHeight()) - 4.0f;
        g.fillRect (keys.withTop (bottom - 3.0f).withBottom (bottom).getIntersection (getLocalBounds().toFloat()));
    }
}

void OnScreenKeyboard::paintOverChildren (juce::Graphics& g)
{
    // over the scroll arrows too, so the ring is whole
    if (hasKeyboardFocus (false))
        FocusRing::draw (g, getLocalBounds().toFloat());
}

juce::Rectangle<float> OnScreenKeyboard::keyRange() const
{
    const int lowest = 12 * keyOctave, highest = juce::jmin (127, lowest + 16);
    return getRectangleForKey (lowest).getUnion (getRectangleForKey (highest));
}

//==============================================================================
namespace
{
    // Set while a message of an input is shown on the keyboard, on that input's thread:
    // the keyboard state then tells its listeners of a note that must not be sent again.
    thread_local bool showingInputNote = false;
}

MidiRouter::MidiRouter (juce::MidiInputCallback& d, juce::MidiKeyboardState& s) : destination (d), keyboardState (s)
{
    keyboardState.addListener (this);
}

MidiRouter::~MidiRouter()
{
    keyboardState.removeListener (this);
}

void MidiRouter::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    destination.handleIncomingMidiMessage (source, message);

    const juce::ScopedValueSetter<bool> showing (showingInputNote, true);
    // All Sound Off lets every key of its channel go too, as All Notes Off does (channel
    // 0 would mean every channel: the state's own handling reads the message's channel)
    if (message.isAllSoundOff())
        keyboardState.allNotesOff (message.getChannel());
    else
        keyboardState.processNextMidiEvent (message);
}

void MidiRouter::send (const juce::MidiMessage& m)
{
    if (! showingInputNote)
        destination.handleIncomingMidiMessage (nullptr, m.withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
}

void MidiRouter::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    send (juce::MidiMessage::noteOn (channel, note, velocity));
}

void MidiRouter::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    send (juce::MidiMessage::noteOff (channel, note, velocity));
}

} // namespace corvane
