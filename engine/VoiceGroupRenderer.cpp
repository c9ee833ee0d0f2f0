/*
 * Renders a block of synthesiser voices, either one voice at a time or in groups of up to eight
 * whose four-lane oscillator state is packed side by side into wider vectors. render collects the
 * sounding voices in order, splits them into groups, and hands each group to one of three entry
 * points: a portable one built on Float4, one compiled for AVX2 and one for AVX-512. All three
 * share the templates renderFitting and renderGroup, over a traits type that fixes the vector
 * type, the lane and voice counts, the generator seeds and load and store. renderGroup copies each
 * voice's lanes, wave fade, level targets, seed and envelope into the packed form. It renders
 * until the block ends or a voice's envelope falls idle, writes the state back and returns the
 * samples done; render then drops idle voices and goes on with the rest. The path is chosen once
 * per process from an environment variable, checked against what the processor supports.
 */
#include "VoiceGroupRenderer.h"

#include "CorvaneVoice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The wide paths use the compiler's generic vector types, compiled for AVX2 or
// AVX-512 only inside the two entry points below, which the renderer calls only
// when the processor has those instructions. Everything they inline comes from
// templates on those vector types, so no code built for the wider instruction
// sets can be shared with (and run by) the rest of the program.
#if defined(__GNUC__) || defined(__clang__)
 #define CORVANE_GROUP_VOICES 1
#else
 // Without the GCC or Clang vector extensions, renderGroupPortable returns 0 and render uses a
 // group size of one, so every voice renders alone.
 #define CORVANE_GROUP_VOICES 0
#endif

#if CORVANE_GROUP_VOICES && defined(__x86_64__)
 #define CORVANE_WIDE_VOICES 1
#else
 // Off x86-64, the AVX entry points return 0 and isSupported reports both AVX paths unavailable,
 // so choose and widest fall back to reference.
 #define CORVANE_WIDE_VOICES 0
#endif

