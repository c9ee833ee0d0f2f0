// Each effect stage alone at 48 kHz stereo, in 512-sample blocks (and, in the "_block32"
// runs, the same 512 samples in 32-sample blocks), on a steady signal, at the setting that
// makes it work hardest. "realtime" is seconds of
// audio processed per second of CPU time. The drive runs its two-channel vectors
// where the processor has AVX2 and the phaser its widest vectors, unless
// CORVANE_VOICE_PATH is "reference" (as the plug-in does).

#include "effects/ChorusEffect.h"
#include "effects/MultibandDrive.h"
#include "effects/PhaserEffect.h"
#include "effects/ReverbEngine.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane;

namespace
{
    // Every timed pass covers these 512 samples, whatever the host block, so the figures of the
    // 512-sample and the 32-sample runs compare directly.
    constexpr float sampleRate = 48000.0f;
    constexpr int blockSize = 512; // the samples of one timed pass

    /** A steady two-tone block, restored from a copy before every pass. */
    struct StereoBlock
    {
        // left and right feed the drive and the reverb, which take channel pointers; frames feed
        // the chorus and the phaser, which take four-lane frames; the source copies are filled
        // once and never written again.
        std::vector<float> left, right, sourceLeft, sourceRight;
        std::vector<Float4> frames, sourceFrames;

        StereoBlock()
        {
            for (int n = 0; n < blockSize; ++n)
            {
                // Two sines at 0.5: 0.037 radians per sample is about 283 Hz at 48 kHz and 0.041
                // about 313 Hz, so the two channels differ.
                sourceLeft.push_back (0.5f * std::sin (0.037f * (float) n));
                sourceRight.push_back (0.5f * std::sin (0.041f * (float) n));
                // Each frame holds left and right in its first two lanes and zeros in the other
                // two.
                sourceFrames.push_back (Float4 (sourceLeft.back(), sourceRight.back(), 0.0f, 0.0f));
            }
            // Fills the working buffers, so the first pass starts from the same input as every
            // later one.
            refill();
        }

        // Called after each timed pass, so the next pass processes the steady signal again instead
        // of the previous pass's output.
        void refill()
        {
            left = sourceLeft;
            right = sourceRight;
            frames = sourceFrames;
        }
    };

    // Block-wise processing where the stage offers it (older trees: sample by sample), as
    // the processor calls it.
    template <typename Stage>
    auto processFrames (Stage& stage, std::vector<Float4>& frames, int hostBlock, int) -> decltype (stage.process (frames.data(), 0), void())
    {
        // Walks the 512 samples in hostBlock chunks (32 gives sixteen calls); hostBlock has to
        // divide 512, as both 512 and 32 do.
        for (int start = 0; start < blockSize; start += hostBlock)
            stage.process (frames.data() + start, hostBlock);
    }

    // The fallback for stages without a block process: callers pass the literal 0, an int, so the
    // int overload above wins whenever its trailing decltype compiles, and this long one is taken
    // only otherwise.
    template <typename Stage>
    void processFrames (Stage& stage, std::vector<Float4>& frames, int, long)
    {
        for (auto& f : frames)
            stage.process (f);
    }

    template <typename Drive>
    auto processStereo (Drive& drive, StereoBlock& b, int hostBlock, int) -> decltype (drive.process ((float* const*) nullptr, 0, 0), void())
    {
        for (int start = 0; start < blockSize; start += hostBlock)
        {
            // Channel pointers advanced to the chunk's start, so each call sees one host block.
            float* channels[2] = { b.left.data() + start, b.right.data() + start };
            // The amount is set again for every chunk, with the chunk's length, before that chunk
            // is processed.
            drive.setAmount (1.0f, hostBlock);
            drive.process (channels, 2, hostBlock);
        }
    }

    template <typename Drive>
    void processStereo (Drive& drive, StereoBlock& b, int, long)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            // Sample by sample, each channel passing its own index.
            b.left[(size_t) n] = drive.process (b.left[(size_t) n], 0);
            b.right[(size_t) n] = drive.process (b.right[(size_t) n], 1);
        }
    }

    template <typename Drive>
    auto setWideStereo (Drive& drive, int) -> decltype (drive.setWideStereo (true), void())
    {
        // Unset, or any value other than reference, turns the wide stereo path on.
        const char* path = std::getenv ("CORVANE_VOICE_PATH");
        drive.setWideStereo (path == nullptr || std::string (path) != "reference");
    }

    template <typename Drive>
    void setWideStereo (Drive&, long) {}

    template <typename Stage>
    auto setVectorLanes (Stage& stage, int) -> decltype (stage.setVectorLanes (16), void())
    {
        const char* path = std::getenv ("CORVANE_VOICE_PATH");
        // 16 lanes unless CORVANE_VOICE_PATH is reference, which gives 4.
        stage.setVectorLanes (path == nullptr || std::string (path) != "reference" ? 16 : 4);
    }

    template <typename Stage>
    void setVectorLanes (Stage&, long) {}

    void report (benchmark::State& state)
    {
        // Each iteration is 512 samples, about 10.7 ms of audio at 48 kHz; kIsRate divides the
        // total by the measured time, so 1000 passes in one CPU second read as about 10.7 times
        // realtime.
        const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    }
}

