// The Vox oscillators' spectra as the host receives them: one Vox alone at full level,
// octave 0, effects off, a held note, through the voices' doubled rate and the
// oversampler back down. Alias lines (partials folded about the voice rate) against the
// fundamental, and the harmonics' levels against the values they are tuned to keep.

#include "EffectTestSupport.h"
#include "TestHelpers.h"
#include "synth/VoxOscillatorBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace
{
    constexpr double hostRates[] = { 44100.0, 48000.0, 96000.0 };

    const char* waveName (VoxWave w)
    {
        static const char* const names[] = { "Transistor", "Tube", "Plasma", "Sine" };
        return names[(int) w];
    }

    double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    // Segments of about 1.4 s (bins of 0.7 Hz), twelve of them averaged, half overlapping:
    // the phase jitter's noise is spread thin and evened out, the lines stand.
    constexpr int segments = 12;
    int segmentAt (double rate) { return rate > 50000.0 ? 131072 : 65536; }
    constexpr double audibleTop = 20000.0; // the oversampler's own transition band lies above

    /** A held note of Vox 1 alone in the given wave, effects off, past its attack: the left
        channel at the host rate, long enough for the averaged segments. */
    std::vector<float> renderHeldNote (VoxWave wave, int note, double rate)
    {
        auto p = makeProcessor (rate, 512);
        p->seedNoiseGenerators (11); // the same jitter noise in every build: its levels stay put
        for (int vox = 0; vox < 4; ++vox)
        {
            setNormalised (*p, param::level (vox), vox == 0 ? 1.0f : 0.0f);
            setNormalised (*p, param::octave (vox), normalisedValue (param::octave (vox), 0.0f));
            setNormalised (*p, param::semi (vox), normalisedValue (param::semi (vox), 0.0f));
            setNormalised (*p, param::fineTune (vox), normalisedValue (param::fineTune (vox), 0.0f));
        }
        setNormalised (*p, param::type (0), normalisedValue (param::type (0), (float) wave));
        setNormalised (*p, param::attack, 0.0f);
        setNormalised (*p, param::sustain, 1.0f);
        setNormalised (*p, param::chorusMode, 0.0f);
        setNormalised (*p, param::phaserMode, 0.0f);
        setNormalised (*p, param::reverbAmount, 0.0f);
        setNormalised (*p, param::driveAmount, 0.0f);
        // The Output Level the harmonic table was measured at (the built-in default
        // record's; the start-up sound's own varies with what is installed), well under
        // the output's limiter.
        setNormalised (*p, param::outputLevel, 0.7699999f);

        const int settle = (int) (0.25 * rate);
        const int length = segmentAt (rate) / 2 * (segments + 1);
        const auto out = render (*p, settle + length, { noteOn (0, note) });
        const float* left = out.getReadPointer (0);
        return std::vector<float> (left + settle, left + settle + length);
    }

    /** The averaged magnitude spectrum of half-overlapping segments under a four-term
        Blackman-Harris window (side lobes 92 dB down, so a line 70 dB under the
        fundamental is not lost in its skirts). The phase jitter's noise, averaged, lies
        a few dB above its mean instead of ten. */
    std::vector<double> magnitudes (const std::vector<float>& x, int segment)
    {
        using testing_support::twoPi;
        std::vector<double> power ((size_t) segment / 2);
        std::vector<std::complex<double>> a ((size_t) segment);
        for (int s = 0; s < segments; ++s)
        {
            for (int i = 0; i < segment; ++i)
            {
                const double t = twoPi * (double) i / segment;
                const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
                a[(size_t) i] = w * (double) x[(size_t) (s * segment / 2 + i)];
            }
            testing_support::fft (a);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += std::norm (a[k]);
        }
        for (auto& p : power)
            p = std::sqrt (p / segments);
        return power;
    }

    struct Spectrum
    {
        double f0 = 0.0, binHz = 0.0;
        int segment = 0;
        std::vector<double> mag;

        /** The strongest bin within `halfWidth` Hz of f. */
        double lineAt (double f, double halfWidth = 8.0) const
        {
            const int lo = std::max (0, (int) std::floor ((f - halfWidth) / binHz));
            const int hi = std::min ((int) mag.size() - 1, (int) std::ceil ((f + halfWidth) / binHz));
            double best = 0.0;
            for (int k = lo; k <= hi; ++k)
                best = std::max (best, mag[(size_t) k]);
            return best;
        }

        double harmonicDbc (int k) const { return testing_support::toDb (lineAt (k * f0) / lineAt (f0)); }

        /** Partial k's amplitude in dB against full scale (the window's coherent gain taken out). */
        double harmonicDbfs (int k) const { return testing_support::toDb (lineAt (k * f0) * 2.0 / (0.35875 * segment)); }

        /** The strongest bin farther than 50 Hz from every harmonic (and from DC), in dB
            against the fundamental, and where it lies. */
        std::pair<double, double> strongestAlias() const
        {
            double best = 0.0, where = 0.0;
            for (size_t k = 1; k < mag.size(); ++k)
            {
                const double f = (double) k * binHz;
                if (f > audibleTop)
                    break;
                const double nearest = std::round (f / f0) * f0;
                if (std::abs (f - nearest) <= 50.0)
                    continue;
                if (mag[k] > best)
                {
                    best = mag[k];
                    where = f;
                }
            }
            return { testing_support::toDb (best / lineAt (f0)), where };
        }
    };

    Spectrum spectrumOf (VoxWave wave, int note, double rate)
    {
        // Each case is rendered once for all the tests that read it.
        static std::map<std::tuple<int, int, double>, Spectrum> made;
        const auto key = std::make_tuple ((int) wave, note, rate);
        if (auto found = made.find (key); found != made.end())
            return found->second;

        Spectrum s;
        s.f0 = noteFrequency (note);
        s.segment = segmentAt (rate);
        s.binHz = rate / s.segment;
        s.mag = magnitudes (renderHeldNote (wave, note, rate), s.segment);
        return made[key] = s;
    }

    constexpr VoxWave shapedWaves[] = { VoxWave::Transistor, VoxWave::Tube, VoxWave::Plasma };
}

