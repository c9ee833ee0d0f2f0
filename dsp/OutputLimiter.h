#pragma once

namespace corvane
{

/** The last stage before the host: a peak limiter that keeps every sample at or below
    -1 dBFS and leaves everything quieter untouched, bit for bit.

    Dense chords on the struck and bright sounds stack their partials well above full
    scale on real music, where no fixed Output Level can serve both a held organ chord
    and a dozen piano notes struck at once. Above the ceiling the gain drops at once to
    what the loudest channel needs (both channels together, so the stereo image stays),
    holds for a few milliseconds so that the waveform's next peaks do not pump it, and
    returns to unity with a smooth release. With no look-ahead it adds no latency, and a
    signal that never reaches the ceiling passes through exactly as it came. */
class OutputLimiter
{
public:
    static constexpr float ceilingDb = -1.0f;
    static constexpr double holdSeconds = 0.005;
    static constexpr double releaseSeconds = 0.08;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Limits up to two channels of `length` samples in place. */
    void process (float* const* channels, int numChannels, int length) noexcept;

    /** The gain applied to the last sample (1 when the limiter rests). */
    float getGain() const noexcept { return gain; }

private:
    float ceiling = 0.0f;
    float releaseKeep = 0.0f;
    int holdSamples = 0;

    float gain = 1.0f;
    float reduction = 0.0f;
    int holdLeft = 0;
};

} // namespace corvane
