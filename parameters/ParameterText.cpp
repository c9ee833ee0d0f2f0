/*
 * Turns a synth row's normalised value into the text a musician reads, and reads typed text back
 * into a normalised value. Both go through the row's style. format converts through plainValue and
 * writes dB, ms or s, %, Hz, octaves, semitones, cents or a name. readTypedValue matches a name
 * first, then parses a number and its unit into a plain value, limits it to the row's range and
 * returns normalisedValue of it. It adds a message when the text gives no value or lies beyond the
 * range.
 */
#include "ParameterText.h"

#include "ParameterTable.h"

#include <cmath>

namespace corvane
{

namespace
{
    enum class Style { gainDb, time, percent, hertz, octave, semitone, cents, names };

    // A name's position in each list is the row's plain value.
    const char* const waveNames[] = { "Transistor", "Tube", "Plasma", "Sine" };
    const char* const chorusNames[] = { "0", "I", "II", "III" };
    const char* const phaserNames[] = { "Off", "A", "B" };

    // The default case takes the Type rows, Chorus Mode and Phaser Mode.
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
        // Only the Type rows reach this line.
        return juce::StringArray (waveNames, 4);
    }

    juce::String signedWhole (int n)
    {
        // Zero and negative numbers get no plus sign: "+1", "0", "-1".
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
                // Below 9.95 ms the text has one decimal, for example Decay's minimum of 4.9 ms.
                // From 9.95 it would read "10.0", so whole milliseconds take over.
                if (ms < 9.95)
                    return juce::String (ms, 1) + " ms";
                // For example, 999.4 ms reads "999 ms", while 999.6 ms reads "1.00 s".
                if (std::round (ms) < 1000.0)
                    return juce::String ((int) std::round (ms)) + " ms";
                return juce::String ((double) plain, 2) + " s";
            }
            case Style::percent:
                // For example, a Sustain of 0.75 reads "75 %".
                return juce::String ((int) std::round ((double) plain * 100.0)) + " %";
            case Style::hertz:
                // For example, 0.5 reads "0.500 Hz". From 0.9995 three places would round to
                // "1.000", so two are used.
                return juce::String ((double) plain, plain < 0.9995f ? 3 : 2) + " Hz";
            case Style::octave:
                // plainValue has already rounded integer rows, so the cast drops nothing.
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
        // The index is limited to the list, so a stray plain value still picks a name.
        return names[juce::jlimit (0, names.size() - 1, (int) plain)];
    }

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    /** A decimal number at the start of `t` (lower case, trimmed, commas already read as
        points): an optional sign, digits with an optional point and exponent, or "inf".
        Nothing else counts: "0x10", "nan", "½" and ".": no number. */
    bool readNumber (const juce::String& t, double& number, juce::String& rest)
    {
        const int n = t.length();
        int i = 0;
        bool negative = false;
        if (i < n && (t[i] == '+' || t[i] == '-' || t[i] == 0x2212)) // U+2212 is the minus sign
            negative = t[i++] != '+';

        // A signed or unsigned "inf" or "infinity" gives an infinite number, which beyondRange
        // later reports.
        if (t.substring (i).startsWith ("inf"))
        {
            i += t.substring (i).startsWith ("infinity") ? 8 : 3;
            number = negative ? -HUGE_VAL : HUGE_VAL;
        }
        else
        {
            const int start = i;
            bool anyDigit = false;
            while (i < n && isDigit (t[i])) { ++i; anyDigit = true; }
            // ".5" and "5." both read, but a lone "." has no digit and fails.
            if (i < n && t[i] == '.')
                for (++i; i < n && isDigit (t[i]); ++i)
                    anyDigit = true;
            if (! anyDigit)
                return false;
            // The exponent is taken only when digits follow it; otherwise the "e" stays in rest,
            // where no row takes it as a unit.
            if (i < n && t[i] == 'e')
            {
                const int sign = (i + 1 < n && (t[i + 1] == '+' || t[i + 1] == '-')) ? 1 : 0;
                if (i + 1 + sign < n && isDigit (t[i + 1 + sign]))
                    for (i += 1 + sign; i < n && isDigit (t[i]); ++i) {}
            }
            number = t.substring (start, i).getDoubleValue();
            if (negative)
                number = -number;
        }
        // Trimming makes "250ms" and "250 ms" give the same unit.
        rest = t.substring (i).trim();
        return true;
    }

    bool isOneOf (const juce::String& unit, std::initializer_list<const char*> units)
    {
        for (auto* u : units)
            if (unit == u)
                return true;
        return false;
    }

    /** Why a text gives the row no value, with an example of one it takes. */
    juce::String whatTheRowTakes (int row)
    {
        const juce::String name (synthParameterTable[row].name);
        switch (styleOf (row))
        {
            case Style::gainDb:   return name + " takes a level in dB, for example -6 dB";
            case Style::time:     return name + " takes a time in ms or s, for example 250 ms";
            case Style::percent:  return name + " takes a percentage, for example 40 %";
            case Style::hertz:    return name + " takes a rate in Hz, for example 0.5 Hz";
            case Style::octave:   return name + " takes whole octaves, for example +1 oct";
            case Style::semitone: return name + " takes whole semitones, for example +7 st";
            case Style::cents:    return name + " takes cents, for example +25 ct";
            case Style::names:    break;
        }
        auto names = namesOf (row);
        // For example, Phaser Mode gives "Phaser Mode takes Off, A or B".
        const auto last = names[names.size() - 1];
        names.removeRange (names.size() - 1, 1);
        return name + " takes " + names.joinIntoString (", ") + " or " + last;
    }

    /** A plain value in the row's unit (seconds, Hz, a fraction for %, a gain), or nothing
        when the number's unit is not one of the row's kind. */
    std::optional<double> plainFromNumber (int row, double number, const juce::String& unit)
    {
        const auto& spec = synthParameterTable[row];
        switch (styleOf (row))
        {
            case Style::gainDb:
                if (! isOneOf (unit, { "", "db" }))
                    return std::nullopt;
                // For example, -6 dB gives a gain of about 0.501.
                return std::pow (10.0, number / 20.0);
            case Style::time:
                if (isOneOf (unit, { "ms", "msec", "millisecond", "milliseconds" }))
                    return number / 1000.0;
                if (isOneOf (unit, { "s", "sec", "secs", "second", "seconds" }))
                    return number;
                if (unit.isNotEmpty())
                    return std::nullopt;
                // bare: seconds up to the row's maximum, else milliseconds
                return number > (double) spec.maxValue() ? number / 1000.0 : number;
            case Style::percent:
                if (! isOneOf (unit, { "", "%" }))
                    return std::nullopt;
                return number / 100.0;
            case Style::hertz:
                // For example, "0.005 khz" gives 5 Hz.
                if (isOneOf (unit, { "khz" }))
                    return number * 1000.0;
                if (! isOneOf (unit, { "", "hz" }))
                    return std::nullopt;
                return number;
            case Style::octave:
                if (! isOneOf (unit, { "", "oct", "octave", "octaves" }))
                    return std::nullopt;
                return std::round (number);
            case Style::semitone:
                if (! isOneOf (unit, { "", "st", "semi", "semis", "semitone", "semitones" }))
                    return std::nullopt;
                return std::round (number);
            case Style::cents:
                if (! isOneOf (unit, { "", "ct", "cent", "cents" }))
                    return std::nullopt;
                return number / 100.0;
            case Style::names:
                if (unit.isNotEmpty())
                    return std::nullopt;
                // On a named row, "2" typed for Chorus Mode selects "II".
                return std::round (number); // the former plain index
        }
        return std::nullopt;
    }

    /** Whether a typed plain value lies beyond the row's range by more than its texts show. */
    bool beyondRange (int row, double plain)
    {
        const auto& spec = synthParameterTable[row];
        const double mn = spec.minValue(), mx = spec.maxValue();
        if (std::isinf (plain))
            return true;
        if (styleOf (row) == Style::gainDb) // compared in dB, to half the text's last place
            return plain > mx && 20.0 * std::log10 (plain / mx) >= 0.05;
        // Float rows allow 1e-4 of their span, for example 0.000199 s for Attack. Integer rows
        // arrive already rounded and get no slack.
        const double slack = spec.kind == ParameterKind::Float ? 1.0e-4 * (mx - mn) : 0.0;
        return plain < mn - slack || plain > mx + slack;
    }
}

