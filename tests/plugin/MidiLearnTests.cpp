// MIDI learn in the processor: learned controllers move their controls within the block,
// give way to other writers, reach the host as gestures; the bindings travel in the host's
// state after the record (never in presets) and start from the settings file.

#include "PresetTestFolder.h"
#include "TestHelpers.h"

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
    learned().update();
    EXPECT_EQ (learned().getLearningRow(), -1);
    EXPECT_EQ (learned().getBindings().list(), (ControllerBindings::List { { 71, param::reverbAmount } }));
    EXPECT_EQ (value (param::reverbAmount), before);

    block ({ { 71, 127 } });
    EXPECT_EQ (value (param::reverbAmount), 1.0f);

    // cancelled, a controller moved later binds nothing
    learned().startLearning (param::driveAmount);
    learned().cancelLearning();
    block ({ { 20, 50 } });
    learned().update();
    EXPECT_EQ (learned().getBindings().controllerFor (param::driveAmount), -1);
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

    block ({ { 74, 10 } });
    EXPECT_TRUE (host.values.empty()) << "nothing is told on the audio thread";
    learned().update();
    block ({ { 74, 20 } });
    learned().update();
    ASSERT_EQ (host.values.size(), 2u);
    EXPECT_FLOAT_EQ (host.values.back(), 20.0f / 127.0f);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 0);

    juce::Thread::sleep (LearnedControllers::gestureEndMilliseconds + 50);
    learned().update();
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (p->history.getNumUndoSteps(), undoSteps);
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

    // a record without a chunk leaves the bindings as they are; forgetting them all gives
    // back the record alone, byte for byte
    other->setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (other->learnedControllers.getBindings().list().size(), 2u);
    learned().forget (param::driveAmount);
    learned().forget (param::level (0));
    EXPECT_EQ (hostState(), plain);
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

    // saving none removes the key: new instances start without bindings
    learned().forget (param::driveAmount);
    learned().forget (param::outputLevel);
    ASSERT_TRUE (learned().saveDefaults (p->settingsFile));
    EXPECT_TRUE (make()->learnedControllers.getBindings().isEmpty());
}
