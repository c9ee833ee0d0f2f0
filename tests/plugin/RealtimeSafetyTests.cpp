// The audio thread makes no heap call, takes no lock (beyond the framework
// synthesiser's own) and writes nothing, on every path a musician can reach.

#include "RealtimeChecker.h"
#include "TestHelpers.h"
#include "VoicePaths.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

using namespace corvane;
using namespace corvane::test;

//==============================================================================
namespace
{
    // Planted calls go through these, so that the compiler cannot remove a pair it sees.
    void* volatile sink = nullptr;
    void* (*volatile plainMalloc) (std::size_t) = std::malloc;
    void* (*volatile plainRealloc) (void*, std::size_t) = std::realloc;
    void (*volatile plainFree) (void*) = std::free;
    volatile int zero = 0;

    /** Runs `body` on a thread of its own under the checker (the thread stands for the
        audio thread); returns the calls counted and the report. */
    std::pair<long, std::string> checkedOnAudioThread (const std::function<void()>& body)
    {
        long calls = 0;
        std::string report;
        std::thread audio ([&]
        {
            ScopedRealtimeCheck check;
            body();
            calls = check.count();
            report = check.report();
        });
        audio.join();
        return { calls, report };
    }
}

CORVANE_THREADED_TEST (RealtimeChecker, CatchesEveryKindOfCallPlantedOnTheAudioThread)
{
    if (*realtimeCheckerBlindSpots() != 0)
        GTEST_SKIP() << "the checker is partly blind in this build: " << realtimeCheckerBlindSpots();

    // A mutex another thread holds: the audio thread has to wait for it.
    std::mutex held;
    std::mutex handshake;
    std::condition_variable cv;
    bool holding = false;

    struct Row { const char* name; std::function<void()> plant; const char* reported; };
    const Row rows[] = {
        { "malloc",     [] { sink = plainMalloc (100); plainFree (sink); },                  "malloc" },
        { "realloc",    [] { sink = plainRealloc (nullptr, 100); plainFree (sink); },        "realloc" },
        { "new[]",      [] { auto* p = new char[100]; sink = p; delete[] p; },               "operator new[]" },
        { "mutex wait", [&] { std::lock_guard<std::mutex> wait (held); },                    "pthread_mutex_lock" },
        { "printf",     [] { std::printf ("%.0d", (int) zero); std::fflush (stdout); },       "printf" },
    };

    for (const auto& row : rows)
    {
        std::thread holder;
        if (std::string (row.name) == "mutex wait")
        {
            holder = std::thread ([&]
            {
                std::unique_lock<std::mutex> h (held);
                {
                    std::lock_guard<std::mutex> g (handshake);
                    holding = true;
                }
                cv.notify_one();
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            });
            std::unique_lock<std::mutex> g (handshake);
            cv.wait (g, [&] { return holding; });
        }

        const auto [calls, report] = checkedOnAudioThread (row.plant);
        if (holder.joinable())
            holder.join();

        EXPECT_GE (calls, 1) << row.name << " went unseen";
        EXPECT_NE (report.find (row.reported), std::string::npos) << row.name << " not named in:\n" << report;
    }

    // Work that touches nothing forbidden is not counted, nor are other threads' calls.
    volatile float x = 1.0f;
    EXPECT_EQ (checkedOnAudioThread ([&] { for (int i = 0; i < 1000; ++i) x = x * 1.0001f; }).first, 0);
    {
        std::atomic<int> step { 0 };
        std::thread other ([&]
        {
            while (step.load() == 0) {}
            sink = plainMalloc (10);
            plainFree (sink);
            step = 2;
        });
        long calls = 0;
        {
            ScopedRealtimeCheck check;
            step = 1;
            while (step.load() != 2) {}
            calls = check.count();
        }
        other.join();
        EXPECT_EQ (calls, 0);
    }
    // An allowed mutex is not counted.
    std::mutex allowedMutex;
    allowRealtimeLock (&allowedMutex);
    EXPECT_EQ (checkedOnAudioThread ([&] { std::lock_guard<std::mutex> l (allowedMutex); }).first, 0);
    clearAllowedRealtimeLocks();
}

