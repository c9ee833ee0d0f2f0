#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace corvane
{

/** The host parameter of a synth table row, with the row's ID (version hint 1), name and
    range, and the musician's texts of ParameterText both ways, so that what a host shows
    and accepts is what the engine plays. Float rows are AudioParameterFloat with a linear
    range (their normalised values are read exactly as they always were), integer rows
    AudioParameterInt (hosts step through the whole numbers), the Phaser Rate a
    PhaserRateParameter. */
std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (const ParameterSpec& spec);

/** The Phaser Rate: its range runs from 0.02 to 8 Hz by the engine's law, 0.02 + 7.98 v^4,
    so that a host's plain value, its default (0.5 Hz) and its text are the rate the phaser
    runs at.

    The normalised value is the stored quantity. It is kept exactly as the former linear
    0.02..8 range kept it (to its plain value and back), so a value stored in a host session
    or a preset is read back and played as it always was; a range with the new law would
    round small values away on the way through a plain value. */
class PhaserRateParameter : public juce::RangedAudioParameter
{
public:
    PhaserRateParameter (const juce::ParameterID& id, const juce::String& name);

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** The normalised value as the former linear range stores it. */
    static float storedForm (float normalised) noexcept;

private:
    const juce::NormalisableRange<float> range;
    const float defaultValue;
    std::atomic<float> value;
};

} // namespace corvane
