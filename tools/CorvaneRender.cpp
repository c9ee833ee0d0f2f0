// corvane-render: plays MIDI through the Corvane processor offline, exactly as a
// host does (prepareToPlay, then processBlock block by block), and writes a WAV.

#include "RenderPlot.h"
#include "ReferencePhrase.h"
#include "dsp/LoudnessMeter.h"
#include "plugin/CorvaneAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace
{

// Exit status for every failure, from an unknown option to a failed write: main returns it for any
// Failure, not only for usage errors.
constexpr int exitUsage = 2;

// Everything the command line asks for. parseArguments fills it, starting from the defaults below,
// and run reads it. The has* flags record whether an option was given at all, which a default
// value alone cannot show.
struct Options
{
    juce::File midiFile;
    bool hasMidi = false;
    // Resolved against the working directory when an Options is constructed, that is, when
    // parseArguments starts.
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("corvane-demo.wav");
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double tailSeconds = 3.0;
    juce::String presetArgument; // a file, or a preset's name as --list-presets shows it
    bool hasPreset = false;
    bool listPresets = false;
    // Starts at the system folders; --user-data and --common-data each replace one of the two
    // roots.
    corvane::PresetFolderRoots presetRoots = corvane::PresetFolderRoots::system();
    // Set only by --common-data. After a render without --preset, run uses it to warn when the
    // factory folder under the given root is missing.
    bool hasCommonData = false;
    juce::String phrase = "demo";
    // Lets parseArguments refuse --phrase together with --midi even when the phrase given is the
    // default "demo".
    bool hasPhrase = false;
    // Empty unless --seed is given; run then seeds the processor's noise so that repeated renders
    // match bit for bit.
    std::optional<uint64_t> seed;
    bool normalize = false;
    juce::File plotFile;
    bool hasPlot = false;
    // Bend, vibrato, swell, velocity and tuning are collected straight into the processor's own
    // settings type; playingSettingsOf replaces the tuning when a scale is given.
    corvane::PlayingSettings playing;
    // Tells playingSettingsOf to pass the --a4 pitch as the Scala reference instead of the default
    // reference.
    bool hasA4 = false;
    // An empty juce::File means the option was not given, so these are compared against
    // juce::File() instead of carrying flags.
    juce::File scaleFile, mapFile;
};

// Target of --normalize: the gain is chosen so the largest absolute sample lands at this level,
// about 0.891 of full scale.
constexpr double normalizedPeakDb = -1.0;

const char* const helpText =
    "Usage: corvane-render [options]\n"
    "Renders MIDI through the Corvane synthesiser into a WAV file.\n"
    "\n"
    "  --midi FILE       Standard MIDI File to play (all tracks merged, tempo map honoured);\n"
    "                    without it a built-in phrase is played (see --phrase)\n"
    "  --phrase NAME     the built-in phrase: demo (about ten seconds of chords and melody,\n"
    "                    the default), level (the phrase the factory banks are levelled on:\n"
    "                    a chord, a melody, a low and a high note) or chord (ten notes from\n"
    "                    C2 to E5, the factory banks' headroom check)\n"
    "  --out FILE.wav    output WAV path, ending in .wav (default: corvane-demo.wav)\n"
    "  --rate HZ         sample rate in whole hertz, 22050 to 192000 (default: 48000)\n"
    "  --block N         block size in samples, 1 to 8192 (default: 512)\n"
    "  --mono            render one channel instead of two\n"
    "  --tail SECONDS    time rendered after the last note ends, 0 to 60 (default: 3)\n"
    "  --preset PRESET   play this preset instead of the start-up sound: a .corvanepreset\n"
    "                    file, or a preset's name as --list-presets shows it (\"Chorale\",\n"
    "                    or \"Organ/Chorale\" to name its bank as well)\n"
    "  --list-presets    print the preset banks and presets found, with their folders, and exit\n"
    "  --user-data DIR   look for user presets under DIR/Ostrevall/Corvane instead of the\n"
    "                    user's application-data folder\n"
    "  --common-data DIR look for factory presets under DIR/Ostrevall/Corvane instead of the\n"
    "                    all-users application-data folder\n"
    "  --seed N          seed the oscillators' noise (a whole number, 0 to 18446744073709551615):\n"
    "                    the same seed and options give the same file, bit for bit; without\n"
    "                    it every render differs slightly, as in the plug-in\n"
    "  --normalize       scale the render so that its peak is -1 dBFS\n"
    "  --plot FILE.png   also draw the render: each channel's waveform with its peak, the\n"
    "                    loudness over time with the integrated loudness, and a spectrogram\n"
    "  --bend-up N       pitch-bend range upwards, 0 to 24 semitones (default: 2)\n"
    "  --bend-down N     pitch-bend range downwards, 0 to 24 semitones (default: 2)\n"
    "  --wheel-vibrato N vibrato depth at the full modulation wheel (CC 1), 0 to 100 cents\n"
    "                    (default: 50)\n"
    "  --aftertouch-vibrato N\n"
    "                    vibrato depth at full channel pressure, 0 to 100 cents (default: 0)\n"
    "  --swell-darkens   the expression pedal (CC 11) also darkens the tone as it closes\n"
    "  --velocity N      velocity sensitivity of the level, 0 to 100 % (default: 0, every\n"
    "                    note at the same level)\n"
    "  --a4 HZ           the pitch of A4, 220 to 880 Hz (default: 440); with --scl, the\n"
    "                    reference of a scale played without a keyboard map\n"
    "  --scl FILE        play the keys in this Scala scale (.scl)\n"
    "  --kbm FILE        lay the scale over the keys with this Scala keyboard map (.kbm);\n"
    "                    needs --scl\n"
    "  --help            show this text\n"
    "\n"
    "The summary line gives the duration, peak and RMS level (dBFS), the integrated\n"
    "loudness (LUFS, ITU-R BS.1770) and, when the peak is above full scale, how many\n"
    "samples were clipped in the WAV file (\"clipped: N samples\"; the file is written all\n"
    "the same).\n";

// The exception behind every error. It carries one line, which main prints after the program name
// before returning exitUsage.
struct Failure
{
    juce::String message;
};

/** Thrown once the help text has been printed: nothing else to do. */
struct HelpShown
{
};

/** Ends the run with one error line and exit status 2; unwinding removes any temporary file. */
[[noreturn]] void fail (const juce::String& message)
{
    // Throwing instead of exiting lets destructors run, so the juce::TemporaryFile in run removes
    // its partial file.
    throw Failure { message };
}

// Parses the whole string or nothing: after trimming, strtod must consume every character. So
// "12abc" and "" give no value, and infinities and NaN are refused. Example: " 48000 " trims to
// "48000" and gives 48000.0.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (t.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

/** A number within [lo, hi]; what is wrong with it otherwise, naming the value. */
double parseRanged (const juce::String& what, const juce::String& text, double lo, double hi, const juce::String& unit,
                    bool whole)
{
    // The checks run in order: is it a number, is it whole, is it in range. The first one that
    // fails ends the run. Example: --rate 44100.5 parses as a number, then fails with "sample rate
    // must be a whole number of Hz: 44100.5".
    const auto v = parseNumber (text);
    if (! v)
        fail (what + " is not a number: " + text);
    if (whole && *v != std::floor (*v))
        fail (what + " must be a whole number" + (unit.isEmpty() ? juce::String() : " of " + unit) + ": " + text);
    if (*v < lo || *v > hi)
        fail (what + " out of range (" + juce::String (lo, 0) + " to " + juce::String (hi, 0)
              + (unit.isEmpty() ? juce::String() : " " + unit) + "): " + text);
    return *v;
}

// Accepts digits only, so a sign, a decimal point or an inner space is refused before strtoull
// sees the text. The only remaining failure is a value above 2^64-1.
uint64_t parseSeed (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789"))
        fail ("seed is not a whole number from 0 to 18446744073709551615: " + text);
    // strtoull sets errno only on failure, so a stale ERANGE left from earlier would otherwise
    // reject a valid seed.
    errno = 0;
    const auto v = std::strtoull (t.toRawUTF8(), nullptr, 10);
    if (errno == ERANGE)
        fail ("seed out of range (0 to 18446744073709551615): " + text);
    return (uint64_t) v;
}

// One pass over the arguments, with each option taking its value through the value lambda. A
// repeated option overwrites the earlier one. Rules that join two options are checked after the
// loop, so their order on the command line does not matter.
Options parseArguments (const juce::StringArray& args)
{
    Options o;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Advances i past the value it returns, so the loop's ++i then lands on the next option.
        // An option in last place with no value fails here.
        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail ("option " + a + " needs a value");
            return args[++i];
        };

        // Help is printed and ends the run through HelpShown at once. An invalid option earlier on
        // the line has already failed; later options are never looked at.
        if (a == "--help" || a == "-h")
        {
            std::fputs (helpText, stdout);
            throw HelpShown {};
        }
        else if (a == "--midi")
        {
            // Relative paths are taken from the working directory. Whether the file exists is
            // checked only when loadMidiFile reads it.
            o.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
            o.hasMidi = true;
        }
        else if (a == "--out")
        {
            const auto path = value();
            if (path.isEmpty())
                fail ("the output path is empty");
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            // The file is a WAV file whatever it is called: a name that says otherwise
            // (x.mp3) would mislead whoever opens it.
            if (! o.output.getFileName().endsWithIgnoreCase (".wav"))
                fail ("the output file must end in .wav (a WAV file is written): " + path);
        }
        else if (a == "--bend-up")
        {
            // value() is evaluated as an argument before parseRanged runs, so the value is
            // consumed even when the check then fails.
            o.playing.bendUpSemitones = (float) parseRanged ("bend up", value(), 0.0, 24.0, "semitones", false);
        }
        else if (a == "--bend-down")
        {
            o.playing.bendDownSemitones = (float) parseRanged ("bend down", value(), 0.0, 24.0, "semitones", false);
        }
        else if (a == "--wheel-vibrato")
        {
            o.playing.wheelVibratoCents = (float) parseRanged ("wheel vibrato", value(), 0.0, 100.0, "cents", false);
        }
        else if (a == "--aftertouch-vibrato")
        {
            o.playing.aftertouchVibratoCents = (float) parseRanged ("aftertouch vibrato", value(), 0.0, 100.0, "cents", false);
        }
        else if (a == "--swell-darkens")
        {
            o.playing.swellDarkens = true;
        }
        else if (a == "--velocity")
        {
            // Stored as a fraction: --velocity 75 gives 0.75.
            o.playing.velocitySensitivity = (float) (parseRanged ("velocity sensitivity", value(), 0.0, 100.0, "%", false) / 100.0);
        }
        else if (a == "--a4")
        {
            // Each --a4 replaces the whole tuning with equal temperament at that pitch. A --scl
            // scale later replaces that tuning in playingSettingsOf, keeping only this reference
            // pitch through hasA4.
            o.playing.tuning = corvane::KeyboardTuning::equalTemperament (parseRanged ("A4", value(), 220.0, 880.0, "Hz", false));
            o.hasA4 = true;
        }
        else if (a == "--scl" || a == "--kbm")
        {
            // One branch serves both options; the conditional assignment below picks the field,
            // and existence is checked later by readScalaFile.
            const auto path = value();
            if (path.isEmpty())
                fail ("the " + juce::String (a == "--scl" ? "scale" : "keyboard map") + " path is empty");
            (a == "--scl" ? o.scaleFile : o.mapFile) = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
        else if (a == "--rate")
        {
            // WAV headers hold whole hertz; a fractional rate would be written as another.
            o.sampleRate = parseRanged ("sample rate", value(), 22050.0, 192000.0, "Hz", true);
        }
        else if (a == "--block")
        {
            // Whole samples only; --block 0 or 8193 fails the range check.
            o.blockSize = (int) parseRanged ("block size", value(), 1.0, 8192.0, "samples", true);
        }
        else if (a == "--mono")
        {
            o.channels = 1;
        }
        else if (a == "--tail")
        {
            // Fractions are allowed here, unlike --rate and --block.
            o.tailSeconds = parseRanged ("tail", value(), 0.0, 60.0, "seconds", false);
        }
        else if (a == "--phrase")
        {
            o.phrase = value();
            o.hasPhrase = true;
            // Names are matched exactly, case included. builtInPhrase depends on this check, since
            // any other name falls through to the demo phrase there.
            if (o.phrase != "demo" && o.phrase != "level" && o.phrase != "chord")
                fail ("unknown phrase " + o.phrase + " (demo, level or chord)");
        }
        else if (a == "--seed")
        {
            o.seed = parseSeed (value());
        }
        else if (a == "--normalize")
        {
            o.normalize = true;
        }
        else if (a == "--plot")
        {
            const auto path = value();
            if (path.isEmpty())
                fail ("the plot path is empty");
            // Only the path is recorded here; run checks its folder before rendering.
            o.plotFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            o.hasPlot = true;
        }
        else if (a == "--preset")
        {
            o.presetArgument = value();
            // Only emptiness is checked here. resolvePreset decides later whether the text is a
            // file or a preset name.
            if (o.presetArgument.isEmpty())
                fail ("the preset is empty (a .corvanepreset file or a name from --list-presets)");
            o.hasPreset = true;
        }
        else if (a == "--list-presets")
        {
            o.listPresets = true;
        }
        else if (a == "--user-data")
        {
            // Only the user root changes, so no flag is needed: the missing-folder warning
            // concerns the factory root alone.
            o.presetRoots.userData = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        }
        else if (a == "--common-data")
        {
            o.presetRoots.commonData = juce::File::getCurrentWorkingDirectory().getChildFile (value());
            o.hasCommonData = true;
        }
        else
        {
            fail ("unknown option " + a + " (see --help)");
        }
    }

    // The phrase is checked through hasPhrase, not its value, so an explicit "--phrase demo" still
    // conflicts with --midi.
    if (o.hasMidi && o.hasPhrase)
        fail ("--midi and --phrase both choose what is played: give one of them");
    // --scl without --kbm is allowed; only a map without a scale is refused.
    if (o.mapFile != juce::File() && o.scaleFile == juce::File())
        fail ("--kbm needs --scl: a keyboard map lays a scale over the keys");

    return o;
}

