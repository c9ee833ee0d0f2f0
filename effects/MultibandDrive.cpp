#include "MultibandDrive.h"

#include "dsp/FastMath.h"
#include "dsp/Float4Lanes.h"

#include <DriveCurvesData.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

namespace corvane
{

namespace
{
    constexpr int resourceBytes = 4 * MultibandDrive::curveEntries * 16 + 16 * 4;

    constexpr float level1Splits[3] = { 861.911f, 3417.64f, 7677.2f };
    constexpr float level2Splits[4][3] = {
        { 63.2444f, 222.978f, 489.2f },
        { 1341.11f, 1926.8f, 2618.98f },
        { 4322.8f, 5334.44f, 6452.58f },
        { 9008.31f, 10445.9f, 11990.0f },
    };

    // Per band: macro weights w1..w4 and the tone low-pass frequency.
    struct BandSpec { float w[4]; float toneHz; };
    constexpr BandSpec bandSpecs[MultibandDrive::numBands] = {
        { { 1.0f, 0.0f, 0.0f, 0.0f }, 180.0f },
        { { 0.7f, 0.0f, 0.0f, 0.0f }, 544.0f },
        { { 0.1f, 0.0f, 0.0f, 0.0f }, 1200.0f },
        { { 0.0f, 0.1f, 0.0f, 0.0f }, 2000.0f },
        { { 0.0f, 1.0f, 0.01f, 0.0f }, 2300.0f },
        { { 0.0f, 0.3f, 0.9f, 0.0f }, 2700.0f },
        { { 0.0f, 0.02f, 1.0f, 0.0f }, 4000.8f },
        { { 0.0f, 0.0f, 0.7f, 0.0f }, 5000.98f },
        { { 0.0f, 0.0f, 0.5f, 0.01f }, 5600.64f },
        { { 0.0f, 0.0f, 0.3f, 0.05f }, 6200.8f },
        { { 0.0f, 0.0f, 0.1f, 0.1f }, 7000.44f },
        { { 0.0f, 0.0f, 0.05f, 0.4f }, 8000.58f },
        { { 0.0f, 0.0f, 0.01f, 0.6f }, 9000.2f },
        { { 0.0f, 0.0f, 0.0f, 0.8f }, 12000.31f },
        { { 0.0f, 0.0f, 0.0f, 0.9f }, 14000.9f },
        { { 0.0f, 0.0f, 0.0f, 0.8f }, 18000.0f },
    };

    // The fixed settings of the design.
    constexpr float fixedTone = 0.5f;
    constexpr float fixedDriveMacros[4] = { 6.7f, 12.7f, 6.3f, 0.0f };
    constexpr float fixedOutputMacros[4] = { -4.75f, -3.75f, -2.1f, 0.0f };
    constexpr float fixedInputTrimDb = 0.0f, fixedOutputTrimDb = 0.0f;
    constexpr float fixedWetScale = 1.0f;
    constexpr float inputOffsetDb = 0.24f;
    constexpr float outputOffsetDb = -14.39999f;
    constexpr float lowBandBoost = 4.0f;

    constexpr float dbToExp = 0.11512925464970228f; // ln 10 / 20

    float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

    /** Group m, lane j belongs to band 4j + m. */
    constexpr int bandOf (int group, int lane) { return 4 * lane + group; }

    Biquad4Coefficients lowPass4 (const float* f, double sr)
    {
        return Biquad4Coefficients::fromDesigns (BiquadDesign::butterworthLowPass (f[0], sr), BiquadDesign::butterworthLowPass (f[1], sr),
                                                 BiquadDesign::butterworthLowPass (f[2], sr), BiquadDesign::butterworthLowPass (f[3], sr));
    }

    Biquad4Coefficients highPass4 (const float* f, double sr)
    {
        return Biquad4Coefficients::fromDesigns (BiquadDesign::butterworthHighPass (f[0], sr), BiquadDesign::butterworthHighPass (f[1], sr),
                                                 BiquadDesign::butterworthHighPass (f[2], sr), BiquadDesign::butterworthHighPass (f[3], sr));
    }

    /** LP (f) + HP (f) of the Linkwitz-Riley pair as one second-order all-pass:
        the Butterworth denominator over its mirror image. */
    BiquadDesign allPassOf (double frequency, double sr)
    {
        const auto d = BiquadDesign::butterworthLowPass (frequency, sr);
        BiquadDesign ap;
        ap.b0 = d.a2;
        ap.b1 = d.a1;
        ap.b2 = 1.0;
        ap.a1 = d.a1;
        ap.a2 = d.a2;
        return ap;
    }

