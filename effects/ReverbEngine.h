#pragma once

#include "dsp/Biquad.h"
#include "dsp/DelayLine4.h"
#include "dsp/Float4.h"
#include "dsp/RampedValue.h"

#include <cstddef>
#include <vector>

namespace corvane
{

/** Algorithmic reverb of four-lane blocks: equalisers before and after the tank,
    multi-tap early reflections, serial all-pass diffusers, damped feedback combs,
    modulated feedback lines and a wet/dry mixer. Reverb Amount sets the decay and
    the mix; every other setting is a fixed value installed by prepare. */
class ReverbEngine
{
public:
    /** The longest piece processed in one pass; longer blocks are processed in pieces. */
    static constexpr int inputBufferFrames = 262144;
    static constexpr int maxErGroups = 5;
    static constexpr int maxCombs = 5;

    enum EqType { highPass = 0, lowShelf = 1, peak = 2, highShelf = 3, lowPass = 4 };

    ReverbEngine();

    /** Builds the engine for a rate and installs the fixed settings. At a rate other
        than the one prepared before, the engine first returns to the state it had
        when it was built, so that its sound never depends on earlier rates. */
    void prepare (float sampleRate);
    /** Empties the tank: every line, diffuser, filter and pre-delay state, so the
        engine counts as silent. Settings, their ramps, the type and the modulation
        phases are kept. */
    void reset() noexcept;
    /** Where every line of the engine counts overlong delays and stray reads (the
        owning processor's record). */
    void reportOverflowsTo (DelayOverflow* record) noexcept;
    /** Per-block targets from Reverb Amount: decay in seconds and the wet/dry mix (0 to 1). */
    void setDecay (float seconds);
    void setMix (float mix);
    /** Applies pending setting changes, then processes the block in place:
        the mono path for one channel, the stereo path for two. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The instruction set of the stereo path, by the widest vectors it offers: 16
        (AVX-512), 8 (AVX2) or 4 (the portable code); a request beyond the processor gets
        the widest it has, and the widest is the default. Every choice gives the same
        results to the bit. */
    void setVectorLanes (int lanes) noexcept;
    int getVectorLanes() const noexcept { return wideLanes; }

    /** True when the tank holds only zeros: silent input then gives silent output. */
    bool isSilent() const noexcept { return silent; }
    /** Stands for process on a silent block while isSilent(): pending changes are applied
        and the ramps and the modulation move on; nothing is computed. */
    void skipSilence (int numChannels, int numSamples) noexcept;
    /** After process: whether the whole block's input was zero. Once the tank has held
        nothing above the flush level for as long as its longest line (which takes a
        -140 dBFS tail off the output), it is cleared and counts as silent. */
    void trackSilence (bool inputWasSilent, int numSamples) noexcept;

    /** Below this a tank's contents count as silent. */
    static constexpr float flushLevel = 1.0e-8f;

    // For tests and diagnostics.
    int getType() const noexcept { return type; }
    float getDecay() const noexcept { return decay.ramp.getCurrent(); }
    float getMix() const noexcept { return mix.ramp.getCurrent(); }
    Float4 getCombFeedback (int side, int comb) const noexcept { return (side == 0 ? combsL : combsR)[comb].getFeedback(); }
    Float4 getLeftErGains (int group) const noexcept { return erGainsL[group]; }
    Float4 getRightErGains (int group) const noexcept { return erGainsR[group]; }

private:
    /** A ramp that reports a change while it moves and once more when it lands. */
    struct TrackedRamp
    {
        explicit TrackedRamp (float initial) : ramp (initial) {}
        RampedValue ramp;
        float value = ramp.getCurrent();
        bool settle = false;

        bool idle() const noexcept { return ! settle && ! ramp.isRamping(); }

        bool advance() noexcept
        {
            const bool moving = ramp.isRamping();
            value = ramp.next();
            const bool changed = moving || settle;
            settle = moving;
            return changed;
        }
    };

    struct Equaliser
    {
        TrackedRamp frequency { 1000.0f }, q { 0.1f }, gain { 1.0f };
        int eqType = peak;
        bool typeChanged = true;
        BiquadTDF2 filter;

        /** Advances the three ramps and redesigns when one moved or the type changed. */
        void advance (float sampleRate) noexcept;
        bool idle() const noexcept { return ! typeChanged && frequency.idle() && q.idle() && gain.idle(); }
        Float4 process (Float4 x) noexcept { return filter.process (x); }
        void design (float sampleRate) noexcept;
    };

    struct TypePreset
    {
        int numErGroups;
        float erDelay[maxErGroups][4];
        float erGain[maxErGroups][4];
        float inputDiffuserDelay[4];
        float inputDiffuserGain[4];
        int numCombs;
        float combDelay[maxCombs][4];
        float combGain;
        float modulatedDelay[4];
    };

    static const TypePreset typePresets[3];