/** A note sequence with times in seconds. */
juce::MidiMessageSequence loadMidiFile (const juce::File& file)
{
    // Existence is checked first so that a missing file gets its own message rather than "not
    // readable".
    if (! file.existsAsFile())
        fail ("MIDI file not found: " + file.getFullPathName());

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    // A file that does not parse, has time format zero or has no tracks is refused with one
    // message.
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() == 0 || midi.getNumTracks() == 0)
        fail ("not a readable Standard MIDI File: " + file.getFullPathName());

    // SMPTE time formats are negative; ticks per quarter note positive. Both convert.
    midi.convertTimestampTicksToSeconds();

    // Tracks are merged after the conversion, so every timestamp is already in seconds.
    // updateMatchedPairs then links each note-on to its note-off across the merged events.
    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);
    merged.updateMatchedPairs();
    return merged;
}

/** About ten seconds at 96 bpm: four bars of seventh chords with a melody above. */
juce::MidiMessageSequence demoPhrase()
{
    juce::MidiMessageSequence seq;
    // One beat at 96 bpm is 0.625 s; four bars of four beats make 16 beats, or 10 s.
    const double beat = 60.0 / 96.0;

    // Each note-off is placed 10 ms before the note's nominal end, so a note repeated on the next
    // beat is released before it is struck again. Example: a chord note from beat 4 lasting 4
    // beats ends at 8 × 0.625 - 0.01 = 4.99 s.
    const auto note = [&seq, beat] (int number, double startBeat, double lengthBeats, int velocity = 100)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, number, (juce::uint8) velocity), startBeat * beat);
        seq.addEvent (juce::MidiMessage::noteOff (1, number), (startBeat + lengthBeats) * beat - 0.01);
    };

    // MIDI note numbers, one row per bar; each row sounds for the whole bar on channel 1 at
    // velocity 90.
    const int chords[4][4] = {
        { 48, 55, 59, 64 }, // Cmaj7
        { 45, 52, 55, 60 }, // Am7
        { 41, 48, 52, 57 }, // Fmaj7
        { 43, 50, 53, 59 }, // G7
    };
    for (int bar = 0; bar < 4; ++bar)
        for (int n : chords[bar])
            note (n, bar * 4.0, 4.0, 90);

    struct Step { int note; double start, length; };
    // Each step gives a note, its start beat and its length in beats; velocity 110 sets the melody
    // above the chords.
    const Step melody[] = {
        { 76, 0.0, 1.5 }, { 74, 1.5, 0.5 }, { 72, 2.0, 1.0 }, { 71, 3.0, 1.0 },
        { 72, 4.0, 1.5 }, { 76, 5.5, 0.5 }, { 79, 6.0, 2.0 },
        { 81, 8.0, 1.0 }, { 79, 9.0, 0.5 }, { 77, 9.5, 0.5 }, { 76, 10.0, 2.0 },
        { 74, 12.0, 1.0 }, { 71, 13.0, 1.0 }, { 72, 14.0, 2.0 },
    };
    for (const auto& s : melody)
        note (s.note, s.start, s.length, 110);

    // Events were added in two separate passes, chords then melody, so they are sorted by time
    // before the render walks them in order.
    seq.sort();
    seq.updateMatchedPairs();
    return seq;
}

