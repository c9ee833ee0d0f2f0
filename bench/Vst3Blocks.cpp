// Times Corvane through its VST3 the way a DAW runs it, once in short blocks and once in
// long ones, to show what short blocks cost per sample (bench/vst3-blocks.sh).
//
//   vst3-blocks [--rounds N] [--seconds S] [--small N] [--large N] [PATH_TO_Corvane.vst3]
//
// The bundle (the build tree's unless a path is given) is loaded through the framework's
// VST3 hosting, as a JUCE-based DAW loads it, and two instances are made: one prepared for
// the small block size (32 samples unless told) and one for the large (512), both stereo at
// 48 kHz. Each gets the heaviest setting (every Vox at full level, the four shapes mixed,
// Chorus Mode III, Phaser Mode B, Drive 1, Reverb 1, Sustain 1) through its hosted
// parameters, and 25 notes from C2 upward, every second key, velocity 100, at the start of
// its first block, held from then on by the sustain. After about 2 s of audio each to let
// the attacks finish, every round (5 unless told) times S seconds of audio (10 unless told)
// on each instance, the order swapped from one round to the next so that a busy machine's
// load falls on both alike. Runs of processBlock calls, back to back as a host's audio
// thread makes them and at least 1024 samples long (32 blocks of 32, 2 of 512), are timed
// by the calling thread's CPU clock (the figure compared) and by the process's (which also
// counts threads of the plug-in's own, such as its message thread); the host's wrapper is
// inside the timed calls, as its cost is part of what a DAW pays. Each call writes a
// buffer of its own, checked after the run. Per round the program prints each instance's
// seconds of audio per second of CPU time ("realtime") and the ratio small / large, which
// is the small blocks' per-sample rate relative to the large blocks'; at the end the
// medians and ranges, and one line of key=value figures.
//
// The plug-in reads CORVANE_VOICE_PATH from the environment, which is passed on as it is.
// A missing bundle or parameter, a setting the plug-in does not show as asked, silent
// output (below -100 dBFS) or a non-finite sample end the program with one error line and
// exit status 1.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "HarnessCommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double warmUpSeconds = 2.0;
    constexpr int numNotes = 25;
    constexpr float silenceLevel = 1.0e-5f; // -100 dBFS
    // Samples per timed run at least: a CPU clock read is a system call, which around every
    // 32-sample call would add several percent of its own to the short blocks' time.
    constexpr int batchSamples = 1024;

    using harness::fail;
    using harness::parseWhole;

    double parseSeconds (const char* option, const char* text)
    {
        char* end = nullptr;
        const double value = std::strtod (text, &end);
        if (end == text || *end != '\0' || ! (value > 0.0 && value <= 3600.0))
            fail (std::string (option) + " takes a number of seconds above 0, up to 3600, not '" + text + "'");
        return value;
    }

    std::int64_t cpuNanoseconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
    }

    /** A setting as the plug-in's panel states it: the plain value on the parameter's range,
        and the text the plug-in shows for it, which confirms the value arrived as meant. */
    struct Setting
    {
        const char* name;
        float plain, minimum, maximum;
        const char* text;
    };

    // Each of these ranges is linear in the normalised value, or the value is its end.
    const Setting heaviest[] = {
        { "Vox 1 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 2 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 3 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 4 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 1 Type", 0, 0, 3, "Transistor" },
        { "Vox 2 Type", 1, 0, 3, "Tube" },
        { "Vox 3 Type", 2, 0, 3, "Plasma" },
        { "Vox 4 Type", 3, 0, 3, "Sine" },
        { "Chorus Mode", 3, 0, 3, "III" },
        { "Phaser Mode", 2, 0, 2, "B" },
        { "Drive Amount", 1, 0, 1, "100 %" },
        { "Reverb Amount", 1, 0, 1, "100 %" },
        { "Sustain", 1, 0, 1, "100 %" },
    };

    /** What one instance's timed stretch gave. */
    struct Timing
    {
        double threadRealtime = 0.0, processRealtime = 0.0;
        float peak = 0.0f;
    };

    /** One hosted instance, prepared for one block size, and the buffers it is run with. */
    class Instance
    {
    public:
        Instance (juce::VST3PluginFormat& format, const juce::PluginDescription& description, int blockSize)
            : block (blockSize), buffer (2, blockSize)
        {
            juce::String error;
            plugin = format.createInstanceFromDescription (description, sampleRate, block, error);
            if (plugin == nullptr)
                fail ("the plug-in did not load: " + error.toStdString());

            plugin->setPlayConfigDetails (0, 2, sampleRate, block);
            if (plugin->getTotalNumInputChannels() != 0 || plugin->getTotalNumOutputChannels() != 2)
                fail ("the plug-in was not given 0 inputs and 2 outputs (it has "
                      + std::to_string (plugin->getTotalNumInputChannels()) + " and "
                      + std::to_string (plugin->getTotalNumOutputChannels()) + ")");
            plugin->prepareToPlay (sampleRate, block);

            for (const auto& s : heaviest)
                set (s);

            // The settings reach the plug-in with the first block, ahead of its notes.
            for (int n = 0; n < numNotes; ++n)
                notes.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
            plugin->processBlock (buffer, notes);

            const int warmUpBlocks = (int) std::ceil (warmUpSeconds * sampleRate / block);
            for (int b = 1; b < warmUpBlocks; ++b)
                plugin->processBlock (buffer, noMidi);
        }

        ~Instance()
        {
            plugin->releaseResources();
        }

        int blockSize() const { return block; }

        /** Every parameter the host holds for the plug-in, the wrapper's own included: the
            host's wrapper looks over all of them for changes before every block. */
        int numParameters() const { return plugin->getParameters().size(); }

        /** Runs the instance for about `seconds` of audio, timing runs of processBlock calls
            that make up at least batchSamples between two clock reads, as a host's audio
            thread calls them: back to back. Each call writes its own buffer, checked after
            the run. */
        Timing run (double seconds)
        {
            const int perBatch = std::max (1, (batchSamples + block - 1) / block);
            const int batches = std::max (1, (int) std::ceil (seconds * sampleRate / (block * perBatch)));
            std::int64_t threadNs = 0, processNs = 0;
            float peak = 0.0f;
            bool finite = true;

            while ((int) outputs.size() < perBatch)
                outputs.emplace_back (2, block);

            for (int b = 0; b < batches; ++b)
            {
                const auto process0 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
                const auto thread0 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
                for (int i = 0; i < perBatch; ++i)
                    plugin->processBlock (outputs[(size_t) i], noMidi);
                const auto thread1 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
                const auto process1 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
                threadNs += thread1 - thread0;
                processNs += process1 - process0;

                for (int i = 0; i < perBatch; ++i)
                {
                    const float* const left = outputs[(size_t) i].getReadPointer (0);
                    const float* const right = outputs[(size_t) i].getReadPointer (1);
                    for (int n = 0; n < block; ++n)
                    {
                        finite = finite && std::isfinite (left[n]) && std::isfinite (right[n]);
                        peak = std::max (peak, std::max (std::abs (left[n]), std::abs (right[n])));
                    }
                }
            }

            const std::string what = "in " + std::to_string (block) + "-sample blocks";
            if (! finite)
                fail ("the plug-in wrote a sample that is not a finite number " + what);
            if (peak < silenceLevel)
                fail ("the plug-in is silent " + what + " (peak below -100 dBFS over a timed stretch)");

            const double audioSeconds = (double) batches * perBatch * block / sampleRate;
            return { audioSeconds / (1.0e-9 * (double) threadNs), audioSeconds / (1.0e-9 * (double) processNs), peak };
        }

    private:
        void set (const Setting& s)
        {
            juce::AudioProcessorParameter* found = nullptr;
            for (auto* p : plugin->getParameters())
                if (p->getName (1024) == s.name)
                {
                    if (found != nullptr)
                        fail (std::string ("the plug-in has two parameters named '") + s.name + "'");
                    found = p;
                }
            if (found == nullptr)
                fail (std::string ("the plug-in has no parameter named '") + s.name + "'");

            found->beginChangeGesture();
            found->setValueNotifyingHost ((s.plain - s.minimum) / (s.maximum - s.minimum));
            found->endChangeGesture();

            const auto shown = found->getCurrentValueAsText();
            if (shown != s.text)
                fail (std::string ("'") + s.name + "' set to " + juce::String (s.plain).toStdString() + " reads '"
                      + shown.toStdString() + "', not '" + s.text + "'");
        }

        int block;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer;
        std::vector<juce::AudioBuffer<float>> outputs; // one per call of a timed run
        juce::MidiBuffer notes, noMidi;
    };

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }

    std::string summary (const std::vector<double>& v, int decimals)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "median %.*f (%.*f\u2013%.*f)", decimals, median (v), decimals,
                       *std::min_element (v.begin(), v.end()), decimals, *std::max_element (v.begin(), v.end()));
        return text;
    }

    /** CPU time the clock reads themselves add to one timed run, by each clock: the same
        reads as around a run of processBlock calls, with nothing between them. */
    void clockReadCost (double& threadNs, double& processNs)
    {
        constexpr int reads = 20000;
        std::int64_t thread = 0, process = 0;
        for (int i = 0; i < reads; ++i)
        {
            const auto process0 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
            const auto thread0 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
            const auto thread1 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
            const auto process1 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
            thread += thread1 - thread0;
            process += process1 - process0;
        }
        threadNs = (double) thread / reads;
        processNs = (double) process / reads;
    }
}

