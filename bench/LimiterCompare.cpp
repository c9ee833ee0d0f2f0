// Sets Corvane's output limiter side by side with x42's dpl (Debian's x42-plugins, hosted
// here as an LV2 plug-in through lilv) and, where installed, Calf's limiter (calf-plugins)
// on the same signals, at the same ceiling (-1 dB, true peak where the limiter has it) and
// release, and prints one table (bench/limiter-compare.sh).
//
//   limiter-compare FACTORY_SOURCE_FOLDER SOUNDTRACK_FOLDER [PRESET [PIECE FROM]]
//
// The signals: the densest minute of planetblupi's music009 (seconds 382 to 442, 48 kHz)
// played on Keys / Tine Piano with Corvane's own limiter out, so both limiters get the
// engine's unlimited output; E1 alone, 1.1 dB over the ceiling; E1 with B1, 6.8 dB over;
// and a bright C7 to C8 chord at 44.1 kHz, 6 dB over. The figures, each limiter's output
// aligned by its own reported latency (Calf's, which it does not report, found by correlation):
//   reduction   deepest gain reduction (10 ms windows) and the share of time above 1 dB
//   flat runs   runs of five or more samples in a row held at the ceiling, and the longest
//   > 10 kHz    the peak of the output less the input above 10 kHz, and the 10 ms windows
//               of it above -60 dBFS
//   true peak   sixteen times oversampled, dBTP
//   3rd / dist  the third harmonic of E1 (dBc), and what the limiter added to E1 + B1: the
//               output less its best constant-gain copy of the input, against the output
// A missing plug-in or file ends the program with one error line and exit status 1.

#include "plugin/CorvaneAudioProcessor.h"
#include "plugin/FactoryPresetWriter.h"
#include "dsp/OutputLimiter.h"
#include "tests/RenderLoop.h"
#include "tools/TruePeak.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>; // channels of samples

// Prints one line naming the program and exits with status 1; every missing file, preset or
// plug-in ends here.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "limiter-compare: %s\n", message.c_str());
    std::exit (1);
}

constexpr float ceilingDb = -1.0f;
// -1 dB as a linear gain, about 0.891; the test signals are scaled from it and the flat-run count
// compares samples against it.
const float ceiling = std::pow (10.0f, ceilingDb / 20.0f);
// The release passed to the other limiters, taken from Corvane's own limiter so that all of them
// run with the same one.
constexpr double releaseSeconds = corvane::OutputLimiter::releaseSeconds;

//==============================================================================
// The signals

juce::MidiMessageSequence loadPiece (const juce::File& file)
{
    juce::MidiMessageSequence merged;
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    // A file that cannot be opened or parsed is fatal, and so is a time format that is not
    // positive, which in JUCE means SMPTE timing rather than ticks per quarter note.
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() <= 0)
        fail ("cannot read " + file.getFullPathName().toStdString());
    // Timestamps become seconds before the tracks are merged, so the events of every track share
    // one time base.
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);
    // Sorting after the merge interleaves the tracks' events in time; updateMatchedPairs then
    // links each note-on to its note-off.
    merged.sort();
    merged.updateMatchedPairs();
    return merged;
}

Signal renderUnlimited (const juce::File& factorySource, const juce::String& presetName, const juce::File& pieceFile,
                        double from, double seconds, double rate)
{
    std::vector<corvane::FactoryPresetSource::Bank> banks;
    // Reads every bank of factory presets from the source folder; any parse error ends the
    // program.
    const auto parsed = corvane::FactoryPresetSource::parseFolder (factorySource, banks);
    if (! parsed.wasOk())
        fail (parsed.getErrorMessage().toStdString());

    const corvane::FactoryPresetSource::Preset* preset = nullptr;
    // A preset matches on its file name after the first underscore, either against the requested
    // name with spaces turned into underscores or against the name as given; if several match, the
    // last one found is kept.
    for (const auto& bank : banks)
        for (const auto& p : bank.presets)
            if (p.fileName.fromFirstOccurrenceOf ("_", false, false) == presetName.replaceCharacter (' ', '_')
                || p.fileName.fromFirstOccurrenceOf ("_", false, false) == presetName)
                preset = &p;
    if (preset == nullptr)
        fail ("no factory preset named " + presetName.toStdString());

    const auto empty = juce::File::createTempFile ("limiter-compare");
    // The processor's preset roots lie under a fresh temporary path.
    corvane::CorvaneAudioProcessor processor (corvane::PresetFolderRoots::under (empty));
    corvane::FactoryPresetWriter::apply (processor, *preset);
    // Noise generators get the fixed seed 1, and with the output limiter off the rendered signal
    // is the engine's unlimited output.
    processor.seedNoiseGenerators (1);
    processor.setOutputLimiterEnabled (false);

    constexpr int block = 512;
    processor.setPlayConfigDetails (0, 2, rate, block);

    const auto piece = loadPiece (pieceFile);
    // Two seconds beyond the requested span: 60 seconds at 48 kHz gives 2,976,000 samples.
    const auto total = (int64_t) std::llround ((seconds + 2.0) * rate);
    Signal out (2, std::vector<float> ((size_t) total));
    corvane::test::renderInBlocks (processor, rate, block, total,
        corvane::test::PieceStretch (piece, from, seconds, rate),
        [&] (const juce::AudioBuffer<float>& buffer, int64_t pos, int n)
        {
            // Each rendered block is copied into the output at its own sample position.
            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t) ch].begin() + pos);
        });
    return out;
}

