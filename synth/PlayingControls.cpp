/*
 * Builds the audio thread's plain copy of the playing settings and hands such copies between
 * threads. from clamps each number and copies the tuning's key frequencies. publish and collect
 * pass three slots around through one atomic index whose bit 4 marks an unread copy.
 */
#include "PlayingControls.h"

#include <cmath>

namespace corvane
{

PlayingControls::PlayingControls()
{
    // A default PlayingControls plays the default tuning's frequencies, so keyHz is never all
    // zeros.
    const KeyboardTuning standard;
    for (int key = 0; key < KeyboardTuning::numKeys; ++key)
        keyHz[(size_t) key] = standard.frequencyOf (key);
}

namespace
{
    float clampedOr (float v, float lo, float hi, float fallback) noexcept
    {
        // NaN or infinity takes the fallback; other values are clamped to the range.
        return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
    }
}

PlayingControls PlayingControls::from (const PlayingSettings& s)
{
    PlayingControls c;
    c.bendUpSemitones = clampedOr (s.bendUpSemitones, 0.0f, PlayingSettings::maxBendSemitones, 2.0f);
    c.bendDownSemitones = clampedOr (s.bendDownSemitones, 0.0f, PlayingSettings::maxBendSemitones, 2.0f);
    c.wheelVibratoCents = clampedOr (s.wheelVibratoCents, 0.0f, PlayingSettings::maxVibratoCents, 50.0f);
    c.aftertouchVibratoCents = clampedOr (s.aftertouchVibratoCents, 0.0f, PlayingSettings::maxVibratoCents, 0.0f);
    c.velocitySensitivity = clampedOr (s.velocitySensitivity, 0.0f, 1.0f, 0.0f);
    c.swellDarkens = s.swellDarkens;
    c.standardTuning = s.tuning.isStandard();
    for (int key = 0; key < KeyboardTuning::numKeys; ++key)
    {
        const double hz = s.tuning.frequencyOf (key);
        // A non-finite or non-positive frequency is stored as 0, a silent key.
        c.keyHz[(size_t) key] = std::isfinite (hz) && hz > 0.0 ? hz : 0.0;
    }
    return c;
}

void PlayingControlsExchange::publish (const PlayingControls& controls)
{
    // The spin lock keeps two writers from filling the same back slot.
    const juce::SpinLock::ScopedLockType writing (writerLock);
    slots[(size_t) back] = controls;
    // The filled slot becomes the middle with the fresh bit set, and the old middle, masked to its
    // index, becomes the writer's next slot.
    back = middle.exchange (back | fresh, std::memory_order_acq_rel) & 3;
}

bool PlayingControlsExchange::collect() noexcept
{
    // No fresh bit means nothing was published since the last collect.
    if ((middle.load (std::memory_order_acquire) & fresh) == 0)
        return false;
    // Swapping the front back in without the fresh bit makes further collects return false until
    // the next publish.
    front = middle.exchange (front, std::memory_order_acq_rel) & 3;
    return true;
}

} // namespace corvane
