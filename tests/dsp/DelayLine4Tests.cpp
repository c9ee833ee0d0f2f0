#include "dsp/Biquad.h"
#include "dsp/DelayLine4.h"
#include "dsp/DelayOverflow.h"
#include "dsp/OVWaveTableOscillator.h"
#include "EffectTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <random>

using namespace corvane;
using namespace corvane::testing_support;

TEST (DelayLine4, OverlongDelayInLaneZeroIsCountedAndClampedWithoutWriting)
{
    DelayOverflow overflow;
    DelayLine4 line;
    line.allocate (4096);
    line.reportOverflowsTo (&overflow);

    // The audio thread writes nothing: the overflow is counted, and the warning is
    // written by whoever takes it off the audio thread.
    testing::internal::CaptureStdout();
    line.setDelay (Float4 (5000.0f, 10.0f, 10.0f, 10.0f));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (overflow.takeWarning(),
               "Warning! Delay line overflow: (5000.00000000, 10.00000000, 10.00000000, 10.00000000) max: 4096\n");
    EXPECT_EQ (overflow.takeWarning(), "");
    EXPECT_EQ (line.getDelay()[0], 4095.0f);
    EXPECT_EQ (line.getDelay()[1], 10.0f);

    // Only lane 0 reports; the other lanes are clamped silently.
    const long before = overflow.total();
    line.setDelay (Float4 (10.0f, 5000.0f, -3.0f, 10.0f));
    EXPECT_EQ (overflow.total(), before);
    EXPECT_EQ (overflow.takeWarning(), "");
    EXPECT_EQ (line.getDelay()[1], 4095.0f);
    EXPECT_EQ (line.getDelay()[2], 0.0f);

    // Repeats are counted, the last request shown.
    for (int i = 0; i < 3; ++i)
        line.setDelay (Float4 (4097.0f + (float) i, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ (overflow.takeWarning(),
               "Warning! Delay line overflow: (4099.00000000, 1.00000000, 1.00000000, 1.00000000) max: 4096 (3 times)\n");
}

TEST (DelayLine4, EachOwnerCountsOnlyItsOwnLinesOverflows)
{
    // Two plug-in instances in one host: one's warnings are neither printed nor cleared
    // when the other takes its own (at its prepare, release or destruction).
    DelayOverflow first, second;
    DelayLine4 a, b;
    a.allocate (64);
    b.allocate (64);
    a.reportOverflowsTo (&first);
    b.reportOverflowsTo (&second);

    a.setDelay (Float4 (100.0f));
    EXPECT_EQ (second.takeWarning(), "");
    EXPECT_EQ (second.total(), 0);
    EXPECT_EQ (first.total(), 1);
    EXPECT_EQ (first.takeWarning(), "Warning! Delay line overflow: (100.00000000, 100.00000000, 100.00000000, 100.00000000) max: 64\n");

    // a line given no record counts nowhere, and still clamps
    DelayLine4 loose;
    loose.allocate (64);
    loose.setDelay (Float4 (100.0f));
    EXPECT_EQ (loose.getDelay()[0], 63.0f);
    EXPECT_EQ (first.total() + second.total(), 1);
}

TEST (DelayLine4, FractionalDelaysInterpolateLinearly)
{
    DelayLine4 line;
    line.allocate (64);

    // Lane by lane: 1.5 samples, 3 samples, 0.25 samples (below one sample) and 63 (the longest),
    // set before every sample as the owners of moving delays do.
    const auto lane = [&] (int l, Float4 d) {
        std::vector<float> out;
        line.clear();
        for (int n = 0; n < 200; ++n)
        {
            line.setDelay (d);
            out.push_back (line.process (Float4 (n == 0 ? 1.0f : 0.0f))[l]);
        }
        return out;
    };
    const Float4 d (1.5f, 3.0f, 0.25f, 63.0f);

    auto a = lane (0, d);
    EXPECT_FLOAT_EQ (a[1], 0.5f);
    EXPECT_FLOAT_EQ (a[2], 0.5f);
    EXPECT_FLOAT_EQ (a[0] + a[3], 0.0f);

    auto b = lane (1, d);
    EXPECT_EQ (b[3], 1.0f);
    EXPECT_EQ (b[2] + b[4], 0.0f);

    // Below one sample the read comes before the write: 0.25 of the previous input
    // and 0.75 of the input a whole circle ago.
    auto c = lane (2, d);
    EXPECT_FLOAT_EQ (c[1], 0.25f);
    EXPECT_FLOAT_EQ (c[64], 0.75f);

    auto e = lane (3, d);
    EXPECT_EQ (e[63], 1.0f);
}

TEST (DelayLine4, PreparedTapsReadWhatSetDelayAndReadWould)
{
    DelayLine4 a, b;
    a.allocate (1000);
    b.allocate (1000);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> sig (-1.0f, 1.0f), del (0.0f, 1200.0f);

    const Float4 delays[3] = { Float4 (del (rng), del (rng), del (rng), del (rng)),
                               Float4 (0.3f, 999.0f, 998.7f, 1.0f), Float4 (5.5f, 0.0f, 17.25f, 400.0f) };
    testing::internal::CaptureStdout();
    DelayLine4::Tap taps[3];
    for (int t = 0; t < 3; ++t)
        taps[t] = a.makeTap (delays[t]);

    for (int n = 0; n < 3000; ++n)
    {
        for (int t = 0; t < 3; ++t)
        {
            b.setDelay (delays[t]);
            const Float4 expected = b.read();
            const Float4 got = a.readTap (taps[t]);
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ (got[l], expected[l]) << "sample " << n << " tap " << t << " lane " << l;
        }
        const Float4 x (sig (rng), sig (rng), sig (rng), sig (rng));
        a.write (x);
        b.write (x);
    }
    testing::internal::GetCapturedStdout();
}

TEST (DampedComb4, DecaysSixtyDecibelsInTheDecayTime)
{
    const float sr = 44100.0f;
    DampedComb4 comb;
    comb.allocate (4096);
    comb.setDelay (Float4 (441.0f, 1000.0f, 2000.0f, 3001.0f));
    comb.setDecay (1.0f, sr);
    comb.setDampingCoefficients (Float4 (1.0f), Float4 (0.0f)); // no damping

    std::vector<float> lanes[4];
    for (int n = 0; n < 60000; ++n)
    {
        const Float4 y = comb.process (Float4 (n == 0 ? 1.0f : 0.0f));
        for (int l = 0; l < 4; ++l)
            lanes[l].push_back (y[l]);
    }

    const int delays[4] = { 441, 1000, 2000, 3001 };
    for (int l = 0; l < 4; ++l)
    {
        // The k-th echo arrives after (k + 1) delays with the gain G^(k+1).
        const int k = 44100 / delays[l];
        const int at = k * delays[l];
        const double echoDb = toDb (std::fabs (lanes[l][(size_t) at]));
        EXPECT_NEAR (echoDb, -60.0 * at / 44100.0, 0.05) << "lane " << l;
    }

    // With G = 0 the comb gives what the line held, low-passed, and then silence
    // (denormals flushed, as on the audio thread).
    juce::ScopedNoDenormals noDenormals;
    comb.setFeedback (Float4 (0.0f));
    comb.setDamping (5000.0f, sr);
    for (int n = 0; n < 3002; ++n)
        comb.process (Float4 (0.0f));
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ (comb.process (Float4 (0.0f))[3], 0.0f);
}

TEST (DampedComb4, TwoCombsRunSideBySideAddWhatOneSampleAtATimeGivesAcrossTheCircleEnd)
{
    // Circles of 37 frames, so that the write position and every lane's read position pass
    // the end many times and in pieces of every length; lanes with no delay and with the
    // longest, and pieces longer than most delays (a run reads what it wrote itself).
    const auto make = [] (DampedComb4& c, Float4 delay, float feedback) {
        c.allocate (37);
        c.setDelay (delay);
        c.setFeedback (Float4 (feedback));
        c.setDamping (3000.0f, 48000.0f);
    };
    DampedComb4 a, b, oneA, oneB;
    make (a, Float4 (0.0f, 5.25f, 20.5f, 36.0f), 0.7f);
    make (oneA, Float4 (0.0f, 5.25f, 20.5f, 36.0f), 0.7f);
    make (b, Float4 (1.0f, 12.75f, 30.0f, 2.5f), -0.6f);
    make (oneB, Float4 (1.0f, 12.75f, 30.0f, 2.5f), -0.6f);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const int length = 400;
    std::vector<float> xA ((size_t) length), xB ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        xA[(size_t) n] = u (rng);
        xB[(size_t) n] = u (rng);
    }
    const Float4 gain (0.1f, -0.1f, 0.1f, -0.1f);
    std::vector<Float4> sumsA ((size_t) length, Float4 (0.25f)), sumsB ((size_t) length, Float4 (-0.5f));
    const int pieces[] = { 1, 13, 64, 36, 37, 38, 100, 111 };
    for (int start = 0, i = 0; start < length; ++i)
    {
        const int n = std::min (pieces[i % 8], length - start);
        DampedComb4::processAdding (a, b, xA.data() + start, xB.data() + start, sumsA.data() + start, sumsB.data() + start, gain, n);
        start += n;
    }

    for (int n = 0; n < length; ++n)
    {
        const Float4 wantA = Float4 (0.25f) + oneA.process (Float4 (xA[(size_t) n])) * gain;
        const Float4 wantB = Float4 (-0.5f) + oneB.process (Float4 (xB[(size_t) n])) * gain;
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (sumsA[(size_t) n][k], wantA[k]) << "first comb, sample " << n << ", lane " << k;
            ASSERT_EQ (sumsB[(size_t) n][k], wantB[k]) << "second comb, sample " << n << ", lane " << k;
        }
    }

    // The runs leave the positions, the held sample and the state where one at a time does.
    for (int n = 0; n < 80; ++n)
    {
        const Float4 x (u (rng));
        const Float4 y = a.process (x), want = oneA.process (x);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (y[k], want[k]) << "after the runs, sample " << n << ", lane " << k;
    }
}

