/*
 * Tests the processor's binary state record. writeState appends rows 0 to 20 as little-endian
 * floats at offsets 0 to 83, then 13 zero bytes up to offset 97, then rows 21 to 29 at 97 to 132,
 * for 133 bytes in all. readState and setStateInformation read it back, falling back for short,
 * identity-bearing, oversized, random and non-finite data. The tests check that a restore
 * reproduces the sound to the bit, notifies change listeners and wrappers, and fits the undo
 * history as whole steps.
 */
#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::testing;

namespace
{
    // Starting from an empty block matters: writeState appends, so the block then holds exactly
    // one record, in host form or (forPreset) preset form.
    juce::MemoryBlock stateOf (CorvaneAudioProcessor& p, bool forPreset = false)
    {
        juce::MemoryBlock block;
        p.writeState (block, forPreset);
        return block;
    }

    // memcpy avoids an unaligned read; swapIfBigEndian turns the record's little-endian bytes into
    // native order, so offset 8 yields row 2's value on any machine.
    float floatAt (const juce::MemoryBlock& b, size_t offset)
    {
        float f;
        std::memcpy (&f, static_cast<const char*> (b.getData()) + offset, 4);
        return juce::ByteOrder::swapIfBigEndian (f);
    }

    // A snapshot of every row's normalised value in row order, used to compare two processors row
    // by row.
    std::vector<float> valuesOf (CorvaneAudioProcessor& p)
    {
        std::vector<float> v;
        for (int row = 0; row < numSynthParameters; ++row)
            v.push_back (p.getParameterValue (row));
        return v;
    }
}

TEST (State, RecordLayout)
{
    CorvaneAudioProcessor p;
    p.presetLibrary.markCurrentUnlisted ("imported"); // no listed preset is current
    // Gives the rows different fractions (row 0 gets 1/32, row 29 gets 30/32), so a float written
    // at a shifted offset would not match its row.
    for (int row = 0; row < numSynthParameters; ++row)
        setNormalised (p, row, (float) (row + 1) / 32.0f);

    const auto host = stateOf (p);
    const auto preset = stateOf (p, true);
    // With no listed preset current, the host record carries no identity, so host and preset forms
    // are both 133 bytes and byte-identical.
    ASSERT_EQ (host.getSize(), 133u);
    ASSERT_EQ (preset.getSize(), 133u);
    EXPECT_EQ (host, preset);

    for (int row = 0; row <= 20; ++row)
        EXPECT_EQ (floatAt (host, (size_t) row * 4), p.getParameterValue (row)) << row;
    // Bytes 84 to 96 are the gap between the two halves and must stay zero here.
    for (size_t i = 84; i < 97; ++i)
        EXPECT_EQ (static_cast<const char*> (host.getData())[i], 0) << i;
    // Row 21 sits at 97 and row 29 at 97 + 8 × 4 = 129, so the last float ends at byte 133.
    for (int row = 21; row < 30; ++row)
        EXPECT_EQ (floatAt (host, 97 + (size_t) (row - 21) * 4), p.getParameterValue (row)) << row;

    // Appends to what the block already holds.
    juce::MemoryBlock withPrefix ("abc", 3);
    p.writeState (withPrefix, false);
    // 3 prefix bytes + 133 record bytes = 136: nothing already in the block is overwritten.
    EXPECT_EQ (withPrefix.getSize(), 136u);
}

