#pragma once

// Four-lane transcendental functions: polynomial approximations over
// range-reduced arguments, accurate to single precision. No library calls.

#include "Float4.h"

namespace corvane::fastmath
{

constexpr float pi = 3.14159265358979323846f;
constexpr float twoPi = 6.28318530717958647692f;

namespace detail
{
    // The sine family is written once for Float4 and for the wider lane types of the
    // run-time paths (dsp/FloatN.h): the same operations in the same order, lane for lane.
    template <typename V>
    struct Reduced
    {
        V x;          // reduced argument in [-pi/4, pi/4]
        V useCosPoly; // lane mask: the octant needs the cosine polynomial for sin
        V octant;     // octant number 0..7 after making it even
    };

    template <typename V>
    CORVANE_ALWAYS_INLINE Reduced<V> reduce (V ax) noexcept
    {
        // Octant by x * 4/pi, made even, then Cody-Waite reduction by pi/4 in three parts.
        V j = trunc (ax * 1.27323954473516f);
        const V odd = j - 2.0f * trunc (j * 0.5f);
        j = j + odd;
        const V octant = j - 8.0f * trunc (j * 0.125f);
        V x = ax - j * 0.78515625f;
        x = x - j * 2.4187564849853515625e-4f;
        x = x - j * 3.77489497744594108e-8f;
        const V q = octant - 4.0f * trunc (octant * 0.25f); // 0 or 2
        return { x, q == V (2.0f), octant };
    }

    template <typename V>
    CORVANE_ALWAYS_INLINE V sinPoly (V x, V z) noexcept
    {
        return ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;
    }

    template <typename V>
    CORVANE_ALWAYS_INLINE V cosPoly (V z) noexcept
    {
        return ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z + 1.0f;
    }
}

/** sin(x) and cos(x) per lane, from one range reduction. */
template <typename V>
CORVANE_ALWAYS_INLINE void sinCos (V x, V& sine, V& cosine) noexcept
{
    const V signBit (-0.0f);
    const V sign = x & signBit;
    const auto r = detail::reduce (abs (x));
    const V z = r.x * r.x;
    const V sp = detail::sinPoly (r.x, z), cp = detail::cosPoly (z);
    const V o = r.octant;
    const V flip = (o >= V (4.0f)) & signBit;
    sine = select (r.useCosPoly, cp, sp) ^ sign ^ flip;
    // cos is negative in octants 2..5 (after the even rounding: 2 and 4).
    const V negative = (o >= V (2.0f)) & (o <= V (4.0f));
    cosine = select (r.useCosPoly, sp, cp) ^ (negative & signBit);
}

/** sin(x) per lane. */
template <typename V>
CORVANE_ALWAYS_INLINE V sin (V x) noexcept
{
    V s, c;
    sinCos (x, s, c);
    return s;
}

/** cos(x) per lane. */
template <typename V>
CORVANE_ALWAYS_INLINE V cos (V x) noexcept
{
    V s, c;
    sinCos (x, s, c);
    return c;
}

/** tan(x) per lane, as the ratio of the two polynomials. */
template <typename V>
CORVANE_ALWAYS_INLINE V tan (V x) noexcept
{
    V s, c;
    sinCos (x, s, c);
    return s / c;
}

/** exp(x) per lane; the argument is clamped to +-88.3763. */
inline Float4 exp (Float4 x) noexcept
{
    x = clamp (x, Float4 (-88.3762626647949f), Float4 (88.3762626647949f));
    Float4 fx = floor (x * 1.44269504088896341f + 0.5f);
    x = x - fx * 0.693359375f;
    x = x - fx * -2.12194440e-4f;
    const Float4 z = x * x;
    Float4 y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    // fx may reach 128 at the very top of the range: split the power.
    const Float4 half = trunc (fx * 0.5f);
    return y * pow2Integer (half) * pow2Integer (fx - half);
}

} // namespace corvane::fastmath
