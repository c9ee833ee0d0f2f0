#pragma once

#include "dsp/Float4.h"
#include "dsp/RampedValue.h"
#include "dsp/OVWaveTableOscillator.h"

#include <atomic>

namespace corvane
{

/** Four-lane phaser over interleaved frames: two stages of two first-order all-pass
    sections around a swept centre frequency, with feedback, mixed with the dry frame.
    All lanes are processed identically by one LFO. */
class PhaserEffect
{
public:
    static constexpr int lfoTableSize = 4096;

    PhaserEffect();

    void prepare (float sampleRate);
    /** Zeroes the all-pass and feedback states; settings, ramps and the LFO are kept. */
    void reset() noexcept;
    /** LFO speed in Hz. */
    void setRate (float rateHz);
    /** Mode 0 (off), 1 or 2, with the Phaser Rate parameter's normalised value; once per block after setRate. */
    void setMode (int mode, float normalisedRate);
    void process (Float4& frame) noexcept;
    /** process() for each of numFrames frames in turn. */
    void process (Float4* frames, int numFrames) noexcept;

    /** The lanes of the vectors that compute the section coefficients, several samples at
        once: 16 (AVX-512), 8 (AVX2) or 4 (the portable path, one sample per vector). A
        request beyond the processor gets the widest it has; the widest is the default.
        Every width gives the same results to the bit. */
    void setVectorLanes (int lanes) noexcept;
    int getVectorLanes() const noexcept { return wideLanes; }

    /** True when the filter and feedback states are zero: silent input then gives silent output. */
    bool isSilent() const noexcept { return silent; }
    /** Stands for numSamples of process on silent input while isSilent(): the LFO and
        the ramps move on, nothing is computed. */
    void skipSilence (int numSamples) noexcept;
    /** After numSamples of process: whether all of their input was zero. A state that has
        decayed below the flush level on silent input is cleared and counts as silent. */
    void trackSilence (bool inputWasSilent, int numSamples) noexcept;

    /** Read by the editor without a lock: the LFO phase in table entries (lane 0). */
    float getLfoPhase() const noexcept { return publishedPhase.load (std::memory_order_relaxed); }
    float getLfoTableLength() const noexcept { return (float) lfoTableSize; }

    // For tests and diagnostics.
    /** The all-pass coefficients g of the last sample: { stage 0 A, stage 0 B, stage 1 A, stage 1 B }. */
    Float4 getLastCoefficients() const noexcept { return lastCoefficients; }
    float getMix() const noexcept { return mix.getCurrent(); }
    int getModeIndex() const noexcept { return modeIndex; }
    float getSweepBound (int i) const noexcept { return sweep[i & 3].getCurrent(); }

private:
    template <typename V>
    struct Kernel;
    /** The samples whose coefficients are computed in one pass. */
    static constexpr int pieceLength = 64;
    void processPortable (Float4* frames, int numFrames) noexcept;
    void processAvx2 (Float4* frames, int numFrames) noexcept;
    void processAvx512 (Float4* frames, int numFrames) noexcept;

    OVWaveTableOscillator lfo;
    float sampleRate = 44100.0f;

    struct Section
    {
        Float4 x1 { 0.0f }, y1 { 0.0f };
    };
    Section sections[4]; // stage 0 A, stage 0 B, stage 1 A, stage 1 B
    Float4 feedbackState { 0.0f };
    Float4 lastCoefficients { 0.0f };

    RampedValue sweep[4] { RampedValue (100.0f), RampedValue (800.0f), RampedValue (550.0f), RampedValue (4200.0f) };
    RampedValue mix { 0.5f };
    int modeIndex = 0;

    /** The first samples of the next block, prepared while the last piece of a block runs
        its sections (in short blocks the first piece would otherwise be prepared with
        nothing to overlap it): their coefficients and mix, the LFO phase before each, and
        the settings they came from. A block uses them only while those settings still
        rest unchanged, so the results are those of preparing them in that block. */
    struct Ahead
    {
        alignas (64) float g[pieceLength * 4];
        float mix[pieceLength];
        float phase[pieceLength + 1];
        int count = 0;
        float increment = 0.0f, mixTarget = 0.0f, bounds[4] {};
    };
    Ahead ahead;
    bool sweepResting() const noexcept;
    /** The sweep bounds and the mix all rest at their targets. */
    bool settingsResting() const noexcept;
    /** How many prepared samples (a multiple of four) the next block may use: none unless
        every setting rests as it did when they were prepared. */
    int usableAhead() const noexcept;

    int wideLanes = 4;
    bool silent = true;

    std::atomic<float> publishedPhase { 0.0f };
};

} // namespace corvane
