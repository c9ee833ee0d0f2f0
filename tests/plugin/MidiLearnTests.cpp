// MIDI learn in the processor: learned controllers move their controls within the block,
// give way to other writers, reach the host as gestures; the bindings travel in the host's
// state after the record (never in presets) and start from the settings file.

#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include "settings/CorvaneSettings.h"
#include "settings/DefaultBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace
{
    /** A processor of its own folders (its own settings file), prepared at 48 kHz. */
    struct Learn : public ::testing::Test
    {
        corvane::testing::PresetTestFolder folder;
        std::unique_ptr<CorvaneAudioProcessor> p = make();
        juce::AudioBuffer<float> buffer { 2, 480 };

        std::unique_ptr<CorvaneAudioProcessor> make()
        {
            auto made = std::make_unique<CorvaneAudioProcessor> (folder.roots);
            made->setPlayConfigDetails (0, 2, 48000.0, 480);
            made->prepareToPlay (48000.0, 480);
            return made;
        }

        /** One 10 ms block carrying the controller values given (channel 1 unless told). */
        void block (std::vector<std::pair<int, int>> controllers = {}, int channel = 1)
        {
            juce::MidiBuffer midi;
            int at = 0;
            for (auto [number, value] : controllers)
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), at++);
            p->processBlock (buffer, midi);
        }

        float value (int row) const { return p->getParameterValue (row); }
        LearnedControllers& learned() { return p->learnedControllers; }

        juce::MemoryBlock hostState()
        {
            juce::MemoryBlock b;
            p->getStateInformation (b);
            return b;
        }
    };

    /** What the host hears of one parameter. */
    struct HostLog : private juce::AudioProcessorParameter::Listener
    {
        explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HostLog() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int begins = 0, ends = 0;
    };
}

TEST_F (Learn, ABoundControllerMovesItsControlInTheSameBlockOnAnyChannel)
{
    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    ASSERT_TRUE (learned().bind (21, param::octave (0)));

    block ({ { 74, 127 } });
    EXPECT_EQ (value (param::driveAmount), 1.0f);
    block ({ { 74, 0 }, { 74, 64 } }, 16); // the last one in the block counts
    EXPECT_FLOAT_EQ (value (param::driveAmount), 64.0f / 127.0f);

    // a stepped control moves by whole steps
    block ({ { 21, 0 } });
    EXPECT_EQ (plainValue (param::octave (0), value (param::octave (0))), synthParameterTable[param::octave (0)].minValue());
    block ({ { 21, 127 } });
    EXPECT_EQ (plainValue (param::octave (0), value (param::octave (0))), synthParameterTable[param::octave (0)].maxValue());

    // an unbound controller moves nothing
    const auto before = value (param::reverbAmount);
    block ({ { 75, 3 } });
    EXPECT_EQ (value (param::reverbAmount), before);
}

TEST_F (Learn, LearningTakesTheNextLearnableControllerWhichMovesNothingYet)
{
    const float before = value (param::reverbAmount);
    learned().startLearning (param::reverbAmount);
    block ({ { 64, 127 }, { 0, 1 }, { 123, 0 }, { 71, 5 }, { 72, 9 } }, 3);
    EXPECT_EQ (learned().getBindings().controllerFor (param::reverbAmount), -1) << "bound on the message thread";
    learned().update (1000);
    EXPECT_EQ (learned().getLearningRow(), -1);
    EXPECT_EQ (learned().getBindings().list(), (ControllerBindings::List { { 71, param::reverbAmount } }));
    EXPECT_EQ (value (param::reverbAmount), before);
    EXPECT_EQ (LearnedControllers::describe (learned().takeLearnOutcome()), "Learned CC 71 for Reverb Amount")
        << "the refused ones before it are moot once one is learned";

    block ({ { 71, 127 } });
    EXPECT_EQ (value (param::reverbAmount), 1.0f);

    // cancelled, a controller moved later binds nothing
    learned().startLearning (param::driveAmount);
    learned().cancelLearning();
    block ({ { 20, 50 } });
    learned().update (1020);
    EXPECT_EQ (learned().getBindings().controllerFor (param::driveAmount), -1);
    EXPECT_EQ (learned().takeLearnOutcome().kind, LearnedControllers::LearnOutcome::Kind::none);
}

