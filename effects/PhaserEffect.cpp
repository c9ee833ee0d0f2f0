#include "PhaserEffect.h"

#include "dsp/FastMath.h"
#include "dsp/Float4Lanes.h"

namespace corvane
{

namespace
{
    struct SweepRow { float bounds[4]; float feedback; };

    constexpr SweepRow sweepTable[2] = {
        { { 100.0f, 800.0f, 550.0f, 4200.0f }, 0.7f },
        { { 70.0f, 1300.0f, 200.0f, 7000.0f }, 0.75f },
    };

    // Distance of the A and B sections below and above the centre, per stage:
    // { stage 0 A, stage 0 B, stage 1 A, stage 1 B }.
    const Float4 sectionSpread { -25.0f, 25.0f, -8.0f, 8.0f };
}

PhaserEffect::PhaserEffect()
    : lfo (const_cast<Float4*> (sharedUnipolarSineTable<lfoTableSize>()), lfoTableSize, true)
{
}

void PhaserEffect::prepare (float sr)
{
    sampleRate = sr;
    reset();
    lfo.setPhase (Float4 (0.0f));
    publishedPhase.store (0.0f, std::memory_order_relaxed);
    mix.snap();
}

void PhaserEffect::reset() noexcept
{
    for (auto& s : sections)
        s = Section();
    feedbackState = Float4 (0.0f);
    silent = true;
}

void PhaserEffect::setRate (float rateHz)
{
    lfo.setIncrement (Float4 ((float) lfoTableSize * rateHz / sampleRate));
}

void PhaserEffect::setMode (int mode, float normalisedRate)
{
    if (mode <= 0)
    {
        mix.setTarget (0.0f);
        return;
    }

    mode = mode > 2 ? 2 : mode;
    mix.setTarget (0.2f + 0.3f * (1.0f - normalisedRate));

    if (mode - 1 != modeIndex)
    {
        modeIndex = mode - 1;
        for (int i = 0; i < 4; ++i)
            sweep[i].setTarget (sweepTable[modeIndex].bounds[i]);
    }
}

void PhaserEffect::process (Float4& frame) noexcept
{
    process (&frame, 1);
}

void PhaserEffect::process (Float4* frames, int numFrames) noexcept
{
    const Float4 feedback (sweepTable[modeIndex].feedback);
    const Float4 rate (sampleRate);
    Float4 x1[4], y1[4];
    for (int i = 0; i < 4; ++i)
    {
        x1[i] = sections[i].x1;
        y1[i] = sections[i].y1;
    }
    Float4 fb = feedbackState, g (0.0f);

    for (int n = 0; n < numFrames; ++n)
    {
        Float4& frame = frames[n];

        // 1.-2. The LFO (all lanes equal).
        const Float4 l = lfo.getNextSample (Float4 (0.0f));

        // The four section coefficients at once: lanes { stage 0 A, stage 0 B, stage 1 A, stage 1 B }.
        // g = (t - 1) / (t + 1), t = tan: computed as before to the bit (the sections' low
        // poles would carry any change of their coefficients' last bit far into the sound).
        const float low0 = sweep[0].next(), high0 = sweep[1].next();
        const float low1 = sweep[2].next(), high1 = sweep[3].next();
        const Float4 low (low0, low0, low1, low1);
        const Float4 high (high0, high0, high1, high1);
        const Float4 centre = low + (high - low) * lanes::broadcast<0> (l);
        const Float4 t = fastmath::tan (Float4 (fastmath::pi) * (centre + sectionSpread) / rate);
        g = (t - 1.0f) / (t + 1.0f);

        // 3.-4. Feedback, then two stages of two sections: y = g x + x1 - g y1.
        Float4 x = fb * feedback + frame;
        const Float4 g4[4] = { lanes::broadcast<0> (g), lanes::broadcast<1> (g), lanes::broadcast<2> (g), lanes::broadcast<3> (g) };
        for (int i = 0; i < 4; ++i)
        {
            const Float4 y = g4[i] * x + x1[i] - g4[i] * y1[i];
            x1[i] = x;
            y1[i] = y;
            x = y;
        }

        // 5.
        fb = x;
        const float mx = mix.next();
        frame = mx * x + (1.0f - mx) * frame;
    }

    for (int i = 0; i < 4; ++i)
    {
        sections[i].x1 = x1[i];
        sections[i].y1 = y1[i];
    }
    feedbackState = fb;
    if (numFrames > 0)
        lastCoefficients = g;
    publishedPhase.store (lanes::first (lfo.getPhase()), std::memory_order_relaxed);
}

void PhaserEffect::skipSilence (int numSamples) noexcept
{
    lfo.advance (numSamples);
    publishedPhase.store (lanes::first (lfo.getPhase()), std::memory_order_relaxed);
    for (auto& s : sweep)
        s.advance (numSamples);
    mix.advance (numSamples);
}

void PhaserEffect::trackSilence (bool inputWasSilent, int) noexcept
{
    if (! inputWasSilent)
    {
        silent = false;
        return;
    }

    // Far below anything audible (-400 dB): the decaying states are cleared from here on.
    constexpr float flushLevel = 1.0e-20f;
    Float4 m = abs (feedbackState);
    for (const auto& s : sections)
        m = max (m, max (abs (s.x1), abs (s.y1)));
    if (laneBits (m < Float4 (flushLevel)) == 0xf)
    {
        for (auto& s : sections)
            s = Section();
        feedbackState = Float4 (0.0f);
        silent = true;
    }
}

} // namespace corvane
