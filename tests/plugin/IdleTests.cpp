// An idle song of many instances: the message thread's work for them does not grow with
// their number, and what each instance's message-thread work carries out (a program
// change mirrored, a learned controller told to the host) still happens in every one.

#include "IdleCost.h"
#include "plugin/IdleTicker.h"
#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#if JUCE_LINUX

using namespace corvane;
using namespace corvane::test;

namespace
{
    // Owns the preset folder and the processors built from its roots; the folder is declared
    // first, so it is destroyed after every processor that uses it.
    struct Instances
    {
        corvane::testing::PresetTestFolder folder;
        std::vector<std::unique_ptr<CorvaneAudioProcessor>> processors;

        // Only adds, never removes: a smaller n than already open does nothing. Each new instance
        // is prepared for 48 kHz stereo in 480-sample (10 ms) blocks.
        void openUpTo (size_t n)
        {
            while (processors.size() < n)
            {
                auto p = std::make_unique<CorvaneAudioProcessor> (folder.roots);
                p->setPlayConfigDetails (0, 2, 48000.0, 480);
                p->prepareToPlay (48000.0, 480);
                processors.push_back (std::move (p));
            }
        }
    };

    /** The message loop alone, as a host's runs, until the condition holds (or 2 s). */
    template <typename Condition>
    bool runLoopUntil (Condition condition)
    {
        // The deadline is two seconds on the millisecond counter. The condition is checked once
        // more after the loop, so one that came true during the last 5 ms dispatch still counts,
        // and a timeout returns false.
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    }
}

TEST (IdleInstances, TheSharedTickerCallsEachClientAtItsPeriodAndNeverOnceRemoved)
{
    // Counts its own ticks and runs an optional hook from inside the tick, which lets one client
    // act on the ticker while the ticker is calling clients.
    struct Counter : IdleTicker::Client
    {
        std::function<void()> onTick;
        int calls = 0;
        void idleTick() override { ++calls; if (onTick) onTick(); }
    };

    IdleTicker ticker;
    Counter fast, slow, remover, removed;
    ticker.add (fast, 5);
    ticker.add (slow, 20);
    ticker.add (remover, 5);
    ticker.add (removed, 5); // after the remover: reached in the same tick unless skipped
    // The remover's tick takes out a client added after it, so the test sees whether the ticker
    // skips a client removed during the same tick.
    remover.onTick = [&] { ticker.remove (removed); };

    ASSERT_TRUE (runLoopUntil ([&] { return slow.calls >= 10; }));
    EXPECT_EQ (removed.calls, 0) << "removed by another client's tick, it was still called in that tick";
    // Three, because only the removed client has gone.
    EXPECT_EQ (ticker.numClients(), 3);
    // every fourth tick, counted in ticks: the ratio holds however late the loop runs
    EXPECT_NEAR ((double) fast.calls / slow.calls, 4.0, 0.5);

    // Removes the rest, so numClients reaches zero and the ticker holds no client.
    ticker.remove (fast);
    ticker.remove (slow);
    ticker.remove (remover);
    EXPECT_EQ (ticker.numClients(), 0);
}

TEST (IdleInstances, SixteenIdleInstancesCostTheMessageThreadLittleMoreThanOne)
{
    Instances song;
    song.openUpTo (1);
    // The same measurement, once with one instance open and once with sixteen, so the two figures
    // compare directly.
    const auto one = measureIdleLeast (500, 3);
    song.openUpTo (16);
    const auto sixteen = measureIdleLeast (500, 3);

    std::cout << "idle, 1 instance:   " << describe (one) << "\n"
              << "idle, 16 instances: " << describe (sixteen) << std::endl;

    ASSERT_GT (one.wakeUpsPerSecond, 0.0) << "the measurement saw no wake-up at all";
    // Sixteen times the instances may cost at most half as many wake-ups again.
    EXPECT_LE (sixteen.wakeUpsPerSecond, 1.5 * one.wakeUpsPerSecond);
    // CPU time is measured, not counted: a little room for a busy machine's noise.
    EXPECT_LE (sixteen.threadMsPerSecond, 1.5 * one.threadMsPerSecond + 0.2);
}

TEST (IdleInstances, EveryInstanceMirrorsItsProgramChangeAndTellsTheHostOfItsControllers)
{
    Instances song;
    song.openUpTo (4);
    juce::AudioBuffer<float> buffer (2, 480);

    // Counts value changes and gesture begins and ends. It listens from construction until
    // destruction. The logs vector is declared after song, so each log detaches before its
    // processor goes.
    struct GestureLog : private juce::AudioProcessorParameter::Listener
    {
        explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureLog() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        juce::AudioProcessorParameter& parameter;
        int values = 0, begins = 0, ends = 0;
    };
    std::vector<std::unique_ptr<GestureLog>> logs;

    for (size_t i = 0; i < song.processors.size(); ++i)
    {
        auto& p = *song.processors[i];
        ASSERT_TRUE (p.learnedControllers.bind (74, param::driveAmount));
        logs.push_back (std::make_unique<GestureLog> (*p.getParameterAt (param::driveAmount)));

        juce::MidiBuffer midi;
        // Each instance gets a different program (3, 4, 5, 6), so a name mirrored from the wrong
        // program fails. The controller follows one sample later.
        midi.addEvent (juce::MidiMessage::programChange (1, 3 + (int) i), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 1);
        p.processBlock (buffer, midi);
        // The program change takes effect within processBlock, before any message-thread work.
        ASSERT_EQ (p.getCurrentProgram(), 3 + (int) i);
    }

    const auto mirrored = [&]
    {
        for (size_t i = 0; i < song.processors.size(); ++i)
        {
            auto& p = *song.processors[i];
            // The preset library's name is updated on the message thread, so this is polled
            // through the message loop.
            if (p.presetLibrary.current.name != p.getProgramName (p.getCurrentProgram()))
                return false;
        }
        return true;
    };
    EXPECT_TRUE (runLoopUntil (mirrored)) << "the preset bars name the programs the MIDI chose";

    const auto gesturesEnded = [&]
    {
        for (auto& log : logs)
            if (log->ends == 0)
                return false;
        return true;
    };
    EXPECT_TRUE (runLoopUntil (gesturesEnded)) << "the host hears each controller's move as a whole gesture";
    for (auto& log : logs)
    {
        EXPECT_GE (log->values, 1);
        // A single controller move makes exactly one gesture: one begin and one end.
        EXPECT_EQ (log->begins, 1);
        EXPECT_EQ (log->ends, 1);
    }
}

#endif