    /** { LP (f), HP (f), LP (f), HP (f) } */
    Biquad4Coefficients lowHighPair (float f, double sr)
    {
        const auto lp = BiquadDesign::butterworthLowPass (f, sr);
        const auto hp = BiquadDesign::butterworthHighPass (f, sr);
        return Biquad4Coefficients::fromDesigns (lp, hp, lp, hp);
    }
}

//==============================================================================
namespace
{
    std::mutex curveMutex;
    std::weak_ptr<const void> curveCache;
}

std::shared_ptr<const MultibandDrive::CurveTables> MultibandDrive::acquireCurves()
{
    // Inflating and adjusting 4 MB of curves is most of a drive's construction, and
    // hosts build many instances: the first builds them, the others share them, and
    // the last to go frees them.
    const std::lock_guard<std::mutex> lock (curveMutex);
    if (auto existing = std::static_pointer_cast<const CurveTables> (curveCache.lock()))
        return existing;

    auto fresh = std::make_shared<CurveTables>();
    {
        std::vector<Float4> interleaved;
        fresh->loaded = loadCurves (interleaved, fresh->trims);
        findFlatEnds (interleaved, fresh->flatFrom);
        packCurves (interleaved, *fresh);
    }
    std::shared_ptr<const CurveTables> shared = std::move (fresh);
    curveCache = shared;
    return shared;
}

long MultibandDrive::curveTableUsers()
{
    const std::lock_guard<std::mutex> lock (curveMutex);
    return curveCache.use_count();
}

MultibandDrive::MultibandDrive()
    : curves (acquireCurves()),
      table (curves->values.data()),
      trims (curves->trims)
{
    for (int m = 0; m < 4; ++m)
    {
        for (int k = 0; k < 4; ++k)
            weights[m][k] = Float4 (bandSpecs[bandOf (m, 0)].w[k], bandSpecs[bandOf (m, 1)].w[k],
                                    bandSpecs[bandOf (m, 2)].w[k], bandSpecs[bandOf (m, 3)].w[k]);
        // Bands 0 and 1 (lane 0 of groups 0 and 1) get the low-band boost.
        boost[m] = Float4 (m < 2 ? lowBandBoost : 1.0f, 1.0f, 1.0f, 1.0f);
    }

    for (int m = 0; m < 4; ++m)
    {
        coefficients.flatFrom[m] = curves->flatFrom[m];
        for (int j = 0; j < 4; ++j)
            coefficients.curveStart[m][j] = curves->start[m][j];
    }

    useAvx2 = wideStereoSupported();
    design (44100.0f);
    updateBandGains();
}

bool MultibandDrive::loadCurves (std::vector<Float4>& curves, Float4 (&trims)[4])
{
    curves.assign ((size_t) 4 * curveEntries, Float4 (0.0f));
    bool loaded = false;
    std::vector<char> raw ((size_t) resourceBytes);
    {
        auto* source = new juce::MemoryInputStream (CorvaneDriveCurvesData::DriveCurves_bin,
                                                    (size_t) CorvaneDriveCurvesData::DriveCurves_binSize, false);
        juce::GZIPDecompressorInputStream in (source, true, juce::GZIPDecompressorInputStream::zlibFormat);
        int got = 0;
        while (got < resourceBytes)
        {
            const int n = in.read (raw.data() + got, resourceBytes - got);
            if (n <= 0)
                break;
            got += n;
        }
        loaded = (got == resourceBytes);
    }

    if (! loaded)
    {
        // A broken resource leaves flat-zero curves: the wet signal is silent.
        for (auto& t : trims)
            t = Float4 (0.0f);
        return false;
    }

    std::memcpy (curves.data(), raw.data(), (size_t) 4 * curveEntries * sizeof (Float4));
    float rawTrims[16];
    std::memcpy (rawTrims, raw.data() + (size_t) 4 * curveEntries * sizeof (Float4), sizeof (rawTrims));
    for (int m = 0; m < 4; ++m)
        trims[m] = Float4 (rawTrims[4 * m] * 0.12f, rawTrims[4 * m + 1] * 0.12f, rawTrims[4 * m + 2] * 0.12f, rawTrims[4 * m + 3] * 0.12f);

    // Straight starts: in every lane up to entry 150; in lane 0 (the four lowest bands)
    // longer ones, up to entries 30000, 20000, 5000 and 1000.
    float* data = reinterpret_cast<float*> (curves.data());
    const auto straighten = [data] (int table, int lane, int upTo) {
        float* t = data + (size_t) table * curveEntries * 4;
        const float end = t[(size_t) upTo * 4 + (size_t) lane];
        for (int n = 0; n < upTo; ++n)
            t[(size_t) n * 4 + (size_t) lane] = (float) n * end / (float) upTo;
    };
    for (int table = 0; table < 4; ++table)
        for (int lane = 0; lane < 4; ++lane)
            straighten (table, lane, 150);
    const int lowBandStarts[4] = { 30000, 20000, 5000, 1000 };
    for (int table = 0; table < 4; ++table)
        straighten (table, 0, lowBandStarts[table]);
    return true;
}

void MultibandDrive::findFlatEnds (const std::vector<Float4>& curves, Float4 (&flatFrom)[4]) noexcept
{
    const float* data = reinterpret_cast<const float*> (curves.data());
    for (int table = 0; table < 4; ++table)
    {
        float from[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float* t = data + (size_t) table * curveEntries * 4 + (size_t) lane;
            int e = lastCurveEntry;
            while (e > 0 && t[(size_t) (e - 1) * 4] == t[(size_t) lastCurveEntry * 4])
                --e;
            from[lane] = (float) e;
        }
        flatFrom[table] = Float4 (from[0], from[1], from[2], from[3]);
    }
}

void MultibandDrive::packCurves (const std::vector<Float4>& curves, CurveTables& c)
{
    constexpr int line = 16; // floats in a 64-byte cache line
    const float* data = reinterpret_cast<const float*> (curves.data());
    size_t total = 0;
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < 4; ++j)
        {
            c.start[m][j] = (int32_t) total;
            const size_t entries = (size_t) c.flatFrom[m][j] + 1;
            total += (entries + line - 1) / line * line;
        }

    c.values.assign (total, 0.0f);
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < 4; ++j)
        {
            const float* t = data + (size_t) m * curveEntries * 4 + (size_t) j;
            float* out = c.values.data() + c.start[m][j];
            const int last = (int) c.flatFrom[m][j];
            for (int e = 0; e <= last; ++e)
                out[e] = t[(size_t) e * 4];
        }
}

