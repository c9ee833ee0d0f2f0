/*
 * Tests PresetLibrary against preset folders that PresetTestFolder builds on disk. The areas
 * covered are the display-name and file-name rules, which files pass the header check, skipping of
 * oversized files and pipes, the order of presets and banks, choosing the current preset by index,
 * name or name hash, and saving into user banks. Each fixture test writes its files first and then
 * scans a fresh library through scanned(), so the lists show only what that test wrote. Tests that
 * change files after a scan check that loading reads the disk again rather than relying on the
 * list.
 */
#include "PresetTestFolder.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace corvane
{
namespace
{

using testing::PresetTestFolder;

// Keeps bank order, so tests compare whole ordered lists and not just membership.
juce::StringArray presetNames (const PresetBank& bank)
{
    juce::StringArray names;
    for (const auto& p : bank.presets)
        names.add (p.name);
    return names;
}

juce::StringArray bankNames (const PresetLibrary& library)
{
    juce::StringArray names;
    for (const auto& b : library.banks)
        names.add (b.name);
    return names;
}

/** Every file below base that is not directly inside folder. */
juce::StringArray filesOutside (const juce::File& base, const juce::File& folder)
{
    // Searches recursively without following symlinks. Save tests use it to show that no temporary
    // or escaped file was left anywhere under the test base.
    juce::StringArray outside;
    for (const auto& f : base.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (f.getParentDirectory() != folder)
            outside.add (f.getFullPathName());
    return outside;
}

class PresetLibraryTest : public ::testing::Test
{
protected:
    PresetTestFolder dirs;

    // Each call builds a new library over the test roots and scans it once, so it reflects the
    // folders as they are at the moment of the call.
    std::unique_ptr<PresetLibrary> scanned()
    {
        auto library = std::make_unique<PresetLibrary> (dirs.roots);
        library->rescan();
        return library;
    }

    juce::File factoryPreset (const juce::String& bank, const juce::String& file, const juce::MemoryBlock& data)
    {
        // Factory presets sit in a bank sub-folder of the factory root; user presets take a path
        // relative to the user root.
        return PresetTestFolder::write (dirs.factoryRoot().getChildFile (bank).getChildFile (file), data);
    }

    juce::File userPreset (const juce::String& relative, const juce::MemoryBlock& data)
    {
        return PresetTestFolder::write (dirs.userRoot().getChildFile (relative), data);
    }
};

TEST (PresetNames, DisplayNameRules)
{
    struct Case { const char* text; bool strip; const char* expected; };
    // With strip on, everything up to the first underscore is removed, and a name with no
    // underscore becomes "Unknown name". With strip off, the whole name is kept. The extension is
    // dropped along with any other dots, so "Lead.v2" shows as "Leadv2". Only the first underscore
    // counts, so "01__x" becomes "_x".
    const Case cases[] = {
        { "01_Warm Pad.corvanepreset", true, "Warm Pad" },
        { "Warm Pad.corvanepreset", true, "Unknown name" },
        { "Warm Pad.corvanepreset", false, "Warm Pad" },
        { "A_B_C.corvanepreset", true, "B_C" },
        { "02_Bass", true, "Bass" },
        { "Bass", true, "Unknown name" },
        { "Lead.v2.corvanepreset", false, "Leadv2" },
        { "_Lead.corvanepreset", true, "Lead" },
        { "01__x", true, "_x" },
        { "NoDots", false, "NoDots" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::displayName (c.text, c.strip), juce::String (c.expected)) << c.text;
}

TEST (PresetNames, UserNamesAreMadeSafeForOneFolder)
{
    struct Case { juce::String typed; juce::String expected; };
    // Path separators, reserved device names, forbidden characters and control characters each
    // become '-'. Leading and trailing spaces and dots are trimmed, and names are cut to 128
    // characters. For example, "../../x" becomes "..-..-x", and trimming the leading dots then
    // gives "-..-x". A reserved stem gets '-' before its extension, so "Lpt1.old" becomes
    // "Lpt1-.old".
    const Case cases[] = {
        { "Warm Pad", "Warm Pad" },
        { "../../x", "-..-x" },
        { "a/b", "a-b" },
        { "a\\b", "a-b" },
        { "con:", "con-" },
        { "con", "con-" },
        { "Lpt1.old", "Lpt1-.old" },
        { "what?*\"<>|", "what------" },
        { juce::String ("tab") + juce::String::charToString ('\t') + "x", "tab-x" },
        { "  .hidden. ", "hidden" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) },
        { "", "" },
        { "   ", "" },
        { "...", "" },
        { ". . .", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::cleanPresetName (c.typed), c.expected) << c.typed;

    // Multi-byte characters are kept but the name stays within 200 bytes of UTF-8.
    const auto wide = PresetLibrary::cleanPresetName (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 100));
    EXPECT_LE (wide.getNumBytesAsUTF8(), 200);
    EXPECT_EQ (wide.length(), 66);
}

TEST (PresetFolderTest, UserFolderIsCreatedAndCommonFolderOnlyFollowsAnExistingCompanyFolder)
{
    PresetTestFolder dirs;

    {
        // The company folder does not yet exist under common data, so the common folder stays at
        // the company level. The user folder is created on construction.
        PresetFolders folders ("Corvane", dirs.roots);
        EXPECT_EQ (folders.userFolder, dirs.roots.userData.getChildFile ("Ostrevall/Corvane"));
        EXPECT_TRUE (folders.userFolder.isDirectory());
        EXPECT_EQ (folders.commonFolder, dirs.roots.commonData.getChildFile ("Ostrevall"));
        EXPECT_FALSE (folders.commonFolder.exists()) << "the common folder is never created";
    }

    (void) dirs.roots.commonData.getChildFile ("Ostrevall").createDirectory();
    // Once the company folder exists, the common folder points one level deeper at the product
    // sub-folder, which is still not created.
    PresetFolders folders ("Corvane", dirs.roots);
    EXPECT_EQ (folders.commonFolder, dirs.roots.commonData.getChildFile ("Ostrevall/Corvane"));
    EXPECT_FALSE (folders.commonFolder.exists());
}

TEST_F (PresetLibraryTest, HeaderCheckDecidesWhichFilesAreListed)
{
    struct Case { const char* name; juce::MemoryBlock data; bool listed; };
    // Without a header, only files of exactly 84 bytes are listed; 83 and 85 are refused. With a
    // header, the payload must not be empty, and the length that withHeader's second argument
    // writes must agree with the payload.
    const auto payload = PresetTestFolder::bytes (133);
    const Case cases[] = {
        { "01_Legacy84", PresetTestFolder::bytes (84), true },
        { "02_Legacy83", PresetTestFolder::bytes (83), false },
        { "03_Legacy85", PresetTestFolder::bytes (85), false },
        { "04_Magic", PresetTestFolder::withHeader (payload), true },
        { "05_MagicOneByte", PresetTestFolder::withHeader (PresetTestFolder::bytes (1)), true },
        { "06_MagicEmpty", PresetTestFolder::withHeader ({}), false },
        { "07_MagicWrongLength", PresetTestFolder::withHeader (payload, 148), false },
        { "08_MagicLength84", PresetTestFolder::withHeader (PresetTestFolder::bytes (68), 0), false },
        { "09_Three", PresetTestFolder::bytes (3), false },
        { "10_Empty", {}, false },
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        // Listed factory presets show the part of the name after the first underscore, so that
        // part is what the expected list holds.
        factoryPreset ("01_Tests", juce::String (c.name) + ".corvanepreset", c.data);
        if (c.listed)
            expected.add (juce::String (c.name).fromFirstOccurrenceOf ("_", false, false));
    }
    // A file with another extension and a directory named like a preset must never be listed.
    factoryPreset ("01_Tests", "11_Other.txt", PresetTestFolder::bytes (84));
    (void) dirs.factoryRoot().getChildFile ("01_Tests/12_Folder.corvanepreset").createDirectory();

    auto library = scanned();
    // There are two banks: the factory bank and the user root bank, which is listed even though
    // its folder was never made.
    ASSERT_EQ (library->banks.size(), 2u);
    EXPECT_EQ (presetNames (library->banks[0]), expected);

    // Checking and loading take the same rule; the header is removed from the payload.
    auto magic = library->loadPresetPayload (0, 1);
    ASSERT_NE (magic, nullptr);
    EXPECT_EQ (*magic, payload);
    auto legacy = library->loadPresetPayload (0, 0);
    ASSERT_NE (legacy, nullptr);
    EXPECT_EQ (*legacy, PresetTestFolder::bytes (84));

    const auto wrongLength = PresetTestFolder::withHeader (payload, 20);
    EXPECT_EQ (library->checkPresetData (wrongLength.getData(), (int) wrongLength.getSize()), nullptr);
    // With legacySize at -1, a headerless 85-byte block is accepted, but a 3-byte one still is
    // not.
    library->legacySize = -1;
    const auto odd = PresetTestFolder::bytes (85);
    EXPECT_NE (library->checkPresetData (odd.getData(), (int) odd.getSize()), nullptr);
    EXPECT_EQ (library->checkPresetData (odd.getData(), 3), nullptr);
}

TEST_F (PresetLibraryTest, HugeFilesAndPipesAreSkippedWithoutReadingThem)
{
    factoryPreset ("01_Tests", "01_Small.corvanepreset", PresetTestFolder::bytes (84));
    const auto huge = dirs.factoryRoot().getChildFile ("01_Tests/02_Huge.corvanepreset");
    {
        // A sparse file far larger than any preset, with a valid header for its length.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // This is 5 GiB, written sparsely: only 16 header bytes and the last byte are written. The
        // header's length field holds the size truncated to 32 bits, which is 5 × 2^30 mod 2^32 =
        // 2^30.
        const juce::int64 size = (juce::int64) 5 << 30;
        out.writeInt (0x4F737472);
        out.writeInt (0x51766D78);
        out.writeInt (0x01000000);
        out.writeInt ((int) (uint32_t) size);
        out.flush();
        ASSERT_TRUE (out.setPosition (size - 1));
        out.writeByte (0);
    }
    // The size bound is checked before any reading, so the scan, readWhole and readPresetFile all
    // refuse this file without loading 5 GiB.
    ASSERT_GT (huge.getSize(), PresetFile::maxFileSize);

    auto library = scanned();
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Small"));

    juce::MemoryBlock data;
    EXPECT_FALSE (PresetFile::readWhole (huge, data));
    EXPECT_EQ (library->readPresetFile (huge), nullptr);

   #if JUCE_LINUX || JUCE_MAC
    // A named pipe would block the scan forever if it were opened.
    const auto pipe = dirs.factoryRoot().getChildFile ("01_Tests/03_Pipe.corvanepreset");
    // Opening a FIFO for reading blocks until a writer appears, so the scan must skip it by type
    // and still list only Small.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (presetNames (scanned()->banks[0]), juce::StringArray ("Small"));
    EXPECT_EQ (library->readPresetFile (pipe), nullptr);
    ASSERT_TRUE (pipe.deleteFile());
   #endif

    // A listed file that grows past the bound after the scan no longer loads.
    const auto small = juce::File (library->banks[0].presets[0].path);
    // The listed small file is replaced by the huge one after the scan. loadPresetData checks the
    // size again at load time and returns null.
    ASSERT_TRUE (huge.moveFileTo (small));
    EXPECT_EQ (library->loadPresetData (0, 0), nullptr);
}

TEST_F (PresetLibraryTest, PresetsSortByPathIgnoringCase)
{
    // Sorting is by path and ignores case. The hidden file comes first because '.' sorts before
    // letters. "Bass 2" comes before "Bass" because the space in "Bass 2.corvanepreset" sorts
    // before the '.' in "Bass.corvanepreset".
    for (auto name : { "Bass.corvanepreset", "Bass 2.corvanepreset", "alpha.corvanepreset", "Zeta.corvanepreset",
                       "beta.corvanepreset", ".hidden.corvanepreset" })
        userPreset (name, PresetTestFolder::bytes (84));

    auto library = scanned();
    ASSERT_EQ (library->banks.size(), 1u);
    EXPECT_EQ (presetNames (library->banks[0]),
               juce::StringArray ("hidden", "alpha", "Bass 2", "Bass", "beta", "Zeta"));

    // Every preset records its own bank index and its position in the sorted list, and presets in
    // the user root are valid user presets.
    for (int i = 0; i < (int) library->banks[0].presets.size(); ++i)
    {
        const auto& p = library->banks[0].presets[(size_t) i];
        EXPECT_EQ (p.presetIndex, i);
        EXPECT_EQ (p.bankIndex, 0);
        EXPECT_TRUE (p.valid && p.isUser);
        EXPECT_TRUE (juce::File (p.path).existsAsFile());
    }
}

TEST_F (PresetLibraryTest, BanksComeInFactoryThenUserFolderThenUserRootOrder)
{
    // With nothing on disk, only the user root bank is listed, and scanning creates no folder for
    // it.
    EXPECT_EQ (bankNames (*scanned()), juce::StringArray ("User Presets")) << "root bank exists without its folder";
    EXPECT_FALSE (dirs.userRoot().exists()) << "the scan creates no folder";

    factoryPreset ("02_Bass", "01_Sub.corvanepreset", PresetTestFolder::bytes (84));
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::bytes (84));
    // A factory folder without a prefix shows as "Unknown name". Factory banks follow their folder
    // names ("01_Organ", "02_Bass", "Unprefixed"), then come user sub-folders, and the user root
    // comes last.
    factoryPreset ("Unprefixed", "01_X.corvanepreset", PresetTestFolder::bytes (84));
    userPreset ("03_Mine/01_First.corvanepreset", PresetTestFolder::bytes (84));
    userPreset ("03_Mine/Second.corvanepreset", PresetTestFolder::bytes (84));
    userPreset ("Loose_One.corvanepreset", PresetTestFolder::bytes (84));

    auto library = scanned();
    EXPECT_EQ (bankNames (*library), juce::StringArray ("Organ", "Bass", "Unknown name", "Mine", "User Presets"));

    for (int i = 0; i < (int) library->banks.size(); ++i)
    {
        EXPECT_EQ (library->banks[(size_t) i].index, i);
        // Banks 0–2 are factory banks, 3 is the user sub-folder and 4 is the user root. Each
        // bank's index field equals its position.
        EXPECT_EQ (library->banks[(size_t) i].isUser, i >= 3);
    }

    EXPECT_EQ (library->banks[1].relativePath, "02_Bass");
    EXPECT_EQ (library->banks[3].relativePath, "User Presets/03_Mine");
    EXPECT_EQ (library->banks[4].relativePath, "User Presets");

    // Factory and user sub-folder presets lose their prefix piece; the root keeps whole names.
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Chorale"));
    // In the full scan, user sub-folder names are stripped too, so "Second", having no underscore,
    // shows as "Unknown name".
    EXPECT_EQ (presetNames (library->banks[3]), juce::StringArray ("First", "Unknown name"));
    EXPECT_EQ (presetNames (library->banks[4]), juce::StringArray ("Loose_One"));

    // Re-read on its own, a user sub-folder bank keeps whole names; a factory bank still strips.
    EXPECT_TRUE (library->fillBank (3, false));
    EXPECT_EQ (presetNames (library->banks[3]), juce::StringArray ("01_First", "Second"));
    EXPECT_TRUE (library->fillBank (0, false));
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Chorale"));

    // A bank whose folder has gone keeps its list and reports false; a file in its place lists as empty.
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("02_Bass").deleteRecursively());
    // With the folder deleted, fillBank returns false and leaves the old list in place. A plain
    // file in its place returns true with an empty list, and a bank index past the end returns
    // false.
    EXPECT_FALSE (library->fillBank (1, false));
    EXPECT_EQ (presetNames (library->banks[1]), juce::StringArray ("Sub"));
    PresetTestFolder::write (dirs.factoryRoot().getChildFile ("02_Bass"), PresetTestFolder::bytes (84));
    EXPECT_TRUE (library->fillBank (1, false));
    EXPECT_TRUE (library->banks[1].presets.empty());
    EXPECT_FALSE (library->fillBank (99, false));
}

TEST_F (PresetLibraryTest, SelectByNameAndSetCurrent)
{
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::bytes (84));
    factoryPreset ("01_Organ", "02_Chorale.corvanepreset", PresetTestFolder::bytes (84, 1));
    factoryPreset ("02_Keys", "01_Tines.corvanepreset", PresetTestFolder::bytes (84));
    factoryPreset ("03_Keys", "01_Reed.corvanepreset", PresetTestFolder::bytes (84));

    auto library = scanned();
    // Before any selection, the current preset is invalid and named "missing preset".
    EXPECT_FALSE (library->current.valid);
    EXPECT_EQ (library->current.name, "missing preset");

    // Two presets of one name in one bank: the first in the bank's order.
    ASSERT_TRUE (library->selectByName ("Organ", "Chorale"));
    EXPECT_TRUE (library->current.valid);
    EXPECT_EQ (library->current.bankIndex, 0);
    EXPECT_EQ (library->current.presetIndex, 0);
    EXPECT_TRUE (library->current.path.endsWith ("01_Chorale.corvanepreset"));

    // A bank name shared by two banks: whichever holds the preset.
    ASSERT_TRUE (library->selectByName ("Keys", "Reed"));
    EXPECT_EQ (library->current.bankIndex, 2);

    // Names match exactly, case included; a failure keeps the other fields.
    EXPECT_FALSE (library->selectByName ("organ", "Chorale"));
    EXPECT_FALSE (library->current.valid);
    EXPECT_EQ (library->current.name, "Chorale");
    EXPECT_EQ (library->current.bankIndex, 2);
    EXPECT_EQ (library->current.presetIndex, 0);

    EXPECT_TRUE (library->setCurrent (0, 1));
    EXPECT_TRUE (library->current.valid);
    EXPECT_TRUE (library->current.path.endsWith ("02_Chorale.corvanepreset"));

    // Bank 0 holds presets 0 and 1 only, and the banks run from 0 to 3. Bank 3 is the empty user
    // root, so (3, 0) fails as well. Each failure must leave preset index 1 in place.
    const std::pair<int, int> outOfRange[] = { { 0, 2 }, { 4, 0 }, { -1, 0 }, { 0, -1 }, { 3, 0 } };
    for (auto [b, p] : outOfRange)
    {
        EXPECT_FALSE (library->setCurrent (b, p)) << b << "," << p;
        EXPECT_EQ (library->current.presetIndex, 1);
        EXPECT_EQ (library->loadPresetData (b, p), nullptr);
    }

    // A listed file removed after the scan no longer loads.
    ASSERT_TRUE (juce::File (library->banks[1].presets[0].path).deleteFile());
    EXPECT_EQ (library->loadPresetData (1, 0), nullptr);
}

