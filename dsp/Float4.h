/*
 * Defines Float4, a value of four float lanes whose storage and operations are picked at compile
 * time: exactly one of the three CORVANE_FLOAT4_* macros is set, and that branch supplies the same
 * set of free functions (arithmetic, comparisons, bit operations, select, rounding, laneBits,
 * pow2Integer). The code after the last #endif (compound assignment, float-on-either-side
 * operators, floor, clamp, anyLane, allLanes, horizontalSum) is written once on top of those
 * functions. Values enter through the constructors or load, pass through arithmetic and
 * comparisons, are combined by select or read by laneBits, and leave through store.
 */
#pragma once

// Four single-precision lanes processed together. One source compiles to SSE2
// on x86-64, to NEON on arm64 and to plain scalar code elsewhere.
//
// Comparisons return lane masks (all bits set for true, zero for false) held in
// a Float4; select() blends two values by such a mask, so per-lane choices in
// sample loops never need branches.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 // Chosen when the compiler targets SSE2; on MSVC, x64 always has it and 32-bit x86 has it under
 // /arch:SSE2 or higher.
 #define CORVANE_FLOAT4_SSE 1
 #include <emmintrin.h>
#elif defined(__ARM_NEON) || defined(__ARM_NEON__) || defined(_M_ARM64)
 #define CORVANE_FLOAT4_NEON 1
 #include <arm_neon.h>
#else
 // <cmath> is needed only here, for std::sqrt and std::nearbyint.
 #define CORVANE_FLOAT4_SCALAR 1
 #include <cmath>
#endif

// For the small helpers of sample loops that must be inlined into each caller, also into
// the run-time paths built for wider instruction sets.
#if defined(__GNUC__) || defined(__clang__)
 #define CORVANE_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 // Elsewhere inlining is only a hint.
 #define CORVANE_ALWAYS_INLINE inline
#endif

namespace corvane
{

// The 16-byte alignment matches the native vector types, so arrays and locals of Float4 can be
// used directly; the static_assert below checks it.
struct alignas (16) Float4
{
#if CORVANE_FLOAT4_SSE
    using Native = __m128;
#elif CORVANE_FLOAT4_NEON
    using Native = float32x4_t;
#else
    // The array sits in a struct so the scalar Native can be held, passed and assigned by value
    // like the vector types.
    struct Native { float f[4]; };
#endif

    Native v;

    // All lanes start at zero, which detail::map2 relies on before it overwrites each lane.
    Float4() noexcept : Float4 (0.0f) {}
    // Implicit, so an intrinsic's Native result can be returned as a Float4 without a cast.
    Float4 (Native n) noexcept : v (n) {}

#if CORVANE_FLOAT4_SSE
    Float4 (float x) noexcept : v (_mm_set1_ps (x)) {}
    // _mm_setr_ps takes its arguments in lane order, so a lands in lane 0.
    Float4 (float a, float b, float c, float d) noexcept : v (_mm_setr_ps (a, b, c, d)) {}
    // Unaligned load and store: p needs only four readable floats, not 16-byte alignment.
    static Float4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
#elif CORVANE_FLOAT4_NEON
    Float4 (float x) noexcept : v (vdupq_n_f32 (x)) {}
    Float4 (float a, float b, float c, float d) noexcept
    {
        // The four scalars are laid out in memory and loaded as one vector.
        const float t[4] = { a, b, c, d };
        v = vld1q_f32 (t);
    }
    static Float4 load (const float* p) noexcept { return vld1q_f32 (p); }
    void store (float* p) const noexcept { vst1q_f32 (p, v); }
#else
    Float4 (float x) noexcept : v { { x, x, x, x } } {}
    Float4 (float a, float b, float c, float d) noexcept : v { { a, b, c, d } } {}
    static Float4 load (const float* p) noexcept { return Float4 (p[0], p[1], p[2], p[3]); }
    void store (float* p) const noexcept { std::memcpy (p, v.f, sizeof (v.f)); }
#endif