    void setType (int newType) noexcept;
    void clearTank() noexcept;
    void restoreCreationState() noexcept;
    void applyPendingChanges() noexcept;
    void updateLeftErGains() noexcept;
    void updateFeedback() noexcept;
    void updateDamping() noexcept;
    void updateModulationRate() noexcept;
    void updateModulationDepth() noexcept;
    /** Advances every per-sample setting ramp and what depends on it. */
    void advanceRamps() noexcept;
    void updateMixGains() noexcept;
    float preDelayProcess (float x) noexcept;

    float largestTankValue (int recentFrames) const noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    template <typename Gather>
    CORVANE_ALWAYS_INLINE void processStereoBody (float* left, float* right, int numSamples) noexcept;
    /** The longest piece the stage-by-stage path runs each stage over. */
    static constexpr int stagePiece = 128;
    void stereoSample (float& left, float& right) noexcept;
    template <typename Gather>
    CORVANE_ALWAYS_INLINE void stereoPiece (float* left, float* right, int numSamples) noexcept;
    /** Pre EQ, early reflections (into er) and input diffuser of one sample of { L, L, R, R }:
        the late inputs in lanes 0 and 2. */
    Float4 lateInputs (Float4 dry, float diffusionNow, Float4& er) noexcept;
    /** Output diffuser, post EQ, balance, width and mix of one sample, from the sums of
        the combs and modulated lines of each side. */
    void outputStage (Float4 dry, Float4 er, Float4 sumL, Float4 sumR, float erLrMixNow, float& left, float& right) noexcept;
    void processStereoPortable (float* left, float* right, int numSamples) noexcept;
    void processStereoAvx2 (float* left, float* right, int numSamples) noexcept;
    void processStereoAvx512 (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    float sampleRate = 0.0f;
    int type = 0;
    int pendingType = 0;

    // Settings; their creation values are set by restoreCreationState.
    TrackedRamp preDelay { 0.0f };
    Equaliser preEq, postEq;
    TrackedRamp decay { 0.0f }, damping { 0.0f }, spread { 0.0f }, modRate { 0.0f }, modDepth { 0.0f };
    TrackedRamp diffusion { 0.0f }, erLrMix { 0.0f }, mix { 0.0f };

    // Pre-delay line: two crossfaded taps.
    DelayLine4 preDelayLine;
    Float4 tapDelay[2], tapGain[2];
    int activeTap = 0;
    int crossfadeCounter = 0;
    bool passThrough = false;

    /** The early-reflection lines of both sides in one: the two sides' taps share their
        delays, so one history of { left, right } frames serves both and every tap reads
        the two sides with one load. Each frame is kept twice, capacity frames apart, so
        that no read wraps. */
    struct EarlyReflections
    {
        std::vector<float> history; // 2 * capacity frames of { left, right }
        int capacity = 0;
        int writeIndex = 0;
        int numGroups = 0;
        DelayOverflow* overflowRecord = nullptr;
        int offset[maxErGroups][4] {};              // whole delay of each tap, in frames
        std::ptrdiff_t back[maxErGroups][4] {};     // the same in floats of the history, for the reads
        Float4 frac[maxErGroups][2], oneMinusFrac[maxErGroups][2]; // pair q: taps 2q and 2q + 1, { t, t, t', t' }
        Float4 gains[maxErGroups][2], gainsMono[maxErGroups][2];   // { left t, right t, left t', right t' }; mono { t, 0, t', 0 }

        void allocate (int newCapacity);
        void clear() noexcept;
        /** Taps at the given delays (samples), clamped to the capacity as a delay line does. */
        void setTaps (const Float4* delays, int groups) noexcept;
        /** { left, right } early reflections in lanes 0 and 1: each side's taps, lane k of
            every group summed first, then ((k0 + k1) + (k2 + k3)). */
        Float4 read (const Float4 (&pairGains)[maxErGroups][2]) const noexcept;
        void write (float left, float right) noexcept;
        float maxAbsWritten (int numFrames) const noexcept;
    };

    void updateErPairGains() noexcept;

    EarlyReflections early;
    Float4 erGainsL[maxErGroups], erGainsR[maxErGroups], erGainsMono[maxErGroups];
    AllPassChain4 inputDiffuser, outputDiffuser;
    DampedComb4 combsL[maxCombs], combsR[maxCombs];
    ModulatedLine4 modulatedA, modulatedB;
    Float4 combOutputGain { 0.1f, -0.1f, 0.1f, -0.1f };

    int wideLanes = 4;
    float dryGain = 1.0f, wetGain = 0.0f, mixForGains = -1.0f;
    bool rampsIdle = false; // every setting at rest: the per-sample updates can be skipped
    bool silent = true;     // every line and state is zero
    int quietRun = 0;       // samples since the tank last held anything above flushLevel
    int longestLine = 0;
};

} // namespace corvane
