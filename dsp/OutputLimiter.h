#pragma once

#include <array>
#include <vector>

namespace corvane
{

/** The last stage before the host: a look-ahead, true-peak limiter that keeps the output
    at or below -1 dBFS, between the samples as well as on them, and leaves everything
    quieter untouched, bit for bit (delayed by its look-ahead, a pure delay).

    Dense chords on the struck and bright sounds stack their partials above full scale on
    real music, where no fixed Output Level can serve both a held organ chord and a dozen
    piano notes struck at once. The limiter estimates the peak of the waveform between
    samples (four times oversampled), and the gain each sample needs; it looks that far
    ahead that the gain can glide down along an S-shaped curve (no corners, so no
    sidebands far above the music) over most of a millisecond and arrive at what the peak
    needs just as the peak passes, so no waveform is flattened and no click is made. Both
    channels share one gain, so the stereo image stays. The gain then holds long enough to
    span a whole cycle of the lowest notes of a piano (a steady low tone gets one constant
    gain, not a gain that wobbles with its peaks) and returns to unity with a smooth
    release; a lone spike (the strike of a bright note, whose sound after it is quieter)
    lets go sooner, so the sound after it is not held down for the whole hold.

    Non-finite input (a blow-up upstream) is taken as silence, so the host never receives
    anything but finite samples within the ceiling, and the next good sample is played. */
class OutputLimiter
{
public:
    static constexpr float ceilingDb = -1.0f;
    /** What a peak over the ceiling is brought down to: a hair lower, for the estimate's
        own error on dense, bright waveforms (the samples never pass the ceiling itself). */
    static constexpr float targetDb = -1.05f;
    /** The delay the limiter adds: the look-ahead, including the peak estimator's own. */
    /** In samples at every rate the engine runs at directly: 1.32 ms at 44.1 kHz,
        1.21 ms at 48 kHz, less above. Fixed in samples, the plug-in's latency is the same
        whatever the host's rate, so a host never sees it change when it prepares the
        plug-in again (a VST3 host restarts the component for that). Below 44.1 kHz, where
        the engine runs at a multiple of the host's rate, it is that many of the engine's
        samples. */
    static constexpr int lookAheadSamples = 58;
    static constexpr double holdSeconds = 0.05;
    /** How soon the hold lets go after a lone spike (see nextReduction()). */
    static constexpr double spikeSeconds = 0.01;
    static constexpr double releaseSeconds = 0.08;

    /** The peak interpolator works in two steps: the point half way between two samples
        from halfTaps samples around it (flat to within a hundredth of a decibel up to
        20.5 kHz at 44.1 kHz, where partials a little under the Nyquist frequency stack up
        between the samples), then the quarter points from the samples and the half points
        around them, quarterTaps of those. */
    static constexpr int halfTaps = 64;
    static constexpr int quarterTaps = 8;
    /** The samples one estimate reads: its centre, halfTaps / 2 + 1 before it and
        halfTaps / 2 + 2 after it. */
    static constexpr int interpolatorSpan = halfTaps + 4;
    /** The interpolator's own delay: the samples after the centre it needs. */
    static constexpr int interpolatorDelay = interpolatorSpan / 2;

    /** Sets the rate and sizes the delay (allocates: not for the audio thread's blocks).
        `lookAhead` is in samples at the engine's rate (lookAheadSamples unless a test or a
        bench tries another); it is raised to the peak estimator's own delay + 2. */
    void prepare (double sampleRate, int lookAhead = lookAheadSamples);
    void reset() noexcept;

    /** Limits up to two channels of `length` samples in place, each delayed by
        getLatencySamples(). */
    void process (float* const* channels, int numChannels, int length) noexcept;

    /** The delay of the output behind the input, in samples at the prepared rate. */
    int getLatencySamples() const noexcept { return latency; }

    /** The gain applied to the last sample (1 when the limiter rests). */
    float getGain() const noexcept { return gain; }

    /** The lowest gain applied since the last call (1 when the limiter rested throughout). */
    float takeLowestGain() noexcept
    {
        const float g = lowestGain;
        lowestGain = gain;
        return g;
    }

    /** True when non-finite input was met since the last call. */
    bool takeNonFiniteInput() noexcept
    {
        const bool b = nonFiniteInput;
        nonFiniteInput = false;
        return b;
    }

    /** The four-times interpolated peak of a stretch of samples, as the limiter estimates it
        (its test and the benches measure the same way, with a finer reference beside it).
        Allocates: not for the audio thread. */
    static float interpolatedPeak (const float* samples, int length);

private:
    float ceiling = 0.0f;
    float target = 0.0f;
    float releaseKeep = 0.0f;
    int holdSamples = 0;
    int spikeSamples = 0;
    int latency = 0;
    int attackLength = 1; // the whole S-shaped attack, in samples
    // Where an estimate's centre sample sits in the line, and whether the short half point
    // serves (below 44.1 kHz).
    int centreTap = interpolatorSpan / 2 - 1;
    int shortEstimate = 0;
    // attackLength + 2: each estimated peak, which lies within a sample of its centre, holds
    // the gain down over its sample and the ones either side.
    int peakWindow = 3;

    // The delay of the audio: `latency` + 1 slots per channel.
    std::vector<float> delayed[2];
    int delayPos = 0;

    // The peaks are estimated a run of up to `run` samples at a time: each channel's line
    // holds the run's input after the interpolatorSpan - 1 samples before it, oldest first
    // (and spare slots that the last four half points side by side may read).
    static constexpr int run = 64;
    alignas (16) std::array<float, run + interpolatorSpan - 1 + 24> line[2] {};
    // The half points after the run's centres and the two either side of them.
    alignas (16) std::array<float, run + 8> halves {};
    std::array<float, run> runPeak {};

    // Sliding maximum of the needed reduction over peakWindow samples (monotonic queue).
    std::vector<float> queueValue;
    std::vector<int> queueIndex;
    int queueHead = 0, queueSize = 0, sampleIndex = 0;

    /** A running average of the last `length` values, exactly zero while they all are. */
    struct RunningAverage
    {
        std::vector<float> values;
        int pos = 0;
        int nonZero = 0;
        double sum = 0.0;

        void prepare (int length);
        void reset() noexcept;
        float push (float v) noexcept;
        /** As `count` pushes of zero onto an all-zero average. */
        void skipZeros (int count) noexcept { pos = (pos + count) % (int) values.size(); }
        bool isZero() const noexcept { return nonZero == 0; }
    };

    // The held and released reduction, averaged twice: the gain glides down and back up
    // along an S-shaped curve, without corners.
    RunningAverage firstAverage, secondAverage;
    float reduction = 0.0f;
    int holdLeft = 0;
    // The largest reduction asked for since the crest that last renewed the hold.
    float sinceCrest = 0.0f;

    float gain = 1.0f;
    float lowestGain = 1.0f;
    bool nonFiniteInput = false;

    /** The peak estimates of the run in `line`, the largest of the channels' per sample, into runPeak. */
    void estimatePeaks (int numChannels, int count) noexcept;
    /** Delays the run and applies the gain its peaks ask for. */
    void limitRun (float* const* channels, int numChannels, int start, int count) noexcept;
    float nextReduction (float needed) noexcept;
};

} // namespace corvane
