#pragma once

#include "parameters/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace corvane
{

class PresetLibrary;

/** The factory presets the preset manager lists, as the host's programs: bank by bank in
    the manager's order, each with its bank's and its own name as the manager shows them,
    its payload, and the normalised value every parameter holds once it is loaded. They
    are read from the library's own list (the installed factory folder, or the banks built
    into the plug-in when none is installed), so a program always sounds as the manager's
    preset of the same name.

    Built once, before any audio thread runs (the processor's constructor, after its first
    scan), and never changed, so any thread may read it; the audio thread loads a program
    from its values without touching a file. */
class FactoryPrograms
{
public:
    struct Program
    {
        juce::String bankName;   // "Organ"
        juce::String presetName; // "Chorale"
        int bank = 0;            // position of its bank among the factory banks
        int bankNameHash = 0, presetNameHash = 0;
        juce::MemoryBlock payload;
        /** False for a listed file that could not be read: choosing it changes nothing. */
        bool playable = false;
        /** Each parameter's normalised value as the parameter holds it after the payload
            is applied (the parameters' own rounding included). */
        std::array<float, numSynthParameters> values {};
        /** The normalised values the payload gives, as a load hands them to the parameters. */
        std::array<float, numSynthParameters> normalised {};
    };

    /** Takes the factory banks of the library's present list. */
    void build (const PresetLibrary& library);

    int size() const noexcept { return (int) programs.size(); }
    const Program& operator[] (int i) const noexcept { return programs[(size_t) i]; }

    int numBanks() const noexcept { return (int) bankStarts.size(); }
    int bankSize (int bank) const noexcept;
    /** The program of a bank's presetIndex-th preset, or -1 when there is none. */
    int programIn (int bank, int presetIndex) const noexcept;
    /** The program with these name hashes (as a host record stores them), or -1. */
    int find (int bankNameHash, int presetNameHash) const noexcept;
    int find (const juce::String& bankName, const juce::String& presetName) const noexcept
    {
        return find (bankName.hashCode(), presetName.hashCode());
    }

private:
    std::vector<Program> programs;
    std::vector<int> bankStarts;
};

} // namespace corvane
