#pragma once

// Programme loudness as broadcast meters measure it: K-weighted mean square over
// 400 ms blocks that overlap by 75 %, gated absolutely at -70 LUFS and then 10 LU
// below the mean of the blocks that pass (ITU-R BS.1770-4). Used offline, by the
// renderer and the factory-preset level tests; not on the audio thread.

#include "Biquad.h"

#include <vector>

namespace corvane
{

class LoudnessMeter
{
public:
    /** Channels are weighted 1 (left, right or mono); at most two are read. */
    LoudnessMeter (double sampleRate, int numChannels);

    /** The two K-weighting stages for a rate: the head's high shelf (+4 dB above
        about 1.7 kHz), then the 38 Hz high-pass. */
    static BiquadDesign shelfStage (double sampleRate) noexcept;
    static BiquadDesign highPassStage (double sampleRate) noexcept;

    /** Adds samples; channels[ch] for ch below the channel count given at construction. */
    void process (const float* const* channels, int numSamples) noexcept;

    /** Gated integrated loudness in LUFS of everything processed so far, or
        silenceLufs when no 400 ms block passes the absolute gate. */
    double getIntegratedLufs() const;

    /** Ungated loudness of each complete 400 ms block, one per 100 ms step; block
        k covers seconds [0.1 k, 0.1 k + 0.4). Silent blocks read silenceLufs. */
    std::vector<double> getMomentaryLufs() const;

    double getStepSeconds() const noexcept { return (double) hopSamples / rate; }

    static constexpr double silenceLufs = -200.0;

private:
    struct Section
    {
        BiquadDesign d;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double process (double x) noexcept
        {
            const double y = d.b0 * x + d.b1 * x1 + d.b2 * x2 - d.a1 * y1 - d.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    static double toLufs (double meanSquare) noexcept;

    double rate;
    int channels;
    int hopSamples;
    Section shelf[2], highPass[2];
    double hopSum = 0.0;
    int hopFill = 0;
    std::vector<double> hops; // channel-summed K-weighted energy of each complete 100 ms step
};

} // namespace corvane