void MultibandDrive::design (float sampleRate)
{
    const double sr = sampleRate;
    const auto section = [] (const Biquad4Coefficients& c) {
        return SectionCoefficients { -c.a1, -c.a2, c.b0, c.b1 / c.b0 };
    };
    const auto allPass = [] (const Biquad4Coefficients& c) { return AllPassCoefficients { c.a1, c.a2 }; };

    auto& k = coefficients;
    k.sections[l1a] = section (lowHighPair (level1Splits[0], sr));
    k.sections[l1b] = section (lowHighPair (level1Splits[1], sr));
    k.sections[l1c] = section (lowHighPair (level1Splits[2], sr));

    float f[3][4];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            f[k][j] = level2Splits[j][k];
    const auto lp1c = lowPass4 (f[0], sr), hp1c = highPass4 (f[0], sr);
    const auto lp2c = lowPass4 (f[1], sr), hp2c = highPass4 (f[1], sr);
    const auto lp3c = lowPass4 (f[2], sr), hp3c = highPass4 (f[2], sr);
    const auto ap2c = Biquad4Coefficients::fromDesigns (allPassOf (f[1][0], sr), allPassOf (f[1][1], sr),
                                                        allPassOf (f[1][2], sr), allPassOf (f[1][3], sr));
    const auto ap3c = Biquad4Coefficients::fromDesigns (allPassOf (f[2][0], sr), allPassOf (f[2][1], sr),
                                                        allPassOf (f[2][2], sr), allPassOf (f[2][3], sr));

    // Each level-2 tree shifts the phase of its A-band by the all-passes of its own three
    // frequencies. Without the other trees' all-passes as well, neighbouring A-bands meet out
    // of phase at the level-1 crossovers and the dry sum dips by up to 2.6 dB there; with
    // them every A-band carries the same all-pass response and the dry sum stays flat.
    Biquad4Coefficients phaseMatch[9];
    for (int r = 1; r <= 3; ++r)
        for (int k = 0; k < 3; ++k)
            phaseMatch[(r - 1) * 3 + k] = Biquad4Coefficients::fromDesigns (
                allPassOf (level2Splits[(0 + r) % 4][k], sr), allPassOf (level2Splits[(1 + r) % 4][k], sr),
                allPassOf (level2Splits[(2 + r) % 4][k], sr), allPassOf (level2Splits[(3 + r) % 4][k], sr));

    Biquad4Coefficients tone[4];
    for (int m = 0; m < 4; ++m)
    {
        const float toneHz[4] = { bandSpecs[bandOf (m, 0)].toneHz, bandSpecs[bandOf (m, 1)].toneHz,
                                  bandSpecs[bandOf (m, 2)].toneHz, bandSpecs[bandOf (m, 3)].toneHz };
        tone[m] = lowPass4 (toneHz, sr);
    }

    // The DC high-pass: designed in double precision, stored as floats.
    const auto dc = BiquadDesign::butterworthHighPass (10.0, sr);
    dcB0 = (float) dc.b0;
    dcB1 = (float) dc.b1;
    dcB2 = (float) dc.b2;
    dcA1 = (float) dc.a1;
    dcA2 = (float) dc.a2;

    k.sections[lp1] = section (lp1c);
    k.sections[hp1] = section (hp1c);
    k.sections[lp2] = section (lp2c);
    k.sections[hp2] = section (hp2c);
    k.sections[lp3] = section (lp3c);
    k.sections[hp3] = section (hp3c);
    for (int i = 0; i < 9; ++i)
        k.allPasses[i] = allPass (phaseMatch[i]);
    k.allPasses[ap2] = allPass (ap2c);
    k.allPasses[ap3] = allPass (ap3c);
    for (int m = 0; m < 4; ++m)
        k.tones[m] = ToneCoefficients { tone[m].b0, tone[m].a1, tone[m].a2 };

    reset();
}

void MultibandDrive::clearChannel (int channel) noexcept
{
    for (auto& st : states)
        st[channel] = Float4 (0.0f);
    dcS1[channel] = dcS2[channel] = 0.0f;
}

void MultibandDrive::reset() noexcept
{
    for (int c = 0; c < numChannels; ++c)
        clearChannel (c);
    silent = true;
}

void MultibandDrive::prepare (float sampleRate)
{
    design (sampleRate);

    tone.snap();
    for (int i = 0; i < 4; ++i)
    {
        driveMacro[i].snap();
        outputMacro[i].snap();
    }
    inputTrim.snap();
    outputTrim.snap();
    amount.snap();
    wetScale.snap();

    tone.setTarget (fixedTone);
    for (int i = 0; i < 4; ++i)
    {
        driveMacro[i].setTarget (fixedDriveMacros[i]);
        outputMacro[i].setTarget (fixedOutputMacros[i]);
    }
    inputTrim.setTarget (dbToGain (fixedInputTrimDb));
    outputTrim.setTarget (dbToGain (fixedOutputTrimDb));
    wetScale.setTarget (fixedWetScale);
    gainsNeedUpdate = true;
    rampsIdle = false;
}

void MultibandDrive::setAmount (float newAmount, int blockLength)
{
    for (auto* r : { &tone, &driveMacro[0], &driveMacro[1], &driveMacro[2], &driveMacro[3], &outputMacro[0], &outputMacro[1],
                     &outputMacro[2], &outputMacro[3], &inputTrim, &outputTrim, &amount, &wetScale })
        r->setRampLength (blockLength);

    amount.setTarget (newAmount);
    if (anyRamping())
        rampsIdle = false;
}

bool MultibandDrive::anyRamping() const noexcept
{
    bool r = tone.isRamping() || inputTrim.isRamping() || outputTrim.isRamping() || amount.isRamping() || wetScale.isRamping();
    for (int i = 0; i < 4; ++i)
        r = r || driveMacro[i].isRamping() || outputMacro[i].isRamping();
    return r;
}

void MultibandDrive::updateBandGains() noexcept
{
    const float M[4] = { driveMacro[0].getCurrent(), driveMacro[1].getCurrent(), driveMacro[2].getCurrent(), driveMacro[3].getCurrent() };
    const float O[4] = { outputMacro[0].getCurrent(), outputMacro[1].getCurrent(), outputMacro[2].getCurrent(), outputMacro[3].getCurrent() };
    const Float4 inTrim (inputTrimNow);

    for (int m = 0; m < 4; ++m)
    {
        Float4 d (0.0f), o (0.0f);
        for (int k = 0; k < 4; ++k)
        {
            d = d + weights[m][k] * M[k];
            o = o + weights[m][k] * O[k];
        }
        inputGain[m] = inTrim * fastmath::exp ((d - trims[m] + inputOffsetDb) * dbToExp);
        outputGain[m] = fastmath::exp ((o + trims[m] - 0.4f * d + outputOffsetDb) * dbToExp) * boost[m];
    }
}

void MultibandDrive::advanceSettings() noexcept
{
    {
        bool moving = tone.isRamping() || inputTrim.isRamping() || outputTrim.isRamping() || amount.isRamping() || wetScale.isRamping();
        for (int i = 0; i < 4; ++i)
            moving = moving || driveMacro[i].isRamping() || outputMacro[i].isRamping();

        toneNow = tone.next();
        for (int i = 0; i < 4; ++i)
        {
            driveMacro[i].next();
            outputMacro[i].next();
        }
        inputTrimNow = inputTrim.next();
        outputTrimNow = outputTrim.next();
        const float a = amount.next();
        amountWetNow = a * wetScale.next();

        // The gains only change while a ramp moves, and once more when it lands on its target.
        if (moving || gainsNeedUpdate)
        {
            updateBandGains();
            gainsNeedUpdate = moving;
        }
        rampsIdle = ! moving && ! gainsNeedUpdate && ! anyRamping();
    }
}

