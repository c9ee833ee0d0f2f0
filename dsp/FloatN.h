#pragma once

// Wider relatives of Float4 for the paths chosen at run time on x86-64: eight or
// sixteen single-precision lanes in the compiler's generic vector types, with the
// operations of Float4 lane for lane (the same IEEE arithmetic in the same order, so
// the same results to the bit). Everything here is always inlined: it takes the
// instruction set of the function it is inlined into (one built with a target
// attribute), and no wide vector is passed across a call.

#include "Float4.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define CORVANE_WIDE_LANES 1

// No call passes a wide vector (everything is inlined), so the calling convention's
// dependence on the instruction set does not matter to the files that include this.
 #pragma GCC diagnostic ignored "-Wpsabi"

namespace corvane
{

namespace wide
{
    typedef float F8 __attribute__ ((vector_size (32)));
    typedef int32_t I8 __attribute__ ((vector_size (32)));
    typedef float F16 __attribute__ ((vector_size (64)));
    typedef int32_t I16 __attribute__ ((vector_size (64)));
}

/** N = sizeof (F) / 4 lanes; comparisons give lane masks (all bits set for true), as Float4's do. */
template <typename F, typename I>
struct FloatLanes
{
    static constexpr int size = (int) (sizeof (F) / sizeof (float));

    F v;

    CORVANE_ALWAYS_INLINE FloatLanes() noexcept : v (F {}) {}
    CORVANE_ALWAYS_INLINE FloatLanes (F x) noexcept : v (x) {}
    CORVANE_ALWAYS_INLINE FloatLanes (float x) noexcept : v (x - F {}) {} // x - 0 keeps the sign of -0

    static CORVANE_ALWAYS_INLINE FloatLanes load (const float* p) noexcept
    {
        F x;
        std::memcpy (&x, p, sizeof (x));
        return x;
    }

    CORVANE_ALWAYS_INLINE void store (float* p) const noexcept { std::memcpy (p, &v, sizeof (v)); }
    CORVANE_ALWAYS_INLINE I bits() const noexcept { return (I) v; }
    static CORVANE_ALWAYS_INLINE FloatLanes fromBits (I b) noexcept { return (F) b; }
};

#define CORVANE_WIDE_LANES_TEMPLATE template <typename F, typename I> CORVANE_ALWAYS_INLINE FloatLanes<F, I>

// Arithmetic, also with a float on either side (broadcast), as Float4 takes one.
#define CORVANE_WIDE_ARITHMETIC(op) \
    CORVANE_WIDE_LANES_TEMPLATE operator op (FloatLanes<F, I> a, FloatLanes<F, I> b) noexcept { return a.v op b.v; } \
    CORVANE_WIDE_LANES_TEMPLATE operator op (float a, FloatLanes<F, I> b) noexcept { return FloatLanes<F, I> (a).v op b.v; } \
    CORVANE_WIDE_LANES_TEMPLATE operator op (FloatLanes<F, I> a, float b) noexcept { return a.v op FloatLanes<F, I> (b).v; }
CORVANE_WIDE_ARITHMETIC (+)
CORVANE_WIDE_ARITHMETIC (-)
CORVANE_WIDE_ARITHMETIC (*)
CORVANE_WIDE_ARITHMETIC (/)
#undef CORVANE_WIDE_ARITHMETIC

#define CORVANE_WIDE_BITWISE(op) \
    CORVANE_WIDE_LANES_TEMPLATE operator op (FloatLanes<F, I> a, FloatLanes<F, I> b) noexcept \
    { \
        return FloatLanes<F, I>::fromBits (a.bits() op b.bits()); \
    }
CORVANE_WIDE_BITWISE (&)
CORVANE_WIDE_BITWISE (|)
CORVANE_WIDE_BITWISE (^)
#undef CORVANE_WIDE_BITWISE

#define CORVANE_WIDE_COMPARISON(op) \
    CORVANE_WIDE_LANES_TEMPLATE operator op (FloatLanes<F, I> a, FloatLanes<F, I> b) noexcept \
    { \
        return FloatLanes<F, I>::fromBits ((I) (a.v op b.v)); \
    }
CORVANE_WIDE_COMPARISON (>)
CORVANE_WIDE_COMPARISON (>=)
CORVANE_WIDE_COMPARISON (<)
CORVANE_WIDE_COMPARISON (<=)
CORVANE_WIDE_COMPARISON (==)
#undef CORVANE_WIDE_COMPARISON

/** Per lane: mask ? a : b. */
CORVANE_WIDE_LANES_TEMPLATE select (FloatLanes<F, I> mask, FloatLanes<F, I> a, FloatLanes<F, I> b) noexcept
{
    return FloatLanes<F, I>::fromBits ((mask.bits() & a.bits()) | (~mask.bits() & b.bits()));
}

CORVANE_WIDE_LANES_TEMPLATE abs (FloatLanes<F, I> a) noexcept { return FloatLanes<F, I>::fromBits (a.bits() & 0x7fffffff); }

/** Rounds toward zero as Float4's trunc does: through the integers below 2^23, the value
    itself from there on. */
CORVANE_WIDE_LANES_TEMPLATE trunc (FloatLanes<F, I> a) noexcept
{
    const FloatLanes<F, I> t = __builtin_convertvector (__builtin_convertvector (a.v, I), F);
    return select (abs (a) >= FloatLanes<F, I> (8388608.0f), a, t);
}

/** Toward zero, for |x| < 2^31, as Float4's truncSmall. */
CORVANE_WIDE_LANES_TEMPLATE truncSmall (FloatLanes<F, I> a) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (a.v, I), F);
}

/** Nearest integer, halves to even, for |x| < 2^22, as Float4's roundSmall: adding
    1.5 * 2^23 leaves no fraction bits, so the addition itself rounds. */
CORVANE_WIDE_LANES_TEMPLATE roundSmall (FloatLanes<F, I> a) noexcept
{
    const FloatLanes<F, I> magic (12582912.0f);
    return (a + magic) - magic;
}

/** Whether any lane of a mask is set (folded to four lanes in the generic vector
    operations, which take the caller's instruction set). */
template <typename F, typename I>
CORVANE_ALWAYS_INLINE bool anyLane (FloatLanes<F, I> mask) noexcept
{
    typedef int32_t I4 __attribute__ ((vector_size (16)));
    const I b = mask.bits();
    I4 x {};
    for (int k = 0; k < FloatLanes<F, I>::size; k += 4)
        x |= I4 { b[k], b[k + 1], b[k + 2], b[k + 3] };
    return ((x[0] | x[1]) | (x[2] | x[3])) != 0;
}

#undef CORVANE_WIDE_LANES_TEMPLATE

using Float8 = FloatLanes<wide::F8, wide::I8>;
using Float16 = FloatLanes<wide::F16, wide::I16>;

} // namespace corvane

#endif

namespace corvane
{
/** The lanes of a vector type: 4 for Float4, 8 or 16 for the wide ones. */
template <typename V>
struct LaneCount
{
    static constexpr int value = V::size;
};

template <>
struct LaneCount<Float4>
{
    static constexpr int value = 4;
};

/** The widest lanes this processor offers the run-time paths: 16 with AVX-512 (F, DQ
    and VL), 8 with AVX2, otherwise 4 (the portable Float4 code). */
inline int widestLanesSupported() noexcept
{
#if CORVANE_WIDE_LANES
    static const int widest = []
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
            return 16;
        return __builtin_cpu_supports ("avx2") ? 8 : 4;
    }();
    return widest;
#else
    return 4;
#endif
}
} // namespace corvane
