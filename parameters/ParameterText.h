#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace corvane
{

/** The one text of a synth parameter's value, as hosts, the window's read-out and screen
    readers show it. It states what the engine does with the normalised value v (see
    plainValue), in the unit a musician reads:

    - Vox levels and Output Level: the gain in dB, one decimal ("-6.0 dB", "+3.5 dB"),
      "-inf dB" at zero;
    - Attack, Decay, Release: milliseconds below one second ("250 ms", "4.9 ms"), else
      seconds with two decimals ("1.00 s");
    - Sustain, Reverb Amount, Drive Amount: whole percent ("75 %");
    - Phaser Rate: Hz, three decimals below 1 Hz ("0.519 Hz"), else two ("8.00 Hz");
    - Octave: "+1 oct", Semi: "+7 st", Fine Tune: cents, where the full travel of +/-1 is
      one semitone ("+35 ct");
    - Vox Type: "Transistor", "Tube", "Plasma", "Sine"; Chorus Mode: "0", "I", "II", "III";
      Phaser Mode: "Off", "A", "B" (the names on the panel).

    maximumLength > 0 cuts the text to that many characters, as hosts ask. */
juce::String parameterText (int row, float normalised, int maximumLength = 0);

/** What a typed text gives for a row: the normalised value to set (nothing when the text
    holds no value of the row's kind), and a note for the musician when the text was not
    taken as typed: why it holds no value ("Output Level takes a level in dB, for example
    -6 dB"), or that a value beyond the range was set to the nearer end. */
struct TypedValue
{
    std::optional<float> normalised;
    juce::String note;
};

/** Reads a value a user typed for the parameter of `row`: a number with or without the
    unit of parameterText ("-6", "-6 dB", "-inf dB"; "300 ms", "1.5 s", "0.5 Hz"; "+7";
    "35 ct"; "75 %"), or a name ("tube", "B", "III"; the former plain indices are read too).
    A comma reads as a decimal point ("0,5"). A bare time up to the row's maximum is in
    seconds, a larger one in milliseconds. A number beyond the range (and "inf") is set to
    the nearer end, with a note; a unit of another kind ("440 Hz" on a level), a number in
    another notation ("0x10", "½") or no number at all ("abc", "", "nan") gives no value. */
TypedValue readTypedValue (int row, const juce::String& text);

/** The value of readTypedValue alone: what a host's typed entry and a screen reader set. */
std::optional<float> normalisedFromText (int row, const juce::String& text);

} // namespace corvane
