#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace corvane
{

/** The Standalone program's keyboard below the window's face: a MIDI keyboard in the
    face's colours that shows the notes of every source (see MidiRouter). While it has
    the keyboard focus the computer keyboard plays: the home row from A the white keys,
    the row above the black ones (W, E, T, Y, U, O, P), Z and X an octave down and up. */
class OnScreenKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit OnScreenKeyboard (juce::MidiKeyboardState&);

    static constexpr int preferredHeight = 64;
    static constexpr int defaultKeyOctave = 5; // A plays middle C (note 60)

    /** The octave the computer keys play in (A is its C, note 12 x octave). */
    int getKeyOctave() const noexcept { return keyOctave; }
    /** Moves the computer keys an octave down or up (0 to 9), releasing any they hold,
        and scrolls the keys into view. */
    void shiftKeyOctave (int delta);

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    /** The focus ring, while the keyboard has the focus. */
    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType cause) override
    {
        juce::MidiKeyboardComponent::focusLost (cause);
        repaint();
    }

private:
    /** Where the keys the computer keyboard plays are drawn. */
    juce::Rectangle<float> keyRange() const;

    int keyOctave = defaultKeyOctave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnScreenKeyboard)
};

/** Every MIDI source of the Standalone program meets here: the MIDI inputs and the
    JACK MIDI port hand their messages to it (on their own threads), the on-screen
    keyboard its notes. All go on to the destination (the player) once each, and the
    notes of the inputs show on the keyboard; an input's All Notes Off (CC 123) and All
    Sound Off (CC 120) let the channel's keys go on the keyboard. */
class MidiRouter : public juce::MidiInputCallback,
                   private juce::MidiKeyboardState::Listener
{
public:
    MidiRouter (juce::MidiInputCallback& destination, juce::MidiKeyboardState& keyboardState);
    ~MidiRouter() override;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void send (const juce::MidiMessage&);

    juce::MidiInputCallback& destination;
    juce::MidiKeyboardState& keyboardState;

    JUCE_DECLARE_NON_COPYABLE (MidiRouter)
};

} // namespace corvane
