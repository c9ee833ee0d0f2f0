// The optimised render paths against the plain ones: the grouped voice paths against
// the one-voice render, and the silence-skipping chain against the chain that
// computes every stage on every block.

#include "TestHelpers.h"
#include "VoicePaths.h"
#include "effects/MultibandDrive.h"

#include <gtest/gtest-spi.h>
#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace
{
    struct ParameterMove
    {
        int sample;
        int row;
        float value;
    };

    /** Notes and parameter moves at sample times; moves apply from the block that holds them. */
    struct Script
    {
        std::vector<TimedEvent> events;
        std::vector<ParameterMove> moves;
        int length = 0;
    };

    juce::AudioBuffer<float> play (CorvaneAudioProcessor& p, const Script& script, int blockSize, int channels,
                                   std::vector<int>* skippedPerBlock = nullptr,
                                   const std::function<void (int block)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> out (channels, script.length);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        for (int pos = 0; pos < script.length; pos += blockSize)
        {
            const int n = std::min (blockSize, script.length - pos);
            block.setSize (channels, n, false, false, true);
            for (const auto& m : script.moves)
                if (m.sample >= pos && m.sample < pos + n)
                    setNormalised (p, m.row, m.value);
            midi.clear();
            for (const auto& e : script.events)
                if (e.sample >= pos && e.sample < pos + n)
                    midi.addEvent (e.message, e.sample - pos);
            if (beforeBlock)
                beforeBlock (pos / blockSize);
            p.processBlock (block, midi);
            if (skippedPerBlock != nullptr)
                skippedPerBlock->push_back (p.getStagesSkipped());
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, pos, block, ch, 0, n);
        }
        return out;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int* where = nullptr)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const float d = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
                if (! (d <= worst))
                {
                    worst = d;
                    if (where != nullptr)
                        *where = i;
                }
            }
        return worst;
    }

    std::unique_ptr<CorvaneAudioProcessor> makeSeeded (int blockSize, int channels)
    {
        auto p = makeProcessor (48000.0, blockSize, channels);
        p->seedNoiseGenerators (12345);
        return p;
    }

    /** Full chords with voice stealing, notes ending mid-block, wave changes during notes
        (crossfades, and a sweep whose changes come during them), level, pitch and envelope
        moves, all four wave shapes. */
    Script busyVoices()
    {
        Script s;
        s.length = 48000;
        for (int vox = 0; vox < 4; ++vox)
        {
            s.moves.push_back ({ 0, param::level (vox), 0.6f + 0.1f * (float) vox });
            s.moves.push_back ({ 0, param::type (vox), (float) vox / 3.0f });
        }
        s.moves.push_back ({ 0, param::attack, 0.05f });
        s.moves.push_back ({ 0, param::release, 0.05f });
        s.moves.push_back ({ 0, param::sustain, 0.6f });

        // 30 notes for 25 voices: the framework steals some; staggered starts and ends.
        for (int n = 0; n < 30; ++n)
        {
            s.events.push_back (noteOn (37 * n, 30 + 3 * n));
            s.events.push_back (noteOff (9000 + 613 * n, 30 + 3 * n));
        }
        for (int n = 0; n < 12; ++n)
            s.events.push_back (noteOn (26000 + 101 * n, 50 + n));

        s.moves.push_back ({ 4000, param::type (1), 0.0f });       // Vox 2 to Transistor: a crossfade
        s.moves.push_back ({ 6000, param::level (2), 1.0f });      // a level ramp
        s.moves.push_back ({ 8000, param::octave (3), 1.0f });     // new pitch constants
        s.moves.push_back ({ 8000, param::semi (0), 0.9f });
        s.moves.push_back ({ 12000, param::fineTune (2), 0.1f });
        s.moves.push_back ({ 14000, param::attack, 0.2f });        // new envelope constants
        // Vox 2 swept every 2 ms: changes that come while crossfades run, and wait for them.
        for (int m = 0; m < 24; ++m)
            s.moves.push_back ({ 16000 + 96 * m, param::type (1), (float) ((m * 3 + 1) % 4) / 3.0f });
        s.moves.push_back ({ 30000, param::type (3), 0.6667f });   // Sine to Plasma during notes
        // The player's hands: a bend swept down and up (new pitches every control interval),
        // the wheel's vibrato and the pressure's, the swell pedal.
        for (int m = 0; m < 40; ++m)
            s.events.push_back ({ 18000 + 150 * m, juce::MidiMessage::pitchWheel (1, (m * 2731) % 16384) });
        s.events.push_back ({ 20000, juce::MidiMessage::controllerEvent (1, 1, 127) });
        s.events.push_back ({ 22000, juce::MidiMessage::channelPressureChange (1, 90) });
        s.events.push_back ({ 23000, juce::MidiMessage::controllerEvent (1, 11, 30) });
        s.events.push_back ({ 32000, juce::MidiMessage::controllerEvent (1, 121, 0) });
        s.moves.push_back ({ 33000, param::level (0), 0.0f });
        return s;
    }
}

