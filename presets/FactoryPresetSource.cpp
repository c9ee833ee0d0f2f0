/*
 * Reads the human-written factory bank sources into per-preset arrays of plain parameter values,
 * checking every line and reporting the first error with its file and line. parseFolder gathers
 * the bank files of one folder in name order and hands each one's text to parseBank. parseBank
 * walks the lines, opening a preset at each section header and filling it from the table defaults
 * before the lines that follow override single rows. rowForName maps display names to table rows
 * for both.
 */
#include "FactoryPresetSource.h"

#include "PresetLibrary.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
    // Position in this array is the stored value, so "Tube" becomes 1 and "Sine" becomes 3.
    const char* const waveNames[] = { "Transistor", "Tube", "Plasma", "Sine" };

    bool isTypeRow (int row) noexcept
    {
        return row == param::vox1Type || row == param::vox2Type || row == param::vox3Type || row == param::vox4Type;
    }

    // Builds messages shaped like "01_Organ.txt:12: unknown parameter ...", so the author can find
    // the line in the source file.
    juce::Result lineError (const juce::String& folder, int line, const juce::String& message)
    {
        return juce::Result::fail (folder + FactoryPresetSource::sourceExtension + ":" + juce::String (line) + ": " + message);
    }
}

int FactoryPresetSource::rowForName (const juce::String& name)
{
    // Linear search with a case-sensitive match, so "vox 1 level" is reported as an unknown
    // parameter.
    for (int row = 0; row < numSynthParameters; ++row)
        if (name == synthParameterTable[row].name)
            return row;

    return -1;
}

juce::Result FactoryPresetSource::parseBank (const juce::String& folderName, const juce::String& text, Bank& bank)
{
    // Any earlier contents are dropped, so on a failure the bank holds only what was parsed before
    // the bad line.
    bank.folderName = folderName;
    bank.presets.clear();

    if (! PresetLibrary::hasOrderingPrefix (folderName))
        return juce::Result::fail (folderName + ": a bank folder name needs a sort prefix, as in 01_Organ");

    std::array<bool, numSynthParameters> seen {};
    const auto lines = juce::StringArray::fromLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        const int lineNumber = i + 1;
        // Everything after a '#' is a comment, so a value can be followed by a note on the same
        // line.
        const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        if (line.startsWithChar ('['))
        {
            if (! line.endsWithChar (']'))
                return lineError (folderName, lineNumber, "a preset section must end with ]");

            Preset preset;
            preset.fileName = line.substring (1, line.length() - 1).trim();

            if (! PresetLibrary::hasOrderingPrefix (preset.fileName)
                || PresetLibrary::cleanPresetName (preset.fileName) != preset.fileName)
                return lineError (folderName, lineNumber, "\"" + preset.fileName + "\" is not a preset file name with a sort prefix, as in 01_Chorale");

            // Two presets clash when their file names differ only in case, or when
            // PresetLibrary::displayName gives both the same name.
            for (const auto& other : bank.presets)
                if (other.fileName.equalsIgnoreCase (preset.fileName)
                    || PresetLibrary::displayName (other.fileName, true) == PresetLibrary::displayName (preset.fileName, true))
                    return lineError (folderName, lineNumber, "preset \"" + preset.fileName + "\" appears twice");

            // Rows the preset never mentions keep these table defaults.
            for (int row = 0; row < numSynthParameters; ++row)
                preset.plain[(size_t) row] = synthParameterTable[row].defaultPlain();

            // Duplicate checking applies per preset, so each new section starts with no rows
            // marked.
            seen.fill (false);
            bank.presets.push_back (preset);
            continue;
        }

        if (bank.presets.empty())
            return lineError (folderName, lineNumber, "a parameter line before the first [preset] section");

        if (! line.containsChar ('='))
            return lineError (folderName, lineNumber, "expected \"Parameter Name = value\"");

        const auto name = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = line.fromFirstOccurrenceOf ("=", false, false).trim();
        const int row = rowForName (name);

        if (row < 0)
            return lineError (folderName, lineNumber, "unknown parameter \"" + name + "\"");

        if (seen[(size_t) row])
            return lineError (folderName, lineNumber, "\"" + name + "\" is set twice in one preset");

        seen[(size_t) row] = true;
        const auto& spec = synthParameterTable[row];
        double value = 0.0;
        bool known = false;

        // On the type rows a wave name is tried first; if none matches, a number such as "2" still
        // goes through the numeric path below.
        if (isTypeRow (row))
        {
            for (int w = 0; w < 4; ++w)
            {
                if (valueText.equalsIgnoreCase (waveNames[w]))
                {
                    value = w;
                    known = true;
                }
            }
        }

        if (! known)
        {
            // Only digits, signs, a point and exponent letters are allowed, so "0.8" and "2e-2"
            // pass but "0.8s" is refused.
            const auto numeric = valueText.retainCharacters ("+-.0123456789eE");
            if (valueText.isEmpty() || numeric != valueText)
                return lineError (folderName, lineNumber, "\"" + valueText + "\" is not a number");

            value = valueText.getDoubleValue();
        }

        // The range is in the parameter's plain units, so Attack is checked in seconds, not as a 0
        // to 1 value.
        if (value < spec.minValue() || value > spec.maxValue())
            return lineError (folderName, lineNumber, name + " = " + valueText + " is outside " + juce::String (spec.minValue())
                                                          + " to " + juce::String (spec.maxValue()));

        // Non-Float kinds refuse fractions such as "3.5" even when they fall inside the range.
        if (spec.kind != ParameterKind::Float && value != std::floor (value))
            return lineError (folderName, lineNumber, name + " takes whole numbers");

        // The value goes into the preset opened by the most recent section.
        bank.presets.back().plain[(size_t) row] = (float) value;
    }

    if (bank.presets.empty())
        return juce::Result::fail (folderName + sourceExtension + ": no presets");

    return juce::Result::ok();
}

juce::Result FactoryPresetSource::parseFolder (const juce::File& folder, std::vector<Bank>& banks)
{
    banks.clear();

    // Only the folder itself is searched, with no subfolders and no hidden files.
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                        juce::String ("*") + sourceExtension);
    // Sorting names without regard to case makes the sort prefixes ("01_", "02_") set the bank
    // order.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });

    if (files.isEmpty())
        return juce::Result::fail ("no bank sources (*" + juce::String (sourceExtension) + ") in " + folder.getFullPathName());

    for (const auto& file : files)
    {
        Bank bank;
        // The bank takes its folder name from the file name, so "01_Organ.txt" becomes "01_Organ".
        const auto result = parseBank (file.getFileNameWithoutExtension(), file.loadFileAsString(), bank);
        // The first bad file ends the whole parse, leaving banks with only the files before it.
        if (result.failed())
            return result;

        // Two bank files whose names give the same display name would collide in the preset
        // manager, so the second is refused.
        for (const auto& other : banks)
            if (PresetLibrary::displayName (other.folderName, true) == PresetLibrary::displayName (bank.folderName, true))
                return juce::Result::fail (bank.folderName + ": a second bank with the name of " + other.folderName);

        banks.push_back (std::move (bank));
    }

    return juce::Result::ok();
}

} // namespace corvane