Signal tones (double rate, double seconds, const std::vector<double>& hz, double overDb)
{
    // The sample count is truncated: 3 seconds at 48 kHz is 144,000 samples per channel.
    Signal s (2, std::vector<float> ((size_t) (rate * seconds)));
    double peak = 0.0;
    std::vector<double> v (s[0].size());
    for (size_t n = 0; n < v.size(); ++n)
    {
        for (double f : hz)
            v[n] += std::sin (2.0 * M_PI * f * (double) n / rate);
        // The peak of the summed tones is measured on the samples themselves, before any scaling.
        peak = std::max (peak, std::abs (v[n]));
    }
    // Scaled so the sample peak sits overDb above the ceiling: 1.1 dB over gives 0.891 × 1.135,
    // about 1.012.
    const double scale = ceiling * std::pow (10.0, overDb / 20.0) / peak;
    for (size_t n = 0; n < v.size(); ++n)
        s[0][n] = s[1][n] = (float) (scale * v[n]);
    return s;
}

Signal brightChord (double rate, double seconds, double overDb)
{
    Signal s (2, std::vector<float> ((size_t) (rate * seconds)));
    std::vector<double> v (s[0].size());
    for (size_t n = 0; n < v.size(); ++n)
        for (const double note : { 96.0, 100.0, 103.0, 108.0 })
        {
            // Notes 96, 100, 103 and 108 are C7, E7, G7 and C8; note 108 gives 440 × 2^(39/12),
            // about 4186 Hz.
            const double hz = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
            // Odd harmonics at 1/k up to half the sample rate: at 44.1 kHz C8 keeps k = 1, 3 and 5
            // (5 × 4186 is about 20.9 kHz), and the phase offset of 0.7k plus the note number
            // staggers the partials.
            for (int k = 1; k * hz < rate / 2.0; k += 2)
                v[n] += std::sin (2.0 * M_PI * k * hz * (double) n / rate + 0.7 * k + note) / k;
        }
    // Scaled by the true peak here, not by the sample peak as in tones, so the 6 dB is measured
    // over the ceiling in dBTP.
    const double peak = corvane::measure::truePeak (std::vector<float> (v.begin(), v.end()).data(), (int) v.size());
    const double scale = ceiling * std::pow (10.0, overDb / 20.0) / peak;
    for (size_t n = 0; n < v.size(); ++n)
        s[0][n] = s[1][n] = (float) (scale * v[n]);
    return s;
}

//==============================================================================
// The limiters

struct Limited
{
    // The limited signal, with its delay in samples used later to align it with its input.
    Signal out;
    int latency = 0;
};

Limited runCorvane (const Signal& in, double rate)
{
    corvane::OutputLimiter limiter;
    limiter.prepare (rate);
    // The output starts as a copy of the input and is limited in place.
    Limited r { in, limiter.getLatencySamples() };
    const int block = 512;
    // Blocks of 512 samples, the last one shorter: 144,000 samples end with a block of 128.
    for (size_t pos = 0; pos < in[0].size(); pos += block)
    {
        float* channels[2] = { r.out[0].data() + pos, r.out[1].data() + pos };
        limiter.process (channels, 2, (int) std::min<size_t> (block, in[0].size() - pos));
    }
    return r;
}

struct UridMap
{
    // URIs and the IDs handed out for them; a URI already seen gets its earlier ID back.
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        // IDs count up from 1, since LV2 reserves 0 for no URID.
        const auto id = (LV2_URID) ids.size() + 1;
        ids[uri] = id;
        return id;
    }
};