TEST_F (Learn, ARefusedControllerIsNamedWithItsReasonAndLearningStaysArmed)
{
    const struct { int controller; const char* reason; } refused[] = {
        { 0, "bank select" }, { 32, "bank select" }, { 64, "sustain pedal" }, { 66, "sostenuto pedal" },
        { 120, "channel mode" }, { 127, "channel mode" },
    };
    learned().startLearning (param::reverbAmount);
    juce::uint32 now = 1000;
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.controller);
        block ({ { r.controller, 127 } });
        learned().update (now += 20);
        const auto outcome = learned().takeLearnOutcome();
        EXPECT_EQ (outcome.kind, LearnedControllers::LearnOutcome::Kind::refused);
        EXPECT_EQ (outcome.controller, r.controller);
        const auto said = LearnedControllers::describe (outcome);
        EXPECT_TRUE (said.startsWith ("CC " + juce::String (r.controller) + " is not learned")) << said;
        EXPECT_TRUE (said.contains (r.reason)) << said;
        EXPECT_EQ (learned().getLearningRow(), param::reverbAmount) << "still waiting";
        EXPECT_TRUE (learned().getBindings().isEmpty());
        learned().update (now += 20);
        EXPECT_EQ (learned().takeLearnOutcome().kind, LearnedControllers::LearnOutcome::Kind::none) << "said once";
    }

    block ({ { 66, 127 }, { 71, 5 } });
    learned().update (now += 20);
    EXPECT_EQ (learned().getBindings().list(), (ControllerBindings::List { { 71, param::reverbAmount } }));
    EXPECT_EQ (learned().getLearningRow(), -1);
}

TEST_F (Learn, LearningAControllerOfAnotherControlNamesWhatEachLetGo)
{
    ASSERT_TRUE (learned().bind (74, param::reverbAmount));
    ASSERT_TRUE (learned().bind (20, param::driveAmount));

    learned().startLearning (param::driveAmount);
    block ({ { 74, 5 } });
    learned().update (1000);
    const auto outcome = learned().takeLearnOutcome();
    EXPECT_EQ (outcome.takenFromRow, param::reverbAmount);
    EXPECT_EQ (outcome.replacedController, 20);
    EXPECT_EQ (LearnedControllers::describe (outcome),
               "Learned CC 74 for Drive Amount (it no longer moves Reverb Amount; CC 20 no longer moves it)");
    EXPECT_EQ (learned().getBindings().list(), (ControllerBindings::List { { 74, param::driveAmount } }));

    // learning the controller a control already has lets go of nothing
    learned().startLearning (param::driveAmount);
    block ({ { 74, 9 } });
    learned().update (1020);
    EXPECT_EQ (LearnedControllers::describe (learned().takeLearnOutcome()), "Learned CC 74 for Drive Amount");
}

TEST_F (Learn, AControllerGivesWayWhileAnotherWriterMovesTheControl)
{
    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    block();

    // the host's automation sets the value each block: the controller leaves it alone
    for (int b = 0; b < 10; ++b)
    {
        p->getParameterAt (param::driveAmount)->setValue (0.1f + 0.01f * (float) b);
        block ({ { 74, 127 } });
        EXPECT_FLOAT_EQ (value (param::driveAmount), 0.1f + 0.01f * (float) b) << b;
    }

    // still for less than othersWritingSeconds: still the automation's
    for (int b = 0; b < 20; ++b)
        block ({ { 74, 127 } });
    EXPECT_FLOAT_EQ (value (param::driveAmount), 0.19f);

    // a quarter of a second after the last change the controller takes over
    for (int b = 0; b < 10; ++b)
        block();
    block ({ { 74, 127 } });
    EXPECT_EQ (value (param::driveAmount), 1.0f);
}

