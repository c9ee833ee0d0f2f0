#pragma once

#include <functional>
#include <map>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace corvane::art
{

/** Draws one picture of the given pixel size. */
using Painter = std::function<juce::Image (int pixelWidth, int pixelHeight)>;

/** Adds the painters of one group of pictures, keyed on the file stem. */
void addPanelPainters (std::map<std::string, Painter>&);
void addControlPainters (std::map<std::string, Painter>&);
void addPresetPainters (std::map<std::string, Painter>&);

/** The desktop icon's sizes in pixels (hicolor theme folders "<n>x<n>"). */
inline constexpr int iconSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256, 512 };
/** The desktop icon, size x size pixels. */
juce::Image drawIcon (int size);
/** Writes <themeFolder>/<n>x<n>/apps/corvane.png for every icon size; returns the failures. */
int writeIcons (const juce::File& themeFolder);

} // namespace corvane::art