/** One of the phrases the factory banks are levelled on. */
template <size_t N>
juce::MidiMessageSequence referencePhrase (const corvane::reference::PhraseNote (&notes)[N])
{
    // Times are already in seconds here, with no gap before each note-off, and every note takes
    // the same reference velocity.
    juce::MidiMessageSequence seq;
    for (const auto& n : notes)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) corvane::reference::referenceVelocity), n.start);
        seq.addEvent (juce::MidiMessage::noteOff (1, n.note), n.start + n.length);
    }
    seq.sort();
    seq.updateMatchedPairs();
    return seq;
}

// Only "level" and "chord" are told apart; every other name gives the demo phrase.
juce::MidiMessageSequence builtInPhrase (const juce::String& name)
{
    if (name == "level")
        return referencePhrase (corvane::reference::levelPhrase);
    if (name == "chord")
        return referencePhrase (corvane::reference::headroomChord);
    return demoPhrase();
}

// Shows render progress on stderr. On a terminal it draws a 40-character bar, redrawn in place
// with a carriage return; otherwise it prints a line at multiples of 25 %. An update that does not
// change the whole percentage prints nothing.
class Progress
{
public:
    explicit Progress (bool terminal) : isTerminal (terminal) {}

    void update (double fraction)
    {
        // Truncates toward zero and clamps to 0..100. Example: fraction 0.376 gives 37 %, and 37 ×
        // 40 / 100 fills 14 of the 40 characters.
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (percent == lastPercent)
            return;
        lastPercent = percent;

        if (isTerminal)
        {
            constexpr int width = 40;
            const int filled = percent * width / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (width - filled), '.').c_str(), percent);
            std::fflush (stderr);
        }
        else if (percent % 25 == 0)
        {
            // Printed only when the whole percentage lands exactly on a multiple of 25, so a log
            // gets at most five lines.
            std::fprintf (stderr, "rendered %d%%\n", percent);
        }
    }

    // Ends the bar's line so that the summary starts on a line of its own.
    void finish()
    {
        if (isTerminal)
            std::fputs ("\n", stderr);
    }

