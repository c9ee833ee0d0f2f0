#include "PhaserEffect.h"

#include "dsp/FastMath.h"
#include "dsp/Float4Lanes.h"
#include "dsp/FloatN.h"

#include <cstring>
#include <initializer_list>

namespace corvane
{

namespace
{
    struct SweepRow { float bounds[4]; float feedback; };

    constexpr SweepRow sweepTable[2] = {
        { { 100.0f, 800.0f, 550.0f, 4200.0f }, 0.7f },
        { { 70.0f, 1300.0f, 200.0f, 7000.0f }, 0.75f },
    };
}

PhaserEffect::PhaserEffect()
    : lfo (const_cast<Float4*> (sharedUnipolarSineTable<lfoTableSize>()), lfoTableSize, true)
{
    setVectorLanes (16);
}

void PhaserEffect::setVectorLanes (int lanes) noexcept
{
    const int widest = widestLanesSupported();
    wideLanes = lanes >= 16 ? 16 : (lanes >= 8 ? 8 : 4);
    wideLanes = wideLanes < widest ? wideLanes : widest;
}

void PhaserEffect::prepare (float sr)
{
    sampleRate = sr;
    reset();
    lfo.setPhase (Float4 (0.0f));
    ahead.count = 0;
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

bool PhaserEffect::sweepResting() const noexcept
{
    return ! (sweep[0].isRamping() || sweep[1].isRamping() || sweep[2].isRamping() || sweep[3].isRamping());
}

bool PhaserEffect::settingsResting() const noexcept
{
    return sweepResting() && ! mix.isRamping();
}

int PhaserEffect::usableAhead() const noexcept
{
    if (ahead.count == 0 || ! settingsResting() || lanes::first (lfo.getIncrement()) != ahead.increment
        || mix.getTarget() != ahead.mixTarget)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (sweep[i].getTarget() != ahead.bounds[i])
            return 0;
    return ahead.count;
}

void PhaserEffect::process (Float4& frame) noexcept
{
    process (&frame, 1);
}

void PhaserEffect::process (Float4* frames, int numFrames) noexcept
{
#if CORVANE_WIDE_LANES
    if (wideLanes == 16)
        processAvx512 (frames, numFrames);
    else if (wideLanes == 8)
        processAvx2 (frames, numFrames);
    else
#endif
        processPortable (frames, numFrames);
}

/** The phaser's work on the pieces of a block, in three passes: the LFO and the ramps
    sample by sample, the section coefficients of several samples per vector (V holds
    the four coefficients of a quarter as many samples as it has lanes), then the sections
    themselves, whose feedback ties every sample to the one before. Each lane sees the
    same operations in the same order whatever V is, so every path gives the same
    coefficients to the bit. */
template <typename V>
struct PhaserEffect::Kernel
{
    static constexpr int samplesPerVector = LaneCount<V>::value / 4;
    static_assert (pieceLength % samplesPerVector == 0, "whole vectors per piece");

    PhaserEffect& p;

    CORVANE_ALWAYS_INLINE explicit Kernel (PhaserEffect& owner) noexcept : p (owner) {}

    // The LFO's lanes are all alike: lane 0 stands for them.
    const float* const table = reinterpret_cast<const float*> (p.lfo.getTable());
    const float size = (float) lfoTableSize, increment = lanes::first (p.lfo.getIncrement());
    float phase = lanes::first (p.lfo.getPhase());

    // The piece being prepared: its LFO values and sweep bounds, then its coefficients.
    alignas (64) float lfoValue[pieceLength * 4], low[pieceLength * 4], high[pieceLength * 4], g[pieceLength * 4];
    float mixValue[2][pieceLength]; // the piece being processed and the one being prepared
    float phaseBefore[pieceLength + 1]; // the LFO phase before each prepared sample
    bool resting = false, boundsHeld = false;

    CORVANE_ALWAYS_INLINE void run (Float4* frames, int numFrames) noexcept
    {
        const Float4 feedback (sweepTable[p.modeIndex].feedback);
        Float4 x1[4], y1[4];
        for (int i = 0; i < 4; ++i)
        {
            x1[i] = p.sections[i].x1;
            y1[i] = p.sections[i].y1;
        }
        Float4 fb = p.feedbackState;

        // Every piece is prepared while the piece before it runs its sections, whose
        // feedback leaves the processor time to spare; the last piece of a block prepares
        // the start of the next block. What the block before did not prepare for this one
        // is prepared alone.
        int buffer = 0;
        if (numFrames > 0)
        {
            const int length = numFrames < pieceLength ? numFrames : pieceLength;
            int have = p.usableAhead();
            have = (have < length ? have : length) & ~3;
            if (have > 0)
            {
                std::memcpy (g, p.ahead.g, sizeof (float) * 4 * (size_t) have);
                std::memcpy (mixValue[buffer], p.ahead.mix, sizeof (float) * (size_t) have);
                phase = p.ahead.phase[have];
            }
            if (have < length)
            {
                beginPiece();
                for (int n = have; n < length; ++n)
                    prepareSample (n, mixValue[buffer]);
                computeCoefficients (have, length, g);
            }
        }
        p.ahead.count = 0;

        for (int start = 0; start < numFrames; start += pieceLength)
        {
            const int length = numFrames - start < pieceLength ? numFrames - start : pieceLength;
            const int nextStart = start + pieceLength;
            const bool lastPiece = nextStart >= numFrames;
            // After the last piece, as many samples as it had, on the guess that the next
            // block is as long; only while every setting rests, so that nothing but the
            // LFO's phase moves and the block's end state can be restored from it.
            const int nextLength = ! lastPiece ? (numFrames - nextStart < pieceLength ? numFrames - nextStart : pieceLength)
                                               : (p.settingsResting() ? ((length + 3) & ~3) : 0);
            const float* mixNow = mixValue[buffer];
            float* mixNext = mixValue[buffer ^ 1];
            if (nextLength > 0)
                beginPiece();

            // 3.-5. Feedback, then two stages of two sections: y = g x + x1 - g y1; the mix.
            for (int n = 0; n < length; ++n)
            {
                Float4& frame = frames[start + n];
                const Float4 gn = Float4::load (g + 4 * n);
                Float4 x = fb * feedback + frame;
                const Float4 g4[4] = { lanes::broadcast<0> (gn), lanes::broadcast<1> (gn), lanes::broadcast<2> (gn),
                                       lanes::broadcast<3> (gn) };
                for (int i = 0; i < 4; ++i)
                {
                    const Float4 y = g4[i] * x + x1[i] - g4[i] * y1[i];
                    x1[i] = x;
                    y1[i] = y;
                    x = y;
                }
                fb = x;
                const float mx = mixNow[n];
                frame = mx * x + (1.0f - mx) * frame;

                if (n < nextLength)
                    prepareSample (n, mixNext);
            }

            if (lastPiece)
            {
                p.lastCoefficients = Float4::load (g + 4 * (length - 1));
                if (nextLength > 0)
                    keepForNextBlock (length, nextLength, mixNext);
            }
            else
            {
                computeCoefficients (0, nextLength, g);
            }
            buffer ^= 1;
        }

        for (int i = 0; i < 4; ++i)
        {
            p.sections[i].x1 = x1[i];
            p.sections[i].y1 = y1[i];
        }
        p.feedbackState = fb;
        p.lfo.setPhase (Float4 (phase));
        p.publishedPhase.store (phase, std::memory_order_relaxed);
    }

    /** The last piece prepared count samples of the next block while it ran its `length`
        samples (any it did not reach are prepared here): their coefficients go to the
        effect's store, and the LFO goes back to the phase at the end of this block. */
    CORVANE_ALWAYS_INLINE void keepForNextBlock (int length, int count, float* mixNext) noexcept
    {
        for (int n = length; n < count; ++n)
            prepareSample (n, mixNext);
        phaseBefore[count] = phase;
        computeCoefficients (0, count, p.ahead.g);

        auto& a = p.ahead;
        std::memcpy (a.mix, mixNext, sizeof (float) * (size_t) count);
        std::memcpy (a.phase, phaseBefore, sizeof (float) * (size_t) (count + 1));
        a.count = count;
        a.increment = increment;
        a.mixTarget = p.mix.getTarget();
        for (int i = 0; i < 4; ++i)
            a.bounds[i] = p.sweep[i].getTarget();
        phase = phaseBefore[0];
    }

    /** Before a piece's samples are prepared: resting bounds (next() would return each
        target, and change nothing) are written once for as long as they rest. */
    CORVANE_ALWAYS_INLINE void beginPiece() noexcept
    {
        resting = p.sweepResting();
        if (resting && ! boundsHeld)
            for (int n = 0; n < pieceLength; ++n)
                writeBounds (low + 4 * n, high + 4 * n, p.sweep[0].getTarget(), p.sweep[1].getTarget(), p.sweep[2].getTarget(),
                             p.sweep[3].getTarget());
        boundsHeld = resting;
    }

    /** 1.-2. The LFO as OVWaveTableOscillator reads it, and the ramps, for sample n of the
        piece being prepared. */
    CORVANE_ALWAYS_INLINE void prepareSample (int n, float* mixOut) noexcept
    {
        phaseBefore[n] = phase;
        const float position = phase >= size ? phase - size : phase;
        float i = (float) (int) position; // positions lie in [0, size)
        i = i > 0.0f ? i : 0.0f;
        const float fraction = position - i;
        float j = i + 1.0f;
        j = j >= size ? j - size : j;
        const float l = table[4 * (int) j] * fraction + table[4 * (int) i] * (1.0f - fraction);
        phase = phase + increment;
        phase = phase >= size ? phase - size : phase;

        float* lv = lfoValue + 4 * n;
        lv[0] = lv[1] = lv[2] = lv[3] = l;
        if (! resting)
        {
            const float low0 = p.sweep[0].next(), high0 = p.sweep[1].next();
            const float low1 = p.sweep[2].next(), high1 = p.sweep[3].next();
            writeBounds (low + 4 * n, high + 4 * n, low0, high0, low1, high1);
        }
        mixOut[n] = p.mix.next();
    }

    /** The four section coefficients of each sample of the prepared piece: lanes { stage 0
        A, stage 0 B, stage 1 A, stage 1 B }. g = (t - 1) / (t + 1), t = tan: computed to
        the bit as ever (the sections' low poles would carry any change of their
        coefficients' last bit far into the sound). */
    CORVANE_ALWAYS_INLINE void computeCoefficients (int from, int length, float* out) noexcept
    {
        // A last vector reaching past the piece computes copies of its last sample.
        for (int n = length; n % samplesPerVector != 0; ++n)
            for (auto* a : { lfoValue, low, high })
                std::memcpy (a + 4 * n, a + 4 * (n - 1), 4 * sizeof (float));

        const V spread = spreadLanes(), rate (p.sampleRate), pi (fastmath::pi), one (1.0f);
        for (int n = from; n < length; n += samplesPerVector)
        {
            const V lo = V::load (low + 4 * n), hi = V::load (high + 4 * n);
            const V centre = lo + (hi - lo) * V::load (lfoValue + 4 * n);
            const V t = fastmath::tan (pi * (centre + spread) / rate);
            ((t - one) / (t + one)).store (out + 4 * n);
        }
    }

    static CORVANE_ALWAYS_INLINE void writeBounds (float* lo, float* hi, float low0, float high0, float low1, float high1) noexcept
    {
        lo[0] = lo[1] = low0;
        lo[2] = lo[3] = low1;
        hi[0] = hi[1] = high0;
        hi[2] = hi[3] = high1;
    }

    /** The sections' distances from the centre, repeated for every sample of a vector. */
    static CORVANE_ALWAYS_INLINE V spreadLanes() noexcept
    {
        alignas (64) float s[LaneCount<V>::value];
        for (int k = 0; k < LaneCount<V>::value; k += 4)
        {
            s[k] = -25.0f;
            s[k + 1] = 25.0f;
            s[k + 2] = -8.0f;
            s[k + 3] = 8.0f;
        }
        return V::load (s);
    }
};

void PhaserEffect::processPortable (Float4* frames, int numFrames) noexcept
{
    Kernel<Float4> (*this).run (frames, numFrames);
}

#if CORVANE_WIDE_LANES
__attribute__ ((target ("avx2"))) void PhaserEffect::processAvx2 (Float4* frames, int numFrames) noexcept
{
    Kernel<Float8> (*this).run (frames, numFrames);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl"))) void PhaserEffect::processAvx512 (Float4* frames, int numFrames) noexcept
{
    Kernel<Float16> (*this).run (frames, numFrames);
}
#endif

void PhaserEffect::skipSilence (int numSamples) noexcept
{
    ahead.count = 0;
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
