#include "dsp/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace corvane;

TEST (LoudnessMeter, KWeightingAt48kHzIsTheRecommendationsFilter)
{
    const auto shelf = LoudnessMeter::shelfStage (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-9);

    const auto highPass = LoudnessMeter::highPassStage (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-9);
}

TEST (LoudnessMeter, SinesAndGating)
{
    // A 997 Hz sine at full scale in both channels reads 0 LUFS, in one channel -3 LUFS.
    // Silence around a sound is gated away; a part 20 dB down is gated out of the mean
    // (relative gate 10 LU below it); a part 6 dB down counts.
    struct Segment { double seconds, amplitude; };
    struct Case { const char* name; double rate; int channels; std::vector<Segment> segments; double expected; };
    const Case cases[] = {
        { "stereo -20 dBFS, 48 kHz", 48000.0, 2, { { 3.0, 0.1 } }, -20.0 },
        { "stereo -20 dBFS, 44.1 kHz", 44100.0, 2, { { 3.0, 0.1 } }, -20.0 },
        { "stereo -20 dBFS, 192 kHz", 192000.0, 2, { { 3.0, 0.1 } }, -20.0 },
        { "mono 0 dBFS", 48000.0, 1, { { 3.0, 1.0 } }, -3.01 },
        // Blocks that reach into the sound only partly pass the gates too: 27 whole
        // blocks and, at each end, blocks a quarter, half and three quarters full.
        { "silence around", 48000.0, 2, { { 2.0, 0.0 }, { 3.0, 0.1 }, { 5.0, 0.0 } }, -20.0 + 10.0 * std::log10 (30.0 / 33.0) },
        // 27 loud blocks and the three across the step (3, 2 and 1 loud steps of four and a trace of the quiet part).
        { "quiet part gated", 48000.0, 2, { { 3.0, 0.1 }, { 3.0, 0.01 } }, -20.0 + 10.0 * std::log10 (28.515 / 30.0) },
        { "-6 dB part counted", 48000.0, 2, { { 3.0, 0.1 }, { 3.0, 0.05 } }, -20.0 + 10.0 * std::log10 (0.625) },
    };

    for (const auto& c : cases)
    {
        LoudnessMeter meter (c.rate, c.channels);
        double t = 0.0;
        std::vector<float> samples;
        for (const auto& s : c.segments)
            for (int i = 0; i < (int) (s.seconds * c.rate); ++i, t += 1.0 / c.rate)
                samples.push_back ((float) (s.amplitude * std::sin (2.0 * 3.14159265358979 * 997.0 * t)));

        const float* channels[2] = { samples.data(), samples.data() };
        meter.process (channels, (int) samples.size());
        EXPECT_NEAR (meter.getIntegratedLufs(), c.expected, 0.03) << c.name;
    }

    LoudnessMeter silent (48000.0, 2);
    std::vector<float> zeros (48000, 0.0f);
    const float* channels[2] = { zeros.data(), zeros.data() };
    silent.process (channels, (int) zeros.size());
    EXPECT_EQ (silent.getIntegratedLufs(), LoudnessMeter::silenceLufs);
    EXPECT_EQ (silent.getMomentaryLufs().size(), 7u); // 400 ms blocks every 100 ms in one second
}
