#include "FactoryPrograms.h"

#include "PresetFile.h"
#include "PresetLibrary.h"
#include "parameters/HostParameters.h"

namespace corvane
{

void FactoryPrograms::build (const PresetLibrary& library)
{
    programs.clear();
    bankStarts.clear();

    // A parameter set of its own gives each value exactly as the processor's parameters
    // would hold it after the payload is applied.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> scratch;
    for (const auto& spec : synthParameterTable)
        scratch.push_back (makeHostParameter (spec));

    // The factory banks come first in the library's list, each counted even when empty,
    // so that a bank's number is its place in the preset manager.
    for (int bank = 0; bank < (int) library.banks.size() && ! library.banks[(size_t) bank].isUser; ++bank)
    {
        const auto& listed = library.banks[(size_t) bank];
        bankStarts.push_back ((int) programs.size());

        for (int i = 0; i < (int) listed.presets.size(); ++i)
        {
            Program p;
            p.bankName = listed.name;
            p.presetName = listed.presets[(size_t) i].name;
            p.bank = bank;
            p.bankNameHash = p.bankName.hashCode();
            p.presetNameHash = p.presetName.hashCode();

            // A listed file that can no longer be read is kept in its place, silent, as the
            // manager keeps it: loading it changes nothing.
            if (auto payload = library.loadPresetPayload (bank, i))
            {
                p.playable = true;
                for (int row = 0; row < numSynthParameters; ++row)
                {
                    auto& parameter = *scratch[(size_t) row];
                    p.normalised[(size_t) row] = PresetFile::valueOf (*payload, row);
                    parameter.setValue (p.normalised[(size_t) row]);
                    p.values[(size_t) row] = parameter.getValue();
                }
                p.payload = std::move (*payload);
            }
            programs.push_back (std::move (p));
        }
    }
}

int FactoryPrograms::bankSize (int bank) const noexcept
{
    if (bank < 0 || bank >= numBanks())
        return 0;
    const int end = bank + 1 < numBanks() ? bankStarts[(size_t) bank + 1] : size();
    return end - bankStarts[(size_t) bank];
}

int FactoryPrograms::programIn (int bank, int presetIndex) const noexcept
{
    return presetIndex >= 0 && presetIndex < bankSize (bank) ? bankStarts[(size_t) bank] + presetIndex : -1;
}

int FactoryPrograms::find (int bankNameHash, int presetNameHash) const noexcept
{
    for (int i = 0; i < size(); ++i)
        if (programs[(size_t) i].bankNameHash == bankNameHash && programs[(size_t) i].presetNameHash == presetNameHash)
            return i;
    return -1;
}

} // namespace corvane
