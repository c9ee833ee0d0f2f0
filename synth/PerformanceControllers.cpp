/*
 * Turns MIDI controller events into per-channel pitch targets and instrument-wide level targets,
 * then glides toward them. The event methods clamp their values and call retarget or
 * retargetLevel. advancePitch moves the pitch glides and the shared vibrato phase, and applyLevel
 * ramps gain and darkening sample by sample over the voices' sum. Until prepare runs, levelStep is
 * 0, so the level glides do not move. setControls re-derives every target from the new settings.
 */
#include "PerformanceControllers.h"

#include <cmath>

namespace corvane
{

// The settings played until setControls is first called, so `controls` is never null.
const PlayingControls PerformanceControllers::defaults;

namespace
{
    constexpr double twoPi = 6.283185307179586;

    int clamp7 (int v) noexcept { return juce::jlimit (0, 127, v); }

    /** The one-pole's share per step of `samples` for a time constant. */
    double onePoleShare (double samples, double seconds, double rate) noexcept
    {
        // The part of the gap a one-pole with this time constant closes in `samples` steps. For
        // example, 32 samples at 0.005 s and 88200 Hz give 1 - e^-0.0726 ≈ 0.070.
        return 1.0 - std::exp (-samples / (seconds * rate));
    }
}

float PerformanceControllers::expressionGain (int value) noexcept
{
    // A fully open pedal returns exactly 1. For example, 0 gives 10^(-40/20) = 0.01, and 64 gives
    // about -19.8 dB ≈ 0.102.
    if (clamp7 (value) == 127)
        return 1.0f;
    return std::pow (10.0f, swellFloorDecibels * (1.0f - (float) clamp7 (value) / 127.0f) / 20.0f);
}

float PerformanceControllers::volumeGain (int value) noexcept
{
    const float v = (float) clamp7 (value) / 127.0f;
    // For example, 64 gives 0.504² ≈ 0.254, about -11.9 dB.
    return v * v;
}

float PerformanceControllers::velocityGain (float velocity, float sensitivity) noexcept
{
    const float v = juce::jlimit (0.0f, 1.0f, velocity);
    const float s = juce::jlimit (0.0f, 1.0f, sensitivity);
    // Sensitivity 0 ignores velocity. With s = 0.5 and v = 0.2, the gain is 0.5 + 0.1 = 0.6.
    return s > 0.0f ? 1.0f - s + s * v : 1.0f;
}

double PerformanceControllers::bendSemitones (int wheelValue, float up, float down) noexcept
{
    const int v = juce::jlimit (0, 16383, wheelValue);
    // The upper half divides by 8191 so that 16383 reaches exactly `up`, and the lower half
    // divides by 8192 so that 0 reaches exactly -down.
    if (v >= 8192)
        return (double) up * (double) (v - 8192) / 8191.0;
    return (double) down * (double) (v - 8192) / 8192.0;
}

float PerformanceControllers::darkeningHz (int value) noexcept
{
    // Exponential between darkestHz at 0 and about 19640 Hz at 126, so equal pedal steps move the
    // cutoff by equal ratios.
    if (clamp7 (value) == 127)
        return 0.0f;
    return darkestHz * std::pow (brightestHz / darkestHz, (float) clamp7 (value) / 127.0f);
}

void PerformanceControllers::prepare (double voiceRate) noexcept
{
    // A zero, negative or NaN rate is ignored and the previous rate is kept.
    if (! (voiceRate > 0.0))
        return;
    rate = voiceRate;
    // pitchStep is precomputed for a whole controlInterval, so the usual advancePitch call needs
    // no exp, while levelStep is per sample.
    pitchStep = onePoleShare ((double) controlInterval, pitchSmoothingSeconds, rate);
    levelStep = (float) onePoleShare (1.0, levelSmoothingSeconds, rate);
    // The darkening coefficient depends on the rate, so the level targets are recomputed.
    retargetLevel();
}

void PerformanceControllers::setControls (const PlayingControls& c) noexcept
{
    // Only the address is kept; the caller's object must outlive its use.
    controls = &c;
    for (auto& ch : channels)
        retarget (ch);
    retargetLevel();
}

void PerformanceControllers::retarget (Channel& ch) noexcept
{
    // Depth adds both sources. For example, a full wheel at 50 cents plus no pressure gives 50
    // cents either side.
    ch.bendTarget = bendSemitones (ch.wheelValue, controls->bendUpSemitones, controls->bendDownSemitones);
    ch.depthTarget = (double) controls->wheelVibratoCents * ch.modWheel / 127.0
                   + (double) controls->aftertouchVibratoCents * ch.pressure / 127.0;
}

float PerformanceControllers::darkeningCoefficient() const noexcept
{
    const float hz = controls->swellDarkens ? darkeningHz (expression) : 0.0f;
    // One-pole low-pass coefficient 1 - exp(-2π·hz/rate). At 2000 Hz and 88200 Hz this is about
    // 0.133, and 1 passes everything.
    return hz > 0.0f ? (float) onePoleShare (1.0, 1.0 / (twoPi * (double) hz), rate) : 1.0f;
}

void PerformanceControllers::retargetLevel() noexcept
{
    gainTarget = expressionGain (expression) * volumeGain (volume);
    darkTarget = darkeningCoefficient();
}

void PerformanceControllers::pitchWheel (int channel, int value) noexcept
{
    if (! valid (channel))
        return;
    auto& ch = channels[channel - 1];
    ch.wheelValue = juce::jlimit (0, 16383, value);
    retarget (ch);
}

void PerformanceControllers::controller (int channel, int number, int value) noexcept
{
    if (! valid (channel))
        return;
    switch (number)
    {
        case 1:
            channels[channel - 1].modWheel = clamp7 (value);
            retarget (channels[channel - 1]);
            break;
        // Volume and expression are global, whichever channel sends them.
        case 7:
            volume = clamp7 (value);
            retargetLevel();
            break;
        case 11:
            expression = clamp7 (value);
            retargetLevel();
            break;
        default:
            break;
    }
}

void PerformanceControllers::channelPressure (int channel, int value) noexcept
{
    if (! valid (channel))
        return;
    channels[channel - 1].pressure = clamp7 (value);
    retarget (channels[channel - 1]);
}

void PerformanceControllers::resetControllers (int channel) noexcept
{
    if (! valid (channel))
        return;
    auto& ch = channels[channel - 1];
    ch.wheelValue = 8192;
    ch.modWheel = 0;
    ch.pressure = 0;
    retarget (ch);
    // Resetting any channel also restores the instrument-wide expression and volume.
    expression = volume = 127;
    retargetLevel();
}

bool PerformanceControllers::pitchMoving() const noexcept
{
    for (const auto& ch : channels)
        if (ch.bendNow != ch.bendTarget || ch.depthNow != ch.depthTarget || ch.depthNow > 0.0)
            return true;
    return false;
}

bool PerformanceControllers::gliding() const noexcept
{
    for (const auto& ch : channels)
        if (ch.bendNow != ch.bendTarget || ch.depthNow != ch.depthTarget)
            return true;
    return gainNow != gainTarget || darkNow != darkTarget;
}

void PerformanceControllers::advancePitch (int samples) noexcept
{
    if (samples <= 0)
        return;
    // Any other sample count computes its own share, so a short final step still glides by the
    // right amount.
    const double share = samples == controlInterval ? pitchStep : onePoleShare ((double) samples, pitchSmoothingSeconds, rate);
    const auto glide = [share] (double& now, double target, double closeEnough)
    {
        if (now == target)
            return false;
        now += (target - now) * share;
        // Snapping to the target lets the glide end exactly, so later `now == target` tests stop
        // the work.
        if (std::abs (target - now) < closeEnough)
            now = target;
        return true;
    };

    bool vibrato = false;
    for (auto& ch : channels)
    {
        // glide is written before `||` so it always runs; otherwise a true pitchChanged would skip
        // it.
        pitchChanged = glide (ch.bendNow, ch.bendTarget, 1.0e-6) || pitchChanged;  // under 0.0001 cent
        pitchChanged = glide (ch.depthNow, ch.depthTarget, 1.0e-4) || pitchChanged; // cents
        vibrato = vibrato || ch.depthNow > 0.0;
    }

    if (vibrato)
    {
        lfoPhase += vibratoHz * (double) samples / rate;
        // Keeps the phase in [0, 1) cycles.
        lfoPhase -= std::floor (lfoPhase);
        pitchChanged = true;
    }
    else
    {
        lfoPhase = 0.0; // the next vibrato starts from the pitch at rest
    }
}

double PerformanceControllers::pitchSemitones (int channel) const noexcept
{
    if (! valid (channel))
        return 0.0;
    const auto& ch = channels[channel - 1];
    if (ch.depthNow > 0.0)
        return ch.bendNow + 0.01 * ch.depthNow * std::sin (twoPi * lfoPhase);
    return ch.bendNow;
}

void PerformanceControllers::applyLevel (float* const* out, int numOut, int start, int n) noexcept
{
    if (n <= 0 || ! levelActive())
        return;

    // Only two channels are darkened, because lowPassState holds two.
    const int darkened = juce::jmin (numOut, 2);
    const bool filtering = darkNow != 1.0f || darkTarget != 1.0f;
    float g = gainNow, a = darkNow;
    const float gT = gainTarget, aT = darkTarget, k = levelStep;

    if (filtering)
    {
        float y[2] = { lowPassState[0], lowPassState[1] };
        for (int i = start; i < start + n; ++i)
        {
            // Gain and coefficient glide once per sample, before that sample is filtered and
            // scaled.
            g += (gT - g) * k;
            a += (aT - a) * k;
            for (int ch = 0; ch < darkened; ++ch)
            {
                // With a = 1 the output equals the input, and smaller a darkens the tone.
                y[ch] += a * (out[ch][i] - y[ch]);
                out[ch][i] = y[ch] * g;
            }
            for (int ch = darkened; ch < numOut; ++ch)
                out[ch][i] *= g;
        }
        lowPassState[0] = y[0];
        lowPassState[1] = y[1];
    }
    else
    {
        // This branch also seeds the low-pass state with the last sample before gain, so darkening
        // that starts in the next call does not jump from stale state.
        for (int i = start; i < start + n; ++i)
        {
            g += (gT - g) * k;
            for (int ch = 0; ch < numOut; ++ch)
                out[ch][i] *= g;
        }
        // The low-pass starts from the signal if darkening begins.
        for (int ch = 0; ch < darkened; ++ch)
            lowPassState[ch] = out[ch][start + n - 1] / (g != 0.0f ? g : 1.0f);
    }

    // Close enough is exact: at rest the sum is left alone.
    gainNow = std::abs (gT - g) < 1.0e-6f ? gT : g;
    // Values within 1e-6 of the target snap to it, so levelActive and gliding can turn false.
    darkNow = std::abs (aT - a) < 1.0e-6f ? aT : a;
}

} // namespace corvane
