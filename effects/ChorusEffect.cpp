#include "ChorusEffect.h"

#include "dsp/DelayOverflow.h"
#include "dsp/Float4Lanes.h"
#include "dsp/OVWaveTableOscillator.h"

#include <algorithm>

namespace corvane
{

namespace
{
    struct ChorusRow { float depth, spread, mix, gain; };

    constexpr ChorusRow modeTable[ChorusEffect::numModes] = {
        { 0.06f, 0.0f, 0.02f, 1.0f },
        { 0.20f, 0.20f, 0.40f, 0.72f },
        { 0.24f, 0.60f, 0.45f, 0.70f },
        { 0.28f, 1.00f, 0.50f, 0.79f },
    };

    // Lanes 0 and 2 run the slow sine, lanes 1 and 3 the fast one.
    const Float4 lfoRates { 0.6f, 6.0f, 0.6f, 6.0f };

    Float4 incrementsFor (float sampleRate) noexcept
    {
        return Float4 ((float) ChorusEffect::lfoTableSize) * lfoRates / sampleRate;
    }

    /** The shared unipolar sine as neighbour pairs: entry k holds { sine k, sine k + 1 }
        (entry 0 after the last), so that each lane's two reads are one load. Built on first
        use and kept for the program's life. */
    const Float4* sharedSinePairs()
    {
        static const Float4* const pairs = []
        {
            constexpr int size = ChorusEffect::lfoTableSize;
            const Float4* sine = sharedUnipolarSineTable<size>();
            auto* t = new Float4[(size_t) size];
            for (int k = 0; k < size; ++k)
                t[k] = Float4 (sine[k][0], sine[(k + 1) % size][0], 0.0f, 0.0f);
            return t;
        }();
        return pairs;
    }