TEST_F (Learn, TheHostHearsAControllerMoveAsOneGestureThatIsNoUndoStep)
{
    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    HostLog host (*p->getParameterAt (param::driveAmount));
    const auto undoSteps = p->history.getNumUndoSteps();

    // the clock starts just below the counter's wrap: the rule still counts 300 ms
    const juce::uint32 t0 = 0xFFFFFF00u;
    block ({ { 74, 10 } });
    EXPECT_TRUE (host.values.empty()) << "nothing is told on the audio thread";
    learned().update (t0);
    block ({ { 74, 20 } });
    learned().update (t0 + 100);
    ASSERT_EQ (host.values.size(), 2u);
    EXPECT_FLOAT_EQ (host.values.back(), 20.0f / 127.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 0);

    // the gesture ends once the controller has been still for gestureEndMilliseconds
    learned().update (t0 + 100 + LearnedControllers::gestureEndMilliseconds - 1);
    EXPECT_EQ (host.ends, 0);
    learned().update (t0 + 100 + LearnedControllers::gestureEndMilliseconds);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (p->history.getNumUndoSteps(), undoSteps);

    // a later move opens a gesture of its own
    block ({ { 74, 30 } });
    learned().update (t0 + 1000);
    EXPECT_EQ (host.begins, 2);
}

TEST_F (Learn, BindingsFollowTheHostRecordAndNeverThePresets)
{
    p->presetLibrary.markCurrentUnlisted ("imported"); // no listed preset is current
    const auto plain = hostState();
    ASSERT_EQ (plain.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize);

    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    ASSERT_TRUE (learned().bind (1, param::level (0)));
    const auto withBindings = hostState();

    // the record keeps its form (with the place of the preset identity, blank when no
    // preset is current) and the chunk follows it
    ASSERT_GT (withBindings.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset);
    EXPECT_EQ (juce::MemoryBlock (withBindings.getData(), 97), juce::MemoryBlock (plain.getData(), 97));
    EXPECT_TRUE (ControllerBindings::startsChunk (static_cast<const char*> (withBindings.getData()) + CorvaneAudioProcessor::stateRecordSizeWithPreset,
                                                  withBindings.getSize() - CorvaneAudioProcessor::stateRecordSizeWithPreset));

    // presets carry no bindings, and reading one leaves them
    juce::MemoryBlock preset;
    p->writeState (preset, true);
    EXPECT_EQ (preset.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize);
    p->readState (preset.getData(), (int) preset.getSize(), true);
    EXPECT_EQ (learned().getBindings().list().size(), 2u);

    // a new instance restores sound and bindings; an older reader, which stops after the
    // last row, gets the same sound from the same bytes
    auto other = make();
    setNormalised (*other, param::driveAmount, 0.9f);
    other->setStateInformation (withBindings.getData(), (int) withBindings.getSize());
    EXPECT_EQ (other->learnedControllers.getBindings().list(), learned().getBindings().list());
    EXPECT_FALSE (other->learnedControllers.hasNote());
    auto older = make();
    older->setStateInformation (withBindings.getData(), CorvaneAudioProcessor::stateRecordSizeWithPreset);
    for (int row = 0; row < numSynthParameters; ++row)
    {
        EXPECT_EQ (other->getParameterValue (row), value (row)) << row;
        EXPECT_EQ (older->getParameterValue (row), value (row)) << row;
    }
    EXPECT_FALSE (other->presetLibrary.current.valid);

    // a record without a chunk (an older version's, or a session that never had
    // bindings of its own) leaves the bindings as they are
    other->setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (other->learnedControllers.getBindings().list().size(), 2u);
}

TEST_F (Learn, ASessionWhoseBindingsWereAllForgottenReopensWithNoneOverTheDefaults)
{
    p->presetLibrary.markCurrentUnlisted ("imported");
    const auto plain = hostState();
    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));
    ASSERT_TRUE (learned().forget (param::driveAmount));

    // the record as before, then a chunk of no entries
    const auto none = hostState();
    ASSERT_EQ (none.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset + ControllerBindings::chunkHeaderSize);
    EXPECT_EQ (juce::MemoryBlock (none.getData(), 97), juce::MemoryBlock (plain.getData(), 97));
    const auto* chunk = static_cast<const char*> (none.getData()) + CorvaneAudioProcessor::stateRecordSizeWithPreset;
    const auto read = ControllerBindings::readChunk (chunk, ControllerBindings::chunkHeaderSize);
    EXPECT_TRUE (read.bindings.empty());
    EXPECT_TRUE (read.dropped.isEmpty());

    // reopened in an instance that starts with the defaults: none; and the same twice over
    auto reopened = make();
    ASSERT_EQ (reopened->learnedControllers.getBindings().list(), (ControllerBindings::List { { 74, param::driveAmount } }));
    reopened->setStateInformation (none.getData(), (int) none.getSize());
    EXPECT_TRUE (reopened->learnedControllers.getBindings().isEmpty());
    EXPECT_FALSE (reopened->learnedControllers.hasNote());
    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    EXPECT_EQ (again, none);

    // a reader that stops after the last row gets the same sound
    auto older = make();
    older->setStateInformation (none.getData(), CorvaneAudioProcessor::stateRecordSizeWithPreset);
    for (int row = 0; row < numSynthParameters; ++row)
        EXPECT_EQ (older->getParameterValue (row), value (row)) << row;

    // an instance whose bindings nobody touched still writes the record alone
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));
    auto untouched = make();
    untouched->presetLibrary.markCurrentUnlisted ("imported");
    juce::MemoryBlock bare;
    untouched->getStateInformation (bare);
    EXPECT_EQ (bare.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSize);
}