void MultibandDrive::skipSilence (int numSamples) noexcept
{
    for (int n = 0; n < numSamples && ! rampsIdle; ++n)
        advanceSettings();
}

//==============================================================================
#if defined(__GNUC__) || defined(__clang__)
 #define CORVANE_DRIVE_INLINE inline __attribute__ ((always_inline))
#else
 #define CORVANE_DRIVE_INLINE inline
#endif

namespace
{
    /** The kernel's vector operations on one channel: four lanes, the state of the
        channel at hand. */
    struct Ops4
    {
        using V = Float4;
        static CORVANE_DRIVE_INLINE V load (const Float4* p) noexcept { return *p; }
        static CORVANE_DRIVE_INLINE void store (Float4* p, V v) noexcept { *p = v; }
        static CORVANE_DRIVE_INLINE V coefficient (const Float4& c) noexcept { return c; }
        template <int L> static CORVANE_DRIVE_INLINE V broadcast (V a) noexcept { return lanes::broadcast<L> (a); }
        template <int A, int B, int C, int D> static CORVANE_DRIVE_INLINE V shuffle (V a) noexcept { return lanes::shuffle<A, B, C, D> (a); }
        template <int A, int B, int C, int D> static CORVANE_DRIVE_INLINE V shuffle2 (V a, V c) noexcept { return lanes::shuffle2<A, B, C, D> (a, c); }
        static CORVANE_DRIVE_INLINE V abs (V a) noexcept { return corvane::abs (a); }
        static CORVANE_DRIVE_INLINE V min (V a, V b) noexcept { return corvane::min (a, b); }

        /** Lane j of the result: entry index[j] of the curve starting at start[j]. */
        static CORVANE_DRIVE_INLINE V gather (const float* table, const int32_t* start, V index) noexcept
        {
            alignas (16) int i[4];
            lanes::toInts (index, i);
            return Float4 (table[start[0] + i[0]], table[start[1] + i[1]], table[start[2] + i[2]], table[start[3] + i[3]]);
        }
    };
}

/** One sample of the drive's filters and shaping: the level-1 tree, the phase match, the
    level-2 tree and, per band group, the curve, the tone and the wet and dry sums. The
    same operations lane for lane on four lanes (one channel) or eight (both). Once the
    settings rest, the piece functions run each filter over a whole piece before the next,
    its states and coefficients held in registers: every sample meets the same operations
    in the same order, so the results are the same to the bit. */
template <typename O>
struct DriveKernel
{
    using V = typename O::V;

    const MultibandDrive::Coefficients& k;
    Float4* st; // state 0 of the first channel processed; state i is st[2 i]

    /** The arithmetic of one direct-form II section with b2 = b0, on its two states. */
    struct SectionStep
    {
        V negA1, negA2, b0, b1OverB0;

        CORVANE_DRIVE_INLINE explicit SectionStep (const MultibandDrive::SectionCoefficients& c) noexcept
            : negA1 (O::coefficient (c.negA1)), negA2 (O::coefficient (c.negA2)), b0 (O::coefficient (c.b0)),
              b1OverB0 (O::coefficient (c.b1OverB0))
        {
        }

        CORVANE_DRIVE_INLINE V operator() (V x, V& w1, V& w2) const noexcept
        {
            const V w = x + negA1 * w1 + negA2 * w2;
            const V y = b0 * (w + b1OverB0 * w1 + w2);
            w2 = w1;
            w1 = w;
            return y;
        }
    };

    /** The arithmetic of one second-order all-pass (transposed direct form II). */
    struct AllPassStep
    {
        V a1, a2;

        CORVANE_DRIVE_INLINE explicit AllPassStep (const MultibandDrive::AllPassCoefficients& c) noexcept
            : a1 (O::coefficient (c.a1)), a2 (O::coefficient (c.a2))
        {
        }

        CORVANE_DRIVE_INLINE V operator() (V x, V& s1, V& s2) const noexcept
        {
            const V y = a2 * x + s1;
            s1 = a1 * x - a1 * y + s2; // as the general form (b1 = a1), to the bit
            s2 = x - a2 * y;
            return y;
        }
    };

    /** The arithmetic of one tone low-pass (transposed direct form II, b1 = 2 b0, b2 = b0). */
    struct ToneStep
    {
        V b0, a1, a2;

        CORVANE_DRIVE_INLINE explicit ToneStep (const MultibandDrive::ToneCoefficients& c) noexcept
            : b0 (O::coefficient (c.b0)), a1 (O::coefficient (c.a1)), a2 (O::coefficient (c.a2))
        {
        }

        CORVANE_DRIVE_INLINE V operator() (V x, V& s1, V& s2) const noexcept
        {
            const V bx = b0 * x;
            const V y = bx + s1;
            s1 = (bx + bx) - a1 * y + s2;
            s2 = bx - a2 * y;
            return y;
        }
    };

    CORVANE_DRIVE_INLINE V load (int i) const noexcept { return O::load (st + 2 * i); }
    CORVANE_DRIVE_INLINE void store (int i, V v) const noexcept { O::store (st + 2 * i, v); }

    CORVANE_DRIVE_INLINE V section (const MultibandDrive::SectionCoefficients& c, int i, V x) const noexcept
    {
        V w1 = load (i), w2 = load (i + 1);
        const V y = SectionStep (c) (x, w1, w2);
        store (i + 1, w2);
        store (i, w1);
        return y;
    }

    /** Linkwitz-Riley pair p: states 4p to 4p + 3. */
    CORVANE_DRIVE_INLINE V pair (int set, int p, V x) const noexcept
    {
        const auto& c = k.sections[set];
        return section (c, 4 * p + 2, section (c, 4 * p, x));
    }

    CORVANE_DRIVE_INLINE V allPass (int set, int i, V x) const noexcept
    {
        V s1 = load (i), s2 = load (i + 1);
        const V y = AllPassStep (k.allPasses[set]) (x, s1, s2);
        store (i, s1);
        store (i + 1, s2);
        return y;
    }

    CORVANE_DRIVE_INLINE V tone (int m, int i, V x) const noexcept
    {
        V s1 = load (i), s2 = load (i + 1);
        const V y = ToneStep (k.tones[m]) (x, s1, s2);
        store (i, s1);
        store (i + 1, s2);
        return y;
    }

