#pragma once

#include "presets/PresetFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace corvane
{

/** The plug-in's settings file and the one setting kept in it, the window's zoom.

    The file is "Corvane.settings" in the per-user folder of the preset library
    (~/.config/Ostrevall/Corvane on Linux), a compressed binary properties file. The
    processor owns it; the editor reads "Zoom" when it is built and the settings pop-up
    writes it. Every failure (no file, unreadable or damaged file, unwritable folder)
    falls back to 100 % and is otherwise silent. */
struct CorvaneSettings
{
    static constexpr const char* fileName = "Corvane.settings";
    static constexpr const char* zoomKey = "Zoom";
    static constexpr const char* defaultZoomText = "100";
    static constexpr int minZoom = 20;
    static constexpr int maxZoom = 300;

    /** The sizes the pop-up offers, by position of their button. */
    static constexpr std::array<int, 6> zoomPercentages { 75, 100, 125, 150, 175, 200 };

    /** Options of the properties file: compressed binary, case-sensitive keys, saved
        3 s after a change (the pop-up saves at once), no inter-process lock. */
    static juce::PropertiesFile::Options fileOptions();

    /** The settings file below the given application-data roots, its folder created if
        missing. */
    static juce::File fileLocation (const PresetFolderRoots& roots);

    /** The leading whole number of text: blanks skipped, an optional sign, then digits
        up to the first other character; 0 without digits. Values beyond the int range
        saturate. */
    static int parseLeadingInt (const juce::String& text);

    /** The stored percentage as parseLeadingInt reads it ("Zoom", default "100").
        The file is read again first (unless it holds unsaved changes), so that a window
        opened in one instance of the plug-in follows a size chosen in another. */
    static int storedZoomPercent (juce::PropertiesFile& file);

    /** percent / 100 for 20..300, otherwise 1. */
    static float scaleForPercent (int percent);

    /** The scale the window applies at start-up from the stored value. */
    static float storedZoomScale (juce::PropertiesFile& file);

    /** The button of a percentage: 75 -> 0, ..., 200 -> 5; anything else selects 100 %. */
    static int choiceIndexForPercent (int percent);

    /** Stores percent under "Zoom" and saves the file at once; false if saving failed. */
    static bool storeZoomPercent (juce::PropertiesFile& file, int percent);

    /** Sets the framework's global scale factor. */
    static void applyScale (float scale);
};

} // namespace corvane
