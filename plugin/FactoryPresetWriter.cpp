/*
 * Builds factory preset files by driving the real processor: apply sets each synth parameter from
 * a preset's plain values, payload then has the processor write its preset state record from those
 * live values, and writeBanks empties the output root, makes one folder per bank, prefixes each
 * payload with the library header and writes it. Because apply changes the live processor, its
 * parameters are left at the last preset written.
 */
#include "FactoryPresetWriter.h"

#include "presets/PresetFile.h"
#include "plugin/CorvaneAudioProcessor.h"

namespace corvane
{

void FactoryPresetWriter::apply (CorvaneAudioProcessor& processor, const FactoryPresetSource::Preset& preset)
{
    // The row indexes both the processor's parameter list and preset.plain, so the preset's values
    // must be in the processor's parameter order.
    for (int row = 0; row < numSynthParameters; ++row)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameterAt (row));
        jassert (parameter != nullptr);

        // In release builds a parameter that is not ranged is skipped and keeps whatever value it
        // had.
        if (parameter == nullptr)
            continue;

        const float plain = preset.plain[(size_t) row];
        if (row == param::phaserRate)
        {
            // The sources give the Phaser Rate on the scale of its former linear range
            // (0.02 + 7.98 x position), so the built files keep the positions, and the
            // sound, they always had; the rate played is 0.02 + 7.98 x position^4 Hz.
            const auto& spec = synthParameterTable[row];
            // Example with the range 0.02 to 8: a plain 4.01 gives position (4.01 - 0.02) / 7.98 =
            // 0.5. snapToLegalValue clamps first, so a plain 9 becomes 8 and position 1.
            const juce::NormalisableRange<float> formerRange (spec.min.f, spec.max.f);
            // This position is set directly and bypasses the parameter's own range, which would
            // map 4.01 Hz to a different position.
            parameter->setValueNotifyingHost (formerRange.convertTo0to1 (formerRange.snapToLegalValue (plain)));
        }
        else
        {
            // The parameter's own range turns the plain value into the normalised 0..1 value that
            // the host is sent.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }
    }
}

juce::MemoryBlock FactoryPresetWriter::payload (CorvaneAudioProcessor& processor, const FactoryPresetSource::Preset& preset)
{
    apply (processor, preset);

    juce::MemoryBlock block;
    // This must run after apply, because writeState reads the values apply has just set.
    processor.writeState (block, true);
    return block;
}

juce::Result FactoryPresetWriter::writeBanks (CorvaneAudioProcessor& processor,
                                              const std::vector<FactoryPresetSource::Bank>& banks,
                                              const juce::File& factoryRoot)
{
    // Clearing the whole root means presets dropped from the sources leave no old files behind. A
    // root that cannot be cleared stops the run before anything is written.
    if (factoryRoot.exists() && ! factoryRoot.deleteRecursively())
        return juce::Result::fail ("cannot clear " + factoryRoot.getFullPathName());

    const auto& library = processor.presetLibrary;

    for (const auto& bank : banks)
    {
        const auto folder = factoryRoot.getChildFile (bank.folderName);
        const auto created = folder.createDirectory();
        if (created.failed())
            return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage());

        for (const auto& preset : bank.presets)
        {
            auto file = payload (processor, preset);
            PresetFile::insertHeader (file, library.fileVersion);

            const auto target = folder.getChildFile (preset.fileName + "." + library.extension);
            // The first failed write stops the run, and files already written stay in place.
            if (! PresetFile::writeReplacing (target, file))
                return juce::Result::fail ("cannot write " + target.getFullPathName());
        }
    }

    return juce::Result::ok();
}

} // namespace corvane
