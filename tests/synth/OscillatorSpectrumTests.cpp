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

    // Segments of 65536 samples (bins of 0.7 to 1.5 Hz), twelve of them averaged, half
    // overlapping: the phase jitter's noise is spread thin and evened out, the lines stand.
    constexpr int segment = 65536;
    constexpr int segments = 12;
    constexpr double audibleTop = 20000.0; // the oversampler's own transition band lies above

    /** A held note of Vox 1 alone in the given wave, effects off, past its attack: the left
        channel at the host rate, long enough for the averaged segments. */
    std::vector<float> renderHeldNote (VoxWave wave, int note, double rate)
    {
        auto p = makeProcessor (rate, 512);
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

        const int settle = (int) (0.25 * rate);
        const int length = segment / 2 * (segments + 1);
        const auto out = render (*p, settle + length, { noteOn (0, note) });
        const float* left = out.getReadPointer (0);
        return std::vector<float> (left + settle, left + settle + length);
    }

    /** The averaged magnitude spectrum of half-overlapping segments under a four-term
        Blackman-Harris window (side lobes 92 dB down, so a line 70 dB under the
        fundamental is not lost in its skirts). The phase jitter's noise, averaged, lies
        a few dB above its mean instead of ten. */
    std::vector<double> magnitudes (const std::vector<float>& x)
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
        Spectrum s;
        s.f0 = noteFrequency (note);
        s.binHz = rate / segment;
        s.mag = magnitudes (renderHeldNote (wave, note, rate));
        return s;
    }
}

//==============================================================================
TEST (OscillatorSpectrum, PrintsAliasAndHarmonics)
{
    for (double rate : hostRates)
        for (auto wave : { VoxWave::Transistor, VoxWave::Tube, VoxWave::Plasma, VoxWave::Sine })
            for (int note : { 72, 84, 96, 108 })
            {
                const auto s = spectrumOf (wave, note, rate);
                const auto [dbc, where] = s.strongestAlias();
                std::printf ("ALIAS %s %d %.0f %.2f dBc at %.0f Hz\n", waveName (wave), note, rate, dbc, where);
                std::printf ("HARM %s %d %.0f", waveName (wave), note, rate);
                for (int k = 2; k * s.f0 < 10000.0; ++k)
                    std::printf (" %.3f", s.harmonicDbc (k));
                std::printf ("  fund %.3f\n", testing_support::toDb (s.lineAt (s.f0)));
            }
}