TEST (LaneGather, PairedReadsGiveWhatTwoGathersGiveAtBothEndsOfTheCircle)
{
    // The sine table's entry and the next in one load per lane, across its last entry.
    const Float4* table = sharedUnipolarSineTable<ModulatedLine4::lfoTableSize>();
    const float size = (float) ModulatedLine4::lfoTableSize;
    for (const Float4 index : { Float4 (0.0f, 1.0f, 2.0f, 3.0f), Float4 (size - 1.0f, size - 2.0f, 16384.0f, size - 1.0f),
                                Float4 (40000.0f, size - 1.0f, 0.0f, 12345.0f) })
    {
        Float4 next = index + 1.0f;
        next = select (next >= Float4 (size), next - size, next);
        Float4 at, after;
        LaneGather::neighbours (table, index, next, at, after);
        const Float4 wantAt = lanes::gather (table, index), wantAfter = lanes::gather (table, next);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (at[k], wantAt[k]) << "entry " << index[k];
            EXPECT_EQ (after[k], wantAfter[k]) << "after entry " << index[k];
        }
    }

    // A line's frame and the one before it, the circle's last before frame 0.
    std::vector<Float4> frames (9);
    for (int i = 0; i < 9; ++i)
        frames[(size_t) i] = Float4 ((float) i, 10.0f + (float) i, 20.0f + (float) i, 30.0f + (float) i);
    const Float4 index (0.0f, 8.0f, 4.0f, 1.0f);
    Float4 before, at;
    LaneGather::framesBefore (frames.data(), 9, Float4 (9.0f), index, before, at);
    const Float4 wantBefore (8.0f, 17.0f, 23.0f, 30.0f), wantAt (0.0f, 18.0f, 24.0f, 31.0f);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (before[k], wantBefore[k]) << "lane " << k;
        EXPECT_EQ (at[k], wantAt[k]) << "lane " << k;
    }
}

