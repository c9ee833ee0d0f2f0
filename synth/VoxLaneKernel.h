#pragma once

// The sample step of the Vox oscillators, written once for any vector type that
// offers the Float4 operations (arithmetic, comparisons giving lane masks, &, |,
// select, min, max, truncSmall, roundSmall). VoxOscillatorBank runs it on one
// Float4 (the four Vox of one voice, any wave in any lane); the grouped voice paths
// run it on vectors that hold one Vox of several voices, whose lanes share a wave, and
// there take that wave's own step. Every step computes, for the lanes it serves, the
// same operations in the same order, so all paths give the same results.

#if defined(__GNUC__) || defined(__clang__)
 // Inlined into every caller, so that each path compiles it for its own instruction set.
 #define CORVANE_VOX_INLINE inline __attribute__ ((always_inline))
#else
 #define CORVANE_VOX_INLINE inline
#endif

namespace corvane
{

namespace voxconst
{
    constexpr float pi = 3.14159265358979323846f;
    constexpr float twoPi = 6.28318530717958647692f;
    constexpr float invTwoPi = 0.159154943091895335769f;
    constexpr float halfPi = 1.57079632679489661923f;
}

/** Second-order filter lanes in transposed direct form II. */
template <typename V>
struct VoxBiquad
{
    V b0, b1, b2, a1, a2, s1, s2;

    CORVANE_VOX_INLINE V process (V x) noexcept
    {
        const V y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** process() for the Butterworth high-pass, whose b1 is -2 b0 and b2 is b0: one
        product fewer. Doubling is exact, so the result is the same to the bit. */
    CORVANE_VOX_INLINE V processHighPass (V x) noexcept
    {
        const V bx = b0 * x;
        const V y = bx + s1;
        s1 = s2 - ((bx + bx) + a1 * y);
        s2 = bx - a2 * y;
        return y;
    }

    /** process() for the Butterworth low-pass, whose b1 is 2 b0 and b2 is b0. */
    CORVANE_VOX_INLINE V processLowPass (V x) noexcept
    {
        const V bx = b0 * x;
        const V y = bx + s1;
        s1 = (bx + bx) - a1 * y + s2;
        s2 = bx - a2 * y;
        return y;
    }
};

/** Everything one sample step reads or writes, per lane. */
template <typename V>
struct VoxLanes
{
    V phase { 0.0f }, omega { 0.0f };
    V blepOn { 1.0f }, wA { 0.03125f }, wB { 0.96875f }, outputGain { 1.0f };
    V jitterScale { 0.0f };
    V dt { 0.0f }, invDt { 0.0f }, oneMinusDt { 0.0f };
    V isPlasma { 0.0f }, isSine { 0.0f };
    // Masks of the lanes whose partials reach the fold about the lane rate: square lanes
    // take the wider edge correction, Plasma lanes the correction of their corner.
    V squareFold { 0.0f }, plasmaFold { 0.0f };
    VoxBiquad<V> highPass {}, lowPass {};

    /** One output sample per lane, every lane free to hold any wave: each lane computes
        every shape's work and keeps its own by masks. r holds one uniform random number
        in [0, 1) per lane. */
    template <bool mayFold = true>
    CORVANE_VOX_INLINE V next (V r) noexcept
    {
        const Shape w = shape<mayFold> (r);
        advance();
        return finish (w);
    }

    /** next() in two halves. The first, the wave before the filters, depends on the phase
        and the noise alone, so samples to come can be shaped side by side in wider
        vectors (lanes copied from these); the second runs the filters, one sample after
        another. */
    struct Shape
    {
        V s, q, blepPart; // the sine, the wave into the filters, the BLEP corrections as added
    };

    template <bool mayFold = true>
    CORVANE_VOX_INLINE Shape shape (V r) const noexcept
    {
        const V x = jittered (r);
        const V p = select (isPlasma, warp (x), wrap (x));
        const V s = sine (p);
        return { s, select (isPlasma, withCorner<mayFold> (s), squareOf (p)), edges<mayFold> (p) };
    }