int main (int argc, char** argv)
{
    harness::programName = "vst3-blocks";
    int rounds = 5, small = 32, large = 512;
    double seconds = 10.0;
    const char* bundlePath = CORVANE_VST3_BUNDLE;

    int arg = 1;
    for (; arg < argc && std::strncmp (argv[arg], "--", 2) == 0; arg += 2)
    {
        const std::string option = argv[arg];
        if (arg + 1 >= argc)
            fail (option + " needs a value");
        const char* value = argv[arg + 1];
        if (option == "--rounds")
            rounds = parseWhole ("--rounds", value, 1, 1000);
        else if (option == "--seconds")
            seconds = parseSeconds ("--seconds", value);
        else if (option == "--small")
            small = parseWhole ("--small", value, 1, 8192);
        else if (option == "--large")
            large = parseWhole ("--large", value, 1, 8192);
        else
            fail ("unknown option " + option
                  + " (usage: vst3-blocks [--rounds N] [--seconds S] [--small N] [--large N] [PATH_TO_Corvane.vst3])");
    }
    if (arg < argc)
        bundlePath = argv[arg++];
    if (arg < argc)
        fail (std::string ("one bundle path at most, and options before it: '") + argv[arg] + "' is left over");

    // No window is opened. Without a display the framework would try ":0", where an X
    // server that something else on this machine starts and stops could come and go under
    // the run: name one that does not exist.
    setenv ("DISPLAY", ":65535", 1);

    // The main thread is the host's message thread, as in a DAW. Its message loop never
    // runs here, so no host-side message work falls between the timed calls.
    juce::ScopedJuceInitialiser_GUI juceLifetime;

    {
        const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath));
        if (! bundle.exists())
            fail ("no VST3 bundle at " + bundle.getFullPathName().toStdString());

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        if (found.size() != 1)
            fail (bundle.getFullPathName().toStdString() + " holds " + std::to_string (found.size())
                  + " plug-ins the host can load, not one");
        const juce::PluginDescription description (*found[0]);

        std::printf ("vst3-blocks: %s %s, %d rounds of %g s of audio per block size, 48 kHz stereo\n",
                     description.name.toRawUTF8(), description.version.toRawUTF8(), rounds, seconds);
        std::printf ("bundle: %s\n", bundle.getFullPathName().toRawUTF8());
        const char* voicePath = std::getenv ("CORVANE_VOICE_PATH");
        std::printf ("CORVANE_VOICE_PATH: %s\n", voicePath != nullptr ? voicePath : "(not set)");
        std::fflush (stdout);

        Instance smallBlocks (format, description, small);
        Instance largeBlocks (format, description, large);

        double clockThreadNs = 0.0, clockProcessNs = 0.0;
        clockReadCost (clockThreadNs, clockProcessNs);
        std::printf ("parameters the host holds for each instance: %d\n", smallBlocks.numParameters());
        std::printf ("clock reads around each timed run: %.0f ns by the thread clock, %.0f ns by the process clock\n",
                     clockThreadNs, clockProcessNs);

        std::vector<double> smallThread, largeThread, smallProcess, largeProcess, ratios;
        float peak = 0.0f;
        for (int round = 1; round <= rounds; ++round)
        {
            // Small blocks first in odd rounds, large first in even ones.
            Timing timings[2];
            Instance* order[2] = { &smallBlocks, &largeBlocks };
            if (round % 2 == 0)
                std::swap (order[0], order[1]);
            for (int i = 0; i < 2; ++i)
                timings[order[i] == &largeBlocks ? 1 : 0] = order[i]->run (seconds);

            const auto& s = timings[0];
            const auto& l = timings[1];
            smallThread.push_back (s.threadRealtime);
            largeThread.push_back (l.threadRealtime);
            smallProcess.push_back (s.processRealtime);
            largeProcess.push_back (l.processRealtime);
            ratios.push_back (s.threadRealtime / l.threadRealtime);
            peak = std::max ({ peak, s.peak, l.peak });

            std::printf ("round %d (%d first): block %d realtime=%.2f (process %.2f), block %d realtime=%.2f (process %.2f), "
                         "ratio %.3f\n",
                         round, order[0]->blockSize(), small, s.threadRealtime, s.processRealtime, large, l.threadRealtime,
                         l.processRealtime, ratios.back());
            std::fflush (stdout);
        }

        std::printf ("block %d realtime: %s; by the process clock %s\n", small, summary (smallThread, 2).c_str(),
                     summary (smallProcess, 2).c_str());
        std::printf ("block %d realtime: %s; by the process clock %s\n", large, summary (largeThread, 2).c_str(),
                     summary (largeProcess, 2).c_str());
        std::printf ("block %d / block %d: %s\n", small, large, summary (ratios, 3).c_str());

        // The share of a timed run's CPU time that is the clock reads' own.
        const auto runNs = [] (int block, double realtime)
        { return 1.0e9 * std::max (1, (batchSamples + block - 1) / block) * block / sampleRate / realtime; };
        std::printf ("the clock reads are %.2f%% of a timed run's thread time in %d-sample blocks, %.2f%% in %d-sample blocks\n",
                     100.0 * clockThreadNs / runNs (small, median (smallThread)), small,
                     100.0 * clockThreadNs / runNs (large, median (largeThread)), large);
        std::printf ("ratio=%.3f ratio_min=%.3f ratio_max=%.3f realtime_small=%.2f realtime_large=%.2f "
                     "process_realtime_small=%.2f process_realtime_large=%.2f small=%d large=%d peak_dbfs=%.1f\n",
                     median (ratios), *std::min_element (ratios.begin(), ratios.end()),
                     *std::max_element (ratios.begin(), ratios.end()), median (smallThread), median (largeThread),
                     median (smallProcess), median (largeProcess), small, large, 20.0 * std::log10 ((double) peak));
    }

    return 0;
}
