#include "OutputLimiter.h"

#include "Float4.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane
{

namespace
{
    constexpr int halfTaps = OutputLimiter::halfTaps;
    constexpr int quarterTaps = OutputLimiter::quarterTaps;
    constexpr int span = OutputLimiter::interpolatorSpan;
    // The half point after sample i reads the samples from i - halfReach on.
    constexpr int halfReach = halfTaps / 2 - 1;
    // Below 44.1 kHz, where a millisecond and a half is too few samples for the long half
    // point's delay and an attack, a sinc of shortHalfTaps (the middle of the halfTaps).
    constexpr int shortHalfTaps = 32;

    double bessel0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    /** A Kaiser-windowed sinc of `length` taps for the point half way between its two
        middle taps, scaled to unit gain at DC so that a steady level reads as itself. */
    template <int length>
    void halfWaySinc (double beta, float (&h)[length])
    {
        double coefficient[length], sum = 0.0;
        for (int j = 0; j < length; ++j)
        {
            const double t = (length / 2 - 0.5) - j;
            const double r = t / (length / 2.0);
            coefficient[j] = std::sin (M_PI * t) / (M_PI * t) * bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta);
            sum += coefficient[j];
        }
        for (int j = 0; j < length; ++j)
            h[j] = (float) (coefficient[j] / sum);
    }

    /** The two steps of the four-times peak interpolator. The half point between two
        samples comes from the halfTaps samples around it: a long windowed sinc, flat to
        within a hundredth of a decibel up to 20.5 kHz at 44.1 kHz and 0.3 dB down at 21 kHz
        (a 24-tap one is 1.7 dB down at 20 kHz and misses the peaks that partials near the
        Nyquist frequency make between the samples). At twice the rate, samples and half points interleaved, the
        music lies in the lowest quarter of the band, so a short sinc finds the quarter
        points from them. */
    struct Interpolator
    {
        // [0] the long half point, [1] the short one
        float half[2][halfTaps] {};
        float quarter[quarterTaps] {};
        Float4 splatHalf[2][halfTaps];
        Float4 splatQuarter[quarterTaps];
        /** The largest sum of the magnitudes of the coefficients that make an in-between
            point from the samples: no point is larger than this times the largest sample it
            is computed from. */
        float largestGain[2] {};

        Interpolator()
        {
            halfWaySinc (6.0, half[0]);
            float shortHalf[shortHalfTaps];
            halfWaySinc (6.0, shortHalf);
            std::copy (shortHalf, shortHalf + shortHalfTaps, half[1] + (halfTaps - shortHalfTaps) / 2);
            halfWaySinc (7.0, quarter);
            for (int f = 0; f < 2; ++f)
                for (int j = 0; j < halfTaps; ++j)
                    splatHalf[f][j] = Float4 (half[f][j]);
            for (int k = 0; k < quarterTaps; ++k)
                splatQuarter[k] = Float4 (quarter[k]);
            for (int f = 0; f < 2; ++f)
                largestGain[f] = boundOf (half[f]);
        }

        /** The largest gain of the three in-between points made with `h` as the half point. */
        float boundOf (const float (&h)[halfTaps]) const
        {
            constexpr int centreTap = span / 2 - 1;

            // Each in-between point as one filter over the span, for its bound.
            double composite[3][span] {};
            const auto addHalf = [&] (double (&c)[span], int after, double weight) // the half point after centre + after
            {
                for (int j = 0; j < halfTaps; ++j)
                    c[centreTap + after - halfReach + j] += weight * h[j];
            };
            addHalf (composite[1], 0, 1.0);
            for (int k = 0; k < quarterTaps; ++k)
            {
                // a quarter: half points after -2..1 interleaved with samples -1..2; three
                // quarters: samples -1..2 interleaved with half points after -1..2
                if (k % 2 == 0)
                {
                    addHalf (composite[0], k / 2 - 2, quarter[k]);
                    composite[2][centreTap + k / 2 - 1] += quarter[k];
                }
                else
                {
                    composite[0][centreTap + k / 2 - 1] += quarter[k];
                    addHalf (composite[2], k / 2 - 1, quarter[k]);
                }
            }
            float largest = 0.0f;
            for (const auto& c : composite)
            {
                double magnitude = 0.0;
                for (double v : c)
                    magnitude += std::abs (v);
                largest = std::max (largest, (float) magnitude);
            }
            return largest;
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

    /** vertex() of four stretches side by side. */
    inline Float4 vertex4 (Float4 a, Float4 b, Float4 c) noexcept
    {
        const Float4 flip = Float4 (-0.0f) & (b < Float4 (0.0f)); // times -1 where b < 0, exactly
        const Float4 A = a ^ flip, B = b ^ flip, C = c ^ flip;
        const Float4 curve = A - 2.0f * B + C;
        const Float4 top = B - (A - C) * (A - C) / (8.0f * curve);
        return select ((B >= A) & (B >= C) & (curve < Float4 (0.0f)), top, abs (b));
    }

    /** The half point between x[0] and x[1], with the long (0) or short (1) sinc. */
    inline float halfPoint (const float* x, int filter = 0) noexcept
    {
        float sum = 0.0f;
        for (int j = 0; j < halfTaps; ++j)
            sum += interpolator.half[filter][j] * x[j - halfReach];
        return sum;
    }

    /** The quarter (`threeQuarters` false) or three-quarter point after the sample x[0], from
        the samples x[-1] to x[2] and the half points h[-2] to h[2] after them. */
    inline float quarterPoint (const float* x, const float* h, bool threeQuarters) noexcept
    {
        float sum = 0.0f;
        for (int k = 0; k < quarterTaps; ++k)
        {
            const bool isSample = (k % 2 == 0) == threeQuarters;
            const float v = isSample ? x[k / 2 - 1] : h[k / 2 - (threeQuarters ? 1 : 2)];
            sum += interpolator.quarter[k] * v;
        }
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

    /** The peak of the waveform from the sample x[0] to the next, h[0] the half point
        between them (h[-2] to h[2] in reach). */
    inline float peakAround (const float* x, const float* h, float& previous) noexcept
    {
        const float q[5] = { x[0], quarterPoint (x, h, false), h[0], quarterPoint (x, h, true), x[1] };
        return peakOfStretch (q, previous);
    }
} // namespace

float OutputLimiter::interpolatedPeak (const float* samples, int length)
{
    if (length <= 0)
        return 0.0f;
    // The samples with silence around them, and the half points after each.
    const int pad = span;
    std::vector<float> x ((size_t) (length + 2 * pad), 0.0f), h (x.size(), 0.0f);
    std::copy (samples, samples + length, x.begin() + pad);
    for (int i = halfReach; i + halfTaps / 2 < (int) x.size(); ++i)
        h[(size_t) i] = halfPoint (x.data() + i);
    float peak = 0.0f, previous = 0.0f;
    for (int centre = pad - 1; centre < pad + length; ++centre)
        peak = std::max (peak, peakAround (x.data() + centre, h.data() + centre, previous));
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
    shortEstimate = rate < 44100.0 ? 1 : 0;
    const int estimateDelay = shortEstimate ? shortHalfTaps / 2 + 2 : interpolatorDelay;
    centreTap = span - 1 - estimateDelay;
    latency = std::max ((int) std::lround (lookAhead * rate / engineRate), estimateDelay + 2);
    attackLength = latency - estimateDelay;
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
    // ask for any reduction.
    const float threshold = ceiling * 1.00001f;
    const int samples = count + span - 1;
    float largest = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = line[ch].data();
        Float4 m (0.0f);
        int n = 0;
        for (; n + 4 <= samples; n += 4)
            m = max (m, abs (Float4::load (x + n)));
        alignas (16) float lanes[4];
        m.store (lanes);
        for (int i = 0; i < 4; ++i)
            largest = std::max (largest, lanes[i]);
        for (; n < samples; ++n)
            largest = std::max (largest, std::abs (x[n]));
    }
    std::fill (runPeak.begin(), runPeak.begin() + count, 0.0f);
    if (1.5f * 1.001f * interpolator.largestGain[shortEstimate] * largest <= threshold)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = line[ch].data();

        // The half points after the samples centreTap - 3 to centreTap + count + 1, four side
        // by side: each lane sums its taps in the same order as halfPoint(), so the points
        // are the same to the bit. halves[k] is the one after sample centreTap - 3 + k.
        for (int k = 0; k < count + 5; k += 4)
        {
            const float* first = x + centreTap - 3 + k - halfReach;
            Float4 sum (0.0f);
            for (int j = 0; j < halfTaps; ++j)
                sum = sum + interpolator.splatHalf[shortEstimate][j] * Float4::load (first + j);
            sum.store (halves.data() + k);
        }
        const float* h = halves.data() + 3; // h[c]: the half point after centre c
        // The point three quarters past the sample before the first centre (the last run's
        // last, made again from the line rather than carried, so a run that skipped its
        // estimates costs nothing here).
        float previous = quarterPoint (x + centreTap - 1, h - 1, true);

        int c = 0;
        // Four centres side by side, the quarter points' sums in quarterPoint()'s order.
        for (; c + 4 <= count; c += 4)
        {
            const float* xc = x + centreTap + c;
            Float4 quarter (0.0f), threeQuarters (0.0f);
            for (int k = 0; k < quarterTaps; ++k)
            {
                const Float4 g = interpolator.splatQuarter[k];
                if (k % 2 == 0)
                {
                    quarter = quarter + g * Float4::load (h + c + k / 2 - 2);
                    threeQuarters = threeQuarters + g * Float4::load (xc + k / 2 - 1);
                }
                else
                {
                    quarter = quarter + g * Float4::load (xc + k / 2 - 1);
                    threeQuarters = threeQuarters + g * Float4::load (h + c + k / 2 - 1);
                }
            }
            alignas (16) float points[3][4];
            quarter.store (points[0]);
            Float4::load (h + c).store (points[1]);
            threeQuarters.store (points[2]);

            // The vertices of the four centres side by side too, the same operations lane by
            // lane as vertex(); where an overflowing estimate made one not a number (whose
            // order in a maximum matters), the centres are taken one by one.
            alignas (16) float before[5];
            before[0] = previous;
            std::copy (points[2], points[2] + 4, before + 1);
            const Float4 q[6] = { Float4::load (before), Float4::load (xc), Float4::load (points[0]),
                                  Float4::load (points[1]), Float4::load (points[2]), Float4::load (xc + 1) };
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
                    const float p[5] = { xc[i], points[0][i], points[1][i], points[2][i], xc[i + 1] };
                    runPeak[(size_t) (c + i)] = std::max (runPeak[(size_t) (c + i)], peakOfStretch (p, previous));
                }
            }
        }
        for (; c < count; ++c)
            runPeak[(size_t) c] = std::max (runPeak[(size_t) c], peakAround (x + centreTap + c, h + c, previous));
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
            float* x = line[ch].data() + span - 1;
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
            std::copy (line[ch].begin() + count, line[ch].begin() + count + span - 1, line[ch].begin());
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
                delayed[ch][(size_t) delayPos] = line[ch][(size_t) (n - start + span - 1)];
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
            delayed[ch][(size_t) delayPos] = line[ch][(size_t) (n - start + span - 1)];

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