    CORVANE_VOX_INLINE V finish (const Shape& w) noexcept
    {
        const V y = filtered (w.q + w.blepPart);
        return outputGain * select (isSine, w.s, y);
    }

    // The same step for lanes that all hold one wave, lane for lane the same values as
    // next() gives there: each computes only its wave's part.

    /** Transistor and Tube lanes. */
    template <bool mayFold = true>
    CORVANE_VOX_INLINE V nextSquare (V r) noexcept
    {
        const V p = wrap (jittered (r));
        const V y = filtered (squareOf (p) + edges<mayFold> (p));
        advance();
        return outputGain * y;
    }

    /** nextSquare() for a run of samples on which clearSamples() found every lane clear of
        its edges: the square is the same as on the run's first sample (`held`, squareOf its
        phase), and its edge corrections would add only zeros, so neither the jitter nor
        the corrections are computed. The same values as nextSquare() there. */
    CORVANE_VOX_INLINE V nextSquareHeld (V held) noexcept
    {
        const V y = filtered (held);
        advance();
        return outputGain * y;
    }

    /** Per lane, how long its square runs clear of its edges or near one (see edgeStretches). */
    struct Stretches
    {
        V clear, near;
    };

    /** Per lane, for how many samples from this one (at most `most`) nextSquare() certainly
        keeps the square of this sample's phase and adds corrections of exactly 0 (`clear`):
        the jittered phase stays farther from an edge than the corrections reach (a phase
        step, two where the wider correction runs). The reach is widened by a margin far above
        the phase's rounding over a run, so a lane is counted clear only where it surely is.
        Lanes that never move (the slots without a voice) are clear for `most`. For a lane
        within an edge's reach, `near` says about how many samples it stays there (at least
        1, at most `most`; 0 where clear): a guess for how long to take full steps, which
        nothing depends on to be exact. */
    template <bool mayFold>
    CORVANE_VOX_INLINE Stretches edgeStretches (V most) const noexcept
    {
        const V half (0.5f);
        const V t = phase * voxconst::invTwoPi;
        const V from = t - (half & (t >= half)); // cycles past the last edge
        V reach = dt;
        if constexpr (mayFold)
            reach = reach + (squareFold & dt);
        reach = reach + abs (jitterScale) * voxconst::invTwoPi + V (1.0e-4f);
        const V ahead = half - reach - from; // cycles to where the next edge's reach begins
        const V justPast = from <= reach;
        const V clear = (from > reach) & (ahead > V (0.0f));
        const V still = (dt == V (0.0f)) & (jitterScale == V (0.0f));
        const V clearFor = select (still, most, truncSmall (min (ahead / dt, most)) & clear);
        const V left = select (justPast, reach - from, half - from + reach); // cycles until out of reach
        const V nearFor = truncSmall (min (left / dt + 1.0f, most));
        return { clearFor, select (clearFor > V (0.0f), V (0.0f), max (nearFor, V (1.0f))) };
    }

    /** Plasma lanes: no BLEP (blepOn is 0, so next() adds only a zero). */
    template <bool mayFold = true>
    CORVANE_VOX_INLINE V nextPlasma (V r) noexcept
    {
        const V y = filtered (withCorner<mayFold> (sine (warp (jittered (r)))));
        advance();
        return outputGain * y;
    }

    /** The two filters over the band-limited wave b: a thirty-second of its high-passed self
        blended into it (Transistor, Tube), or the high-passed wave alone (Plasma). The
        high-pass takes the corrected wave, not the naive one: a naive square's partials
        above the lane rate fold back into the audio band, and a thirty-second of them
        (about 30 dB down) stood out as lines in the top octaves. */
    CORVANE_VOX_INLINE V filtered (V b) noexcept
    {
        const V h = highPass.processHighPass (b);
        return lowPass.processLowPass (b * wB + h * wA);
    }