TEST_F (PresetLibraryTest, HostRecordIdentityFindsPresetByNameHashes)
{
    factoryPreset ("01_Keys", "01_Tines.corvanepreset", PresetTestFolder::bytes (84));
    factoryPreset ("02_Keys", "01_Reed.corvanepreset", PresetTestFolder::bytes (84));
    factoryPreset ("02_Keys", "02_Reed.corvanepreset", PresetTestFolder::bytes (84));

    auto library = scanned();
    // The hashes come from juce::String::hashCode of the bank and preset names, as a host's stored
    // record would hold them.
    const int keys = juce::String ("Keys").hashCode();

    // A bank whose name matches but which lacks the preset does not end the scan.
    EXPECT_TRUE (library->restoreCurrentFromHashes (keys, juce::String ("Reed").hashCode()));
    EXPECT_TRUE (library->current.valid);
    EXPECT_EQ (library->current.bankIndex, 1);
    EXPECT_EQ (library->current.presetIndex, 0);
    EXPECT_EQ (library->currentBankNameHash(), keys);

    // An unmatched preset hash clears valid.
    EXPECT_FALSE (library->restoreCurrentFromHashes (keys, juce::String ("Nothing").hashCode()));
    EXPECT_FALSE (library->current.valid);

    // A bank index outside the list gives a hash of 0.
    library->current.bankIndex = 7;
    EXPECT_EQ (library->currentBankNameHash(), 0);
}

