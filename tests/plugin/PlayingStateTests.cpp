// The playing settings in a host's session and in the settings file: a chunk after the
// state record (and after the MIDI bindings) that reopens a song with its bend ranges,
// vibrato depths, velocity and tuning on a machine without its Scala files; bad entries
// fall back one by one to the settings file's defaults; the record's parameter bytes and
// presets never change.

#include "PresetTestFolder.h"

#include "plugin/CorvaneAudioProcessor.h"
#include "plugin/PlayingSettingsChunk.h"
#include "settings/CorvaneSettings.h"
#include "settings/PlayingDefaults.h"

#include <gtest/gtest.h>

namespace corvane::test
{

namespace
{
    const char* const justScale = "! just.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    const char* const whiteKeys = "12\n0\n127\n60\n69\n432.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

    PlayingSettings unusualSettings()
    {
        PlayingSettings s;
        s.bendUpSemitones = 12.0f;
        s.bendDownSemitones = 7.0f;
        s.wheelVibratoCents = 33.3f;
        s.aftertouchVibratoCents = 21.0f;
        s.swellDarkens = true;
        s.velocitySensitivity = 0.37f;
        const auto read = KeyboardTuning::fromScala (justScale, "just.scl", whiteKeys, "white.kbm", 440.0, s.tuning);
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
        return s;
    }

    /** The chunk's framing around the given fields, as a writer of any version lays it. */
    juce::MemoryBlock chunkOf (const juce::StringPairArray& fields, int version = PlayingSettingsChunk::version)
    {
        juce::MemoryOutputStream body;
        body.writeByte ((char) version);
        for (int i = 0; i < fields.size(); ++i)
        {
            const auto key = fields.getAllKeys()[i].toStdString();
            const auto value = fields.getAllValues()[i].toStdString();
            body.writeByte ((char) key.size());
            body.write (key.data(), key.size());
            body.writeInt ((int) value.size());
            body.write (value.data(), value.size());
        }
        juce::MemoryOutputStream chunk;
        chunk.write (PlayingSettingsChunk::tag, 4);
        chunk.writeInt ((int) body.getDataSize());
        chunk.write (body.getData(), body.getDataSize());
        return chunk.getMemoryBlock();
    }

    struct PlayingState : public ::testing::Test
    {
        corvane::testing::PresetTestFolder folder;
        std::unique_ptr<CorvaneAudioProcessor> p = make();

        std::unique_ptr<CorvaneAudioProcessor> make()
        {
            auto made = std::make_unique<CorvaneAudioProcessor> (folder.roots);
            made->presetLibrary.markCurrentUnlisted ("imported"); // no identity: 133-byte records
            return made;
        }

