/*
 * Tests how the processor picks its start-up sound and how host state carries the current preset.
 * The fixture builds preset payloads from source text with processors rooted in a scratch folder.
 * It installs them as files under the factory root of a second folder, then constructs a processor
 * on that folder, whose constructor scans and applies the start-up sound. Expected values come
 * from applying the same source to a scratch processor, from the built-in default record, or from
 * the built-in factory programs. The host-record test also pins the byte layout: 97 bytes, an
 * 8-byte identity of two name hashes, then 36 more.
 */
#include "PresetTestFolder.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "plugin/FactoryPresetWriter.h"

#include <gtest/gtest.h>

namespace corvane
{
namespace
{

using testing::PresetTestFolder;

/** A preset from source text, e.g. "Vox 1 Type = Plasma\nDrive Amount = 0.4". */
FactoryPresetSource::Preset presetFrom (const juce::String& settings)
{
    // The settings are parsed under a "[01_Test]" header so they form a one-preset bank; a parse
    // error is reported, and at (0) then throws rather than returning a preset that does not
    // exist.
    FactoryPresetSource::Bank bank;
    const auto result = FactoryPresetSource::parseBank ("01_Test", "[01_Test]\n" + settings, bank);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return bank.presets.at (0);
}

// Reads rows 0 to numSynthParameters - 1 in order, so two vectors compare equal only when every
// parameter matches.
std::vector<float> parameterValues (const CorvaneAudioProcessor& processor)
{
    std::vector<float> values;
    for (int row = 0; row < numSynthParameters; ++row)
        values.push_back (processor.getParameterValue (row));
    return values;
}

class PresetProcessorTest : public ::testing::Test
{
protected:
    // Roots of the processors under test; presets are installed below its factory root.
    PresetTestFolder dirs;
    PresetTestFolder scratch; // roots of processors that only make payloads

    const juce::String chorale = "Vox 1 Type = Plasma\nVox 2 Semi = 5\nVox 4 Fine Tune = -0.5\nDrive Amount = 0.4\nRelease = 3";
    const juce::String tines = "Vox 1 Type = Sine\nVox 3 Semi = -7\nChorus Mode = 3";

    // Each call uses a fresh processor on the scratch roots, so making a payload never adds files
    // to the folder the tested processor scans.
    juce::MemoryBlock payloadFor (const juce::String& settings)
    {
        CorvaneAudioProcessor maker (scratch.roots);
        return FactoryPresetWriter::payload (maker, presetFrom (settings));
    }

    // The values a preset gives when applied directly, used as the expected result of loading the
    // same preset from disk.
    std::vector<float> valuesFor (const juce::String& settings)
    {
        CorvaneAudioProcessor maker (scratch.roots);
        FactoryPresetWriter::apply (maker, presetFrom (settings));
        return parameterValues (maker);
    }

