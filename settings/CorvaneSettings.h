#pragma once

#include "presets/PresetFolders.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace juce
{
class Component;
}

namespace corvane
{

/** The plug-in's settings file and the one setting kept in it, the window's zoom.

    The file is "Corvane.settings" in the per-user folder of the preset library
    (~/.config/Ostrevall/Corvane on Linux), a compressed binary properties file. The
    processor owns it; the editor reads "Zoom" when it is built and the settings pop-up
    writes it. The zoom scales the plug-in's own window only, never the process: other
    windows (a host's, other plug-ins') keep their sizes. Every failure (no file, unreadable or damaged file, unwritable folder)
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

    /** The Standalone's own settings (audio and MIDI devices, JACK MIDI, where the window
        was), kept beside the zoom's file under a name that says what they are. */
    static constexpr const char* standaloneAudioFileName = "Standalone Audio.settings";
    static juce::File standaloneAudioFileLocation (const PresetFolderRoots& roots);

    /** Moves a settings file from where an earlier version kept it to its place now,
        once: only while the new file does not exist, so the user's set-up carries over
        and is never overwritten. True if it was moved. */
    static bool adoptFormerFile (const juce::File& former, const juce::File& now);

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

    /** The scale the window applies at start-up from the stored value, no larger than
        the largest offered size that fits (see fittedZoomPercent). */
    static float storedZoomScale (juce::PropertiesFile& file, int largestFitting = zoomPercentages.back());

    /** The button of a percentage: 75 -> 0, ..., 200 -> 5; anything else selects 100 %. */
    static int choiceIndexForPercent (int percent);

    /** Sets one key (an empty value removes it) in the file as it is on disk now and
        saves it at once, so that what other instances saved meanwhile is kept; false if
        saving failed. */
    static bool storeValue (juce::PropertiesFile& file, const juce::String& key, const juce::String& value);

    /** Stores percent under "Zoom" and saves the file at once (storeValue); false if
        saving failed. */
    static bool storeZoomPercent (juce::PropertiesFile& file, int percent);


    //==============================================================================
    // Zoom that fits the screen. Sizes are measured in units of the window at 100 %:
    // a window of w x h units takes w x h of those at 100 % and twice that at 200 %.

    /** The offered percentages (a leading part of zoomPercentages) at which a window of
        windowUnits fits into usableArea (measured at 100 %); the smallest size is
        always offered, even where nothing fits, and all of them without a screen (an
        empty area). */
    static std::vector<int> fittingPercentages (juce::Point<int> windowUnits, juce::Rectangle<int> usableArea);

    /** The largest of fittingPercentages. */
    static int largestFittingPercent (juce::Point<int> windowUnits, juce::Rectangle<int> usableArea);

    /** The percentage a stored value is shown at: outside 20..300 it is 100, and above
        the largest offered size that fits it is that size. */
    static int fittedZoomPercent (int storedPercent, int largestFitting);

    /** The usable area of the screen that shows (or, not yet shown, will show) the
        component, measured at 100 %; empty without a screen. */
    static juce::Rectangle<int> usableAreaFor (const juce::Component* component);

    /** What the process's window adds around the face, in units at 100 %: the
        Standalone's frame and on-screen keyboard (none for a plug-in in a host, whose
        window is the face). Set before the face is made, so that the zoom it applies
        at start-up leaves room for them. */
    static void setWindowFrameForProcess (juce::Point<int> extraUnits);
    static juce::Point<int> windowFrameForProcess();

    /** Test programs give every window of the process one screen area (measured at
        100 %; empty for no screen), whatever screens the machine has. */
    static void replaceUsableAreaForProcess (std::optional<juce::Rectangle<int>> area);

    /** Bounds moved (not resized) so that as much of them as possible lies inside area,
        the top-left corner first, where the title and the zoom icon are. */
    static juce::Rectangle<int> keptInside (juce::Rectangle<int> bounds, juce::Rectangle<int> area);
};

} // namespace corvane
