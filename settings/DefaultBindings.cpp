/*
 * Reads and writes the default controller bindings kept under one key of the settings file.
 * controllerFor and removeRow both go through read, which reloads the file unless it holds unsaved
 * changes. Every write goes through CorvaneSettings::storeValue, which saves at once.
 */
#include "DefaultBindings.h"

#include "CorvaneSettings.h"

#include <algorithm>

namespace corvane
{

ControllerBindings::Read DefaultBindings::read (juce::PropertiesFile& file)
{
    if (! file.needsToBeSaved())
        (void) file.reload();
    return ControllerBindings::fromText (file.getValue (key));
}

bool DefaultBindings::store (juce::PropertiesFile& file, const ControllerBindings::List& bindings)
{
    return CorvaneSettings::storeValue (file, key, ControllerBindings::toText (bindings));
}

int DefaultBindings::controllerFor (juce::PropertiesFile& file, int row)
{
    for (const auto& b : read (file).bindings)
        if (b.row == row)
            return b.controller;
    return -1;
}

bool DefaultBindings::removeRow (juce::PropertiesFile& file, int row)
{
    auto kept = read (file).bindings;
    // Every binding of the row goes, duplicates included; the others are stored again as read
    // returned them.
    kept.erase (std::remove_if (kept.begin(), kept.end(), [row] (const auto& b) { return b.row == row; }), kept.end());
    return store (file, kept);
}

} // namespace corvane
