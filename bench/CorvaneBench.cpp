// processBlock at 48 kHz in stereo blocks (512 samples unless a scenario says
// otherwise). Each benchmark reports "realtime": seconds of audio rendered per
// second of the process's CPU time on one thread (CPU time, so that other work on
// a shared machine does not count against it). The memory scenario reports bytes,
// the creation scenario milliseconds.

// The same source also builds against older trees (for before/after figures from one
// run): those kept the processor and the voices in engine/, and the oldest had no wide
// voice paths or silence skipping.
#if __has_include("plugin/CorvaneAudioProcessor.h")
 #include "plugin/CorvaneAudioProcessor.h"
#else
 #include "engine/CorvaneAudioProcessor.h"
#endif

#if __has_include("synth/VoiceGroupRenderer.h") || __has_include("engine/VoiceGroupRenderer.h")
 #define CORVANE_BENCH_CURRENT 1
#else
 #define CORVANE_BENCH_CURRENT 0
#endif

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
 #include <sys/syscall.h>
#endif

using corvane::CorvaneAudioProcessor;
namespace param = corvane::param;

#if CORVANE_BENCH_CURRENT
using corvane::VoiceGroupRenderer;
using corvane::VoicePath;
#else
enum class VoicePath { reference, avx2, avx512, oneVoice };
struct VoiceGroupRenderer
{
    static VoicePath widest() { return VoicePath::reference; }
    static VoicePath defaultPath() { return VoicePath::reference; }
    static bool isSupported (VoicePath p) { return p == VoicePath::reference; }
    static const char* nameOf (VoicePath) { return "before"; }
};
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int defaultBlock = 512;

    void setPlain (CorvaneAudioProcessor& p, int row, float normalised)
    {
        p.getParameterAt (row)->setValueNotifyingHost (normalised);
    }

    /** Every effect at its heaviest: Chorus Mode 3, Phaser Mode 2, Drive Amount 1, Reverb Amount 1. */
    void heaviestEffects (CorvaneAudioProcessor& p)
    {
        setPlain (p, param::chorusMode, 1.0f);
        setPlain (p, param::phaserMode, 1.0f);
        setPlain (p, param::driveAmount, 1.0f);
        setPlain (p, param::reverbAmount, 1.0f);
    }

    /** With CORVANE_BENCH_MARKS set, the start and the end of each timed loop are marked
        by a system call that no kernel assigns (it only returns ENOSYS), with the loop's
        iterations at the end: bench/qemu-instructions.c counts the instructions between
        the two under qemu-user. */
    void markTimedLoop ([[maybe_unused]] bool end, [[maybe_unused]] long iterations)
    {
#if defined(__linux__)
        static const bool marking = std::getenv ("CORVANE_BENCH_MARKS") != nullptr;
        if (marking)
            syscall (0x4342, end ? 1L : 0L, iterations);
#endif
    }

    struct Scenario
    {
        int numNotes = 0;
        bool allVoxLoud = false;
        bool heavy = false;
        int blockSize = defaultBlock;
        VoicePath path = VoiceGroupRenderer::defaultPath(); // CORVANE_VOICE_PATH, or the widest
        bool afterTail = false; // notes played and released, then silence until every stage rests
        int firstNote = 36;     // the notes are every second key from here up
        bool waveSweep = false; // Vox 1 Type moved on to the next wave at every block
    };

    void run (benchmark::State& state, const Scenario& sc)
    {
        if (! VoiceGroupRenderer::isSupported (sc.path))
        {
            state.SkipWithError ("voice path not supported on this machine");
            return;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        CorvaneAudioProcessor p;
        p.setPlayConfigDetails (0, 2, sampleRate, sc.blockSize);
        p.prepareToPlay (sampleRate, sc.blockSize);
#if CORVANE_BENCH_CURRENT
        p.getSynthesiser().setVoicePath (sc.path);
#endif

        if (sc.allVoxLoud)
            for (int vox = 0; vox < 4; ++vox)
            {
                setPlain (p, param::level (vox), 1.0f);
                setPlain (p, param::type (vox), (float) vox / 3.0f); // the four wave types mixed
            }
        setPlain (p, param::sustain, 1.0f);
        if (sc.heavy)
            heaviestEffects (p);

        juce::AudioBuffer<float> buffer (2, sc.blockSize);
        juce::MidiBuffer midi;
        const int notes = sc.afterTail ? 25 : sc.numNotes;
        for (int n = 0; n < notes; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, sc.firstNote + n * 2, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        midi.clear();

        // Let attacks finish so every voice is at full work.
        const int blocksPerSecond = (int) (sampleRate / sc.blockSize);
        for (int i = 0; i < blocksPerSecond * 2; ++i)
            p.processBlock (buffer, midi);

        if (sc.afterTail)
        {
            for (int n = 0; n < notes; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, sc.firstNote + n * 2), 0);
            p.processBlock (buffer, midi);
            midi.clear();
            // Until the release and every tail have died away (at most two minutes of audio).
#if CORVANE_BENCH_CURRENT
            for (int i = 0; i < blocksPerSecond * 120 && p.getStagesSkipped() < 6; ++i)
                p.processBlock (buffer, midi);
            state.counters["stagesSkipped"] = p.getStagesSkipped();
#else
            for (int i = 0; i < blocksPerSecond * 40; ++i)
                p.processBlock (buffer, midi);
#endif
        }

        int sweptWave = 0;
        markTimedLoop (false, 0);
        for (auto _ : state)
        {
            if (sc.waveSweep)
            {
                sweptWave = (sweptWave + 1) % 4;
                setPlain (p, param::type (0), (float) sweptWave / 3.0f);
            }
            p.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }
        markTimedLoop (true, (long) state.iterations());

        const double audioSeconds = (double) state.iterations() * sc.blockSize / sampleRate;
        state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
        state.SetLabel (VoiceGroupRenderer::nameOf (sc.path));
    }

    Scenario poly25Heavy (VoicePath path, int block = defaultBlock, int firstNote = 36)
    {
        Scenario s;
        s.firstNote = firstNote;
        s.numNotes = 25;
        s.allVoxLoud = true;
        s.heavy = true;
        s.path = path;
        s.blockSize = block;
        return s;
    }

    long residentBytes()
    {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose (f);
        }
        return resident * sysconf (_SC_PAGESIZE);
    }
}

