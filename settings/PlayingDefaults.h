#pragma once

#include "synth/PlayingSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace corvane
{

/** The playing settings as named text fields, the one form both the settings file (the
    defaults a new instance starts from) and a session's state carry them in, and the
    checks every field passes on its way back in.

    Fields: "BendUp" and "BendDown" (semitones), "WheelVibrato" and "AftertouchVibrato"
    (cents), "SwellDarkens" (0 or 1), "Velocity" (0 ... 1), "TuningA4" (Hz),
    "TuningScale" and "TuningScaleName" (a .scl's text and its name), "TuningMap" and
    "TuningMapName" (a .kbm's). In the settings file each is kept under its name with
    "Playing" before it. */
struct PlayingDefaults
{
    static constexpr const char* keyPrefix = "Playing";

    /** Every field, numbers written so that they read back exactly. */
    static juce::StringPairArray toFields (const PlayingSettings&);

    struct Read
    {
        PlayingSettings settings;
        juce::StringArray dropped; // what could not be used, in plain words
    };

    /** Builds settings from fields. A field that is missing takes the fallback's value
        quietly; one out of range or unreadable takes it too and is named in dropped (so
        is a scale or map that no longer reads: the fallback's tuning plays). Unknown
        fields are passed over. */
    static Read fromFields (const juce::StringPairArray& fields, const PlayingSettings& fallback);

    /** The stored defaults, read from the file as it is on disk (unless this copy holds
        unsaved changes); the built-in defaults for what is missing or unusable. */
    static Read read (juce::PropertiesFile& file);

    /** Stores the settings as the defaults into the file as it is on disk and saves it at
        once, keeping what other instances saved meanwhile; false if saving failed. */
    static bool store (juce::PropertiesFile& file, const PlayingSettings& settings);
};

} // namespace corvane
