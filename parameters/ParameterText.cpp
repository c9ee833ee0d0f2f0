#include "ParameterText.h"

#include "ParameterTable.h"

#include <cmath>

namespace corvane
{

namespace
{
    enum class Style { gainDb, time, percent, hertz, octave, semitone, cents, names };

    const char* const waveNames[] = { "Transistor", "Tube", "Plasma", "Sine" };
    const char* const chorusNames[] = { "0", "I", "II", "III" };
    const char* const phaserNames[] = { "Off", "A", "B" };

    Style styleOf (int row)
    {
        switch (row)
        {
            case param::vox1Level: case param::vox2Level: case param::vox3Level: case param::vox4Level:
            case param::outputLevel:
                return Style::gainDb;
            case param::attack: case param::decay: case param::release:
                return Style::time;
            case param::sustain: case param::reverbAmount: case param::driveAmount:
                return Style::percent;
            case param::phaserRate:
                return Style::hertz;
            case param::vox1Octave: case param::vox2Octave: case param::vox3Octave: case param::vox4Octave:
                return Style::octave;
            case param::vox1Semi: case param::vox2Semi: case param::vox3Semi: case param::vox4Semi:
                return Style::semitone;
            case param::vox1FineTune: case param::vox2FineTune: case param::vox3FineTune: case param::vox4FineTune:
                return Style::cents;
            default:
                return Style::names;
        }
    }

    /** The value names of a named row (Vox Type, Chorus Mode, Phaser Mode). */
    juce::StringArray namesOf (int row)
    {
        if (row == param::chorusMode)
            return juce::StringArray (chorusNames, 4);
        if (row == param::phaserMode)
            return juce::StringArray (phaserNames, 3);
        return juce::StringArray (waveNames, 4);
    }

    juce::String signedWhole (int n)
    {
        return n > 0 ? "+" + juce::String (n) : juce::String (n);
    }

    juce::String format (int row, float v)
    {
        const float plain = plainValue (row, v);

        switch (styleOf (row))
        {
            case Style::gainDb:
            {
                if (plain <= 0.0f)
                    return "-inf dB";
                // one decimal; a value that rounds to zero reads "0.0 dB" without a sign
                const double tenths = std::round (200.0 * std::log10 ((double) plain));
                if (tenths == 0.0)
                    return "0.0 dB";
                return (tenths > 0.0 ? "+" : "") + juce::String (tenths / 10.0, 1) + " dB";
            }
            case Style::time:
            {
                const double ms = (double) plain * 1000.0;
                if (ms < 9.95)
                    return juce::String (ms, 1) + " ms";
                if (std::round (ms) < 1000.0)
                    return juce::String ((int) std::round (ms)) + " ms";
                return juce::String ((double) plain, 2) + " s";
            }
            case Style::percent:
                return juce::String ((int) std::round ((double) plain * 100.0)) + " %";
            case Style::hertz:
                return juce::String ((double) plain, plain < 0.9995f ? 3 : 2) + " Hz";
            case Style::octave:
                return signedWhole ((int) plain) + " oct";
            case Style::semitone:
                return signedWhole ((int) plain) + " st";
            case Style::cents:
                // the fine tune shifts by plain semitones: 2^(plain / 12)
                return signedWhole ((int) std::round ((double) plain * 100.0)) + " ct";
            case Style::names:
                break;
        }

        const auto names = namesOf (row);
        return names[juce::jlimit (0, names.size() - 1, (int) plain)];
    }

    bool startsWithNumber (const juce::String& t)
    {
        return t.trimStart().containsAnyOf ("0123456789")
            && juce::String ("+-.0123456789").containsChar (t.trimStart()[0]);
    }
}

juce::String parameterText (int row, float normalised, int maximumLength)
{
    if (row < 0 || row >= numSynthParameters)
        return juce::String (normalised, 2);

    const auto text = format (row, juce::jlimit (0.0f, 1.0f, normalised));
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

std::optional<float> normalisedFromText (int row, const juce::String& typed)
{
    if (row < 0 || row >= numSynthParameters)
        return std::nullopt;

    const auto& spec = synthParameterTable[row];
    const auto text = typed.trim().toLowerCase();
    if (text.isEmpty())
        return std::nullopt;

    const bool hasNumber = startsWithNumber (text);
    const double number = text.getDoubleValue();
    const auto limitedPlain = [&spec] (double plain)
    {
        return (float) juce::jlimit ((double) spec.minValue(), (double) spec.maxValue(), plain);
    };

    switch (styleOf (row))
    {
        case Style::gainDb:
        {
            if (text.contains ("inf"))
                return text.startsWithChar ('+') ? 1.0f : 0.0f;
            if (! hasNumber)
                return std::nullopt;
            return normalisedValue (row, limitedPlain (std::pow (10.0, number / 20.0)));
        }
        case Style::time:
        {
            if (! hasNumber)
                return std::nullopt;
            const bool millis = text.contains ("ms")
                             || (! text.containsChar ('s') && number > (double) spec.maxValue());
            return normalisedValue (row, limitedPlain (millis ? number / 1000.0 : number));
        }
        case Style::percent:
            return hasNumber ? std::optional<float> (normalisedValue (row, limitedPlain (number / 100.0))) : std::nullopt;
        case Style::hertz:
            return hasNumber ? std::optional<float> (normalisedValue (row, limitedPlain (number))) : std::nullopt;
        case Style::octave:
        case Style::semitone:
            return hasNumber ? std::optional<float> (normalisedValue (row, limitedPlain (std::round (number)))) : std::nullopt;
        case Style::cents:
            return hasNumber ? std::optional<float> (normalisedValue (row, limitedPlain (number / 100.0))) : std::nullopt;
        case Style::names:
            break;
    }

    // a name (whole, or the start of one), else the plain index ("0" to "3")
    const auto names = namesOf (row);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (text))
            return normalisedValue (row, (float) i);
    for (int i = 0; i < names.size(); ++i)
        if (text.length() >= 2 && names[i].startsWithIgnoreCase (text))
            return normalisedValue (row, (float) i);
    if (hasNumber && text.containsOnly ("+-0123456789. "))
        return normalisedValue (row, limitedPlain (std::round (number)));
    return std::nullopt;
}

} // namespace corvane