    enum { l1a = MultibandDrive::l1a, l1b = MultibandDrive::l1b, l1c = MultibandDrive::l1c, lp1 = MultibandDrive::lp1,
           hp1 = MultibandDrive::hp1, lp2 = MultibandDrive::lp2, hp2 = MultibandDrive::hp2, lp3 = MultibandDrive::lp3,
           hp3 = MultibandDrive::hp3, ap2 = MultibandDrive::ap2, ap3 = MultibandDrive::ap3 };

    /** x: the channel sample in every lane of its channel. */
    CORVANE_DRIVE_INLINE void run (V x, const Float4 (&inputGain)[4], const Float4 (&outputGain)[4], float toneNow,
                                   const float* table, V& wet, V& dry) const noexcept
    {
        level2 (phaseMatch (level1 (x)), inputGain, outputGain, toneNow, table, wet, dry);
    }

    /** The level-1 outputs { A0, A1, A2, A3 } from s3 and s4 (see level1). */
    static CORVANE_DRIVE_INLINE V level1Bands (V s3, V s4) noexcept
    {
        const V sums = O::template shuffle<0, 2, 0, 2> (s3) + O::template shuffle<1, 3, 1, 3> (s3);
        return O::template shuffle2<0, 1, 0, 1> (sums, s4); // { A0, A1, A2, A3 }
    }

    /** The level-1 tree: { A0, A1, A2, A3 }. */
    CORVANE_DRIVE_INLINE V level1 (V x) const noexcept
    {
        // Level 1: one input, so the parallel filters share vectors: { LP1, HP1 }, then
        // { LP2, HP2 } of each, then { LP3, HP3 } of three signals.
        const V s1 = pair (l1a, 0, x);                                              // { lp1, hp1, lp1, hp1 }
        const V s2 = pair (l1b, 1, O::template shuffle<0, 0, 1, 1> (s1));           // { LP2 lp1, HP2 lp1, LP2 hp1, HP2 hp1 }
        const V allPass2 = O::template broadcast<0> (s2) + O::template broadcast<1> (s2);
        const V s3 = pair (l1c, 2, O::template shuffle2<0, 0, 2, 2> (allPass2, s2)); // { LP3 ap2, HP3 ap2, LP3 mid, HP3 mid }
        const V s4 = pair (l1c, 3, O::template broadcast<3> (s2));                  // { LP3 high2, HP3 high2, .. }
        return level1Bands (s3, s4);
    }

    /** Every A-band through the level-2 all-passes of the other A-bands. */
    CORVANE_DRIVE_INLINE V phaseMatch (V aBands) const noexcept
    {
        for (int i = 0; i < 9; ++i)
            aBands = allPass (i, 40 + 2 * i, aBands);
        return aBands;
    }

    /** The level-2 trees and, per band group, the curve, the tone and the sums. */
    CORVANE_DRIVE_INLINE void level2 (V aBands, const Float4 (&inputGain)[4], const Float4 (&outputGain)[4], float toneNow,
                                      const float* table, V& wet, V& dry) const noexcept
    {
        // Level 2: four trees side by side, lane j splitting A-band j.
        const V low1 = pair (lp1, 4, aBands);
        const V high1 = pair (hp1, 5, aBands);
        const V allPassed2 = allPass (ap2, 58, low1);
        const V mid = pair (lp2, 6, high1);
        const V high2 = pair (hp2, 7, high1);
        const V bands[4] = { allPass (ap3, 60, allPassed2), allPass (ap3, 62, mid), pair (lp3, 8, high2), pair (hp3, 9, high2) };

        wet = V (0.0f);
        dry = V (0.0f);
        for (int m = 0; m < 4; ++m)
        {
            const ToneStep toneStep (k.tones[m]);
            V s1 = load (64 + 2 * m), s2 = load (65 + 2 * m);
            shapeBand (m, bands[m], inputGain, outputGain, toneNow, table, toneStep, s1, s2, wet, dry);
            store (64 + 2 * m, s1);
            store (65 + 2 * m, s2);
        }
    }

    /** Band group m of one sample: the curve, the tone (on states s1 and s2) and the sums. */
    CORVANE_DRIVE_INLINE void shapeBand (int m, V band, const Float4 (&inputGain)[4], const Float4 (&outputGain)[4],
                                         float toneNow, const float* table, const ToneStep& toneStep, V& s1, V& s2, V& wet,
                                         V& dry) const noexcept
    {
        const V toneMix (toneNow), dryMix (1.0f - toneNow);
        const V maxFinite (FLT_MAX), one (1.0f), signBit (-0.0f);
        const V z = band * O::coefficient (inputGain[m]);
        const V magnitude = O::abs (z);

        // Any infinite or NaN input silences its channel's whole group rather than read
        // out of range (the index of such a lane is the last entry's, never beyond).
        V finite = magnitude <= maxFinite;
        finite = finite & O::template shuffle<1, 0, 3, 2> (finite);
        finite = finite & O::template shuffle<2, 3, 0, 1> (finite);
        const V v = O::gather (table, k.curveStart[m],
                               O::min (O::min (magnitude, one) * (float) MultibandDrive::lastCurveEntry,
                                       O::coefficient (k.flatFrom[m])));
        const V shaped = (v | (z & signBit)) & finite;

        const V lp = toneStep (shaped, s1, s2);
        wet = wet + (dryMix * shaped + toneMix * lp) * O::coefficient (outputGain[m]);
        dry = dry + band;
    }

    //==============================================================================
    /** Pair p of the set over a piece: out[n] from in[n] (they may be the same). */
    CORVANE_DRIVE_INLINE void pairPiece (int set, int p, const V* in, V* out, int length) const noexcept
    {
        const SectionStep step (k.sections[set]);
        const int i = 4 * p;
        V a1 = load (i), a2 = load (i + 1), b1 = load (i + 2), b2 = load (i + 3);
        for (int n = 0; n < length; ++n)
            out[n] = step (step (in[n], a1, a2), b1, b2);
        store (i, a1);
        store (i + 1, a2);
        store (i + 2, b1);
        store (i + 3, b2);
    }

