#pragma once

#include "dsp/DelayOverflow.h"
#include "dsp/Float4.h"
#include "dsp/RampedValue.h"

#include <memory>
#include <vector>

namespace corvane
{

/** Stereo chorus over interleaved frames (lane 0 left, lane 1 right). Each channel
    feeds a four-tap delay line modulated by a slow and a fast sine; three taps are
    summed into the wet signal and crossfaded with the dry one. */
class ChorusEffect
{
public:
    static constexpr int lfoTableSize = 4096;
    static constexpr int lineLength = 4096;
    static constexpr int numModes = 4;

    ChorusEffect();

    void prepare (float sampleRate);
    /** Empties both delay lines; settings, ramps and the LFO phase are kept. */
    void reset() noexcept;
    /** Selects a row of the mode table (0 to 3); the settings ramp over 256 samples. */
    void setMode (int row);
    /** Transforms one frame in place; called once per sample in order. */
    void process (Float4& frame) noexcept;
    /** Where overlong delays are counted (the owning processor's record). */
    void reportOverflowsTo (DelayOverflow* record) noexcept { overflowRecord = record; }
    /** process() for each of numFrames frames in turn. */
    void process (Float4* frames, int numFrames) noexcept;

    /** True when both lines hold only zeros: silent input then gives silent output. */
    bool isSilent() const noexcept { return silentRun >= lineLength; }
    /** Stands for numSamples of process on silent input while isSilent(): the LFO and
        the ramps move on, nothing is computed. */
    void skipSilence (int numSamples) noexcept;
    /** After numSamples of process: whether all of their input was zero. */
    void trackSilence (bool inputWasSilent, int numSamples) noexcept;

    // For tests and diagnostics.
    Float4 getLeftDelays() const noexcept { return delayLeft; }
    Float4 getRightDelays() const noexcept { return delayRight; }
    float getMaxModulationDelay() const noexcept { return maxModDelay; }
    Float4 getLfoIncrement() const noexcept { return increment; }
    float getDepth() const noexcept { return depth.getCurrent(); }
    float getSpread() const noexcept { return spread.getCurrent(); }
    float getMix() const noexcept { return mix.getCurrent(); }
    float getGain() const noexcept { return gain.getCurrent(); }

private:
    DelayOverflow* overflowRecord = nullptr;
    const Float4* table; // shared by every chorus
    Float4 tableSize { (float) lfoTableSize };
    Float4 phase { 0.0f };
    Float4 increment;
    float maxModDelay = 0.0f;

    void processFrame (Float4& frame, Float4 offsetsA, Float4 offsetsB) noexcept;
    /** The four taps of one side at delays d (clamped as a delay line clamps them, with
        its warning), each linearly interpolated; the side's input is then written. */
    Float4 tapAndWrite (float* history, Float4& delays, Float4 d, float input) noexcept;

    // Each side's line holds one signal (its channel), so it is kept as plain samples:
    // sample i at i and at i + lineLength, so that no read wraps and the two samples a
    // tap interpolates between are neighbours.
    std::vector<float> left, right;
    int writeIndex = 0;
    Float4 delayLeft, delayRight;
    RampedValue depth { 0.2f }, spread { 0.5f }, mix { 0.5f }, gain { 1.0f };
    int silentRun = lineLength; // samples of silent input since the lines last took a sound
};

} // namespace corvane
