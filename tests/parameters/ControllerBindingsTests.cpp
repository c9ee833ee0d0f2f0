// The learned-controller table: which controllers may be learned, how a binding replaces
// another, how a controller's travel maps onto a control, and the two stored forms read
// back with their bad entries dropped and named.

#include "parameters/ControllerBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace corvane;

// Walks the table below through both isLearnable and whyNotLearnable, so the two must agree on
// every number: a controller is learnable exactly when it has no reason against it.
TEST (ControllerBindings, BankSelectPedalsAndChannelModeCannotBeLearned)
{
    // Each refused number sits between learnable neighbours where it can, such as 31 and 33 around
    // 32, so a range one too wide fails; -1 and 128 lie outside MIDI's 0 to 127. In MIDI 1.0, 0
    // and 32 are bank select, 64 and 66 the sustain and sostenuto pedals, and 120 to 127 channel
    // mode messages.
    const struct { int controller; bool learnable; } cases[] = {
        { -1, false }, { 0, false }, { 1, true }, { 31, true }, { 32, false }, { 33, true }, { 63, true },
        { 64, false }, { 65, true }, { 66, false }, { 67, true }, { 74, true }, { 119, true }, { 120, false }, { 121, false }, { 123, false },
        { 127, false }, { 128, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ControllerBindings::isLearnable (c.controller), c.learnable) << c.controller;
        EXPECT_EQ (ControllerBindings::whyNotLearnable (c.controller).isEmpty(), c.learnable) << c.controller;
    }

    ControllerBindings b;
    for (int controller : { 0, 32, 64, 66, 120, 127, 128 })
        EXPECT_FALSE (b.bind (controller, param::driveAmount)) << controller;
    // numSynthParameters is one past the last row, so bind checks the control index too, even for
    // a learnable controller.
    EXPECT_FALSE (b.bind (74, numSynthParameters));
    EXPECT_TRUE (b.isEmpty());
}

// Binding a controller or a control that is already taken replaces the old pair rather than adding
// a second one.
TEST (ControllerBindings, OneControllerPerControlAndOneControlPerController)
{
    ControllerBindings b;
    ASSERT_TRUE (b.bind (74, param::driveAmount));
    ASSERT_TRUE (b.bind (71, param::reverbAmount));
    EXPECT_EQ (b.parameterFor (74), param::driveAmount);
    EXPECT_EQ (b.controllerFor (param::reverbAmount), 71);

    // the controller moves to another control: the first is let go
    ASSERT_TRUE (b.bind (74, param::phaserRate));
    EXPECT_EQ (b.controllerFor (param::driveAmount), -1);
    EXPECT_EQ (b.parameterFor (74), param::phaserRate);

    // the control takes another controller: the first no longer moves anything
    ASSERT_TRUE (b.bind (1, param::phaserRate));
    EXPECT_EQ (b.parameterFor (74), -1);
    EXPECT_EQ (b.controllerFor (param::phaserRate), 1);

    // 71 was bound before 1, yet 1 comes first, so list() does not keep the order of binding.
    EXPECT_EQ (b.list(), (ControllerBindings::List { { 1, param::phaserRate }, { 71, param::reverbAmount } }));
    // forget answers true only when it removed a binding; the second call finds none.
    EXPECT_TRUE (b.forget (param::reverbAmount));
    EXPECT_FALSE (b.forget (param::reverbAmount));
    EXPECT_EQ (b.parameterFor (71), -1);
}

