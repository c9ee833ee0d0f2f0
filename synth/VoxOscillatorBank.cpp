#include "VoxOscillatorBank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace corvane
{

namespace
{
    struct ShapeConstants
    {
        float blepOn, wA, wB, lowPassQ, outputGain;
        bool fixedLowPass; // 18000 Hz regardless of pitch
    };

    constexpr ShapeConstants shapes[4] = {
        { 1.0f, 0.03125f, 0.96875f, 0.70710677f, 1.0f, false }, // Transistor
        { 1.0f, 0.03125f, 0.96875f, 2.0f, 1.0f, false },        // Tube
        { 0.0f, 1.0f, 0.0f, 0.70710677f, 2.0f, true },          // Plasma
        { 0.0f, 0.03125f, 0.96875f, 0.70710677f, 2.5f, false }, // Sine
    };

    constexpr float jitterAmount[4] = { 0.016f, 0.011f, 0.04f, 0.0f };
    constexpr float jitterReference[4] = { 1000000.0f, 1000000.0f, 40000.0f, 1000000.0f };

    constexpr float lowPassLimit = 18000.0f;
    constexpr float highPassFloor = 20.0f;
    constexpr float sqrt2 = 1.41421356237f;

    int clampWave (int w) noexcept { return std::clamp (w, 0, 3); }
}

VoxOscillatorBank::VoxOscillatorBank()
{
    seed = (uint64_t) juce::Random::getSystemRandom().nextInt64() & 0xFFFFFFFFFFFFULL;
    lanes.omega = Float4 (twoPi * 1000.0f / 44100.0f);
    lanes.dt = lanes.omega * invTwoPi;
    lanes.invDt = 1.0f / lanes.dt;
    lanes.oneMinusDt = 1.0f - lanes.dt;
}

namespace
{
    /** The Plasma wave's Fourier coefficients, sin (x^2 / 2pi) over a cycle x in [0, 2pi):
        c[k] = 1/2pi times the integral of the wave times e^(-ikx), by the midpoint rule
        on 8192 points (the wave is smooth within the cycle, and its coefficients come out
        within a few millionths). Computed once as the program loads. */
    struct PlasmaHarmonics
    {
        std::complex<double> c[VoxOscillatorBank::settleHarmonics + 1];

        PlasmaHarmonics() noexcept
        {
            constexpr int points = 8192;
            constexpr double twoPiD = 6.283185307179586476925;
            for (int k = 0; k <= VoxOscillatorBank::settleHarmonics; ++k)
            {
                // e^(-ikx) at the midpoints, by rotation
                const double dx = twoPiD / points;
                const std::complex<double> turn = std::polar (1.0, -k * dx);
                std::complex<double> e = std::polar (1.0, -k * dx * 0.5), sum = 0.0;
                for (int j = 0; j < points; ++j)
                {
                    const double x = (j + 0.5) * dx;
                    sum += std::sin (x * x / twoPiD) * e;
                    e *= turn;
                }
                c[k] = sum / (double) points;
            }
        }
    };

    const PlasmaHarmonics plasmaHarmonics;

    /** A second-order filter's response at e^(iw), given e^(-iw). */
    std::complex<double> responseOf (const VoxBiquad<Float4>& f, int lane, std::complex<double> z) noexcept
    {
        const double b0 = f.b0[lane], b1 = f.b1[lane], b2 = f.b2[lane], a1 = f.a1[lane], a2 = f.a2[lane];
        return (b0 + z * (b1 + z * b2)) / (1.0 + z * (a1 + z * a2));
    }
}

void VoxOscillatorBank::settleFilters (int lane) noexcept
{
    if (lane < 0 || lane > 3)
        return;
    const int w = clampWave ((int) wave[lane]);
    const double om = lanes.omega[lane];
    if (w == (int) VoxWave::Sine || ! (om > 0.0))
        return;

    // The filters' inputs and outputs at the last two samples, at x1 and x2 (the phase is
    // that of the sample to come), summed over the harmonics below the Nyquist frequency:
    // the wave (b), the high-pass's output (h) and the low-pass's (y). The low-pass takes
    // wB b + wA h.
    const double wA = lanes.wA[lane], wB = lanes.wB[lane], jitter = lanes.jitterScale[lane];
    const double x1 = (double) lanes.phase[lane] - om, x2 = x1 - om;
    const int count = std::min (settleHarmonics, (int) (3.14159265358979323846 / om));

    double b1 = 0.0, b2 = 0.0, h1 = 0.0, h2 = 0.0, y1 = 0.0, y2 = 0.0;
    const std::complex<double> down = std::polar (1.0, -om), up1 = std::polar (1.0, x1), up2 = std::polar (1.0, x2);
    std::complex<double> z = 1.0, e1 = 1.0, e2 = 1.0; // e^(-ik om), e^(ik x1), e^(ik x2)
    for (int k = 0; k <= count; ++k)
    {
        std::complex<double> c;
        if (w == (int) VoxWave::Plasma)
            c = plasmaHarmonics.c[k];
        else if (k % 2 == 1)
            c = std::complex<double> (0.0, -2.0 / (3.14159265358979323846 * k)); // +1 then -1, half a cycle each
        // The jitter moves each sample's phase evenly within +-jitter: each harmonic's
        // average is scaled by sin (k jitter) / (k jitter).
        if (k > 0 && jitter > 0.0)
            c *= std::sin (k * jitter) / (k * jitter);
        c *= k == 0 ? 1.0 : 2.0; // with its conjugate, twice the real part

        const auto high = responseOf (lanes.highPass, lane, z);
        const auto both = (wB + wA * high) * responseOf (lanes.lowPass, lane, z);
        b1 += std::real (c * e1);
        b2 += std::real (c * e2);
        h1 += std::real (c * high * e1);
        h2 += std::real (c * high * e2);
        y1 += std::real (c * both * e1);
        y2 += std::real (c * both * e2);

        z *= down;
        e1 *= up1;
        e2 *= up2;
    }

    // Transposed direct form II: after input x[n] and output y[n],
    // s2 = b2 x[n] - a2 y[n] and s1 = b1 x[n] - a1 y[n] + s2 of the sample before.
    const auto settle = [lane] (VoxBiquad<Float4>& f, double in1, double out1, double in2, double out2)
    {
        const double fb1 = f.b1[lane], fb2 = f.b2[lane], fa1 = f.a1[lane], fa2 = f.a2[lane];
        f.s2.set (lane, (float) (fb2 * in1 - fa2 * out1));
        f.s1.set (lane, (float) (fb1 * in1 - fa1 * out1 + fb2 * in2 - fa2 * out2));
    };
    settle (lanes.highPass, b1, h1, b2, h2);
    settle (lanes.lowPass, wB * b1 + wA * h1, y1, wB * b2 + wA * h2, y2);
}

void VoxOscillatorBank::setSampleRate (float rate) noexcept
{
    if (! (rate > 0.0f))
        return;

    sampleRate = Float4 (rate);
    nyquist = Float4 (rate * 0.5f);
    lanes.omega = Float4 (twoPi) * clamp (frequency, Float4 (0.0f), nyquist) / sampleRate;
    haveInputs = false;
}

void VoxOscillatorBank::reset() noexcept
{
    lanes.phase = Float4 (0.0f);
    lanes.highPass.s1 = lanes.highPass.s2 = Float4 (0.0f);
    lanes.lowPass.s1 = lanes.lowPass.s2 = Float4 (0.0f);
}

namespace
{
    struct Jump
    {
        uint64_t a[4], c[4];
    };

    // seed_k = a_k * seed + c_k (mod 2^48): k steps of seed = seed * 0x5DEECE66D + 11.
    constexpr Jump makeJump()
    {
        Jump j {};
        uint64_t a = 1, c = 0;
        for (int k = 0; k < 4; ++k)
        {
            a = (a * 0x5DEECE66DULL) & 0xFFFFFFFFFFFFULL;
            c = (c * 0x5DEECE66DULL + 11) & 0xFFFFFFFFFFFFULL;
            j.a[k] = a;
            j.c[k] = c;
        }
        return j;
    }

    constexpr Jump jump = makeJump();
}

const uint64_t VoxOscillatorBank::jumpA[4] = { jump.a[0], jump.a[1], jump.a[2], jump.a[3] };
const uint64_t VoxOscillatorBank::jumpC[4] = { jump.c[0], jump.c[1], jump.c[2], jump.c[3] };

void VoxOscillatorBank::updateBlock (int note, const int octave[4], const int semitone[4], const float fineTune[4],
                                     const int wave_[4], const float detune[4], const float levelTarget[4],
                                     double keyHz, double pitchOffset) noexcept
{
    const float rate = sampleRate[0];
    const float ny = nyquist[0];

    // Hosts automate a few parameters at most: most blocks bring the same inputs, and
    // the tangents and powers below would dominate short blocks.
    {
        BlockInputs in {};
        in.note = note;
        in.rate = rate;
        in.keyHz = keyHz;
        in.pitchOffset = pitchOffset;
        for (int n = 0; n < 4; ++n)
        {
            in.octave[n] = octave[n];
            in.semitone[n] = semitone[n];
            in.wave[n] = wave_[n];
            in.fineTune[n] = fineTune[n];
            in.detune[n] = detune[n];
            in.levelTarget[n] = levelTarget[n];
        }
        if (haveInputs && std::memcmp (&in, &lastInputs, sizeof (in)) == 0)
            return;
        lastInputs = in;
        haveInputs = true;
    }

    alignas (16) float freq[4], om[4], wv[4], bo[4], a[4], b[4], q[4], g[4], js[4];
    alignas (16) float hp[5][4], lp[5][4];

    for (int n = 0; n < 4; ++n)
    {
        const int w = clampWave (wave_[n]);
        const auto& shape = shapes[w];

        const float fineFactor = std::pow (2.0f, fineTune[n] / 12.0f);
        // An offset of 0 adds exactly nothing: the pitch is the same to the bit as without one.
        const double semis = (double) (note + semitone[n] + 12 * octave[n] - 69) + pitchOffset;
        const auto pitch = keyHz > 0.0
                             ? (float) (keyHz * std::pow (2.0, ((double) (semitone[n] + 12 * octave[n]) + pitchOffset) / 12.0))
                             : (float) (440.0 * std::pow (2.0, semis / 12.0));
        const float f = fineFactor * pitch * (1.0f + detune[n] * levelTarget[n]);

        freq[n] = f;
        om[n] = twoPi * std::clamp (f, 0.0f, ny) / rate;
        wv[n] = (float) w;
        bo[n] = shape.blepOn;
        a[n] = shape.wA;
        b[n] = shape.wB;
        q[n] = shape.lowPassQ;
        g[n] = shape.outputGain;
        js[n] = (1.0f - f / jitterReference[w]) * jitterAmount[w];

        // Butterworth high-pass at half the pitch (20 Hz at the bottom). The cutoff is
        // kept below the Nyquist frequency: above it the bilinear design turns unstable,
        // which the very top of the pitch range would otherwise reach.
        float hpCut = f * 0.5f;
        if (hpCut <= highPassFloor)
            hpCut = highPassFloor;
        hpCut = std::min (hpCut, maxHighPassCutoffRatio * rate);
        const float k = std::tan (pi * hpCut / rate);
        const float hn = 1.0f / (1.0f + sqrt2 * k + k * k);
        hp[0][n] = hn;
        hp[1][n] = -2.0f * hn;
        hp[2][n] = hn;
        hp[3][n] = 2.0f * (k * k - 1.0f) * hn;
        hp[4][n] = (1.0f - sqrt2 * k + k * k) * hn;

        const float lpCut = shape.fixedLowPass ? lowPassLimit : std::min (4.0f * f, lowPassLimit);
        const float wq = 1.0f / std::tan (pi * lpCut / rate);
        const float ln = 1.0f / (1.0f + wq / shape.lowPassQ + wq * wq);
        lp[0][n] = ln;
        lp[1][n] = 2.0f * ln;
        lp[2][n] = ln;
        lp[3][n] = 2.0f * (1.0f - wq * wq) * ln;
        lp[4][n] = (1.0f - wq / shape.lowPassQ + wq * wq) * ln;
    }

    frequency = Float4::load (freq);
    lanes.omega = Float4::load (om);
    wave = Float4::load (wv);
    lanes.blepOn = Float4::load (bo);
    lanes.wA = Float4::load (a);
    lanes.wB = Float4::load (b);
    lowPassQ = Float4::load (q);
    lanes.outputGain = Float4::load (g);
    lanes.jitterScale = Float4::load (js);

    lanes.isPlasma = wave == Float4 ((float) VoxWave::Plasma);
    lanes.isSine = wave == Float4 ((float) VoxWave::Sine);

    lanes.dt = lanes.omega * invTwoPi;
    lanes.invDt = 1.0f / max (lanes.dt, Float4 (1.0e-12f));
    lanes.oneMinusDt = 1.0f - lanes.dt;

    const Float4 reachesFold = lanes.dt >= Float4 (foldFromStep);
    lanes.squareFold = reachesFold & (lanes.blepOn > Float4 (0.0f)) & (lanes.dt < Float4 (squareFoldBelowStep));
    lanes.plasmaFold = reachesFold & lanes.isPlasma & (lanes.dt < Float4 (plasmaFoldBelowStep));

    const auto setCoefficients = [] (Biquad& filter, const float (&c)[5][4])
    {
        filter.b0 = Float4::load (c[0]);
        filter.b1 = Float4::load (c[1]);
        filter.b2 = Float4::load (c[2]);
        filter.a1 = Float4::load (c[3]);
        filter.a2 = Float4::load (c[4]);
    };
    setCoefficients (lanes.highPass, hp);
    setCoefficients (lanes.lowPass, lp);
}

} // namespace corvane