static void chorusStage (benchmark::State& state, int hostBlock)
{
    // Denormals are flushed on this thread for as long as the guard lives.
    juce::ScopedNoDenormals noDenormals;
    ChorusEffect chorus;
    chorus.prepare (sampleRate);
    StereoBlock b;
    for (auto _ : state)
    {
        // The mode is applied again on every pass, inside the timed loop, so its cost is counted.
        chorus.setMode (3);
        processFrames (chorus, b.frames, hostBlock, 0);
        // Keeps the processed frames observable, so the work cannot be optimised away.
        benchmark::DoNotOptimize (b.frames[0]);
        b.refill();
    }
    report (state);
}

static void phaserStage (benchmark::State& state, int hostBlock)
{
    juce::ScopedNoDenormals noDenormals;
    PhaserEffect phaser;
    // The lane count is set before prepare, from CORVANE_VOICE_PATH; on stages without
    // setVectorLanes the call does nothing.
    setVectorLanes (phaser, 0);
    phaser.prepare (sampleRate);
    StereoBlock b;
    for (auto _ : state)
    {
        phaser.setRate (2.0f);
        phaser.setMode (2, 0.5f);
        processFrames (phaser, b.frames, hostBlock, 0);
        benchmark::DoNotOptimize (b.frames[0]);
        b.refill();
    }
    report (state);
}

static void driveStage (benchmark::State& state, int hostBlock)
{
    juce::ScopedNoDenormals noDenormals;
    MultibandDrive drive;
    // Wide stereo is chosen before prepare; where the drive has no setWideStereo the call does
    // nothing.
    setWideStereo (drive, 0);
    drive.prepare (sampleRate);
    StereoBlock b;
    for (auto _ : state)
    {
        processStereo (drive, b, hostBlock, 0);
        benchmark::DoNotOptimize (b.left[0]);
        b.refill();
    }
    report (state);
}

static void reverbStage (benchmark::State& state, int hostBlock)
{
    juce::ScopedNoDenormals noDenormals;
    ReverbEngine reverb;
    setVectorLanes (reverb, 0);
    reverb.prepare (sampleRate);
    StereoBlock b;
    for (auto _ : state)
    {
        // The reverb always takes channel pointers, chunk by chunk, with decay and mix set again
        // before each chunk.
        for (int start = 0; start < blockSize; start += hostBlock)
        {
            reverb.setDecay (10.0f);
            reverb.setMix (1.0f);
            float* channels[2] = { b.left.data() + start, b.right.data() + start };
            reverb.process (channels, 2, hostBlock);
        }
        benchmark::DoNotOptimize (b.left[0]);
        b.refill();
    }
    report (state);
}

// The plain runs pass all 512 samples in one call; the _block32 runs split the same samples into
// 32-sample calls.
static void stage_chorusMode3 (benchmark::State& s) { chorusStage (s, blockSize); }
static void stage_phaserMode2 (benchmark::State& s) { phaserStage (s, blockSize); }
static void stage_driveAmount1 (benchmark::State& s) { driveStage (s, blockSize); }
static void stage_reverbAmount1 (benchmark::State& s) { reverbStage (s, blockSize); }
static void stage_chorusMode3_block32 (benchmark::State& s) { chorusStage (s, 32); }
static void stage_phaserMode2_block32 (benchmark::State& s) { phaserStage (s, 32); }
static void stage_driveAmount1_block32 (benchmark::State& s) { driveStage (s, 32); }
static void stage_reverbAmount1_block32 (benchmark::State& s) { reverbStage (s, 32); }

// Each benchmark measures the process's CPU time and runs until at least one second of it has
// passed.
#define CORVANE_STAGE_BENCH(f) BENCHMARK (f)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime (1.0)
CORVANE_STAGE_BENCH (stage_chorusMode3);
CORVANE_STAGE_BENCH (stage_phaserMode2);
CORVANE_STAGE_BENCH (stage_driveAmount1);
CORVANE_STAGE_BENCH (stage_reverbAmount1);
CORVANE_STAGE_BENCH (stage_chorusMode3_block32);
CORVANE_STAGE_BENCH (stage_phaserMode2_block32);
CORVANE_STAGE_BENCH (stage_driveAmount1_block32);
CORVANE_STAGE_BENCH (stage_reverbAmount1_block32);