    // relativePath is "NN_Bank/NN_Name.corvanepreset"; the number prefixes set the order and are
    // dropped from the names, as the later checks on name and indices show.
    void installFactoryPreset (const juce::String& relativePath, const juce::MemoryBlock& file)
    {
        PresetTestFolder::write (dirs.factoryRoot().getChildFile (relativePath), file);
    }
};

// Two presets are named "Chorale", but only the one in the Organ bank is loaded: bankIndex 1 and
// presetIndex 1 are zero-based, for "02_Organ" and its second file.
TEST_F (PresetProcessorTest, StartsWithChoraleOfOrganWhenItIsInstalled)
{
    installFactoryPreset ("01_Keys/01_Chorale.corvanepreset", PresetTestFolder::withHeader (payloadFor (tines)));
    installFactoryPreset ("02_Organ/01_Other.corvanepreset", PresetTestFolder::withHeader (payloadFor (tines)));
    installFactoryPreset ("02_Organ/02_Chorale.corvanepreset", PresetTestFolder::withHeader (payloadFor (chorale)));

    CorvaneAudioProcessor processor (dirs.roots);

    EXPECT_EQ (parameterValues (processor), valuesFor (chorale));
    const auto& current = processor.presetLibrary.current;
    EXPECT_TRUE (current.valid);
    EXPECT_EQ (current.name, "Chorale");
    EXPECT_EQ (current.bankIndex, 1);
    EXPECT_EQ (current.presetIndex, 1);
}

TEST_F (PresetProcessorTest, FallsBackToTheBuiltInRecordWithoutAnInstalledChorale)
{
    const auto& record = CorvaneAudioProcessor::getDefaultStateRecord();
    // The built-in record is 84 bytes, so it holds the first 21 parameters as 4-byte floats.
    ASSERT_EQ (record.getSize(), 84u);

    // A legacy 84-byte Chorale is a whole preset: its rows 21 to 29 take their defaults.
    const auto legacy = juce::MemoryBlock (payloadFor (chorale).getData(), 84);

    const auto good = PresetTestFolder::withHeader (payloadFor (chorale));
    using Change = void (*) (const juce::File&);
    // The lambdas capture nothing, so they convert to the plain function pointer Change; the
    // ASSERT macros need a void return, which Change has.
    const Change removeFile = [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); };
    const Change breakHeader = [] (const juce::File& f)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (f.loadFileAsData (data));
        data[12] = (char) (data[12] + 1); // the length field no longer matches
        ASSERT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
    };
    const Change truncate = [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData ("Ostr", 4)); };

    struct Case { const char* what; const char* path; juce::MemoryBlock file; bool startsWithIt; Change afterScan = nullptr; };
    const Case cases[] = {
        { "Chorale in another bank", "01_Keys/01_Chorale.corvanepreset", good, false },
        { "Chorale whose header is wrong", "01_Organ/01_Chorale.corvanepreset", PresetTestFolder::withHeader (payloadFor (chorale), 12), false },
        { "legacy Chorale", "01_Organ/01_Chorale.corvanepreset", legacy, true },
        { "listed Chorale removed", "01_Organ/01_Chorale.corvanepreset", good, false, removeFile },
        { "listed Chorale now failing the check", "01_Organ/01_Chorale.corvanepreset", good, false, breakHeader },
        { "listed Chorale now truncated", "01_Organ/01_Chorale.corvanepreset", good, false, truncate },
    };

    for (const auto& c : cases)
    {
        PresetTestFolder folder;
        if (c.path != nullptr)
            PresetTestFolder::write (folder.factoryRoot().getChildFile (c.path), c.file);

        CorvaneAudioProcessor processor (folder.roots);
        // These cases change the file after the constructor has listed it and marked it current,
        // then apply the start-up sound again, so the start-up path must re-check the file rather
        // than trust the scan.
        if (c.afterScan != nullptr)
        {
            // Listed by the scan, then changed on disk before the start-up sound is applied.
            ASSERT_TRUE (processor.presetLibrary.current.valid) << c.what;
            c.afterScan (folder.factoryRoot().getChildFile (c.path));
            processor.applyStartupSound();
        }
        const auto values = parameterValues (processor);
        // The expected head is the first bytes of the legacy payload when that file should load,
        // and otherwise the built-in record; the rows past it expect their defaults.
        const auto* expectedHead = static_cast<const float*> (c.startsWithIt ? legacy.getData() : record.getData());

        for (int row = 0; row < numSynthParameters; ++row)
        {
            // The stored floats are little-endian, hence the swap on big-endian hosts.
            const float expected = row < param::vox1Semi ? juce::ByteOrder::swapIfBigEndian (expectedHead[row])
                                                         : defaultNormalised (row);
            EXPECT_EQ (values[(size_t) row], expected) << c.what << ", row " << row;
        }

        EXPECT_EQ (processor.presetLibrary.current.valid, c.startsWithIt) << c.what;
        // The name stays "Chorale" even when the preset is not valid, so the fallback still
        // reports which sound it stands for.
        EXPECT_EQ (processor.presetLibrary.current.name, "Chorale") << c.what;
    }

    // With nothing installed the factory banks built into the plug-in are there, and with
    // them "Chorale".
    PresetTestFolder folder;
    // No factory files are installed here, so the parameters must match the "Chorale" of the
    // built-in "Organ" bank, and find must return a non-negative index for it.
    CorvaneAudioProcessor processor (folder.roots);
    const auto& programs = processor.getFactoryPrograms();
    const int chorale = programs.find ("Organ", "Chorale");
    ASSERT_GE (chorale, 0);
    const auto values = parameterValues (processor);
    for (int row = 0; row < numSynthParameters; ++row)
        EXPECT_EQ (values[(size_t) row], programs[chorale].values[(size_t) row]) << "nothing installed, row " << row;
    EXPECT_TRUE (processor.presetLibrary.current.valid);
    EXPECT_EQ (processor.presetLibrary.current.name, "Chorale");
}

