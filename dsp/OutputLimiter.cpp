#include "OutputLimiter.h"

#include "Float4.h"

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

            for (int phase = 0; phase < 3; ++phase)
            {
                double magnitude = 0.0;
                for (int j = 0; j < taps; ++j)
                {
                    magnitude += std::abs ((double) h[phase][j]);
                    splat[phase][j] = Float4 (h[phase][j]);
                }
                largestGain = std::max (largestGain, (float) magnitude);
            }
        }

        /** The coefficients in every lane, for four centres side by side. */
        Float4 splat[3][taps];
        /** The largest sum of a phase's coefficients' magnitudes: no in-between point is
            larger than this times the largest sample it is computed from. */
        float largestGain = 0.0f;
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

    /** vertex() of four stretches side by side. */
    inline Float4 vertex4 (Float4 a, Float4 b, Float4 c) noexcept
    {
        const Float4 flip = Float4 (-0.0f) & (b < Float4 (0.0f)); // times -1 where b < 0, exactly
        const Float4 A = a ^ flip, B = b ^ flip, C = c ^ flip;
        const Float4 curve = A - 2.0f * B + C;
        const Float4 top = B - (A - C) * (A - C) / (8.0f * curve);
        return select ((B >= A) & (B >= C) & (curve < Float4 (0.0f)), top, abs (b));
    }

    /** The in-between point `phase` of the centre sample of `x` (tap taps/2 - 1, oldest first). */
    inline float between (const float* x, int phase) noexcept
    {
        float sum = 0.0f;
        for (int j = 0; j < taps; ++j)
            sum += interpolator.h[phase][j] * x[j];
        return sum;
    }

    /** The peak of a stretch q[0] (the centre sample) to q[4] (the next), q[1] to q[3] the
        points between them. `previous` holds the point three quarters past the sample before
        the centre and is updated to this stretch's. */
    inline float peakOfStretch (const float* q, float& previous) noexcept
    {
        float peak = vertex (previous, q[0], q[1]);
        for (int i = 1; i < 4; ++i)
            peak = std::max (peak, vertex (q[i - 1], q[i], q[i + 1]));
        previous = q[3];
        return peak;
    }

    /** The peak of the waveform from the centre sample (tap taps/2 - 1 of `x`, oldest
        first) to the next. */
    inline float peakAround (const float* x, float& previous) noexcept
    {
        const float q[5] = { x[taps / 2 - 1], between (x, 0), between (x, 1), between (x, 2), x[taps / 2] };
        return peakOfStretch (q, previous);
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
    spikeSamples = (int) std::lround (spikeSeconds * rate);
    // One time constant of the release is releaseSeconds.
    releaseKeep = (float) std::exp (-1.0 / (releaseSeconds * rate));

    // The estimate of sample c needs the samples up to c + interpolatorDelay; the attack
    // then needs attackLength - 1 more.
    double engineRate = rate;
    while (engineRate < 44100.0)
        engineRate *= 2.0;
    latency = std::max ((int) std::lround (lookAhead * rate / engineRate), interpolatorDelay + 2);
    attackLength = latency - interpolatorDelay;
    peakWindow = attackLength + 2;
    // Two averages in a row span attackLength when their lengths add up to one more.
    const int firstLength = (attackLength + 2) / 2;
    firstAverage.prepare (firstLength);
    secondAverage.prepare (attackLength + 1 - firstLength);

    for (auto& d : delayed)
        d.assign ((size_t) latency + 1, 0.0f);
    queueValue.assign ((size_t) peakWindow + 1, 0.0f);
    queueIndex.assign ((size_t) peakWindow + 1, 0);
    reset();
}

void OutputLimiter::reset() noexcept
{
    for (auto& d : delayed)
        std::fill (d.begin(), d.end(), 0.0f);
    for (auto& l : line)
        l.fill (0.0f);
    lastQuarter[0] = lastQuarter[1] = 0.0f;
    firstAverage.reset();
    secondAverage.reset();
    delayPos = 0;
    queueHead = queueSize = sampleIndex = 0;
    reduction = 0.0f;
    holdLeft = 0;
    sinceCrest = 0.0f;
    gain = 1.0f;
    lowestGain = 1.0f;
}