    /** Three all-passes in series over a piece in place: sets first to first + 2, their
        states from state i on. */
    CORVANE_DRIVE_INLINE void threeAllPassesPiece (int first, int i, V* x, int length) const noexcept
    {
        const AllPassStep f (k.allPasses[first]), g (k.allPasses[first + 1]), h (k.allPasses[first + 2]);
        V f1 = load (i), f2 = load (i + 1), g1 = load (i + 2), g2 = load (i + 3), h1 = load (i + 4), h2 = load (i + 5);
        for (int n = 0; n < length; ++n)
            x[n] = h (g (f (x[n], f1, f2), g1, g2), h1, h2);
        store (i, f1);
        store (i + 1, f2);
        store (i + 2, g1);
        store (i + 3, g2);
        store (i + 4, h1);
        store (i + 5, h2);
    }

    /** One all-pass over a piece: out[n] from in[n] (they may be the same). */
    CORVANE_DRIVE_INLINE void allPassPiece (int set, int i, const V* in, V* out, int length) const noexcept
    {
        const AllPassStep f (k.allPasses[set]);
        V s1 = load (i), s2 = load (i + 1);
        for (int n = 0; n < length; ++n)
            out[n] = f (in[n], s1, s2);
        store (i, s1);
        store (i + 1, s2);
    }

    /** level1 and then phaseMatch of every sample of a piece, in place. */
    CORVANE_DRIVE_INLINE void level1Piece (V* x, int length) const noexcept
    {
        pairPiece (l1a, 0, x, x, length);
        {
            const SectionStep step (k.sections[l1b]);
            V a1 = load (4), a2 = load (5), b1 = load (6), b2 = load (7);
            for (int n = 0; n < length; ++n)
                x[n] = step (step (O::template shuffle<0, 0, 1, 1> (x[n]), a1, a2), b1, b2);
            store (4, a1);
            store (5, a2);
            store (6, b1);
            store (7, b2);
        }
        {
            // The two l1c pairs share their coefficients.
            const SectionStep step (k.sections[l1c]);
            V a1 = load (8), a2 = load (9), b1 = load (10), b2 = load (11);
            V c1 = load (12), c2 = load (13), d1 = load (14), d2 = load (15);
            for (int n = 0; n < length; ++n)
            {
                const V s2 = x[n];
                const V allPass2 = O::template broadcast<0> (s2) + O::template broadcast<1> (s2);
                const V s3 = step (step (O::template shuffle2<0, 0, 2, 2> (allPass2, s2), a1, a2), b1, b2);
                const V s4 = step (step (O::template broadcast<3> (s2), c1, c2), d1, d2);
                x[n] = level1Bands (s3, s4);
            }
            store (8, a1);
            store (9, a2);
            store (10, b1);
            store (11, b2);
            store (12, c1);
            store (13, c2);
            store (14, d1);
            store (15, d2);
        }
        for (int i = 0; i < 9; i += 3)
            threeAllPassesPiece (i, 40 + 2 * i, x, length);
    }

    /** level2 of every sample of a piece (its A-bands in aBands, which it overwrites):
        wet[n] and dry[n] as level2 gives them. */
    CORVANE_DRIVE_INLINE void level2Piece (V* aBands, const Float4 (&inputGain)[4], const Float4 (&outputGain)[4], float toneNow,
                                           const float* table, V* wet, V* dry, int length) const noexcept
    {
        constexpr int most = MultibandDrive::stagePiece;
        V high[most], mid[most], third[most];
        V* const low = aBands;

        pairPiece (hp1, 5, aBands, high, length);
        pairPiece (lp1, 4, aBands, low, length);
        allPassPiece (ap2, 58, low, low, length);
        allPassPiece (ap3, 60, low, low, length);        // band group 0
        pairPiece (lp2, 6, high, mid, length);
        allPassPiece (ap3, 62, mid, mid, length);        // band group 1
        pairPiece (hp2, 7, high, high, length);
        pairPiece (lp3, 8, high, third, length);         // band group 2
        pairPiece (hp3, 9, high, high, length);          // band group 3
        const V* const bands[4] = { low, mid, third, high };

        for (int n = 0; n < length; ++n)
            wet[n] = dry[n] = V (0.0f);
        for (int m = 0; m < 4; ++m)
        {
            const ToneStep toneStep (k.tones[m]);
            V s1 = load (64 + 2 * m), s2 = load (65 + 2 * m);
            const V* band = bands[m];
            for (int n = 0; n < length; ++n)
                shapeBand (m, band[n], inputGain, outputGain, toneNow, table, toneStep, s1, s2, wet[n], dry[n]);
            store (64 + 2 * m, s1);
            store (65 + 2 * m, s2);
        }
    }
};


float MultibandDrive::finish (float s, int channel) noexcept
{
    // 10 Hz DC high-pass (transposed direct form II) with tiny values flushed to zero.
    float y = dcB0 * s + dcS1[channel];
    if (y > -1e-8f && y < 1e-8f)
    {
        y = 0.0f;
        // The flushed output feeds the recursion: on silent input that alone can keep the
        // filter swinging forever, an 8 Hz cycle about -110 dBFS that nudges itself at every
        // zero crossing (where it flushes). With silent input at a crossing whose other state
        // is within a few flush levels too, the filter holds no more than such a cycle (an
        // 8 Hz swing below -88 dBFS at 48 kHz, -75 dBFS at 192 kHz), so it is cleared. While
        // anything comes in, nothing changes.
        if (s == 0.0f && dcS2[channel] > -4e-8f && dcS2[channel] < 4e-8f)
        {
            dcS1[channel] = dcS2[channel] = 0.0f;
            return 0.0f;
        }
    }
    dcS1[channel] = dcB1 * s - dcA1 * y + dcS2[channel];
    dcS2[channel] = dcB2 * s - dcA2 * y;

    if (! std::isfinite (y))
    {
        // A non-finite input has silenced the shaped bands but poisoned this channel's
        // filters: clear them, so that the next finite samples play as if nothing had
        // come before.
        clearChannel (channel);
        return 0.0f;
    }
    return y;
}

float MultibandDrive::process (float sample, int channel) noexcept
{
    // Once per sample, before the first channel: advance the settings (nothing to do
    // once every ramp has landed and the gains have followed).
    if (channel <= 0 && ! rampsIdle)
        advanceSettings();

    const int c = channel > 0 ? 1 : 0;
    const DriveKernel<Ops4> kernel { coefficients, &states[0][c] };
    Float4 wet, dry;
    kernel.run (Float4 (sample), inputGain, outputGain, toneNow, table, wet, dry);
    return finish (outputTrimNow * amountWetNow * lanes::sum (wet) + (1.0f - amountWetNow) * lanes::sum (dry), c);
}

