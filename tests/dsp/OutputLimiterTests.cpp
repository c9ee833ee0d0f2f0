#include "dsp/OutputLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace corvane;

namespace
{
constexpr double rate = 48000.0;
const float ceiling = std::pow (10.0f, -1.0f / 20.0f);

struct Stereo
{
    std::vector<float> left, right;
};

Stereo make (int length, const std::function<float (int)>& l, const std::function<float (int)>& r)
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int n = 0; n < length; ++n)
    {
        s.left[(size_t) n] = l (n);
        s.right[(size_t) n] = r (n);
    }
    return s;
}

/** Runs the limiter over the signal in host-sized pieces of varying length. */
Stereo limit (OutputLimiter& limiter, Stereo s)
{
    const int pieces[] = { 1, 32, 511, 64, 4096 };
    int at = 0, i = 0;
    while (at < (int) s.left.size())
    {
        const int n = std::min (pieces[i++ % 5], (int) s.left.size() - at);
        float* channels[2] = { s.left.data() + at, s.right.data() + at };
        limiter.process (channels, 2, n);
        at += n;
    }
    return s;
}

float sine (int n, double hz, double amplitude)
{
    return (float) (amplitude * std::sin (2.0 * M_PI * hz * n / rate));
}
} // namespace

TEST (OutputLimiter, AnythingBelowTheCeilingPassesBitForBit)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> justUnder (-ceiling, ceiling);
    const Stereo cases[] = {
        make (48000, [] (int n) { return sine (n, 440.0, 0.89); }, [] (int n) { return sine (n, 220.0, 0.5); }),
        make (48000, [&] (int) { return justUnder (random); }, [&] (int) { return justUnder (random); }),
        make (4800, [] (int) { return ceiling; }, [] (int) { return -ceiling; }),
    };
    for (const auto& input : cases)
    {
        OutputLimiter limiter;
        limiter.prepare (rate);
        const auto output = limit (limiter, input);
        EXPECT_EQ (output.left, input.left);
        EXPECT_EQ (output.right, input.right);
    }
}

TEST (OutputLimiter, NothingPassesTheCeilingAndBothChannelsShareOneGain)
{
    struct Case
    {
        const char* what;
        std::function<float (int)> left, right;
    };
    const Case cases[] = {
        { "sine 12 dB over, both", [] (int n) { return sine (n, 440.0, 4.0); }, [] (int n) { return sine (n, 440.0, 3.0); } },
        { "loud left, quiet right", [] (int n) { return sine (n, 97.0, 2.5); }, [] (int n) { return sine (n, 1000.0, 0.1); } },
        { "full-scale square", [] (int n) { return (n / 50) % 2 ? 1.0f : -1.0f; }, [] (int) { return 0.0f; } },
        { "clicks", [] (int n) { return n % 1000 == 0 ? 30.0f : 0.01f; }, [] (int n) { return n % 1000 == 0 ? -30.0f : -0.01f; } },
        { "a step from quiet to very loud", [] (int n) { return n < 24000 ? sine (n, 300.0, 0.5) : sine (n, 300.0, 100.0); },
          [] (int n) { return n < 24000 ? 0.2f : -50.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = make (96000, c.left, c.right);
        OutputLimiter limiter;
        limiter.prepare (rate);
        const auto output = limit (limiter, input);
        for (size_t n = 0; n < input.left.size(); ++n)
        {
            ASSERT_LE (std::abs (output.left[n]), ceiling) << n;
            ASSERT_LE (std::abs (output.right[n]), ceiling) << n;
            // One gain for both channels: the image does not move.
            if (std::abs (input.left[n]) > 1.0e-3f && std::abs (input.right[n]) > 1.0e-3f)
            {
                ASSERT_NEAR (output.left[n] / input.left[n], output.right[n] / input.right[n], 1.0e-5f) << n;
            }
        }
    }
}

TEST (OutputLimiter, ASteadyLoudToneIsBroughtToTheCeilingWithoutDistortion)
{
    // 440 Hz at +6 dBFS: after the first peak the gain holds at what the peaks need, so
    // the tone comes out at -1 dBFS as a clean sine, not flattened or pumped.
    const auto input = make (48000, [] (int n) { return sine (n, 440.0, 2.0); }, [] (int n) { return sine (n, 440.0, 2.0); });
    OutputLimiter limiter;
    limiter.prepare (rate);
    const auto output = limit (limiter, input);

    float peak = 0.0f;
    double error = 0.0, power = 0.0;
    const double gain = ceiling / 2.0;
    for (size_t n = 4800; n < output.left.size(); ++n)
    {
        peak = std::max (peak, std::abs (output.left[n]));
        const double clean = gain * input.left[n];
        error += (output.left[n] - clean) * (output.left[n] - clean);
        power += clean * clean;
    }
    EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 0.05);
    EXPECT_LT (10.0 * std::log10 (error / power), -60.0) << "the limited tone is not the tone";
}

TEST (OutputLimiter, ReleasesToExactUnityAfterABurst)
{
    // A half-second burst 20 dB over, then a quiet tone: within a second of the end of
    // the burst the tone comes through untouched again, and the limiter rests.
    const auto input = make (96000, [] (int n) { return n < 24000 ? sine (n, 200.0, 9.0) : sine (n, 200.0, 0.3); },
                             [] (int n) { return n < 24000 ? sine (n, 200.0, 9.0) : sine (n, 200.0, 0.3); });
    OutputLimiter limiter;
    limiter.prepare (rate);
    const auto output = limit (limiter, input);

    // Still held down just after the burst: the hold is real.
    for (size_t n = 24000; n < 24000 + 200; ++n)
    {
        if (std::abs (input.left[n]) > 0.1f)
        {
            ASSERT_LT (std::abs (output.left[n]), 0.5f * std::abs (input.left[n])) << n;
        }
    }
    for (size_t n = 72000; n < input.left.size(); ++n)
        ASSERT_EQ (output.left[n], input.left[n]) << n;
    EXPECT_EQ (limiter.getGain(), 1.0f);

    limiter.reset();
    EXPECT_EQ (limiter.getGain(), 1.0f);
}