class PresetSaveTest : public PresetLibraryTest
{
protected:
    juce::MemoryBlock payload = PresetTestFolder::bytes (133, 7);
    juce::File presetsFolder() const { return dirs.userRoot(); }
};

TEST_F (PresetSaveTest, SavedPresetIsListedCurrentAndReadsBackAsWritten)
{
    userPreset ("Alpha.corvanepreset", PresetTestFolder::bytes (84));
    auto library = scanned();
    // The user root bank comes last in the bank list; here it is the only bank.
    const int root = (int) library->banks.size() - 1;

    // The file on disk must be the header followed by the payload. The bank is listed again in
    // sorted order, and the new preset becomes current at index 1, after Alpha.
    ASSERT_TRUE (library->savePreset (payload, "Warm Pad", root));

    const auto file = presetsFolder().getChildFile ("Warm Pad.corvanepreset");
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, PresetTestFolder::withHeader (payload));

    EXPECT_EQ (presetNames (library->banks[(size_t) root]), juce::StringArray ("Alpha", "Warm Pad"));
    EXPECT_TRUE (library->current.valid);
    EXPECT_EQ (library->current.name, "Warm Pad");
    EXPECT_EQ (library->current.presetIndex, 1);
    EXPECT_EQ (*library->loadPresetPayload (root, 1), payload);

    // Saving over it with a shorter payload leaves no tail of the old file.
    const auto shorter = PresetTestFolder::bytes (84, 3);
    ASSERT_TRUE (library->savePreset (shorter, "Warm Pad", root));
    onDisk.reset();
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, PresetTestFolder::withHeader (shorter));
    EXPECT_EQ (filesOutside (dirs.base, presetsFolder()), juce::StringArray()) << "no temporary file is left";

    // A name whose file name keeps dots is made current under the name the list shows.
    ASSERT_TRUE (library->savePreset (payload, "Lead v1.2", root));
    EXPECT_EQ (library->current.name, "Lead v12");
    EXPECT_TRUE (library->current.valid);
}

