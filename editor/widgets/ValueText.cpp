/*
 * Turns a control's normalised 0..1 value into the figure and text its read-out shows, using the
 * parameter table row's range and unit.
 */
#include "ValueText.h"

#include "engine/ParameterTable.h"

#include <cmath>

namespace corvane
{

float shownValueFor (int row, float v)
{
    if (row < 0 || row >= numSynthParameters)
        return v;
    const auto& spec = synthParameterTable[row];
    // Phaser Rate is squared, so v = 0.5 shows a quarter of the way up its range.
    const float w = row == param::phaserRate ? v * v : v;
    return spec.minValue() + (spec.maxValue() - spec.minValue()) * w;
}

juce::String valueTextFor (int row, float v)
{
    const float s = shownValueFor (row, v);
    const juce::String unit = (row >= 0 && row < numSynthParameters) ? synthParameterTable[row].unit : "";
    if (unit == "%")
        return juce::String ((int) std::lround (s * 100.0f)) + " %";
    return juce::String (s, 2) + " " + unit;
}

} // namespace corvane
