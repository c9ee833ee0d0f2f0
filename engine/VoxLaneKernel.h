#pragma once

// The sample step of the Vox oscillators, written once for any vector type that
// offers the Float4 operations (arithmetic, comparisons giving lane masks, &, |,
// ^, select, min, max, abs). VoxOscillatorBank runs it on one
// Float4 (the four Vox of one voice); the wide voice paths run it on vectors that
// hold the lanes of several voices side by side. Every lane computes the same
// operations in the same order, so all paths give the same results.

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
    V invDt { 0.0f };
    V isPlasma { 0.0f }, isSine { 0.0f };
    VoxBiquad<V> highPass {}, lowPass {};

    /** One output sample per lane; r holds one uniform random number in [0, 1) per lane. */
    CORVANE_VOX_INLINE V next (V r) noexcept
    {
        using namespace voxconst;
        const V zero (0.0f), one (1.0f), half (0.5f), twoPiV (twoPi), signBit (-0.0f);
        const V x = phase + (r + r - 1.0f) * jitterScale;

        // Plasma squeezes the first part of the cycle: p = x^2 / 2pi for x > 0.
        const V warped = (x * x * invTwoPi) & (x > zero);
        // The jitter can push the phase just outside [0, 2pi); wrapped back, the
        // square and its BLEP corrections see where in the cycle it really is.
        const V wrapped = x + (twoPiV & (x < zero)) - (twoPiV & (x >= twoPiV));
        const V p = select (isPlasma, warped, wrapped);
        const V s = sine (p);

        // +1 up to pi, -1 after.
        const V square = one | (signBit & (p > V (pi)));
        const V q = select (isPlasma, s, square);
        const V h = highPass.processHighPass (q);

        // The two polynomial BLEPs of the square, at its edges t = 0 (1) and t = 1/2:
        // each is (1 - d / dt)^2 within dt of its edge (d the distance to the edge), with
        // the sign of the step; the edge at 0 steps up, the one at 1/2 down.
        const V t = p * invTwoPi;
        const V d0 = min (t, one - t);
        const V dHalf = abs (t - half);
        const V w0 = max (one - d0 * invDt, zero);
        const V wHalf = max (one - dHalf * invDt, zero);
        const V blep = (w0 * w0 + wHalf * wHalf) ^ (signBit & (t < half));
        const V m = blep * blepOn + h * wA + q * wB;
        const V y = lowPass.processLowPass (m);

        phase = phase + omega;
        phase = phase - (twoPiV & (phase >= twoPiV));

        return outputGain * select (isSine, s, y);
    }

    /** sin over the bank's phase range (0 to a little over 2pi, from the jitter and the
        Plasma warp) as sin (pi - x): an odd minimax polynomial of degree 13 on
        [-3.2, 3.2] needs no further reduction or folding (error below 1e-9 before
        rounding, below 6e-7 in single precision). */
    static CORVANE_VOX_INLINE V sine (V x) noexcept
    {
        using namespace voxconst;
        const V y = V (pi) - x;
        const V z = y * y;
        V c (1.3361837450e-10f);
        c = c * z - 2.4649952036e-8f;
        c = c * z + 2.7526344063e-6f;
        c = c * z - 1.9839984929e-4f;
        c = c * z + 8.3333058988e-3f;
        c = c * z - 1.6666664080e-1f;
        c = c * z + 9.9999999294e-1f;
        return c * y;
    }
};

} // namespace corvane
