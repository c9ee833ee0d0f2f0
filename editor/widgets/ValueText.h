#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The value a control of row `row` shows for the normalised value v, in the row's own
    unit: min + (max - min) * w, where w is v squared for the Phaser Rate and v otherwise. */
float shownValueFor (int row, float v);

/** The read-out text of a control of row `row` at normalised value v: a whole percentage
    followed by " %" for percentage rows, otherwise the value with two decimals, a blank
    and the unit ("8.00 Hz"). */
juce::String valueTextFor (int row, float v);

} // namespace corvane