#if CORVANE_WIDE_VOICES
 // The vector helpers are always inlined into the entry points: no calls pass wide vectors.
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace corvane
{

namespace
{
    // The most voices one group holds: renderFitting doubles its traits only while the doubled
    // form stays within this, and render sizes its group array by it.
    constexpr int maxGroup = 8;
}

#if CORVANE_GROUP_VOICES

#define CORVANE_WIDE_INLINE inline __attribute__ ((always_inline))

namespace
{
    // Four floats, used for one voice's four lanes when the per-voice sums transpose blocks of
    // four samples in renderGroup.
    typedef float F4 __attribute__ ((vector_size (16)));

    /** Two vectors of voice lanes side by side, computed as two independent chains:
        the processor interleaves them, and the per-pass work (the envelopes, the
        sums) is shared by twice the voices. */
    template <typename W>
    struct Twin
    {
        W a, b;

        // Zero in every lane; Twin (float) broadcasts one value to both halves, which the float
        // overloads below rely on.
        CORVANE_WIDE_INLINE Twin() noexcept : a (0.0f), b (0.0f) {}
        CORVANE_WIDE_INLINE Twin (float x) noexcept : a (x), b (x) {}
        CORVANE_WIDE_INLINE Twin (W x, W y) noexcept : a (x), b (y) {}
    };

    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator+ (Twin<W> x, Twin<W> y) noexcept { return { x.a + y.a, x.b + y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator- (Twin<W> x, Twin<W> y) noexcept { return { x.a - y.a, x.b - y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator* (Twin<W> x, Twin<W> y) noexcept { return { x.a * y.a, x.b * y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator+ (Twin<W> x, float y) noexcept { return x + Twin<W> (y); }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator- (Twin<W> x, float y) noexcept { return x - Twin<W> (y); }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator* (Twin<W> x, float y) noexcept { return x * Twin<W> (y); }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator+ (float x, Twin<W> y) noexcept { return Twin<W> (x) + y; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator- (float x, Twin<W> y) noexcept { return Twin<W> (x) - y; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator* (float x, Twin<W> y) noexcept { return Twin<W> (x) * y; }
    // Comparisons give per-half masks in the half's own type, for select, & and | to combine.
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator> (Twin<W> x, Twin<W> y) noexcept { return { x.a > y.a, x.b > y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator>= (Twin<W> x, Twin<W> y) noexcept { return { x.a >= y.a, x.b >= y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator< (Twin<W> x, Twin<W> y) noexcept { return { x.a < y.a, x.b < y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator& (Twin<W> x, Twin<W> y) noexcept { return { x.a & y.a, x.b & y.b }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> operator| (Twin<W> x, Twin<W> y) noexcept { return { x.a | y.a, x.b | y.b }; }
    // These forward to the half type's own select, min, max and rounding, so a Twin behaves lane
    // for lane like its halves, ties in min and max included.
    template <typename W> CORVANE_WIDE_INLINE Twin<W> select (Twin<W> m, Twin<W> x, Twin<W> y) noexcept { return { select (m.a, x.a, y.a), select (m.b, x.b, y.b) }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> min (Twin<W> x, Twin<W> y) noexcept { return { min (x.a, y.a), min (x.b, y.b) }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> max (Twin<W> x, Twin<W> y) noexcept { return { max (x.a, y.a), max (x.b, y.b) }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> truncSmall (Twin<W> x) noexcept { return { truncSmall (x.a), truncSmall (x.b) }; }
    template <typename W> CORVANE_WIDE_INLINE Twin<W> roundSmall (Twin<W> x) noexcept { return { roundSmall (x.a), roundSmall (x.b) }; }

    /** The lanes of one voice in one Float4 (SSE2, NEON or scalar). */
    struct Float4Traits
    {
        static constexpr int lanes = 4;
        // One voice fills the four lanes, so renderFitting nests this in TwinTraits to fit larger
        // groups.
        static constexpr int voices = 1;
        using V = Float4;

        struct Seeds
        {
            uint64_t s = 0;
            // A single generator state; the voice index is ignored since these traits hold one
            // voice.
            CORVANE_WIDE_INLINE void set (int, uint64_t seed) noexcept { s = seed; }
            CORVANE_WIDE_INLINE uint64_t get (int) const noexcept { return s; }
            // draw4 is given the state itself, which get later returns for writing back to the
            // voice.
            CORVANE_WIDE_INLINE V draw() noexcept { return VoxOscillatorBank::draw4 (s); }
        };

        static CORVANE_WIDE_INLINE V load (const float* p) noexcept { return Float4::load (p); }
        static CORVANE_WIDE_INLINE void store (V x, float* p) noexcept { x.store (p); }
    };

    /** Twice the voices of Inner, as a Twin of its vectors. */
    template <typename Inner>
    struct TwinTraits
    {
        // Lane and voice counts double: TwinTraits<Float4Traits> carries 8 lanes and 2 voices, and
        // two more doublings give the 32 lanes and 8 voices of a full portable group.
        static constexpr int lanes = 2 * Inner::lanes;
        static constexpr int voices = 2 * Inner::voices;
        using V = Twin<typename Inner::V>;

        struct Seeds
        {
            typename Inner::Seeds a, b;
            CORVANE_WIDE_INLINE void set (int k, uint64_t seed) noexcept
            {
                // Voices below Inner::voices go to the first half; the rest are renumbered from 0
                // in the second, so voice 3 of a four-voice Twin is voice 1 of b.
                if (k < Inner::voices)
                    a.set (k, seed);
                else
                    b.set (k - Inner::voices, seed);
            }
            CORVANE_WIDE_INLINE uint64_t get (int k) const noexcept { return k < Inner::voices ? a.get (k) : b.get (k - Inner::voices); }
            CORVANE_WIDE_INLINE V draw() noexcept
            {
                // Each half draws from its own generators; the first half is drawn before the
                // second.
                const auto x = a.draw();
                return { x, b.draw() };
            }
        };

        // The first half's lanes come first in memory, so voice k keeps lanes 4k to 4k + 3 at
        // every nesting: in the 16 lanes of Twin<Twin<Float4>>, voice 2 is b.a, at floats 8 to 11.
        static CORVANE_WIDE_INLINE V load (const float* p) noexcept { return { Inner::load (p), Inner::load (p + Inner::lanes) }; }
        static CORVANE_WIDE_INLINE void store (V x, float* p) noexcept
        {
            Inner::store (x.a, p);
            Inner::store (x.b, p + Inner::lanes);
        }
    };

    using Voices2 = TwinTraits<Float4Traits>;
}

#endif

#if CORVANE_WIDE_VOICES

namespace
{
    // Four 64-bit lanes holding one voice's generator state, so that voice's four draws are
    // computed at once.
    typedef uint64_t U64x4 __attribute__ ((vector_size (32)));
    typedef uint32_t U32x4 __attribute__ ((vector_size (16)));

    template <int N>
    struct VecTypes;

    template <>
    struct VecTypes<8>
    {
        typedef float F __attribute__ ((vector_size (32)));
        typedef int32_t I __attribute__ ((vector_size (32)));
        typedef uint32_t U __attribute__ ((vector_size (32)));

        // Concatenates two voices' four draws so that voice k lands in lanes 4k to 4k + 3.
        static CORVANE_WIDE_INLINE U join (const U32x4* u) noexcept
        {
            return __builtin_shufflevector (u[0], u[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    };

    template <>
    struct VecTypes<16>
    {
        typedef float F __attribute__ ((vector_size (64)));
        typedef int32_t I __attribute__ ((vector_size (64)));
        typedef uint32_t U __attribute__ ((vector_size (64)));

        // Joins four voices' draws in two steps, first into pairs and then into one sixteen-lane
        // vector.
        static CORVANE_WIDE_INLINE U join (const U32x4* u) noexcept
        {
            typedef uint32_t U32x8 __attribute__ ((vector_size (32)));
            const U32x8 a = __builtin_shufflevector (u[0], u[1], 0, 1, 2, 3, 4, 5, 6, 7);
            const U32x8 b = __builtin_shufflevector (u[2], u[3], 0, 1, 2, 3, 4, 5, 6, 7);
            return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        }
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
        CORVANE_WIDE_INLINE Wide (float x) noexcept : v (x - F {}) {} // x - 0 keeps the sign of -0 (0 + -0 would not)
        CORVANE_WIDE_INLINE Wide (F f) noexcept : v (f) {}

        // Casts between vector types of one size reinterpret bits, so bits and fromBits move masks
        // between float and integer lanes without conversion.
        CORVANE_WIDE_INLINE I bits() const noexcept { return (I) v; }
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

    // Vector comparisons yield -1 or 0 per integer lane; kept as float bits, they form all-ones or
    // all-zero masks for select.
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator> (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v > b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator>= (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v >= b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator< (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v < b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator<= (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.v <= b.v); }
    template <int N> CORVANE_WIDE_INLINE Wide<N> operator& (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.bits() & b.bits()); }

    /** Per lane: mask ? a : b. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> select (Wide<N> mask, Wide<N> a, Wide<N> b) noexcept
    {
        return Wide<N>::fromBits ((mask.bits() & a.bits()) | (~mask.bits() & b.bits()));
    }

    // As the SSE instructions: the second operand unless the first is strictly smaller (larger).
    template <int N> CORVANE_WIDE_INLINE Wide<N> min (Wide<N> a, Wide<N> b) noexcept { return select (a < b, a, b); }
    // With equal inputs or a NaN the result is b, so max (fadeRemaining - 1, 0) clamps at zero as
    // the SSE forms do.
    template <int N> CORVANE_WIDE_INLINE Wide<N> max (Wide<N> a, Wide<N> b) noexcept { return select (a > b, a, b); }

    template <int N> CORVANE_WIDE_INLINE Wide<N> operator| (Wide<N> a, Wide<N> b) noexcept { return Wide<N>::fromBits (a.bits() | b.bits()); }

    /** Toward zero, for |x| < 2^31. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> truncSmall (Wide<N> a) noexcept
    {
        using W = Wide<N>;
        // Converting to int and back drops the fraction: -2.7 becomes -2.
        return __builtin_convertvector (__builtin_convertvector (a.v, typename W::I), typename W::F);
    }

    /** Nearest integer, halves to even, for |x| < 2^22: adding 1.5 * 2^23 leaves no
        fraction bits, so the addition itself rounds. */
    template <int N>
    CORVANE_WIDE_INLINE Wide<N> roundSmall (Wide<N> a) noexcept
    {
        // Example: 2.5 + 12582912 is 12582914.5, which rounds to the even 12582914, giving 2; 3.5
        // gives 4.
        const Wide<N> magic (12582912.0f);
        return (a + magic) - magic;
    }

    template <int N>
    struct WideTraits
    {
        static constexpr int lanes = N;
        // Each voice takes four lanes: 8 lanes hold 2 voices under AVX2, 16 hold 4 under AVX-512.
        static constexpr int voices = N / 4;
        using V = Wide<N>;
        using T = VecTypes<N>;
        using F = typename T::F;
        using I = typename T::I;
        using U = typename T::U;

        struct Seeds
        {
            // One state per voice, repeated in all four 64-bit lanes so that one multiply-add
            // gives that voice's four draws.
            U64x4 s[voices] = {};
            // Adding to a zero vector broadcasts the seed to all four lanes.
            CORVANE_WIDE_INLINE void set (int k, uint64_t seed) noexcept { s[k] = U64x4 {} + seed; }
            // The lanes agree after every draw, so lane 0 is the voice's state.
            CORVANE_WIDE_INLINE uint64_t get (int k) const noexcept { return s[k][0]; }

            /** Four draws per voice of each voice's 48-bit generator, as VoxOscillatorBank makes them. */
            CORVANE_WIDE_INLINE V draw() noexcept
            {
                const U64x4 jumpA = { VoxOscillatorBank::jumpA[0], VoxOscillatorBank::jumpA[1], VoxOscillatorBank::jumpA[2], VoxOscillatorBank::jumpA[3] };
                const U64x4 jumpC = { VoxOscillatorBank::jumpC[0], VoxOscillatorBank::jumpC[1], VoxOscillatorBank::jumpC[2], VoxOscillatorBank::jumpC[3] };
                constexpr uint64_t mask48 = 0xFFFFFFFFFFFFULL;
                U32x4 draws[voices];
                for (int k = 0; k < voices; ++k)
                {
                    // Each lane applies its own multiplier and increment from jumpA and jumpC to
                    // the shared state, modulo 2^48.
                    const U64x4 x = (s[k] * jumpA + jumpC) & mask48;
                    // Lane 3's result becomes the state of all four lanes for the next draw.
                    s[k] = __builtin_shufflevector (x, x, 3, 3, 3, 3);
                    // The top 32 of the 48 bits become the draw.
                    draws[k] = __builtin_convertvector (x >> 16, U32x4);
                }
                // The draws, voice after voice, as N unsigned 32-bit lanes.
                const U u = T::join (draws);
                // hi * 2^16 and lo are exact floats: their sum rounds once, as the conversion of u does.
                const F hi = __builtin_convertvector ((I) (u >> 16), F);
                const F lo = __builtin_convertvector ((I) (u & 0xFFFFu), F);
                // Dividing by 2^32 maps a draw into [0, 1]; min caps the rounded result below 1,
                // since draws near 2^32 round up to exactly 1.
                return min (V (hi * 65536.0f + lo) * (1.0f / 4294967296.0f), V (0.99999988f));
            }
        };

        static CORVANE_WIDE_INLINE V load (const float* p) noexcept
        {
            // memcpy loads N floats from any alignment.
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
    // How many Float4 fields VoxLanes holds; the packing below treats it as that many rows of four
    // floats.
    constexpr int laneFields = (int) (sizeof (VoxLanes<Float4>) / sizeof (Float4));
    static_assert (sizeof (VoxLanes<Float4>) == (size_t) laneFields * sizeof (Float4), "VoxLanes holds only vectors");
}

// Renders count voices (at most Traits::voices) from startSample for at most numSamples samples,
// adding into every channel. It returns the samples done: all of them, or up to and including the
// sample on which the first envelope fell idle. Every voice's state is written back, and each
// voice that fell idle has its note cleared.
template <typename Traits>
CORVANE_WIDE_INLINE int VoiceGroupRenderer::renderGroup (CorvaneVoice* const* voices, int count, float* const* channels,
                                                         int numChannels, int startSample, int numSamples) noexcept
{
    constexpr int N = Traits::lanes;
    constexpr int K = Traits::voices;
    using V = typename Traits::V;

    // The same check for the wide type: each field is exactly one V, so field f starts at float f
    // * N of the packed copy.
    static_assert (sizeof (VoxLanes<V>) == (size_t) laneFields * sizeof (V), "VoxLanes holds only vectors");

    // Gather the voices' lanes side by side: voice k in lanes 4k to 4k + 3. Slots
    // without a voice compute zeros that nobody reads.
    VoxLanes<V> lanes;
    // Field f of voice k is floats f * N + 4k to f * N + 4k + 3; with N = 16, field 2 of voice 1
    // starts at float 36.
    auto* const packed = reinterpret_cast<float*> (&lanes);
    // Rows for the wave fade's current, target, step and remaining, in the same voice layout.
    alignas (64) float fadePacked[4][N];
    alignas (64) float levelTargets[N];
    typename Traits::Seeds seeds;
    VoiceEnvelope env[K];

    for (int k = count; k < K; ++k)
    {
        for (int f = 0; f < laneFields; ++f)
            std::memset (packed + f * N + 4 * k, 0, 4 * sizeof (float));
        for (auto* row : fadePacked)
            std::memset (row + 4 * k, 0, 4 * sizeof (float));
        std::memset (levelTargets + 4 * k, 0, 4 * sizeof (float));
    }

    // Each voice's Float4 fields are copied in row by row; the float view of its lanes relies on
    // VoxLanes<Float4> and VoxLanes<V> having the same field order.
    for (int k = 0; k < count; ++k)
    {
        auto& voice = *voices[k];
        const auto* src = reinterpret_cast<const float*> (&voice.bank.getLanes());
        for (int f = 0; f < laneFields; ++f)
            std::memcpy (packed + f * N + 4 * k, src + f * 4, 4 * sizeof (float));
        voice.waveFade.current.store (fadePacked[0] + 4 * k);
        voice.waveFade.target.store (fadePacked[1] + 4 * k);
        voice.waveFade.step.store (fadePacked[2] + 4 * k);
        voice.waveFade.remaining.store (fadePacked[3] + 4 * k);
        for (int n = 0; n < 4; ++n)
            levelTargets[4 * k + n] = voice.level[n].getTarget();
        seeds.set (k, voice.bank.getSeedRef());
        // The envelope is a copy, stepped here and written back at the end.
        env[k] = voice.envelope;
    }

    V fadeCurrent = Traits::load (fadePacked[0]);
    const V fadeTarget = Traits::load (fadePacked[1]);
    const V fadeStep = Traits::load (fadePacked[2]);
    V fadeRemaining = Traits::load (fadePacked[3]);
    const V targets = Traits::load (levelTargets);

    // Levels stay at their targets unless a ramp runs; ramps start only between blocks.
    bool levelsRamp = false;
    // A voice counts as ramping if any of its four levels ramps; this is decided once for the
    // whole call.
    bool voiceRamps[K] = {};
    for (int k = 0; k < count; ++k)
    {
        for (int m = 0; m < 4; ++m)
            voiceRamps[k] = voiceRamps[k] || voices[k]->level[m].isRamping();
        levelsRamp = levelsRamp || voiceRamps[k];
    }

    // Each run in three passes, as the one-voice render does: the envelopes up to the
    // sample on which one of them ends (every voice steps on that sample), the
    // oscillators without branches, then each voice's four-lane sums.
    constexpr int runLength = 64;
    // Per voice: the finished samples of the current run, and the envelope values they take.
    alignas (64) float run[K][runLength];
    alignas (64) float envelopeRun[K][runLength];
    // Each sample's N lane products, which the sum pass reads four lanes, one voice, at a time.
    alignas (64) float products[runLength][N];
    alignas (64) float levelsNow[N];
    bool finished[K] = {};
    bool anyFinished = false;
    int done = 0;

    // Stops at the end of the range or after the run in which a voice fell idle.
    for (int runStart = startSample; runStart < startSample + numSamples && ! anyFinished; runStart += runLength)
    {
        // The last run may be short: 100 samples give runs of 64 and 36.
        const int n = std::min (runLength, startSample + numSamples - runStart);
        int produced[K] = {};
        int stepped = 0;

        // Every voice steps on each sample; once one falls idle, that sample completes for all and
        // stepped counts it. Example: a voice idle on the 10th sample of the second run gives
        // stepped = 10, done = 74, and 9 samples of that voice in the run.
        for (; stepped < n && ! anyFinished; ++stepped)
            for (int k = 0; k < count; ++k)
            {
                const float e = env[k].step();
                // The idle voice contributes nothing on its final step, so its produced count
                // trails stepped by one.
                if (env[k].stage == VoiceEnvelope::Idle)
                    finished[k] = anyFinished = true;
                else
                    envelopeRun[k][produced[k]++] = e;
            }

        // Oscillators and fades advance for stepped samples in every lane, also for a voice that
        // fell idle on the last of them; that voice's note is cleared afterwards.
        for (int i = 0; i < stepped; ++i)
        {
            // Levels: the targets unless a ramp ran in some voice at the start of the
            // block; such a voice advances all four, as the one-voice render does.
            V levels = targets;
            if (levelsRamp)
            {
                // Voices that do not ramp keep their targets; a ramping voice takes the next value
                // of each of its four levels, one per sample.
                std::memcpy (levelsNow, levelTargets, sizeof (levelsNow));
                for (int k = 0; k < count; ++k)
                    if (voiceRamps[k])
                        for (int m = 0; m < 4; ++m)
                            levelsNow[4 * k + m] = voices[k]->level[m].next();
                levels = Traits::load (levelsNow);
            }

            // One draw per lane and sample feeds the oscillators, advancing every lane's
            // generator.
            const V o = lanes.next (seeds.draw());

            // Wave fade per lane: while samples remain, current grows by step; then it holds
            // target. Example: current 0, step 0.25, remaining 2 and target 0.5 give 0.25, 0.5,
            // then 0.5.
            const V ramping = fadeRemaining > V (0.0f);
            const V g = select (ramping, fadeCurrent + fadeStep, fadeTarget);
            fadeCurrent = g;
            fadeRemaining = max (fadeRemaining - 1.0f, V (0.0f));

            // The lane products for sample i, stored so that the next pass can sum each voice's
            // four lanes.
            Traits::store (g * o * levels, products[i]);
        }

        // ((t0 + t1) + t2) + t3 per voice and sample, four samples at a time by transposing.
        for (int k = 0; k < count; ++k)
        {
            int i = 0;
            // Four samples at a time: a to d are samples i to i + 3 of voice k, and the shuffles
            // turn them so that t0 to t3 hold lanes 0 to 3 across those samples.
            for (; i + 4 <= produced[k]; i += 4)
            {
                F4 a, b, c, d, e;
                std::memcpy (&a, products[i] + 4 * k, sizeof (F4));
                std::memcpy (&b, products[i + 1] + 4 * k, sizeof (F4));
                std::memcpy (&c, products[i + 2] + 4 * k, sizeof (F4));
                std::memcpy (&d, products[i + 3] + 4 * k, sizeof (F4));
                std::memcpy (&e, envelopeRun[k] + i, sizeof (F4));
                const F4 ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
                const F4 cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
                const F4 t0 = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5), t1 = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
                const F4 t2 = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5), t3 = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
                // Sums, envelope and scale apply in the same order as in the tail below, so a
                // sample's value does not depend on whether it fell in a block of four.
                const F4 sums = (((t0 + t1) + t2) + t3) * e * CorvaneVoice::outputScale;
                std::memcpy (run[k] + i, &sums, sizeof (F4));
            }
            // The leftover samples, or the whole run for a voice with fewer than four.
            for (; i < produced[k]; ++i)
            {
                const float* t = products[i] + 4 * k;
                run[k][i] = (t[0] + t[1] + t[2] + t[3]) * envelopeRun[k][i] * CorvaneVoice::outputScale;
            }
        }

        // Each voice's mono run is added to every channel, voice after voice in group order, so
        // each sample's additions come in a fixed order.
        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* dest = channels[ch] + runStart;
                for (int j = 0; j < produced[k]; ++j)
                    dest[j] += run[k][j];
            }

        // done counts the samples stepped, which every voice still sounding has added to the
        // output.
        done += stepped;
    }

    // Back to the voices.
    Traits::store (fadeCurrent, fadePacked[0]);
    Traits::store (fadeRemaining, fadePacked[3]);

    for (int k = 0; k < count; ++k)
    {
        auto& voice = *voices[k];
        auto* dst = reinterpret_cast<float*> (&voice.bank.getLanes());
        for (int f = 0; f < laneFields; ++f)
            std::memcpy (dst + f * 4, packed + f * N + 4 * k, 4 * sizeof (float));
        voice.waveFade.current = Float4::load (fadePacked[0] + 4 * k);
        voice.waveFade.remaining = Float4::load (fadePacked[3] + 4 * k);
        // get returns the advanced state of voice k, so the voice's generator goes on where the
        // group left it.
        voice.bank.getSeedRef() = seeds.get (k);
        voice.envelope = env[k];
        // A voice whose envelope fell idle in this call has its note cleared after its state is
        // restored.
        if (finished[k])
            voice.clearCurrentNote();
    }

    return done;
}

// Example with Traits8 (2 voices): 3 voices take TwinTraits<Traits8> with one slot empty, and 5
// voices go one step further to 8 slots; with Traits16 (4 voices), 5 to 8 voices take its Twin and
// 2 to 4 stay in one vector.
template <typename Traits>
CORVANE_WIDE_INLINE int VoiceGroupRenderer::renderFitting (CorvaneVoice* const* voices, int count, float* const* channels,
                                                           int numChannels, int startSample, int numSamples) noexcept
{
    // The widest form, up to maxGroup voices, that the group fills more than half of:
    // empty slots cost as much as voices.
    if constexpr (2 * Traits::voices <= maxGroup)
        if (count > Traits::voices)
            return renderFitting<TwinTraits<Traits>> (voices, count, channels, numChannels, startSample, numSamples);
    return renderGroup<Traits> (voices, count, channels, numChannels, startSample, numSamples);
}

// Starts from two Float4 voices and doubles as needed, up to eight Float4 per step.
int VoiceGroupRenderer::renderGroupPortable (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                             int startSample, int numSamples) noexcept
{
    return renderFitting<Voices2> (voices, count, channels, numChannels, startSample, numSamples);
}

#else

int VoiceGroupRenderer::renderGroupPortable (CorvaneVoice* const*, int, float* const*, int, int, int) noexcept { return 0; }

#endif

#if CORVANE_WIDE_VOICES
// Compiled for AVX2; it is meant to run only where isSupported reports avx2.
__attribute__ ((target ("avx2"))) int VoiceGroupRenderer::renderGroupAvx2 (CorvaneVoice* const* voices, int count,
                                                                            float* const* channels, int numChannels,
                                                                            int startSample, int numSamples) noexcept
{
    return renderFitting<Traits8> (voices, count, channels, numChannels, startSample, numSamples);
}

// Needs all three AVX-512 extensions named in the target, the same three that isSupported checks.
__attribute__ ((target ("avx512f,avx512dq,avx512vl"))) int VoiceGroupRenderer::renderGroupAvx512 (
    CorvaneVoice* const* voices, int count, float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    return renderFitting<Traits16> (voices, count, channels, numChannels, startSample, numSamples);
}

#else

int VoiceGroupRenderer::renderGroupAvx2 (CorvaneVoice* const*, int, float* const*, int, int, int) noexcept { return 0; }
int VoiceGroupRenderer::renderGroupAvx512 (CorvaneVoice* const*, int, float* const*, int, int, int) noexcept { return 0; }

#endif

//==============================================================================
bool VoiceGroupRenderer::isSupported (VoicePath path) noexcept
{
    // reference and oneVoice need no special instructions and are always available.
    switch (path)
    {
        case VoicePath::reference:
        case VoicePath::oneVoice:
            return true;
#if CORVANE_WIDE_VOICES
        case VoicePath::avx2:
            // Initialises the processor data that __builtin_cpu_supports reads.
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

// Computed once, on the first call; without AVX2 or AVX-512 it is reference, never oneVoice.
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
    // For a value outside the enum.
    return "?";
}

// Returns the path and a message to print, empty when nothing was asked for. The supported
// callback decides availability, so the choice depends only on what it reports for each path.
VoiceGroupRenderer::Choice VoiceGroupRenderer::choose (const char* value, bool (*supported) (VoicePath))
{
    const VoicePath best = supported (VoicePath::avx512) ? VoicePath::avx512
                         : supported (VoicePath::avx2)   ? VoicePath::avx2
                                                         : VoicePath::reference;
    // An unset or empty value picks the widest supported path without a message.
    if (value == nullptr || *value == 0)
        return { best, {} };

    // Matching ignores surrounding spaces and case: " AVX2 " selects avx2.
    const juce::String name = juce::String (value).trim().toLowerCase();
    // Only these three names are accepted; oneVoice cannot be named here, and any other text is
    // reported as unknown.
    for (auto path : { VoicePath::reference, VoicePath::avx2, VoicePath::avx512 })
    {
        if (name != nameOf (path))
            continue;
        if (supported (path))
            return { path, std::string ("Corvane: voice path ") + nameOf (path) };
        // A known path the processor lacks falls back to the widest supported one, and the message
        // says so.
        return { best, std::string ("Corvane: voice path ") + nameOf (path) + " is not available on this processor; voice path "
                           + nameOf (best) };
    }

    // The message quotes the value as given, before trimming.
    return { best, std::string ("Corvane: unknown voice path \"") + value + "\" in " + environmentVariable
                       + " (reference, avx2 or avx512); voice path " + nameOf (best) };
}

VoicePath VoiceGroupRenderer::defaultPath()
{
    // Read and announced once: every synthesiser of the process uses the same choice.
    static const VoicePath chosen = []
    {
        const auto choice = choose (std::getenv (environmentVariable), &VoiceGroupRenderer::isSupported);
        // Only a non-empty message is printed, to standard error.
        if (! choice.message.empty())
            std::fprintf (stderr, "%s\n", choice.message.c_str());
        return choice.path;
    }();
    return chosen;
}

// Adds numSamples samples from startSample of every voice into buffer. With the oneVoice path,
// without vector extensions or with too many voices, each voice renders itself in turn.
void VoiceGroupRenderer::render (VoicePath path, CorvaneVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer,
                                 int startSample, int numSamples) noexcept
{
    // Up to eight voices per pass on every path (eight Float4, four AVX2 or two AVX-512
    // vectors per step): independent chains that the processor overlaps, and the
    // per-pass work shared by more voices. Wider groups measured slower on every path.
    const int groupSize = (path == VoicePath::oneVoice || ! CORVANE_GROUP_VOICES) ? 1 : maxGroup;
    const auto renderGroupOf = path == VoicePath::avx512 ? &VoiceGroupRenderer::renderGroupAvx512
                             : path == VoicePath::avx2   ? &VoiceGroupRenderer::renderGroupAvx2
                                                         : &VoiceGroupRenderer::renderGroupPortable;
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // The sounding voices, in order: each group's voices add to the output before the
    // next group's, so every output sample sums the voices in the same order.
    constexpr int maxVoices = 64;
    // More voices than the fixed sounding array holds fall back to one voice at a time, idle
    // voices included.
    if (groupSize == 1 || numVoices > maxVoices)
    {
        for (int i = 0; i < numVoices; ++i)
            voices[i]->renderNextBlock (buffer, startSample, numSamples);
        return;
    }

    CorvaneVoice* sounding[maxVoices];
    int numSounding = 0;
    // Voices already idle are skipped on the grouped path.
    for (int i = 0; i < numVoices; ++i)
        if (voices[i]->envelope.stage != VoiceEnvelope::Idle)
            sounding[numSounding++] = voices[i];

    for (int first = 0; first < numSounding; first += groupSize)
    {
        CorvaneVoice* group[maxGroup];
        int count = std::min (groupSize, numSounding - first);
        for (int k = 0; k < count; ++k)
            group[k] = sounding[first + k];

        // beginBlock runs for every voice of the group before any of its samples are rendered.
        for (int k = 0; k < count; ++k)
            group[k]->beginBlock();

        int start = startSample, remaining = numSamples;
        while (remaining > 0 && count > 0)
        {
            // A lone remaining voice finishes the rest of the block through its own render.
            if (count == 1)
            {
                group[0]->renderNextBlock (buffer, start, remaining);
                break;
            }

            // Runs until the end or until a voice falls idle; then the others go on.
            const int used = renderGroupOf (group, count, channels, numChannels, start, remaining);
            start += used;
            remaining -= used;

            // The remaining voices keep their order, so their sums still add in the same order.
            int kept = 0;
            for (int k = 0; k < count; ++k)
                if (group[k]->envelope.stage != VoiceEnvelope::Idle)
                    group[kept++] = group[k];
            count = kept;
        }
    }
}

} // namespace corvane
