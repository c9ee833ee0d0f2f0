#include "KeyboardTuning.h"

#include <cmath>

namespace corvane
{

KeyboardTuning::KeyboardTuning()
{
    fillEqualTemperament (defaultReferenceHz);
}

void KeyboardTuning::fillEqualTemperament (double a4Hz)
{
    referenceHz = juce::jlimit (lowestReferenceHz, highestReferenceHz, a4Hz);
    for (int key = 0; key < numKeys; ++key)
        frequencies[(size_t) key] = referenceHz * std::pow (2.0, (key - 69) / 12.0);
}

KeyboardTuning KeyboardTuning::equalTemperament (double a4Hz)
{
    KeyboardTuning t;
    t.fillEqualTemperament (a4Hz);
    return t;
}

juce::Result KeyboardTuning::fromScala (const juce::String&, const juce::String&, const juce::String&,
                                        const juce::String&, double, KeyboardTuning&)
{
    return juce::Result::fail ("Scala files cannot be read yet");
}

juce::String KeyboardTuning::getDisplayName() const
{
    if (scaleText.isEmpty())
        return "12-TET, A4 = " + juce::String (referenceHz, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " Hz";
    return mapName.isEmpty() ? scaleName : scaleName + " / " + mapName;
}

bool KeyboardTuning::operator== (const KeyboardTuning& other) const noexcept
{
    return referenceHz == other.referenceHz && frequencies == other.frequencies && scaleText == other.scaleText
        && mapText == other.mapText && scaleName == other.scaleName && mapName == other.mapName;
}

} // namespace corvane
