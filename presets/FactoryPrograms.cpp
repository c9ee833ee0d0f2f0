#include "FactoryPrograms.h"

#include "BuiltInFactoryFiles.h"
#include "PresetFile.h"
#include "PresetLibrary.h"
#include "parameters/HostParameters.h"

namespace corvane
{

FactoryPrograms::FactoryPrograms()
{
    // A parameter set of its own gives each value exactly as the processor's parameters
    // would hold it after the payload is applied.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> scratch;
    for (const auto& spec : synthParameterTable)
        scratch.push_back (makeHostParameter (spec));

    for (const auto& folder : PresetLibrary::builtInBankFolders())
    {
        const int bank = (int) bankStarts.size();
        const int start = (int) programs.size();

        for (const auto* file : PresetLibrary::builtInFiles (folder))
        {
            juce::MemoryBlock payload (file->data, (size_t) file->size);
            if (! PresetFile::stripHeader (payload, PresetFile::defaultLegacySize))
                continue;

            Program p;
            p.bankName = PresetLibrary::displayName (folder, true);
            p.presetName = PresetLibrary::displayName (juce::String::fromUTF8 (file->fileName), true);
            p.bank = bank;
            p.bankNameHash = p.bankName.hashCode();
            p.presetNameHash = p.presetName.hashCode();
            for (int row = 0; row < numSynthParameters; ++row)
            {
                auto& parameter = *scratch[(size_t) row];
                parameter.setValue (PresetFile::valueOf (payload, row));
                p.values[(size_t) row] = parameter.getValue();
            }
            p.payload = std::move (payload);
            programs.push_back (std::move (p));
        }

        if ((int) programs.size() > start)
            bankStarts.push_back (start);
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