//==============================================================================
TEST (RenderPaths, GroupedVoicePathsMatchTheOneVoiceRender)
{
    struct Case
    {
        const char* name;
        int blockSize;
        int channels;
    };
    const Case cases[] = {
        { "512-sample blocks", 512, 2 },
        { "32-sample blocks", 32, 2 },
        { "odd 7-sample blocks", 7, 2 },
        { "blocks longer than announced", 2048, 2 },
        { "mono", 256, 1 },
    };

    const auto script = busyVoices();
    for (const auto& c : cases)
    {
        // Prepared for 512 (the long-block case renders in pieces).
        const int prepared = c.blockSize == 2048 ? 512 : c.blockSize;
        auto oneVoice = makeSeeded (prepared, c.channels);
        oneVoice->getSynthesiser().setVoicePath (VoicePath::oneVoice);
        const auto expected = play (*oneVoice, script, c.blockSize, c.channels);
        ASSERT_GT (peakOf (expected), 0.05f);

        for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
        {
            if (! mustRunPath (path))
                continue;
            SCOPED_TRACE (std::string (VoiceGroupRenderer::nameOf (path)) + ", " + c.name);

            auto grouped = makeSeeded (prepared, c.channels);
            grouped->getSynthesiser().setVoicePath (path);
            ASSERT_EQ (grouped->getSynthesiser().getVoicePath(), path);
            const auto actual = play (*grouped, script, c.blockSize, c.channels);

            int where = -1;
            // The same arithmetic lane for lane and the voices summed in the same order:
            // the same samples to the bit.
            EXPECT_EQ (largestDifference (expected, actual, &where), 0.0f) << "first worst at sample " << where;
        }
    }
}

TEST (RenderPaths, PathsSwitchedBetweenBlocksMatchTheOneVoiceRender)
{
    // The grouped paths keep their vectors from one block to the next while the same voices
    // sound unchanged. A switch of path, or a block the one-voice render computes, must
    // leave nothing stale behind: switched every few blocks, in an order that takes every
    // path to every other, the render is still the one-voice render to the bit.
    std::vector<VoicePath> order;
    for (auto path : { VoicePath::avx512, VoicePath::reference, VoicePath::avx2, VoicePath::oneVoice, VoicePath::avx512,
                       VoicePath::avx2, VoicePath::reference, VoicePath::oneVoice })
        if (mustRunPath (path))
            order.push_back (path);

    const auto script = busyVoices();
    auto oneVoice = makeSeeded (32, 2);
    oneVoice->getSynthesiser().setVoicePath (VoicePath::oneVoice);
    const auto expected = play (*oneVoice, script, 32, 2);

    for (int every : { 1, 5, 37 })
    {
        SCOPED_TRACE ("switched every " + std::to_string (every) + " blocks");
        auto switched = makeSeeded (32, 2);
        const auto actual = play (*switched, script, 32, 2, nullptr, [&] (int block)
        {
            switched->getSynthesiser().setVoicePath (order[(size_t) (block / every) % order.size()]);
        });
        int where = -1;
        EXPECT_EQ (largestDifference (expected, actual, &where), 0.0f) << "first worst at sample " << where;
    }
}