private:
    bool isTerminal;
    // Starts at -1 so that the first update always prints, even at 0 %.
    int lastPercent = -1;
};

// Silence gives minus infinity instead of calling log10(0). Example: a gain of 0.5 gives about
// -6.0 dB.
double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity(); }

/** Peak, clipped samples (beyond full scale), RMS and loudness of a render. */
struct Stats
{
    // The loudness meter is built with the render's rate and channel count, so Stats must be
    // created after both are known.
    Stats (double sampleRate, int channels) : meter (sampleRate, channels), numChannels (channels) {}

    // Feeds the loudness meter, then adds peak, clip count and squares over the first n samples of
    // every channel. count adds frames, not channel samples.
    void add (const juce::AudioBuffer<float>& b, int n)
    {
        meter.process (b.getArrayOfReadPointers(), n);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* d = b.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const double a = std::abs ((double) d[i]);
                peak = juce::jmax (peak, a);
                // A sample counts as clipped only when its magnitude is strictly above 1.0; a
                // sample exactly at full scale does not.
                clipped += a > 1.0 ? 1 : 0;
                sumSquares += a * a;
            }
        }
        count += n;
    }

    // RMS over all channels together: the sum of squares divided by frames times channels.
    // Example: two channels of 48000 frames at a constant 0.5 give sqrt(0.25 × 96000 / 96000) =
    // 0.5, about -6.0 dBFS.
    double rms() const { return count > 0 ? std::sqrt (sumSquares / ((double) count * numChannels)) : 0.0; }
    double lufs() const { return meter.getIntegratedLufs(); }

    corvane::LoudnessMeter meter;
    int numChannels;
    double peak = 0.0, sumSquares = 0.0;
    // 64-bit counters, so long renders do not overflow them.
    juce::int64 clipped = 0, count = 0;
};

/** Where the factory banks are looked for: the all-users folder's
    Ostrevall/Corvane/Factory Presets. */
