#include "OutputLimiter.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

void OutputLimiter::prepare (double sampleRate) noexcept
{
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    ceiling = std::pow (10.0f, ceilingDb / 20.0f);
    holdSamples = (int) std::lround (holdSeconds * rate);
    // One time constant of the release is releaseSeconds.
    releaseKeep = (float) std::exp (-1.0 / (releaseSeconds * rate));
    reset();
}

void OutputLimiter::reset() noexcept
{
    gain = 1.0f;
    reduction = 0.0f;
    holdLeft = 0;
}

void OutputLimiter::process (float* const* channels, int numChannels, int length) noexcept
{
    numChannels = std::min (numChannels, 2);
    if (numChannels <= 0 || length <= 0 || ceiling <= 0.0f)
        return;

    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : channels[0];

    // Resting and nothing to limit: the piece passes untouched.
    if (gain == 1.0f)
    {
        float peak = 0.0f;
        for (int n = 0; n < length; ++n)
            peak = std::max (peak, std::max (std::abs (left[n]), std::abs (right[n])));
        if (peak <= ceiling)
            return;
    }

    // Within this distance of unity the gain is taken as unity (0.001 dB), so the
    // release ends in exact transparency instead of an endless approach.
    constexpr float restingGap = 1.0e-4f;
    // A sample that comes within 0.1 dB of the ceiling at the present gain renews the
    // hold: the peaks of a steady loud tone keep the gain still instead of letting it
    // creep up and snap down at every cycle.
    constexpr float renewMargin = 1.0116f;

    for (int n = 0; n < length; ++n)
    {
        const float peak = std::max (std::abs (left[n]), std::abs (right[n]));
        // NaN peaks fail every comparison and leave the gain where it was.
        const float needed = peak > ceiling ? ceiling / peak : 1.0f;

        if (needed <= gain * renewMargin && needed < 1.0f)
        {
            gain = std::min (gain, needed);
            reduction = 1.0f - gain;
            holdLeft = holdSamples;
        }
        else if (holdLeft > 0)
        {
            --holdLeft;
        }
        else if (gain < 1.0f)
        {
            // The distance from unity decays, kept as its own number: as a gain just
            // under 1, the release steps would fall below a float's resolution there.
            reduction *= releaseKeep;
            gain = reduction < restingGap ? 1.0f : std::min (1.0f - reduction, needed);
        }

        if (gain < 1.0f)
        {
            // The product may round a hair above the ceiling; the clamp keeps the promise.
            left[n] = std::clamp (left[n] * gain, -ceiling, ceiling);
            if (right != left)
                right[n] = std::clamp (right[n] * gain, -ceiling, ceiling);
        }
    }
}

} // namespace corvane