TEST (ControllerBindings, AControllerSweepsTheWholeRangeAndSteppedControlsByEqualSteps)
{
    for (int row = 0; row < numSynthParameters; ++row)
    {
        SCOPED_TRACE (synthParameterTable[row].name);
        const auto& spec = synthParameterTable[row];
        EXPECT_FLOAT_EQ (plainValue (row, ControllerBindings::normalisedFor (row, 0)), spec.minValue());
        // The tolerance is relative to the maximum, with 1e-6 added so a maximum of zero still
        // gets a margin.
        EXPECT_NEAR (plainValue (row, ControllerBindings::normalisedFor (row, 127)), spec.maxValue(), 1e-5f * std::abs (spec.maxValue()) + 1e-6f);

        if (spec.kind != ParameterKind::Int)
        {
            // Non-integer rows take value / 127, so 64 lands just above the middle, at about
            // 0.504.
            EXPECT_FLOAT_EQ (ControllerBindings::normalisedFor (row, 64), 64.0f / 127.0f);
            continue;
        }

        // every value lands on a whole step; the steps come in order, none skipped, each
        // taking an equal share (within one) of the 128 controller values
        const int steps = spec.max.i - spec.min.i + 1;
        std::vector<int> share ((size_t) steps, 0);
        int previous = spec.min.i;
        for (int v = 0; v < 128; ++v)
        {
            const float plain = plainValue (row, ControllerBindings::normalisedFor (row, v));
            ASSERT_EQ (plain, std::round (plain)) << v;
            // Each value equals the one before or is one above it, so the steps never fall and
            // none is skipped.
            ASSERT_TRUE ((int) plain == previous || (int) plain == previous + 1) << v;
            previous = (int) plain;
            ++share[(size_t) ((int) plain - spec.min.i)];
        }
        for (int s : share)
            EXPECT_NEAR (s, 128.0 / steps, 1.0);
    }
}

namespace
{
    // Writes a chunk by hand: the four tag bytes, a version byte, an entry-size byte, a two-byte
    // count, then the entry bytes as given. The count is not taken from entries, so a test can
    // claim more entries than there are bytes, and entries may be longer or shorter than two
    // bytes.
    juce::MemoryBlock chunkBytes (int version, int entrySize, int count, std::vector<std::vector<juce::uint8>> entries)
    {
        juce::MemoryOutputStream out;
        out.write (ControllerBindings::chunkTag, 4);
        out.writeByte ((char) version);
        out.writeByte ((char) entrySize);
        out.writeShort ((short) count);
        for (const auto& e : entries)
            out.write (e.data(), e.size());
        return out.getMemoryBlock();
    }
}