        static juce::MemoryBlock hostState (CorvaneAudioProcessor& processor)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        /** A host record of p's sound with the blank identity, then the given chunks. */
        juce::MemoryBlock recordThen (std::initializer_list<juce::MemoryBlock> chunks)
        {
            juce::MemoryBlock plain;
            p->writeState (plain, true); // the record alone, whatever p's session carries
            EXPECT_EQ (plain.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize);
            juce::MemoryBlock record (plain.getData(), 97);
            record.append ("\0\0\0\0\0\0\0\0", 8);
            record.append (static_cast<const char*> (plain.getData()) + 97, 36);
            for (const auto& c : chunks)
                record.append (c.getData(), c.getSize());
            return record;
        }
    };
} // namespace

TEST_F (PlayingState, ASessionReopensWithItsSettingsAndTuningWhileTheRecordStaysAsBefore)
{
    p->getParameters()[20]->setValueNotifyingHost (0.25f);
    const auto plain = hostState (*p);
    ASSERT_EQ (plain.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize) << "an untouched session writes the record alone";

    const auto settings = unusualSettings();
    p->setPlayingSettings (settings);
    ASSERT_TRUE (p->learnedControllers.bind (74, param::driveAmount));
    const auto state = hostState (*p);

    // the record with its identity's place, then the bindings, then the playing settings
    ASSERT_GT (state.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset);
    EXPECT_EQ (juce::MemoryBlock (state.getData(), 97), juce::MemoryBlock (plain.getData(), 97));
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (state.getData()) + 105, 36),
               juce::MemoryBlock (static_cast<const char*> (plain.getData()) + 97, 36));

    // reopened on a machine whose defaults differ and which has no Scala files
    PlayingSettings otherDefaults;
    otherDefaults.bendUpSemitones = 5.0f;
    auto other = make();
    other->setPlayingSettings (otherDefaults);
    ASSERT_TRUE (other->savePlayingDefaults());
    auto reopened = make();
    ASSERT_EQ (reopened->getPlayingSettings(), otherDefaults);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reopened->getPlayingSettings(), settings);
    EXPECT_DOUBLE_EQ (reopened->getPlayingSettings().tuning.frequencyOf (69), 432.0);
    EXPECT_EQ (reopened->getPlayingSettings().tuning.frequencyOf (70), 0.0) << "a black key stays silent";
    EXPECT_EQ (reopened->learnedControllers.getBindings().controllerFor (param::driveAmount), 74);
    EXPECT_TRUE (reopened->takePlayingNote().isEmpty());
    EXPECT_EQ (hostState (*reopened), state) << "saved again, byte for byte";

    // an older Corvane reads the record alone: the same sound
    auto older = make();
    older->setStateInformation (state.getData(), CorvaneAudioProcessor::stateRecordSizeWithPreset);
    for (int row = 0; row < numSynthParameters; ++row)
        EXPECT_EQ (older->getParameterValue (row), p->getParameterValue (row)) << row;

    // presets never carry the settings, nor change them
    juce::MemoryBlock preset;
    p->writeState (preset, true);
    EXPECT_EQ (preset.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize);
    reopened->readState (preset.getData(), (int) preset.getSize(), true);
    EXPECT_EQ (reopened->getPlayingSettings(), settings);
}

TEST_F (PlayingState, AStateWithoutTheChunkPlaysTheSettingsFilesDefaults)
{
    PlayingSettings defaults;
    defaults.bendUpSemitones = 7.0f;
    defaults.tuning = KeyboardTuning::equalTemperament (442.0);
    p->setPlayingSettings (defaults);
    ASSERT_TRUE (p->savePlayingDefaults());

    auto q = make();
    EXPECT_EQ (q->getPlayingSettings(), defaults) << "a new instance starts from the saved defaults";
    q->setPlayingSettings (unusualSettings());
    const auto olderState = recordThen ({});
    q->setStateInformation (olderState.getData(), (int) olderState.getSize());
    EXPECT_EQ (q->getPlayingSettings(), defaults);

    // and a state with the chunk after a chunk this version does not know
    juce::MemoryOutputStream unknown;
    unknown.write ("CvZZ", 4);
    unknown.writeInt (3);
    unknown.write ("abc", 3);
    juce::MemoryOutputStream known;
    PlayingSettingsChunk::write (unusualSettings(), known);
    const auto newer = recordThen ({ unknown.getMemoryBlock(), known.getMemoryBlock() });
    q->setStateInformation (newer.getData(), (int) newer.getSize());
    EXPECT_EQ (q->getPlayingSettings(), unusualSettings());
}