    // Lane access, for set-up code and tests; sample loops avoid it.
    float operator[] (int lane) const noexcept
    {
        // Goes through memory. lane & 3 wraps any index into 0..3: lane 5 reads lane 1, and -1
        // reads lane 3.
        alignas (16) float t[4];
        store (t);
        return t[lane & 3];
    }

    void set (int lane, float x) noexcept
    {
        alignas (16) float t[4];
        store (t);
        // Only the chosen lane changes; the other three are reloaded unchanged.
        t[lane & 3] = x;
        *this = load (t);
    }

    // Defined near the end, after the branch-specific binary operators they call.
    Float4& operator+= (Float4 o) noexcept;
    Float4& operator-= (Float4 o) noexcept;
    Float4& operator*= (Float4 o) noexcept;
    Float4& operator/= (Float4 o) noexcept;
};

// Also guarantees that the scalar Native has no padding, so its lanes can be copied as 16 bytes.
static_assert (sizeof (Float4) == 16 && alignof (Float4) == 16, "Float4 must be one 16-byte vector");

#if CORVANE_FLOAT4_SSE

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return _mm_add_ps (a.v, b.v); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return _mm_div_ps (a.v, b.v); }
// XOR with -0.0 flips only the sign bit, so 0 becomes -0 and a NaN keeps its payload.
inline Float4 operator- (Float4 a) noexcept { return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)); }
inline Float4 min (Float4 a, Float4 b) noexcept { return _mm_min_ps (a.v, b.v); }
inline Float4 max (Float4 a, Float4 b) noexcept { return _mm_max_ps (a.v, b.v); }
inline Float4 sqrt (Float4 a) noexcept { return _mm_sqrt_ps (a.v); }
// Clears the sign bit of each lane.
inline Float4 abs (Float4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }

inline Float4 operator> (Float4 a, Float4 b) noexcept { return _mm_cmpgt_ps (a.v, b.v); }
inline Float4 operator>= (Float4 a, Float4 b) noexcept { return _mm_cmpge_ps (a.v, b.v); }
inline Float4 operator< (Float4 a, Float4 b) noexcept { return _mm_cmplt_ps (a.v, b.v); }
inline Float4 operator<= (Float4 a, Float4 b) noexcept { return _mm_cmple_ps (a.v, b.v); }
inline Float4 operator== (Float4 a, Float4 b) noexcept { return _mm_cmpeq_ps (a.v, b.v); }
inline Float4 operator!= (Float4 a, Float4 b) noexcept { return _mm_cmpneq_ps (a.v, b.v); }

// These work on raw bits, to combine masks or to keep or zero values under a mask.
inline Float4 operator& (Float4 a, Float4 b) noexcept { return _mm_and_ps (a.v, b.v); }
inline Float4 operator| (Float4 a, Float4 b) noexcept { return _mm_or_ps (a.v, b.v); }
inline Float4 operator^ (Float4 a, Float4 b) noexcept { return _mm_xor_ps (a.v, b.v); }
/** Lanes of b where mask is clear. */
inline Float4 andNot (Float4 mask, Float4 b) noexcept { return _mm_andnot_ps (mask.v, b.v); }

/** Per lane: mask ? a : b. */
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
{
    // Each lane takes a's bits where the mask is set and b's where it is clear; a mask lane that
    // is not all ones or all zero mixes bits from both values.
    return _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v));
}

/** Rounds toward zero; exact for |x| < 2^31. */
inline Float4 trunc (Float4 a) noexcept
{
    // The truncating conversion is exact below 2^31; beyond that it yields the integer indefinite
    // value, which the guard below discards.
    const __m128 t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v));
    // Magnitudes of 2^23 and above are already integers (and may not fit an int).
    const __m128 big = _mm_cmpge_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v), _mm_set1_ps (8388608.0f));
    // Lanes of 2^23 or more keep their own value: 1e10 stays 1e10, while 2.7 gives 2 and -2.7
    // gives -2.
    return _mm_or_ps (_mm_and_ps (big, a.v), _mm_andnot_ps (big, t));
}

