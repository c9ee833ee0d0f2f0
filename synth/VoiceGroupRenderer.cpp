#include "VoiceGroupRenderer.h"

#include "CorvaneVoice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The wide paths use the compiler's generic vector types, compiled for AVX2 or
// AVX-512 only inside the two entry points below (and the AVX2 noise helper that only
// they call), which the renderer calls only when the processor has those instructions.
// Everything they inline comes from templates on those vector types, so no code built
// for the wider instruction sets can be shared with (and run by) the rest of the program.
#if defined(__GNUC__) || defined(__clang__)
 #define CORVANE_GROUP_VOICES 1
#else
 #define CORVANE_GROUP_VOICES 0
#endif

#if CORVANE_GROUP_VOICES && defined(__x86_64__)
 #define CORVANE_WIDE_VOICES 1
#else
 #define CORVANE_WIDE_VOICES 0
#endif

#if CORVANE_GROUP_VOICES && defined(__x86_64__)
 #include <immintrin.h>
#endif

#if CORVANE_WIDE_VOICES
 // The vector helpers are always inlined into the entry points: no calls pass wide vectors.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace corvane
{

namespace
{
    constexpr int maxGroup = 16;

    /** How GroupSeeds forms its 48-bit products: with the compiler's own 64-bit vector
        multiply, or from one 32-bit by 32-bit product and one multiply-add of 16-bit pairs
        per 64-bit lane, with SSE2 or AVX2 (where no 64-bit multiply exists). */
    enum class Product
    {
        generic,
        sse2,
        avx2
    };
}

#if CORVANE_GROUP_VOICES

#define CORVANE_WIDE_INLINE inline __attribute__ ((always_inline))

namespace
{
    typedef float F4 __attribute__ ((vector_size (16)));

    /** One Vox of four voices in one Float4 (SSE2, NEON or scalar). */
    struct Float4Traits
    {
        static constexpr int voices = 4;
#if defined(__x86_64__)
        static constexpr Product product = Product::sse2;
#else
        static constexpr Product product = Product::generic;
#endif
        using V = Float4;

        static CORVANE_WIDE_INLINE V load (const float* p) noexcept { return Float4::load (p); }
        static CORVANE_WIDE_INLINE void store (V x, float* p) noexcept { x.store (p); }
    };
}

#endif

#if CORVANE_WIDE_VOICES

namespace
{
    template <int N>
    struct VecTypes;

    template <>
    struct VecTypes<8>
    {
        typedef float F __attribute__ ((vector_size (32)));
        typedef int32_t I __attribute__ ((vector_size (32)));
        typedef int64_t Q __attribute__ ((vector_size (32)));
    };

    template <>
    struct VecTypes<16>
    {
        typedef float F __attribute__ ((vector_size (64)));
        typedef int32_t I __attribute__ ((vector_size (64)));
        typedef int64_t Q __attribute__ ((vector_size (64)));
    };

    /** N float lanes with the operations of Float4, lane for lane the same arithmetic. */
    template <int N>
    struct Wide
    {
        using T = VecTypes<N>;
        using F = typename T::F;
        using I = typename T::I;

        F v;

        CORVANE_WIDE_INLINE Wide() noexcept : v (F {}) {}
        // The value's bits in every lane: a constant one folds to a constant vector (x - 0,
        // which keeps the sign of -0, was built lane by lane where it was not hoisted).
        CORVANE_WIDE_INLINE Wide (float x) noexcept : v ((F) (bitsOf (x) + I {})) {}
        CORVANE_WIDE_INLINE Wide (F f) noexcept : v (f) {}

        CORVANE_WIDE_INLINE I bits() const noexcept { return (I) v; }
        static CORVANE_WIDE_INLINE int32_t bitsOf (float x) noexcept
        {
            int32_t b;
            std::memcpy (&b, &x, sizeof (b));
            return b;
        }
        static CORVANE_WIDE_INLINE Wide fromBits (I i) noexcept { return Wide ((F) i); }
    };

    template <int N> CORVANE_WIDE_INLINE Wide<N> operator+ (Wide<N> a, Wide<N> b) noexcept { return a.v + b.v; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator- (Wide<N> a, Wide<N> b) noexcept { return a.v - b.v; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator* (Wide<N> a, Wide<N> b) noexcept { return a.v * b.v; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator/ (Wide<N> a, Wide<N> b) noexcept { return a.v / b.v; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator+ (Wide<N> a, float b) noexcept { return a + Wide<N> (b); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator- (Wide<N> a, float b) noexcept { return a - Wide<N> (b); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator* (Wide<N> a, float b) noexcept { return a * Wide<N> (b); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator/ (Wide<N> a, float b) noexcept { return a / Wide<N> (b); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator+ (float a, Wide<N> b) noexcept { return Wide<N> (a) + b; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator- (float a, Wide<N> b) noexcept { return Wide<N> (a) - b; }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator* (float a, Wide<N> b) noexcept { return Wide<N> (a) * b; }

    template <int N> CORVANE_WIDE_INLINE Wide<N> operator> (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v > b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator>= (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v >= b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator< (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v < b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator<= (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v <= b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator& (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.bits() & b.bits()); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator^ (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.bits() ^ b.bits()); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator== (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v == b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> abs (Wide<N> a) noexcept { return Wide<N>::fromBits (a.bits() & 0x7fffffff); }

    /** Per lane: mask ? a : b. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> select (Wide<N> mask, Wide<N> a, Wide<N> b) noexcept
    {
        return Wide<N>::fromBits ((mask.bits() & a.bits()) | (~mask.bits() & b.bits()));
    }

    // As the SSE instructions: the second operand unless the first is strictly smaller (larger).
    template <int N> CORVANE_WIDE_INLINE Wide<N> min (Wide<N> a, Wide<N> b) noexcept { return select (a < b, a, b); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> max (Wide<N> a, Wide<N> b) noexcept { return select (a > b, a, b); }

    template <int N> CORVANE_WIDE_INLINE Wide<N> operator| (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.bits() | b.bits()); }

    /** Toward zero, for |x| < 2^31. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> truncSmall (Wide<N> a) noexcept
    {
        using W = Wide<N>;
        return __builtin_convertvector (__builtin_convertvector (a.v, typename W::I), typename W::F);
    }

    /** Nearest integer, halves to even, for |x| < 2^22: adding 1.5 * 2^23 leaves no
        fraction bits, so the addition itself rounds. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> roundSmall (Wide<N> a) noexcept
    {
        const Wide<N> magic (12582912.0f);
        return (a + magic) - magic;
    }

    /** Whether any lane of a mask is set: the mask folded to two 64-bit halves, tested in
        the integer registers (the steps ask once a sample, and a fold to four 32-bit
        lanes takes several instructions more). Generic vector operations, so that each
        path compiles it for its own instruction set. */
    typedef int64_t Q2 __attribute__ ((vector_size (16)));

    CORVANE_WIDE_INLINE bool anyBits (VecTypes<8>::Q q) noexcept
    {
        const Q2 two = __builtin_shufflevector (q, q, 0, 1) | __builtin_shufflevector (q, q, 2, 3);
        return (two[0] | two[1]) != 0;
    }

    CORVANE_WIDE_INLINE bool anyBits (VecTypes<16>::Q q) noexcept
    {
        return anyBits (VecTypes<8>::Q (__builtin_shufflevector (q, q, 0, 1, 2, 3) | __builtin_shufflevector (q, q, 4, 5, 6, 7)));
    }

    template <int N>
    CORVANE_WIDE_INLINE bool anyLane (Wide<N> m) noexcept
    {
        return anyBits ((typename VecTypes<N>::Q) m.bits());
    }

    template <int N>
    struct WideTraits
    {
        static constexpr int voices = N;
        // Eight lanes: AVX2's products (both wide paths have them); sixteen: AVX-512's
        // own 64-bit multiply.
        static constexpr Product product = N == 8 ? Product::avx2 : Product::generic;
        using V = Wide<N>;
        using F = typename VecTypes<N>::F;

        static CORVANE_WIDE_INLINE V load (const float* p) noexcept
        {
            F f;
            std::memcpy (&f, p, sizeof (F));
            return f;
        }
        static CORVANE_WIDE_INLINE void store (V x, float* p) noexcept { std::memcpy (p, &x.v, sizeof (F)); }
    };

    using Traits8 = WideTraits<8>;
    using Traits16 = WideTraits<16>;
}

#endif

#if CORVANE_GROUP_VOICES

namespace
{
    constexpr int laneFields = (int) (sizeof (VoxLanes<Float4>) / sizeof (Float4));
    static_assert (sizeof (VoxLanes<Float4>) == (size_t) laneFields * sizeof (Float4), "VoxLanes holds only vectors");

    constexpr int fieldIndex (size_t offset) { return (int) (offset / sizeof (Float4)); }

    /** The bit of the field at a byte offset within VoxLanes<Float4>. */
    constexpr uint32_t fieldBit (size_t offset) { return 1u << fieldIndex (offset); }

    static_assert (laneFields <= 32, "one bit per field");
    constexpr size_t highPassAt = offsetof (VoxLanes<Float4>, highPass), lowPassAt = offsetof (VoxLanes<Float4>, lowPass);
    constexpr size_t s1At = offsetof (VoxBiquad<Float4>, s1), s2At = offsetof (VoxBiquad<Float4>, s2);

    /** The fields of a filter that the Butterworth steps read (never b1 and b2). */
    constexpr uint32_t filterBits (size_t filterAt)
    {
        return fieldBit (filterAt + offsetof (VoxBiquad<Float4>, b0)) | fieldBit (filterAt + offsetof (VoxBiquad<Float4>, a1))
             | fieldBit (filterAt + offsetof (VoxBiquad<Float4>, a2)) | fieldBit (filterAt + s1At) | fieldBit (filterAt + s2At);
    }

    constexpr uint32_t phaseBit = fieldBit (offsetof (VoxLanes<Float4>, phase));
    constexpr uint32_t filterStateBits = fieldBit (highPassAt + s1At) | fieldBit (highPassAt + s2At)
                                       | fieldBit (lowPassAt + s1At) | fieldBit (lowPassAt + s2At);

    // The fields each step reads; a group gathers those of its Vox' steps, and writes back
    // the phases and filter states among them.
    constexpr uint32_t sineReads = phaseBit | fieldBit (offsetof (VoxLanes<Float4>, omega))
                                 | fieldBit (offsetof (VoxLanes<Float4>, outputGain));
    constexpr uint32_t plasmaReads = sineReads | fieldBit (offsetof (VoxLanes<Float4>, wA)) | fieldBit (offsetof (VoxLanes<Float4>, wB))
                                   | fieldBit (offsetof (VoxLanes<Float4>, jitterScale)) | filterBits (highPassAt)
                                   | filterBits (lowPassAt) | fieldBit (offsetof (VoxLanes<Float4>, plasmaFold))
                                   | fieldBit (offsetof (VoxLanes<Float4>, dt)) | fieldBit (offsetof (VoxLanes<Float4>, invDt));
    constexpr uint32_t squareReads = plasmaReads | fieldBit (offsetof (VoxLanes<Float4>, blepOn))
                                   | fieldBit (offsetof (VoxLanes<Float4>, oneMinusDt))
                                   | fieldBit (offsetof (VoxLanes<Float4>, squareFold));
    constexpr uint32_t mixedReads = squareReads | fieldBit (offsetof (VoxLanes<Float4>, isPlasma))
                                  | fieldBit (offsetof (VoxLanes<Float4>, isSine));

    /** The sample step a Vox of a group runs: its wave's own when all the group's voices
        hold the same wave there (they do, unless a block's settings reach them apart). */
    enum class Step
    {
        square,
        plasma,
        sine,
        mixed
    };

    /** The fields each Step reads, in the order of Step. */
    constexpr uint32_t stepReads[] = { squareReads, plasmaReads, sineReads, mixedReads };

    /** a, b, c, d (four values each) become the first, second, third and fourth values of all four. */
    CORVANE_WIDE_INLINE void transpose4 (F4& a, F4& b, F4& c, F4& d) noexcept
    {
        const F4 ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
        const F4 cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
        b = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
        c = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
        d = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
    }

    CORVANE_WIDE_INLINE F4 loadF4 (const float* p) noexcept
    {
        F4 x;
        std::memcpy (&x, p, sizeof (F4));
        return x;
    }

    CORVANE_WIDE_INLINE void storeF4 (F4 x, float* p) noexcept { std::memcpy (p, &x, sizeof (F4)); }

    /** Rows of zeros, which the slots without a voice gather. */
    alignas (16) const float zeroRows[laneFields * 4] = {};

    /** Voice-major to Vox-major: the four-value rows at from[k] + stride * f (one per slot k
        of the group) become, for each Vox v, the K values at to[v] + K * f. */
    template <int K>
    CORVANE_WIDE_INLINE void gatherRows (const float* const* from, int stride, int f, float* const* to) noexcept
    {
        for (int q = 0; q < K; q += 4)
        {
            F4 r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = loadF4 (from[q + j] + stride * f);
            transpose4 (r[0], r[1], r[2], r[3]);
            for (int v = 0; v < 4; ++v)
                storeF4 (r[v], to[v] + K * f + q);
        }
    }

    /** The reverse of gatherRows, for the voices k < count. */
    template <int K>
    CORVANE_WIDE_INLINE void scatterRows (const float* const* from, int f, float* const* to, int count, int stride) noexcept
    {
        for (int q = 0; q < count; q += 4)
        {
            F4 r[4];
            for (int v = 0; v < 4; ++v)
                r[v] = loadF4 (from[v] + K * f + q);
            transpose4 (r[0], r[1], r[2], r[3]);
            if (q + 4 <= count)
            {
                for (int j = 0; j < 4; ++j)
                    storeF4 (r[j], to[q + j] + stride * f);
            }
            else
            {
                for (int j = 0; q + j < count; ++j)
                    storeF4 (r[j], to[q + j] + stride * f);
            }
        }
    }

    /** Samples per run: the passes of a group's render work on runs of this length. */
    constexpr int runLength = 64;

    /** Draw k of a run, counted from its start, is a * seed + c (mod 2^48) of the seed the
        run starts from: k steps of seed = seed * 0x5DEECE66D + 11. Draw v of sample i is
        draw 4i + v + 1. So every draw of a run is one product of the same seed, and the
        seed itself moves on only at the end of the run. */
    struct NoiseJumps
    {
        uint64_t a[4][runLength], c[4][runLength];
        // Bits 0 to 15 of a at bit 32, bits 32 to 47 at bit 48: the 16-bit pairs that a
        // multiply-add of 16-bit values pairs with the seed's (see GroupSeeds).
        uint64_t cross[4][runLength];
        // a, cross and c of each draw twice over, as the two 64-bit lanes of SSE2's
        // products read them straight from memory (no broadcast per draw).
        alignas (16) uint64_t pairs[4][runLength][3][2];
    };

    constexpr NoiseJumps makeNoiseJumps()
    {
        NoiseJumps j {};
        uint64_t a = 1, c = 0;
        for (int i = 0; i < runLength; ++i)
            for (int v = 0; v < 4; ++v)
            {
                a = (a * 0x5DEECE66DULL) & 0xFFFFFFFFFFFFULL;
                c = (c * 0x5DEECE66DULL + 11) & 0xFFFFFFFFFFFFULL;
                j.a[v][i] = a;
                j.c[v][i] = c;
                j.cross[v][i] = ((a & 0xFFFFULL) << 32) | (((a >> 32) & 0xFFFFULL) << 48);
                const uint64_t both[3] = { a, j.cross[v][i], c };
                for (int m = 0; m < 3; ++m)
                    j.pairs[v][i][m][0] = j.pairs[v][i][m][1] = both[m];
            }
        return j;
    }

    constexpr NoiseJumps noiseJumps = makeNoiseJumps();

    template <int K>
    struct SeedTypes;

#define CORVANE_SEED_TYPES(k)                                                  \
    template <>                                                                \
    struct SeedTypes<k>                                                        \
    {                                                                          \
        typedef uint64_t U64 __attribute__ ((vector_size (8 * k)));            \
        typedef double F64 __attribute__ ((vector_size (8 * k)));              \
        typedef float F32 __attribute__ ((vector_size (4 * k)));               \
        typedef int32_t I32 __attribute__ ((vector_size (4 * k)));             \
    };
    CORVANE_SEED_TYPES (4)
    CORVANE_SEED_TYPES (8)
    CORVANE_SEED_TYPES (16)
#undef CORVANE_SEED_TYPES

#if defined(__x86_64__)
    // a * s + c in the low 48 bits of each lane: a * s = lo32 (a) * lo32 (s)
    // + 2^32 (lo32 (a) * s[32..47] + a[32..47] * lo32 (s)) (mod 2^48), and only the low 16
    // bits of that bracket count, which are those of a[0..15] * s[32..47] + a[32..47] * s[0..15].
    // sCross holds s[32..47] at bit 32 and s[0..15] at bit 48, aCross the matching bits of
    // a, so the multiply-add leaves the bracket's low 16 bits at bit 32 (signed 16-bit
    // products agree with unsigned ones modulo 2^16); above bit 48 nobody reads.
    // The draw's a, aCross and c come as pairs (NoiseJumps::pairs).
    CORVANE_WIDE_INLINE __m128i product48 (__m128i s, __m128i sCross, const uint64_t (&pairs)[3][2]) noexcept
    {
        const auto pair = [&pairs] (int m) { return _mm_load_si128 (reinterpret_cast<const __m128i*> (pairs[m])); };
        const __m128i lo = _mm_mul_epu32 (s, pair (0));
        const __m128i cross = _mm_madd_epi16 (sCross, pair (1));
        return _mm_add_epi64 (_mm_add_epi64 (lo, cross), pair (2));
    }

    __attribute__ ((target ("avx2"))) CORVANE_WIDE_INLINE __m256i product48 (__m256i s, __m256i sCross, uint64_t a,
                                                                            uint64_t aCross, uint64_t c) noexcept
    {
        const __m256i lo = _mm256_mul_epu32 (s, _mm256_set1_epi64x ((long long) a));
        const __m256i cross = _mm256_madd_epi16 (sCross, _mm256_set1_epi64x ((long long) aCross));
        return _mm256_add_epi64 (_mm256_add_epi64 (lo, cross), _mm256_set1_epi64x ((long long) c));
    }
#endif

    /** Each voice's 48-bit generator, as VoxOscillatorBank draws from it: four draws per
        sample, the v-th for Vox v. All K voices' generators step together. */
    template <int K, Product product>
    struct GroupSeeds
    {
        using U64 = typename SeedTypes<K>::U64;
        using F64 = typename SeedTypes<K>::F64;
        using F32 = typename SeedTypes<K>::F32;

        U64 s {};

        CORVANE_WIDE_INLINE void set (int k, uint64_t seed) noexcept { s[k] = seed; }
        CORVANE_WIDE_INLINE uint64_t get (int k) const noexcept { return s[k]; }

        /** n (1 to runLength) samples of draws; Vox v's go to out[v] (K per sample) when bit
            v of wanted is set. */
        CORVANE_WIDE_INLINE void draw (int n, unsigned wanted, float* const* out) noexcept
        {
#if defined(__x86_64__)
            if constexpr (product == Product::avx2)
            {
                drawAvx2 (*this, n, wanted, out);
                return;
            }
#endif
            const U64 sCross = crossOf (s);
            drawWith (n, wanted, out, [this, &sCross] (int v, int i, U64& x) { x = drawAt (sCross, v, i); });
        }

        /** The run's draws from at (v, i, x), which sets x to draw v of sample i; then the
            seed moves on to the run's last draw. */
        template <typename At>
        CORVANE_WIDE_INLINE void drawWith (int n, unsigned wanted, float* const* out, At&& at) noexcept
        {
            for (int v = 0; v < 4; ++v)
            {
                if (((wanted >> v) & 1u) == 0)
                    continue;
#pragma GCC unroll 2
                for (int i = 0; i < n; ++i)
                {
                    U64 x; // one per draw: none is kept past its store
                    at (v, i, x);
                    storeUniform (x, out[v] + K * i);
                }
            }

            if (n > 0)
            {
                U64 x;
                at (3, n - 1, x);
                s = x & 0xFFFFFFFFFFFFULL;
            }
        }

        /** The seed's bits 32 to 47 at bit 32 and bits 0 to 15 at bit 48: the 16-bit pairs of
            the products' multiply-add (see product48). */
        static CORVANE_WIDE_INLINE U64 crossOf (const U64& seed) noexcept
        {
            return (((seed >> 32) & 0xFFFFULL) << 32) | ((seed & 0xFFFFULL) << 48);
        }

        /** Draw v of sample i of the run (bits 0 to 47; the bits above are not cleared). */
        CORVANE_WIDE_INLINE U64 drawAt ([[maybe_unused]] U64 sCross, int v, int i) const noexcept
        {
            const uint64_t a = noiseJumps.a[v][i], c = noiseJumps.c[v][i];
#if defined(__x86_64__)
            if constexpr (product == Product::sse2)
            {
                constexpr int pieces = (int) (sizeof (U64) / sizeof (__m128i));
                __m128i sp[pieces], cp[pieces];
                std::memcpy (sp, &s, sizeof (U64));
                std::memcpy (cp, &sCross, sizeof (U64));
                for (int j = 0; j < pieces; ++j)
                    sp[j] = product48 (sp[j], cp[j], noiseJumps.pairs[v][i]);
                U64 x;
                std::memcpy (&x, sp, sizeof (U64));
                return x;
            }
#endif
            return s * a + c;
        }

        /** Bits 16 to 47 of each draw, u, as min (u * 2^-32, 0.99999988) in single precision,
            stored at p. (The draws come by reference: no vector crosses a call, whatever the
            caller's instruction set.) */
        static CORVANE_WIDE_INLINE void storeUniform (const U64& x, float* p) noexcept
        {
            // Those bits as the mantissa of a double of exponent 4: 16 + u * 2^-32 exactly,
            // so the subtraction leaves u * 2^-32, which one rounding takes to single
            // precision, as the conversion of u itself rounds.
            const U64 bits = (x & 0xFFFFFFFF0000ULL) | 0x4030000000000000ULL;
            const F32 r = __builtin_convertvector ((F64) bits - 16.0, F32);
            const F32 limit = F32 {} + 0.99999988f;
            const F32 u = r < limit ? r : limit; // the processor's own min, where it has one
            std::memcpy (p, &u, sizeof (F32));
        }
    };

#if defined(__x86_64__)
    /** GroupSeeds::draw for eight voices with AVX2's products. Its own function, built for
        AVX2, because the products' instructions can be inlined only into such functions.
        The draws stay in AVX2's registers: as GroupSeeds' eight-lane 64-bit vectors they
        would pass through memory, which costs a good part of the draw. storeUniform's
        steps, in AVX2's instructions, its min as the processor's own. */
    __attribute__ ((target ("avx2"))) inline void drawAvx2 (GroupSeeds<8, Product::avx2>& g, int n, unsigned wanted,
                                                            float* const* out) noexcept
    {
        using Seeds = GroupSeeds<8, Product::avx2>;
        const Seeds::U64 cross = Seeds::crossOf (g.s);
        __m256i s[2], sCross[2];
        std::memcpy (s, &g.s, sizeof (s));
        std::memcpy (sCross, &cross, sizeof (sCross));

        const auto drawAt = [&s, &sCross] (int v, int i, __m256i (&d)[2]) __attribute__ ((target ("avx2")))
        {
            for (int h = 0; h < 2; ++h)
                d[h] = product48 (s[h], sCross[h], noiseJumps.a[v][i], noiseJumps.cross[v][i], noiseJumps.c[v][i]);
        };

        const __m256i exponent = _mm256_set1_epi64x (0x4030000000000000LL);
        const __m256d sixteen = _mm256_set1_pd (16.0);
        const __m256 limit = _mm256_set1_ps (0.99999988f);
        const auto uniform = [&] (__m256i x) __attribute__ ((target ("avx2")))
        {
            // Bits 0 to 15 cleared and the exponent over bits 48 to 63, both by one blend of
            // 16-bit words (words 0 and 3 of each 64-bit lane from `exponent`).
            const __m256d d = _mm256_castsi256_pd (_mm256_blend_epi16 (x, exponent, 0x99));
            return _mm256_cvtpd_ps (_mm256_sub_pd (d, sixteen));
        };

        for (int v = 0; v < 4; ++v)
        {
            if (((wanted >> v) & 1u) == 0)
                continue;
#pragma GCC unroll 2
            for (int i = 0; i < n; ++i)
            {
                __m256i d[2];
                drawAt (v, i, d);
                const __m256 r = _mm256_set_m128 (uniform (d[1]), uniform (d[0]));
                _mm256_storeu_ps (out[v] + 8 * i, _mm256_min_ps (r, limit));
            }
        }

        if (n > 0)
        {
            __m256i d[2];
            drawAt (3, n - 1, d);
            const __m256i mask48 = _mm256_set1_epi64x (0xFFFFFFFFFFFFLL);
            d[0] = _mm256_and_si256 (d[0], mask48);
            d[1] = _mm256_and_si256 (d[1], mask48);
            std::memcpy (&g.s, d, sizeof (d));
        }
    }

    /** Draw v of sample i of a run for eight voices, as drawAvx2 makes it, into out. */
    __attribute__ ((target ("avx2"))) inline void drawOneAvx2 (const GroupSeeds<8, Product::avx2>& g,
                                                                              const GroupSeeds<8, Product::avx2>::U64& cross,
                                                                              int v, int i, float* out) noexcept
    {
        __m256i s[2], sCross[2];
        std::memcpy (s, &g.s, sizeof (s));
        std::memcpy (sCross, &cross, sizeof (sCross));
        const __m256i exponent = _mm256_set1_epi64x (0x4030000000000000LL);
        const __m256d sixteen = _mm256_set1_pd (16.0);
        __m128 half[2];
        for (int h = 0; h < 2; ++h)
        {
            const __m256i d = product48 (s[h], sCross[h], noiseJumps.a[v][i], noiseJumps.cross[v][i], noiseJumps.c[v][i]);
            half[h] = _mm256_cvtpd_ps (_mm256_sub_pd (_mm256_castsi256_pd (_mm256_blend_epi16 (d, exponent, 0x99)), sixteen));
        }
        _mm256_storeu_ps (out, _mm256_min_ps (_mm256_set_m128 (half[1], half[0]), _mm256_set1_ps (0.99999988f)));
    }
#endif

    /** The seeds a run starts from, for the draws a square step takes one at a time: only
        on the samples near an edge does its wave read the noise. */
    template <int K, Product product>
    struct RunDraws
    {
        using Seeds = GroupSeeds<K, product>;
        Seeds seeds;
        typename Seeds::U64 cross;

        CORVANE_WIDE_INLINE explicit RunDraws (const Seeds& start) noexcept : seeds (start), cross (Seeds::crossOf (start.s)) {}

        /** Draw v of sample i of the run as a uniform value, K of them at out: the same as
            GroupSeeds::draw stores there. */
        CORVANE_WIDE_INLINE void uniformAt (int v, int i, float* out) const noexcept
        {
#if defined(__x86_64__)
            if constexpr (product == Product::avx2)
            {
                drawOneAvx2 (seeds, cross, v, i, out);
                return;
            }
#endif
            Seeds::storeUniform (seeds.drawAt (cross, v, i), out);
        }
    };

    /** Storage for a T that is not built with its defaults: what is read from it is
        written first. */
    template <typename T>
    union Uninitialised
    {
        Uninitialised() noexcept {}
        T value;
    };

    /** One voice's envelope step as lane constants: level * mul + add, then a stage change
        when the level reaches hi (rising) or lo (falling). */
    struct EnvelopeLane
    {
        float mul, add, hi, lo;
        bool rising, falling;
    };

    inline EnvelopeLane envelopeLane (const VoiceEnvelope& e) noexcept
    {
        switch (e.stage)
        {
            case VoiceEnvelope::Attack: return { e.multiplier[0], e.offset[0], 1.0f, 0.0f, true, false };
            case VoiceEnvelope::Decay: return { e.multiplier[1], e.offset[1], 0.0f, e.sustainLevel, false, true };
            case VoiceEnvelope::Release: return { e.multiplier[3], e.offset[3], 0.0f, 0.0f, false, true };
            case VoiceEnvelope::Sustain: return { 1.0f, 0.0f, 0.0f, 0.0f, false, false }; // level * 1 + 0 is the level
            default: return { 0.0f, 0.0f, 0.0f, 0.0f, false, false };
        }
    }

    /** Up to n steps of the group's envelopes, as VoiceEnvelope::step gives them, K per
        sample into out; stops after the sample on which a voice falls idle (its value there
        is 0). Returns the samples stepped. */
    template <typename Traits>
    CORVANE_WIDE_INLINE int stepEnvelopes (VoiceEnvelope* env, int count, int n, float* out, bool* finished,
                                           bool& anyFinished) noexcept
    {
        constexpr int K = Traits::voices;
        using V = typename Traits::V;
        alignas (64) float lanes[7][K] = {}; // level, mul, add, hi, lo, rising, falling
        const auto setLane = [&lanes] (int k, const VoiceEnvelope& e) noexcept
        {
            const auto c = envelopeLane (e);
            const uint32_t ones = 0xFFFFFFFFu, none = 0;
            lanes[0][k] = e.level;
            lanes[1][k] = c.mul;
            lanes[2][k] = c.add;
            lanes[3][k] = c.hi;
            lanes[4][k] = c.lo;
            std::memcpy (&lanes[5][k], c.rising ? &ones : &none, sizeof (float));
            std::memcpy (&lanes[6][k], c.falling ? &ones : &none, sizeof (float));
        };
        for (int k = 0; k < count; ++k)
            setLane (k, env[k]);

        V level = Traits::load (lanes[0]), mul = Traits::load (lanes[1]), add = Traits::load (lanes[2]);
        V hi = Traits::load (lanes[3]), lo = Traits::load (lanes[4]);
        V rising = Traits::load (lanes[5]), falling = Traits::load (lanes[6]);

        int stepped = 0;
        for (; stepped < n && ! anyFinished; ++stepped)
        {
            level = level * mul + add;
            const V changes = (rising & (level >= hi)) | (falling & (level <= lo));
            if (anyLane (changes))
            {
                alignas (64) float changed[K];
                Traits::store (changes, changed);
                Traits::store (level, lanes[0]);
                for (int k = 0; k < count; ++k)
                {
                    uint32_t bits;
                    std::memcpy (&bits, &changed[k], sizeof (bits));
                    if (bits == 0)
                        continue;
                    auto& e = env[k];
                    e.endStage();
                    if (e.stage == VoiceEnvelope::Idle)
                        finished[k] = anyFinished = true;
                    setLane (k, e);
                }
                level = Traits::load (lanes[0]);
                mul = Traits::load (lanes[1]);
                add = Traits::load (lanes[2]);
                hi = Traits::load (lanes[3]);
                lo = Traits::load (lanes[4]);
                rising = Traits::load (lanes[5]);
                falling = Traits::load (lanes[6]);
            }
            Traits::store (level, out + K * stepped);
        }

        Traits::store (level, lanes[0]);
        for (int k = 0; k < count; ++k)
            env[k].level = lanes[0][k];
        return stepped;
    }

    /** What a Vox's pass does with its wave's samples. */
    enum class Pass
    {
        add,   // times the levels, into the voices' sums
        keep,  // as they are, into `fresh`: the new waves of a crossfading Vox
        fade   // the old waves of a crossfading Vox: crossfaded with `fresh`, times the levels, into the sums
    };

    /** A crossfading Vox of the group's voices: per voice its crossfade's position (1 where
        none runs), step and the waves' powers, and the new waves' samples. */
    template <typename V>
    struct FadeLanes
    {
        VoxCrossfade<V> mix;
        const float* fresh;
    };

    /** VoxLanes::nextSquare with both edge corrections on every sample, for the sixteen-lane
        vectors: there some lane is near an edge on about one sample in four, and the test
        and branch that skip them elsewhere made the AVX-512 path half as fast. The same
        operations in the same order, so the same values. */
    template <bool mayFold, typename V>
    CORVANE_WIDE_INLINE V nextSquareEveryEdge (VoxLanes<V>& lanes, V r) noexcept
    {
        const V p = lanes.wrap (lanes.jittered (r));
        const auto [t, t2] = VoxLanes<V>::edgePositions (p);
        V b = (lanes.blep (t) - lanes.blep (t2)) * lanes.blepOn;
        if constexpr (mayFold)
            if (anyLane (lanes.squareFold))
                b = b + (lanes.squareFold & lanes.widerEdge (p));
        const V y = lanes.filtered (lanes.squareOf (p) + b);
        lanes.advance();
        return lanes.outputGain * y;
    }

    template <typename Traits>
    using DrawsOf = RunDraws<Traits::voices, Traits::product>;

    /** A square Vox's steps over a run, in stretches: where every lane is clear of its edges
        (VoxLanes::edgeStretches) the square is held and neither the noise nor the
        corrections are computed; near an edge, full steps, each with its own draw, until
        the lanes near it are about clear again. */
    template <typename Traits, bool mayFold>
    struct SquareStretches
    {
        using V = typename Traits::V;
        static constexpr int K = Traits::voices;

        int left = 0;
        bool held = false;
        V square;

        CORVANE_WIDE_INLINE V next (VoxLanes<V>& lanes, const DrawsOf<Traits>& draws, int vox, int i, int n) noexcept
        {
            if (left == 0)
            {
                alignas (64) float clear[K], near[K];
                const auto stretches = lanes.template edgeStretches<mayFold> (V ((float) (n - i)));
                Traits::store (stretches.clear, clear);
                Traits::store (stretches.near, near);
                float fewest = clear[0], most = near[0];
                for (int k = 1; k < K; ++k)
                {
                    fewest = std::min (fewest, clear[k]);
                    most = std::max (most, near[k]);
                }
                held = fewest > 0.0f;
                // (A lane that never moves but jitters gives no count of its own near an edge:
                // NaN on NEON, whose max keeps it; one full step then.)
                left = held ? (int) fewest : most >= 1.0f ? (int) std::min (most, (float) (n - i)) : 1;
                if (held)
                    square = VoxLanes<V>::squareOf (lanes.phase);
            }
            --left;
            if (held)
                return lanes.nextSquareHeld (square);

            alignas (64) float r[K];
            draws.uniformAt (vox, i, r);
            if constexpr (K == 16)
                return nextSquareEveryEdge<mayFold> (lanes, Traits::load (r));
            else
                return lanes.template nextSquare<mayFold> (Traits::load (r));
        }
    };

    /** n samples of one Vox of every voice of the group: the wave's sample step, then the
        pass. The crossfade is CorvaneVoice's, in the same operations. A square step draws
        its noise itself (`draws`, Vox `vox`); the other steps read it from `random`. */
    template <typename Traits, Step step, bool mayFold, Pass pass, bool ramps>
    CORVANE_WIDE_INLINE void runVox (VoxLanes<typename Traits::V>& kept, typename Traits::V levelTargets,
                                     const float* levelRun, const float* random, float* acc, int n,
                                     [[maybe_unused]] FadeLanes<typename Traits::V>* fade,
                                     [[maybe_unused]] const DrawsOf<Traits>& draws, [[maybe_unused]] int vox) noexcept
    {
        constexpr int K = Traits::voices;
        using V = typename Traits::V;
        [[maybe_unused]] SquareStretches<Traits, mayFold> square;
        // The run works on a copy: the stores to `acc` could otherwise be the lanes' own
        // memory, and every state would go back to memory on every sample.
        VoxLanes<V> lanes = kept;

        for (int i = 0; i < n; ++i)
        {
            V o;
            if constexpr (step == Step::square && mayFold && K >= 8)
            {
                // Eight or sixteen lanes of which some reach the fold are near an edge on too
                // many samples for the stretches to pay: every sample a full step, the noise
                // drawn ahead.
                if constexpr (K == 16)
                    o = nextSquareEveryEdge<mayFold> (lanes, Traits::load (random + K * i));
                else
                    o = lanes.template nextSquare<mayFold> (Traits::load (random + K * i));
            }
            else if constexpr (step == Step::square)
                o = square.next (lanes, draws, vox, i, n);
            else if constexpr (step == Step::plasma)
                o = lanes.template nextPlasma<mayFold> (Traits::load (random + K * i));
            else if constexpr (step == Step::sine)
                o = lanes.nextSine();
            else
                o = lanes.template next<mayFold> (Traits::load (random + K * i));

            if constexpr (pass == Pass::keep)
            {
                Traits::store (o, acc + K * i);
            }
            else
            {
                const V levels = ramps ? Traits::load (levelRun + K * i) : levelTargets;
                if constexpr (pass == Pass::fade)
                    o = fade->mix.next (Traits::load (fade->fresh + K * i), o);
                Traits::store (Traits::load (acc + K * i) + o * levels, acc + K * i);
            }
        }
        // What the steps change: the phases and the filters' states.
        kept.phase = lanes.phase;
        kept.highPass.s1 = lanes.highPass.s1;
        kept.highPass.s2 = lanes.highPass.s2;
        kept.lowPass.s1 = lanes.lowPass.s1;
        kept.lowPass.s2 = lanes.lowPass.s2;
    }

    /** runVox with the levels read from `levelRun` only where a ramp runs (no test on
        every sample). */
    template <typename Traits, Step step, bool mayFold, Pass pass>
    CORVANE_WIDE_INLINE void runVoxLevels (VoxLanes<typename Traits::V>& lanes, typename Traits::V levelTargets,
                                           const float* levelRun, const float* random, float* acc, int n,
                                           FadeLanes<typename Traits::V>* fade, const DrawsOf<Traits>& draws,
                                           int vox) noexcept
    {
        if (levelRun != nullptr)
            runVox<Traits, step, mayFold, pass, true> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox);
        else
            runVox<Traits, step, mayFold, pass, false> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox);
    }

    /** runVox with the top octaves' corrections only where some lane of the Vox reaches the
        fold (the mask the step reads: a Plasma step gathers no square mask). */
    template <typename Traits, Step step, Pass pass>
    CORVANE_WIDE_INLINE void runVoxFolding (VoxLanes<typename Traits::V>& lanes, typename Traits::V levelTargets,
                                            const float* levelRun, const float* random, float* acc, int n,
                                            FadeLanes<typename Traits::V>* fade, const DrawsOf<Traits>& draws,
                                            int vox) noexcept
    {
        if constexpr (step == Step::sine)
        {
            runVoxLevels<Traits, step, false, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox);
        }
        else
        {
            const bool folds = step == Step::square   ? anyLane (lanes.squareFold)
                             : step == Step::plasma ? anyLane (lanes.plasmaFold)
                                                    : lanes.anyFold();
            if (folds)
                runVoxLevels<Traits, step, true, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox);
            else
                runVoxLevels<Traits, step, false, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox);
        }
    }

    template <typename Traits, Pass pass>
    CORVANE_WIDE_INLINE void runVoxStep (Step step, VoxLanes<typename Traits::V>& lanes, typename Traits::V levelTargets,
                                         const float* levelRun, const float* random, float* acc, int n,
                                         FadeLanes<typename Traits::V>* fade, const DrawsOf<Traits>& draws, int vox) noexcept
    {
        switch (step)
        {
            case Step::square: runVoxFolding<Traits, Step::square, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox); break;
            case Step::plasma: runVoxFolding<Traits, Step::plasma, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox); break;
            case Step::sine: runVoxFolding<Traits, Step::sine, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox); break;
            case Step::mixed: runVoxFolding<Traits, Step::mixed, pass> (lanes, levelTargets, levelRun, random, acc, n, fade, draws, vox); break;
        }
    }

    /** Whether a step reads the run's noise as drawn ahead: a Sine step takes none, a square
        step draws its own where it needs them. */
    constexpr bool readsNoise (Step step) noexcept { return step == Step::plasma || step == Step::mixed; }

    /** The step for one Vox of the given lanes (bit v of each mask: Vox v): its wave's own
        where every lane holds that wave. */
    inline Step stepFor (int v, int allPlasma, int allSine, int anyPlasmaOrSine) noexcept
    {
        return (allPlasma >> v) & 1               ? Step::plasma
             : (allSine >> v) & 1                 ? Step::sine
             : ((anyPlasmaOrSine >> v) & 1) == 0  ? Step::square
                                                  : Step::mixed;
    }
}

template <typename Traits>
CORVANE_WIDE_INLINE int VoiceGroupRenderer::renderGroup (CorvaneVoice* const* voices, int count, float* const* channels,
                                                         int numChannels, int startSample, int numSamples,
                                                         VoiceGroupLanes* kept, int slotIndex) noexcept
{
    constexpr int K = Traits::voices;
    using V = typename Traits::V;

    static_assert (sizeof (VoxLanes<V>) == (size_t) laneFields * sizeof (V), "VoxLanes holds only vectors");
    static_assert (K % 4 == 0, "voices come in fours");

    // Vox-major: one vector holds the same Vox of K voices (voice k in lane k), so all its
    // lanes hold one wave and run that wave's step alone. Slots without a voice compute
    // zeros that nobody hears.
    //
    // The lanes and the level targets live in the synthesiser's kept lanes when
    // it has room for this group, otherwise here. Only the fields a step reads are
    // gathered, and the steps read no other: nothing is built with its defaults first.
    struct Store
    {
        VoxLanes<V> vox[4];
        alignas (64) float targets[4][K];
    };
    static_assert (sizeof (Store) == VoiceGroupLanes::bytesPerVoice * (size_t) K, "a voice's share of a group's lanes");
    static_assert (K <= VoiceGroupLanes::maxVoicesPerSlot, "a group's voices fit a slot");

    VoiceGroupLanes::Slot* slot = nullptr;
    Uninitialised<Store> local;
    Store* store = &local.value;
    if (kept != nullptr && slotIndex >= 0 && slotIndex < VoiceGroupLanes::maxSlots)
    {
        // Every slot of a path has the room of the path's widest group, whichever width
        // this group takes: AVX-512 renders nine to sixteen voices in 16-lane vectors and
        // fewer in 8-lane ones, and the slots must not overlap.
        const size_t room = kept->slotBytes;
        if (sizeof (Store) <= room && (size_t) (slotIndex + 1) * room <= VoiceGroupLanes::poolBytes)
        {
            slot = &kept->slots[slotIndex];
            store = reinterpret_cast<Store*> (kept->pool + (size_t) slotIndex * room);
        }
    }
    auto& vox = store->vox;
    auto& targetsPacked = store->targets;

    Uninitialised<VoiceEnvelope[K]> envStore;
    auto& env = envStore.value;
    GroupSeeds<K, Traits::product> seeds;
    for (int k = 0; k < count; ++k)
    {
        auto& voice = *voices[k];
        seeds.set (k, voice.bank.getSeedRef());
        env[k] = voice.envelope;
    }

    // The kept lanes hold these voices as they are now: the same voices, in the same order,
    // none changed since the lanes were last gathered or written back.
    bool same = slot != nullptr && slot->voicesPerVector == K && slot->count == count;
    for (int k = 0; k < count && same; ++k)
        same = slot->voices[k] == voices[k] && slot->generations[k] == voices[k]->laneGeneration;

    float* voxRows[4];
    for (int v = 0; v < 4; ++v)
        voxRows[v] = reinterpret_cast<float*> (&vox[v]);

    Step steps[4];
    if (same)
    {
        for (int v = 0; v < 4; ++v)
            steps[v] = (Step) slot->steps[v];
    }
    else
    {
        // Each Vox's step, from its wave in the group's voices (bit v of each mask: Vox v).
        int allPlasma = 0xF, allSine = 0xF, anyPlasmaOrSine = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto& lanes = voices[k]->bank.getLanes();
            const int plasmaLanes = laneBits (lanes.isPlasma), sineLanes = laneBits (lanes.isSine);
            allPlasma &= plasmaLanes;
            allSine &= sineLanes;
            anyPlasmaOrSine |= plasmaLanes | sineLanes;
        }
        for (int v = 0; v < 4; ++v)
            steps[v] = stepFor (v, allPlasma, allSine, anyPlasmaOrSine);
    }

    // The Vox whose wave crossfades in some voice (bit v: Vox v). Their old waves run as a
    // second vector beside the new ones, gathered from the voices' crossfades (zeros for the
    // voices without one, whose share of the old wave is 0), each with its own step.
    bool voiceFades[K] = {};
    unsigned fadingVox = 0;
    Step oldSteps[4] { Step::sine, Step::sine, Step::sine, Step::sine };
    {
        int allPlasma = 0xF, allSine = 0xF, anyPlasmaOrSine = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto& fade = voices[k]->crossfade;
            if (! voices[k]->crossfading())
                continue;
            voiceFades[k] = true;
            const int lanesFading = laneBits (fade.mix.position < Float4 (1.0f));
            fadingVox |= (unsigned) lanesFading;
            const int plasmaLanes = laneBits (fade.old.isPlasma) & lanesFading, sineLanes = laneBits (fade.old.isSine) & lanesFading;
            allPlasma &= plasmaLanes | ~lanesFading;
            allSine &= sineLanes | ~lanesFading;
            anyPlasmaOrSine |= plasmaLanes | sineLanes;
        }
        for (int v = 0; v < 4; ++v)
            if ((fadingVox >> v) & 1u)
                oldSteps[v] = stepFor (v, allPlasma, allSine, anyPlasmaOrSine);
    }

    unsigned wantRandom = 0;
    uint32_t reads = 0, oldReads = 0;
    for (int v = 0; v < 4; ++v)
    {
        if (readsNoise (steps[v]))
            wantRandom |= 1u << v;
        reads |= stepReads[(int) steps[v]];
        if ((fadingVox >> v) & 1u)
        {
            if (readsNoise (oldSteps[v]))
                wantRandom |= 1u << v;
            oldReads |= stepReads[(int) oldSteps[v]];
        }
    }

    Uninitialised<VoxLanes<V>[4]> oldStore;
    auto& oldVox = oldStore.value;
    float* oldRows[4];
    for (int v = 0; v < 4; ++v)
        oldRows[v] = reinterpret_cast<float*> (&oldVox[v]);
    // The crossfades' fields, Vox by Vox: each field's row of the group's voices.
    constexpr int fadeFields = (int) (sizeof (VoxCrossfade<Float4>) / sizeof (Float4));
    static_assert (sizeof (VoxCrossfade<Float4>) == (size_t) fadeFields * sizeof (Float4), "VoxCrossfade holds only vectors");
    alignas (64) float fadeRows[4][fadeFields * K];
    float* fadeRowsOf[4] = { fadeRows[0], fadeRows[1], fadeRows[2], fadeRows[3] };
    FadeLanes<V> fades[4];
    if (fadingVox != 0)
    {
        const float* oldSources[K];
        const float* fadeSources[K];
        const VoxCrossfade<Float4> rest {}; // what the voices without a crossfade take: none runs
        for (int k = 0; k < K; ++k)
        {
            const auto* fade = k < count && voiceFades[k] ? &voices[k]->crossfade : nullptr;
            oldSources[k] = fade != nullptr ? reinterpret_cast<const float*> (&fade->old) : zeroRows;
            fadeSources[k] = reinterpret_cast<const float*> (fade != nullptr ? &fade->mix : &rest);
        }
        for (int f = 0; f < laneFields; ++f)
            if ((oldReads >> f) & 1u)
                gatherRows<K> (oldSources, 4, f, oldRows);
        for (int f = 0; f < fadeFields; ++f)
            gatherRows<K> (fadeSources, 4, f, fadeRowsOf);
        for (int v = 0; v < 4; ++v)
        {
            auto& m = fades[v].mix;
            V* fields[] = { &m.position, &m.step, &m.oldPower, &m.newPower, &m.differencePower };
            static_assert (sizeof (fields) / sizeof (fields[0]) == (size_t) fadeFields, "every field of VoxCrossfade");
            for (int f = 0; f < fadeFields; ++f)
                *fields[f] = Traits::load (fadeRows[v] + K * f);
        }
    }

    if (! same)
    {
        float* targetRows[4];
        const float* laneSources[K];
        const float* targetSources[K];
        alignas (16) float voiceTargets[K][4];
        for (int v = 0; v < 4; ++v)
            targetRows[v] = targetsPacked[v];
        for (int k = 0; k < count; ++k)
        {
            auto& voice = *voices[k];
            laneSources[k] = reinterpret_cast<const float*> (&voice.bank.getLanes());
            for (int m = 0; m < 4; ++m)
                voiceTargets[k][m] = voice.level[m].getTarget();
            targetSources[k] = voiceTargets[k];
        }
        for (int k = count; k < K; ++k)
            laneSources[k] = targetSources[k] = zeroRows;

        for (int f = 0; f < laneFields; ++f)
            if ((reads >> f) & 1u)
                gatherRows<K> (laneSources, 4, f, voxRows);
        gatherRows<K> (targetSources, 4, 0, targetRows);

        if (slot != nullptr)
        {
            slot->voicesPerVector = K;
            slot->count = count;
            for (int k = 0; k < count; ++k)
            {
                slot->voices[k] = voices[k];
                slot->generations[k] = voices[k]->laneGeneration;
            }
            for (int v = 0; v < 4; ++v)
                slot->steps[v] = (int) steps[v];
        }
    }

    // The square Vox that run every sample's full step (runVox), whose noise is drawn ahead.
    if constexpr (K >= 8)
        for (int v = 0; v < 4; ++v)
        {
            if (steps[v] == Step::square && anyLane (vox[v].squareFold))
                wantRandom |= 1u << v;
            if ((fadingVox >> v) & 1u && oldSteps[v] == Step::square && anyLane (oldVox[v].squareFold))
                wantRandom |= 1u << v;
        }

    // Levels stay at their targets unless a ramp runs; ramps start only between blocks,
    // with new settings, which move the voice's generation on. Kept lanes whose voices'
    // levels rested at the end of the last block therefore rest still, and the voices'
    // ramps need not be read.
    bool levelsRamp = false;
    bool voiceRamps[K] = {};
    if (! (same && slot->levelsRest))
        for (int k = 0; k < count; ++k)
        {
            voiceRamps[k] = voices[k]->levelsRamping();
            levelsRamp |= voiceRamps[k];
        }

    // Each run in passes: the envelopes up to the sample on which one of them ends (every
    // voice steps on that sample), the noise, each Vox's oscillators and gains, then the
    // voices' sums into the channels.
    alignas (64) float envelopeRun[runLength * K];
    alignas (64) float acc[runLength * K];
    alignas (64) float levelRun[runLength * K];
    alignas (64) float fresh[runLength * K];
    alignas (64) float randomRuns[4][runLength * K];
    float* randomRows[4] = { randomRuns[0], randomRuns[1], randomRuns[2], randomRuns[3] };
    bool finished[K] = {};
    bool anyFinished = false;
    int done = 0;

    for (int runStart = startSample; runStart < startSample + numSamples && ! anyFinished; runStart += runLength)
    {
        const int n = std::min (runLength, startSample + numSamples - runStart);
        const int stepped = stepEnvelopes<Traits> (env, count, n, envelopeRun, finished, anyFinished);

        const DrawsOf<Traits> draws (seeds);
        seeds.draw (stepped, wantRandom, randomRows);
        std::memset (acc, 0, sizeof (float) * (size_t) (K * stepped));

        for (int v = 0; v < 4; ++v)
        {
            // Levels: the targets unless a ramp ran in some voice at the start of the
            // block; such a voice advances all four, as the one-voice render does.
            const float* levels = nullptr;
            if (levelsRamp)
            {
                for (int i = 0; i < stepped; ++i)
                    for (int k = 0; k < K; ++k)
                        levelRun[K * i + k] = k >= count ? 0.0f : voiceRamps[k] ? voices[k]->level[v].next() : targetsPacked[v][k];
                levels = levelRun;
            }
            const V targets = Traits::load (targetsPacked[v]);
            const float* random = randomRuns[v];

            if ((fadingVox >> v) & 1u)
            {
                // The new waves as they are, then the old ones crossfaded with them.
                fades[v].fresh = fresh;
                runVoxStep<Traits, Pass::keep> (steps[v], vox[v], targets, levels, random, fresh, stepped, nullptr, draws, v);
                runVoxStep<Traits, Pass::fade> (oldSteps[v], oldVox[v], targets, levels, random, acc, stepped, &fades[v], draws, v);
            }
            else
            {
                runVoxStep<Traits, Pass::add> (steps[v], vox[v], targets, levels, random, acc, stepped, nullptr, draws, v);
            }
        }

        for (int i = 0; i < stepped; ++i)
            Traits::store (Traits::load (acc + K * i) * Traits::load (envelopeRun + K * i) * CorvaneVoice::outputScale,
                           acc + K * i);

        // Into the channels voice by voice, four samples at a time by transposing; the
        // slots without a voice add zeros.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* dest = channels[ch] + runStart;
            int i = 0;
            for (; i + 4 <= stepped; i += 4)
            {
                F4 sum = loadF4 (dest + i);
                for (int q = 0; q < count; q += 4)
                {
                    F4 r0 = loadF4 (acc + K * i + q), r1 = loadF4 (acc + K * (i + 1) + q);
                    F4 r2 = loadF4 (acc + K * (i + 2) + q), r3 = loadF4 (acc + K * (i + 3) + q);
                    transpose4 (r0, r1, r2, r3);
                    sum = sum + r0;
                    sum = sum + r1;
                    sum = sum + r2;
                    sum = sum + r3;
                }
                storeF4 (sum, dest + i);
            }
            for (; i < stepped; ++i)
                for (int k = 0; k < count; ++k)
                    dest[i] += acc[K * i + k];
        }

        done += stepped;
    }

    // Back to the voices: the states the steps changed. The kept lanes hold the same.
    float* laneTargets[K];
    for (int k = 0; k < count; ++k)
        laneTargets[k] = reinterpret_cast<float*> (&voices[k]->bank.getLanes());
    for (uint32_t fields = reads & (phaseBit | filterStateBits); fields != 0; fields &= fields - 1)
        scatterRows<K> (voxRows, __builtin_ctz (fields), laneTargets, count, 4);

    if (fadingVox != 0)
    {
        // The crossfades' old waves and positions, back to the voices that have one.
        Uninitialised<VoxLanes<Float4>> unused; // what the voices without a crossfade would take
        float* oldTargets[K];
        for (int k = 0; k < count; ++k)
            oldTargets[k] = reinterpret_cast<float*> (voiceFades[k] ? &voices[k]->crossfade.old : &unused.value);
        for (uint32_t fields = oldReads & (phaseBit | filterStateBits); fields != 0; fields &= fields - 1)
            scatterRows<K> (oldRows, __builtin_ctz (fields), oldTargets, count, 4);

        for (int v = 0; v < 4; ++v)
        {
            const auto& m = fades[v].mix;
            const V fields[] = { m.position, m.step, m.oldPower, m.newPower, m.differencePower };
            for (int f = 0; f < fadeFields; ++f)
                Traits::store (fields[f], fadeRows[v] + K * f);
        }
        for (int k = 0; k < count; ++k)
            if (voiceFades[k])
                for (int v = 0; v < 4; ++v)
                    if ((fadingVox >> v) & 1u)
                    {
                        auto& m = voices[k]->crossfade.mix;
                        Float4* fields[] = { &m.position, &m.step, &m.oldPower, &m.newPower, &m.differencePower };
                        for (int f = 0; f < fadeFields; ++f)
                            fields[f]->set (v, fadeRows[v][K * f + k]);
                    }
    }

    for (int k = 0; k < count; ++k)
    {
        auto& voice = *voices[k];
        if (voiceFades[k])
            voice.endCrossfadeSamples (done);
        voice.bank.getSeedRef() = seeds.get (k);
        voice.envelope = env[k];
        if (finished[k])
            voice.clearCurrentNote();
    }

    if (slot != nullptr)
    {
        bool rest = true;
        for (int k = 0; k < count && levelsRamp; ++k)
            rest = rest && ! (voiceRamps[k] && voices[k]->levelsRamping());
        slot->levelsRest = rest;
    }

    return done;
}

int VoiceGroupRenderer::renderGroupPortable (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                             int startSample, int numSamples, VoiceGroupLanes* lanes, int slot) noexcept
{
    return renderGroup<Float4Traits> (voices, count, channels, numChannels, startSample, numSamples, lanes, slot);
}

#else

int VoiceGroupRenderer::renderGroupPortable (CorvaneVoice* const*, int, float* const*, int, int, int, VoiceGroupLanes*, int) noexcept { return 0; }

#endif

#if CORVANE_WIDE_VOICES
__attribute__ ((target ("avx2"))) int VoiceGroupRenderer::renderGroupAvx2 (CorvaneVoice* const* voices, int count,
                                                                            float* const* channels, int numChannels,
                                                                            int startSample, int numSamples,
                                                                            VoiceGroupLanes* lanes, int slot) noexcept
{
    return renderGroup<Traits8> (voices, count, channels, numChannels, startSample, numSamples, lanes, slot);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl"))) int VoiceGroupRenderer::renderGroupAvx512 (
    CorvaneVoice* const* voices, int count, float* const* channels, int numChannels, int startSample, int numSamples,
    VoiceGroupLanes* lanes, int slot) noexcept
{
    if (count > Traits8::voices)
        return renderGroup<Traits16> (voices, count, channels, numChannels, startSample, numSamples, lanes, slot);
    return renderGroup<Traits8> (voices, count, channels, numChannels, startSample, numSamples, lanes, slot);
}

#else

int VoiceGroupRenderer::renderGroupAvx2 (CorvaneVoice* const*, int, float* const*, int, int, int, VoiceGroupLanes*, int) noexcept { return 0; }
int VoiceGroupRenderer::renderGroupAvx512 (CorvaneVoice* const*, int, float* const*, int, int, int, VoiceGroupLanes*, int) noexcept { return 0; }

#endif

//==============================================================================
bool VoiceGroupRenderer::isSupported (VoicePath path) noexcept
{
    switch (path)
    {
        case VoicePath::reference:
        case VoicePath::oneVoice:
            return true;
#if CORVANE_WIDE_VOICES
        case VoicePath::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2");
        case VoicePath::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                && __builtin_cpu_supports ("avx512vl");
#else
        case VoicePath::avx2:
        case VoicePath::avx512:
            return false;
#endif
    }
    return false;
}

VoicePath VoiceGroupRenderer::widest() noexcept
{
    static const VoicePath best = isSupported (VoicePath::avx512) ? VoicePath::avx512
                                : isSupported (VoicePath::avx2)   ? VoicePath::avx2
                                                                  : VoicePath::reference;
    return best;
}

const char* VoiceGroupRenderer::nameOf (VoicePath path) noexcept
{
    switch (path)
    {
        case VoicePath::reference: return "reference";
        case VoicePath::avx2: return "avx2";
        case VoicePath::avx512: return "avx512";
        case VoicePath::oneVoice: return "one voice at a time";
    }
    return "?";
}

VoiceGroupRenderer::Choice VoiceGroupRenderer::choose (const char* value, bool (*supported) (VoicePath))
{
    const VoicePath best = supported (VoicePath::avx512) ? VoicePath::avx512
                         : supported (VoicePath::avx2)   ? VoicePath::avx2
                                                         : VoicePath::reference;
    if (value == nullptr || *value == 0)
        return { best, {} };

    const juce::String name = juce::String (value).trim().toLowerCase();
    for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        if (name != nameOf (path))
            continue;
        if (supported (path))
            return { path, std::string ("Corvane: voice path ") + nameOf (path) };
        return { best, std::string ("Corvane: voice path ") + nameOf (path) + " is not available on this processor; voice path "
                           + nameOf (best) };
    }

    return { best, std::string ("Corvane: unknown voice path \"") + value + "\" in " + environmentVariable
                       + " (reference, avx2 or avx512); voice path " + nameOf (best) };
}

VoicePath VoiceGroupRenderer::defaultPath()
{
    // Read and announced once: every synthesiser of the process uses the same choice.
    static const VoicePath chosen = []
    {
        const auto choice = choose (std::getenv (environmentVariable), &VoiceGroupRenderer::isSupported);
        if (! choice.message.empty())
            std::fprintf (stderr, "%s\n", choice.message.c_str());
        return choice.path;
    }();
    return chosen;
}

void VoiceGroupRenderer::render (VoicePath path, CorvaneVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer,
                                 int startSample, int numSamples) noexcept
{
    render (path, voices, numVoices, buffer, startSample, numSamples, nullptr);
}

void VoiceGroupRenderer::render (VoicePath path, CorvaneVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer,
                                 int startSample, int numSamples, VoiceGroupLanes* lanes) noexcept
{
    // One vector's worth of voices per pass: four on the portable path, eight with AVX2,
    // sixteen with AVX-512 (nine to sixteen in its wide vectors, fewer in its eight-lane
    // ones). Two vectors per Vox measured slower on every path: the sample step then no
    // longer fits the registers.
    const int groupSize = (path == VoicePath::oneVoice || ! CORVANE_GROUP_VOICES) ? 1
                        : path == VoicePath::avx512                               ? 16
                        : path == VoicePath::avx2                                 ? 8
                                                                                  : 4;
    const auto renderGroupOf = path == VoicePath::avx512 ? &VoiceGroupRenderer::renderGroupAvx512
                             : path == VoicePath::avx2   ? &VoiceGroupRenderer::renderGroupAvx2
                                                         : &VoiceGroupRenderer::renderGroupPortable;
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();
    if (lanes != nullptr && lanes->slotBytes != VoiceGroupLanes::bytesPerVoice * (size_t) groupSize)
    {
        // Another path: its slots lie elsewhere in the pool, so nothing kept is valid.
        lanes->slotBytes = VoiceGroupLanes::bytesPerVoice * (size_t) groupSize;
        for (auto& slot : lanes->slots)
            slot.voicesPerVector = 0;
    }

    // The sounding voices, in order: each group's voices add to the output before the
    // next group's, so every output sample sums the voices in the same order.
    constexpr int maxVoices = 64;
    int alone = 0;
    if (groupSize == 1 || numVoices > maxVoices)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            alone += voices[i]->envelope.stage != VoiceEnvelope::Idle ? 1 : 0;
            voices[i]->renderNextBlock (buffer, startSample, numSamples);
        }
        if (lanes != nullptr)
            lanes->voicesAlone = alone;
        return;
    }

    CorvaneVoice* sounding[maxVoices];
    int numSounding = 0;
    for (int i = 0; i < numVoices; ++i)
        if (voices[i]->envelope.stage != VoiceEnvelope::Idle)
            sounding[numSounding++] = voices[i];

    int slotIndex = 0;
    for (int first = 0; first < numSounding;)
    {
        CorvaneVoice* group[maxGroup];
        int count = 0;
        while (count < groupSize && first + count < numSounding)
        {
            group[count] = sounding[first + count];
            ++count;
        }
        const int slot = slotIndex++;
        first += count;

        for (int k = 0; k < count; ++k)
            group[k]->beginBlock();

        int start = startSample, remaining = numSamples;
        while (remaining > 0 && count > 0)
        {
            if (count == 1)
            {
                ++alone;
#if CORVANE_WIDE_VOICES
                if (path == VoicePath::avx2 || path == VoicePath::avx512)
                    group[0]->renderBegunBlockWide (channels, numChannels, start, remaining);
                else
#endif
                    group[0]->renderBegunBlock (channels, numChannels, start, remaining);
                break;
            }

            // Runs until the end or until a voice falls idle; then the others go on.
            const int used = renderGroupOf (group, count, channels, numChannels, start, remaining, lanes, slot);
            start += used;
            remaining -= used;

            int kept = 0;
            for (int k = 0; k < count; ++k)
                if (group[k]->envelope.stage != VoiceEnvelope::Idle)
                    group[kept++] = group[k];
            count = kept;
        }
    }

    if (lanes != nullptr)
        lanes->voicesAlone = alone;
}

} // namespace corvane