namespace
{
    /** Whether a stage-by-stage run can take a piece: far below any level at which the
        filters could overflow, so that no output turns non-finite (which would clear the
        channel's filters from that sample on). NaN fails too. */
    CORVANE_DRIVE_INLINE bool modest (const float* x, int numSamples) noexcept
    {
        bool ok = true;
        for (int n = 0; n < numSamples; ++n)
            ok = ok & (std::abs (x[n]) <= 1.0e20f);
        return ok;
    }

}

void MultibandDrive::processPortable (float* const* channelData, int numChannelsUsed, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += stagePiece)
    {
        const int length = std::min ((int) stagePiece, numSamples - start);
        bool staged = rampsIdle;
        for (int c = 0; c < numChannelsUsed; ++c)
            staged = staged && modest (channelData[c] + start, length);

        if (staged)
        {
            for (int c = 0; c < numChannelsUsed; ++c)
            {
                float* x = channelData[c] + start;
                const DriveKernel<Ops4> kernel { coefficients, &states[0][c] };
                // With four lanes the filters in turn, a sample at a time, cost fewer
                // instructions than filter by filter over the piece: two-operand SSE2 spends
                // what the piece saves on register copies. The level-1 trees still go first.
                Float4 aBands[stagePiece];
                for (int n = 0; n < length; ++n)
                    aBands[n] = kernel.level1 (Float4 (x[n]));
                for (int n = 0; n < length; ++n)
                    aBands[n] = kernel.phaseMatch (aBands[n]);
                for (int n = 0; n < length; ++n)
                {
                    Float4 wet, dry;
                    kernel.level2 (aBands[n], inputGain, outputGain, toneNow, table, wet, dry);
                    x[n] = finish (outputTrimNow * amountWetNow * lanes::sum (wet) + (1.0f - amountWetNow) * lanes::sum (dry), c);
                }
            }
            continue;
        }

        for (int n = start; n < start + length; ++n)
        {
            if (! rampsIdle)
                advanceSettings();
            for (int c = 0; c < numChannelsUsed; ++c)
            {
                const DriveKernel<Ops4> kernel { coefficients, &states[0][c] };
                Float4 wet, dry;
                kernel.run (Float4 (channelData[c][n]), inputGain, outputGain, toneNow, table, wet, dry);
                channelData[c][n] = finish (outputTrimNow * amountWetNow * lanes::sum (wet) + (1.0f - amountWetNow) * lanes::sum (dry), c);
            }
        }
    }
}

void MultibandDrive::process (float* const* channelData, int numChannelsGiven, int numSamples) noexcept
{
    const int used = std::min (numChannelsGiven, (int) numChannels);
    if (used == 2 && useAvx2)
        processStereoAvx2 (channelData[0], channelData[1], numSamples);
    else
        processPortable (channelData, used, numSamples);
}

//==============================================================================
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// The eight-lane operations use the compiler's generic vector types, so that they hold
// no instruction-set choice of their own: inlined into processStereoAvx2, and only there,
// they compile to AVX2, and nothing built for AVX2 is shared with the rest of the program.
 // The eight-lane helpers are always inlined: no calls pass wide vectors.
 #pragma GCC diagnostic ignored "-Wpsabi"

 #include <immintrin.h>

namespace
{
    typedef float F8 __attribute__ ((vector_size (32)));
    typedef int32_t I8 __attribute__ ((vector_size (32)));
    typedef float F4v __attribute__ ((vector_size (16)));

    /** Not forced inline: the kernel around it is inlined into the AVX2 entry point first,
        and then it (a function built for AVX2 cannot be forced into one built without).
        The vectors go by reference, as no wide vector may be passed by value between the two. */
    __attribute__ ((target ("avx2"))) inline void gatherLanes (const float* table, const int32_t* start, const F8& index,
                                                               F8& result) noexcept
    {
        const __m256i entry = _mm256_cvttps_epi32 ((__m256) index);
        const __m256i i = _mm256_add_epi32 (entry, _mm256_broadcastsi128_si256 (_mm_load_si128 (reinterpret_cast<const __m128i*> (start))));
        result = (F8) _mm256_i32gather_ps (table, i, 4);
    }

    /** Both channels in one vector: lanes 0 to 3 channel 0, lanes 4 to 7 channel 1. Every
        operation works within each half as Float4 does on four lanes. */
    struct Stereo8
    {
        F8 v;
        CORVANE_DRIVE_INLINE Stereo8 (F8 x) noexcept : v (x) {}
        /** Left in the low four lanes, right in the high four. Built here rather than
            passed in as a vector, since the AVX2 entry point may not hand a wide vector
            to a function compiled without AVX (Clang refuses the mixed calling convention). */
        CORVANE_DRIVE_INLINE Stereo8 (float left, float right) noexcept : v (F8 { left, left, left, left, right, right, right, right }) {}
        CORVANE_DRIVE_INLINE Stereo8 (float x) noexcept : v (x - F8 {}) {} // x - 0 keeps the sign of -0 (0 + -0 would not)
        CORVANE_DRIVE_INLINE Stereo8() noexcept : v (F8 {}) {}
        CORVANE_DRIVE_INLINE I8 bits() const noexcept { return (I8) v; }
    };

    CORVANE_DRIVE_INLINE Stereo8 operator+ (Stereo8 a, Stereo8 b) noexcept { return a.v + b.v; }
    CORVANE_DRIVE_INLINE Stereo8 operator- (Stereo8 a, Stereo8 b) noexcept { return a.v - b.v; }
    CORVANE_DRIVE_INLINE Stereo8 operator* (Stereo8 a, Stereo8 b) noexcept { return a.v * b.v; }
    CORVANE_DRIVE_INLINE Stereo8 operator& (Stereo8 a, Stereo8 b) noexcept { return (F8) (a.bits() & b.bits()); }
    CORVANE_DRIVE_INLINE Stereo8 operator| (Stereo8 a, Stereo8 b) noexcept { return (F8) (a.bits() | b.bits()); }
    CORVANE_DRIVE_INLINE Stereo8 operator<= (Stereo8 a, Stereo8 b) noexcept { return (F8) (a.v <= b.v); }