juce::File expectedFactoryFolder (const Options& o, const corvane::PresetLibrary& library)
{
    // Built from the configured roots, not from what the library scanned, so it names the folder
    // even when that folder does not exist.
    return o.presetRoots.commonData.getChildFile (corvane::PresetFolders::companyFolderName)
        .getChildFile (library.folders.name)
        .getChildFile (library.factoryFolderName);
}

/** The file --preset names: an existing file as given; otherwise, unless it looks like
    a file (a path ending in the preset extension), a preset of the library named as
    --list-presets shows it, "Name" or "Bank/Name". Fails with one line saying what to
    give instead. A built-in factory preset gives no file but its payload in builtInPayload. */
juce::File resolvePreset (const juce::String& argument, const corvane::PresetLibrary& library,
                          juce::MemoryBlock& builtInPayload)
{
    // An existing file wins over any preset name, so a file in the working directory shadows a
    // preset with the same name.
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    if (asFile.existsAsFile())
        return asFile;

    if (asFile.isDirectory())
        fail ("the preset is a folder, not a preset file: " + asFile.getFullPathName());

    // A missing path ending in the preset extension is reported as a missing file; it is not
    // looked up as a name.
    const auto extension = "." + library.extension;
    if (argument.endsWithIgnoreCase (extension))
        fail ("preset file not found: " + asFile.getFullPathName()
              + " (to play a preset by name, give it as --list-presets shows it)");

    // Only the last slash splits bank from preset, so "A/B/C" looks for preset "C" in a bank named
    // "A/B".
    const bool withBank = argument.containsChar ('/');
    const auto bankName = withBank ? argument.upToLastOccurrenceOf ("/", false, false) : juce::String();
    const auto presetName = withBank ? argument.fromLastOccurrenceOf ("/", false, false) : argument;

    // Exact names first; a name that only differs in case counts when it is the only one.
    for (const bool ignoringCase : { false, true })
    {
        // Reset on each pass. The case-insensitive pass runs only when the exact pass found no
        // match, since any match there returns or fails.
        juce::StringArray found;
        juce::String path;
        int foundBank = -1, foundPreset = -1;
        for (const auto& bank : library.banks)
        {
            // With no bank given, every bank is searched, so the same preset name in two banks
            // makes the name ambiguous.
            if (withBank && (ignoringCase ? ! bank.name.equalsIgnoreCase (bankName) : bank.name != bankName))
                continue;
            for (const auto& p : bank.presets)
                if (ignoringCase ? p.name.equalsIgnoreCase (presetName) : p.name == presetName)
                {
                    // These labels are used only in the message when more than one preset matches.
                    found.add (bank.name + "/" + p.name);
                    path = p.path;
                    foundBank = p.bankIndex;
                    foundPreset = p.presetIndex;
                }
        }

        // A unique match returns at once. Example: "chorale", with only "Chorale" in the library,
        // finds nothing on the exact pass and matches on the second.
        if (found.size() == 1)
        {
            // A factory preset built into the plug-in has no file: its bytes come from the library.
            if (library.banks[(size_t) foundBank].builtIn)
            {
                // If the built-in payload cannot be loaded, the preset's path is returned instead,
                // and run's read of that file decides whether it is usable.
                if (auto payload = library.loadPresetPayload (foundBank, foundPreset))
                {
                    builtInPayload = std::move (*payload);
                    // An empty File tells run to use builtInPayload instead of reading a file.
                    return {};
                }
            }
            return juce::File (path);
        }
        if (found.size() > 1)
            fail ("more than one preset is called \"" + argument + "\" (" + found.joinIntoString (", ")
                  + "): give one of these");
    }

    // Reached only when neither pass found any match.
    fail ("no preset file or preset named \"" + argument + "\" (use --list-presets to see the names)");
}

/** Prints what the preset library finds: its folders, every bank with its folder
    and presets, and whether the start-up preset is there. */
