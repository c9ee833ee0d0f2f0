#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace corvane
{

/** The frequency every MIDI key plays: twelve equal steps from a reference A4 by default,
    or a Scala scale (.scl) laid over the keys by an optional keyboard map (.kbm). Built on
    the message thread; the engine plays a finished copy. Keeps the texts it was read from,
    so that a session can store them and read them back without the files. */
class KeyboardTuning
{
public:
    static constexpr int numKeys = 128;
    static constexpr double defaultReferenceHz = 440.0;
    static constexpr double lowestReferenceHz = 220.0;
    static constexpr double highestReferenceHz = 880.0;

    /** Twelve-tone equal temperament at A4 = 440 Hz. */
    KeyboardTuning();

    /** Twelve-tone equal temperament with A4 (key 69) at the given frequency (clamped to
        lowestReferenceHz ... highestReferenceHz). */
    static KeyboardTuning equalTemperament (double a4Hz);

    /** Reads a scale and an optional keyboard map (an empty map text: the standard mapping).
        On success fills `out` and returns ok; on failure leaves `out` alone and returns a
        message a musician can act on, naming the file and the line. The names are shown
        in the window (usually the files' names). */
    static juce::Result fromScala (const juce::String& scaleText, const juce::String& scaleName,
                                   const juce::String& mapText, const juce::String& mapName,
                                   double a4Hz, KeyboardTuning& out);

    /** The text of a Scala file's or a stored session's bytes. False, with `text` untouched,
        unless they are whole UTF-8 with no zero byte (a byte-order mark is passed over): a
        file of another kind is refused before anything reads it as text. */
    static bool textFromBytes (const void* data, size_t size, juce::String& text);

    /** Hz for a key, 0 for a key the map leaves silent (or outside 0 ... 127). */
    double frequencyOf (int key) const noexcept
    {
        return key >= 0 && key < numKeys ? frequencies[(size_t) key] : 0.0;
    }
    bool isMapped (int key) const noexcept { return frequencyOf (key) > 0.0; }

    /** Twelve-tone equal temperament at 440 Hz: the engine's own pitch formula applies. */
    bool isStandard() const noexcept { return scaleText.isEmpty() && referenceHz == defaultReferenceHz; }

    double getReferenceHz() const noexcept { return referenceHz; }
    /** What the window shows: "12-TET, A4 = 440 Hz", or the scale's and the map's names. */
    juce::String getDisplayName() const;

    const juce::String& getScaleText() const noexcept { return scaleText; }
    const juce::String& getScaleName() const noexcept { return scaleName; }
    const juce::String& getMapText() const noexcept { return mapText; }
    const juce::String& getMapName() const noexcept { return mapName; }

    bool operator== (const KeyboardTuning& other) const noexcept;
    bool operator!= (const KeyboardTuning& other) const noexcept { return ! (*this == other); }

private:
    void fillEqualTemperament (double a4Hz);

    std::array<double, numKeys> frequencies {};
    double referenceHz = defaultReferenceHz;
    juce::String scaleText, scaleName, mapText, mapName;
};

} // namespace corvane