TEST (AllPassChain4, EachLaneHasAFlatMagnitudeAndZeroDelayLanesPassTheInput)
{
    AllPassChain4 ap;
    ap.allocate (512);
    ap.setDelay (Float4 (37.0f, 101.0f, 0.0f, 13.0f));
    ap.setGains (Float4 (-0.7f, 0.6f, 0.5f, 0.707f));

    std::vector<float> lanes[4];
    for (int n = 0; n < 40000; ++n)
    {
        const Float4 y = ap.process (Float4 (n == 0 ? 1.0f : 0.0f));
        for (int l = 0; l < 4; ++l)
            lanes[l].push_back (y[l]);
    }
    for (int l : { 0, 1, 3 })
    {
        for (double f : { 50.0, 1234.5, 9000.0 })
            EXPECT_NEAR (magnitudeAt (lanes[l], f, 44100.0), 1.0, 1e-3) << "lane " << l << " at " << f;
    }
    // A lane without delay uses its input as the delayed sample: d = x, w = g x + x, out = x - g w.
    EXPECT_FLOAT_EQ (lanes[2][0], 1.0f - 0.5f * (0.5f + 1.0f));
    EXPECT_FLOAT_EQ (lanes[2][1], 0.0f);
}

TEST (ModulatedLine4, ReadsFurtherBackByTheLfoAndReportsOutOfRangeReads)
{
    const float sr = 44100.0f;
    ModulatedLine4 line;
    line.allocate (2000);
    line.setDelay (Float4 (100.0f));
    line.setFeedback (Float4 (0.0f));
    line.setModulationDepth (Float4 (0.0f, 10.0f, 20.0f, 30.0f));
    line.setModulationRate (Float4 (0.0f), sr); // LFO frozen at its start value 0.5

    // Output = input delayed by 100 + 0.5 * depth samples (whole numbers here).
    std::vector<float> lanes[4];
    for (int n = 0; n < 300; ++n)
    {
        const Float4 y = line.process (Float4 (n == 0 ? 1.0f : 0.0f));
        for (int l = 0; l < 4; ++l)
            lanes[l].push_back (y[l]);
    }
    const int expectAt[4] = { 100, 105, 110, 115 };
    for (int l = 0; l < 4; ++l)
        EXPECT_FLOAT_EQ (lanes[l][(size_t) expectAt[l]], 1.0f) << "lane " << l;

    // A negative depth asks for a read ahead of the write position.
    DelayOverflow overflow;
    ModulatedLine4 bad;
    bad.allocate (200);
    bad.reportOverflowsTo (&overflow);
    bad.setDelay (Float4 (1.0f));
    bad.setModulationDepth (Float4 (-8.0f, 0.0f, 0.0f, 0.0f));
    testing::internal::CaptureStdout();
    float out = 0.0f;
    for (int n = 0; n < 4; ++n)
        out += bad.process (Float4 (1.0f))[0];
    // Counted on the audio thread, written by whoever takes the warning.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_NE (overflow.takeWarning().find ("Offset index is out of range!"), std::string::npos);
    EXPECT_TRUE (std::isfinite (out));
}