TEST_F (PresetSaveTest, NameThatMatchesOnlyInCaseMakesTheFirstCaseInsensitiveMatchCurrent)
{
    userPreset ("Bass.corvanepreset", PresetTestFolder::bytes (84));
    userPreset ("Other.corvanepreset", PresetTestFolder::bytes (84));
    auto library = scanned();
    ASSERT_TRUE (library->setCurrent (0, 1));

    // On a case-insensitive file system, "BASS" overwrites Bass; on a case-sensitive one, it adds
    // a file. The loop finds the first case-insensitive match either way, rather than assuming a
    // fixed index.
    ASSERT_TRUE (library->savePreset (payload, "BASS", 0));

    const auto& presets = library->banks[0].presets;
    int firstMatch = -1;
    for (int i = 0; i < (int) presets.size() && firstMatch < 0; ++i)
        if (presets[(size_t) i].name.equalsIgnoreCase ("bass"))
            firstMatch = i;

    ASSERT_GE (firstMatch, 0);
    EXPECT_TRUE (library->current.valid);
    EXPECT_EQ (library->current.presetIndex, firstMatch);
    EXPECT_TRUE (library->current.name.equalsIgnoreCase ("bass"));
}

TEST_F (PresetSaveTest, NothingIsSavedIntoFactoryBanksOrWhenUserPresetsIsAFile)
{
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::bytes (84));
    // The user presets path is a 5-byte file, so the user root bank lists nothing and no save can
    // create the folder.
    PresetTestFolder::write (presetsFolder(), PresetTestFolder::bytes (5));

    auto library = scanned();
    ASSERT_EQ (library->banks.size(), 2u);
    ASSERT_TRUE (library->setCurrent (0, 0));

    // Bank 0 is a factory bank, and 2 and -1 are outside the list; all three are refused without
    // output. Bank 1 is the user root, and its save fails with the printed path message.
    EXPECT_FALSE (library->savePreset (payload, "Mine", 0));
    EXPECT_FALSE (library->savePreset (payload, "Mine", 2));
    EXPECT_FALSE (library->savePreset (payload, "Mine", -1));

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE (library->savePreset (payload, "Mine", 1));
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "Invalid path (pathname is file)\n");

    EXPECT_TRUE (presetsFolder().existsAsFile());
    EXPECT_EQ (presetsFolder().getSize(), 5);
    // Only the factory preset and the 5-byte file exist, so the refused saves wrote nothing
    // anywhere.
    EXPECT_EQ (dirs.base.findChildFiles (juce::File::findFiles, true).size(), 2);
    EXPECT_TRUE (library->banks[1].presets.empty());
    EXPECT_EQ (library->current.name, "Chorale");
    EXPECT_TRUE (library->current.valid);
}