//==============================================================================
TEST (OscillatorSpectrum, TopOctavesCarryNoAliasLine)
{
    // Partials above the voices' rate fold back about it: the square's steps and the
    // warped sine's corner must be band-limited far enough that no folded line stands
    // 66 dB under the fundamental up to MIDI 96 (octave 0), nor 60 dB at MIDI 108. Note 90
    // lies on either side of the pitch from which the wider corrections run (on at
    // 44.1 kHz, off at 48 and 96 kHz); 84 is below it everywhere.
    struct Case
    {
        int note;
        double limitDbc;
    };
    const Case cases[] = { { 84, -66.0 }, { 90, -66.0 }, { 96, -66.0 }, { 108, -60.0 } };

    for (double rate : hostRates)
        for (auto wave : shapedWaves)
            for (const auto& c : cases)
            {
                if (longRendersCutShort() && (rate != 48000.0 || c.note < 96))
                    continue; // the corrected notes at one rate where renders are slow
                const auto s = spectrumOf (wave, c.note, rate);
                const auto [dbc, where] = s.strongestAlias();
                std::printf ("%-10s MIDI %3d at %5.1f kHz: strongest alias line %6.1f dBc at %5.0f Hz\n", waveName (wave),
                             c.note, rate / 1000.0, dbc, where);
                EXPECT_LT (dbc, c.limitDbc) << waveName (wave) << " MIDI " << c.note << " at " << rate << " Hz: a line at "
                                            << where << " Hz";
            }
}

