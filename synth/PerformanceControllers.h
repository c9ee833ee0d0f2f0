#pragma once

#include "PlayingControls.h"

namespace corvane
{

/** The player's controllers as the engine hears them: pitch bend, the vibrato of the
    modulation wheel and of channel pressure, the swell pedal (expression) and the volume.

    Pitch: each channel's bend and vibrato depth glide to their targets through a one-pole
    of pitchSmoothingSeconds, stepped every controlInterval samples, so a fast bend sweeps
    instead of stepping. The vibrato is one sine of vibratoHz for the whole instrument, as
    the scanner of an organ is one: the notes of a chord swing together. It runs only while
    some channel's depth is above zero; at rest the pitch is exactly the bend.

    Level: the swell pedal and the volume act on the voices' sum, before the effects, so
    the reverb's tail follows the pedal as a room follows an organ's swell box. They are
    the whole instrument's, whichever channel sends them. Both glide per sample through a
    one-pole of levelSmoothingSeconds; at rest (both full, no darkening) the sum is left
    untouched. Audio thread only, apart from the static laws. */
class PerformanceControllers
{
public:
    static constexpr int numChannels = 16;
    /** Samples at the voices' rate between pitch updates while a pitch moves. */
    static constexpr int controlInterval = 32;
    static constexpr double pitchSmoothingSeconds = 0.005;
    static constexpr double levelSmoothingSeconds = 0.010;
    static constexpr double vibratoHz = 6.5;
    /** The swell pedal's level when closed: -40 dB, not silence, as a swell box is never shut. */
    static constexpr float swellFloorDecibels = -40.0f;
    /** The darkening low-pass's cutoff at the closed and at the nearly open pedal; fully
        open, it lets everything through. */
    static constexpr float darkestHz = 2000.0f;
    static constexpr float brightestHz = 20000.0f;

    /** The level laws: expression dB-linear from swellFloorDecibels at 0 to 0 dB at 127;
        volume 40 log10 (v / 127) dB (the square of v / 127); velocity 1 - s + s v for a
        sensitivity s and a velocity v from 0 to 1. */
    static float expressionGain (int value) noexcept;
    static float volumeGain (int value) noexcept;
    static float velocityGain (float velocity, float sensitivity) noexcept;
    /** Semitones for a 14-bit pitch-wheel value (centre 8192; 0 and 16383 are full down and up). */
    static double bendSemitones (int wheelValue, float upSemitones, float downSemitones) noexcept;
    /** The darkening low-pass's cutoff for an expression value (0 when it is open). */
    static float darkeningHz (int expression) noexcept;

    void prepare (double voiceRate) noexcept;
    /** The settings played from now on; the reference must stay valid until the next call. */
    void setControls (const PlayingControls& controls) noexcept;
    const PlayingControls& getControls() const noexcept { return *controls; }

    /** Events; channels 1 ... 16 (others are ignored). */
    void pitchWheel (int channel, int value) noexcept;
    /** CC 1 (modulation wheel), CC 7 (volume) and CC 11 (expression); others are ignored. */
    void controller (int channel, int number, int value) noexcept;
    void channelPressure (int channel, int value) noexcept;
    /** Reset All Controllers: the channel's bend to centre, its wheel and pressure to 0,
        expression and volume to full. */
    void resetControllers (int channel) noexcept;

    /** Whether some pitch still glides or a vibrato runs: the voices then need new pitches
        every controlInterval samples. */
    bool pitchMoving() const noexcept;
    /** Whether some glide (of a pitch, a vibrato's depth, the level or the darkening) has
        not reached its target: the engine must go on rendering, silent or not, for the
        glides to arrive before the next note. */
    bool gliding() const noexcept;
    /** Moves the pitch glides and the vibrato on by some samples. */
    void advancePitch (int samples) noexcept;
    /** The channel's pitch offset now, in semitones (bend and vibrato). */
    double pitchSemitones (int channel) const noexcept;
    /** Whether some channel's pitch changed since the last call. */
    bool takePitchChange() noexcept { const bool c = pitchChanged; pitchChanged = false; return c; }

    /** The swell, the volume and the darkening over samples [start, start + n) of the voices'
        sum (at most two channels are darkened). */
    void applyLevel (float* const* channels, int numChannels, int start, int n) noexcept;
    /** Whether applyLevel would change anything. */
    bool levelActive() const noexcept
    {
        return gainNow != 1.0f || gainTarget != 1.0f || darkNow != 1.0f || darkTarget != 1.0f;
    }

private:
    struct Channel
    {
        int wheelValue = 8192, modWheel = 0, pressure = 0;
        double bendTarget = 0.0, bendNow = 0.0;
        double depthTarget = 0.0, depthNow = 0.0; // vibrato, cents either side
    };

    static bool valid (int channel) noexcept { return channel >= 1 && channel <= numChannels; }
    void retarget (Channel&) noexcept;
    void retargetLevel() noexcept;
    float darkeningCoefficient() const noexcept;

    static const PlayingControls defaults;
    const PlayingControls* controls = &defaults;
    Channel channels[numChannels];
    double rate = 88200.0;
    double pitchStep = 0.0;    // the glides' share per controlInterval
    double lfoPhase = 0.0;     // cycles
    bool pitchChanged = false;

    int expression = 127, volume = 127;
    float gainTarget = 1.0f, gainNow = 1.0f;
    float darkTarget = 1.0f, darkNow = 1.0f; // the low-pass's coefficient; 1 lets everything through
    float levelStep = 0.0f;
    float lowPassState[2] {};
};

} // namespace corvane