TEST_F (PresetSaveTest, UnsafeNamesNeverLeaveTheUserPresetsFolder)
{
    auto library = scanned();
    const int root = 0;

    struct Case { juce::String typed; juce::String file; };
    const Case cases[] = {
        { "../../x", "-..-x" },
        { "a/b", "a-b" },
        { "a\\c", "a-c" },
        { "con:", "con-" },
        { "/etc/passwd", "-etc-passwd" },
        { juce::String::repeatedString ("y", 300), juce::String::repeatedString ("y", 128) },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (library->savePreset (payload, c.typed, root)) << c.typed;
        EXPECT_TRUE (presetsFolder().getChildFile (c.file + ".corvanepreset").existsAsFile()) << c.typed;
    }

    // Names that clean down to nothing are refused, and the current name stays as it was.
    for (auto empty : { "", "   ", "...", ". ." })
    {
        const auto before = library->current;
        EXPECT_FALSE (library->savePreset (payload, empty, root)) << empty;
        EXPECT_EQ (library->current.name, before.name);
    }

    EXPECT_EQ (filesOutside (dirs.base, presetsFolder()), juce::StringArray());
    // The six cases give six distinct files, nothing else sits in the folder, and the root bank
    // lists every one.
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) std::size (cases));
    EXPECT_EQ (library->banks[0].presets.size(), std::size (cases));
}