int listPresets (const Options& o)
{
    // A library of its own over the given roots, separate from any processor. builtInFactoryBanks
    // is set so that banks compiled into the plug-in appear as the plug-in lists them.
    corvane::PresetLibrary library (o.presetRoots);
    library.builtInFactoryBanks = true; // as the plug-in lists them
    library.rescan();

    // Appends "  (missing)" to a folder that is absent; a present folder gets no note.
    const auto folderNote = [] (const juce::File& f) { return f.isDirectory() ? juce::String() : juce::String ("  (missing)"); };

    // The library stops at the company folder when that is missing; name the folder
    // the presets would have to be in, not the stub.
    std::printf ("factory presets: %s%s\n", expectedFactoryFolder (o, library).getFullPathName().toRawUTF8(),
                 folderNote (expectedFactoryFolder (o, library)).toRawUTF8());
    std::printf ("user presets:    %s%s\n", library.userRoot().getFullPathName().toRawUTF8(),
                 folderNote (library.userRoot()).toRawUTF8());

    int count = 0;
    // Indexed loop, because bankFolder takes the bank's index rather than the bank.
    for (int b = 0; b < (int) library.banks.size(); ++b)
    {
        const auto& bank = library.banks[(size_t) b];
        const auto folder = library.bankFolder (b);
        std::printf ("\n%s bank \"%s\": %s\n", bank.isUser ? "user" : "factory", bank.name.toRawUTF8(),
                     bank.builtIn ? "built into the plug-in (no factory folder installed)"
                                  : (folder.getFullPathName() + folderNote (folder)).toRawUTF8());

        for (const auto& preset : bank.presets)
            std::printf ("  %-28s %s\n", preset.name.toRawUTF8(),
                         bank.builtIn ? "" : juce::File (preset.path).getFileName().toRawUTF8());

        // A bank without presets still gets its header, followed by this note.
        if (bank.presets.empty())
            std::printf ("  (no presets)\n");

        count += (int) bank.presets.size();
    }

    // Files that carry the preset extension but were refused, each with its reason.
    std::printf ("\nskipped:\n");
    // The library keeps refused files per bank; here they are listed across all banks together
    // under one heading.
    int skipped = 0;
    for (const auto& bank : library.banks)
        for (const auto& file : bank.skipped)
        {
            std::printf ("  %s: %s\n", file.path.toRawUTF8(), file.reason.toRawUTF8());
            ++skipped;
        }
    if (skipped == 0)
        std::printf ("  (none)\n");

    // selectByName moves the library's current preset. That is why library.current is read for the
    // path afterwards, and only when the selection succeeded.
    const bool startup = library.selectByName (corvane::PresetLibrary::startupBankName, corvane::PresetLibrary::startupPresetName);
    std::printf ("\n%d presets in %d banks; start-up preset \"%s\" of bank \"%s\": %s\n", count,
                 (int) library.banks.size(), corvane::PresetLibrary::startupPresetName,
                 corvane::PresetLibrary::startupBankName,
                 ! startup ? "not found, the built-in default sound is used"
                 : library.banks[(size_t) library.current.bankIndex].builtIn ? "built in"
                                                                             : library.current.path.toRawUTF8());
    return 0;
}

/** A Scala file's text; what is wrong with it otherwise. */
juce::String readScalaFile (const juce::File& file, const char* what)
{
    // The size is checked before loading, so a file over 1 MB is never read into memory.
    if (! file.existsAsFile())
        fail (juce::String (what) + " not found: " + file.getFullPathName());
    if (file.getSize() > 1024 * 1024)
        fail (juce::String (what) + " is too large (more than 1 MB) to be a Scala file: " + file.getFullPathName());
    juce::MemoryBlock bytes;
    juce::String text;
    // textFromBytes decides whether the bytes are text. A failed load and a non-text file give the
    // same message.
    if (! file.loadFileAsData (bytes) || ! corvane::KeyboardTuning::textFromBytes (bytes.getData(), bytes.getSize(), text))
        fail (juce::String (what) + " is not a text file: " + file.getFullPathName());
    return text;
}

/** The playing settings the options ask for, with the tuning read from the Scala files. */
corvane::PlayingSettings playingSettingsOf (const Options& o)
{
    // Without --scl the options' settings are returned unchanged, keeping any --a4 equal
    // temperament.
    auto settings = o.playing;
    if (o.scaleFile == juce::File())
        return settings;

    const auto scale = readScalaFile (o.scaleFile, "Scala scale");
    const auto map = o.mapFile == juce::File() ? juce::String() : readScalaFile (o.mapFile, "Scala keyboard map");
    corvane::KeyboardTuning tuning;
    // The reference is the --a4 pitch when one was given, and the library's default otherwise. The
    // file names are passed so the reader can name them in its messages.
    const auto read = corvane::KeyboardTuning::fromScala (scale, o.scaleFile.getFileName(), map,
                                                         o.mapFile == juce::File() ? juce::String() : o.mapFile.getFileName(),
                                                         o.hasA4 ? o.playing.tuning.getReferenceHz()
                                                                 : corvane::KeyboardTuning::defaultReferenceHz,
                                                         tuning);
    if (read.failed())
    {
        // The reader's message names the file it was given; an error of its own names it here.
        const auto message = read.getErrorMessage();
        // If the reader's message already contains either file's name, it is printed as it is;
        // otherwise the scale's name is put in front, so every error names a file.
        const bool named = message.contains (o.scaleFile.getFileName())
                        || (o.mapFile != juce::File() && message.contains (o.mapFile.getFileName()));
        fail (named ? message : o.scaleFile.getFileName() + ": " + message);
    }
    settings.tuning = tuning;
    return settings;
}

