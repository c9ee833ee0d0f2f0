#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace corvane
{

/** The normalised values of a processor's parameters as the audio thread reads them,
    each block.

    getValue() of a float or integer parameter converts its stored value through the
    parameter's range every time it is asked; at a host's shortest blocks, asked for
    thirty parameters a block, that costs more than some of the effects' per-block work.
    The reader keeps the last stored value it saw and the normalised value it gave for
    it, and converts again only when the stored value moved, exactly as getValue()
    converts it. Other kinds of parameter are asked each time.

    Audio thread only: the cache is the reader's own, unguarded. */
class ParameterReader
{
public:
    /** Reads from these parameters from now on, by their index in the list. */
    void attach (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    /** The normalised value of parameter i: what its getValue() gives now. */
    float read (int i) noexcept
    {
        auto& c = cells[(size_t) i];
        float stored;
        if (c.floatParameter != nullptr)
            stored = c.floatParameter->get();
        else if (c.intParameter != nullptr)
            stored = (float) c.intParameter->get();
        else
            return c.parameter->getValue();

        // A NaN never equals itself, so it is converted on every read.
        if (stored != c.stored)
        {
            c.stored = stored;
            c.normalised = c.floatParameter != nullptr ? c.floatParameter->convertTo0to1 (stored)
                                                       : c.intParameter->convertTo0to1 (stored);
        }
        return c.normalised;
    }

private:
    struct Cell
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::AudioParameterFloat* floatParameter = nullptr;
        juce::AudioParameterInt* intParameter = nullptr;
        float stored = 0.0f, normalised = 0.0f;
    };
    std::vector<Cell> cells;
};

} // namespace corvane