/** The delay of `out` behind `in` where the plug-in reports none: the lag, up to 50 ms,
    at which the two correlate best. */
int estimatedLatency (const Signal& in, const Signal& out, double rate)
{
    // At most the first second is compared, on the left channels only.
    const size_t span = std::min (in[0].size(), (size_t) rate);
    // Lags of up to 50 ms, which is 2400 samples at 48 kHz.
    const int longest = (int) (0.05 * rate);
    int best = 0;
    // Starting below zero keeps lag 0 unless some lag's sum exceeds -1; because only a larger sum
    // replaces the best, a tie keeps the earlier lag.
    double bestSum = -1.0;
    for (int lag = 0; lag <= longest && (size_t) lag < span; ++lag)
    {
        double sum = 0.0;
        for (size_t n = 0; n + (size_t) lag < span; ++n)
            sum += (double) in[0][n] * out[0][n + (size_t) lag];
        if (sum > bestSum)
            std::tie (bestSum, best) = std::make_tuple (sum, lag);
    }
    return best;
}

bool lv2Installed (const char* uri)
{
    // A whole lilv world is loaded only to check whether the URI is among the installed plug-ins,
    // and is freed again.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const bool found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode) != nullptr;
    lilv_node_free (uriNode);
    lilv_world_free (world);
    return found;
}