TEST (OscillatorSpectrum, HarmonicsKeepTheirLevels)
{
    // The corrections act above the audio band: every partial below 10 kHz keeps its level
    // within 0.1 dB of the values measured before they were added (the same render, the
    // same jitter noise), the fundamental included. Partials more than 60 dB under the
    // fundamental (the squares' even ones) are the jitter's, not the wave's, and are skipped.
    struct Reference
    {
        VoxWave wave;
        int note;
        double rate;
        std::vector<double> dbfs; // partials 1, 2, 3, ... below 10 kHz
    };
    const Reference references[] = {
        { VoxWave::Transistor, 84, 44100, { -23.110, -96.324, -34.842, -98.958, -42.712, -103.767, -50.939, -108.622, -57.873 } },
        { VoxWave::Transistor, 84, 48000, { -23.097, -96.797, -34.894, -99.370, -42.709, -104.108, -50.791, -108.836, -57.877 } },
        { VoxWave::Transistor, 84, 96000, { -23.066, -95.817, -34.900, -98.543, -42.634, -103.174, -50.472, -107.806, -57.395 } },
        { VoxWave::Transistor, 96, 44100, { -23.859, -98.917, -34.045, -101.870 } },
        { VoxWave::Transistor, 96, 48000, { -23.818, -99.102, -34.010, -101.735 } },
        { VoxWave::Transistor, 96, 96000, { -23.761, -98.823, -33.955, -101.577 } },
        { VoxWave::Transistor, 108, 44100, { -23.637, -103.030 } },
        { VoxWave::Transistor, 108, 48000, { -23.682, -103.055 } },
        { VoxWave::Transistor, 108, 96000, { -23.659, -103.040 } },
        { VoxWave::Tube, 84, 44100, { -22.616, -97.265, -28.901, -93.145, -35.893, -102.539, -47.889, -109.655, -56.220 } },
        { VoxWave::Tube, 84, 48000, { -22.602, -97.615, -28.947, -93.474, -35.882, -102.786, -47.724, -109.768, -56.206 } },
        { VoxWave::Tube, 84, 96000, { -22.566, -96.487, -28.925, -92.512, -35.769, -101.634, -47.332, -108.587, -55.647 } },
        { VoxWave::Tube, 96, 44100, { -23.387, -99.927, -28.238, -96.092 } },
        { VoxWave::Tube, 96, 48000, { -23.342, -100.135, -28.176, -95.925 } },
        { VoxWave::Tube, 96, 96000, { -23.266, -99.681, -28.008, -95.708 } },
        { VoxWave::Tube, 108, 44100, { -23.248, -104.344 } },
        { VoxWave::Tube, 108, 48000, { -23.277, -104.377 } },
        { VoxWave::Tube, 108, 96000, { -23.183, -104.040 } },
        { VoxWave::Plasma, 84, 44100, { -21.243, -29.792, -39.209, -45.267, -49.720, -53.391, -56.576, -59.584, -61.638 } },
        { VoxWave::Plasma, 84, 48000, { -21.231, -29.753, -39.267, -45.319, -49.745, -53.378, -56.508, -59.434, -61.809 } },
        { VoxWave::Plasma, 84, 96000, { -21.202, -29.688, -39.285, -45.362, -49.769, -53.369, -56.494, -59.357, -61.852 } },
        { VoxWave::Plasma, 96, 44100, { -21.981, -29.532, -38.380, -45.784 } },
        { VoxWave::Plasma, 96, 48000, { -21.942, -29.586, -38.366, -45.635 } },
        { VoxWave::Plasma, 96, 96000, { -21.895, -29.603, -38.382, -45.650 } },
        { VoxWave::Plasma, 108, 44100, { -21.717, -30.042 } },
        { VoxWave::Plasma, 108, 48000, { -21.773, -29.890 } },
        { VoxWave::Plasma, 108, 96000, { -21.794, -29.914 } },
    };

    for (const auto& r : references)
    {
        if (longRendersCutShort() && (r.rate != 48000.0 || r.note < 96))
            continue;
        const auto s = spectrumOf (r.wave, r.note, r.rate);
        for (size_t i = 0; i < r.dbfs.size(); ++i)
        {
            if (r.dbfs[i] < r.dbfs[0] - 60.0)
                continue;
            const int k = (int) i + 1;
            EXPECT_NEAR (s.harmonicDbfs (k), r.dbfs[i], 0.1) << waveName (r.wave) << " MIDI " << r.note << " at " << r.rate
                                                             << " Hz, partial " << k;
        }
    }
}
