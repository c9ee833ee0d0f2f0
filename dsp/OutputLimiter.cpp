#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
    constexpr int taps = OutputLimiter::interpolatorTaps;

    /** The three in-between phases (a quarter, half and three quarters of the way from
        the centre sample to the next) of a Kaiser-windowed sinc interpolator, each scaled
        to unit gain at DC so that a steady level reads as itself. */
    struct Interpolator
    {
        float h[3][taps] {};

        Interpolator()
        {
            const auto bessel0 = [] (double x)
            {
                double sum = 1.0, term = 1.0;
                for (int k = 1; k < 30; ++k)
                {
                    term *= (x / (2.0 * k)) * (x / (2.0 * k));
                    sum += term;
                }
                return sum;
            };
            constexpr double beta = 7.0;
            const double half = taps / 2.0;
            for (int phase = 0; phase < 3; ++phase)
            {
                const double at = (taps / 2 - 1) + (phase + 1) / 4.0; // between the two middle taps
                double coefficient[taps], sum = 0.0;
                for (int j = 0; j < taps; ++j)
                {
                    const double t = at - j;
                    const double sinc = std::sin (M_PI * t) / (M_PI * t);
                    const double r = t / half;
                    const double window = r * r < 1.0 ? bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta) : 0.0;
                    coefficient[j] = sinc * window;
                    sum += coefficient[j];
                }
                for (int j = 0; j < taps; ++j)
                    h[phase][j] = (float) (coefficient[j] / sum);
            }
        }
    };

    const Interpolator interpolator;

    /** The peak of a three-point stretch a, b, c of the four-times oversampled waveform
        around b: the top of the parabola through them where b is the largest, else |b|.
        The quarter-sample points alone would miss up to 0.7 dB of a tone near the
        Nyquist frequency whose top falls between them. */
    inline float vertex (float a, float b, float c) noexcept
    {
        const float s = b < 0.0f ? -1.0f : 1.0f;
        const float A = s * a, B = s * b, C = s * c;
        const float curve = A - 2.0f * B + C;
        if (B >= A && B >= C && curve < 0.0f)
            return B - (A - C) * (A - C) / (8.0f * curve);
        return std::abs (b);
    }

    /** The peak of the waveform from the centre sample (tap taps/2 - 1 of `x`, oldest
        first) to the next. `previous` holds the point three quarters past the sample
        before the centre and is updated to this stretch's. */
    inline float peakAround (const float* x, float& previous) noexcept
    {
        float q[5];
        q[0] = x[taps / 2 - 1];
        q[4] = x[taps / 2];
        for (int phase = 0; phase < 3; ++phase)
        {
            float sum = 0.0f;
            for (int j = 0; j < taps; ++j)
                sum += interpolator.h[phase][j] * x[j];
            q[phase + 1] = sum;
        }
        float peak = vertex (previous, q[0], q[1]);
        for (int i = 1; i < 4; ++i)
            peak = std::max (peak, vertex (q[i - 1], q[i], q[i + 1]));
        previous = q[3];
        return peak;
    }
} // namespace

float OutputLimiter::interpolatedPeak (const float* samples, int length) noexcept
{
    float peak = 0.0f, previous = 0.0f;
    float x[taps];
    for (int centre = 0; centre < length; ++centre)
    {
        for (int j = 0; j < taps; ++j)
        {
            const int at = centre - (taps / 2 - 1) + j;
            x[j] = at >= 0 && at < length ? samples[at] : 0.0f;
        }
        peak = std::max (peak, peakAround (x, previous));
    }
    return peak;
}

void OutputLimiter::prepare (double sampleRate, int lookAhead)
{
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    ceiling = std::pow (10.0f, ceilingDb / 20.0f);
    target = std::pow (10.0f, targetDb / 20.0f);
    holdSamples = (int) std::lround (holdSeconds * rate);
    // One time constant of the release is releaseSeconds.
    releaseKeep = (float) std::exp (-1.0 / (releaseSeconds * rate));

    // The estimate of sample c needs the samples up to c + interpolatorDelay; the attack
    // line then needs boxLength - 1 more.
    double engineRate = rate;
    while (engineRate < 44100.0)
        engineRate *= 2.0;
    latency = std::max ((int) std::lround (lookAhead * rate / engineRate), interpolatorDelay + 2);
    boxLength = latency - interpolatorDelay;
    peakWindow = boxLength + 2;

    for (auto& d : delayed)
        d.assign ((size_t) latency + 1, 0.0f);
    queueValue.assign ((size_t) peakWindow + 1, 0.0f);
    queueIndex.assign ((size_t) peakWindow + 1, 0);
    box.assign ((size_t) boxLength, 0.0f);
    reset();
}

