#include "synth/CorvaneSynthesiser.h"
#include "synth/CorvaneVoice.h"
#include "parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace corvane;

namespace
{
    /** Steps an envelope until it leaves the given stage; returns the number of steps. */
    int stepsInStage (VoiceEnvelope& env, int stage, int limit = 10000000)
    {
        int n = 0;
        while (env.stage == stage && n < limit)
        {
            env.step();
            ++n;
        }
        return n;
    }
}

TEST (VoiceEnvelope, StageTimesFollowTheSettingsAtEveryRate)
{
    struct Case { double voiceRate; float seconds; };
    const Case cases[] = { { 88200.0, 0.01f }, { 88200.0, 1.0f }, { 192000.0, 0.01f }, { 192000.0, 2.0f } };

    for (const auto& c : cases)
    {
        const double expected = c.voiceRate * c.seconds;
        // Single-precision steps drift a little over long stages.
        const double tolerance = 2.0 + expected * 5e-3;

        VoiceEnvelope attack;
        attack.setParameters (c.voiceRate, c.seconds, 1.0f, 0.5f, 1.0f);
        attack.stage = VoiceEnvelope::Attack;
        EXPECT_NEAR (stepsInStage (attack, VoiceEnvelope::Attack), expected, tolerance) << c.voiceRate << " " << c.seconds;
        EXPECT_EQ (attack.level, 1.0f);
        EXPECT_EQ (attack.stage, VoiceEnvelope::Decay);

        // Decay towards sustain 0 and release from full scale take the set time to reach 0.
        VoiceEnvelope decay;
        decay.setParameters (c.voiceRate, 0.01f, c.seconds, 0.0f, 1.0f);
        decay.stage = VoiceEnvelope::Decay;
        decay.level = 1.0f;
        EXPECT_NEAR (stepsInStage (decay, VoiceEnvelope::Decay), expected, tolerance);
        EXPECT_EQ (decay.level, 0.0f);
        EXPECT_EQ (decay.stage, VoiceEnvelope::Sustain);

        VoiceEnvelope release;
        release.setParameters (c.voiceRate, 0.01f, 1.0f, 0.5f, c.seconds);
        release.stage = VoiceEnvelope::Release;
        release.level = 1.0f;
        EXPECT_NEAR (stepsInStage (release, VoiceEnvelope::Release), expected, tolerance);
        EXPECT_EQ (release.level, 0.0f);
        EXPECT_EQ (release.stage, VoiceEnvelope::Idle);
    }
}

TEST (VoiceEnvelope, FullSustainEndsDecayAtOnceAndIdleReadsZero)
{
    VoiceEnvelope env;
    env.setParameters (88200.0, 0.01f, 1.0f, 1.0f, 1.0f);
    env.stage = VoiceEnvelope::Decay;
    env.level = 1.0f;
    EXPECT_EQ (env.step(), 1.0f);
    EXPECT_EQ (env.stage, VoiceEnvelope::Sustain);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (env.step(), 1.0f);

    VoiceEnvelope idle;
    EXPECT_EQ (idle.step(), 0.0f);
}

namespace
{
    void updateAll (VoxOscillatorBank& bank, int note, int octave, int semi, float fine, int wave)
    {
        const int oct[4] = { octave, octave, octave, octave };
        const int st[4] = { semi, semi, semi, semi };
        const float ft[4] = { fine, fine, fine, fine };
        const int wv[4] = { wave, wave, wave, wave };
        const float detune[4] = { 0, 0, 0, 0 };
        const float level[4] = { 1, 1, 1, 1 };
        bank.updateBlock (note, oct, st, ft, wv, detune, level);
    }
}

TEST (VoxOscillatorBank, SineLaneIsExactlyScaledSineOfThePhase)
{
    VoxOscillatorBank bank;
    bank.setSampleRate (88200.0f);
    bank.reset();
    updateAll (bank, 57, 0, 0, 0.0f, (int) VoxWave::Sine);
    EXPECT_NEAR (bank.getFrequency()[0], 220.0f, 1e-3f);

    for (int i = 0; i < 2000; ++i)
    {
        const float phase = bank.getPhase()[0];
        const Float4 y = bank.next();
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_NEAR (y[lane], 2.5f * std::sin (phase), 2e-6f) << "sample " << i;
    }
}