    /** Whether any lane reaches the fold. The steps' mayFold is false only where none does
        (the caller checks once for a run of samples): the steps then skip the corrections,
        whose masks would keep nothing of them anyway, and give the same values. */
    CORVANE_VOX_INLINE bool anyFold() const noexcept { return anyLane (squareFold | plasmaFold); }

    /** The square's edge corrections: the polyBLEP's, and where the partials reach the fold,
        the wider correction's difference from it. */
    template <bool mayFold>
    CORVANE_VOX_INLINE V edges (V p) const noexcept
    {
        // The edges at t = p / 2pi and half a cycle on (t2). A polyBLEP is exactly 0 farther
        // than a phase step from its edge, and at most samples no square lane of the vector
        // is that near either edge: the corrections are then skipped, and add +0 as they
        // would have. (Lanes without BLEP, whose corrections are multiplied by 0, need not
        // be near: adding +0 in place of their ±0 changes nothing, as their waves are never
        // -0 there.)
        const auto [t, t2] = edgePositions (p);
        const V near = ((t > oneMinusDt) | (t < dt) | (t2 > oneMinusDt) | (t2 < dt)) & (blepOn > V (0.0f));
        V b (0.0f);
        if (anyLane (near))
            b = (blep (t) - blep (t2)) * blepOn;
        if constexpr (mayFold)
            if (anyLane (squareFold))
                return b + (squareFold & widerEdge (p));
        return b;
    }

    /** The Plasma wave with its corner corrected where its partials reach the fold. */
    template <bool mayFold>
    CORVANE_VOX_INLINE V withCorner (V s) const noexcept
    {
        if constexpr (mayFold)
            if (anyLane (plasmaFold))
                return s + (plasmaFold & corner());
        return s;
    }

    /** Sine lanes: no jitter (its scale is 0) and no filters, whose output a Sine lane
        never uses. Their states stand still; the voice clears them when the Vox leaves
        Sine during a note, where next() would have run them on. */
    CORVANE_VOX_INLINE V nextSine() noexcept
    {
        const V s = sine (phase);
        advance();
        return outputGain * s;
    }

    CORVANE_VOX_INLINE V jittered (V r) const noexcept { return phase + (r + r - 1.0f) * jitterScale; }

    /** Plasma squeezes the first part of the cycle: p = x^2 / 2pi for x > 0. */
    static CORVANE_VOX_INLINE V warp (V x) noexcept { return (x * x * voxconst::invTwoPi) & (x > V (0.0f)); }

    /** The jitter can push the phase just outside [0, 2pi); wrapped back, the square and
        its BLEP corrections see where in the cycle it really is. */
    static CORVANE_VOX_INLINE V wrap (V x) noexcept
    {
        const V twoPiV (voxconst::twoPi);
        return x + (twoPiV & (x < V (0.0f))) - (twoPiV & (x >= twoPiV));
    }

    /** Where a phase p lies from the square's two edges, in cycles: t = p / 2pi past the
        rising one and t2 past the falling one, half a cycle on (both in [0, 1)). */
    struct EdgePositions
    {
        V t, t2;
    };

    static CORVANE_VOX_INLINE EdgePositions edgePositions (V p) noexcept
    {
        const V t = p * voxconst::invTwoPi;
        const V tShift = t + 0.5f;
        return { t, tShift - truncSmall (tShift) };
    }

    /** +1 up to pi, -1 after. */
    static CORVANE_VOX_INLINE V squareOf (V p) noexcept { return V (1.0f) | (V (-0.0f) & (p > V (voxconst::pi))); }

    CORVANE_VOX_INLINE void advance() noexcept { phase = advanced (phase, omega); }

