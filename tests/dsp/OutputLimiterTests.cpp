#include "dsp/OutputLimiter.h"
#include "tools/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace corvane;
using corvane::measure::truePeakDb;

namespace
{
constexpr double rate = 48000.0;
const float ceiling = std::pow (10.0f, -1.0f / 20.0f);

struct Stereo
{
    std::vector<float> left, right;
};

Stereo make (int length, const std::function<float (int)>& l, const std::function<float (int)>& r)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int n = 0; n < length; ++n)
    {
        s.left[(size_t) n] = l (n);
        s.right[(size_t) n] = r (n);
    }
    return s;
}

Stereo both (int length, const std::function<float (int)>& f) { return make (length, f, f); }

/** Runs the limiter over the signal in host-sized pieces of varying length. */
Stereo limit (OutputLimiter& limiter, Stereo s)
{
    const int pieces[] = { 1, 32, 511, 64, 4096 };
    int at = 0, i = 0;
    while (at < (int) s.left.size())
    {
        const int n = std::min (pieces[i++ % 5], (int) s.left.size() - at);
        float* channels[2] = { s.left.data() + at, s.right.data() + at };
        limiter.process (channels, 2, n);
        at += n;
    }
    return s;
}

Stereo limitAt (double sampleRate, const Stereo& s)
{
    OutputLimiter limiter;
    limiter.prepare (sampleRate);
    return limit (limiter, s);
}

/** The input as it should come out when untouched: delayed by the latency. */
std::vector<float> delayedBy (const std::vector<float>& x, int latency)
{
    std::vector<float> d (x.size(), 0.0f);
    for (size_t n = (size_t) latency; n < x.size(); ++n)
        d[n] = x[n - (size_t) latency];
    return d;
}

float sine (int n, double hz, double amplitude, double sampleRate = rate)
{
    return (float) (amplitude * std::sin (2.0 * M_PI * hz * n / sampleRate));
}

double fromDb (double db) { return std::pow (10.0, db / 20.0); }

/** Amplitude of the component at `hz` in x[from, from + length), Blackman-Harris windowed. */
double amplitudeAt (const std::vector<float>& x, size_t from, size_t length, double hz)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double p = 2.0 * M_PI * (double) n / (double) (length - 1);
        const double w = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        const double phase = 2.0 * M_PI * hz * (double) (from + n) / rate;
        re += w * x[from + n] * std::cos (phase);
        im += w * x[from + n] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::hypot (re, im) / windowSum;
}

/** What the limiter added, as a level against its output: the output less the best-fitting
    constant-gain copy of the delayed input, over [from, end). */
double addedDistortionDb (const std::vector<float>& out, const std::vector<float>& in, int latency, size_t from)
{
    double cross = 0.0, power = 0.0, outPower = 0.0;
    for (size_t n = from; n < out.size(); ++n)
    {
        const double x = in[n - (size_t) latency];
        cross += x * out[n];
        power += x * x;
        outPower += (double) out[n] * out[n];
    }
    const double g = cross / power;
    double error = 0.0;
    for (size_t n = from; n < out.size(); ++n)
    {
        const double e = out[n] - g * in[n - (size_t) latency];
        error += e * e;
    }
    return 10.0 * std::log10 (error / outPower);
}

/** Runs of `minimum` or more samples in a row held at the ceiling. */
int flatRuns (const std::vector<float>& x, int minimum)
{
    int runs = 0, length = 0;
    for (float v : x)
    {
        length = std::abs (v) >= ceiling * 0.9999f ? length + 1 : 0;
        if (length == minimum)
            ++runs;
    }
    return runs;
}
} // namespace