//==============================================================================
namespace
{
    /** A processor played block by block with the checker on around each processBlock. */
    struct CheckedPlayer
    {
        CheckedPlayer (double rate, int block, int channelCount)
            : p (makeProcessor (rate, block, channelCount)), channels (channelCount), buffer (channelCount, block)
        {
            midi.ensureSize (8192);
            allowRealtimeLock (&p->getSynthesiser().getLock());
        }

        ~CheckedPlayer() { clearAllowedRealtimeLocks(); }

        /** One block of `size` samples with the MIDI gathered in `midi`; `hostWork` runs on
            the audio thread just before it, under the checker too (a host's automation). */
        void play (int size, const std::function<void()>& hostWork = {})
        {
            buffer.setSize (channels, size, false, false, true);
            long n = 0;
            std::string report;
            {
                ScopedRealtimeCheck check;
                if (hostWork)
                    hostWork();
                p->processBlock (buffer, midi);
                n = check.count();
                if (n > 0 && firstReport.empty())
                    report = check.report();
            }
            if (! report.empty())
                firstReport = "block " + std::to_string (blocks) + ": " + report;
            calls += n;
            ++blocks;
            midi.clear();
            finite = finite && allFinite (buffer);
        }

        void noteOn (int note, int at, int velocity = 100) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), at); }
        void noteOff (int note, int at) { midi.addEvent (juce::MidiMessage::noteOff (1, note), at); }
        void controller (int number, int value, int at) { midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), at); }

        std::unique_ptr<CorvaneAudioProcessor> p;
        int channels;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        long calls = 0;
        int blocks = 0;
        bool finite = true;
        std::string firstReport;
    };

    /** Every voice busy and stealing, with wheels and wave types moving, blocks long, short
        and tiny. */
    void stealAllVoices (CheckedPlayer& player)
    {
        for (int n = 0; n < 30; ++n)
            player.noteOn (30 + n, n);
        player.play (512);

        for (int block = 0; block < 300; ++block)
        {
            for (int n = 0; n < 6; ++n)
            {
                const int note = 20 + (block * 7 + n * 13) % 90;
                player.noteOn (note, (n * 80) % 512, 90);
                player.noteOff ((note + 40) % 128, (n * 97) % 512);
            }
            player.midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 7);
            player.controller (1, block % 128, 30);
            if (block % 50 == 0)
                player.controller (64, block % 100 == 0 ? 127 : 0, 10);
            // A Vox Type moved every block: crossfades in every voice, and changes that wait for them.
            player.p->getParameterAt (param::type (block % 4))->setValue ((float) ((block / 4 + block) % 4) / 3.0f);
            player.play (block % 10 == 3 ? 2048 : (block % 10 == 5 ? 1 : 512));
        }
    }

    void sustainOverFortyNotes (CheckedPlayer& player)
    {
        player.controller (64, 127, 0);
        for (int n = 0; n < 40; ++n)
        {
            player.noteOn (30 + n, 3);
            player.noteOff (30 + n, 200);
            player.play (256);
        }
        player.noteOn (60, 0);
        player.noteOn (60, 100); // the same key again, under the pedal
        player.play (256);
        player.controller (64, 0, 50);
        for (int b = 0; b < 20; ++b)
            player.play (256);
    }

    void allNotesAndSoundOff (CheckedPlayer& player)
    {
        for (const int message : { 123, 120, 121 })
        {
            for (int n = 0; n < 25; ++n)
                player.noteOn (40 + n, n);
            player.play (128);
            player.controller (64, 127, 0);
            player.controller (message, 0, 64);
            player.play (128);
            player.controller (64, 0, 0);
            for (int b = 0; b < 5; ++b)
                player.play (128);
        }
    }

    void ratesAndBlockSizesChanged (CheckedPlayer& player)
    {
        const std::pair<double, int> settings[] = { { 44100.0, 64 }, { 96000.0, 32 }, { 22050.0, 1024 }, { 11025.0, 100 },
                                                    { 192000.0, 480 }, { 48000.0, 512 } };
        for (const auto& [rate, size] : settings)
        {
            player.p->prepareToPlay (rate, size); // the host's own thread; not checked
            for (int b = 0; b < 20; ++b)
            {
                player.noteOn (36 + (b * 5) % 60, b % size);
                player.play (b % 4 == 3 ? size * 2 + 1 : size);
            }
        }
    }

    void automationOnEveryRow (CheckedPlayer& player)
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        const auto& params = player.p->getParameters();
        std::vector<float> values (params.size() * 200);
        for (auto& v : values)
            v = value (random);

        for (int block = 0; block < 200; ++block)
        {
            player.noteOn (30 + (block * 11) % 70, 5);
            player.noteOff (30 + (block * 17) % 70, 300);
            player.play (block % 3 == 0 ? 64 : 512, [&]
            {
                // As a host applies automation: on the audio thread, before the block.
                for (int row = 0; row < params.size(); ++row)
                {
                    const float v = values[(size_t) (block * params.size() + row)];
                    params[row]->setValue (v);
                    // The wrapper's notification takes the parameter's own listener lock.
                    ScopedFrameworkLocks frameworkLock;
                    params[row]->sendValueChangedMessageToListeners (v);
                }
            });
        }
    }

    /** Learned controllers moving their controls (a stepped one too), host automation
        on one of them, and learning armed half-way; the message thread's part runs
        between blocks, unchecked. */
    void learnedControllers (CheckedPlayer& player)
    {
        auto& learned = player.p->learnedControllers;
        learned.bind (74, param::driveAmount);
        learned.bind (21, param::octave (0));
        learned.bind (1, param::reverbAmount);
        for (int block = 0; block < 200; ++block)
        {
            if (block == 100)
                learned.startLearning (param::phaserRate);
            player.noteOn (30 + (block * 11) % 70, 5);
            player.noteOff (30 + (block * 17) % 70, 40);
            player.controller (74, block % 128, 3);
            player.controller (21, (block * 5) % 128, 9);
            player.controller (1, (block * 3) % 128, 20);
            player.controller (30 + block % 20, 64, 30);
            player.play (block % 3 == 0 ? 64 : 512, [&]
            {
                if (block % 40 < 10) // the host automating the drive now and then
                    player.p->getParameterAt (param::driveAmount)->setValue ((float) (block % 10) / 10.0f);
            });
            if (block % 5 == 0)
                learned.update ((juce::uint32) block * 10u);
        }
    }

    void restoresAndPresetLoadsFromOtherThreads (CheckedPlayer& player)
    {
        juce::MemoryBlock state, preset;
        player.p->getStateInformation (state);
        player.p->writeState (preset, true);

        std::atomic<bool> playing { true };
        std::atomic<int> restores { 0 };
        std::thread host ([&]
        {
            juce::MemoryBlock saved;
            while (playing)
            {
                player.p->setStateInformation (state.getData(), (int) state.getSize());
                player.p->readState (preset.getData(), (int) preset.getSize(), true);
                player.p->getStateInformation (saved);
                ++restores;
            }
        });
        for (int block = 0; block < 400 || restores < 20; ++block)
        {
            player.noteOn (30 + (block * 7) % 70, 0);
            player.noteOff (30 + (block * 13) % 70, 100);
            player.play (128);
        }
        playing = false;
        host.join();
    }
}