    /** The phase one sample on, wrapped back below 2pi. */
    static CORVANE_VOX_INLINE V advanced (V p, V step) noexcept
    {
        const V twoPiV (voxconst::twoPi);
        p = p + step;
        return p - (twoPiV & (p >= twoPiV));
    }

    /** sin over the bank's phase range (a few cycles either side of zero): one
        reduction to [-pi, pi], a fold to [-pi/2, pi/2] and an odd polynomial
        of degree 11, accurate to single precision. Cheaper forms were tried: the
        Vox filters (a high-pass down to 20 Hz) carry their own rounding far above
        the last bit, so any change of these values changes the sound measurably. */
    static CORVANE_VOX_INLINE V sine (V x) noexcept
    {
        using namespace voxconst;
        x = x - roundSmall (x * invTwoPi) * twoPi;
        const V hp (halfPi);
        x = select (x > hp, V (pi) - x, x);
        x = select (x < V (-halfPi), V (-pi) - x, x);
        const V z = x * x;
        V y (-2.5052108e-8f);
        y = y * z + 2.7557319e-6f;
        y = y * z - 1.98412698e-4f;
        y = y * z + 8.33333333e-3f;
        y = y * z - 1.66666667e-1f;
        return (y * z) * x + x;
    }

    /** What a four-sample edge correction adds to the polyBLEP's at the nearer of the
        square's two edges (for a lane whose cycle spans more than 16 samples, so the other
        lies farther than two). The polyBLEP is the integral of a triangle two samples wide,
        whose response is only 21 to 26 dB down at the partials that fold back into the top
        of the audio band. The wider kernel follows the triangle's response within 0.004 dB
        up to 13 % of the rate, so the wave's partials below 10 kHz keep their levels, and
        is 37 dB or more down from 77 % to 123 % of the rate (the partials that fold into the
        audio band) and 62 dB or more about twice the rate. Its integral, less the
        triangle's, is a quartic in |u| up to one sample from the edge and w^3 (a + b w),
        w = 2 - |u|, from one to two samples (u in samples, negative before the edge).
        The coefficients come from a least-squares fit of the kernel's response (a
        piecewise cubic, smooth where its pieces meet) to those targets. */
    CORVANE_VOX_INLINE V widerEdge (V p) const noexcept
    {
        const V g = p * (2.0f * voxconst::invTwoPi); // in half cycles: the edges at 0 and 2 rise, at 1 falls
        const V edge = roundSmall (g);
        const V d = g - edge; // from the nearest edge, signed
        const V negative (-0.0f);
        const V e = d ^ ((edge == V (1.0f)) & negative); // a falling edge corrects as a rising one mirrored in time
        const V a = abs (d) * (invDt * 0.5f);            // samples from the edge
        const V w = V (2.0f) - a;
        const V near = a * (0.179144f + a * (-0.5004848f + a * (0.5459132f + a * -0.2263513f)));
        const V far = w * w * w * (-0.0966068f + w * 0.0948279f);
        const V size = select (a < V (1.0f), near, far) & (a < V (2.0f));
        const V step = size + size;                // the square steps by 2
        return step ^ ((e & negative) ^ negative); // added before a rising edge, taken off after
    }

    /** The Plasma wave's corner: where its phase wraps, the warped sine's slope drops from
        twice the phase step to 0, and that kink's partials fall only as 1/k^2. This is the
        band-limited ramp's correction (the double integral of a four-sample kernel, less
        the ramp) scaled by the slope's drop, at the sample's distance from the wrap. The
        kernel's response is flat within 0.015 dB up to 13 % of the rate (so the partials
        below 10 kHz keep their levels) and 36 dB or more down from 77 % to 123 % of it
        (54 dB about twice the rate); its correction is a quintic in |u| up to one sample
        from the wrap and w^4 (a + b w), w = 2 - |u|, beyond. The stored phase places the
        corner: the jitter moves each sample's shape, as before, and not the corner. */
    CORVANE_VOX_INLINE V corner() const noexcept
    {
        const V t = phase * voxconst::invTwoPi;
        const V a = abs (t - roundSmall (t)) * invDt;
        const V w = V (2.0f) - a;
        const V near = 0.1163913f + a * (-0.5f + a * (0.4807727f + a * (0.0080449f + a * (-0.1888299f + a * 0.063571f))));
        const V w2 = w * w;
        const V far = w2 * w2 * (-0.0520345f + w * 0.0319845f);
        const V size = select (a < V (1.0f), near, far) & (a < V (2.0f));
        return size * (dt * (-2.0f * voxconst::twoPi)); // the slope drops by 2 omega per sample
    }

