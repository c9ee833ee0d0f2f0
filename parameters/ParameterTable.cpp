/*
 * Holds the synth's thirty-row parameter table and the laws between a row's normalised value and
 * the plain value the engine uses. plainValue and normalisedValue are inverses on 0..1: levels
 * follow v squared, the Phaser Rate v to the fourth, Sustain, Reverb and Drive pass v through,
 * other Float rows are linear and Int rows round to whole numbers. defaultNormalised and
 * parameterId read the same table.
 */
#include "ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace corvane
{

namespace
{
    using N = ParameterSpec::Number;

    // Each helper sets the one union member that the row's kind reads.
    constexpr N f (float v) { N n {}; n.f = v; return n; }
    constexpr N i (int32_t v) { N n {}; n.i = v; return n; }

    constexpr ParameterSpec floatRow (int32_t index, const char* name, float mn, float mx, float def, const char* unit)
    {
        return { index, ParameterKind::Float, f (mn), f (mx), f (def), name, unit };
    }

    constexpr ParameterSpec intRow (int32_t index, const char* name, int32_t mn, int32_t mx, int32_t def)
    {
        return { index, ParameterKind::Int, i (mn), i (mx), i (def), name, "" };
    }
}

// Each row's index equals its position and its param enum value, and other code indexes this array
// by those values.
const ParameterSpec synthParameterTable[numSynthParameters] = {
    floatRow (0, "Vox 1 Level", 0.0f, 1.0f, 0.707f, "%"),
    intRow (1, "Vox 1 Octave", -1, 2, 1),
    intRow (2, "Vox 1 Type", 0, 3, 0),
    floatRow (3, "Vox 2 Level", 0.0f, 1.0f, 0.707f, "%"),
    intRow (4, "Vox 2 Octave", -1, 2, -1),
    intRow (5, "Vox 2 Type", 0, 3, 0),
    floatRow (6, "Vox 3 Level", 0.0f, 1.0f, 0.707f, "%"),
    intRow (7, "Vox 3 Octave", -1, 2, 0),
    intRow (8, "Vox 3 Type", 0, 3, 0),
    floatRow (9, "Vox 4 Level", 0.0f, 1.0f, 0.707f, "%"),
    intRow (10, "Vox 4 Octave", -1, 2, 0),
    intRow (11, "Vox 4 Type", 0, 3, 0),
    floatRow (12, "Attack", 0.01f, 2.0f, 1.0f, "s"),
    floatRow (13, "Decay", 0.0049f, 2.0f, 1.0f, "s"),
    floatRow (14, "Sustain", 0.0f, 1.0f, 0.75f, ""),
    floatRow (15, "Release", 0.01f, 4.0f, 2.5f, "s"),
    intRow (16, "Chorus Mode", 0, 3, 0),
    floatRow (17, "Phaser Rate", 0.02f, 8.0f, 0.5f, "Hz"),
    intRow (18, "Phaser Mode", 0, 2, 0),
    floatRow (19, "Reverb Amount", 0.0f, 1.0f, 0.0f, "%"),
    floatRow (20, "Output Level", 0.0f, 1.5f, 1.0f, "%"),
    intRow (21, "Vox 1 Semi", -11, 11, 0),
    floatRow (22, "Vox 1 Fine Tune", -1.0f, 1.0f, 0.0f, "%"),
    intRow (23, "Vox 2 Semi", -11, 11, 0),
    floatRow (24, "Vox 2 Fine Tune", -1.0f, 1.0f, 0.0f, "%"),
    intRow (25, "Vox 3 Semi", -11, 11, 0),
    floatRow (26, "Vox 3 Fine Tune", -1.0f, 1.0f, 0.0f, "%"),
    intRow (27, "Vox 4 Semi", -11, 11, 0),
    floatRow (28, "Vox 4 Fine Tune", -1.0f, 1.0f, 0.0f, "%"),
    floatRow (29, "Drive Amount", 0.0f, 1.0f, 0.0f, "%"),
};

// For example, row 0, "Vox 1 Level", gives "0vox1level".
std::string parameterId (const ParameterSpec& spec)
{
    std::string name (spec.name);
    const auto first = name.find_first_not_of (" \t\r\n");
    const auto last = name.find_last_not_of (" \t\r\n");
    // A name that is all blanks leaves just the index.
    name = first == std::string::npos ? std::string() : name.substr (first, last - first + 1);

    std::string id = std::to_string (spec.index);
    for (char c : name)
        if (c != ' ')
            id += (char) std::tolower ((unsigned char) c);
    return id;
}

int roundHalfEven (double x) noexcept
{
    // Adding 1.5 * 2^52 leaves the rounded integer in the low bits of the sum
    // (the FPU's default rounding, halves to even); read them as a 32-bit integer.
    volatile double sum = x + 6755399441055744.0;
    const double s = sum;
    int64_t bits;
    std::memcpy (&bits, &s, sizeof (bits));
    // The low 32 bits are read as two's complement, so negative results come out too: -1.5 gives
    // -2.
    return (int32_t) (uint32_t) (bits & 0xffffffff);
}

float plainValue (int row, float v) noexcept
{
    const auto& spec = synthParameterTable[row];
    const float mn = spec.minValue();
    const float span = spec.span();

    switch (row)
    {
        case param::vox1Level: case param::vox2Level: case param::vox3Level: case param::vox4Level:
        case param::outputLevel:
            // For example, v = 0.707 on a Vox level gives a gain of about 0.4998.
            return mn + span * (v * v);
        case param::sustain:
        case param::reverbAmount:
        case param::driveAmount:
            // These rows span 0..1, so the plain value is v itself.
            return v;
        case param::phaserRate:
            // For example, v = 0.5 gives 0.02 + 7.98 × 0.0625 ≈ 0.519 Hz, and v = 1 gives 8 Hz.
            return mn + span * (v * v * v * v);
        case param::chorusMode:
            // For example, v = 0.5 gives 1.5, which rounds to 2.
            return (float) roundHalfEven (3.0 * (double) v);
        default:
            break;
    }

    if (spec.kind != ParameterKind::Float)
        return (float) roundHalfEven ((double) (mn + span * v));

    return mn + span * v;
}

float normalisedValue (int row, float plain) noexcept
{
    const auto& spec = synthParameterTable[row];
    // A row whose span is zero sits at position 0.
    const float position = spec.span() > 0.0f ? (plain - spec.minValue()) / spec.span() : 0.0f;
    float v = position;

    switch (row)
    {
        case param::vox1Level: case param::vox2Level: case param::vox3Level: case param::vox4Level:
        case param::outputLevel:
            // max keeps sqrt defined when plain lies below the minimum.
            v = std::sqrt (std::max (0.0f, position));
            break;
        case param::sustain:
        case param::reverbAmount:
        case param::driveAmount:
            v = plain;
            break;
        case param::phaserRate:
            v = std::sqrt (std::sqrt (std::max (0.0f, position)));
            break;
        default:
            break;
    }

    // Plain values outside the range end at 0 or 1.
    return std::clamp (v, 0.0f, 1.0f);
}

float defaultNormalised (int row) noexcept
{
    const auto& spec = synthParameterTable[row];
    // The Phaser Rate default of 0.5 Hz sits at about 0.495. Every other row uses its default's
    // place on the linear min..max scale.
    return row == param::phaserRate ? normalisedValue (row, spec.defaultPlain()) : spec.linearDefaultPosition();
}

} // namespace corvane