void OutputLimiter::estimatePeaks (int numChannels, int count) noexcept
{
    // The vertex of a stretch is at most its middle point plus an eighth of how far that
    // stands above its neighbours, so no estimate exceeds 1.5 times the largest point it is
    // made of, and no point exceeds the interpolator's largest gain times the largest sample
    // it is made of. A run whose samples keep that bound under the threshold (with a margin
    // for the rounding) needs no estimate: none could reach the threshold, so none would
    // ask for any reduction. Only the last in-between point is carried to the next run.
    const float threshold = ceiling * 1.00001f;
    const int span = count + taps - 1;
    float largest = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = line[ch].data();
        Float4 m (0.0f);
        int n = 0;
        for (; n + 4 <= span; n += 4)
            m = max (m, abs (Float4::load (x + n)));
        alignas (16) float lanes[4];
        m.store (lanes);
        for (int i = 0; i < 4; ++i)
            largest = std::max (largest, lanes[i]);
        for (; n < span; ++n)
            largest = std::max (largest, std::abs (x[n]));
        largest = std::max (largest, std::abs (lastQuarter[ch]) / interpolator.largestGain);
    }
    if (1.5f * 1.001f * interpolator.largestGain * largest <= threshold)
    {
        std::fill (runPeak.begin(), runPeak.begin() + count, 0.0f);
        for (int ch = 0; ch < numChannels; ++ch)
            lastQuarter[ch] = between (line[ch].data() + count - 1, 2);
        return;
    }

    std::fill (runPeak.begin(), runPeak.begin() + count, 0.0f);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = line[ch].data();
        float& previous = lastQuarter[ch];
        int c = 0;
        // Four centres side by side: each lane sums its taps in the same order as
        // between(), so the points are the same to the bit.
        for (; c + 4 <= count; c += 4)
        {
            alignas (16) float points[3][4];
            for (int phase = 0; phase < 3; ++phase)
            {
                Float4 sum (0.0f);
                for (int j = 0; j < taps; ++j)
                    sum = sum + interpolator.splat[phase][j] * Float4::load (x + c + j);
                sum.store (points[phase]);
            }
            // The vertices of the four centres side by side too, the same operations lane by
            // lane as vertex(); where an overflowing estimate made one not a number (whose
            // order in a maximum matters), the centres are taken one by one.
            alignas (16) float before[5];
            before[0] = previous;
            std::copy (points[2], points[2] + 4, before + 1);
            const Float4 q[6] = { Float4::load (before), Float4::load (x + c + taps / 2 - 1), Float4::load (points[0]),
                                  Float4::load (points[1]), Float4::load (points[2]), Float4::load (x + c + taps / 2) };
            Float4 vertices[4], notANumber (0.0f);
            for (int i = 0; i < 4; ++i)
            {
                vertices[i] = vertex4 (q[i], q[i + 1], q[i + 2]);
                notANumber = notANumber | (vertices[i] != vertices[i]);
            }
            if (laneBits (notANumber) == 0)
            {
                alignas (16) float peaks[4];
                const Float4 peak = max (max (vertices[0], vertices[1]), max (vertices[2], vertices[3]));
                max (Float4::load (runPeak.data() + c), peak).store (peaks);
                std::copy (peaks, peaks + 4, runPeak.begin() + c);
                previous = points[2][3];
            }
            else
            {
                for (int i = 0; i < 4; ++i)
                {
                    const float p[5] = { x[c + i + taps / 2 - 1], points[0][i], points[1][i], points[2][i], x[c + i + taps / 2] };
                    runPeak[(size_t) (c + i)] = std::max (runPeak[(size_t) (c + i)], peakOfStretch (p, previous));
                }
            }
        }
        for (; c < count; ++c)
            runPeak[(size_t) c] = std::max (runPeak[(size_t) c], peakAround (x + c, previous));
    }
}

void OutputLimiter::RunningAverage::prepare (int length)
{
    values.assign ((size_t) std::max (length, 1), 0.0f);
    reset();
}

void OutputLimiter::RunningAverage::reset() noexcept
{
    std::fill (values.begin(), values.end(), 0.0f);
    pos = nonZero = 0;
    sum = 0.0;
}