    struct Ops8
    {
        using V = Stereo8;
        static CORVANE_DRIVE_INLINE V load (const Float4* p) noexcept
        {
            F8 x;
            std::memcpy (&x, p, sizeof (x));
            return x;
        }
        static CORVANE_DRIVE_INLINE void store (Float4* p, V x) noexcept { std::memcpy (static_cast<void*> (p), &x.v, sizeof (x.v)); }
        static CORVANE_DRIVE_INLINE V coefficient (const Float4& c) noexcept
        {
            F4v x;
            std::memcpy (&x, &c, sizeof (x));
            return __builtin_shufflevector (x, x, 0, 1, 2, 3, 0, 1, 2, 3);
        }
        template <int L> static CORVANE_DRIVE_INLINE V broadcast (V a) noexcept
        {
            return __builtin_shufflevector (a.v, a.v, L, L, L, L, L + 4, L + 4, L + 4, L + 4);
        }
        template <int A, int B, int C, int D> static CORVANE_DRIVE_INLINE V shuffle (V a) noexcept
        {
            return __builtin_shufflevector (a.v, a.v, A, B, C, D, A + 4, B + 4, C + 4, D + 4);
        }
        template <int A, int B, int C, int D> static CORVANE_DRIVE_INLINE V shuffle2 (V a, V c) noexcept
        {
            return __builtin_shufflevector (a.v, c.v, A, B, C + 8, D + 8, A + 4, B + 4, C + 12, D + 12);
        }
        static CORVANE_DRIVE_INLINE V abs (V a) noexcept { return (F8) (a.bits() & 0x7fffffff); }
        // As minps: the second operand unless the first is strictly smaller (a NaN gives the second).
        static CORVANE_DRIVE_INLINE V min (V a, V b) noexcept
        {
            const I8 m = a.v < b.v;
            return (F8) ((m & a.bits()) | (~m & b.bits()));
        }

        /** Lane j of each half: entry index[j] of the curve starting at start[j], with the
            processor's gather. */
        static CORVANE_DRIVE_INLINE V gather (const float* table, const int32_t* start, V index) noexcept
        {
            F8 result;
            gatherLanes (table, start, index.v, result);
            return result;
        }

        /** (a0 + a1) + (a2 + a3) of each half, as lanes::sum does. */
        static CORVANE_DRIVE_INLINE void sums (V a, float& first, float& second) noexcept
        {
            const F8 s = a.v + __builtin_shufflevector (a.v, a.v, 1, 0, 3, 2, 5, 4, 7, 6);
            const F8 t = s + __builtin_shufflevector (s, s, 2, 3, 0, 1, 6, 7, 4, 5);
            first = t[0];
            second = t[4];
        }
    };
}

bool MultibandDrive::wideStereoSupported() noexcept
{
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return supported;
}

__attribute__ ((target ("avx2"))) void MultibandDrive::processStereoAvx2 (float* left, float* right, int numSamples) noexcept
{
    const DriveKernel<Ops8> kernel { coefficients, &states[0][0] };
    for (int start = 0; start < numSamples; start += stagePiece)
    {
        const int length = std::min ((int) stagePiece, numSamples - start);
        const bool staged = rampsIdle && modest (left + start, length) && modest (right + start, length);
        Stereo8 aBands[stagePiece], wet[stagePiece], dry[stagePiece];
        for (int n = 0; n < length; ++n)
            aBands[n] = Stereo8 (left[start + n], right[start + n]);
        if (staged)
        {
            kernel.level1Piece (aBands, length);
            kernel.level2Piece (aBands, inputGain, outputGain, toneNow, table, wet, dry, length);
        }

        for (int n = 0; n < length; ++n)
        {
            if (! staged)
            {
                if (! rampsIdle)
                    advanceSettings();
                kernel.run (aBands[n], inputGain, outputGain, toneNow, table, wet[n], dry[n]);
            }
            float wetL, wetR, dryL, dryR;
            Ops8::sums (wet[n], wetL, wetR);
            Ops8::sums (dry[n], dryL, dryR);
            left[start + n] = finish (outputTrimNow * amountWetNow * wetL + (1.0f - amountWetNow) * dryL, 0);
            right[start + n] = finish (outputTrimNow * amountWetNow * wetR + (1.0f - amountWetNow) * dryR, 1);
        }
    }
}

#else

bool MultibandDrive::wideStereoSupported() noexcept { return false; }
void MultibandDrive::processStereoAvx2 (float* left, float* right, int numSamples) noexcept
{
    float* data[2] = { left, right };
    processPortable (data, 2, numSamples);
}

#endif

float MultibandDrive::largestState() const noexcept
{
    Float4 m (0.0f);
    for (const auto& st : states)
        for (const auto& lanesOfChannel : st)
            m = max (m, abs (lanesOfChannel));
    m = max (m, abs (Float4 (dcS1[0], dcS2[0], dcS1[1], dcS2[1])));
    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
}

void MultibandDrive::trackSilence (bool inputWasSilent, int) noexcept
{
    if (! inputWasSilent)
    {
        silent = false;
        return;
    }

    // Far below anything audible (-400 dB): the decaying states are cleared from here on.
    constexpr float flushLevel = 1.0e-20f;
    if (! silent && largestState() < flushLevel)
        reset();
}

//==============================================================================
float MultibandDrive::getCurveValue (int band, int entry) const noexcept
{
    const int m = band & 3, lane = (band >> 2) & 3;
    const int flat = (int) curves->flatFrom[m][lane];
    entry = entry < 0 ? 0 : (entry > flat ? flat : entry); // past its flat end a curve keeps its last value
    return table[curves->start[m][lane] + entry];
}

int MultibandDrive::getFlatFrom (int band) const noexcept
{
    return (int) coefficients.flatFrom[band & 3][(band >> 2) & 3];
}

float MultibandDrive::getTrimDb (int band) const noexcept { return trims[band & 3][(band >> 2) & 3]; }
float MultibandDrive::getInputGainDb (int band) const noexcept { return 20.0f * std::log10 (inputGain[band & 3][(band >> 2) & 3]); }
float MultibandDrive::getOutputGainDb (int band) const noexcept { return 20.0f * std::log10 (outputGain[band & 3][(band >> 2) & 3]); }

} // namespace corvane