TEST (RenderPaths, UnsupportedPathFallsBackToReference)
{
    auto p = makeProcessor (48000.0, 512, 2);
    for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        p->getSynthesiser().setVoicePath (path);
        const auto used = p->getSynthesiser().getVoicePath();
        EXPECT_EQ (used, mustRunPath (path) ? path : VoicePath::reference);
    }
}

TEST (RenderPaths, EnvironmentVariableChoosesThePathAndFallsBackToTheBestAvailable)
{
    // Machines as the choice sees them: every path, AVX2 only, or the reference only.
    const auto all = +[] (VoicePath) { return true; };
    const auto avx2Only = +[] (VoicePath p) { return p != VoicePath::avx512; };
    const auto portableOnly = +[] (VoicePath p) { return p == VoicePath::reference; };

    struct Case
    {
        const char* value;
        bool (*supported) (VoicePath);
        VoicePath expected;
        const char* message; // "" when nothing is printed
    };
    const Case cases[] = {
        { nullptr, all, VoicePath::avx512, "" },
        { "", avx2Only, VoicePath::avx2, "" },
        { "reference", all, VoicePath::reference, "Corvane: voice path reference" },
        { "avx2", all, VoicePath::avx2, "Corvane: voice path avx2" },
        { " AVX512 ", all, VoicePath::avx512, "Corvane: voice path avx512" },
        { "avx512", avx2Only, VoicePath::avx2, "Corvane: voice path avx512 is not available on this processor; voice path avx2" },
        { "avx2", portableOnly, VoicePath::reference,
          "Corvane: voice path avx2 is not available on this processor; voice path reference" },
        { "neon", avx2Only, VoicePath::avx2,
          "Corvane: unknown voice path \"neon\" in CORVANE_VOICE_PATH (reference, avx2 or avx512); voice path avx2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value == nullptr ? "(not set)" : c.value);
        const auto choice = VoiceGroupRenderer::choose (c.value, c.supported);
        EXPECT_EQ (choice.path, c.expected);
        EXPECT_EQ (choice.message, c.message);
    }

    // A new processor runs the path chosen for the process.
    auto p = makeProcessor (48000.0, 512, 2);
    EXPECT_EQ (p->getSynthesiser().getVoicePath(), VoiceGroupRenderer::defaultPath());
}

//==============================================================================
TEST (RenderPaths, SkippedSilenceMatchesTheFullChainAndRestartsOnTheSample)
{
    // Every layout a host may give (default and heaviest effects, stereo and mono, long
    // and short blocks), half on the portable path (four-lane effects, the only path of an
    // arm64 board), half on the widest this machine has: every stage must come to rest on
    // each, wherever the tests run. Which tails get caught above the flush level depends
    // on the last bits of the arithmetic, so one layout resting proves nothing for another.
    struct Case
    {
        const char* name;
        bool heavy;
        int channels;
        int blockSize;
        bool portable;
    };
    const Case cases[] = {
        { "default effects, stereo, portable path", false, 2, 512, true },
        { "default effects, stereo, short blocks", false, 2, 64, false },
        { "default effects, mono, portable path", false, 1, 512, true },
        { "default effects, mono, short blocks", false, 1, 64, false },
        { "heaviest effects, stereo", true, 2, 512, false },
        { "heaviest effects, stereo, short blocks, portable path", true, 2, 64, true },
        { "heaviest effects, mono", true, 1, 512, false },
        { "heaviest effects, mono, short blocks, portable path", true, 1, 64, true },
    };
    constexpr int allStages = 6; // voices, oversampler, chorus, phaser, drive, reverb

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Script s;
        const int restart = 48000 * 32 + 200; // a note mid-block, long after everything has died away
        s.length = restart + 48000;
        if (c.heavy)
        {
            s.moves.push_back ({ 0, param::chorusMode, 1.0f });
            s.moves.push_back ({ 0, param::phaserMode, 1.0f });
            s.moves.push_back ({ 0, param::driveAmount, 1.0f });
            s.moves.push_back ({ 0, param::reverbAmount, 1.0f });
        }
        for (int n = 0; n < 6; ++n)
        {
            s.events.push_back (noteOn (100 + n, 48 + 5 * n));
            s.events.push_back (noteOff (24000, 48 + 5 * n));
        }
        s.events.push_back (noteOn (restart, 60));
        s.moves.push_back ({ restart - 3000, param::attack, 0.0f }); // an instant onset
        // A setting moved while everything rests: its ramp must run on in the skipped stages.
        s.moves.push_back ({ restart - 3000, param::phaserRate, 0.8f });
        s.moves.push_back ({ restart - 3000, param::outputLevel, 0.5f });

        auto skipping = makeSeeded (c.blockSize, c.channels);
        auto full = makeSeeded (c.blockSize, c.channels);
        full->setSilenceSkipping (false);
        if (c.portable)
        {
            skipping->getSynthesiser().setVoicePath (VoicePath::reference);
            full->getSynthesiser().setVoicePath (VoicePath::reference);
        }

        std::vector<int> skipped;
        const auto a = play (*skipping, s, c.blockSize, c.channels, &skipped);
        const auto b = play (*full, s, c.blockSize, c.channels);

        // Every stage came to rest and was skipped before the new note, and once all had
        // come to rest none woke again on the silence...
        const int restartBlock = restart / c.blockSize;
        EXPECT_EQ (skipped[(size_t) restartBlock - 1], allStages);
        const auto beforeNote = skipped.begin() + restartBlock;
        const auto firstRested = std::find (skipped.begin(), beforeNote, allStages);
        const auto woke = std::find_if (firstRested, beforeNote, [] (int n) { return n != allStages; });
        EXPECT_EQ (woke - skipped.begin(), restartBlock)
            << "at rest from block " << (firstRested - skipped.begin()) << ", then awake again";
        // ...and the blocks it skipped come out as exact digital silence, once the output
        // limiter's look-ahead has let out the last of what came before them.
        const int delay = skipping->getLatencySamples();
        for (size_t blk = 0; blk < skipped.size(); ++blk)
        {
            if (skipped[blk] != allStages)
                continue;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockSize && (int) blk * c.blockSize + i + delay < s.length; ++i)
                    ASSERT_EQ (a.getSample (ch, (int) blk * c.blockSize + i + delay), 0.0f) << "block " << blk;
        }
        // The note restarted the chain at once.
        EXPECT_EQ (skipped[(size_t) restartBlock], 0);
        EXPECT_GT (peakOf (a, restart), 0.01f);

        // Within -120 dBFS of the full chain everywhere (the flushed tail is below -140 dBFS).
        int where = -1;
        EXPECT_LE (largestDifference (a, b, &where), 1.0e-6f) << "worst at sample " << where;

        // The restarted note begins on the same sample in both.
        juce::AudioBuffer<float> tailA (c.channels, s.length - restart + 1000), tailB (c.channels, s.length - restart + 1000);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            tailA.copyFrom (ch, 0, a, ch, restart - 1000, tailA.getNumSamples());
            tailB.copyFrom (ch, 0, b, ch, restart - 1000, tailB.getNumSamples());
        }
        const int onsetA = firstNonSilent (tailA, 0, 1.0e-4f);
        EXPECT_EQ (onsetA, firstNonSilent (tailB, 0, 1.0e-4f));
        // (With Reverb Amount 1 only the wet signal sounds: its first reflection comes 4.3 ms late.)
        EXPECT_GE (onsetA, 1000);
        EXPECT_LE (onsetA, 1000 + 480);
    }
}