Limited runLv2 (const Signal& in, double rate, const char* uri, const std::map<std::string, float>& controls)
{
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
        fail (std::string ("LV2 plug-in not found: ") + uri);

    // The URID map is the only feature offered; it is a local here, so it outlives the instance,
    // which is freed before this function returns.
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::map };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == nullptr)
        fail (std::string ("cannot instantiate ") + uri);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* latencyProperty = lilv_new_uri (world, LV2_CORE__reportsLatency);

    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (ports), maximums (ports), defaults (ports), values (ports, 0.0f);
    // Port ranges are read as floats; a port without a default gives NaN, which the controls below
    // treat as 0.
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
    constexpr int block = 512;
    // One 512-sample buffer per channel for input and for output; the plug-in is connected to
    // these, and the samples are copied through them block by block.
    Signal inBlock (2, std::vector<float> (block)), outBlock (2, std::vector<float> (block));
    std::vector<std::vector<uint8_t>> atoms;
    int audioIn = 0, audioOut = 0, latencyPort = -1;
    const LV2_URID sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
    const LV2_URID chunkType = UridMap::map (&urids, LV2_ATOM__Chunk);

    // Reserving room for every port up front stops the atom buffers from moving as more are added,
    // because their addresses are handed to the plug-in as they are created.
    atoms.reserve (ports);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            // The first audio input or output goes to channel 0 and every later one to channel 1,
            // so a plug-in with more than two ports shares the second buffer.
            auto& channel = input ? inBlock[(size_t) std::min (audioIn++, 1)] : outBlock[(size_t) std::min (audioOut++, 1)];
            lilv_instance_connect_port (instance, i, channel.data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // Each control starts at its default, or at 0 without one; only input controls take
            // the requested values, matched by port symbol.
            values[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            if (const auto found = controls.find (symbol); input && found != controls.end())
                values[i] = found->second;
            // An output control marked as reporting latency is remembered, so its value can be
            // read after running.
            if (! input && lilv_port_has_property (plugin, port, latencyProperty))
                latencyPort = (int) i;
            lilv_instance_connect_port (instance, i, &values[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // Each atom port gets an 8192-byte buffer: an input holds an empty sequence (only its
            // body header), and an output holds a chunk that announces the whole buffer, less its
            // header, as capacity.
            atoms.emplace_back (8192, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().data());
            sequence->atom.size = input ? sizeof (LV2_Atom_Sequence_Body) : 8192 - sizeof (LV2_Atom);
            sequence->atom.type = input ? sequenceType : chunkType;
            lilv_instance_connect_port (instance, i, sequence);
        }
        else
        {
            // Ports of any other kind are connected to null.
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }
    // At least one audio input and one audio output are required; one of each is enough.
    if (audioIn < 1 || audioOut < 1)
        fail (std::string (uri) + " has no audio ports");

    lilv_instance_activate (instance);
    // The output has the same length as the input and starts zeroed.
    Limited r { Signal (2, std::vector<float> (in[0].size())), 0 };
    for (size_t pos = 0; pos < in[0].size(); pos += block)
    {
        const int n = (int) std::min<size_t> (block, in[0].size() - pos);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (in[(size_t) ch].begin() + (long) pos, in[(size_t) ch].begin() + (long) pos + n, inBlock[(size_t) ch].begin());
        for (auto& a : atoms) // outputs get their capacity back, inputs stay empty
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (a.data());
            // Any buffer that is not an empty sequence gets a full-capacity chunk back; an empty
            // sequence, which every input stays, is left alone.
            if (sequence->atom.type != sequenceType || sequence->atom.size > sizeof (LV2_Atom_Sequence_Body))
            {
                sequence->atom.size = 8192 - sizeof (LV2_Atom);
                sequence->atom.type = chunkType;
            }
        }
        // Runs the plug-in on this block's n samples, which is fewer than 512 only for the last
        // block.
        lilv_instance_run (instance, (uint32_t) n);
        // A mono output is copied into both channels, because audioOut - 1 caps the channel index.
        for (int ch = 0; ch < 2; ++ch)
            std::copy (outBlock[(size_t) std::min (ch, audioOut - 1)].begin(),
                       outBlock[(size_t) std::min (ch, audioOut - 1)].begin() + n, r.out[(size_t) ch].begin() + (long) pos);
    }
    // The reported latency is read once, after the last block; without a latency port it is
    // estimated by correlation.
    r.latency = latencyPort >= 0 ? (int) std::lround (values[(size_t) latencyPort]) : estimatedLatency (in, r.out, rate);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    // All five URI nodes are freed before the world that made them.
    for (auto* node : { audioClass, controlClass, inputClass, atomClass, latencyProperty })
        lilv_node_free (node);
    lilv_world_free (world);
    return r;
}

//==============================================================================
// The figures

double toDb (double v) { return v > 0.0 ? 20.0 * std::log10 (v) : -999.0; }

/** The output (from `latency` on) beside the input it came from. */
std::vector<float> aligned (const std::vector<float>& out, int latency)
{
    // Drops the first latency samples, so index n of the result lines up with input sample n; the
    // result is shorter than the input by the latency.
    return std::vector<float> (out.begin() + latency, out.end());
}

struct Figures
{
    // Reductions in dB, the share in per cent.
    double deepestReduction = 0.0, shareOverOneDb = 0.0;
    int flatRuns = 0, longestRun = 0;
    // Peaks start at -999, the value toDb gives for zero, so a signal with no full window reports
    // -999.
    double highDifferencePeak = -999.0;
    int highBursts = 0;
    double truePeak = -999.0;
};

Figures figuresOf (const std::vector<float>& in, const std::vector<float>& outDelayed, int latency, double rate)
{
    // Every figure uses the aligned output, and its length bounds every loop; the input is longer
    // by the latency, so in[n] stays in range.
    const auto out = aligned (outDelayed, latency);
    const size_t length = out.size();
    Figures f;

    // Gain reduction, from the level of 10 ms windows of the input that are over -40 dBFS.
    const size_t window = (size_t) (0.01 * rate);
    int windows = 0, over = 0;
    for (size_t at = 0; at + window <= length; at += window)
    {
        double inPower = 0.0, outPower = 0.0;
        for (size_t n = at; n < at + window; ++n)
        {
            inPower += (double) in[n] * in[n];
            outPower += (double) out[n] * out[n];
        }
        // Windows whose mean square is below 1e-4, that is under -40 dBFS, are left out of both
        // the deepest reduction and the share.
        if (inPower < window * 1.0e-4)
            continue;
        // The power ratio in dB with its sign flipped, so reduction is positive: an output at half
        // the input's amplitude gives about 6.0 dB. The floor keeps a silent output window finite.
        const double reduction = -10.0 * std::log10 (std::max (outPower, 1.0e-30) / inPower);
        f.deepestReduction = std::max (f.deepestReduction, reduction);
        ++windows;
        over += reduction > 1.0 ? 1 : 0;
    }
    // The per cent of counted windows reduced by more than 1 dB, or 0 when no window was loud
    // enough.
    f.shareOverOneDb = windows > 0 ? 100.0 * over / windows : 0.0;

    int run = 0;
    for (float v : out)
    {
        // A sample within 0.1 % of the ceiling counts as held at it, and any sample below that
        // restarts the run.
        run = std::abs (v) >= ceiling * 0.999f ? run + 1 : 0;
        // A run is counted once, when it reaches its fifth sample; a longer run only raises
        // longestRun.
        f.flatRuns += run == 5 ? 1 : 0;
        f.longestRun = std::max (f.longestRun, run);
    }

    // What the limiter did above 10 kHz: the difference high-passed (fourth order).
    auto highPass = juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (10000.0f, rate, 4);
    // The difference is what the limiter changed, sample by sample.
    std::vector<float> difference (length);
    for (size_t n = 0; n < length; ++n)
        difference[n] = out[n] - in[n];
    // The design returns second-order sections; running each over the whole buffer in turn, each
    // with fresh state, gives the same result as running the cascade sample by sample.
    for (auto& stage : highPass)
    {
        juce::dsp::IIR::Filter<float> filter (stage);
        for (auto& v : difference)
            v = filter.processSample (v);
    }
    for (size_t at = 0; at + window <= length; at += window)
    {
        float peak = 0.0f;
        for (size_t n = at; n < at + window; ++n)
            peak = std::max (peak, std::abs (difference[n]));
        // For each 10 ms window, the peak of the high-passed difference; windows above -60 dBFS
        // count as bursts.
        f.highDifferencePeak = std::max (f.highDifferencePeak, toDb (peak));
        f.highBursts += toDb (peak) > -60.0 ? 1 : 0;
    }

    // True peak of the aligned output from the shared measure, in dB.
    f.truePeak = toDb (corvane::measure::truePeak (out.data(), (int) out.size()));
    return f;
}

double amplitudeAt (const std::vector<float>& x, size_t from, size_t length, double hz, double rate)
{
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double p = 2.0 * M_PI * (double) n / (double) (length - 1);
        // A four-term Blackman-Harris window over the length samples; its weights are summed to
        // scale the amplitude.
        const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        // The phase uses the absolute sample index, so the result does not depend on where from
        // falls; twice the magnitude over the weight sum gives a sinusoid's peak amplitude, so a
        // sine of amplitude 0.5 at hz reads about 0.5.
        re += w * x[from + n] * std::cos (2.0 * M_PI * hz * (double) (from + n) / rate);
        im += w * x[from + n] * std::sin (2.0 * M_PI * hz * (double) (from + n) / rate);
        sum += w;
    }
    return 2.0 * std::hypot (re, im) / sum;
}

