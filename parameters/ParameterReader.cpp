/*
 * Builds one cache cell per parameter in list order, noting float or integer parameters, so read
 * takes their stored value directly; other kinds stay with both pointers null.
 */
#include "ParameterReader.h"

#include <limits>

namespace corvane
{

void ParameterReader::attach (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    cells.clear();
    cells.reserve ((size_t) parameters.size());
    for (auto* p : parameters)
    {
        Cell c;
        c.parameter = p;
        c.floatParameter = dynamic_cast<juce::AudioParameterFloat*> (p);
        c.intParameter = c.floatParameter == nullptr ? dynamic_cast<juce::AudioParameterInt*> (p) : nullptr;
        // Nothing read yet: the first read converts.
        c.stored = std::numeric_limits<float>::quiet_NaN();
        cells.push_back (c);
    }
}

} // namespace corvane
