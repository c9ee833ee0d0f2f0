#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{

/** The two embedded faces of the preset manager's widgets: the panel face (dialogue
    labels and the name field) and the list face (list rows). */
struct PMTypefaces
{
    static juce::Font panel (float height);
    static juce::Font list (float height);
};

} // namespace corvane