/** Rounds toward zero; only for |x| < 2^31 (cheaper than trunc). */
inline Float4 truncSmall (Float4 a) noexcept { return _mm_cvtepi32_ps (_mm_cvttps_epi32 (a.v)); }

/** Nearest integer (halves to even); only for |x| < 2^31. */
inline Float4 roundSmall (Float4 a) noexcept { return _mm_cvtepi32_ps (_mm_cvtps_epi32 (a.v)); }

/** Bit mask of the lanes whose mask is set (bit n for lane n). */
inline int laneBits (Float4 mask) noexcept { return _mm_movemask_ps (mask.v); }

/** 2^n for lanes holding integers n in [-126, 127]. */
inline Float4 pow2Integer (Float4 n) noexcept
{
    // Adds the exponent bias to the integer: n = 3 gives 130.
    const __m128i e = _mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127));
    // Shifting 130 into the exponent field, with a zero mantissa, gives the bits of 2^(130 - 127)
    // = 8.
    return _mm_castsi128_ps (_mm_slli_epi32 (e, 23));
}

#elif CORVANE_FLOAT4_NEON

namespace detail
{
    // Reinterpretations only: no lane value is converted.
    inline float32x4_t maskToFloat (uint32x4_t m) noexcept { return vreinterpretq_f32_u32 (m); }
    inline uint32x4_t floatToMask (float32x4_t f) noexcept { return vreinterpretq_u32_f32 (f); }
}

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return vaddq_f32 (a.v, b.v); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return vsubq_f32 (a.v, b.v); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return vmulq_f32 (a.v, b.v); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return vdivq_f32 (a.v, b.v); }
inline Float4 operator- (Float4 a) noexcept { return vnegq_f32 (a.v); }
inline Float4 min (Float4 a, Float4 b) noexcept { return vminq_f32 (a.v, b.v); }
inline Float4 max (Float4 a, Float4 b) noexcept { return vmaxq_f32 (a.v, b.v); }
inline Float4 sqrt (Float4 a) noexcept { return vsqrtq_f32 (a.v); }
inline Float4 abs (Float4 a) noexcept { return vabsq_f32 (a.v); }

// NEON comparisons give unsigned masks, which are reinterpreted so that masks stay in Float4.
inline Float4 operator> (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vcgtq_f32 (a.v, b.v)); }
inline Float4 operator>= (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vcgeq_f32 (a.v, b.v)); }
inline Float4 operator< (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vcltq_f32 (a.v, b.v)); }
inline Float4 operator<= (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vcleq_f32 (a.v, b.v)); }
inline Float4 operator== (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vceqq_f32 (a.v, b.v)); }
// The not-equal mask is the inverted equal mask, so NaN lanes come out set.
inline Float4 operator!= (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vmvnq_u32 (vceqq_f32 (a.v, b.v))); }

inline Float4 operator& (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vandq_u32 (detail::floatToMask (a.v), detail::floatToMask (b.v))); }
inline Float4 operator| (Float4 a, Float4 b) noexcept { return detail::maskToFloat (vorrq_u32 (detail::floatToMask (a.v), detail::floatToMask (b.v))); }
inline Float4 operator^ (Float4 a, Float4 b) noexcept { return detail::maskToFloat (veorq_u32 (detail::floatToMask (a.v), detail::floatToMask (b.v))); }
// vbicq computes its first operand AND NOT its second, so the operands are in the reverse order of
// _mm_andnot_ps.
inline Float4 andNot (Float4 mask, Float4 b) noexcept { return detail::maskToFloat (vbicq_u32 (detail::floatToMask (b.v), detail::floatToMask (mask.v))); }

// vbslq takes each bit from a where the mask bit is set and from b where it is clear.
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return vbslq_f32 (detail::floatToMask (mask.v), a.v, b.v); }

