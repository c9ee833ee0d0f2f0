/*
 * Measures K-weighted loudness. The constructor designs a shelf and a high-pass biquad for each of
 * two channels, and process runs each sample through both stages. It adds the squared outputs of
 * all channels into 100 ms steps that are kept in hops, and it carries a partial step and the
 * filter state across calls. The two getters group every four consecutive steps into one block and
 * convert the block's mean square to LUFS.
 */
#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int stepsPerBlock = 4; // 400 ms blocks from 100 ms steps
}

// A rate of zero or less falls back to 48000; hopSamples is then 4800, or 4410 at 44100 Hz.
LoudnessMeter::LoudnessMeter (double sampleRate, int numChannels)
    : rate (sampleRate > 0.0 ? sampleRate : 48000.0),
      channels (std::clamp (numChannels, 0, 2)),
      hopSamples (std::max (1, (int) std::lround (0.1 * rate)))
{
    // Both channel slots are designed whatever the channel count, so any count from 0 to 2 can be
    // processed.
    for (int ch = 0; ch < 2; ++ch)
    {
        shelf[ch].d = shelfStage (rate);
        highPass[ch].d = highPassStage (rate);
    }
}

// The stages' analogue prototypes, matched at any rate through the bilinear
// transform; at 48 kHz they give the coefficients printed in the recommendation.
BiquadDesign LoudnessMeter::shelfStage (double sampleRate) noexcept
{
    const double gainDb = 3.999843853973347, f0 = 1681.974450955533, q = 0.7071752369554196;
    // The tangent prewarps the frequency, so that the digital response matches the analogue one
    // exactly at f0.
    const double k = std::tan (pi * f0 / sampleRate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;

    BiquadDesign d;
    d.b0 = (vh + vb * k / q + k * k) / a0;
    d.b1 = 2.0 * (k * k - vh) / a0;
    d.b2 = (vh - vb * k / q + k * k) / a0;
    d.a1 = 2.0 * (k * k - 1.0) / a0;
    d.a2 = (1.0 - k / q + k * k) / a0;
    return d;
}

BiquadDesign LoudnessMeter::highPassStage (double sampleRate) noexcept
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;

    BiquadDesign d;
    // Only the denominator is normalised by a0; the numerator stays 1, -2, 1.
    d.b0 = 1.0;
    d.b1 = -2.0;
    d.b2 = 1.0;
    d.a1 = 2.0 * (k * k - 1.0) / a0;
    d.a2 = (1.0 - k / q + k * k) / a0;
    return d;
}

void LoudnessMeter::process (const float* const* input, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const double y = highPass[ch].process (shelf[ch].process ((double) input[ch][i]));
            hopSum += y * y;
        }

        // hopFill counts sample frames, not channel samples.
        if (++hopFill == hopSamples)
        {
            hops.push_back (hopSum);
            hopSum = 0.0;
            hopFill = 0;
        }
    }
}

double LoudnessMeter::toLufs (double meanSquare) noexcept
{
    // Zero energy maps to silenceLufs instead of log10 (0). A mean square of 1 gives -0.691.
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : silenceLufs;
}

std::vector<double> LoudnessMeter::getMomentaryLufs() const
{
    std::vector<double> blocks;
    const double blockSamples = (double) hopSamples * stepsPerBlock;
    // Windows of four steps, moved one step at a time: 10 steps give 7 blocks, and fewer than 4
    // give none.
    for (size_t k = 0; k + stepsPerBlock <= hops.size(); ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < stepsPerBlock; ++j)
            sum += hops[k + (size_t) j];
        // Divides by the frames in a block, so the channels' energies are added, not averaged.
        blocks.push_back (toLufs (sum / blockSamples));
    }
    return blocks;
}

double LoudnessMeter::getIntegratedLufs() const
{
    const double blockSamples = (double) hopSamples * stepsPerBlock;
    std::vector<double> power;
    for (size_t k = 0; k + stepsPerBlock <= hops.size(); ++k)
    {
        double sum = 0.0;
        for (int j = 0; j < stepsPerBlock; ++j)
            sum += hops[k + (size_t) j];
        power.push_back (sum / blockSamples);
    }

    const auto gatedMean = [&power] (double thresholdLufs)
    {
        double sum = 0.0;
        int count = 0;
        for (double p : power)
            if (toLufs (p) > thresholdLufs)
            {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const double absoluteMean = gatedMean (-70.0);
    if (absoluteMean <= 0.0)
        return silenceLufs;

    // The relative gate is 10 LU below the absolute-gated mean. A mean of 0.01 gives -20.691, so
    // the gate is at -30.691. The loudest block is at least that mean, so at least one block
    // passes.
    return toLufs (gatedMean (toLufs (absoluteMean) - 10.0));
}

} // namespace corvane