TEST (OutputLimiter, LatencyIsTheSameAtEveryRateAndUnderTheCeilingTheOutputIsTheInputDelayed)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Noise smoothed well below the Nyquist frequency and scaled to peak a little under
    // the ceiling between the samples, too.
    std::vector<float> smooth (48000);
    float state = 0.0f;
    for (auto& v : smooth)
        v = state += 0.05f * (noise (random) - state);
    const float scale = 0.98f * ceiling / (float) std::pow (10.0, truePeakDb (smooth) / 20.0);

    const struct
    {
        const char* what;
        double sampleRate;
        Stereo input;
    } cases[] = {
        { "sine at -1.01 dBFS and a quieter one", 48000.0,
          make (48000, [] (int n) { return sine (n, 440.0, 0.8900); }, [] (int n) { return sine (n, 220.0, 0.5); }) },
        { "smoothed noise, 44.1 kHz", 44100.0,
          make (48000, [&] (int n) { return scale * smooth[(size_t) n]; }, [&] (int n) { return -scale * smooth[(size_t) n]; }) },
        { "a tone just under the ceiling, 96 kHz", 96000.0,
          make (9600, [] (int n) { return sine (n, 1000.0, 0.885, 96000.0); }, [] (int n) { return sine (n, 3000.0, -0.885, 96000.0); }) },
        { "denormals, 192 kHz", 192000.0,
          make (4800, [] (int n) { return n % 3 ? 1.0e-40f : -3.0e-39f; }, [] (int n) { return n % 2 ? 1.0e-45f : 0.0f; }) },
        { "quiet after loud, 22.05 kHz", 22050.0, make (44100, [] (int n) { return sine (n, 100.0, 0.7, 22050.0); },
                                                       [] (int n) { return sine (n, 90.0, 0.01, 22050.0); }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutputLimiter limiter;
        limiter.prepare (c.sampleRate);
        const int latency = limiter.getLatencySamples();
        // 58 samples wherever the engine runs at the host's rate (so a host never sees the
        // latency change), as many of the engine's samples below 44.1 kHz; never over 1.5 ms
        EXPECT_EQ (latency, c.sampleRate >= 44100.0 ? 58 : 29) << c.sampleRate;
        EXPECT_LE (latency / c.sampleRate, 0.0015);

        const auto output = limit (limiter, c.input);
        EXPECT_EQ (output.left, delayedBy (c.input.left, latency));
        EXPECT_EQ (output.right, delayedBy (c.input.right, latency));
        EXPECT_EQ (limiter.getGain(), 1.0f);
        EXPECT_EQ (limiter.takeLowestGain(), 1.0f);
    }
}

TEST (OutputLimiter, AnyLookAheadDelaysByExactlyItselfAndTurnsTheGainDownBeforeTheLoudSoundArrives)
{
    // The delay line, the peak estimate and the straight-line attack are timed against
    // each other; a look-ahead other than the usual one must keep them in step: the
    // output is the input delayed by exactly the look-ahead, and a sudden loud tone's
    // first crest comes out with its gain already arrived (at the ceiling, not over it,
    // not clamped flat) and held.
    const auto quietThenLoud = both (24000, [] (int n) { return n < 12000 ? sine (n, 440.0, 0.5) : sine (n, 440.0, 4.0); });
    const auto underTheCeiling = make (12000, [] (int n) { return sine (n, 1000.0, 0.885); }, [] (int n) { return sine (n, 97.0, -0.7); });
    const size_t crest = 12027; // a quarter of a 440 Hz cycle after the step
    for (const int lookAhead : { OutputLimiter::interpolatorDelay + 2, 41, 44, OutputLimiter::lookAheadSamples, 66, 96 })
    {
        SCOPED_TRACE (lookAhead);
        OutputLimiter limiter;
        limiter.prepare (rate, lookAhead);
        ASSERT_EQ (limiter.getLatencySamples(), lookAhead);

        const auto quiet = limit (limiter, underTheCeiling);
        EXPECT_EQ (quiet.left, delayedBy (underTheCeiling.left, lookAhead));
        EXPECT_EQ (quiet.right, delayedBy (underTheCeiling.right, lookAhead));

        limiter.reset();
        const auto output = limit (limiter, quietThenLoud);
        const auto expected = delayedBy (quietThenLoud.left, lookAhead);
        // untouched until the step comes into view (it turns the gain down ahead of itself)
        for (size_t n = 0; n < 12000; ++n)
            ASSERT_EQ (output.left[n], expected[n]) << n;
        for (size_t n = 0; n < output.left.size(); ++n)
            ASSERT_LE (std::abs (output.left[n]), ceiling) << n;
        EXPECT_LE (truePeakDb (output.left), -1.0);

        const size_t at = crest + (size_t) lookAhead;
        const float gain = output.left[at] / expected[at];
        EXPECT_GT (20.0 * std::log10 (std::abs (output.left[at])), -1.3) << "the crest turned down too far";
        for (size_t n = at; n < at + 40; ++n)
            ASSERT_NEAR (output.left[n], gain * expected[n], 1.0e-5f) << n - at << " samples after the crest: one held gain";
    }
}

TEST (OutputLimiter, NothingPassesTheCeilingBetweenTheSamplesAndBothChannelsShareOneGain)
{
    // A bright chord (C7 to C8, partials up to 20 kHz, as the engine's oversampling filter
    // leaves them) at 44.1 kHz puts its highest peaks between the samples: a limiter that
    // looks only at the samples lets them through. The naive square and the steps are no
    // signals a converter could make; there only the samples are held to the ceiling.
    const auto chordUpTo = [] (double top)
    {
        return [top] (int n)
        {
            double v = 0.0;
            for (const double note : { 96.0, 100.0, 103.0, 108.0 })
            {
                const double hz = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
                for (int k = 1; k * hz < top; k += 2)
                    v += std::sin (2.0 * M_PI * k * hz * n / 44100.0 + 0.7 * k + note) / k;
            }
            return (float) (0.9 * v);
        };
    };
    const auto brightChord = chordUpTo (20000.0);
    // The drive saturates at the host's rate, so partials up to the Nyquist frequency can
    // reach the limiter too: those a little under it (G7's 7th at 21.95 kHz, C8's 5th at
    // 20.9 kHz) put peaks between the samples that a short interpolator does not see.
    const auto brighterChord = chordUpTo (22050.0);
    const struct
    {
        const char* what;
        double sampleRate;
        Stereo input;
        bool bandLimited = true;
    } cases[] = {
        { "bright chord, 44.1 kHz", 44100.0, make (44100, brightChord, [&] (int n) { return -0.5f * brightChord (n); }) },
        { "bright chord up to the Nyquist frequency, 44.1 kHz", 44100.0,
          make (44100, brighterChord, [&] (int n) { return 2.0f * brighterChord (n); }) },
        { "sine 12 dB over, both", 48000.0, make (48000, [] (int n) { return sine (n, 440.0, 4.0); }, [] (int n) { return sine (n, 440.0, 3.0); }) },
        { "11 kHz over, between the samples", 48000.0, both (48000, [] (int n) { return sine (n, 11025.0 + 3.0, 1.2); }) },
        { "loud left, quiet right", 48000.0, make (48000, [] (int n) { return sine (n, 97.0, 2.5); }, [] (int n) { return sine (n, 1000.0, 0.1); }) },
        { "full-scale square", 48000.0, make (48000, [] (int n) { return (n / 50) % 2 ? 1.0f : -1.0f; }, [] (int) { return 0.0f; }), false },
        { "clicks", 48000.0, make (48000, [] (int n) { return n % 1000 == 0 ? 30.0f : 0.01f; }, [] (int n) { return n % 1000 == 0 ? -30.0f : -0.01f; }), false },
        { "a step from quiet to very loud", 48000.0,
          make (48000, [] (int n) { return n < 24000 ? sine (n, 300.0, 0.5) : sine (n, 300.0, 100.0); },
                [] (int n) { return n < 24000 ? 0.2f : -50.0f; }), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutputLimiter limiter;
        limiter.prepare (c.sampleRate);
        const int latency = limiter.getLatencySamples();
        const auto output = limit (limiter, c.input);

        if (c.bandLimited)
        {
            EXPECT_LE (truePeakDb (output.left), -1.0);
            EXPECT_LE (truePeakDb (output.right), -1.0);
        }
        for (size_t n = 0; n < output.left.size(); ++n)
        {
            ASSERT_LE (std::abs (output.left[n]), ceiling) << n;
            ASSERT_LE (std::abs (output.right[n]), ceiling) << n;
            // One gain for both channels: the image does not move.
            const float l = n >= (size_t) latency ? c.input.left[n - (size_t) latency] : 0.0f;
            const float r = n >= (size_t) latency ? c.input.right[n - (size_t) latency] : 0.0f;
            if (std::abs (l) > 1.0e-3f && std::abs (r) > 1.0e-3f)
            {
                ASSERT_NEAR (output.left[n] / l, output.right[n] / r, 1.0e-5f) << n;
            }
        }
    }
}

TEST (OutputLimiter, LowNotesKeepTheirShape)
{
    // E1 alone 1 dB over the ceiling: a gain that let go between the peaks, 12 ms apart,
    // would wobble with them and add a third harmonic. E1 with B1, 6.8 dB over: their
    // joint waveform repeats every 49 ms.
    const double e1 = 41.2034, b1 = 61.7354;
    const auto lone = both (3 * 48000, [&] (int n) { return sine (n, e1, ceiling * fromDb (1.0)); });
    const auto fifth = both (3 * 48000, [&] (int n)
    {
        // The pair peaks at 1.96 times each one's amplitude.
        return (float) (ceiling * fromDb (6.8) / 1.96 * (std::sin (2.0 * M_PI * e1 * n / rate) + std::sin (2.0 * M_PI * b1 * n / rate)));
    });

    OutputLimiter limiter;
    limiter.prepare (rate);
    const int latency = limiter.getLatencySamples();
    const auto loneOut = limit (limiter, lone);
    const double third = 20.0 * std::log10 (amplitudeAt (loneOut.left, 48000, 96000, 3.0 * e1) / amplitudeAt (loneOut.left, 48000, 96000, e1));
    EXPECT_LT (third, -75.0) << "3rd harmonic, dBc";
    EXPECT_NEAR (truePeakDb (std::vector<float> (loneOut.left.begin() + 48000, loneOut.left.end())), OutputLimiter::targetDb, 0.03);
    EXPECT_LE (truePeakDb (loneOut.left), -1.0);

    limiter.reset();
    const auto fifthOut = limit (limiter, fifth);
    EXPECT_LT (addedDistortionDb (fifthOut.left, fifth.left, latency, 48000), -26.0);
    EXPECT_LE (truePeakDb (fifthOut.left), -1.0);
}

TEST (OutputLimiter, ASpikeLetsGoSoonerThanTheCrestOfALowNote)
{
    // The hold spans a whole cycle of a low note, so its crests get one steady gain. A lone
    // spike over a quieter sound needs no such hold: keeping the spike's gain for the whole
    // hold only squeezes the sound after it (and the sound's own highs come out as the
    // difference a listener hears), so its release starts within a hold's fifth.
    const auto spikeThenTone = both (48000, [] (int n)
    {
        const double spike = n >= 9600 && n < 9696 ? 2.0 * std::sin (M_PI * (n - 9600) / 96.0) : 0.0;
        return (float) (0.4 * std::sin (2.0 * M_PI * 500.0 * n / rate) + spike * std::sin (2.0 * M_PI * 3000.0 * n / rate));
    });
    const auto lowNote = both (48000, [] (int n) { return sine (n, 27.5, ceiling * fromDb (3.0)); });

    OutputLimiter limiter;
    limiter.prepare (rate);
    const auto latency = (size_t) limiter.getLatencySamples();
    const auto gainAt = [latency] (const Stereo& in, const Stereo& out, size_t at)
    {
        // the gain is the ratio of output to delayed input where the input is not near zero
        for (size_t n = at; n < at + 200; ++n)
            if (std::abs (in.left[n - latency]) > 0.2f)
                return out.left[n] / in.left[n - latency];
        return 0.0f;
    };

    const auto afterSpike = limit (limiter, spikeThenTone);
    const float spikeGain = limiter.takeLowestGain();
    ASSERT_LT (spikeGain, 0.6f) << "the spike was brought down";
    // 30 ms after the spike (20 ms before the hold would end) the gain is well on its way back.
    EXPECT_GT (gainAt (spikeThenTone, afterSpike, 9696 + latency + 1440), spikeGain * fromDb (1.0));

    limiter.reset();
    const auto lowOut = limit (limiter, lowNote);
    const float lowGain = gainAt (lowNote, lowOut, 24000);
    ASSERT_LT (lowGain, 0.75f);
    // The crests come every 18 ms: between them the gain stays where it is.
    for (size_t at = 24000; at < 47000; at += 700)
        EXPECT_NEAR (gainAt (lowNote, lowOut, at), lowGain, 1.0e-4f) << at;
}

TEST (OutputLimiter, RisingEdgesAreNotFlattened)
{
    // Low notes struck 3 to 9 dB over the ceiling, four a second: an instant attack holds
    // every sample of a rising edge that passes the ceiling at the ceiling, a run of flat
    // samples on each note. The look-ahead turns the gain down before the edge arrives.
    const auto notes = both (4 * 48000, [] (int n)
    {
        const int t = n % 12000;
        const double over = 3.0 + 2.0 * ((n / 12000) % 4);
        const double attack = std::min (1.0, t / 240.0);
        return (float) (attack * ceiling * fromDb (over) * 0.55 * (std::sin (2.0 * M_PI * 65.4 * t / rate) + std::sin (2.0 * M_PI * 130.8 * t / rate + 1.0)));
    });
    const auto output = limitAt (rate, notes);
    EXPECT_EQ (flatRuns (output.left, 5), 0);
    // What holding each sample at the ceiling does to the same notes.
    auto held = notes.left;
    for (auto& v : held)
        v = std::clamp (v, -ceiling, ceiling);
    EXPECT_GT (flatRuns (held, 5), 16);
}

TEST (OutputLimiter, ReleasesToExactUnityAfterABurst)
{
    // A half-second burst 20 dB over, then a quiet tone: within a second of the end of
    // the burst the tone comes through untouched again, and the limiter rests.
    const auto input = both (96000, [] (int n) { return n < 24000 ? sine (n, 200.0, 9.0) : sine (n, 200.0, 0.3); });
    OutputLimiter limiter;
    limiter.prepare (rate);
    const int latency = limiter.getLatencySamples();
    const auto output = limit (limiter, input);
    const auto expected = delayedBy (input.left, latency);

    // Still held down just after the burst: the hold is real.
    for (size_t n = 24000 + (size_t) latency; n < 24000 + (size_t) latency + 200; ++n)
    {
        if (std::abs (expected[n]) > 0.1f)
        {
            ASSERT_LT (std::abs (output.left[n]), 0.5f * std::abs (expected[n])) << n;
        }
    }
    for (size_t n = 72000; n < input.left.size(); ++n)
        ASSERT_EQ (output.left[n], expected[n]) << n;
    EXPECT_EQ (limiter.getGain(), 1.0f);
    EXPECT_LT (limiter.takeLowestGain(), 0.11f);
    EXPECT_EQ (limiter.takeLowestGain(), 1.0f);

    limiter.reset();
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST (OutputLimiter, NonFiniteAndExtremeSamplesComeOutFiniteWithinTheCeilingAndTheSoundReturns)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float value;
        bool nonFinite;
    } cases[] = {
        { "+inf", inf, true },
        { "-inf", -inf, true },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "1e30", 1.0e30f, false },
        { "-3e38", -3.0e38f, false },
        { "largest float", std::numeric_limits<float>::max(), false },
        { "denormal", 1.0e-40f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A tone, then ten faulty samples in the left channel (one in the right), then the tone.
        auto input = both (72000, [] (int n) { return sine (n, 330.0, 0.5); });
        for (size_t n = 4800; n < 4810; ++n)
            input.left[n] = c.value;
        input.right[4805] = c.value;

        OutputLimiter limiter;
        limiter.prepare (rate);
        const int latency = limiter.getLatencySamples();
        const auto output = limit (limiter, input);
        for (size_t n = 0; n < output.left.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (output.left[n]) && std::isfinite (output.right[n])) << n;
            ASSERT_LE (std::abs (output.left[n]), ceiling) << n;
            ASSERT_LE (std::abs (output.right[n]), ceiling) << n;
        }
        EXPECT_EQ (limiter.takeNonFiniteInput(), c.nonFinite);
        EXPECT_FALSE (limiter.takeNonFiniteInput());

        // A second after the fault the tone is back, untouched.
        const auto expected = delayedBy (input.left, latency);
        for (size_t n = 4800 + 48000; n < output.left.size(); ++n)
            ASSERT_EQ (output.left[n], expected[n]) << n;
    }
}