TEST_F (PresetSaveTest, FailedWriteKeepsTheOldPreset)
{
    // Skipped where a file-size limit cannot be set; the body runs only on Linux and macOS.
    CORVANE_SKIP_WITHOUT_FILE_SIZE_LIMIT();
   #if JUCE_LINUX || JUCE_MAC
    auto library = scanned();
    ASSERT_TRUE (library->savePreset (PresetTestFolder::bytes (84, 1), "Keep", 0));
    const auto file = presetsFolder().getChildFile ("Keep.corvanepreset");
    const auto before = file.getSize();

    // The new, larger file cannot be written completely.
    bool saved = true;
    {
        // The limit is 120 bytes. The new 4000-byte payload cannot be written in full, so the save
        // must fail. The limit is lifted when this scope ends.
        const testing::ScopedFileSizeLimit limit (120);
        ASSERT_TRUE (limit.isSet());
        saved = library->savePreset (PresetTestFolder::bytes (4000, 9), "Keep", 0);
    }

    EXPECT_FALSE (saved);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (file.getSize(), before);
    EXPECT_EQ (onDisk, PresetTestFolder::withHeader (PresetTestFolder::bytes (84, 1)));
    // The count is taken both with and without hidden files; 1 each time shows that no hidden
    // temporary file remains either.
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
    EXPECT_EQ (library->banks[0].presets.size(), 1u);
   #endif
}

} // namespace
} // namespace corvane
