/*
 * Builds the host's parameter object for a table row. Float rows get an AudioParameterFloat over a
 * linear range, Int rows an AudioParameterInt, and the phaser rate row gets PhaserRateParameter,
 * built over a fourth-power range. Text is shown through parameterText and parsed through
 * normalisedFromText. A shared CurrentValue is pointed at the new parameter once it is built, so
 * typed text the row cannot read falls back to the parameter's present value.
 */
#include "HostParameters.h"

#include "ParameterText.h"

#include <cmath>

namespace corvane
{

namespace
{
    // Normalised v maps to start + span × v⁴, so v = 0.5 lands 1/16 of the way along. The inverse
    // takes a fourth root of the clamped fraction, and snapping only clamps.
    juce::NormalisableRange<float> fourthPowerRange (float start, float end)
    {
        return { start, end,
                 [] (float s, float e, float v) { return s + (e - s) * (v * v * v * v); },
                 [] (float s, float e, float x) { return std::sqrt (std::sqrt (juce::jlimit (0.0f, 1.0f, (x - s) / (e - s)))); },
                 [] (float s, float e, float x) { return juce::jlimit (s, e, x); } };
    }

    /** A typed text the row cannot read keeps the parameter where it is. */
    struct CurrentValue
    {
        std::atomic<juce::RangedAudioParameter*> parameter { nullptr };

        float normalisedFor (int row, const juce::String& text) const
        {
            if (auto v = normalisedFromText (row, text))
                return *v;
            auto* p = parameter.load();
            // Before makeHostParameter stores the pointer, the row's default stands in.
            return p != nullptr ? p->getValue() : defaultNormalised (row);
        }
    };
}

std::unique_ptr<juce::RangedAudioParameter> makeHostParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id (parameterId (spec), 1);
    const juce::String name (spec.name);
    const int row = spec.index;
    // Shared because the parse lambda keeps it after this function returns.
    auto current = std::make_shared<CurrentValue>();
    std::unique_ptr<juce::RangedAudioParameter> parameter;

    if (row == param::phaserRate)
    {
        parameter = std::make_unique<PhaserRateParameter> (id, name);
    }
    else if (spec.kind == ParameterKind::Float)
    {
        const juce::NormalisableRange<float> range (spec.min.f, spec.max.f, 0.0f, 1.0f, false);
        parameter = std::make_unique<juce::AudioParameterFloat> (
            id, name, range, spec.defaultValue.f,
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([row, range] (float plain, int maximumLength)
                                              { return parameterText (row, range.convertTo0to1 (plain), maximumLength); })
                .withValueFromStringFunction ([row, range, current] (const juce::String& text)
                                              { return range.convertFrom0to1 (current->normalisedFor (row, text)); }));
    }
    else
    {
        const int mn = spec.min.i, span = spec.max.i - spec.min.i;
        parameter = std::make_unique<juce::AudioParameterInt> (
            id, name, spec.min.i, spec.max.i, spec.defaultValue.i,
            juce::AudioParameterIntAttributes()
                .withStringFromValueFunction ([row, mn, span] (int plain, int maximumLength)
                                              { return parameterText (row, span > 0 ? (float) (plain - mn) / (float) span : 0.0f, maximumLength); })
                .withValueFromStringFunction ([row, mn, span, current] (const juce::String& text)
                                              { return mn + juce::roundToInt ((float) span * current->normalisedFor (row, text)); }));
    }

    // Set only after construction, which is why CurrentValue checks for null.
    current->parameter = parameter.get();
    return parameter;
}

//==============================================================================
PhaserRateParameter::PhaserRateParameter (const juce::ParameterID& id, const juce::String& name)
    : juce::RangedAudioParameter (id, name),
      range (fourthPowerRange (synthParameterTable[param::phaserRate].min.f, synthParameterTable[param::phaserRate].max.f)),
      defaultValue (defaultNormalised (param::phaserRate)),
      value (storedForm (defaultValue))
{
}

float PhaserRateParameter::storedForm (float normalised) noexcept
{
    static const juce::NormalisableRange<float> linear (synthParameterTable[param::phaserRate].min.f,
                                                        synthParameterTable[param::phaserRate].max.f, 0.0f, 1.0f, false);
    // The value is clamped to [0, 1] and taken through the row's linear range and back, so 1.3 is
    // stored as 1.
    const float plain = linear.snapToLegalValue (linear.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    return linear.convertTo0to1 (linear.snapToLegalValue (plain));
}

void PhaserRateParameter::setValue (float newValue)
{
    value.store (storedForm (newValue), std::memory_order_relaxed);
}

juce::String PhaserRateParameter::getText (float normalised, int maximumLength) const
{
    return parameterText (param::phaserRate, normalised, maximumLength);
}

float PhaserRateParameter::getValueForText (const juce::String& text) const
{
    // Text that cannot be read keeps the current value.
    return normalisedFromText (param::phaserRate, text).value_or (getValue());
}

} // namespace corvane