TEST (State, RestoresIntoAFreshInstanceWithTheSameSound)
{
    // The writer, set away from the start-up sound in rows of both halves of the record.
    auto writer = makeProcessor();
    setNormalised (*writer, param::type (0), 0.0f);  // Transistor: its phase noise is seeded below
    setNormalised (*writer, param::type (2), 2.0f / 3.0f);
    setNormalised (*writer, param::vox2Semi, 0.75f);
    setNormalised (*writer, param::vox3FineTune, 0.2f);
    setNormalised (*writer, param::attack, 0.05f);
    setNormalised (*writer, param::chorusMode, 1.0f);
    setNormalised (*writer, param::phaserMode, 1.0f);
    setNormalised (*writer, param::driveAmount, 0.6f);
    setNormalised (*writer, param::outputLevel, 0.5f);

    juce::MemoryBlock state;
    // The host entry point, not writeState, so whatever the host path adds is also exercised on
    // restore.
    writer->getStateInformation (state);

    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    const auto expected = valuesOf (*writer), actual = valuesOf (*restored);
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ (actual[row], expected[row]) << row;

    // And it sounds like the writer, to the bit.
    writer->seedNoiseGenerators (99);
    restored->seedNoiseGenerators (99);
    const std::vector<TimedEvent> events { noteOn (0, 57), noteOn (700, 64), noteOff (3000, 57) };
    const auto x = render (*writer, 6000, events);
    const auto y = render (*restored, 6000, events);
    // Guards against a silent render, where equal output would prove nothing.
    EXPECT_GT (peakOf (x), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (y.getSample (ch, i), x.getSample (ch, i)) << ch << " " << i;
}

TEST (State, BuiltInDefaultRecordIsTheStartUpSoundWithoutChorale)
{
    const auto& record = CorvaneAudioProcessor::getDefaultStateRecord();
    // 84 bytes hold only rows 0 to 20, so rows 21 to 29 are checked against their defaults below.
    ASSERT_EQ (record.getSize(), 84u);

    // Factory banks installed, but none holds "Chorale" (the built-in banks are not used
    // beside installed ones).
    PresetTestFolder folder;
    // One installed factory preset of 133 bytes, so the library holds banks, none with a Chorale.
    PresetTestFolder::write (folder.factoryRoot().getChildFile ("01_Organ/01_Other.corvanepreset"),
                             PresetTestFolder::withHeader (PresetTestFolder::payload (133)));
    CorvaneAudioProcessor p (folder.roots);
    const float expected[21] = { 0.85225165f, 0.6666667f, 0.0f, 0.8014136f, 0.33333334f, 0.0f, 0.80141366f,
                                 0.33333334f, 0.0f, 0.74694425f, 0.0f, 0.0f, 0.49748743f, 0.5f, 0.75f,
                                 0.62406015f, 0.33333334f, 0.04006678f, 0.0f, 0.096551724f, 0.7699999f };
    for (int row = 0; row <= 20; ++row)
        EXPECT_EQ (p.getParameterValue (row), expected[row]) << row;
    for (int row = 21; row < 30; ++row)
        EXPECT_EQ (p.getParameterValue (row), defaultNormalised (row)) << row;

    // Checks in plain units: Vox 1 an octave up, Vox 4 an octave down, chorus mode 1 and output
    // level about 0.889.
    EXPECT_EQ (plainValue (param::vox1Octave, p.getParameterValue (param::vox1Octave)), 1.0f);
    EXPECT_EQ (plainValue (param::vox4Octave, p.getParameterValue (param::vox4Octave)), -1.0f);
    EXPECT_EQ (plainValue (param::chorusMode, p.getParameterValue (param::chorusMode)), 1.0f);
    EXPECT_NEAR (plainValue (param::outputLevel, p.getParameterValue (param::outputLevel)), 0.889f, 1e-3f);
}

TEST (State, ShortRecordsFallBack)
{
    // Rows 0 to 20 missing from the data read as 0; rows 21 to 29 take their defaults.
    CorvaneAudioProcessor full;
    full.presetLibrary.markCurrentUnlisted ("imported"); // a 133-byte record, without the identity
    for (int row = 0; row < numSynthParameters; ++row)
        setNormalised (full, row, 0.6f);
    const auto record = stateOf (full);

    // size is the number of bytes handed to readState; rowsRead is how many of rows 0 to 20 come
    // from the record; tailRead is whether rows 21 to 29 do.
    struct Case { int size; int rowsRead; bool tailRead; };
    // 40 bytes hold 10 whole floats; 83 hold 20 plus three stray bytes, so row 20 stays unread;
    // 84, 85 and 97 give all 21 front rows but no tail; only the full 133 gives the tail.
    const Case cases[] = { { 0, 0, false }, { 1, 0, false }, { 40, 10, false }, { 83, 20, false },
                           { 84, 21, false }, { 85, 21, false }, { 97, 21, false }, { 133, 21, true } };

    for (const auto& c : cases)
    {
        CorvaneAudioProcessor p;
        // Every row starts at 0.3 so a row readState skips can't pass for the record's 0.6, for 0
        // or for a default.
        for (int row = 0; row < numSynthParameters; ++row)
            setNormalised (p, row, 0.3f);
        p.readState (record.getData(), c.size, false);

        for (int row = 0; row <= 20; ++row)
            EXPECT_EQ (p.getParameterValue (row), row < c.rowsRead ? full.getParameterValue (row) : 0.0f) << "size " << c.size << " row " << row;
        for (int row = 21; row < 30; ++row)
            EXPECT_EQ (p.getParameterValue (row), c.tailRead ? full.getParameterValue (row) : defaultNormalised (row))
                << "size " << c.size << " row " << row;
    }

    CorvaneAudioProcessor p;
    // No data at all: expected to leave vox1Level at 0 and vox1Semi at 0.5 rather than fail.
    p.readState (nullptr, 0, false);
    EXPECT_EQ (p.getParameterValue (param::vox1Level), 0.0f);
    EXPECT_EQ (p.getParameterValue (param::vox1Semi), 0.5f);
}

TEST (State, RecordsWithThePresetIdentityReadTheTailAfterIt)
{
    CorvaneAudioProcessor source;
    source.presetLibrary.markCurrentUnlisted ("imported"); // a 133-byte record, without the identity
    for (int row = 0; row < numSynthParameters; ++row)
        setNormalised (source, row, 0.25f);
    const auto plain = stateOf (source);

    // A host record of 141 bytes: 8 identity bytes at offset 97, then rows 21 to 29.
    juce::MemoryBlock withIdentity (plain.getData(), 97);
    withIdentity.append ("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    withIdentity.append (static_cast<const char*> (plain.getData()) + 97, 36);
    ASSERT_EQ (withIdentity.getSize(), 141u);

    CorvaneAudioProcessor host;
    // Given 141 bytes, the host reader takes the tail from after the identity at offset 105,
    // matching the source's values.
    host.readState (withIdentity.getData(), 141, false);
    const auto expected = valuesOf (source);
    const auto got = valuesOf (host);
    for (int row = 0; row < numSynthParameters; ++row)
        EXPECT_FLOAT_EQ (got[(size_t) row], expected[(size_t) row]) << row;

    // A preset reader never looks for the identity: it takes the tail from offset 97.
    CorvaneAudioProcessor preset;
    // A 133-byte preset record at offset 97 holds the tail itself, with no identity to skip.
    preset.readState (plain.getData(), 133, true);
    const auto fromPreset = valuesOf (preset);
    for (int row = 0; row < numSynthParameters; ++row)
        EXPECT_FLOAT_EQ (fromPreset[(size_t) row], expected[(size_t) row]) << row;
}

TEST (State, NonFiniteAndOutOfRangeValuesAreMadeSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, both infinities, values just outside 0 to 1 and one far outside.
    const float bad[] = { nan, inf, -inf, 7.5f, -3.0f, 1e30f };

    for (float v : bad)
    {
        juce::MemoryOutputStream out;
        // Builds the 133-byte layout by hand: 21 floats, 13 zero bytes, 9 floats, each written
        // little-endian by MemoryOutputStream.
        for (int row = 0; row <= 20; ++row)
            out.writeFloat (v);
        for (int i = 0; i < 13; ++i)
            out.writeByte (0);
        for (int row = 21; row < 30; ++row)
            out.writeFloat (v);

        auto p = makeProcessor();
        p->readState (out.getData(), (int) out.getDataSize(), false);
        for (int row = 0; row < numSynthParameters; ++row)
        {
            const float value = p->getParameterValue (row);
            ASSERT_TRUE (std::isfinite (value)) << v << " row " << row;
            EXPECT_GE (value, 0.0f);
            EXPECT_LE (value, 1.0f);
            // Only NaN must give each row's default; the other bad values need only end up finite
            // and between 0 and 1.
            if (std::isnan (v))
            {
                EXPECT_EQ (value, defaultNormalised (row)) << row;
            }
        }

        // A two-note render shows that the cleaned values also give finite audio.
        const auto audio = render (*p, 8192, { noteOn (0, 60), noteOn (0, 64) });
        EXPECT_TRUE (allFinite (audio)) << v;
    }
}

TEST (State, RandomAndOversizedRecordsAreAccepted)
{
    // A fixed seed makes every run feed the same bytes.
    juce::Random random (1234);
    // One short record, the two record sizes (133 and 141), and two oversized ones up to 1 MiB.
    for (int size : { 2, 133, 141, 5000, 1 << 20 })
    {
        juce::MemoryBlock data ((size_t) size);
        random.fillBitsRandomly (data.getData(), data.getSize());
        auto p = makeProcessor();
        p->setStateInformation (data.getData(), size);
        EXPECT_TRUE (allFinite (render (*p, 4096, { noteOn (0, 60) }))) << size;
    }
}

TEST (State, RestoreBroadcastsAChange)
{
    CorvaneAudioProcessor p;
    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;
    p.addChangeListener (&counter);
    const auto record = stateOf (p);
    p.setStateInformation (record.getData(), (int) record.getSize());
    // The change message is delivered asynchronously; dispatching it here lets the count show a
    // whole restore sends exactly one.
    p.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);
    p.removeChangeListener (&counter);
}

namespace
{
    /** Records the parameter reports a wrapper would receive, as a wrapper listens. */
    struct ReportCounter : juce::AudioProcessorListener
    {
        // Each parameter index maps to the values reported for it, in order of arrival.
        std::map<int, std::vector<float>> reports;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { reports[index].push_back (v); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
}

TEST (State, HostRestoreReportsEveryRowEvenUnchangedPresetsOnlyTheChanges)
{
    CorvaneAudioProcessor p;
    setNormalised (p, param::chorusMode, 1.0f);
    const auto host = stateOf (p), preset = stateOf (p, true);

    ReportCounter counter;
    p.addListener (&counter);
    p.setStateInformation (host.getData(), (int) host.getSize());
    for (int row = 0; row < numSynthParameters; ++row)
    {
        // A host restore reports every row exactly once, even rows whose value did not change.
        ASSERT_EQ (counter.reports[row].size(), 1u) << row;
        EXPECT_EQ (counter.reports[row][0], p.getParameterValue (row)) << row;
    }

    counter.reports.clear();
    // Reading back the same preset must send no report for any row below vox1Semi.
    p.readState (preset.getData(), (int) preset.getSize(), true);
    for (int row = 0; row < param::vox1Semi; ++row)
        EXPECT_EQ (counter.reports.count (row), 0u) << row;
    p.removeListener (&counter);
}

TEST (State, AnLv2WrapperIsToldEveryStartUpValueAtTheFirstPrepareOnly)
{
    // The wrapper listens from after construction, when the start-up sound is set.
    for (const auto type : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        // Sets the wrapper type for the next processor built; resetting it to Undefined right
        // after keeps later processors in the run from inheriting it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        CorvaneAudioProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (p.wrapperType, type);

        ReportCounter counter;
        p.addListener (&counter);
        p.prepareToPlay (48000.0, 512);
        // Only the LV2 wrapper gets every row's start-up value once at the first prepare; the VST3
        // wrapper gets none.
        if (type == juce::AudioProcessor::wrapperType_LV2)
        {
            for (int row = 0; row < numSynthParameters; ++row)
            {
                ASSERT_EQ (counter.reports[row].size(), 1u) << row;
                EXPECT_EQ (counter.reports[row][0], p.getParameterValue (row)) << row;
            }
        }
        else
        {
            EXPECT_TRUE (counter.reports.empty()); // a VST3 host would take reports for edits
        }

        counter.reports.clear();
        // A second prepare, even at another rate and block size, reports nothing for either
        // wrapper.
        p.prepareToPlay (96000.0, 256);
        EXPECT_TRUE (counter.reports.empty());
        p.removeListener (&counter);
    }
}

TEST (State, TheStandalonesLoadAndResetAreOneUndoStepEachAndKeepTheHistory)
{
    CorvaneAudioProcessor p;
    const auto startUp = valuesOf (p);
    // the same sound: a value set again may come back a rounding step away (Phaser Rate's
    // curve), which nobody can hear
    const auto sameSound = [&p] (const std::vector<float>& expected)
    {
        for (int row = 0; row < numSynthParameters; ++row)
            if (std::abs (p.getParameterValue (row) - expected[(size_t) row]) > 1.0e-6f)
                return ::testing::AssertionFailure() << "row " << row << ": " << p.getParameterValue (row) << " instead of " << expected[(size_t) row];
        return ::testing::AssertionSuccess();
    };
    const auto edit = [&p] (int row, float v)
    {
        auto* parameter = p.getParameterAt (row);
        // Each edit is bracketed as a gesture; the count of 3 at the assertion shows each
        // bracketed edit becomes one undo step.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (v);
        parameter->endChangeGesture();
    };

    // a saved state from elsewhere, with a binding of its own
    CorvaneAudioProcessor other;
    for (int row = 0; row < numSynthParameters; ++row)
        setNormalised (other, row, (float) (row + 3) / 40.0f);
    // A binding of controller 74 to Drive Amount, saved with the other processor's state.
    ASSERT_TRUE (other.learnedControllers.bind (74, param::driveAmount));
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    edit (param::level (0), 0.2f);
    edit (param::driveAmount, 0.5f);
    edit (param::reverbAmount, 0.9f);
    const auto edited = valuesOf (p);
    ASSERT_EQ (p.history.getNumUndoSteps(), 3u);

    // A whole state load counts as a single undo step and brings that state's controller bindings
    // with it.
    p.loadStateAsOneStep (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (sameSound (valuesOf (other)));
    EXPECT_EQ (p.learnedControllers.getBindings().controllerFor (param::driveAmount), 74) << "the state's bindings come with it";
    EXPECT_EQ (p.history.getNumUndoSteps(), 4u);

    p.resetToStartupSoundAsOneStep();
    EXPECT_TRUE (sameSound (startUp));
    EXPECT_EQ (p.history.getNumUndoSteps(), 5u);

    // Ctrl+Z: the reset, then the load, then each of the three edits
    ASSERT_TRUE (p.history.undo());
    EXPECT_TRUE (sameSound (valuesOf (other)));
    ASSERT_TRUE (p.history.undo());
    EXPECT_TRUE (sameSound (edited));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (p.history.undo()) << i;
    EXPECT_TRUE (sameSound (startUp));
    // Redo reapplies the first edit, so level 0 returns to 0.2.
    ASSERT_TRUE (p.history.redo());
    EXPECT_FLOAT_EQ (p.getParameterValue (param::level (0)), 0.2f);
}