//==============================================================================
CORVANE_THREADED_TEST (RenderPaths, DriveCurveTablesAreSharedAndFreedWithTheLastDrive)
{
    // Normally no drive is alive between tests; counted relative to that in any case.
    const long before = MultibandDrive::curveTableUsers();
    {
        auto a = std::make_unique<MultibandDrive>();
        auto b = std::make_unique<MultibandDrive>();
        EXPECT_EQ (MultibandDrive::curveTableUsers(), before + 2);
        EXPECT_EQ (a->getCurveStorage(), b->getCurveStorage());
        a.reset();
        EXPECT_EQ (MultibandDrive::curveTableUsers(), before + 1);
        // The survivor still reads intact curves (band 3 at entry 1000 is about 0.1411).
        EXPECT_TRUE (b->curvesLoaded());
        EXPECT_NEAR (b->getCurveValue (3, 1000), 0.1411f, 0.002f);
    }
    EXPECT_EQ (MultibandDrive::curveTableUsers(), before);

    // Built concurrently (hosts may create instances on several threads): one table for all.
    constexpr int numThreads = 6;
    std::vector<std::unique_ptr<MultibandDrive>> drives (numThreads);
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            while (! go.load())
                std::this_thread::yield();
            drives[(size_t) t] = std::make_unique<MultibandDrive>();
        });
    go = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (MultibandDrive::curveTableUsers(), before + numThreads);
    for (const auto& d : drives)
        EXPECT_EQ (d->getCurveStorage(), drives[0]->getCurveStorage());
    drives.clear();
    EXPECT_EQ (MultibandDrive::curveTableUsers(), before);
}