namespace
{
    /** Every controller a player moves, on two channels, with velocity sensitivity, the swell's
        darkening and a tuning changed from another thread meanwhile (the settings' exchange). */
    void playerControllersAndSettingsFromAnotherThread (CheckedPlayer& player)
    {
        std::atomic<bool> playing { true };
        std::atomic<int> published { 0 };
        std::thread window ([&]
        {
            for (int i = 0; playing; ++i)
            {
                PlayingSettings s;
                s.bendUpSemitones = (float) (i % 25);
                s.wheelVibratoCents = (float) (i % 101);
                s.aftertouchVibratoCents = 30.0f;
                s.swellDarkens = i % 2 == 0;
                s.velocitySensitivity = (float) (i % 3) / 2.0f;
                s.tuning = KeyboardTuning::equalTemperament (430.0 + (double) (i % 20));
                player.p->setPlayingSettings (s);
                ++published;
                std::this_thread::yield();
            }
        });
        for (int block = 0; block < 400 || published < 20; ++block)
        {
            const int channel = 1 + block % 2;
            player.midi.addEvent (juce::MidiMessage::noteOn (channel, 30 + (block * 7) % 70, (juce::uint8) (1 + block % 127)), 0);
            player.noteOff (30 + (block * 13) % 70, 100);
            for (int at = 0; at < 128; at += 16)
                player.midi.addEvent (juce::MidiMessage::pitchWheel (channel, (block * 331 + at * 97) % 16384), at);
            player.midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, (block * 3) % 128), 5);
            player.midi.addEvent (juce::MidiMessage::channelPressureChange (channel, (block * 5) % 128), 9);
            player.controller (11, (block * 11) % 128, 40);
            player.controller (7, 64 + block % 64, 60);
            if (block % 50 == 49)
                player.controller (121, 0, 90);
            player.play (block % 7 == 3 ? 1 : 128);
        }
        playing = false;
        window.join();
    }

    /** Program changes in the MIDI, with and without bank selects (factory and user banks,
        and numbers past every bank), and host program choices on the audio thread, while a
        message thread stand-in loads what they ask for. */
    void programChangesAndBankSelects (CheckedPlayer& player)
    {
        // The blocks are played on a thread of their own; this (the message) thread loads
        // what they ask for meanwhile, as the plug-in's timer does.
        std::atomic<bool> playing { true };
        const int programs = player.p->getNumPrograms();
        std::thread audio ([&]
        {
            for (int block = 0; block < 300; ++block)
            {
                player.noteOn (40 + block % 40, 0);
                if (block % 3 == 0)
                    player.controller (0, block % 9, 10);
                if (block % 7 == 0)
                    player.controller (32, block % 3, 11);
                player.midi.addEvent (juce::MidiMessage::programChange (1 + block % 16, (block * 5) % 128), 20 + block % 200);
                player.noteOff (40 + (block + 20) % 40, 300);
                player.play (block % 4 == 0 ? 32 : 512, [&]
                {
                    if (block % 5 == 0)
                        player.p->setCurrentProgram ((block / 5) % programs);
                });
            }
            playing = false;
        });
        while (playing)
        {
            player.p->getProgramSelector().applyPending();
            std::this_thread::yield();
        }
        audio.join();
    }
}