TEST_F (PlayingState, BadEntriesFallBackOneByOneToTheSettingsFilesDefaults)
{
    PlayingSettings defaults;
    defaults.bendUpSemitones = 3.0f;
    defaults.wheelVibratoCents = 40.0f;
    defaults.velocitySensitivity = 0.5f;
    defaults.tuning = KeyboardTuning::equalTemperament (442.0);
    p->setPlayingSettings (defaults);
    ASSERT_TRUE (p->savePlayingDefaults());

    const auto good = PlayingDefaults::toFields (unusualSettings());
    struct Case
    {
        const char* field;
        const char* value;
        const char* inNote; // "" when nothing is to be said
    };
    const Case cases[] = {
        { "BendUp", "25", "the bend up \"25\"" },
        { "BendDown", "-1", "the bend down \"-1\"" },
        { "WheelVibrato", "lots", "the wheel's vibrato \"lots\"" },
        { "AftertouchVibrato", "1e9", "the aftertouch vibrato" },
        { "Velocity", "nan", "the velocity \"nan\"" },
        { "SwellDarkens", "maybe", "the swell's darkening \"maybe\"" },
        { "TuningA4", "5000", "the tuning's A4 \"5000\"" },
        { "TuningScale", "Broken\n2\n100.0\nabc\n", "Line 4 of the scale \"just.scl\": \"abc\" is neither a ratio nor cents" },
        { "TuningMap", "12\n0\n300\n", "Line 3 of the keyboard map \"white.kbm\"" },
        { "SomethingNewer", "whatever", "" },
    };

    for (const auto& c : cases)
    {
        auto fields = good;
        fields.set (c.field, c.value);
        const auto state = recordThen ({ chunkOf (fields) });
        auto q = make();
        q->setStateInformation (state.getData(), (int) state.getSize());
        const auto got = q->getPlayingSettings();

        // the bad field (the whole tuning, for a part of it) is the default, the rest the session's
        auto expected = unusualSettings();
        const juce::String field (c.field);
        if (field == "BendUp") expected.bendUpSemitones = defaults.bendUpSemitones;
        if (field == "BendDown") expected.bendDownSemitones = defaults.bendDownSemitones;
        if (field == "WheelVibrato") expected.wheelVibratoCents = defaults.wheelVibratoCents;
        if (field == "AftertouchVibrato") expected.aftertouchVibratoCents = defaults.aftertouchVibratoCents;
        if (field == "Velocity") expected.velocitySensitivity = defaults.velocitySensitivity;
        if (field == "SwellDarkens") expected.swellDarkens = defaults.swellDarkens;
        if (field == "TuningScale" || field == "TuningMap")
            expected.tuning = defaults.tuning;
        if (field == "TuningA4") // the map sets its own reference: the tuning plays on, at the default A4
        {
            ASSERT_TRUE (KeyboardTuning::fromScala (justScale, "just.scl", whiteKeys, "white.kbm", 442.0, expected.tuning).wasOk());
        }
        EXPECT_EQ (got, expected) << c.field;

        const auto note = q->takePlayingNote();
        if (*c.inNote == 0)
            EXPECT_TRUE (note.isEmpty()) << c.field << ": " << note;
        else
            EXPECT_TRUE (note.contains (c.inNote)) << c.field << ": " << note;
    }
}