static void idle (benchmark::State& s) { run (s, {}); }
static void chord8 (benchmark::State& s) { Scenario sc; sc.numNotes = 8; run (s, sc); }
static void poly25 (benchmark::State& s) { Scenario sc; sc.numNotes = 25; sc.allVoxLoud = true; run (s, sc); }
// No voice sounding: the oversampler and the four effects alone (skipped once they rest).
static void idle_heavyEffects (benchmark::State& s) { Scenario sc; sc.heavy = true; run (s, sc); }
// The whole chain, with each way of computing the voices.
static void poly25_heavyEffects (benchmark::State& s) { run (s, poly25Heavy (VoiceGroupRenderer::defaultPath())); }
static void poly25_heavyEffects_reference (benchmark::State& s) { run (s, poly25Heavy (VoicePath::reference)); }
static void poly25_heavyEffects_avx2 (benchmark::State& s) { run (s, poly25Heavy (VoicePath::avx2)); }
static void poly25_heavyEffects_avx512 (benchmark::State& s) { run (s, poly25Heavy (VoicePath::avx512)); }
static void poly25_heavyEffects_oneVoice (benchmark::State& s) { run (s, poly25Heavy (VoicePath::oneVoice)); }
// The same two octaves higher (MIDI 60 to 108; Vox 1 an octave above): most square and
// Plasma lanes reach the fold and take the oscillators' wider corrections.
static void poly25top_heavyEffects_reference (benchmark::State& s) { run (s, poly25Heavy (VoicePath::reference, defaultBlock, 60)); }
static void poly25top_heavyEffects_avx2 (benchmark::State& s) { run (s, poly25Heavy (VoicePath::avx2, defaultBlock, 60)); }
static void poly25top_heavyEffects_avx512 (benchmark::State& s) { run (s, poly25Heavy (VoicePath::avx512, defaultBlock, 60)); }
static void poly25top_heavyEffects_oneVoice (benchmark::State& s) { run (s, poly25Heavy (VoicePath::oneVoice, defaultBlock, 60)); }
// Small host blocks: the per-block work must not dominate.
static void poly25_heavyEffects_block32 (benchmark::State& s) { run (s, poly25Heavy (VoiceGroupRenderer::defaultPath(), 32)); }
// Vox 1 Type swept through the four waves, a new one every 5 ms (240-sample blocks),
// every voice crossfading all the time; beside the same load held steady.
static void poly25_heavyEffects_block240 (benchmark::State& s) { run (s, poly25Heavy (VoiceGroupRenderer::defaultPath(), 240)); }
static void poly25_heavyEffects_waveSweep5ms (benchmark::State& s)
{
    auto sc = poly25Heavy (VoiceGroupRenderer::defaultPath(), 240);
    sc.waveSweep = true;
    run (s, sc);
}
static void poly25_heavyEffects_block240_reference (benchmark::State& s) { run (s, poly25Heavy (VoicePath::reference, 240)); }
static void poly25_heavyEffects_waveSweep5ms_reference (benchmark::State& s)
{
    auto sc = poly25Heavy (VoicePath::reference, 240);
    sc.waveSweep = true;
    run (s, sc);
}
static void idle_heavyEffects_block32 (benchmark::State& s) { Scenario sc; sc.heavy = true; sc.blockSize = 32; run (s, sc); }
// 25 notes played and released, measured once the release and the effect tails have died away.
static void idle_afterTail (benchmark::State& s) { Scenario sc; sc.afterTail = true; sc.allVoxLoud = true; run (s, sc); }
static void idle_afterTail_heavyEffects (benchmark::State& s)
{
    Scenario sc;
    sc.afterTail = true;
    sc.allVoxLoud = true;
    sc.heavy = true;
    run (s, sc);
}