double addedDistortionDb (const std::vector<float>& in, const std::vector<float>& out, size_t from)
{
    double cross = 0.0, power = 0.0, outPower = 0.0, error = 0.0;
    for (size_t n = from; n < out.size(); ++n)
    {
        cross += (double) in[n] * out[n];
        power += (double) in[n] * in[n];
        outPower += (double) out[n] * out[n];
    }
    // g is the least-squares constant gain that best fits the input to the output from sample from
    // on.
    const double g = cross / power;
    for (size_t n = from; n < out.size(); ++n)
        error += (out[n] - g * in[n]) * (out[n] - g * in[n]);
    // The residual power against the output power in dB: a residual a hundredth of the output's
    // power reads -20 dB.
    return 10.0 * std::log10 (error / outPower);
}

void printRow (const char* signal, const char* limiter, const Figures& f, int latency, double rate, const std::string& extra)
{
    // Latency is printed in milliseconds: 48 samples at 48 kHz reads 1.00 ms.
    std::printf ("  %-22s %-9s %5.2f ms %6.1f dB %5.1f %% %5d %5d %8.1f dBFS %5d %7.2f dBTP  %s\n", signal, limiter,
                 1000.0 * latency / rate, f.deepestReduction, f.shareOverOneDb, f.flatRuns, f.longestRun,
                 f.highDifferencePeak, f.highBursts, f.truePeak, extra.c_str());
}
} // namespace