void OutputLimiter::reset() noexcept
{
    for (auto& d : delayed)
        std::fill (d.begin(), d.end(), 0.0f);
    for (auto& h : history)
        h.fill (0.0f);
    lastQuarter[0] = lastQuarter[1] = 0.0f;
    std::fill (box.begin(), box.end(), 0.0f);
    delayPos = historyPos = 0;
    queueHead = queueSize = sampleIndex = 0;
    boxPos = boxNonZero = 0;
    boxSum = 0.0;
    reduction = 0.0f;
    holdLeft = 0;
    gain = 1.0f;
    lowestGain = 1.0f;
}

float OutputLimiter::estimatePeak (int channel) noexcept
{
    // The history ring, oldest first.
    float x[taps];
    const auto& h = history[channel];
    for (int j = 0; j < taps; ++j)
        x[j] = h[(size_t) ((historyPos + j) % taps)];
    return peakAround (x, lastQuarter[channel]);
}

float OutputLimiter::nextReduction (float needed) noexcept
{
    // Within this distance of unity the gain is taken as unity (0.001 dB), so the
    // release ends in exact transparency instead of an endless approach.
    constexpr float restingGap = 1.0e-4f;
    // A peak that comes within 0.1 dB of the ceiling at the present gain renews the
    // hold: the peaks of a steady loud tone keep the gain still instead of letting it
    // creep up and snap down at every cycle.
    constexpr float renewMargin = 1.0116f;

    if (needed > 0.0f && 1.0f - needed <= (1.0f - reduction) * renewMargin)
    {
        reduction = std::max (reduction, needed);
        holdLeft = holdSamples;
    }
    else if (holdLeft > 0)
    {
        --holdLeft;
    }
    else if (reduction > 0.0f)
    {
        // The distance from unity decays, kept as its own number: as a gain just
        // under 1, the release steps would fall below a float's resolution there.
        reduction *= releaseKeep;
        if (reduction < restingGap)
            reduction = 0.0f;
    }
    reduction = std::max (reduction, needed);
    return reduction;
}

void OutputLimiter::process (float* const* channels, int numChannels, int length) noexcept
{
    numChannels = std::min (numChannels, 2);
    if (numChannels <= 0 || length <= 0 || delayed[0].empty())
        return;

    // A hair of tolerance for the interpolator's rounding: a steady level at the ceiling
    // is no peak over it.
    const float threshold = ceiling * 1.00001f;
    const int delaySize = latency + 1;
    const int capacity = peakWindow + 1;

    for (int n = 0; n < length; ++n)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float v = channels[ch][n];
            if (! std::isfinite (v))
            {
                v = 0.0f;
                nonFiniteInput = true;
            }
            history[ch][(size_t) historyPos] = v;
            delayed[ch][(size_t) delayPos] = v;
        }
        historyPos = (historyPos + 1) % taps;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, estimatePeak (ch));

        // The reduction this estimate needs (1 for an overflowing estimate: silence).
        const float needed = peak > threshold ? 1.0f - target / peak : 0.0f;

        // Its largest value over the last peakWindow estimates.
        while (queueSize > 0 && queueValue[(size_t) ((queueHead + queueSize - 1) % capacity)] <= needed)
            --queueSize;
        queueValue[(size_t) ((queueHead + queueSize) % capacity)] = needed;
        queueIndex[(size_t) ((queueHead + queueSize) % capacity)] = sampleIndex;
        ++queueSize;
        while ((unsigned) sampleIndex - (unsigned) queueIndex[(size_t) queueHead] >= (unsigned) peakWindow)
        {
            queueHead = (queueHead + 1) % capacity;
            --queueSize;
        }
        sampleIndex = (int) ((unsigned) sampleIndex + 1u);
        const float r = nextReduction (queueValue[(size_t) queueHead]);

        // The straight-line attack: the average of the last boxLength held reductions,
        // exactly unity gain when they are all zero.
        const float leaving = box[(size_t) boxPos];
        box[(size_t) boxPos] = r;
        boxPos = (boxPos + 1) % boxLength;
        boxNonZero += (r > 0.0f ? 1 : 0) - (leaving > 0.0f ? 1 : 0);
        if (boxNonZero == 0)
        {
            boxSum = 0.0;
            gain = 1.0f;
        }
        else
        {
            boxSum += (double) r - (double) leaving;
            gain = std::clamp (1.0f - (float) (boxSum / boxLength), 0.0f, 1.0f);
        }
        lowestGain = std::min (lowestGain, gain);

        const int oldest = (delayPos + 1) % delaySize;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float out = delayed[ch][(size_t) oldest];
            if (gain < 1.0f)
                out *= gain;
            // The product may round a hair above the ceiling; the clamp keeps the promise.
            channels[ch][n] = std::clamp (out, -ceiling, ceiling);
        }
        delayPos = oldest;
    }
}

} // namespace corvane