/** 16 processors in one process, each prepared at 48 kHz and run for a few blocks:
    resident memory and creation time (constructor and prepareToPlay) per instance
    after the first. */
static void instances16 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int count = 16;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<CorvaneAudioProcessor>> list;
        juce::AudioBuffer<float> buffer (2, defaultBlock);
        juce::MidiBuffer midi;
        long afterFirst = 0;
        double laterSeconds = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto t0 = std::chrono::steady_clock::now();
            auto p = std::make_unique<CorvaneAudioProcessor>();
            p->setPlayConfigDetails (0, 2, sampleRate, defaultBlock);
            p->prepareToPlay (sampleRate, defaultBlock);
            const auto t1 = std::chrono::steady_clock::now();
            if (i > 0)
                laterSeconds += std::chrono::duration<double> (t1 - t0).count();

            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            for (int b = 0; b < 20; ++b)
            {
                p->processBlock (buffer, midi);
                midi.clear();
            }
            list.push_back (std::move (p));

            if (i == 0)
                afterFirst = residentBytes();
        }

        const long afterAll = residentBytes();
        state.counters["bytesPerExtraInstance"] = (double) (afterAll - afterFirst) / (count - 1);
        state.counters["msPerExtraInstance"] = laterSeconds * 1000.0 / (count - 1);
    }
}

namespace
{
    /** A second of the process's time per benchmark; but counting instructions under an
        emulator (CORVANE_BENCH_MARKS, bench/instructions.sh), where time means nothing and
        each run's set-up (the notes and tails of the idle-after-tail scenarios) takes
        minutes, one run of a fixed number of blocks. */
    void timedLoops (benchmark::internal::Benchmark* b)
    {
        if (std::getenv ("CORVANE_BENCH_MARKS") != nullptr)
            b->Iterations (500);
        else
            b->MinTime (1.0);
    }
}

#define CORVANE_BENCH(name) BENCHMARK (name)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime()->Apply (timedLoops)

CORVANE_BENCH (idle);
CORVANE_BENCH (chord8);
CORVANE_BENCH (poly25);
CORVANE_BENCH (idle_heavyEffects);
CORVANE_BENCH (poly25_heavyEffects);
CORVANE_BENCH (poly25_heavyEffects_reference);
CORVANE_BENCH (poly25_heavyEffects_avx2);
CORVANE_BENCH (poly25_heavyEffects_avx512);
CORVANE_BENCH (poly25_heavyEffects_oneVoice);
CORVANE_BENCH (poly25top_heavyEffects_reference);
CORVANE_BENCH (poly25top_heavyEffects_avx2);
CORVANE_BENCH (poly25top_heavyEffects_avx512);
CORVANE_BENCH (poly25top_heavyEffects_oneVoice);
CORVANE_BENCH (poly25_heavyEffects_block32);
CORVANE_BENCH (poly25_heavyEffects_block240);
CORVANE_BENCH (poly25_heavyEffects_waveSweep5ms);
CORVANE_BENCH (poly25_heavyEffects_block240_reference);
CORVANE_BENCH (poly25_heavyEffects_waveSweep5ms_reference);
CORVANE_BENCH (idle_heavyEffects_block32);
CORVANE_BENCH (idle_afterTail);
CORVANE_BENCH (idle_afterTail_heavyEffects);
BENCHMARK (instances16)->Unit (benchmark::kMillisecond)->Iterations (1);

BENCHMARK_MAIN();
