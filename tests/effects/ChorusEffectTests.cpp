/*
 * Checks the chorus effect one Float4 frame at a time. Each test settles a mode, feeds a signal,
 * and reads the delays, ramps and output. It covers mode 0's level on a 100 Hz sine, mode 3's
 * right taps at twice the left, that lane 0 depends only on lane 0, the 256-sample ramp after a
 * mode change, and how the sample rate scales the LFO steps and the deepest delay.
 */
#include "effects/ChorusEffect.h"
#include "EffectTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane;
using namespace corvane::testing_support;

namespace
{
    struct ChorusFixture : ::testing::Test
    {
        ChorusEffect chorus;
        const float sr = 44100.0f;

        /** Prepared, in the given mode, with the mode's ramps finished. */
        void settleIn (int mode)
        {
            chorus.prepare (sr);
            chorus.setMode (mode);
            chorus.prepare (sr); // snaps depth, spread and mix
            Float4 f;
            // 300 silent frames run past the 256-sample ramps, so the tests start from a settled
            // mode.
            for (int n = 0; n < 300; ++n)
                chorus.process (f);
        }
    };
}

TEST_F (ChorusFixture, ModeZeroOnALowSineIsAboutOnePointZeroFourOfTheInput)
{
    settleIn (0);
    std::vector<float> in, outL, outR;
    for (int n = 0; n < 44100; ++n)
    {
        const float x = (float) std::sin (twoPi * 100.0 * n / sr);
        Float4 f (x, x, 0.0f, 0.0f);
        chorus.process (f);
        in.push_back (x);
        outL.push_back (f[0]);
        outR.push_back (f[1]);
    }
    // The first 4410 samples (0.1 s) are skipped before the RMS ratio is taken, which must be 1.04
    // within 0.003.
    EXPECT_NEAR (rms (outL, 4410) / rms (in, 4410), 1.04, 0.003);
    // Spread 0: both channels use identical delays.
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ (chorus.getLeftDelays()[l], chorus.getRightDelays()[l]);
    EXPECT_EQ (outL, outR);
}

TEST_F (ChorusFixture, ModeThreeDelaysTheRightTapsExactlyTwiceTheLeft)
{
    settleIn (3);
    Float4 f;
    float largest = 0.0f;
    for (int n = 0; n < 20000; ++n)
    {
        chorus.process (f);
        const Float4 l = chorus.getLeftDelays(), r = chorus.getRightDelays();
        for (int k = 0; k < 4; ++k)
        {
            // Exact float equality: in mode 3 each right tap is exactly twice its left tap, and no
            // left tap drops below 1 sample.
            ASSERT_EQ (r[k], 2.0f * l[k]);
            ASSERT_GE (l[k], 1.0f);
            largest = std::fmax (largest, r[k]);
        }
    }
    // Depth 0.28 of 185 samples at most, doubled: about 106 samples.
    EXPECT_LE (largest, 2.0f * (1.0f + 0.28f * 185.0f) + 0.01f);
    // The largest right tap must exceed 90 samples, so the modulation really swings near its full
    // depth.
    EXPECT_GT (largest, 90.0f);
}

TEST_F (ChorusFixture, ChannelZeroDependsOnlyOnChannelZeroAndSilenceStaysSilent)
{
    settleIn (3);
    // A second chorus is set up the same way but fed different values in lanes 1 to 3.
    ChorusEffect other;
    other.prepare (sr);
    other.setMode (3);
    other.prepare (sr);
    Float4 f;
    for (int n = 0; n < 300; ++n)
        other.process (f);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int n = 0; n < 10000; ++n)
    {
        const float x = u (rng);
        Float4 a (x, u (rng), u (rng), 0.0f), b (x, 0.0f, 0.0f, u (rng));
        chorus.process (a);
        other.process (b);
        // Lane 0 must match bit for bit, so lanes 1 to 3 have no effect on lane 0's output.
        ASSERT_EQ (a[0], b[0]);
    }

    // This chorus is never settled and runs at 48 kHz. Silence must still give exact zeros in both
    // channels.
    ChorusEffect quiet;
    quiet.prepare (48000.0f);
    quiet.setMode (2);
    for (int n = 0; n < 5000; ++n)
    {
        Float4 z;
        quiet.process (z);
        ASSERT_EQ (z[0], 0.0f);
        ASSERT_EQ (z[1], 0.0f);
    }
}

TEST_F (ChorusFixture, AModeChangeRampsOver256SamplesAndARepeatedModeStartsNone)
{
    settleIn (1);
    chorus.setMode (2);
    Float4 f;
    for (int n = 0; n < 128; ++n)
        chorus.process (f);
    // After 128 of 256 ramp samples, every setting is halfway along. Depth goes from 0.20 to 0.24
    // and mix from 0.40 to 0.45.
    EXPECT_NEAR (chorus.getDepth(), 0.22f, 1e-5f);
    EXPECT_NEAR (chorus.getSpread(), 0.40f, 1e-5f);
    EXPECT_NEAR (chorus.getMix(), 0.425f, 1e-5f);
    EXPECT_NEAR (chorus.getGain(), 0.71f, 1e-5f);

    chorus.setMode (2); // the same row again: the running ramps go on unchanged
    for (int n = 0; n < 128; ++n)
        chorus.process (f);
    EXPECT_NEAR (chorus.getDepth(), 0.24f, 1e-5f);
    EXPECT_NEAR (chorus.getMix(), 0.45f, 1e-5f);
    chorus.process (f);
    // Gain must equal 0.70 exactly after the 257th frame.
    EXPECT_EQ (chorus.getGain(), 0.70f);
}

TEST (ChorusEffect, SampleRateSetsTheLfoSpeedsAndTheModulationDepth)
{
    ChorusEffect c;
    c.prepare (44100.0f);
    // The deepest modulation delay is sr × 0.004195011, which is 185 samples at 44.1 kHz.
    EXPECT_NEAR (c.getMaxModulationDelay(), 185.0f, 0.001f);
    c.prepare (96000.0f);
    // LFO increments are 4096 × 0.6 / sr and 4096 × 6 / sr.
    EXPECT_FLOAT_EQ (c.getLfoIncrement()[0], 4096.0f * 0.6f / 96000.0f);
    EXPECT_FLOAT_EQ (c.getLfoIncrement()[1], 4096.0f * 6.0f / 96000.0f);
    EXPECT_FLOAT_EQ (c.getMaxModulationDelay(), 96000.0f * 0.004195011f);
}