// Order matters. The notes are loaded, the processor is built, preset, seed and playing settings
// are applied, and every output path is checked. Only then does rendering start, so a bad path
// fails before any audio is computed.
int run (const Options& o)
{
    if (o.listPresets)
        return listPresets (o);

    // The MIDI file is read before the processor is built, so a bad file fails before that work is
    // done.
    const auto sequence = o.hasMidi ? loadMidiFile (o.midiFile) : builtInPhrase (o.phrase);

    corvane::CorvaneAudioProcessor processor (o.presetRoots);

    if (o.hasPreset)
    {
        juce::MemoryBlock builtIn;
        // Names are looked up in the processor's own library, which scanned the roots given by the
        // options.
        const auto presetFile = resolvePreset (o.presetArgument, processor.presetLibrary, builtIn);

        // The same guards and header check as the preset library's own reads.
        const auto payload = presetFile == juce::File() ? std::make_unique<juce::MemoryBlock> (builtIn)
                                                        : processor.presetLibrary.readPresetFile (presetFile);
        // readPresetFile returns null for any file it refuses; the message lists the kinds of
        // refusal it can mean.
        if (payload == nullptr)
            fail ("not a usable Corvane preset (unreadable, too large, or wrong size or header): "
                  + presetFile.getFullPathName());

        // The preset is loaded first, so the seed and playing settings below are applied on top of
        // whatever state it restored.
        processor.readState (payload->getData(), (int) payload->getSize(), true);
    }

    if (o.seed)
        processor.seedNoiseGenerators (*o.seed);

    processor.setPlayingSettings (playingSettingsOf (o));

    const auto outDir = o.output.getParentDirectory();
    // Both output checks come before the temporary file is made beside the target, so that file's
    // folder is known to exist.
    if (o.output.isDirectory())
        fail ("the output path is a folder: " + o.output.getFullPathName());
    if (! outDir.isDirectory())
        fail ("the output folder does not exist: " + outDir.getFullPathName());
    // The plot's folder is checked now, before rendering, although the PNG is written only after
    // the WAV.
    if (o.hasPlot && (o.plotFile.isDirectory() || ! o.plotFile.getParentDirectory().isDirectory()))
        fail ("the plot cannot be written there: " + o.plotFile.getFullPathName());

    // Written beside the target and moved over it only when complete, so that a
    // failure never leaves a partial file behind.
    juce::TemporaryFile temp (o.output);
    std::unique_ptr<juce::OutputStream> stream (temp.getFile().createOutputStream().release());
    if (stream == nullptr)
        fail ("cannot write to " + o.output.getFullPathName());

    // A 24-bit WAV at the chosen rate and channel count, with no metadata.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), o.sampleRate, (unsigned int) o.channels, 24, {}, 0));
    if (writer == nullptr)
        fail ("cannot create a WAV writer for " + o.output.getFullPathName());
    // The writer was created with this stream and deletes it, so the unique_ptr lets go to avoid a
    // second delete. If the writer could not be created, fail left ownership with the unique_ptr,
    // which deletes it.
    stream.release(); // now owned by the writer

    // No inputs, and the output channels and block size a host would declare, set before
    // prepareToPlay.
    processor.setPlayConfigDetails (0, o.channels, o.sampleRate, o.blockSize);
    processor.prepareToPlay (o.sampleRate, o.blockSize);

    // An empty sequence renders only the tail.
    const double lastTime = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
    // Example: a last event at 10 s, a 3 s tail and 48000 Hz give ceil(13 × 48000) = 624000
    // samples.
    const auto totalSamples = (juce::int64) std::ceil ((lastTime + o.tailSeconds) * o.sampleRate);

    // Normalising and plotting need the whole render before anything is written.
    const bool keepAll = o.normalize || o.hasPlot;
    // AudioBuffer sizes are int, so a kept render must fit in 2147483647 samples, about 12.4 hours
    // at 48000 Hz.
    if (keepAll && totalSamples > (juce::int64) std::numeric_limits<int>::max())
        fail ("the render is too long to normalize or plot");
    // Zero-length when nothing is kept, so a streaming render holds only one block in memory.
    juce::AudioBuffer<float> whole (o.channels, keepAll ? (int) totalSamples : 0);

    juce::AudioBuffer<float> buffer (o.channels, o.blockSize);
    juce::MidiBuffer midi;
    // Whether stderr is a terminal picks the redrawn bar over plain progress lines.
    Progress progress (isatty (fileno (stderr)) != 0);

    // Figures of what is written (after normalising), taken before the 24-bit
    // format clips every sample beyond full scale.
    Stats stats (o.sampleRate, o.channels);
    // Index of the first event not yet sent; the sequence is walked once, in time order.
    int nextEvent = 0;
    const auto started = std::chrono::steady_clock::now();

    // The processor's output runs its latency behind the MIDI (the output limiter's
    // look-ahead and the oversampling filters): render that much longer and leave out
    // the start, so that the file lines up with the MIDI as a compensating host's would.
    const int latency = juce::jmax (0, processor.getLatencySamples());
    // Example: a latency of 64 samples and 624000 wanted samples give 624064 rendered, and the
    // first 64 are dropped.
    const juce::int64 renderedSamples = totalSamples + latency;
    juce::int64 written = 0;

    for (juce::int64 pos = 0; pos < renderedSamples; pos += o.blockSize)
    {
        // The last block may be shorter. Example: 624064 samples in blocks of 512 give 1218 full
        // blocks and one of 448.
        const int n = (int) juce::jmin ((juce::int64) o.blockSize, renderedSamples - pos);
        // Resizes without keeping or clearing the contents and without reallocating when
        // shrinking, so the short last block allocates nothing.
        buffer.setSize (o.channels, n, false, false, true);
        midi.clear();

        // Timestamps are rounded to the nearest sample. Events are taken until one falls at or
        // after this block's end, and each is placed at its offset within the block; an offset
        // below zero is clamped to 0.
        while (nextEvent < sequence.getNumEvents())
        {
            const auto& msg = sequence.getEventPointer (nextEvent)->message;
            const auto at = (juce::int64) std::llround (msg.getTimeStamp() * o.sampleRate);
            if (at >= pos + n)
                break;
            midi.addEvent (msg, (int) juce::jmax ((juce::int64) 0, at - pos));
            ++nextEvent;
        }

        processor.processBlock (buffer, midi);
        // Between blocks, as a host's message thread would: a program change into a user
        // bank loads its preset from disk (factory programs are loaded by the block itself).
        processor.getProgramSelector().applyPending();

        // How much of this block is still latency. Example: with a latency of 600 and blocks of
        // 512, block 0 skips 512 and keeps none, block 512 skips 88 and keeps 424, and later
        // blocks skip nothing.
        const int skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, (juce::int64) latency - pos);
        const int keep = n - skip;
        if (keep > 0)
        {
            // Refers to the kept part of buffer's channels, starting at skip, without copying.
            juce::AudioBuffer<float> kept (buffer.getArrayOfWritePointers(), o.channels, skip, keep);
            if (keepAll)
            {
                // written is the position in whole where this block's kept samples go.
                for (int ch = 0; ch < o.channels; ++ch)
                    whole.copyFrom (ch, (int) written, kept, ch, 0, keep);
            }
            else
            {
                // Streaming path: figures and writing proceed block by block, and nothing is held
                // afterwards.
                stats.add (kept, keep);
                if (! writer->writeFromAudioSampleBuffer (kept, 0, keep))
                    fail ("writing failed: " + o.output.getFullPathName());
            }
            written += keep;
        }

        // Progress counts rendered samples, latency included, so it reaches 100 % on the last
        // block.
        progress.update ((double) (pos + n) / (double) renderedSamples);
    }

    // Wall-clock time of the render loop only; normalising, writing a kept render and the plot
    // come after it.
    const double cpuSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    progress.finish();

    double gainDb = 0.0;
    if (o.normalize)
    {
        // The peak is taken across all channels, so every channel gets the same gain.
        const float peak = whole.getMagnitude (0, whole.getNumSamples());
        // Silence is left untouched and reported as +0.0 dB.
        if (peak > 0.0f)
        {
            // Example: a peak of 1.2 gives a gain of 0.891 / 1.2 ≈ 0.743, about -2.6 dB. A quiet
            // render is raised the same way.
            const auto gain = (float) (juce::Decibels::decibelsToGain (normalizedPeakDb) / peak);
            whole.applyGain (gain);
            gainDb = toDb (gain);
        }
    }

    if (keepAll)
    {
        // Figures are taken after normalising, so the summary reports what is written.
        stats.add (whole, whole.getNumSamples());
        if (! writer->writeFromAudioSampleBuffer (whole, 0, whole.getNumSamples()))
            fail ("writing failed: " + o.output.getFullPathName());
    }

    // Resetting the writer completes the WAV and closes the stream before the temporary file
    // replaces the target.
    writer.reset();
    if (! temp.overwriteTargetFileWithTemporary())
        fail ("cannot write to " + o.output.getFullPathName());

    // The duration excludes the dropped latency, matching the samples written.
    const double duration = (double) totalSamples / o.sampleRate;
    juce::String line;
    line << o.output.getFullPathName() << ": " << juce::String (duration, 2) << " s of audio, peak "
         << juce::String (toDb (stats.peak), 1) << " dBFS";
    if (stats.clipped > 0)
        line << " (clipped: " << juce::String (stats.clipped) << " samples)";
    line << ", RMS " << juce::String (toDb (stats.rms()), 1) << " dBFS, loudness ";
    // Loudness at or below the meter's silence level is shown as -inf.
    line << (stats.lufs() > corvane::LoudnessMeter::silenceLufs ? juce::String (stats.lufs(), 1) : juce::String ("-inf"))
         << " LUFS";
    if (o.normalize)
        line << ", normalized by " << (gainDb >= 0.0 ? "+" : "") << juce::String (gainDb, 1) << " dB";
    // Seconds of audio per second of wall-clock render time; zero when the loop took no measurable
    // time.
    line << ", " << juce::String (cpuSeconds > 0.0 ? duration / cpuSeconds : 0.0, 1) << "x realtime";

    if (o.hasPlot)
    {
        // The meter's momentary readings and step size let the plot draw loudness over time next
        // to the waveform.
        corvane::RenderPlot::Facts facts;
        facts.sampleRate = o.sampleRate;
        facts.integratedLufs = stats.lufs();
        facts.momentaryLufs = stats.meter.getMomentaryLufs();
        facts.stepSeconds = stats.meter.getStepSeconds();
        facts.title = o.output.getFileName();
        if (! corvane::RenderPlot::writePng (whole, facts, o.plotFile))
            fail ("cannot write the plot to " + o.plotFile.getFullPathName());
        line << ", plot " << o.plotFile.getFullPathName();
    }

    // Said once the render has worked, so that a failure stays one error line.
    const auto factoryFolder = expectedFactoryFolder (o, processor.presetLibrary);
    // Only when --common-data was given, no preset was chosen and that root has no factory folder;
    // stderr keeps stdout to the summary line.
    if (o.hasCommonData && ! o.hasPreset && ! factoryFolder.isDirectory())
        std::fprintf (stderr, "corvane-render: no factory presets at %s; the start-up sound came from the banks built in\n",
                      factoryFolder.getFullPathName().toRawUTF8());

    std::printf ("%s\n", line.toRawUTF8());
    return 0;
}

} // namespace

// The options are parsed before JUCE is initialised, so --help and option errors need no JUCE
// runtime. HelpShown returns 0, and every Failure returns exitUsage.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto options = parseArguments (args);
        // Lives until run returns; a Failure thrown in run unwinds it before main prints the
        // error.
        juce::ScopedJuceInitialiser_GUI juce;
        return run (options);
    }
    catch (const HelpShown&)
    {
        return 0;
    }
    catch (const Failure& f)
    {
        std::fprintf (stderr, "corvane-render: %s\n", f.message.toRawUTF8());
        return exitUsage;
    }
}
