// The Standalone's keyboard and the router every MIDI source goes through: each note
// reaches the player exactly once, the notes of the inputs show on the keyboard, and
// Z and X move the computer keys by octaves while Ctrl+Z is left to undo.

#include "standalone/OnScreenKeyboard.h"

#include <gtest/gtest.h>

namespace corvane::test
{

namespace
{
    /** The player's side: every message it is handed, as text. */
    struct Destination : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            received.add (m.getDescription());
            lastTimeStamp = m.getTimeStamp();
        }
        juce::StringArray received;
        double lastTimeStamp = 0.0;
    };
}

TEST (MidiRouter, EveryNoteReachesThePlayerOnceAndInputsShowOnTheKeyboard)
{
    juce::MidiKeyboardState state;
    Destination player;
    MidiRouter router (player, state);

    // a note from an input (a MIDI keyboard, the JACK port)
    router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    EXPECT_EQ (player.received.joinIntoString ("|"), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100).getDescription());
    EXPECT_TRUE (state.isNoteOn (1, 64)) << "the keyboard shows the input's note";
    router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, 64));
    EXPECT_FALSE (state.isNoteOn (1, 64));
    EXPECT_EQ (player.received.size(), 2);

    // a key of the on-screen keyboard, stamped now for the player's collector
    player.received.clear();
    const double before = juce::Time::getMillisecondCounterHiRes() * 0.001;
    state.noteOn (1, 60, 0.8f);
    ASSERT_EQ (player.received.size(), 1);
    EXPECT_TRUE (player.received[0].startsWith ("Note on C3")) << player.received[0];
    EXPECT_GE (player.lastTimeStamp, before);
    state.noteOff (1, 60, 0.0f);
    EXPECT_EQ (player.received.size(), 2);
    EXPECT_TRUE (player.received[1].startsWith ("Note off C3")) << player.received[1];

    // other messages pass through untouched
    router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_EQ (player.received.size(), 3);
}

TEST (MidiRouter, AllSoundOffAndAllNotesOffOfAnInputLetTheKeysGo)
{
    struct Case { const char* name; juce::MidiMessage message; };
    const Case cases[] = {
        { "All Sound Off", juce::MidiMessage::allSoundOff (2) },
        { "All Notes Off", juce::MidiMessage::allNotesOff (2) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiKeyboardState state;
        Destination player;
        MidiRouter router (player, state);
        router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
        router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100));
        router.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (5, 67, (juce::uint8) 100));
        ASSERT_TRUE (state.isNoteOn (2, 60));

        router.handleIncomingMidiMessage (nullptr, c.message);
        EXPECT_FALSE (state.isNoteOn (2, 60));
        EXPECT_FALSE (state.isNoteOn (2, 64));
        EXPECT_TRUE (state.isNoteOn (5, 67)) << "another channel's key stays";
        ASSERT_EQ (player.received.size(), 4) << "the player gets the message itself, and no note-offs besides";
        EXPECT_EQ (player.received[3], c.message.getDescription());
    }
}

TEST (OnScreenKeyboard, ZAndXMoveTheComputerKeysByOctavesWithinTheRange)
{
    juce::MidiKeyboardState state;
    OnScreenKeyboard keyboard (state);
    keyboard.setSize (1024, OnScreenKeyboard::preferredHeight);
    EXPECT_EQ (keyboard.getKeyOctave(), 5) << "A plays middle C";

    const juce::KeyPress z ('z', 0, 0), x ('x', 0, 0);
    EXPECT_TRUE (keyboard.keyPressed (x));
    EXPECT_EQ (keyboard.getKeyOctave(), 6);
    EXPECT_TRUE (keyboard.keyPressed (z));
    EXPECT_TRUE (keyboard.keyPressed (z));
    EXPECT_EQ (keyboard.getKeyOctave(), 4);

    for (int i = 0; i < 12; ++i)
        keyboard.keyPressed (x);
    EXPECT_EQ (keyboard.getKeyOctave(), 9) << "the top octave's keys stay below note 128";
    const float keysAt = keyboard.getKeyStartPosition (12 * 9);
    EXPECT_GE (keysAt, 0.0f);
    EXPECT_LT (keysAt, 1024.0f) << "the keys played are scrolled into view";
    for (int i = 0; i < 12; ++i)
        keyboard.keyPressed (z);
    EXPECT_EQ (keyboard.getKeyOctave(), 0);

    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)))
        << "Ctrl+Z goes on to the window's undo";
    EXPECT_EQ (keyboard.getKeyOctave(), 0);
    EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress ('a', 0, 0))) << "a note key is the keyboard's";
}

// The lowest C shown carries its octave's label ("C2" at the start) at the foot of its
// key: the scroll arrow drawn over the first key must leave that label whole, at the
// start and after Z or X scrolled the keys.
TEST (OnScreenKeyboard, TheFirstLabelledKeyIsClearOfTheScrollArrow)
{
    juce::MidiKeyboardState state;
    OnScreenKeyboard keyboard (state);
    keyboard.setSize (1024, OnScreenKeyboard::preferredHeight);

    const auto firstC = [&keyboard]
    {
        int note = keyboard.getLowestVisibleKey();
        while (note % 12 != 0)
            ++note;
        return note;
    };
    const auto check = [&] (const char* when)
    {
        const int c = firstC();
        EXPECT_GE (keyboard.getKeyStartPosition (c), (float) keyboard.getScrollButtonWidth()) << when << ": C" << (c / 12 - 1) << " starts under the arrow";
    };
    EXPECT_EQ (firstC(), 36) << "the keys start at C2's octave";
    EXPECT_EQ (keyboard.getWhiteNoteText (36), "C2");
    check ("at the start");

    for (int i = 0; i < 3; ++i)
        keyboard.keyPressed (juce::KeyPress ('x', 0, 0));
    check ("three octaves up");
    for (int i = 0; i < 6; ++i)
        keyboard.keyPressed (juce::KeyPress ('z', 0, 0));
    check ("three octaves down");
}

} // namespace corvane::test