    /** The sine at each lane's position in [0, size), as the wave-table oscillator reads
        it: entry i and the next, linearly interpolated. */
    inline Float4 lookupPairs (const Float4* pairs, Float4 pos) noexcept
    {
        Float4 i = truncSmall (pos);
        i = select (i > Float4 (0.0f), i, Float4 (0.0f));
        const Float4 f = pos - i;
        alignas (16) int entry[4];
        lanes::toInts (i, entry);
        const float* t = reinterpret_cast<const float*> (pairs);
        const Float4 p01 = lanes::loadPairs (t + 4 * entry[0], t + 4 * entry[1]);
        const Float4 p23 = lanes::loadPairs (t + 4 * entry[2], t + 4 * entry[3]);
        const Float4 at = lanes::shuffle2<0, 2, 0, 2> (p01, p23);
        const Float4 next = lanes::shuffle2<1, 3, 1, 3> (p01, p23);
        return next * f + at * (1.0f - f);
    }
}

ChorusEffect::ChorusEffect()
    : table (sharedSinePairs()),
      increment (incrementsFor (44100.0f)),
      maxModDelay (44100.0f * 0.004195011f)
{
    left.assign ((size_t) 2 * lineLength, 0.0f);
    right.assign ((size_t) 2 * lineLength, 0.0f);
}

void ChorusEffect::prepare (float sampleRate)
{
    increment = incrementsFor (sampleRate);
    maxModDelay = sampleRate * 0.004195011f;
    reset();
    depth.snap();
    spread.snap();
    mix.snap();
}

void ChorusEffect::reset() noexcept
{
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    writeIndex = 0;
    silentRun = lineLength;
}

inline Float4 ChorusEffect::tapAndWrite (float* history, Float4& delays, Float4 d, float input) noexcept
{
    const Float4 capacity ((float) lineLength);
    if ((laneBits (d > capacity) & 1) != 0)
        if (overflowRecord != nullptr)
            overflowRecord->note (d, lineLength);
    d = min (d, capacity - 1.0f);
    d = select (d > Float4 (0.0f), d, Float4 (0.0f));
    delays = d;

    // Tap k reads the sample whole_k back and the one before it: frac * older + (1 - frac) * newer.
    const Float4 whole = truncSmall (d);
    const Float4 frac = d - whole;
    alignas (16) int back[4];
    lanes::toInts (whole, back);
    const float* oldest = history + writeIndex + lineLength; // written lineLength samples ago, about to be overwritten
    const Float4 p01 = lanes::loadPairs (oldest - back[0] - 1, oldest - back[1] - 1);
    const Float4 p23 = lanes::loadPairs (oldest - back[2] - 1, oldest - back[3] - 1);
    const Float4 older = lanes::shuffle2<0, 2, 0, 2> (p01, p23);
    const Float4 newer = lanes::shuffle2<1, 3, 1, 3> (p01, p23);
    const Float4 taps = frac * older + (1.0f - frac) * newer;

    history[writeIndex] = input;
    history[writeIndex + lineLength] = input;
    return taps;
}

void ChorusEffect::setMode (int row)
{
    row = row < 0 ? 0 : (row >= numModes ? numModes - 1 : row);
    const auto& r = modeTable[row];
    depth.setTarget (r.depth);
    spread.setTarget (r.spread);
    mix.setTarget (r.mix);
    gain.setTarget (r.gain);
}

inline void ChorusEffect::processFrame (Float4& frame, Float4 offsetsU, Float4 offsetsV) noexcept
{
    // 1.-3. The two sines (lanes 0 and 2 slow, 1 and 3 fast) read at { 0, 0, 1/3, 1/3 } of
    // a cycle (A) and at 2/3 (B): m = 0.5 * { A0 + A1, A2 + A3, B0 + B1, B0 + B0 }. Only
    // these six reads are made: U = { A0, A2, B0, B0 } and V = { A1, A3, B1, B0 }, each
    // lane from its own sine's phase.
    Float4 posU = lanes::shuffle<0, 2, 0, 0> (phase) + offsetsU;
    posU = select (posU >= tableSize, posU - tableSize, posU);
    Float4 posV = lanes::shuffle<1, 3, 1, 0> (phase) + offsetsV;
    posV = select (posV >= tableSize, posV - tableSize, posV);
    const Float4 m = 0.5f * (lookupPairs (table, posU) + lookupPairs (table, posV));

    phase = phase + increment;
    phase = select (phase >= tableSize, phase - tableSize, phase);

    // 4.-6. Left delays, right delays spread from them.
    const Float4 d = 1.0f + m * depth.next() * maxModDelay;
    const Float4 dRight = d + d * spread.next();

    // 7.-8. Three taps per side.
    const Float4 tapWeights (1.0f, 1.0f, 1.0f, 0.0f);
    const Float4 tapsL = tapAndWrite (left.data(), delayLeft, d, lanes::first (frame)) * tapWeights;
    const Float4 tapsR = tapAndWrite (right.data(), delayRight, dRight, lanes::first (lanes::broadcast<1> (frame))) * tapWeights;
    if (++writeIndex >= lineLength)
        writeIndex = 0;
    const Float4 wetL = lanes::sumAll (tapsL);
    const Float4 wetR = lanes::sumAll (tapsR);
    const Float4 wet = lanes::shuffle2<0, 0, 0, 0> (wetL, wetR) * Float4 (1.0f, 0.0f, 1.0f, 0.0f);
    // wet = { wetL, 0, wetR, 0 } -> reorder to { wetL, wetR, 0, 0 }
    const Float4 wetFrame = lanes::shuffle<0, 2, 1, 3> (wet);

    // 9.-10.
    const float mx = mix.next();
    frame = (1.0f - mx) * frame + mx * wetFrame;
    frame = frame * gain.next();
}

void ChorusEffect::process (Float4& frame) noexcept
{
    process (&frame, 1);
}

void ChorusEffect::process (Float4* frames, int numFrames) noexcept
{
    const float third = 1.0f / 3.0f;
    const Float4 offsetsA = Float4 (0.0f, 0.0f, third, third) * tableSize;
    const Float4 offsetsB = Float4 (2.0f * third) * tableSize;
    const Float4 offsetsU = lanes::shuffle2<0, 2, 0, 0> (offsetsA, offsetsB);
    const Float4 offsetsV = lanes::shuffle2<1, 3, 1, 0> (offsetsA, offsetsB);

    for (int n = 0; n < numFrames; ++n)
        processFrame (frames[n], offsetsU, offsetsV);
}

void ChorusEffect::skipSilence (int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        phase = phase + increment;
        phase = select (phase >= tableSize, phase - tableSize, phase);
    }
    depth.advance (numSamples);
    spread.advance (numSamples);
    mix.advance (numSamples);
    gain.advance (numSamples);
}

void ChorusEffect::trackSilence (bool inputWasSilent, int numSamples) noexcept
{
    // The lines have no feedback: after a line's length of silent input they hold zeros.
    silentRun = inputWasSilent ? (silentRun >= lineLength ? lineLength : silentRun + numSamples) : 0;
}

} // namespace corvane