// vrndq rounds toward zero at any magnitude, so no large-value guard is needed and truncSmall can
// be the same.
inline Float4 trunc (Float4 a) noexcept { return vrndq_f32 (a.v); }
inline Float4 truncSmall (Float4 a) noexcept { return vrndq_f32 (a.v); }
// vrndnq rounds to nearest, with halves to even.
inline Float4 roundSmall (Float4 a) noexcept { return vrndnq_f32 (a.v); }

inline int laneBits (Float4 mask) noexcept
{
    // Shifting right by 31 leaves each lane's top bit as 0 or 1.
    const uint32x4_t m = vshrq_n_u32 (detail::floatToMask (mask.v), 31);
    // Lane n goes to bit n: a mask of {set, clear, set, clear} gives 0b0101 = 5.
    return (int) (vgetq_lane_u32 (m, 0) | (vgetq_lane_u32 (m, 1) << 1) | (vgetq_lane_u32 (m, 2) << 2) | (vgetq_lane_u32 (m, 3) << 3));
}

inline Float4 pow2Integer (Float4 n) noexcept
{
    // vcvtq_s32_f32 truncates toward zero, as the SSE conversion does.
    const int32x4_t e = vaddq_s32 (vcvtq_s32_f32 (n.v), vdupq_n_s32 (127));
    return vreinterpretq_f32_s32 (vshlq_n_s32 (e, 23));
}

#else // scalar

namespace detail
{
    // Applies op to each lane pair; the one-argument functions pass the same value twice and
    // ignore the second.
    template <typename Op>
    inline Float4 map2 (Float4 a, Float4 b, Op op) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i) r.v.f[i] = op (a.v.f[i], b.v.f[i]);
        return r;
    }

    inline float maskValue (bool b) noexcept
    {
        // A float whose bits are all set, so that masks match those of the vector branches; memcpy
        // copies the bits without type punning through pointers.
        const uint32_t bits = b ? 0xffffffffu : 0u;
        float f;
        std::memcpy (&f, &bits, 4);
        return f;
    }

    inline uint32_t bitsOf (float f) noexcept { uint32_t u; std::memcpy (&u, &f, 4); return u; }
    inline float floatOf (uint32_t u) noexcept { float f; std::memcpy (&f, &u, 4); return f; }
}

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return x + y; }); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return x - y; }); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return x * y; }); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return x / y; }); }
// Computed as a subtraction from zero.
inline Float4 operator- (Float4 a) noexcept { return Float4 (0.0f) - a; }
// Returns x unless y is strictly smaller (strictly larger in max).
inline Float4 min (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return y < x ? y : x; }); }
inline Float4 max (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return y > x ? y : x; }); }
inline Float4 sqrt (Float4 a) noexcept { return detail::map2 (a, a, [] (float x, float) { return std::sqrt (x); }); }
inline Float4 abs (Float4 a) noexcept { return detail::map2 (a, a, [] (float x, float) { return x < 0 ? -x : x; }); }

inline Float4 operator> (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x > y); }); }
inline Float4 operator>= (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x >= y); }); }
inline Float4 operator< (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x < y); }); }
inline Float4 operator<= (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x <= y); }); }
inline Float4 operator== (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x == y); }); }
inline Float4 operator!= (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::maskValue (x != y); }); }

inline Float4 operator& (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::floatOf (detail::bitsOf (x) & detail::bitsOf (y)); }); }
inline Float4 operator| (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::floatOf (detail::bitsOf (x) | detail::bitsOf (y)); }); }
inline Float4 operator^ (Float4 a, Float4 b) noexcept { return detail::map2 (a, b, [] (float x, float y) { return detail::floatOf (detail::bitsOf (x) ^ detail::bitsOf (y)); }); }
inline Float4 andNot (Float4 mask, Float4 b) noexcept { return detail::map2 (mask, b, [] (float m, float y) { return detail::floatOf (~detail::bitsOf (m) & detail::bitsOf (y)); }); }
// Uses the same bit formula as the SSE select.
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return (mask & a) | andNot (mask, b); }

