// The instrument as a player meets it: pitch bend, the vibrato of the wheel and of
// aftertouch, the swell pedal, the volume, velocity and the keyboard's tuning, each
// rendered through the processor and measured at its output.

#include "EffectTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <complex>

using namespace corvane;
using namespace corvane::test;

namespace
{
    constexpr double hostRate = 44100.0;
    constexpr int blockSize = 256;

    int at (double seconds) { return (int) std::lround (seconds * hostRate); }

    /** One pure sine Vox at the key's pitch, no effects, no limiter, an instant envelope. */
    std::unique_ptr<CorvaneAudioProcessor> sineOrgan (const PlayingSettings& settings = {}, int semitone = 0, int octave = 0)
    {
        auto p = makeProcessor (hostRate, blockSize);
        const auto set = [&p] (int row, float plain) { setNormalised (*p, row, normalisedValue (row, plain)); };
        for (int vox = 0; vox < 4; ++vox)
        {
            set (param::level (vox), vox == 0 ? 1.0f : 0.0f);
            set (param::type (vox), (float) VoxWave::Sine);
            set (param::octave (vox), vox == 0 ? (float) octave : 0.0f);
            set (param::semi (vox), vox == 0 ? (float) semitone : 0.0f);
            set (param::fineTune (vox), 0.0f);
        }
        set (param::attack, 0.01f);
        set (param::sustain, 1.0f);
        set (param::release, 0.01f);
        set (param::chorusMode, 0.0f);
        set (param::phaserMode, 0.0f);
        set (param::reverbAmount, 0.0f);
        set (param::driveAmount, 0.0f);
        set (param::outputLevel, 1.0f);
        p->setOutputLimiterEnabled (false);
        p->setPlayingSettings (settings);
        render (*p, 4096, {}, blockSize); // the parameters' ramps settle
        return p;
    }

    TimedEvent bend (int sample, int value) { return { sample, juce::MidiMessage::pitchWheel (1, value) }; }
    TimedEvent cc (int sample, int number, int value) { return { sample, juce::MidiMessage::controllerEvent (1, number, value) }; }
    TimedEvent pressure (int sample, int value) { return { sample, juce::MidiMessage::channelPressureChange (1, value) }; }

    /** The times of the upward zero crossings of channel 0 in [from, to), by linear interpolation. */
    std::vector<double> upwardCrossings (const juce::AudioBuffer<float>& b, int from, int to)
    {
        std::vector<double> t;
        const float* x = b.getReadPointer (0);
        for (int i = std::max (from, 1); i < to; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                t.push_back ((double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]));
        return t;
    }

    /** The mean frequency over whole periods in [from, to). */
    double frequencyOf (const juce::AudioBuffer<float>& b, int from, int to)
    {
        const auto t = upwardCrossings (b, from, to);
        if (t.size() < 3)
            return 0.0;
        return (double) (t.size() - 1) * hostRate / (t.back() - t.front());
    }

    double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