TEST (RenderPaths, GroupsWhoseVoicesHoldDifferentWavesMatchTheOneVoiceRender)
{
    // The processor gives every voice the same settings, so a group's voices normally hold
    // the same wave in each Vox. Voices given their own (as a synthesiser may) must still
    // render as they would alone: here every Vox mixes all four waves across the voices.
    const auto render = [] (VoicePath path)
    {
        CorvaneSynthesiser synth;
        for (int i = 0; i < 12; ++i)
            synth.addVoice (new CorvaneVoice());
        synth.addSound (new CorvaneSound());
        synth.setCurrentPlaybackSampleRate (96000.0);
        synth.setVoicePath (path);

        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto* voice = dynamic_cast<CorvaneVoice*> (synth.getVoice (i));
            voice->setNoiseSeed (1000u + (unsigned) i);
            CorvaneVoice::Settings s {};
            for (int vox = 0; vox < 4; ++vox)
            {
                s.level[vox] = 0.5f;
                s.wave[vox] = (vox + i) % 4;
            }
            s.attack = 0.002f;
            s.decay = 0.05f;
            s.sustain = 0.5f;
            s.release = 0.01f;
            voice->applySettings (s);
        }

        juce::AudioBuffer<float> out (2, 9600);
        out.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 12; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, (juce::uint8) 100), 11 * i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 3 * i), 4000 + 300 * i);
        }
        synth.renderNextBlock (out, midi, 0, out.getNumSamples());
        return out;
    };

    const auto expected = render (VoicePath::oneVoice);
    ASSERT_GT (peakOf (expected), 0.05f);
    for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        if (! mustRunPath (path))
            continue;
        SCOPED_TRACE (VoiceGroupRenderer::nameOf (path));
        int where = -1;
        EXPECT_EQ (largestDifference (expected, render (path), &where), 0.0f) << "first worst at sample " << where;
    }
}

TEST (RenderPaths, AWidePathRefusedOnAProcessorThatHasItFailsTheTests)
{
    // Detection faked broken: every wide path reported missing. On a processor that has the
    // set, the tests' check must fail rather than skip the path.
    const auto portableOnly = +[] (VoicePath p) { return p == VoicePath::reference || p == VoicePath::oneVoice; };
    bool faked = false;
    for (const auto& [path, set] : { std::pair { VoicePath::avx2, WideSet::avx2 }, std::pair { VoicePath::avx512, WideSet::avx512 } })
    {
        if (! buildHasWideCode() || ! processorHas (set))
            continue;
        faked = true;
        EXPECT_NONFATAL_FAILURE (mustRunPath (path, portableOnly), "unsupported on a processor that has it");
        EXPECT_NONFATAL_FAILURE (mustRunWide (set, false, "an effect's wide lanes"), "unsupported on a processor that has it");
    }
    if (! faked)
        GTEST_SKIP() << "this machine runs neither AVX2 nor AVX-512 code: no wide path to fake missing";
}
