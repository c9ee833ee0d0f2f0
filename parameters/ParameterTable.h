#pragma once

#include <cstdint>
#include <string>

namespace corvane
{

enum class ParameterKind : int32_t
{
    Float = 0,
    Int = 1
};

/** One row of a parameter table. min, max and the default are floats for Float
    rows and 32-bit integers for Int rows. */
struct ParameterSpec
{
    union Number
    {
        float f;
        int32_t i;
    };

    int32_t index;
    ParameterKind kind;
    Number min;
    Number max;
    Number defaultValue;
    const char* name;
    const char* unit;

    float minValue() const noexcept { return kind == ParameterKind::Float ? min.f : (float) min.i; }
    float maxValue() const noexcept { return kind == ParameterKind::Float ? max.f : (float) max.i; }
    float defaultPlain() const noexcept { return kind == ParameterKind::Float ? defaultValue.f : (float) defaultValue.i; }
    float span() const noexcept { return maxValue() - minValue(); }

    /** The default's position on the row's linear min..max scale. For the synth table
        use corvane::defaultNormalised (row), which knows the rows with a law of their own. */
    float linearDefaultPosition() const noexcept
    {
        const float s = span();
        return s > 0.0f ? (defaultPlain() - minValue()) / s : 0.0f;
    }
};

/** Row indices of the synth parameter table (also positions in the processor's parameter list). */
namespace param
{
    enum : int
    {
        vox1Level = 0, vox1Octave, vox1Type,
        vox2Level, vox2Octave, vox2Type,
        vox3Level, vox3Octave, vox3Type,
        vox4Level, vox4Octave, vox4Type,
        attack, decay, sustain, release,
        chorusMode, phaserRate, phaserMode, reverbAmount, outputLevel,
        vox1Semi, vox1FineTune, vox2Semi, vox2FineTune,
        vox3Semi, vox3FineTune, vox4Semi, vox4FineTune,
        driveAmount,
        count
    };

    constexpr int level (int vox) noexcept { return vox * 3; }
    constexpr int octave (int vox) noexcept { return vox * 3 + 1; }
    constexpr int type (int vox) noexcept { return vox * 3 + 2; }
    constexpr int semi (int vox) noexcept { return vox1Semi + vox * 2; }
    constexpr int fineTune (int vox) noexcept { return vox1FineTune + vox * 2; }
}

constexpr int numSynthParameters = param::count;

extern const ParameterSpec synthParameterTable[numSynthParameters];

/** The host ID of a row: the index followed by the lower-case name without blanks. */
std::string parameterId (const ParameterSpec& spec);

/** Nearest integer, halves to even, computed in double precision. */
int roundHalfEven (double x) noexcept;

/** The plain value the engine uses for a synth parameter row, from its normalised value. */
float plainValue (int row, float normalised) noexcept;

/** The normalised value at which the engine uses the plain value `plain` (the inverse of
    plainValue, limited to 0..1; integer rows give their exact positions). */
float normalisedValue (int row, float plain) noexcept;

/** The normalised default of a synth parameter row: the position at which the engine plays
    the row's default plain value (0.5 Hz for the Phaser Rate, whose law is v^4). */
float defaultNormalised (int row) noexcept;

} // namespace corvane