    CORVANE_VOX_INLINE V blep (V t) const noexcept
    {
        const V u1 = (t - 1.0f) * invDt;
        const V rising = u1 * u1 + u1 + u1 + 1.0f;
        const V u2 = t * invDt;
        const V falling = u2 + u2 - u2 * u2 - 1.0f;
        return select (t > oneMinusDt, rising, falling & (t < dt));
    }
};

/** A wave change's crossfade, per lane: the new wave's share moves from 0 to 1 along a
    smoothstep, and the mix is scaled so that its power follows the two waves' powers
    weighted by the shares. Shares that sum to one lose level where the waves differ: at
    the middle of a crossfade between equally loud waves whose correlation is c, the mix
    keeps (1 + c) / 2 of their power (-1 dB at 0.6). The powers are running sums of
    old^2, new^2 and (new - old)^2 from the crossfade's start, so the gain follows how
    alike the two waves are: 1 for identical waves (the plain linear fade), the
    equal-power fade's for unrelated ones of one level, at most 2 (unrelated waves 12 dB
    apart need nearly that; opposite ones, whose mix cancels, get no more). It is exactly 1 at both
    ends, so the crossfade leaves the new wave as it is. Every path runs this step, in
    the same operations. */
template <typename V>
struct VoxCrossfade
{
    /** What each power sum starts from: far below any sounding wave's (a sample of a
        wave at full level adds about 1), far above the denormals, and never 0, so a
        silent pair of waves divides nothing by 0 and keeps the gain at 1. */
    static constexpr float powerFloor = 1.0e-9f;

    V position { 1.0f }; // 0 to 1 through the crossfade; 1 where none runs
    V step { 0.0f };     // per sample
    V oldPower { powerFloor }, newPower { powerFloor }, differencePower { powerFloor };

    /** One sample of the mix, the position moved on first. */
    CORVANE_VOX_INLINE V next (V fresh, V old) noexcept
    {
        position = min (position + step, V (1.0f));
        const V t = position;
        const V share = t * t * (V (3.0f) - (t + t));
        const V oldShare = V (1.0f) - share;

        oldPower = oldPower + old * old;
        newPower = newPower + fresh * fresh;
        const V d = fresh - old;
        differencePower = differencePower + d * d;

        // The linear mix's power is the target less share * (1 - share) of the difference's.
        const V target = share * newPower + oldShare * oldPower;
        const V mixed = target - share * oldShare * differencePower;
        return (fresh * share + old * oldShare) * inverseRoot (max (mixed, target * 0.25f) / target);
    }

    /** 1 / sqrt (q) for q in [0.25, 1], within a tenth of a part in a million: a cubic in
        1 - q (within 1.2 %), then two of Newton's steps. In the vector operations every
        path has (the wide paths' vectors have no square root), and exactly 1 at q = 1. */
    static CORVANE_VOX_INLINE V inverseRoot (V q) noexcept
    {
        const V u = V (1.0f) - q;
        V g = V (1.0f) + u * (V (0.51f) + u * (V (-0.18f) + u * V (1.65f)));
        g = g * (V (1.5f) - V (0.5f) * q * g * g);
        return g * (V (1.5f) - V (0.5f) * q * g * g);
    }
};

} // namespace corvane