TEST (OVWaveTableOscillator, ReadsTheUnipolarSineWithOffsetsAndWraps)
{
    OVWaveTableOscillator osc (makeUnipolarSineTable (4096), 4096);
    EXPECT_EQ (osc.getTable()[0][0], 0.5f);
    EXPECT_FLOAT_EQ (osc.getTable()[1024][2], 1.0f);

    // A quarter cycle ahead reads entry 1024, the sine's top.
    EXPECT_FLOAT_EQ (osc.getNextSample (Float4 (0.25f))[0], 1.0f);

    // Half an entry before the end interpolates between the last entry and entry 0.
    osc.setPhase (Float4 (4095.5f));
    const float last = osc.getTable()[4095][0];
    EXPECT_FLOAT_EQ (osc.getNextSample (Float4 (0.0f))[1], 0.5f * last + 0.5f * 0.5f);

    // Increments from frequencies; the phase wraps at the table length.
    osc.setPhase (Float4 (0.0f));
    const Float4 w = osc.setFrequency (Float4 (1.0f, 10.0f, 30000.0f, 441.0f), Float4 (44100.0f));
    EXPECT_FLOAT_EQ (osc.getIncrement()[3], 4096.0f * 441.0f / 44100.0f);
    EXPECT_FLOAT_EQ (w[2], 3.14159265f); // clamped at half the rate
    for (int n = 0; n < 123; ++n)
        osc.getNextSample (Float4 (0.0f));
    EXPECT_NEAR (osc.getPhase()[3], std::fmod (123.0 * 40.96, 4096.0), 0.05);
    EXPECT_LT (osc.getPhase()[3], 4096.0f);
}

TEST (Biquad, ButterworthSectionsAgreeAcrossFormsAndBreakAtMinusThreeDecibels)
{
    const double sr = 44100.0;
    const auto lp = Biquad4Coefficients::fromDesigns (BiquadDesign::butterworthLowPass (1000.0, sr),
                                                      BiquadDesign::butterworthHighPass (1000.0, sr),
                                                      BiquadDesign::butterworthHighPass (10.0, sr),
                                                      BiquadDesign::butterworthHighPass (18000.0, sr));
    BiquadTDF2 tdf2;
    BiquadDF2 df2;
    BiquadDF1 df1;
    tdf2.setCoefficients (lp);
    df2.setCoefficients (lp);
    df1.setCoefficients (lp);

    std::vector<float> lanes[4];
    for (int n = 0; n < 65536; ++n)
    {
        const Float4 x (n == 0 ? 1.0f : 0.0f);
        const Float4 a = tdf2.process (x), b = df2.process (x), c = df1.process (x);
        for (int l = 0; l < 4; ++l)
        {
            // The 10 Hz lane's poles sit too close to 1 for the direct forms to agree closely.
            const float tolerance = l == 2 ? 1e-4f : 2e-6f;
            ASSERT_NEAR (a[l], b[l], tolerance) << "lane " << l << " sample " << n;
            ASSERT_NEAR (a[l], c[l], tolerance) << "lane " << l << " sample " << n;
            lanes[l].push_back (a[l]);
        }
    }
    EXPECT_NEAR (toDb (magnitudeAt (lanes[0], 1000.0, sr)), -3.0103, 0.01);
    EXPECT_NEAR (toDb (magnitudeAt (lanes[1], 1000.0, sr)), -3.0103, 0.01);
    EXPECT_NEAR (toDb (magnitudeAt (lanes[2], 10.0, sr)), -3.0103, 0.05);
    EXPECT_NEAR (toDb (magnitudeAt (lanes[3], 18000.0, sr)), -3.0103, 0.01);
    EXPECT_NEAR (toDb (magnitudeAt (lanes[0], 100.0, sr)), 0.0, 0.001);
    EXPECT_LT (toDb (magnitudeAt (lanes[0], 10000.0, sr)), -39.0);
}
