#pragma once

#include "dsp/Biquad.h"
#include "dsp/Float4.h"
#include "dsp/RampedValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane
{

/** Sixteen-band drive: a two-level tree of Linkwitz-Riley crossovers splits each
    channel into 16 bands, each band is gained, saturated by its own curve,
    tone-filtered and gained again, and the wet sum is crossfaded with the dry sum
    of the bands; a 10 Hz high-pass removes DC from the result. */
class MultibandDrive
{
public:
    static constexpr int numBands = 16;
    static constexpr int curveEntries = 65536;
    static constexpr int lastCurveEntry = 65534;
    static constexpr int numChannels = 2;
    /** The longest piece run stage by stage once the settings rest. */
    static constexpr int stagePiece = 32;

    /** Loads and adjusts the curves; designs the filters for 44100 Hz. */
    MultibandDrive();

    void prepare (float sampleRate);
    /** Zeroes every filter state; settings and ramps are kept. */
    void reset() noexcept;
    /** Once per block: the Drive Amount (0 to 1); the settings ramp over blockLength samples. */
    void setAmount (float amount, int blockLength);
    /** Called for every sample and, within a sample, for every channel in order (0, then 1). */
    float process (float sample, int channel) noexcept;
    /** process() for a block in place: sample by sample, channel by channel (at most two). */
    void process (float* const* channelData, int numChannelsGiven, int numSamples) noexcept;

    /** Whether stereo blocks run both channels in one eight-lane vector (AVX2): on by
        default where the processor has it; the same arithmetic, lane for lane. */
    static bool wideStereoSupported() noexcept;
    void setWideStereo (bool on) noexcept { useAvx2 = on && wideStereoSupported(); }
    bool isWideStereo() const noexcept { return useAvx2; }

    /** True when every filter state is zero: silent input then gives silent output. */
    bool isSilent() const noexcept { return silent; }
    /** Stands for numSamples of process on silent input (every channel) while isSilent():
        the settings ramp on, nothing is computed. */
    void skipSilence (int numSamples) noexcept;
    /** After numSamples of process: whether all of their input was zero. A state that has
        decayed below the flush level on silent input is cleared and counts as silent. */
    void trackSilence (bool inputWasSilent, int numSamples) noexcept;

    // For tests and diagnostics.
    /** The adjusted curve of a band, as used. */
    float getCurveValue (int band, int entry) const noexcept;
    /** The entry from which a band's curve stays at its last value: the drive reads no
        entry beyond it. */
    int getFlatFrom (int band) const noexcept;
    /** The band's trim H in dB, as loaded. */
    float getTrimDb (int band) const noexcept;
    /** The current per-band gains in dB (input gain, output gain). */
    float getInputGainDb (int band) const noexcept;
    float getOutputGainDb (int band) const noexcept;
    bool curvesLoaded() const noexcept { return curves->loaded; }
    /** The shared curve tables' storage: every drive in the process reads the same. */
    const void* getCurveStorage() const noexcept { return curves->values.data(); }
    /** Floats the shared curves take: each band's curve up to its flat end. */
    size_t getCurveStorageFloats() const noexcept { return curves->values.size(); }
    /** How many drives hold the shared curve tables now (0 once the last has gone). */
    static long curveTableUsers();

private:
    /** The read-only curves and trims, built once and shared by every drive in the process. */
    struct CurveTables
    {
        // Band by band, each curve from entry 0 to the first entry of its flat end (the
        // drive reads no entry beyond it), each band starting on a 64-byte line. A band's
        // neighbouring entries share cache lines, so a signal that moves through a curve
        // reads few of them (four bands' entries interleaved, each line held a quarter of
        // what one band used).
        std::vector<float> values;
        Float4 trims[4];            // group m, lane j: the trim of band m + 4j, in dB
        Float4 flatFrom[4];         // group m, lane j: the first entry of the flat end of band m + 4j
        alignas (16) int32_t start[4][4] {}; // group m, lane j: where band m + 4j's curve starts in values
        bool loaded = false;
    };

    static std::shared_ptr<const CurveTables> acquireCurves();
    /** The four interleaved tables as the resource holds them (table m lane j is band
        m + 4j), adjusted; false when the resource is broken. */
    static bool loadCurves (std::vector<Float4>& interleaved, Float4 (&trims)[4]);
    static void findFlatEnds (const std::vector<Float4>& interleaved, Float4 (&flatFrom)[4]) noexcept;
    static void packCurves (const std::vector<Float4>& interleaved, CurveTables&);
    void design (float sampleRate);
    void updateBandGains() noexcept;
    bool anyRamping() const noexcept;
    void advanceSettings() noexcept;
    float largestState() const noexcept;

    // The filters of the crossover trees, the phase match and the tones. Coefficients are
    // shared by both channels; the states of the two channels lie side by side (state k
    // of channel c is states[k][c]), so that a two-channel vector reads both at once.

    /** Direct form II for sections with b2 = b0: { -a1, -a2, b0, b1 / b0 }; a
        Linkwitz-Riley pair runs two of them in series with the same set. */
    struct SectionCoefficients { Float4 negA1, negA2, b0, b1OverB0; };
    /** The second-order all-pass LP (f) + HP (f) in transposed direct form II: { a1, a2 }. */
    struct AllPassCoefficients { Float4 a1, a2; };
    /** The tone low-passes (Butterworth) in transposed direct form II: { b0, a1, a2 }. */
    struct ToneCoefficients { Float4 b0, a1, a2; };

    enum Sections { l1a, l1b, l1c, lp1, hp1, lp2, hp2, lp3, hp3, numSectionSets };
    enum AllPasses { ap2 = 9, ap3 = 10, numAllPassSets = 11 }; // 0 to 8: the phase match

    struct Coefficients
    {
        SectionCoefficients sections[numSectionSets];
        AllPassCoefficients allPasses[numAllPassSets];
        ToneCoefficients tones[4]; // group m, lane j: band 4j + m
        // Group m, lane j: the entry from which band 4j + m's curve stays flat to the end.
        // Indices are held to it: the same values, and only that much of each curve is kept.
        Float4 flatFrom[4];
        // Group m, lane j: where band 4j + m's curve starts among the floats of the curves.
        alignas (16) int32_t curveStart[4][4];
    };

    // The states, in the order the kernel uses them: ten Linkwitz-Riley pairs (level 1: a,
    // b, c1, c2; level 2: lp1, hp1, lp2, hp2, lp3, hp3) of two sections of two states, the
    // nine phase-match all-passes, the three level-2 all-passes (ap2, ap3 of band 0, ap3 of
    // band 1) and the four tones, two states each.
    static constexpr int numStates = 10 * 4 + 9 * 2 + 3 * 2 + 4 * 2;
    static_assert (numStates == 72, "the kernel's state indices");

    template <typename Ops>
    friend struct DriveKernel;

    /** The per-sample work of both channels with the portable four-lane vectors, or with
        eight-lane AVX2 vectors holding both channels at once. */
    void processPortable (float* const* channelData, int numChannelsUsed, int numSamples) noexcept;
    void processStereoAvx2 (float* left, float* right, int numSamples) noexcept;
    /** After a channel's output: a non-finite one clears that channel and gives 0. */
    float finish (float s, int channel) noexcept;
    void clearChannel (int channel) noexcept;

    std::shared_ptr<const CurveTables> curves;
    const float* table = nullptr;  // curves->values
    const Float4* trims = nullptr; // curves->trims

    Coefficients coefficients;
    alignas (32) Float4 states[numStates][numChannels];
    float dcS1[numChannels] {}, dcS2[numChannels] {};
    bool useAvx2 = false;
    float dcB0 = 1.0f, dcB1 = 0.0f, dcB2 = 0.0f, dcA1 = 0.0f, dcA2 = 0.0f;

    // Group m, lane j: band 4j + m.
    Float4 weights[4][4]; // [group][macro]
    Float4 boost[4];

    RampedValue tone { 0.5f };
    RampedValue driveMacro[4] { RampedValue (0.0f), RampedValue (0.0f), RampedValue (0.0f), RampedValue (0.0f) };
    RampedValue outputMacro[4] { RampedValue (0.0f), RampedValue (0.0f), RampedValue (0.0f), RampedValue (0.0f) };
    RampedValue inputTrim { 1.0f }, outputTrim { 1.0f };
    RampedValue amount { 1.0f }, wetScale { 1.0f };

    bool gainsNeedUpdate = true;
    bool rampsIdle = false;
    bool silent = true;

    // Per-sample values shared by both channels.
    Float4 inputGain[4], outputGain[4];
    float toneNow = 0.5f, amountWetNow = 1.0f, inputTrimNow = 1.0f, outputTrimNow = 1.0f;
};

} // namespace corvane