juce::String parameterText (int row, float normalised, int maximumLength)
{
    if (row < 0 || row >= numSynthParameters)
        return juce::String (normalised, 2);

    const auto text = format (row, juce::jlimit (0.0f, 1.0f, normalised));
    // A maximumLength of zero or less keeps the whole text.
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

TypedValue readTypedValue (int row, const juce::String& typed)
{
    if (row < 0 || row >= numSynthParameters)
        return {};

    const auto& spec = synthParameterTable[row];
    // For example, " -6,5 dB" becomes "-6.5 db".
    const auto text = typed.trim().toLowerCase().replaceCharacter (',', '.');

    if (styleOf (row) == Style::names && text.isNotEmpty())
    {
        // a name (whole, or the start of one of two letters or more)
        const auto names = namesOf (row);
        // Whole names are tried before prefixes, so an exact name always wins. A prefix needs two
        // letters: "tu" gives Tube, but "t" falls through to the number reader and gets the
        // message.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].equalsIgnoreCase (text))
                return { normalisedValue (row, (float) i), {} };
        for (int i = 0; i < names.size(); ++i)
            if (text.length() >= 2 && names[i].startsWithIgnoreCase (text))
                return { normalisedValue (row, (float) i), {} };
    }

    double number = 0.0;
    juce::String unit;
    if (! readNumber (text, number, unit))
        return { std::nullopt, whatTheRowTakes (row) };
    const auto plain = plainFromNumber (row, number, unit);
    // A text with no number, an unknown unit or a NaN all give the row's example instead of a
    // value.
    if (! plain.has_value() || std::isnan (*plain))
        return { std::nullopt, whatTheRowTakes (row) };

    const double mn = spec.minValue(), mx = spec.maxValue();
    // The value is limited before it is converted, so an out-of-range text still sets the nearest
    // end. For example, "12 s" on Attack sets 2 s with "Attack goes from 10 ms to 2.00 s: set to
    // 2.00 s".
    const float limited = (float) juce::jlimit (mn, mx, *plain);
    const float normalised = normalisedValue (row, limited);
    if (! beyondRange (row, *plain))
        return { normalised, {} };

    const auto lowest = parameterText (row, 0.0f), highest = parameterText (row, 1.0f);
    return { normalised, juce::String (spec.name) + " goes from " + lowest + " to " + highest
                             + ": set to " + (*plain > mx ? highest : lowest) };
}

std::optional<float> normalisedFromText (int row, const juce::String& typed)
{
    // Any message is dropped; only the value, or none, is returned.
    return readTypedValue (row, typed).normalised;
}

} // namespace corvane