TEST (ControllerBindings, TheStateChunkReadsBackAndDropsWhatItCannotUseSayingWhat)
{
    const ControllerBindings::List good { { 1, param::level (0) }, { 74, param::driveAmount }, { 119, param::fineTune (3) } };
    juce::MemoryOutputStream out;
    ControllerBindings::writeChunk (good, out);
    // Each written entry takes two bytes after the header, so three bindings add 6 bytes.
    EXPECT_EQ (out.getDataSize(), (size_t) ControllerBindings::chunkHeaderSize + 2 * good.size());
    const auto back = ControllerBindings::readChunk (out.getData(), out.getDataSize());
    EXPECT_EQ (back.bindings, good);
    EXPECT_TRUE (back.dropped.isEmpty());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        ControllerBindings::List kept;
        std::vector<const char*> said;
    };
    // In the first case the first claim wins both ways: 74 takes control 29, so the later 74 for
    // 19 and 75 for 29 are dropped; 64 is the sustain pedal and 45 lies past the 30 controls,
    // leaving 7 and 74. The second claims three entries but holds one, so two are cut off; the
    // third reads the first two bytes of each wider entry.
    const Case cases[] = {
        { "bad entries among good ones",
          chunkBytes (1, 2, 6, { { 74, 29 }, { 64, 19 }, { 71, 45 }, { 74, 19 }, { 75, 29 }, { 7, 20 } }),
          { { 7, 20 }, { 74, 29 } },
          { "CC 64 for Reverb Amount: the sustain pedal", "CC 71 for control 45: there is no such control",
            "CC 74 for Reverb Amount: the controller is bound twice", "CC 75 for Drive Amount: the control has a controller already" } },
        { "a count beyond the bytes there",
          chunkBytes (1, 2, 3, { { 74, 29 } }),
          { { 74, 29 } },
          { "2 cut off at the end" } },
        { "a later version with longer entries: their first two bytes",
          chunkBytes (2, 4, 2, { { 74, 29, 9, 9 }, { 1, 0, 9, 9 } }),
          { { 1, 0 }, { 74, 29 } },
          {} },
        { "entries too short to read", chunkBytes (1, 1, 2, { { 74 }, { 29 } }), {}, { "a form this version cannot read" } },
        { "a header cut short", juce::MemoryBlock ("CvCC\x01", 5), {}, { "cut short" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // startsChunk accepts every case here, damaged ones included, so it judges only the start
        // of the data, not whether the rest can be read.
        ASSERT_TRUE (ControllerBindings::startsChunk (c.bytes.getData(), c.bytes.getSize()));
        auto read = ControllerBindings::readChunk (c.bytes.getData(), c.bytes.getSize());
        std::sort (read.bindings.begin(), read.bindings.end(), [] (auto& a, auto& b) { return a.controller < b.controller; });
        EXPECT_EQ (read.bindings, c.kept);
        EXPECT_EQ ((size_t) read.dropped.size(), c.said.size()) << read.dropped.joinIntoString (" | ");
        // Phrases are matched as substrings of all messages joined, so a message may carry more
        // words around its phrase.
        for (const auto* phrase : c.said)
            EXPECT_TRUE (read.dropped.joinIntoString (" | ").contains (phrase)) << phrase << " in " << read.dropped.joinIntoString (" | ");
    }

    EXPECT_FALSE (ControllerBindings::startsChunk ("CvC", 3));
    EXPECT_FALSE (ControllerBindings::startsChunk ("\0\0\0\0\0\0\0\0", 8));
    EXPECT_TRUE (ControllerBindings::readChunk ("junk data", 9).bindings.empty());
}

TEST (ControllerBindings, TheSettingsTextReadsBackAndDropsWhatItCannotUseSayingWhat)
{
    const ControllerBindings::List good { { 1, param::level (0) }, { 74, param::driveAmount } };
    // Each binding is written as controller=parameter ID, joined by ';' with none after the last;
    // the IDs are the host parameter IDs such as 0vox1level.
    EXPECT_EQ (ControllerBindings::toText (good), "1=0vox1level;74=29driveamount");
    EXPECT_EQ (ControllerBindings::fromText (ControllerBindings::toText (good)).bindings, good);
    EXPECT_TRUE (ControllerBindings::fromText ("").bindings.empty());
    EXPECT_TRUE (ControllerBindings::fromText ("").dropped.isEmpty());

    // Spaces around the number and '=' are allowed, as " 74 = 29driveamount " is kept; the
    // controller must be a bare number, so "cc7=..." is no binding, and 75 is dropped because 74
    // already holds Drive Amount.
    const auto read = ControllerBindings::fromText (" 74 = 29driveamount ; 64=19reverbamount;300=0vox1level;"
                                                    "71=99nothing;cc7=20outputlevel;75=29driveamount;7=20outputlevel;;junk");
    // The kept bindings come back in the text's order, 74 before 7.
    EXPECT_EQ (read.bindings, (ControllerBindings::List { { 74, param::driveAmount }, { 7, param::outputLevel } }));
    const auto said = read.dropped.joinIntoString (" | ");
    // Six entries are dropped and named: 64, 300, 71, cc7, 75 and junk; the empty entry between
    // ";;" is skipped without a message.
    EXPECT_EQ (read.dropped.size(), 6) << said;
    // a known control is named as the window names it; an unknown one as written
    for (const char* phrase : { "CC 64 for Reverb Amount: the sustain pedal", "CC 300 for Vox 1 Level: there is no such controller",
                                "CC 71 for \"99nothing\": there is no such control", "\"cc7=20outputlevel\" is not a binding",
                                "CC 75 for Drive Amount: the control has a controller already", "\"junk\" is not a binding" })
        EXPECT_TRUE (said.contains (phrase)) << phrase << " in " << said;
}