float OutputLimiter::RunningAverage::push (float v) noexcept
{
    const float leaving = values[(size_t) pos];
    values[(size_t) pos] = v;
    pos = pos + 1 == (int) values.size() ? 0 : pos + 1;
    nonZero += (v > 0.0f ? 1 : 0) - (leaving > 0.0f ? 1 : 0);
    if (nonZero == 0)
    {
        // No drift of the running sum outlives the values it came from.
        sum = 0.0;
        return 0.0f;
    }
    sum += (double) v - (double) leaving;
    return std::max ((float) (sum / (double) values.size()), 0.0f);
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

    // A crest that no estimate came within 1 dB of in the spikeSeconds after it (once the
    // sliding maximum has let it go) was a spike, not the top of a tone: the sound after
    // it needs less, and the release starts then instead of at the end of the hold. The
    // broad crests of a low note keep their shoulders within the margin that long.
    constexpr float spikeMargin = 1.122f;

    if (needed > 0.0f && 1.0f - needed <= (1.0f - reduction) * renewMargin)
    {
        reduction = std::max (reduction, needed);
        holdLeft = holdSamples;
        sinceCrest = 0.0f;
    }
    else if (holdLeft > 0)
    {
        if (holdLeft < holdSamples - peakWindow)
            sinceCrest = std::max (sinceCrest, needed);
        --holdLeft;
        if (holdLeft == holdSamples - spikeSamples && 1.0f - sinceCrest > (1.0f - reduction) * spikeMargin)
            holdLeft = 0;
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

    for (int start = 0; start < length; start += run)
    {
        const int count = std::min (run, length - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = line[ch].data() + taps - 1;
            const float* in = channels[ch] + start;
            for (int i = 0; i < count; ++i)
            {
                float v = in[i];
                if (! std::isfinite (v))
                {
                    v = 0.0f;
                    nonFiniteInput = true;
                }
                x[i] = v;
            }
        }

        estimatePeaks (numChannels, count);
        limitRun (channels, numChannels, start, count);

        // The run's last samples lead the next one.
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (line[ch].begin() + count, line[ch].begin() + count + taps - 1, line[ch].begin());
    }
}

void OutputLimiter::limitRun (float* const* channels, int numChannels, int start, int count) noexcept
{
    // A hair of tolerance for the interpolator's rounding: a steady level at the ceiling
    // is no peak over it.
    const float threshold = ceiling * 1.00001f;
    const int delaySize = latency + 1;
    const int capacity = peakWindow + 1;

    // A run whose estimates all stay under the threshold, while the gain rests at unity, is
    // only delayed: every estimate asks for no reduction, so the gain stays at unity. The
    // state is left as the steps below would leave it: the sliding maximum holds the last
    // estimate's zero alone, and the attack line has moved on over zeros.
    if (reduction == 0.0f && holdLeft == 0 && firstAverage.isZero() && secondAverage.isZero()
        && *std::max_element (runPeak.begin(), runPeak.begin() + count) <= threshold)
    {
        for (int n = start; n < start + count; ++n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                delayed[ch][(size_t) delayPos] = line[ch][(size_t) (n - start + taps - 1)];
            const int oldest = (delayPos + 1) % delaySize;
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][n] = std::clamp (delayed[ch][(size_t) oldest], -ceiling, ceiling);
            delayPos = oldest;
        }
        queueSize = 1;
        queueValue[(size_t) queueHead] = 0.0f;
        sampleIndex = (int) ((unsigned) sampleIndex + (unsigned) count);
        queueIndex[(size_t) queueHead] = (int) ((unsigned) sampleIndex - 1u);
        firstAverage.skipZeros (count);
        secondAverage.skipZeros (count);
        gain = 1.0f;
        return;
    }

    for (int n = start; n < start + count; ++n)
    {
        const float peak = runPeak[(size_t) (n - start)];
        for (int ch = 0; ch < numChannels; ++ch)
            delayed[ch][(size_t) delayPos] = line[ch][(size_t) (n - start + taps - 1)];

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

        // The S-shaped attack and the rounded turns of the release: the held reduction
        // averaged twice, exactly unity gain when the averages hold nothing but zeros.
        const float smoothed = secondAverage.push (firstAverage.push (r));
        gain = secondAverage.isZero() ? 1.0f : std::clamp (1.0f - smoothed, 0.0f, 1.0f);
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