TEST_F (PlayingState, EntriesThatAreNotTextFallBackWithoutBeingReadAsText)
{
    // A session's bytes damaged on the way: a value (or a key) that is not whole UTF-8 is
    // passed over, as a missing one is, and nothing reads past its end.
    const auto good = PlayingDefaults::toFields (unusualSettings());
    struct Case
    {
        const char* what;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        { "a lead byte at the end of the scale", "TuningScale", std::string (justScale) + "\xF0" },
        { "a lone continuation byte", "TuningScale", std::string ("\x80") + justScale },
        { "a zero byte inside the scale", "TuningScale", std::string ("Just\0major", 10) },
        { "a key that is not text", "Tuning\xC3", "4" },
        { "a bend that is not text", "BendUp", "\xFF\xFE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream body;
        body.writeByte ((char) PlayingSettingsChunk::version);
        const auto entry = [&body] (const std::string& key, const std::string& value)
        {
            body.writeByte ((char) key.size());
            body.write (key.data(), key.size());
            body.writeInt ((int) value.size());
            body.write (value.data(), value.size());
        };
        for (int i = 0; i < good.size(); ++i)
            if (good.getAllKeys()[i].toStdString() != c.key)
                entry (good.getAllKeys()[i].toStdString(), good.getAllValues()[i].toStdString());
        entry (c.key, c.value);
        juce::MemoryOutputStream chunk;
        chunk.write (PlayingSettingsChunk::tag, 4);
        chunk.writeInt ((int) body.getDataSize());
        chunk.write (body.getData(), body.getDataSize());

        const auto state = recordThen ({ chunk.getMemoryBlock() });
        auto q = make();
        q->setStateInformation (state.getData(), (int) state.getSize());
        auto expected = unusualSettings();
        const std::string key (c.key);
        if (key == "TuningScale")
            expected.tuning = PlayingSettings().tuning;
        if (key == "BendUp")
            expected.bendUpSemitones = PlayingSettings().bendUpSemitones;
        EXPECT_EQ (q->getPlayingSettings(), expected);
    }
}

TEST_F (PlayingState, ACutOrForeignChunkNeverCostsTheSoundOrTheFieldsBeforeTheCut)
{
    const auto settings = unusualSettings();
    juce::MemoryOutputStream whole;
    PlayingSettingsChunk::write (settings, whole);
    const auto chunk = whole.getMemoryBlock();

    PlayingSettings defaults; // nothing saved: the built-in defaults are the fallback
    for (size_t cut = 0; cut < chunk.getSize(); cut += 7)
    {
        auto state = recordThen ({ juce::MemoryBlock (chunk.getData(), cut) });
        auto q = make();
        q->setStateInformation (state.getData(), (int) state.getSize());
        for (int row = 0; row < numSynthParameters; ++row)
            ASSERT_EQ (q->getParameterValue (row), p->getParameterValue (row)) << "cut at " << cut;
        const auto got = q->getPlayingSettings();
        if (cut >= 4)
        {
            EXPECT_TRUE (q->takePlayingNote().contains ("cut")) << "cut at " << cut;
            // fields are written in order, the first being the bend up
            if (got.bendUpSemitones != defaults.bendUpSemitones)
            {
                EXPECT_EQ (got.bendUpSemitones, settings.bendUpSemitones) << "cut at " << cut;
            }
        }
        else
        {
            EXPECT_EQ (got, defaults) << "cut at " << cut;
        }
    }

    // a version this reader cannot read: the defaults, said so
    const auto future = recordThen ({ chunkOf (PlayingDefaults::toFields (settings), 0) });
    auto q = make();
    q->setStateInformation (future.getData(), (int) future.getSize());
    EXPECT_EQ (q->getPlayingSettings(), defaults);
    EXPECT_TRUE (q->takePlayingNote().contains ("form this version cannot read"));
}

TEST_F (PlayingState, DefaultsAreSavedIntoTheFileAsItIsAndDamagedOnesFallBack)
{
    const auto settings = unusualSettings();
    p->setPlayingSettings (settings);

    // another instance chose a zoom after this one read the file: it stays
    {
        juce::PropertiesFile file (p->settingsFile.getFile(), CorvaneSettings::fileOptions());
        file.setValue (CorvaneSettings::zoomKey, "150");
        ASSERT_TRUE (file.save());
    }
    ASSERT_TRUE (p->savePlayingDefaults());
    EXPECT_EQ (CorvaneSettings::storedZoomPercent (p->settingsFile), 150);
    EXPECT_EQ (make()->getPlayingSettings(), settings);

    // a damaged value in the file: that one field is the built-in default, and said so
    {
        juce::PropertiesFile file (p->settingsFile.getFile(), CorvaneSettings::fileOptions());
        file.setValue ("PlayingBendDown", "lots");
        file.setValue ("PlayingTuningScale", "Broken\n1\n-3/2\n");
        ASSERT_TRUE (file.save());
    }
    auto damaged = make();
    auto expected = settings;
    expected.bendDownSemitones = PlayingSettings {}.bendDownSemitones;
    expected.tuning = KeyboardTuning();
    EXPECT_EQ (damaged->getPlayingSettings(), expected);
    const auto note = damaged->takePlayingNote();
    EXPECT_TRUE (note.contains ("settings file")) << note;
    EXPECT_TRUE (note.contains ("the bend down \"lots\"")) << note;
    EXPECT_TRUE (note.contains ("Line 3 of the scale \"just.scl\": \"-3/2\" is a negative ratio")) << note;
}

} // namespace corvane::test
