#pragma once

// The peak of the waveform a converter makes of a stretch of samples, between the samples as
// well as on them: sixteen times oversampled with a long windowed sinc, much finer than the
// limiter's own estimate, so that a test can catch a peak the limiter misjudged.

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::measure
{

/** `edge` samples at either end are context only: a stretch cut out of a longer signal has
    steps at its ends that the signal itself does not. */
inline double truePeak (const float* x, int length, int edge = 0)
{
    constexpr int over = 16, half = 64; // taps either side
    constexpr double beta = 9.0;
    const auto bessel0 = [] (double v)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };

    std::vector<double> h ((size_t) (over * 2 * half));
    for (int phase = 0; phase < over; ++phase)
        for (int j = 0; j < 2 * half; ++j)
        {
            const double t = (half - 1) + (double) phase / over - j;
            const double sinc = t == 0.0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
            const double r = t / half;
            h[(size_t) (phase * 2 * half + j)] = r * r < 1.0 ? sinc * bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta) : 0.0;
        }

    double peak = 0.0;
    for (int centre = edge; centre < length - edge; ++centre)
    {
        peak = std::max (peak, (double) std::abs (x[centre]));
        for (int phase = 1; phase < over; ++phase)
        {
            double sum = 0.0;
            for (int j = 0; j < 2 * half; ++j)
            {
                const int at = centre - (half - 1) + j;
                if (at >= 0 && at < length)
                    sum += h[(size_t) (phase * 2 * half + j)] * x[at];
            }
            peak = std::max (peak, std::abs (sum));
        }
    }
    return peak;
}

/** In dB, the ends of the stretch taken as context only. */
inline double truePeakDb (const std::vector<float>& x)
{
    return 20.0 * std::log10 (std::max (truePeak (x.data(), (int) x.size(), 64), 1.0e-30));
}

} // namespace corvane::measure
