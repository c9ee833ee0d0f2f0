#pragma once

#include "KeyboardTuning.h"

namespace corvane
{

/** How Corvane answers a player's hands and feet and which tuning it plays: pitch bend,
    vibrato on the wheel and on aftertouch, the swell pedal, velocity and the keyboard's
    tuning. None of it is a host parameter: a session stores it after the state record,
    and the settings file keeps the defaults a new instance starts from. */
struct PlayingSettings
{
    static constexpr float maxBendSemitones = 24.0f;
    static constexpr float maxVibratoCents = 100.0f;

    float bendUpSemitones = 2.0f;          // 0 ... maxBendSemitones
    float bendDownSemitones = 2.0f;        // 0 ... maxBendSemitones
    float wheelVibratoCents = 50.0f;       // depth at full modulation wheel (CC 1), 0 ... maxVibratoCents
    float aftertouchVibratoCents = 0.0f;   // depth at full channel pressure, 0 ... maxVibratoCents
    bool swellDarkens = false;             // the expression pedal (CC 11) also closes the tone a little
    float velocitySensitivity = 0.0f;      // 0 (the organ's even touch) ... 1 (full range on level)
    KeyboardTuning tuning;

    bool operator== (const PlayingSettings& o) const noexcept
    {
        return bendUpSemitones == o.bendUpSemitones && bendDownSemitones == o.bendDownSemitones
            && wheelVibratoCents == o.wheelVibratoCents && aftertouchVibratoCents == o.aftertouchVibratoCents
            && swellDarkens == o.swellDarkens && velocitySensitivity == o.velocitySensitivity && tuning == o.tuning;
    }
    bool operator!= (const PlayingSettings& o) const noexcept { return ! (*this == o); }
};

} // namespace corvane