inline Float4 trunc (Float4 a) noexcept
{
    // Lanes strictly inside plus or minus 2^23 go through an int32 cast, which truncates; larger
    // magnitudes and NaN are returned unchanged.
    return detail::map2 (a, a, [] (float x, float) { return (x < 8388608.0f && x > -8388608.0f) ? (float) (int32_t) x : x; });
}

inline Float4 truncSmall (Float4 a) noexcept { return trunc (a); }
inline Float4 roundSmall (Float4 a) noexcept
{
    // std::nearbyint follows the current rounding mode, which by default rounds halves to even.
    return detail::map2 (a, a, [] (float x, float) { return std::nearbyint (x); });
}

inline int laneBits (Float4 mask) noexcept
{
    int r = 0;
    // Moves each lane's top bit to bit i, as movemask does.
    for (int i = 0; i < 4; ++i) r |= (int) (detail::bitsOf (mask.v.f[i]) >> 31) << i;
    return r;
}

inline Float4 pow2Integer (Float4 n) noexcept
{
    // The int32 cast truncates, 127 is added and the sum is shifted into the exponent field.
    return detail::map2 (n, n, [] (float x, float) { return detail::floatOf ((uint32_t) ((int32_t) x + 127) << 23); });
}

#endif

// Each one assigns the result of the free operator and returns *this, so calls can be chained.
inline Float4& Float4::operator+= (Float4 o) noexcept { return *this = *this + o; }
inline Float4& Float4::operator-= (Float4 o) noexcept { return *this = *this - o; }
inline Float4& Float4::operator*= (Float4 o) noexcept { return *this = *this * o; }
inline Float4& Float4::operator/= (Float4 o) noexcept { return *this = *this / o; }

// The float is broadcast to all four lanes first, so a + 1.0f adds 1 to every lane.
inline Float4 operator+ (Float4 a, float b) noexcept { return a + Float4 (b); }
inline Float4 operator+ (float a, Float4 b) noexcept { return Float4 (a) + b; }
inline Float4 operator- (Float4 a, float b) noexcept { return a - Float4 (b); }
inline Float4 operator- (float a, Float4 b) noexcept { return Float4 (a) - b; }
inline Float4 operator* (Float4 a, float b) noexcept { return a * Float4 (b); }
inline Float4 operator* (float a, Float4 b) noexcept { return Float4 (a) * b; }
inline Float4 operator/ (Float4 a, float b) noexcept { return a / Float4 (b); }
inline Float4 operator/ (float a, Float4 b) noexcept { return Float4 (a) / b; }

/** All bits set: the "true" lane of a mask. */
inline Float4 allBitsMask() noexcept { return Float4 (0.0f) == Float4 (0.0f); }

/** Rounds toward minus infinity; exact for |x| < 2^31. */
inline Float4 floor (Float4 a) noexcept
{
    const Float4 t = trunc (a);
    // Float4 (1.0f) & mask is 1.0 where trunc overshot and 0 elsewhere: -1.5 truncates to -1,
    // which is greater than -1.5, so the result is -2; 1.5 gives 1 unchanged.
    return t - (Float4 (1.0f) & (t > a));
}

// max is applied before min, so when lo > hi every lane comes out as hi.
inline Float4 clamp (Float4 x, Float4 lo, Float4 hi) noexcept { return min (max (x, lo), hi); }

inline bool anyLane (Float4 mask) noexcept { return laneBits (mask) != 0; }
// 0xf means that all four lane bits are set.
inline bool allLanes (Float4 mask) noexcept { return laneBits (mask) == 0xf; }

/** Sum of the four lanes. */
inline float horizontalSum (Float4 a) noexcept
{
    alignas (16) float t[4];
    a.store (t);
    // Adds from left to right, ((t0 + t1) + t2) + t3, so rounding follows that order.
    return t[0] + t[1] + t[2] + t[3];
}

} // namespace corvane
