#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane
{

/** One listed preset; also the type of the library's current-preset record,
    where valid == false means that no listed preset is current (its name is
    still shown). */
struct PresetEntry
{
    bool valid = false;
    juce::String name;
    int32_t presetIndex = 0;
    int32_t bankIndex = 0;
    bool isUser = false;
    juce::String path;
};

/** A file of a bank's folder that was not listed, and why (in plain words). */
struct SkippedPresetFile
{
    juce::String path;
    juce::String reason;
};

/** One folder of presets (a "category" in the preset manager). */
struct PresetBank
{
    bool isUser = false;
    juce::String name;
    juce::String relativePath;
    int32_t index = 0;
    /** A factory bank compiled into the plug-in, shown when no factory folder is installed:
        its presets' paths are where the installed files would be, and their bytes come
        from memory. */
    bool builtIn = false;
    std::vector<PresetEntry> presets;
    /** Files with the preset extension that the last read of the folder refused. */
    std::vector<SkippedPresetFile> skipped;
};

} // namespace corvane