TEST (VoxOscillatorBank, PitchFollowsNoteOctaveSemitoneAndFineTune)
{
    VoxOscillatorBank bank;
    bank.setSampleRate (96000.0f);
    const int oct[4] = { 0, 1, -1, 0 };
    const int st[4] = { 0, 0, 7, -11 };
    const float ft[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    const int wv[4] = { 0, 1, 2, 3 };
    const float detune[4] = { 0.0f, 0.0f, 0.0f, 6e-6f };
    const float level[4] = { 1, 1, 1, 1 };
    bank.updateBlock (69, oct, st, ft, wv, detune, level);

    const auto f = bank.getFrequency();
    EXPECT_FLOAT_EQ (f[0], 440.0f);
    EXPECT_FLOAT_EQ (f[1], 880.0f);
    EXPECT_NEAR (f[2], 220.0f * std::pow (2.0f, 7.0f / 12.0f), 1e-3f);
    EXPECT_NEAR (f[3], 440.0f * std::pow (2.0f, -10.0f / 12.0f) * (1.0f + 6e-6f), 1e-3f);
}

TEST (VoxOscillatorBank, OutputStaysFiniteAndBoundedAcrossThePitchRange)
{
    // Voice rates for 44.1, 48 and 96 kHz hosts; the top notes reach past the
    // playback rate, where the high-pass must stay stable.
    for (float rate : { 88200.0f, 96000.0f, 192000.0f })
        for (int wave = 0; wave < 4; ++wave)
            for (int note : { 0, 24, 60, 96, 127 })
                for (int octave : { -1, 2 })
                    for (int semi : { -11, 11 })
                    {
                        VoxOscillatorBank bank;
                        bank.setSampleRate (rate);
                        bank.reset();
                        updateAll (bank, note, octave, semi, 1.0f, wave);
                        float peak = 0.0f;
                        for (int i = 0; i < 4000; ++i)
                        {
                            const Float4 y = bank.next();
                            for (int lane = 0; lane < 4; ++lane)
                            {
                                ASSERT_TRUE (std::isfinite (y[lane]))
                                    << rate << " wave " << wave << " note " << note << " oct " << octave << " semi " << semi;
                                peak = std::max (peak, std::abs (y[lane]));
                            }
                        }
                        EXPECT_LT (peak, 3.0f) << rate << " wave " << wave << " note " << note << " oct " << octave;
                    }
}

TEST (VoxOscillatorBank, AboveNyquistTheStepIsHalfACycle)
{
    VoxOscillatorBank bank;
    bank.setSampleRate (88200.0f);
    updateAll (bank, 127, 2, 11, 0.0f, 0); // about 100 kHz
    EXPECT_GT (bank.getFrequency()[0], 88200.0f);
    EXPECT_FLOAT_EQ (bank.getOmega()[0], 3.14159265f);
}

TEST (VoxOscillatorBank, SquareWavesHaveTheirLevelAndNoDc)
{
    for (int wave : { 0, 1 })
    {
        VoxOscillatorBank bank;
        bank.setSampleRate (88200.0f);
        bank.reset();
        updateAll (bank, 45, 0, 0, 0.0f, wave); // 110 Hz
        double sum = 0.0, sumSq = 0.0;
        const int n = 88200;
        for (int i = 0; i < n; ++i)
        {
            const float y = bank.next()[0];
            sum += y;
            sumSq += (double) y * y;
        }
        EXPECT_NEAR (sum / n, 0.0, 0.01) << wave;
        EXPECT_NEAR (std::sqrt (sumSq / n), 1.0, 0.15) << wave; // a square of amplitude 1
    }
}

TEST (VoxOscillatorBank, EdgeCorrectionsAreThePolyBlepsOfBothEdgesAtEveryPhase)
{
    // The square's corrections are skipped on samples where no lane lies within a phase
    // step of an edge. Lanes of very different steps, each at its own point of the cycle,
    // swept through both edges: whichever lane is near, and at whichever edge, its
    // correction is the polyBLEP's, and every other lane's is 0.
    const float steps[4] = { 0.0013f, 0.011f, 0.047f, 0.12f }; // cycles per sample
    VoxLanes<Float4> lanes;
    alignas (16) float dt[4], invDt[4], oneMinusDt[4];
    for (int k = 0; k < 4; ++k)
    {
        dt[k] = steps[k];
        invDt[k] = 1.0f / steps[k];
        oneMinusDt[k] = 1.0f - steps[k];
    }
    lanes.dt = Float4::load (dt);
    lanes.invDt = Float4::load (invDt);
    lanes.oneMinusDt = Float4::load (oneMinusDt);
    lanes.blepOn = Float4 (1.0f);

    // The polyBLEP at a point t of the cycle (in double precision from there on).
    const auto polyBlep = [] (float t, float step)
    {
        if (t < step)
        {
            const double u = (double) t / step;
            return 2.0 * u - u * u - 1.0;
        }
        if (t > 1.0f - step)
        {
            const double u = ((double) t - 1.0) / step;
            return u * u + 2.0 * u + 1.0;
        }
        return 0.0;
    };

    constexpr int points = 20000;
    int corrected[4] = {};
    for (int i = 0; i < points; ++i)
    {
        alignas (16) float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = voxconst::twoPi * (float) ((i + k * 4999) % points) / (float) points; // lanes a quarter cycle apart
        const Float4 e = lanes.edges<false> (Float4::load (p));
        for (int k = 0; k < 4; ++k)
        {
            // Where in the cycle the sample lies, as the oscillator places it: the
            // correction steps by 2 on the edge itself, so which side a rounding puts the
            // sample on matters.
            const float t = p[k] * voxconst::invTwoPi;
            const float tShift = t + 0.5f;
            const double expected = polyBlep (t, steps[k]) - polyBlep (tShift - std::trunc (tShift), steps[k]);
            ASSERT_NEAR (e[k], expected, 2e-4) << "lane " << k << ", phase " << p[k];
            corrected[k] += expected != 0.0 ? 1 : 0;
        }
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (corrected[k], 4.0 * steps[k] * points, 0.05 * 4.0 * steps[k] * points + 4) << "lane " << k;
}

TEST (VoxOscillatorBank, HeldSquareStretchesAreTheFullStepsToTheBit)
{
    // Where edgeStretches() counts a lane clear of its edges, the grouped paths hold its
    // square and take no noise or corrections: over those samples the full step must give
    // the same samples and phases to the bit, whatever the noise. Lanes of low to top-octave
    // steps (with the wider correction), small and large jitter of either sign, slots that
    // never move, each placed just outside, on and just inside the reach of an edge.
    std::mt19937 rng (2027);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float steps[] = { 0.0f, 0.0007f, 0.004f, 0.011f, 0.02f, 0.05f, 0.11f, 0.3f }; // cycles per sample
    const float jitters[] = { 0.0f, 0.011f, 0.016f, -0.02f, 0.04f, 0.3f };               // radians

    long heldSamples = 0, lanesClear = 0, lanesTried = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        VoxLanes<Float4> lanes;
        alignas (16) float phase[4], omega[4], dt[4], invDt[4], oneMinusDt[4], jitter[4], fold[4];
        const int probe = trial % 4; // the lane placed about its edge's reach; the others anywhere at low steps
        for (int k = 0; k < 4; ++k)
        {
            const float step = k == probe ? steps[rng() % std::size (steps)] : steps[rng() % 4];
            const float j = step == 0.0f && rng() % 2 == 0 ? 0.0f : jitters[rng() % (k == probe ? std::size (jitters) : 3)];
            omega[k] = step * voxconst::twoPi;
            dt[k] = omega[k] * voxconst::invTwoPi;
            invDt[k] = 1.0f / std::max (dt[k], 1.0e-12f);
            oneMinusDt[k] = 1.0f - dt[k];
            jitter[k] = j;
            const bool folds = dt[k] >= 1.0f / 64.0f && dt[k] < 1.0f / 8.0f;
            const uint32_t bits = folds ? 0xFFFFFFFFu : 0u;
            std::memcpy (&fold[k], &bits, sizeof (float));
            // About an edge's reach: the phase step (two with the wider correction) and the jitter.
            const float reach = dt[k] * (folds ? 2.0f : 1.0f) + std::abs (j) * voxconst::invTwoPi;
            const float edge = 0.5f * (float) (rng() % 3);
            const float offset = reach * (0.9f + 0.25f * unit (rng)) + 0.002f * (unit (rng) - 0.5f);
            float t = k == probe ? edge + (rng() % 2 == 0 ? offset : -offset) : unit (rng);
            t = t - std::floor (t);
            phase[k] = std::min (t * voxconst::twoPi, std::nextafter (voxconst::twoPi, 0.0f));
        }
        lanes.phase = Float4::load (phase);
        lanes.omega = Float4::load (omega);
        lanes.dt = Float4::load (dt);
        lanes.invDt = Float4::load (invDt);
        lanes.oneMinusDt = Float4::load (oneMinusDt);
        lanes.jitterScale = Float4::load (jitter);
        lanes.squareFold = Float4::load (fold);
        lanes.blepOn = Float4 (1.0f);
        lanes.highPass = { Float4 (0.9f), Float4 (-1.8f), Float4 (0.9f), Float4 (-1.79f), Float4 (0.81f), Float4 (0.0f), Float4 (0.0f) };
        lanes.lowPass = { Float4 (0.2f), Float4 (0.4f), Float4 (0.2f), Float4 (-0.4f), Float4 (0.2f), Float4 (0.0f), Float4 (0.0f) };

        const auto stretches = lanes.edgeStretches<true> (Float4 (64.0f));
        for (int k = 0; k < 4; ++k)
        {
            const float clear = stretches.clear[k], near = stretches.near[k];
            ASSERT_EQ (clear, std::floor (clear));
            ASSERT_TRUE ((clear > 0.0f) != (near > 0.0f)) << "lane " << k << ": clear " << clear << ", near " << near;
            ASSERT_LE (std::max (clear, near), 64.0f);
            lanesTried += k == probe ? 1 : 0;
            lanesClear += k == probe && clear > 0.0f && dt[k] > 0.0f ? 1 : 0;
        }

        int held = 64;
        for (int k = 0; k < 4; ++k)
            held = std::min (held, (int) stretches.clear[k]);
        auto full = lanes, kept = lanes;
        const Float4 square = VoxLanes<Float4>::squareOf (lanes.phase);
        for (int i = 0; i < held; ++i)
        {
            // Noise at its extremes as well as between.
            const float r = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.99999988f : unit (rng);
            const Float4 a = full.nextSquare<true> (Float4 (r)), b = kept.nextSquareHeld (square);
            for (int k = 0; k < 4; ++k)
            {
                ASSERT_EQ (a[k], b[k]) << "trial " << trial << ", sample " << i << ", lane " << k << ", phase " << phase[k]
                                      << ", step " << dt[k] << ", jitter " << jitter[k];
                ASSERT_EQ (full.phase[k], kept.phase[k]);
            }
        }
        heldSamples += held;
    }
    // The test holds only if stretches are found: lanes placed about their reach are often
    // clear, and many samples are held.
    EXPECT_GT (lanesClear, lanesTried / 10);
    EXPECT_GT (heldSamples, 10000);
}

TEST (CorvaneVoice, AbsoluteOutputLevelOfEachWaveShape)
{
    // One Vox held at full sustain: the voice's output is the oscillator times the
    // wave's output gain (1, 1, 2, 2.5) times the level (the square of the normalised
    // value) times one sixteenth, the same in every output channel. The waveform's own
    // RMS at 220 Hz: a unit sine's 1/sqrt 2; a unit square's 1 less what the
    // band-limiting takes (Transistor) or more the resonant low-pass adds (Tube); for
    // Plasma the warped sine's. Those three were measured once and are pinned here.
    struct Row { VoxWave wave; float gain; double waveRms; double tolerance; };
    const Row rows[] = {
        { VoxWave::Transistor, 1.0f, 0.934, 0.01 },
        { VoxWave::Tube, 1.0f, 1.100, 0.01 },
        { VoxWave::Plasma, 2.0f, 0.6032, 0.01 },
        { VoxWave::Sine, 2.5f, std::sqrt (0.5), 0.001 },
    };
    constexpr double rate = 88200.0;

    for (const auto& row : rows)
        for (const float v : { 1.0f, 0.5f })
        {
            CorvaneSynthesiser synth;
            auto* voice = new CorvaneVoice();
            synth.addVoice (voice);
            synth.addSound (new CorvaneSound());
            synth.setCurrentPlaybackSampleRate (rate);

            CorvaneVoice::Settings s {};
            s.level[0] = plainValue (param::level (0), v); // v squared
            s.wave[0] = (int) row.wave;
            s.attack = 0.01f;
            s.decay = 0.01f;
            s.sustain = 1.0f;
            s.release = 1.0f;
            voice->applySettings (s);

            juce::AudioBuffer<float> out (2, (int) rate);
            out.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0); // 220 Hz
            synth.renderNextBlock (out, midi, 0, out.getNumSamples());

            const int from = (int) (0.25 * rate), length = (int) (0.5 * rate);
            const double rms = out.getRMSLevel (0, from, length);
            const double expected = row.gain * row.waveRms * v * v / 16.0;
            EXPECT_NEAR (rms / expected, 1.0, row.tolerance) << "wave " << (int) row.wave << ", level " << v;
            for (int i = from; i < from + length; i += 97)
                ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
        }
}
