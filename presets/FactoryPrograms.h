#pragma once

#include "parameters/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace corvane
{

/** The factory presets compiled into the plug-in, as its host programs: bank by bank in
    the preset manager's order, each with its bank's and its own name as the manager shows
    them, its payload, and the normalised value every parameter holds once it is loaded.

    Built once (message thread) and never changed, so any thread may read it; the audio
    thread plays a program from its values without touching a file or the parameters. */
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
        /** Each parameter's normalised value as the parameter holds it after the payload
            is applied (the parameters' own rounding included). */
        std::array<float, numSynthParameters> values {};
    };

    /** From the compiled-in factory files; files that fail the preset check are left out. */
    FactoryPrograms();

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
