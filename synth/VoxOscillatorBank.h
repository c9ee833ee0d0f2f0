#pragma once

#include "VoxLaneKernel.h"
#include "dsp/Float4.h"

#include <cstdint>

namespace corvane
{

/** The wave shape chosen by a Vox Type parameter. */
enum class VoxWave : int
{
    Transistor = 0,
    Tube = 1,
    Plasma = 2,
    Sine = 3
};

/** Four Vox oscillators computed together as the four lanes of one vector.
    Lane n belongs to Vox n + 1. Shapes are generated analytically: a
    polynomial-BLEP square (Transistor, Tube), a phase-warped sine (Plasma) and
    a plain sine, each with its own filtering, phase jitter and gain. */
class VoxOscillatorBank
{
public:
    VoxOscillatorBank();

    /** Ignored for rates <= 0. */
    void setSampleRate (float rate) noexcept;

    /** Phases and filter states to zero; the noise generator runs on. */
    void reset() noexcept;

    /** Both filters' states in one lane set to those its wave would have left in them after
        sounding for a long time at the lane's present pitch, up to the present phase: a
        wave taken up during a note (after updateBlock has set its constants) starts
        without the old wave's states ringing out through its filters. The states come from
        the wave's first harmonics (up to settleHarmonics, below the Nyquist frequency),
        each through both filters' responses, and the phase jitter's average; the
        harmonics above them leave the states almost as they would be. A Sine lane, whose
        filters are never heard, is left as it is. Not on the sample path: a few hundred
        operations per call, no allocation. */
    void settleFilters (int lane) noexcept;
    static constexpr int settleHarmonics = 32;

    /** Restarts the phase-jitter noise from a given state (48 bits used), for
        repeatable renders; a new bank starts from a random one. */
    void setNoiseSeed (uint64_t newSeed) noexcept { seed = newSeed & 0xFFFFFFFFFFFFULL; }

    /** Once per rendered block: pitch, shape constants and filter coefficients. A key
        frequency of 0 plays the note in equal temperament at 440 Hz; any other is the
        key's own (a tuning's), above which the octaves and semitones stay equal-tempered
        intervals. The pitch offset (bend, vibrato) is in semitones. */
    void updateBlock (int note, const int octave[4], const int semitone[4], const float fineTune[4],
                      const int wave[4], const float detune[4], const float levelTarget[4],
                      double keyHz = 0.0, double pitchOffset = 0.0) noexcept;

    /** One output sample per lane, already multiplied by each wave's output gain. */
    CORVANE_VOX_INLINE Float4 next() noexcept { return lanes.next (random4()); }

    // Read-only views for tests and diagnostics.
    Float4 getFrequency() const noexcept { return frequency; }
    Float4 getOmega() const noexcept { return lanes.omega; }
    Float4 getPhase() const noexcept { return lanes.phase; }
    float getSampleRate() const noexcept { return sampleRate[0]; }

    using Biquad = VoxBiquad<Float4>;
    const Biquad& getHighPass() const noexcept { return lanes.highPass; }
    const Biquad& getLowPass() const noexcept { return lanes.lowPass; }

    /** The lane state of the sample step, for the paths that render several voices at once. */
    VoxLanes<Float4>& getLanes() noexcept { return lanes; }
    uint64_t& getSeedRef() noexcept { return seed; }

    /** The jump-ahead constants of the noise generator: draw k of a sample is
        seed * jumpA[k] + jumpC[k] (mod 2^48) of the previous sample's last draw. */
    static const uint64_t jumpA[4];
    static const uint64_t jumpC[4];

    /** The phase step, in cycles per sample, from which a lane's partials reach the fold
        about the lane rate strongly enough to be heard (a sixty-fourth: above about
        1400 Hz at 88.2 kHz): from there square lanes take the wider edge correction and
        Plasma lanes the correction of their corner. Below it the folded partials stay
        more than 66 dB under the fundamental, down at the phase jitter's own noise, and
        the extra work is skipped. */
    static constexpr float foldFromStep = 1.0f / 64.0f;

    /** Above these steps the corrections' four samples would reach the next edge or corner
        (a square has two edges a cycle, Plasma one corner): such lanes keep the polyBLEP
        alone, and their partials above the fundamental lie above the audio band anyway. */
    static constexpr float squareFoldBelowStep = 1.0f / 8.0f;
    static constexpr float plasmaFoldBelowStep = 1.0f / 4.0f;

    /** The largest high-pass cutoff, as a fraction of the rate, that keeps the filter stable. */
    static constexpr float maxHighPassCutoffRatio = 0.49f;

    /** Four draws of the 48-bit linear congruential generator of juce::Random,
        lane 0 first, from the given state, which moves on by four. The four seeds
        come from jump-ahead constants, so the multiplies do not wait for each other. */
    static CORVANE_VOX_INLINE Float4 draw4 (uint64_t& seed) noexcept
    {
        constexpr uint64_t mask48 = 0xFFFFFFFFFFFFULL;
        const uint64_t s1 = (seed * jumpA[0] + jumpC[0]) & mask48;
        const uint64_t s2 = (seed * jumpA[1] + jumpC[1]) & mask48;
        const uint64_t s3 = (seed * jumpA[2] + jumpC[2]) & mask48;
        const uint64_t s4 = (seed * jumpA[3] + jumpC[3]) & mask48;
        seed = s4;
        const Float4 u ((float) (uint32_t) (s1 >> 16), (float) (uint32_t) (s2 >> 16),
                        (float) (uint32_t) (s3 >> 16), (float) (uint32_t) (s4 >> 16));
        return min (u * (1.0f / 4294967296.0f), Float4 (0.99999988f));
    }

private:
    static constexpr float pi = voxconst::pi;
    static constexpr float twoPi = voxconst::twoPi;
    static constexpr float invTwoPi = voxconst::invTwoPi;

private:
    CORVANE_VOX_INLINE Float4 random4() noexcept { return draw4 (seed); }

    Float4 sampleRate { 44100.0f };
    Float4 nyquist { 22050.0f };
    Float4 frequency { 1000.0f };
    Float4 wave;
    Float4 lowPassQ { 0.70710677f };
    VoxLanes<Float4> lanes;
    uint64_t seed = 0;

    // The inputs of the last block update: an unchanged set needs no new constants.
    struct BlockInputs
    {
        int note, octave[4], semitone[4], wave[4];
        float fineTune[4], detune[4], levelTarget[4], rate;
        double keyHz, pitchOffset;
    };
    BlockInputs lastInputs {};
    bool haveInputs = false;
};

} // namespace corvane