TEST_F (PresetProcessorTest, HostRecordsCarryAndRestoreTheCurrentPreset)
{
    installFactoryPreset ("01_Organ/01_Chorale.corvanepreset", PresetTestFolder::withHeader (payloadFor (chorale)));
    installFactoryPreset ("02_Keys/01_Tines.corvanepreset", PresetTestFolder::withHeader (payloadFor (tines)));
    installFactoryPreset ("02_Keys/02_Tines.corvanepreset", PresetTestFolder::withHeader (payloadFor (tines)));

    CorvaneAudioProcessor source (dirs.roots);
    // Bank 1 is "Keys" and preset 1 is its second "Tines".
    ASSERT_TRUE (source.presetLibrary.setCurrent (1, 1)); // the second of two "Tines"
    FactoryPresetWriter::apply (source, presetFrom (tines));

    juce::MemoryBlock withPreset;
    source.getStateInformation (withPreset);
    // 141 bytes = 97 bytes before the identity, 8 bytes of identity, then 36 bytes after it.
    ASSERT_EQ (withPreset.getSize(), 141u);

    juce::MemoryInputStream identity (withPreset, false);
    // readInt reads little-endian; the bank-name hash comes first, then the preset-name hash.
    identity.setPosition (97);
    EXPECT_EQ (identity.readInt(), juce::String ("Keys").hashCode());
    EXPECT_EQ (identity.readInt(), juce::String ("Tines").hashCode());

    juce::MemoryBlock presetForm;
    // With true, writeState produces the preset form, which matches the 133-byte host record
    // without an identity.
    source.writeState (presetForm, true);
    EXPECT_EQ (presetForm.getSize(), 133u) << "preset payloads never carry the identity";

    // Once the current preset is unlisted, the host record drops the identity. The two memcmp
    // calls show that nothing else changes: bytes 0 to 96 are equal, and bytes 105 to 140 of the
    // long record equal bytes 97 to 132 of the short one.
    source.presetLibrary.markCurrentUnlisted ("Gone");
    juce::MemoryBlock withoutPreset;
    source.getStateInformation (withoutPreset);
    ASSERT_EQ (withoutPreset.getSize(), 133u);
    EXPECT_EQ (std::memcmp (withPreset.getData(), withoutPreset.getData(), 97), 0);
    EXPECT_EQ (std::memcmp (withPreset.begin() + 105, withoutPreset.begin() + 97, 36), 0);

    // A 141-byte record restores the parameters and makes the first "Tines" of "Keys" current.
    CorvaneAudioProcessor target (dirs.roots);
    ASSERT_TRUE (target.presetLibrary.current.valid);
    // The hashes name "Keys" and "Tines", and the first match is taken, so presetIndex 0 is
    // current rather than the 1 the source had.
    target.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    EXPECT_EQ (parameterValues (target), parameterValues (source));
    EXPECT_TRUE (target.presetLibrary.current.valid);
    EXPECT_EQ (target.presetLibrary.current.bankIndex, 1);
    EXPECT_EQ (target.presetLibrary.current.presetIndex, 0);

    // A 133-byte record leaves the current preset as it was.
    ASSERT_TRUE (target.presetLibrary.setCurrent (0, 0));
    target.setStateInformation (withoutPreset.getData(), (int) withoutPreset.getSize());
    EXPECT_EQ (parameterValues (target), parameterValues (source));
    EXPECT_TRUE (target.presetLibrary.current.valid);
    EXPECT_EQ (target.presetLibrary.current.name, "Chorale");

    // Hashes that match no preset make the current preset not valid; so does a
    // library where the bank of that name lacks the preset.
    auto unknown = withPreset;
    const int nothing = juce::ByteOrder::swapIfBigEndian (juce::String ("Nothing").hashCode());
    // Offset 101 is the second identity int, the preset-name hash; swapIfBigEndian keeps it
    // little-endian like the rest of the record.
    std::memcpy (unknown.begin() + 101, &nothing, 4);
    target.setStateInformation (unknown.getData(), (int) unknown.getSize());
    EXPECT_FALSE (target.presetLibrary.current.valid);
    // Parameters are still restored when the identity matches nothing.
    EXPECT_EQ (parameterValues (target), parameterValues (source));

    PresetTestFolder elsewhere;
    // This library has a "Keys" bank, but its only preset is "Reed", so the bank hash matches and
    // the preset hash does not.
    PresetTestFolder::write (elsewhere.factoryRoot().getChildFile ("01_Keys/01_Reed.corvanepreset"), PresetTestFolder::payload (84));
    CorvaneAudioProcessor other (elsewhere.roots);
    ASSERT_TRUE (other.presetLibrary.setCurrent (0, 0));
    other.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    EXPECT_FALSE (other.presetLibrary.current.valid);
}

TEST (PresetFolderRootsTest, SystemRootsAreThePlatformFoldersAndTestsNeverUseThem)
{
    // On macOS the roots are the "Application Support" folders under the special locations; on
    // other platforms they are the locations themselves.
    const auto system = PresetFolderRoots::system();
    const auto user = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto common = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
   #if JUCE_MAC
    EXPECT_EQ (system.userData, user.getChildFile ("Application Support"));
    EXPECT_EQ (system.commonData, common.getChildFile ("Application Support"));
   #else
    EXPECT_EQ (system.userData, user);
    EXPECT_EQ (system.commonData, common);
   #endif

    // The test program replaces the roots of processors built without their own.
    CorvaneAudioProcessor processor;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A processor built without roots is redirected below the temp folder, so tests never touch
    // the user's or the machine's real preset folders.
    EXPECT_TRUE (processor.presetLibrary.folders.userFolder.isAChildOf (temp));
    EXPECT_FALSE (processor.presetLibrary.folders.userFolder.isAChildOf (system.userData));
    EXPECT_FALSE (processor.presetLibrary.folders.commonFolder.isAChildOf (system.commonData));
}

} // namespace
} // namespace corvane