int main (int argc, char** argv)
{
    // Both folders are required; the preset, the piece and the start time are optional and
    // positional.
    if (argc < 3)
        fail ("usage: limiter-compare FACTORY_SOURCE_FOLDER SOUNDTRACK_FOLDER [PRESET [PIECE FROM]]");
    // Relative folders resolve against the working directory.
    const juce::File factorySource (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File soundtrack (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::String preset = argc > 3 ? argv[3] : "Tine Piano";
    const juce::String pieceName = argc > 4 ? argv[4] : "music009";
    // The start in seconds; atof reads text that is not a number as 0.
    const double from = argc > 5 ? std::atof (argv[5]) : 382.0;
    const auto pieceFile = soundtrack.getChildFile (pieceName + ".mid");
    if (! pieceFile.existsAsFile())
        fail ("no such piece: " + pieceFile.getFullPathName().toStdString() + " (planetblupi-music-midi)");

    // dpl takes its threshold in dB and its release in seconds, with true peak on and no added
    // gain.
    const std::map<std::string, float> dplControls { { "threshold", ceilingDb }, { "release", (float) releaseSeconds },
                                                     { "truepeak", 1.0f }, { "gain", 0.0f }, { "enable", 1.0f } };
    const char* dplStereo = "http://gareus.org/oss/lv2/dpl#stereo";
    // Calf's limiter (calf-plugins), where installed: the same ceiling (on the samples: it
    // has no true-peak mode), a look-ahead of a millisecond (Corvane's is 1.2 ms at 48 kHz), the same
    // release, its automatic release and output levelling off. Its delay is found by
    // correlation: it reports none.
    const std::map<std::string, float> calfControls { { "limit", ceiling }, { "attack", 1.0f },
                                                      { "release", (float) (1000.0 * releaseSeconds) }, { "asc", 0.0f },
                                                      { "auto_level", 0.0f }, { "oversampling", 4.0f } };
    const char* calf = "http://calf.sourceforge.net/plugins/Limiter";
    // Calf is optional and checked first; dpl is required, and without it the program ends before
    // anything is rendered.
    const bool withCalf = lv2Installed (calf);
    if (! lv2Installed (dplStereo))
        fail (std::string ("LV2 plug-in not found: ") + dplStereo + " (x42-plugins)");

    // The header columns line up with the format in printRow.
    std::printf ("  %-22s %-9s %8s %9s %7s %5s %5s %13s %5s %12s  %s\n", "signal", "limiter", "latency", "deepest",
                 ">1 dB", "flat", "long", "> 10 kHz", "bursts", "true peak", "other");

    // Runs each limiter on the same input and prints one row per limiter; the figures and the
    // extra column use only the left channel, aligned by that limiter's own latency.
    const auto compare = [&] (const char* name, const Signal& in, double rate, const std::function<std::string (const std::vector<float>&)>& extra)
    {
        std::vector<std::pair<const char*, Limited>> results;
        results.emplace_back ("Corvane", runCorvane (in, rate));
        results.emplace_back ("x42 dpl", runLv2 (in, rate, dplStereo, dplControls));
        if (withCalf)
            results.emplace_back ("Calf", runLv2 (in, rate, calf, calfControls));
        for (const auto& [limiter, r] : results)
        {
            const auto f = figuresOf (in[0], r.out[0], r.latency, rate);
            printRow (name, limiter, f, r.latency, rate, extra (aligned (r.out[0], r.latency)));
        }
    };

    const auto none = [] (const std::vector<float>&) { return std::string(); };
    // E1 and B1 in Hz.
    const double e1 = 41.2034, b1 = 61.7354;
    // Sixty seconds of the piece at 48 kHz, starting at from.
    const auto music = renderUnlimited (factorySource, preset, pieceFile, from, 60.0, 48000.0);
    compare ((pieceName + " / " + preset).toRawUTF8(), music, 48000.0, none);

    // Three seconds of E1 alone, peaking 1.1 dB over the ceiling.
    const auto lone = tones (48000.0, 3.0, { e1 }, 1.1);
    compare ("E1, 1.1 dB over", lone, 48000.0, [&] (const std::vector<float>& out)
    {
        // the second and most of the third second: the aligned output is shorter than the
        // three seconds by the limiter's latency
        const double third = toDb (amplitudeAt (out, 48000, 90000, 3.0 * e1, 48000.0) / amplitudeAt (out, 48000, 90000, e1, 48000.0));
        // The third harmonic against the fundamental, given to one decimal place.
        return "3rd " + juce::String (third, 1).toStdString() + " dBc";
    });
    // E1 with B1, a fifth above, 6.8 dB over the ceiling.
    const auto fifth = tones (48000.0, 3.0, { e1, b1 }, 6.8);
    compare ("E1 + B1, 6.8 dB over", fifth, 48000.0, [&] (const std::vector<float>& out)
    {
        // The added distortion is measured from the second second on, so the first second is left
        // out.
        return "added " + juce::String (addedDistortionDb (fifth[0], out, 48000), 1).toStdString() + " dB";
    });
    // Two seconds at 44.1 kHz, 6 dB over the ceiling in true peak.
    compare ("C7-C8 chord, 44.1 kHz", brightChord (44100.0, 2.0, 6.0), 44100.0, none);
    return 0;
}