TEST (OutputLimiter, PeaksBetweenQuietSamplesAreCaught)
{
    // Stretches whose samples stay well under the ceiling while the waveform between them
    // passes it by half a decibel: a limiter that judges a stretch by its samples alone, or
    // by too small a bound on what lies between them, lets these through untouched.
    std::vector<float> worst (24);
    for (int j = 0; j < 24; ++j)
    {
        // the signs of the ideal interpolator half way between the two middle samples: every
        // sample adds to the point between them
        const double t = 11.5 - j;
        worst[(size_t) j] = std::sin (M_PI * t) / t > 0.0 ? 1.0f : -1.0f;
    }
    const struct
    {
        const char* what;
        std::function<float (int)> shape; // a waveform, scaled below
        int length;
    } cases[] = {
        { "the interpolator's worst burst", [&] (int n) { return n >= 4800 && n < 4824 ? worst[(size_t) (n - 4800)] : 0.0f; }, 9600 },
        { "a quarter of the rate, its tops between the samples", [] (int n) { return sine (n, 12000.0, 1.0) + sine (n + 1, 12000.0, 1.0); }, 4800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> x ((size_t) c.length);
        for (int n = 0; n < c.length; ++n)
            x[(size_t) n] = c.shape (n);
        const float scale = (float) fromDb (-0.5) * ceiling / OutputLimiter::interpolatedPeak (x.data(), c.length);
        for (auto& v : x)
            v *= scale * (float) fromDb (1.0);
        const float largestSample = std::abs (*std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        ASSERT_LT (largestSample, ceiling * (float) fromDb (-1.0)) << "a case whose samples stay under the ceiling";

        OutputLimiter limiter;
        limiter.prepare (rate);
        const auto output = limit (limiter, make (c.length, [&] (int n) { return x[(size_t) n]; }, [] (int) { return 0.0f; }));
        EXPECT_LT (limiter.takeLowestGain(), 1.0f);
        EXPECT_LE (OutputLimiter::interpolatedPeak (output.left.data(), c.length), ceiling * 1.0001f);
    }
}

TEST (OutputLimiter, HowTheHostSplitsTheBlocksNeverChangesTheOutput)
{
    // Loud bursts that the limiter must bring down, quiet stretches it leaves alone, and
    // the turns between them at every offset within a host's block: the output must be the
    // same to the bit whether it comes in one call, sample by sample or in odd pieces.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int length = 24000;
    const auto input = make (length,
                             [&] (int n)
                             {
                                 const float level = (n / 997) % 3 == 0 ? 1.6f : (n / 997) % 3 == 1 ? 0.3f : 0.02f;
                                 return level * (sine (n, 3100.0, 0.7) + 0.3f * noise (random));
                             },
                             [] (int n) { return sine (n, 12010.0, (n / 1499) % 2 ? 1.3 : 0.2); });

    const auto inPieces = [&input] (std::vector<int> pieces)
    {
        OutputLimiter limiter;
        limiter.prepare (rate);
        Stereo s = input;
        int at = 0, i = 0;
        while (at < length)
        {
            const int n = std::min (pieces[(size_t) i++ % pieces.size()], length - at);
            float* channels[2] = { s.left.data() + at, s.right.data() + at };
            limiter.process (channels, 2, n);
            at += n;
        }
        return s;
    };
    const auto whole = inPieces ({ length });
    ASSERT_NE (whole.left, delayedBy (input.left, OutputLimiter::lookAheadSamples)) << "the bursts were brought down";
    for (const auto& pieces : std::vector<std::vector<int>> { { 1 }, { 3, 61, 64, 65, 5 }, { 127, 2 }, { 512 } })
    {
        SCOPED_TRACE (testing::PrintToString (pieces));
        const auto split = inPieces (pieces);
        EXPECT_EQ (split.left, whole.left);
        EXPECT_EQ (split.right, whole.right);
    }
}