    double rmsOf (const juce::AudioBuffer<float>& b, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (0, i) * (double) b.getSample (0, i);
        return std::sqrt (sum / (double) (to - from));
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

//==============================================================================
TEST (Playing, PitchBendReachesItsRangeAtFullDeflectionOnSoundingAndNewNotes)
{
    struct Case
    {
        const char* name;
        float up, down;
        int wheel;
        double semitones;
    };
    const Case cases[] = {
        { "+2 at full up", 2.0f, 2.0f, 16383, 2.0 },
        { "-2 at full down", 2.0f, 2.0f, 0, -2.0 },
        { "+12 at full up", 12.0f, 12.0f, 16383, 12.0 },
        { "-12 at full down", 12.0f, 12.0f, 0, -12.0 },
        { "down range apart from up", 12.0f, 5.0f, 0, -5.0 },
        { "half way up", 12.0f, 2.0f, 8192 + 4096, 12.0 * 4096.0 / 8191.0 },
        { "range 0: no bend", 0.0f, 0.0f, 16383, 0.0 },
        { "centre", 24.0f, 24.0f, 8192, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingSettings s;
        s.bendUpSemitones = c.up;
        s.bendDownSemitones = c.down;
        const double expected = 440.0 * std::pow (2.0, c.semitones / 12.0);

        // A note bent while it sounds, and a second note started on another key while bent
        // (the same channel): both at the bent pitch.
        auto p = sineOrgan (s);
        const auto out = render (*p, at (1.0), { noteOn (0, 69), bend (at (0.2), c.wheel) }, blockSize);
        EXPECT_NEAR (cents (frequencyOf (out, at (0.4), at (1.0)), expected), 0.0, 0.05);

        auto q = sineOrgan (s);
        const auto bentFirst = render (*q, at (0.9), { bend (0, c.wheel), noteOn (at (0.3), 69) }, blockSize);
        EXPECT_NEAR (cents (frequencyOf (bentFirst, at (0.4), at (0.9)), expected), 0.0, 0.05);
    }
}

TEST (Playing, FastBendSweepsWithoutZipperSidebands)
{
    // A full +12 bend over half a second, sent as a controller sends it (one message every
    // 64 samples, coarse steps), against a sine whose pitch moves as a smooth ramp: the
    // rendered sweep's spectrum may rise above the reference's only where both are far
    // below the sweep itself.
    PlayingSettings s;
    s.bendUpSemitones = 12.0f;
    s.bendDownSemitones = 12.0f;
    auto p = sineOrgan (s);

    const int start = at (0.2), length = at (0.5), step = 64;
    std::vector<TimedEvent> events { noteOn (0, 69) };
    for (int i = 0; i <= length; i += step)
        events.push_back (bend (start + i, 8192 + (int) std::lround (8191.0 * i / length)));
    const auto out = render (*p, start + length + at (0.1), events, blockSize);

    // The reference: the same ramp in semitones, its phase integrated sample by sample,
    // delayed as the render is (the rendered note's phase and latency are found from the
    // render's own zero crossing before the sweep).
    const auto before = upwardCrossings (out, start - at (0.05), start);
    ASSERT_GE (before.size(), 2u);
    const double amplitude = std::sqrt (2.0) * rmsOf (out, start - at (0.05), start);

    constexpr int n = 16384;
    const int from = start + (length - n) / 2; // the middle of the sweep
    std::vector<std::complex<double>> rendered (n), reference (n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double semis = 12.0 * juce::jlimit (0.0, 1.0, (double) (from + i - start) / length);
        phase += 440.0 * std::pow (2.0, semis / 12.0) / hostRate;
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        rendered[(size_t) i] = window * out.getSample (0, from + i);
        reference[(size_t) i] = window * amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * phase);
    }
    testing_support::fft (rendered);
    testing_support::fft (reference);

    const auto db = [] (std::complex<double> v) { return 20.0 * std::log10 (std::abs (v) + 1.0e-12); };
    double peak = -1000.0;
    for (int k = 1; k < n / 2; ++k)
        peak = std::max (peak, db (rendered[(size_t) k]));

    // Away from the sweep's own band (about 520 to 740 Hz in this window), from 100 Hz (below,
    // the Vox's high-pass following the pitch leaves a trace of its own) to 10 kHz.
    double worstExcess = -1000.0, worstHz = 0.0;
    for (int k = 1; k < n / 2; ++k)
    {
        const double hz = k * hostRate / n;
        if (hz < 100.0 || (hz > 300.0 && hz < 1000.0) || hz > 10000.0)
            continue;
        const double excess = db (rendered[(size_t) k]) - std::max (db (reference[(size_t) k]), peak - 90.0);
        if (excess > worstExcess)
            worstExcess = excess, worstHz = hz;
    }
    EXPECT_LT (worstExcess, 3.0) << "at " << worstHz << " Hz";
}

TEST (Playing, VibratoRateAndDepthFollowTheWheelAndThePressure)
{
    struct Case
    {
        const char* name;
        float wheelCents, pressureCents;
        std::vector<TimedEvent> moves;
        double depthCents;
    };
    const std::vector<Case> cases {
        { "full wheel, default depth", 50.0f, 0.0f, { cc (0, 1, 127) }, 50.0 },
        { "half wheel", 50.0f, 0.0f, { cc (0, 1, 64) }, 50.0 * 64.0 / 127.0 },
        { "full pressure", 50.0f, 30.0f, { pressure (0, 127) }, 30.0 },
        { "wheel and pressure add", 20.0f, 30.0f, { cc (0, 1, 127), pressure (0, 127) }, 50.0 },
        { "pressure with its depth off", 50.0f, 0.0f, { pressure (0, 127) }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingSettings s;
        s.wheelVibratoCents = c.wheelCents;
        s.aftertouchVibratoCents = c.pressureCents;
        auto p = sineOrgan (s);
        auto events = c.moves;
        events.push_back (noteOn (0, 69));
        const auto out = render (*p, at (2.5), events, blockSize);

        // The frequency of every period, and the vibrato's cycles from the crossings of its mean.
        const auto t = upwardCrossings (out, at (0.3), at (2.5));
        ASSERT_GT (t.size(), 100u);
        double lowest = 1.0e9, highest = 0.0;
        std::vector<double> f, when;
        for (size_t i = 1; i < t.size(); ++i)
        {
            f.push_back (hostRate / (t[i] - t[i - 1]));
            when.push_back (0.5 * (t[i] + t[i - 1]) / hostRate);
            lowest = std::min (lowest, f.back());
            highest = std::max (highest, f.back());
        }
        // A period's average over a 154 ms swing reads the peak about 0.1 % short.
        EXPECT_NEAR (cents (highest, 440.0), c.depthCents, 0.6 + 0.01 * c.depthCents);
        EXPECT_NEAR (cents (lowest, 440.0), -c.depthCents, 0.6 + 0.01 * c.depthCents);

        if (c.depthCents > 0.0)
        {
            std::vector<double> rises;
            for (size_t i = 1; i < f.size(); ++i)
                if (f[i - 1] < 440.0 && f[i] >= 440.0)
                    rises.push_back (when[i]);
            ASSERT_GE (rises.size(), 3u);
            const double rate = (double) (rises.size() - 1) / (rises.back() - rises.front());
            EXPECT_NEAR (rate, PerformanceControllers::vibratoHz, 0.05);
        }
    }
}

TEST (Playing, ControllersAtRestChangeNotOneSample)
{
    // The factory start-up sound with its noise, every path through the mixer: a wheel at 0,
    // pressure at 0, the bend centred, the pedal and the volume full, Reset All Controllers,
    // and the swell's darkening switched on with the pedal open, against no message at all.
    const auto play = [] (std::vector<TimedEvent> extra, bool darkens)
    {
        auto p = makeProcessor (hostRate, blockSize);
        p->seedNoiseGenerators (77);
        PlayingSettings s;
        s.swellDarkens = darkens;
        p->setPlayingSettings (s);
        std::vector<TimedEvent> events { noteOn (0, 48), noteOn (100, 64), noteOn (2000, 71), noteOff (at (0.4), 64) };
        events.insert (events.end(), extra.begin(), extra.end());
        return render (*p, at (0.6), events, blockSize);
    };

    const auto plain = play ({}, false);
    ASSERT_GT (peakOf (plain), 0.01f);
    const std::vector<TimedEvent> rest { cc (50, 1, 0), pressure (60, 0), bend (70, 8192), cc (300, 11, 127),
                                         cc (400, 7, 127), cc (at (0.2), 121, 0), cc (at (0.3), 1, 0) };
    EXPECT_TRUE (sameSamples (plain, play (rest, false)));
    EXPECT_TRUE (sameSamples (plain, play (rest, true)));
}

TEST (Playing, SwellVolumeAndVelocityFollowTheirLevelLaws)
{
    struct Case
    {
        const char* name;
        int expression, volume, velocity;
        float sensitivity;
        double expectedDb;
    };
    const Case cases[] = {
        { "expression 64", 64, 127, 100, 0.0f, -40.0 * 63.0 / 127.0 },
        { "expression 0: the closed swell", 0, 127, 100, 0.0f, -40.0 },
        { "volume 100", 127, 100, 100, 0.0f, 40.0 * std::log10 (100.0 / 127.0) },
        { "volume 64", 127, 64, 100, 0.0f, 40.0 * std::log10 (64.0 / 127.0) },
        { "expression and volume multiply", 96, 80, 100, 0.0f, -40.0 * 31.0 / 127.0 + 40.0 * std::log10 (80.0 / 127.0) },
        { "velocity ignored by default", 127, 127, 1, 0.0f, 0.0 },
        { "full sensitivity, velocity 64", 127, 127, 64, 1.0f, 20.0 * std::log10 (64.0 / 127.0) },
        { "half sensitivity, velocity 1", 127, 127, 1, 0.5f, 20.0 * std::log10 (0.5 + 0.5 / 127.0) },
        { "full sensitivity, velocity 127", 127, 127, 127, 1.0f, 0.0 },
    };

    // The reference: velocity 127, no controller, in its own instance.
    const auto measure = [] (const Case& c)
    {
        PlayingSettings s;
        s.velocitySensitivity = c.sensitivity;
        auto p = sineOrgan (s);
        const auto out = render (*p, at (0.6), { cc (0, 11, c.expression), cc (0, 7, c.volume), noteOn (0, 69, c.velocity) },
                                 blockSize);
        return rmsOf (out, at (0.3), at (0.6));
    };
    const double reference = measure ({ "reference", 127, 127, 127, 0.0f, 0.0 });
    ASSERT_GT (reference, 0.01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (testing_support::toDb (measure (c) / reference), c.expectedDb, 0.02);
    }

    // Volume 0 is silence.
    // Volume 0 is silence (the volume glides to it before the note).
    auto p = sineOrgan();
    const auto out = render (*p, at (0.6), { cc (0, 7, 0), noteOn (at (0.3), 69) }, blockSize);
    EXPECT_EQ (peakOf (out), 0.0f);

}

TEST (Playing, SwellDarkensAsAOnePoleClosingWithThePedal)
{
    // A high sine under the closed pedal, with and without the darkening: the level between
    // them is the first-order low-pass's response at the note's pitch (at the voices' rate).
    const double voiceRate = 2.0 * hostRate;
    const int key = 108; // 4186 Hz
    const double hz = 440.0 * std::pow (2.0, (key - 69) / 12.0);
    for (const int expression : { 0, 40, 100 })
    {
        SCOPED_TRACE (expression);
        const auto measure = [&] (bool darkens)
        {
            PlayingSettings s;
            s.swellDarkens = darkens;
            auto p = sineOrgan (s);
            const auto out = render (*p, at (0.6), { cc (0, 11, expression), noteOn (0, key) }, blockSize);
            return rmsOf (out, at (0.3), at (0.6));
        };
        const double cutoff = PerformanceControllers::darkeningHz (expression);
        const double a = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / voiceRate);
        const auto response = a / std::abs (1.0 - (1.0 - a) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / voiceRate));
        EXPECT_NEAR (testing_support::toDb (measure (true) / measure (false)), testing_support::toDb (response), 0.05);
    }
    EXPECT_NEAR (PerformanceControllers::darkeningHz (0), 2000.0, 0.01);
    EXPECT_EQ (PerformanceControllers::darkeningHz (127), 0.0f); // open: no filter at all
}

TEST (Playing, ResetAllControllersBringsPitchAndLevelBackToRest)
{
    PlayingSettings s;
    s.aftertouchVibratoCents = 30.0f;
    s.swellDarkens = true;
    auto moved = sineOrgan (s);
    const auto out = render (*moved, at (1.2),
                             { noteOn (0, 69), bend (0, 16383), cc (0, 1, 127), pressure (0, 127), cc (0, 11, 0),
                               cc (0, 7, 30), cc (at (0.4), 121, 0) },
                             blockSize);
    auto plain = sineOrgan (s);
    const auto reference = render (*plain, at (1.2), { noteOn (0, 69) }, blockSize);

    EXPECT_NEAR (cents (frequencyOf (out, at (0.7), at (1.2)), 440.0), 0.0, 0.05);
    EXPECT_NEAR (testing_support::toDb (rmsOf (out, at (0.7), at (1.2)) / rmsOf (reference, at (0.7), at (1.2))), 0.0, 0.01);
}

TEST (Playing, KeysPlayTheTuningWithTheVoxIntervalsEqualTempered)
{
    struct Case
    {
        const char* name;
        double a4;
        int key, semitone, octave;
        double expected;
    };
    const Case cases[] = {
        { "A4 = 442 Hz", 442.0, 69, 0, 0, 442.0 },
        { "C4 under A4 = 442 Hz", 442.0, 60, 0, 0, 442.0 * std::pow (2.0, -9.0 / 12.0) },
        { "a Vox a fifth and an octave up", 442.0, 60, 7, 1, 442.0 * std::pow (2.0, (-9.0 + 19.0) / 12.0) },
        { "A4 = 415 Hz, low key", 415.0, 33, 0, 0, 415.0 / 8.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingSettings s;
        s.tuning = KeyboardTuning::equalTemperament (c.a4);
        auto p = sineOrgan (s, c.semitone, c.octave);
        const auto out = render (*p, at (1.0), { noteOn (0, c.key) }, blockSize);
        EXPECT_NEAR (cents (frequencyOf (out, at (0.2), at (1.0)), c.expected), 0.0, 0.05);
    }
}

TEST (Playing, KeysPlayAScalaTuningAndItsUnmappedKeysStaySilent)
{
    juce::String edo31 = "! 31 equal steps\n31-EDO\n31\n";
    for (int step = 1; step <= 31; ++step)
        edo31 << juce::String (1200.0 * step / 31.0, 6) << "\n";

    // A just major scale on the white keys, A4 = 440 Hz as the map's reference; the black
    // keys are left out of the map.
    const juce::String justScale = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    const juce::String whiteKeys = "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
    const double c4 = 440.0 * 3.0 / 5.0; // A is the sixth degree, 5/3 above C

    struct Case
    {
        const char* name;
        const juce::String* scale;
        const juce::String* map;
        int key;
        double expected; // 0: silent
    };
    const juce::String none;
    const Case cases[] = {
        { "31-EDO, A4", &edo31, &none, 69, 440.0 },
        { "31-EDO, nine steps under A4", &edo31, &none, 60, 440.0 * std::pow (2.0, -9.0 / 31.0) },
        { "31-EDO, one key a step: 31 keys above C4 is its octave", &edo31, &none, 91, 2.0 * 440.0 * std::pow (2.0, -9.0 / 31.0) },
        { "just, C4", &justScale, &whiteKeys, 60, c4 },
        { "just, E4", &justScale, &whiteKeys, 64, c4 * 5.0 / 4.0 },
        { "just, G3", &justScale, &whiteKeys, 55, c4 * 3.0 / 4.0 },
        { "just, A4 the reference", &justScale, &whiteKeys, 69, 440.0 },
        { "just, C#4 unmapped", &justScale, &whiteKeys, 61, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingSettings s;
        ASSERT_TRUE (KeyboardTuning::fromScala (*c.scale, "scale.scl", *c.map, c.map->isEmpty() ? "" : "map.kbm",
                                                440.0, s.tuning).wasOk());
        auto p = sineOrgan (s, 0, 0);
        const auto out = render (*p, at (1.0), { noteOn (0, c.key) }, blockSize);
        if (c.expected == 0.0)
            EXPECT_EQ (peakOf (out), 0.0f);
        else
            EXPECT_NEAR (cents (frequencyOf (out, at (0.2), at (1.0)), c.expected), 0.0, 0.05);
    }
}

TEST (Playing, AnyKeyFrequencyPlaysAndAnUnmappedKeyStartsNoVoice)
{
    // A table of the engine's own: key 60 at 300 Hz, key 61 silent (as a keyboard map leaves
    // it), the others where they were.
    auto p = sineOrgan ({}, 7, 0);
    PlayingControls controls;
    controls.standardTuning = false;
    controls.keyHz[60] = 300.0;
    controls.keyHz[61] = 0.0;
    p->getSynthesiser().setPlayingControls (controls);

    const auto silent = render (*p, at (0.3), { noteOn (0, 61) }, blockSize);
    EXPECT_EQ (peakOf (silent), 0.0f);
    EXPECT_FALSE (p->getSynthesiser().anyVoiceSounding());

    // A Vox seven semitones up plays an equal-tempered fifth above the key's own pitch.
    const auto mapped = render (*p, at (0.8), { noteOff (0, 61), noteOn (0, 60) }, blockSize);
    EXPECT_NEAR (cents (frequencyOf (mapped, at (0.2), at (0.8)), 300.0 * std::pow (2.0, 7.0 / 12.0)), 0.0, 0.05);
}