TEST_F (Learn, AStateWithBadBindingsLoadsTheGoodOnesAndSaysWhatItDropped)
{
    juce::MemoryOutputStream out;
    out.write (hostState().getData(), CorvaneAudioProcessor::stateRecordSize);
    // the 133-byte record has no identity: give it the blank one a writer gives it
    juce::MemoryBlock record (out.getData(), 97);
    record.append ("\0\0\0\0\0\0\0\0", 8);
    record.append (static_cast<const char*> (out.getData()) + 97, 36);
    juce::MemoryOutputStream chunk;
    ControllerBindings::writeChunk ({ { 74, param::driveAmount }, { 64, param::reverbAmount }, { 75, param::driveAmount } }, chunk);
    record.append (chunk.getData(), chunk.getDataSize());

    p->setStateInformation (record.getData(), (int) record.getSize());
    EXPECT_EQ (learned().getBindings().list(), (ControllerBindings::List { { 74, param::driveAmount } }));
    const auto note = learned().takeNote();
    EXPECT_TRUE (note.contains ("2 bindings")) << note;
    EXPECT_TRUE (note.contains ("CC 64 for Reverb Amount")) << note;
    EXPECT_TRUE (note.contains ("CC 75 for Drive Amount")) << note;
    EXPECT_TRUE (learned().takeNote().isEmpty()) << "said once";
}

TEST_F (Learn, DefaultBindingsFromTheSettingsFileStartEveryNewInstance)
{
    ASSERT_TRUE (learned().bind (74, param::driveAmount));
    ASSERT_TRUE (learned().bind (7, param::outputLevel));
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));

    auto next = make();
    EXPECT_EQ (next->learnedControllers.getBindings().list(), learned().getBindings().list());

    // a damaged entry: the good ones load and the note names the bad one
    {
        juce::PropertiesFile file (p->settingsFile.getFile(), CorvaneSettings::fileOptions());
        file.setValue (DefaultBindings::key, "74=29driveamount;120=0vox1level;7=nosuchcontrol");
        ASSERT_TRUE (file.save());
    }
    auto damaged = make();
    EXPECT_EQ (damaged->learnedControllers.getBindings().list(), (ControllerBindings::List { { 74, param::driveAmount } }));
    const auto note = damaged->learnedControllers.takeNote();
    EXPECT_TRUE (note.contains ("settings file")) << note;
    EXPECT_TRUE (note.contains ("CC 120")) << note;
    EXPECT_TRUE (note.contains ("nosuchcontrol")) << note;

    // the defaults are stored into the file as it is now: a zoom another instance saved
    // after this one read the file stays
    {
        juce::PropertiesFile other (p->settingsFile.getFile(), CorvaneSettings::fileOptions());
        ASSERT_TRUE (CorvaneSettings::storeZoomPercent (other, 175));
    }
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));
    {
        juce::PropertiesFile onDisk (p->settingsFile.getFile(), CorvaneSettings::fileOptions());
        EXPECT_EQ (onDisk.getValue (CorvaneSettings::zoomKey), "175");
        EXPECT_EQ (onDisk.getValue (DefaultBindings::key), "7=20outputlevel;74=29driveamount");
    }

    // saving none removes the key: new instances start without bindings
    learned().forget (param::driveAmount);
    learned().forget (param::outputLevel);
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));
    EXPECT_TRUE (make()->learnedControllers.getBindings().isEmpty());
}
