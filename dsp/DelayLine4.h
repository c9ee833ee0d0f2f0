#pragma once

#include "DelayOverflow.h"
#include "Float4.h"
#include "Float4Lanes.h"
#include "dsp/OVWaveTableOscillator.h"

#include <vector>

#if CORVANE_FLOAT4_SSE && defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace corvane
{

/** Lane k of frames[index[k]], with whole-number indices held as floats: the loads of
    the portable code. Block loops take the way of gathering as a parameter, so that the
    paths built for wider instruction sets can use the processor's own gather. */
struct LaneGather
{
    static CORVANE_ALWAYS_INLINE Float4 gather (const Float4* frames, Float4 index) noexcept { return lanes::gather (frames, index); }

    /** Lane k of frames[index[k]] into at and of the frame before it (the last frame of
        the circle of capacity frames before frame 0) into before; capacity4 is the capacity
        as a float. Each index is extracted once for both reads. */
    static CORVANE_ALWAYS_INLINE void framesBefore (const Float4* frames, int capacity, Float4, Float4 index, Float4& before,
                                                    Float4& at) noexcept
    {
        alignas (16) int e[4];
        lanes::toInts (index, e);
        const float* f = reinterpret_cast<const float*> (frames);
        int b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = (e[k] == 0 ? capacity : e[k]) - 1;
        at = Float4 (f[4 * e[0]], f[4 * e[1] + 1], f[4 * e[2] + 2], f[4 * e[3] + 3]);
        before = Float4 (f[4 * b[0]], f[4 * b[1] + 1], f[4 * b[2] + 2], f[4 * b[3] + 3]);
    }

    /** Lane k of table[index[k]] into at and of table[next[k]] into after, next being each
        index plus one, wrapped to 0 after the table's last entry; for a table whose four
        lanes of an entry hold one value and which keeps a copy of entry 0 after its last
        (as makeUnipolarSineTable makes it). Each lane's two values are one load: the last
        lane of its entry and the first of the next. */
    static CORVANE_ALWAYS_INLINE void neighbours (const Float4* table, Float4 index, Float4, Float4& at, Float4& after) noexcept
    {
        alignas (16) int e[4];
        lanes::toInts (index, e);
        const float* t = reinterpret_cast<const float*> (table) + 3;
        const Float4 p01 = lanes::loadPairs (t + 4 * e[0], t + 4 * e[1]);
        const Float4 p23 = lanes::loadPairs (t + 4 * e[2], t + 4 * e[3]);
        at = lanes::shuffle2<0, 2, 0, 2> (p01, p23);
        after = lanes::shuffle2<1, 3, 1, 3> (p01, p23);
    }
};

#if CORVANE_FLOAT4_SSE && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
/** The same loads with one AVX2 gather; only for code built for AVX2 or beyond. Not
    forced inline: the loops around it are inlined into such code first, and then it. */
struct LaneGatherAvx2
{
    static inline __attribute__ ((target ("avx2"))) Float4 gather (const Float4* frames, Float4 index) noexcept
    {
        const __m128i i = _mm_add_epi32 (_mm_slli_epi32 (_mm_cvttps_epi32 (index.v), 2), _mm_setr_epi32 (0, 1, 2, 3));
        return _mm_i32gather_ps (reinterpret_cast<const float*> (frames), i, 4);
    }

    /** As LaneGather's, with two gathers. */
    static inline __attribute__ ((target ("avx2"))) void framesBefore (const Float4* frames, int, Float4 capacity4, Float4 index,
                                                                     Float4& before, Float4& at) noexcept
    {
        Float4 h = index - 1.0f;
        h = select (h < Float4 (0.0f), h + capacity4, h);
        before = gather (frames, h);
        at = gather (frames, index);
    }

    /** As LaneGather's, with two gathers. */
    static inline __attribute__ ((target ("avx2"))) void neighbours (const Float4* table, Float4 index, Float4 next, Float4& at,
                                                                   Float4& after) noexcept
    {
        at = gather (table, index);
        after = gather (table, next);
    }
};
#endif

/** Four-lane fractional delay line: a circle of Float4 frames in which every lane
    has its own delay, read with linear interpolation. A line used with a moving
    delay calls setDelay before every process; a multi-tap line reads its taps and
    then writes once per sample. */
class DelayLine4
{
public:
    /** A fixed read position prepared once, for multi-tap lines whose delays do not move. */
    struct Tap
    {
        alignas (16) int offset[4] = { 0, 0, 0, 0 };
        Float4 frac { 0.0f };
        Float4 oneMinusFrac { 1.0f };
    };

    /** Keeps the buffer (and the delay) when the capacity is unchanged, else
        reallocates with a delay of 0; then clears. */
    void allocate (int capacity);

    /** Where the line counts overlong delays and reads outside its circle (its owner's
        record); nowhere until one is given. */
    void reportOverflowsTo (DelayOverflow* record) noexcept { overflowRecord = record; }

    /** Zeroes the contents, resets the positions and re-applies the current delay. */
    void clear() noexcept;

    /** Delay per lane in samples; clamped to [0, capacity - 1]. A request above the
        capacity in lane 0 prints a warning. */
    void setDelay (Float4 d) noexcept
    {
        if (capacity <= 0)
            return;

        d = clampDelay (d);
        const Float4 whole = truncSmall (d); // below the capacity

        const Float4 r = Float4 ((float) writeIndex) - whole;
        readIndex = select (r < Float4 (0.0f), r + capacity4, r);

        Float4 h = readIndex - 1.0f;
        h = select (h < Float4 (0.0f), h + capacity4, h);
        held = lanes::gather (buffer.data(), h);

        frac = d - whole;
        oneMinusFrac = 1.0f - frac;
        delay = d;
    }

    /** The sample `delay` frames back, linearly interpolated. */
    Float4 read() noexcept
    {
        const Float4 cur = lanes::gather (buffer.data(), readIndex);
        const Float4 out = frac * held + oneMinusFrac * cur;
        held = cur;
        return out;
    }

    void write (Float4 x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        readIndex = readIndex + 1.0f;
        readIndex = select (readIndex >= capacity4, readIndex - capacity4, readIndex);
        if (++writeIndex >= capacity)
            writeIndex = 0;
    }

    Float4 process (Float4 x) noexcept
    {
        const Float4 y = read();
        write (x);
        return y;
    }

    /** Clamps a delay as setDelay does (with the same warning) and prepares a tap for it. */
    Tap makeTap (Float4 delaySamples) const noexcept;

    /** What setDelay (tap's delay) followed by read() would return, without changing the line. */
    Float4 readTap (const Tap& tap) const noexcept
    {
        alignas (16) int cur[4], prev[4];
        for (int k = 0; k < 4; ++k)
        {
            int i = writeIndex - tap.offset[k];
            i += (i < 0) ? capacity : 0;
            cur[k] = i;
            prev[k] = (i == 0) ? capacity - 1 : i - 1;
        }
        return tap.frac * lanes::gather (buffer.data(), prev) + tap.oneMinusFrac * lanes::gather (buffer.data(), cur);
    }

    /** The largest magnitude, over all lanes, of the last numFrames frames written. */
    float maxAbsWritten (int numFrames) const noexcept
    {
        numFrames = numFrames < capacity ? numFrames : capacity;
        Float4 m (0.0f);
        int i = writeIndex;
        for (int n = 0; n < numFrames; ++n)
        {
            i = (i == 0 ? capacity : i) - 1;
            m = max (m, abs (buffer[(size_t) i]));
        }
        return lanes::first (max (max (lanes::broadcast<0> (m), lanes::broadcast<1> (m)),
                                  max (lanes::broadcast<2> (m), lanes::broadcast<3> (m))));
    }

    int getCapacity() const noexcept { return capacity; }
    Float4 getDelay() const noexcept { return delay; }

protected:
    Float4 clampDelay (Float4 d) const noexcept
    {
        if ((laneBits (d > capacity4) & 1) != 0)
            reportOverflow (d);
        d = min (d, capacity4 - 1.0f);
        return select (d > Float4 (0.0f), d, Float4 (0.0f));
    }

    void reportOverflow (Float4 requested) const noexcept;

    DelayOverflow* overflowRecord = nullptr;
    std::vector<Float4> buffer;
    int capacity = 0;
    Float4 capacity4 { 0.0f };
    int writeIndex = 0;
    Float4 readIndex { 0.0f };
    Float4 held { 0.0f };
    Float4 delay { 0.0f };
    Float4 frac { 0.0f };
    Float4 oneMinusFrac { 1.0f };
};

/** A delay line whose delayed output passes a one-pole low-pass and is fed back,
    together with the input, through the gain G. */
class DampedComb4 : public DelayLine4
{
public:
    /** y = read(); s = b0 y - a1 s; write ((s + x) G); the output is s. */
    CORVANE_ALWAYS_INLINE Float4 process (Float4 x) noexcept
    {
        Runner r (*this);
        const Float4 out = r.template step<LaneGather> (x);
        r.finish (*this);
        return out;
    }

    /** For two combs side by side (their recursions interleaved, so that neither waits on
        its own): process (Float4 (x[n])) of each for numFrames samples, adding each output
        times gain to its sums[n]; the states stay in registers for the whole run. The reads
        go by whole frame positions, a run at a time in which no position wraps: lane k's
        samples lie four floats apart, so each lane's next read is the one after its last. */
    static CORVANE_ALWAYS_INLINE void processAdding (DampedComb4& first, DampedComb4& second, const float* xFirst,
                                                     const float* xSecond, Float4* sumsFirst, Float4* sumsSecond, Float4 gain,
                                                     int numFrames) noexcept
    {
        if (first.capacity <= 0 || second.capacity <= 0)
            return;
        StraightRunner a (first), b (second);
        for (int n = 0; n < numFrames;)
        {
            int count = numFrames - n;
            count = a.room() < count ? a.room() : count;
            count = b.room() < count ? b.room() : count;
            const StraightRunner::Run ra (a), rb (b);
            for (int i = 0; i < count; ++i)
            {
                sumsFirst[n + i] = sumsFirst[n + i] + a.step (ra, i, Float4 (xFirst[n + i])) * gain;
                sumsSecond[n + i] = sumsSecond[n + i] + b.step (rb, i, Float4 (xSecond[n + i])) * gain;
            }
            a.advance (count);
            b.advance (count);
            n += count;
        }
        a.finish (first);
        b.finish (second);
    }

    /** G per lane from the current delays: 60 dB of decay after decaySeconds. */
    void setDecay (float decaySeconds, float sampleRate) noexcept;
    /** One-pole damping low-pass at the given frequency. */
    void setDamping (float frequencyHz, float sampleRate) noexcept;
    void setFeedback (Float4 g) noexcept { feedback = g; }
    void setDampingCoefficients (Float4 newB0, Float4 newA1) noexcept { b0 = newB0; a1 = newA1; }
    void resetState() noexcept { s = Float4 (0.0f); }
    Float4 getState() const noexcept { return s; }

    Float4 getFeedback() const noexcept { return feedback; }
    Float4 getB0() const noexcept { return b0; }
    Float4 getA1() const noexcept { return a1; }

protected:
    /** Two runners' steps side by side for numFrames samples, each output times gain added
        to its sums[n]: the loop of both kinds of line's processAdding. */
    template <typename Gather, typename PairRunner>
    static CORVANE_ALWAYS_INLINE void runPairAdding (PairRunner& a, PairRunner& b, const float* xFirst, const float* xSecond,
                                                     Float4* sumsFirst, Float4* sumsSecond, Float4 gain, int numFrames) noexcept
    {
        for (int n = 0; n < numFrames; ++n)
        {
            sumsFirst[n] = sumsFirst[n] + a.template step<Gather> (Float4 (xFirst[n])) * gain;
            sumsSecond[n] = sumsSecond[n] + b.template step<Gather> (Float4 (xSecond[n])) * gain;
        }
    }

    /** A comb's state in locals, for process() and the block loops: read(), the damping,
        write() and the index steps. */
    struct Runner
    {
        Float4* const frames;
        const int capacity;
        const Float4 f, omf, b0, a1, g, top;
        Float4 r, h, state;
        int w;

        CORVANE_ALWAYS_INLINE explicit Runner (const DampedComb4& c) noexcept
            : frames (const_cast<Float4*> (c.buffer.data())), capacity (c.capacity), f (c.frac), omf (c.oneMinusFrac), b0 (c.b0),
              a1 (c.a1), g (c.feedback), top (c.capacity4), r (c.readIndex), h (c.held), state (c.s), w (c.writeIndex)
        {
        }

        template <typename Gather>
        CORVANE_ALWAYS_INLINE Float4 step (Float4 x) noexcept
        {
            const Float4 cur = Gather::gather (frames, r);
            const Float4 y = f * h + omf * cur;
            h = cur;
            state = b0 * y - a1 * state;
            frames[w] = (state + x) * g;
            r = r + 1.0f;
            r = select (r >= top, r - top, r);
            if (++w >= capacity)
                w = 0;
            return state;
        }

        CORVANE_ALWAYS_INLINE void finish (DampedComb4& c) const noexcept
        {
            c.readIndex = r;
            c.held = h;
            c.s = state;
            c.writeIndex = w;
        }
    };

    /** A comb's state in locals with whole frame positions, for runs in which no position
        wraps: the same arithmetic as Runner's step, the reads by plain loads. */
    struct StraightRunner
    {
        Float4* const frames;
        const int capacity;
        const Float4 f, omf, b0, a1, g;
        Float4 h, state;
        int w;
        alignas (16) int r[4];

        CORVANE_ALWAYS_INLINE explicit StraightRunner (const DampedComb4& c) noexcept
            : frames (const_cast<Float4*> (c.buffer.data())), capacity (c.capacity), f (c.frac), omf (c.oneMinusFrac), b0 (c.b0),
              a1 (c.a1), g (c.feedback), h (c.held), state (c.s), w (c.writeIndex)
        {
            lanes::toInts (c.readIndex, r);
        }

        /** Samples before the write position or a read position reaches the end of the circle. */
        CORVANE_ALWAYS_INLINE int room() const noexcept
        {
            int m = capacity - w;
            for (int k = 0; k < 4; ++k)
                m = capacity - r[k] < m ? capacity - r[k] : m;
            return m;
        }

        /** Where a run's reads and writes start: lane k's sample i of the run is at
            lane[k][4 i], its frame to write at write[i]. */
        struct Run
        {
            const float* lane[4];
            Float4* write;

            CORVANE_ALWAYS_INLINE explicit Run (const StraightRunner& s) noexcept
            {
                for (int k = 0; k < 4; ++k)
                    lane[k] = reinterpret_cast<const float*> (s.frames + s.r[k]) + k;
                write = s.frames + s.w;
            }
        };

        CORVANE_ALWAYS_INLINE Float4 step (const Run& run, int i, Float4 x) noexcept
        {
            const Float4 cur (run.lane[0][4 * i], run.lane[1][4 * i], run.lane[2][4 * i], run.lane[3][4 * i]);
            const Float4 y = f * h + omf * cur;
            h = cur;
            state = b0 * y - a1 * state;
            run.write[i] = (state + x) * g;
            return state;
        }

        /** Moves every position on by count samples, which room() allowed. */
        CORVANE_ALWAYS_INLINE void advance (int count) noexcept
        {
            w += count;
            w = w >= capacity ? w - capacity : w;
            for (int k = 0; k < 4; ++k)
            {
                r[k] += count;
                r[k] = r[k] >= capacity ? r[k] - capacity : r[k];
            }
        }

        CORVANE_ALWAYS_INLINE void finish (DampedComb4& c) const noexcept
        {
            c.readIndex = Float4 ((float) r[0], (float) r[1], (float) r[2], (float) r[3]);
            c.held = h;
            c.s = state;
            c.writeIndex = w;
        }
    };

    Float4 feedback { 0.0f };
    Float4 b0 { 1.0f };
    Float4 a1 { 0.0f };
    Float4 s { 0.0f };
};

/** A damped comb whose output is read at a position moved by a sine LFO; the feedback
    path reads the fixed delay. */
class ModulatedLine4 : public DampedComb4
{
public:
    ModulatedLine4();

    CORVANE_ALWAYS_INLINE Float4 process (Float4 x) noexcept;

    /** For two lines side by side, as DampedComb4's: process (Float4 (x[n])) of each for
        numFrames samples, adding each output times gain to its sums[n]. */
    template <typename Gather = LaneGather>
    static CORVANE_ALWAYS_INLINE void processAdding (ModulatedLine4& first, ModulatedLine4& second, const float* xFirst,
                                                     const float* xSecond, Float4* sumsFirst, Float4* sumsSecond, Float4 gain,
                                                     int numFrames) noexcept
    {
        ModulatedRunner a (first), b (second);
        runPairAdding<Gather> (a, b, xFirst, xSecond, sumsFirst, sumsSecond, gain, numFrames);
        a.finish (first);
        b.finish (second);
    }

    /** LFO increment per lane: 65536 * rateHz / sampleRate. */
    void setModulationRate (Float4 rateHz, float sampleRate) noexcept;
    void setModulationDepth (Float4 depthSamples) noexcept { depth = depthSamples; }
    void resetLfo() noexcept { lfo.setPhase (Float4 (0.0f)); }
    /** Moves the LFO on as numSamples calls of process would. */
    void advanceLfo (int numSamples) noexcept { lfo.advance (numSamples); }

    static constexpr int lfoTableSize = 65536;

private:
    /** One line per lane whose read position fell outside the circle. */
    static void reportOutOfRange (DelayOverflow* record, int lanesBelow, int lanesAbove) noexcept;

    /** The line's and its LFO's state in locals, for process() and the block loops. */
    struct ModulatedRunner
    {
        Runner comb;
        const Float4* const table;
        const Float4 size, increment, depth;
        Float4 phase;
        DelayOverflow* const overflow;

        CORVANE_ALWAYS_INLINE explicit ModulatedRunner (const ModulatedLine4& m) noexcept
            : comb (m), table (m.lfo.getTable()), size (m.lfo.getSize()), increment (m.lfo.getIncrement()), depth (m.depth),
              phase (m.lfo.getPhase()), overflow (m.overflowRecord)
        {
        }

        template <typename Gather>
        CORVANE_ALWAYS_INLINE Float4 step (Float4 x) noexcept
        {
            const Float4 zero (0.0f);

            // read()
            const Float4 cur = Gather::gather (comb.frames, comb.r);
            const Float4 y = comb.f * comb.h + comb.omf * cur;
            comb.h = cur;

            // The LFO, as OVWaveTableOscillator::getNextSample reads it at offset 0.
            Float4 pos = phase + zero * size;
            pos = select (pos >= size, pos - size, pos);
            Float4 i = truncSmall (pos);
            i = select (i > zero, i, zero);
            const Float4 fraction = pos - i;
            Float4 j = i + 1.0f;
            j = select (j >= size, j - size, j);
            Float4 at, after;
            Gather::neighbours (table, i, j, at, after);
            const Float4 l = after * fraction + at * (1.0f - fraction);
            phase = phase + increment;
            phase = select (phase >= size, phase - size, phase);

            const Float4 offset = l * depth;
            const Float4 k = truncSmall (offset);
            Float4 d = comb.r - k;
            d = select (d < zero, d + comb.top, d);

            const Float4 top = comb.top - 1.0f;
            const Float4 below = d < zero;
            const Float4 above = d > top;
            if (anyLane (below | above))
            {
                reportOutOfRange (overflow, laneBits (below), laneBits (above));
                d = select (below, d + comb.top, d);
                d = select (above, d - comb.top, d);
                d = clamp (d, zero, top);
            }

            Float4 older, newer;
            Gather::framesBefore (comb.frames, comb.capacity, comb.top, d, older, newer);

            const Float4 f = offset - k;
            const Float4 out = older * f + (1.0f - f) * newer;

            // The damping and write (s * G + x).
            comb.state = comb.b0 * y - comb.a1 * comb.state;
            comb.frames[comb.w] = comb.state * comb.g + x;
            comb.r = comb.r + 1.0f;
            comb.r = select (comb.r >= comb.top, comb.r - comb.top, comb.r);
            if (++comb.w >= comb.capacity)
                comb.w = 0;
            return out;
        }

        CORVANE_ALWAYS_INLINE void finish (ModulatedLine4& m) const noexcept
        {
            comb.finish (m);
            m.lfo.setPhase (phase);
        }
    };

    OVWaveTableOscillator lfo;
    Float4 depth { 0.0f };
};

CORVANE_ALWAYS_INLINE Float4 ModulatedLine4::process (Float4 x) noexcept
{
    ModulatedRunner r (*this);
    const Float4 out = r.template step<LaneGather> (x);
    r.finish (*this);
    return out;
}

/** Delay-line all-pass stages, one per lane; the owner chains them by feeding each
    lane with a neighbour's previous output. */
class AllPassChain4 : public DelayLine4
{
public:
    CORVANE_ALWAYS_INLINE Float4 process (Float4 laneInputs) noexcept
    {
        Float4 d = read();
        d = select (delay > Float4 (0.0f), d, laneInputs);
        const Float4 w = gain * d + laneInputs;
        const Float4 out = d - gain * w;
        write (w);
        previous = out;
        return out;
    }

    void setGains (Float4 g) noexcept { gain = g; }
    void resetState() noexcept { previous = Float4 (0.0f); }
    Float4 getPrevious() const noexcept { return previous; }

private:
    Float4 gain { 0.0f };
    Float4 previous { 0.0f };
};

} // namespace corvane