CORVANE_THREADED_TEST (RealtimeSafety, EveryPathAMusicianCanReachMakesNoForbiddenCall)
{
    if (*realtimeCheckerBlindSpots() != 0)
        std::cout << "[   NOTE   ] " << realtimeCheckerBlindSpots() << std::endl;

    struct Row { const char* name; void (*play) (CheckedPlayer&); };
    const Row rows[] = {
        { "all voices busy and stealing",             stealAllVoices },
        { "sustain pedal held over 40 notes",         sustainOverFortyNotes },
        { "All Notes Off, All Sound Off, controllers reset", allNotesAndSoundOff },
        { "rate and block size changed between blocks", ratesAndBlockSizesChanged },
        { "automation on every row at once",          automationOnEveryRow },
        { "state restores and preset loads from other threads", restoresAndPresetLoadsFromOtherThreads },
        { "learned controllers moving their controls, learning armed", learnedControllers },
        { "program changes, bank selects and host program choices", programChangesAndBankSelects },
        { "bend, wheels, pressure, swell and volume moving, settings changed meanwhile",
          playerControllersAndSettingsFromAnotherThread },
    };

    for (const auto& row : rows)
    {
        CheckedPlayer player (48000.0, 512, 2);
        row.play (player);
        EXPECT_EQ (player.calls, 0) << row.name << ", over " << player.blocks << " blocks: " << player.firstReport;
        EXPECT_TRUE (player.finite) << row.name;
    }

    // Stealing on every voice path, in mono and stereo.
    for (int channels : { 1, 2 })
    for (auto path : { VoicePath::oneVoice, VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        if (! mustRunPath (path))
            continue;
        CheckedPlayer player (48000.0, 512, channels);
        player.p->getSynthesiser().setVoicePath (path);
        stealAllVoices (player);
        EXPECT_EQ (player.calls, 0) << channels << " channel(s), " << VoiceGroupRenderer::nameOf (path) << ": "
                                    << player.firstReport;
    }
}
