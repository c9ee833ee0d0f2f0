/*
 * Exercises the preset library on a scratch folder tree from PresetTestFolder. It covers the name
 * rules (displayName, hasOrderingPrefix, cleanPresetName), folder placement by PresetFolders, and
 * PresetLibrary's scan, per-bank refill, selection, loading and saving. Fixture tests write
 * factory or user files first; scanned() then builds a fresh library over dirs.roots and calls
 * rescan(), so the lists reflect the files as they are at that moment. Refusals follow one rule:
 * the scan's skipped list, readPresetFile, checkPresetData and the load calls must agree on every
 * file. Saves into factory banks or to indices outside the list are refused.
 */
#include "PresetTestFolder.h"
#include "presets/PresetLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace corvane
{
namespace
{

using testing::PresetTestFolder;

// Display names of a bank in list order, so that a whole list can be compared in one assertion.
juce::StringArray presetNames (const PresetBank& bank)
{
    juce::StringArray names;
    for (const auto& p : bank.presets)
        names.add (p.name);
    return names;
}

// Bank display names in library order.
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
    juce::StringArray outside;
    // The search is recursive and does not follow symbolic links; any file whose parent is not
    // exactly folder counts, including files in its sub-folders.
    for (const auto& f : base.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (f.getParentDirectory() != folder)
            outside.add (f.getFullPathName());
    return outside;
}

// Each test gets its own scratch tree; the helpers write files below the factory root or the user
// root and return the written file.
class PresetLibraryTest : public ::testing::Test
{
protected:
    PresetTestFolder dirs;

    // Builds a new library each time, so a second call sees files changed since the first.
    std::unique_ptr<PresetLibrary> scanned()
    {
        auto library = std::make_unique<PresetLibrary> (dirs.roots);
        library->rescan();
        return library;
    }

    juce::File factoryPreset (const juce::String& bank, const juce::String& file, const juce::MemoryBlock& data)
    {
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
    // With strip true, a leading digits-then-underscore prefix goes only when something follows
    // it: "01_" stays, "1_2_3" loses only "1_", and "_Lead", "A_B_C" and "2024 Set_1" keep theirs.
    // Only a final preset extension, matched regardless of case, is dropped, so "Lead.v2" keeps
    // its inner dot. ".bak" after the extension and a bare extension stay whole.
    const Case cases[] = {
        { "01_Warm Pad.corvanepreset", true, "Warm Pad" },
        { "Warm Pad.corvanepreset", true, "Warm Pad" },
        { "Warm Pad.corvanepreset", false, "Warm Pad" },
        { "01_Warm Pad.corvanepreset", false, "01_Warm Pad" },
        { "A_B_C.corvanepreset", true, "A_B_C" },
        { "02_Bass", true, "Bass" },
        { "Bass", true, "Bass" },
        { "Mine", true, "Mine" },
        { "Lead.v2.corvanepreset", false, "Lead.v2" },
        { "Lead v1.2.corvanepreset", true, "Lead v1.2" },
        { "-..-evil.corvanepreset", false, "-..-evil" },
        { "_Lead.corvanepreset", true, "_Lead" },
        { "01__x", true, "_x" },
        { "1_2_3", true, "2_3" },
        { "01_", true, "01_" },
        { "01_.corvanepreset", true, "01_" },
        { "2024 Set_1.corvanepreset", true, "2024 Set_1" },
        { "Pad.CorvanePreset", false, "Pad" },
        { "Pad.corvanepreset.bak", false, "Pad.corvanepreset.bak" },
        { ".corvanepreset", true, ".corvanepreset" },
        { "NoDots", false, "NoDots" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::displayName (c.text, c.strip), juce::String (c.expected)) << c.text;

    // A prefix needs digits before the underscore; a letter there does not count.
    EXPECT_TRUE (PresetLibrary::hasOrderingPrefix ("01_Organ"));
    EXPECT_FALSE (PresetLibrary::hasOrderingPrefix ("Organ"));
    EXPECT_FALSE (PresetLibrary::hasOrderingPrefix ("A_Organ"));
}

TEST (PresetNames, UserNamesAreMadeSafeForOneFolder)
{
    // Windows' device names are mended only where Windows' rules apply: elsewhere "CON"
    // is an ordinary name and is kept as written.
    struct Case { juce::String typed; juce::String elsewhere; juce::String onWindows; };
    // Separators, a colon, tabs and ?*"<>| become '-', then leading and trailing spaces and dots
    // go, and the result is cut to 128 characters. For example, "../../x" becomes "..-..-x" and
    // then loses its leading dots to give "-..-x". Under Windows rules a device name gets a '-'
    // after its stem, even with an extension or trailing space ("Lpt1.old", "aux "); "Console" is
    // not one. Names left empty come back empty.
    const Case cases[] = {
        { "Warm Pad", "Warm Pad", "Warm Pad" },
        { "../../x", "-..-x", "-..-x" },
        { "a/b", "a-b", "a-b" },
        { "a\\b", "a-b", "a-b" },
        { "con:", "con-", "con-" },
        { "con", "con", "con-" },
        { "CON", "CON", "CON-" },
        { "Lpt1.old", "Lpt1.old", "Lpt1-.old" },
        { "aux ", "aux", "aux-" },
        { "Console", "Console", "Console" },
        { "what?*\"<>|", "what------", "what------" },
        { juce::String ("tab") + juce::String::charToString ('\t') + "x", "tab-x", "tab-x" },
        { "  .hidden. ", "hidden", "hidden" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128), juce::String::repeatedString ("x", 128) },
        { "", "", "" },
        { "   ", "", "" },
        { "...", "", "" },
        { ". . .", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetLibrary::cleanPresetName (c.typed, false), c.elsewhere) << c.typed;
        EXPECT_EQ (PresetLibrary::cleanPresetName (c.typed, true), c.onWindows) << c.typed;
        // The one-argument form picks the rule set from usesWindowsDeviceNames.
        EXPECT_EQ (PresetLibrary::cleanPresetName (c.typed), PresetLibrary::usesWindowsDeviceNames ? c.onWindows : c.elsewhere) << c.typed;
    }

    // Multi-byte characters are kept but the name stays within 200 bytes of UTF-8.
    const auto wide = PresetLibrary::cleanPresetName (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 100));
    EXPECT_LE (wide.getNumBytesAsUTF8(), 200);
    EXPECT_EQ (wide.length(), 66);
}

TEST (PresetFolderTest, UserFolderIsCreatedAndCommonFolderOnlyFollowsAnExistingCompanyFolder)
{
    PresetTestFolder dirs;

    {
        // The user folder is two levels below user data and is created by the constructor; the
        // common folder is only a path.
        PresetFolders folders ("Corvane", dirs.roots);
        EXPECT_EQ (folders.userFolder, dirs.roots.userData.getChildFile ("Ostrevall/Corvane"));
        EXPECT_TRUE (folders.userFolder.isDirectory());
        EXPECT_EQ (folders.commonFolder, dirs.roots.commonData.getChildFile ("Ostrevall"));
        EXPECT_FALSE (folders.commonFolder.exists()) << "the common folder is never created";
    }

    (void) dirs.roots.commonData.getChildFile ("Ostrevall").createDirectory();
    // Once the parent folder exists in common data, the common folder moves one level down into it
    // and is still not created.
    PresetFolders folders ("Corvane", dirs.roots);
    EXPECT_EQ (folders.commonFolder, dirs.roots.commonData.getChildFile ("Ostrevall/Corvane"));
    EXPECT_FALSE (folders.commonFolder.exists());
}

TEST_F (PresetLibraryTest, ScannedBanksAndPresetsShowTheNamesAsWritten)
{
    // (folder below its root, file, bank shown, preset shown)
    struct Case { bool user; const char* folder; const char* file; const char* bank; const char* preset; };
    // Factory presets and user sub-folder presets lose a sort prefix, while presets at the user
    // root keep it ("01_Intro"). Files at the user root form a bank named User Presets. Names with
    // dots, leading dashes or non-ASCII characters come through unchanged.
    const Case cases[] = {
        { false, "01_Organ", "01_Chorale", "Organ", "Chorale" },
        { false, "01_Organ", "Pipe.Dream v2", "Organ", "Pipe.Dream v2" },
        { false, "Strings", "03_Slow", "Strings", "Slow" },
        { true, "Mine", "Best Pad", "Mine", "Best Pad" },
        { true, "Mine", "07_Reese", "Mine", "Reese" },
        { true, "", "Lead v1.2", "User Presets", "Lead v1.2" },
        { true, "", "Lead v12", "User Presets", "Lead v12" },
        { true, "", "-..-evil", "User Presets", "-..-evil" },
        { true, "", "01_Intro", "User Presets", "01_Intro" },
        { true, "", juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe9\x9f\xb3\xe8\x89\xb2"), "User Presets",
          juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe9\x9f\xb3\xe8\x89\xb2") },
    };

    for (const auto& c : cases)
    {
        const auto root = c.user ? dirs.userRoot() : dirs.factoryRoot();
        const auto folder = juce::String (c.folder).isEmpty() ? root : root.getChildFile (c.folder);
        // Each file holds a header and a 133-byte payload, a form the refusal test accepts, so
        // none is skipped.
        PresetTestFolder::write (folder.getChildFile (juce::String (juce::CharPointer_UTF8 (c.file)) + ".corvanepreset"),
                                 PresetTestFolder::withHeader (PresetTestFolder::payload (133)));
    }

    auto library = scanned();
    for (const auto& c : cases)
    {
        bool found = false;
        for (const auto& bank : library->banks)
            if (bank.name == juce::String (juce::CharPointer_UTF8 (c.bank)))
                for (const auto& p : bank.presets)
                    found = found || (p.name == juce::String (juce::CharPointer_UTF8 (c.preset))
                                      && juce::File (p.path).getFileNameWithoutExtension() == juce::String (juce::CharPointer_UTF8 (c.file)));
        EXPECT_TRUE (found) << c.file << " should show as " << c.preset << " in bank " << c.bank;
    }

    // Factory banks come first, then the user sub-folder, and the user root bank is last.
    EXPECT_EQ (bankNames (*library), juce::StringArray ("Organ", "Strings", "Mine", "User Presets"));

    // A bank read again on its own keeps its names.
    const auto before = presetNames (library->banks[2]);
    // Index 2 is the Mine bank in the order just checked.
    ASSERT_TRUE (library->fillBank (2, false));
    EXPECT_EQ (presetNames (library->banks[2]), before);
}

TEST_F (PresetLibraryTest, OnlyPresetsAreListedAndLoadedAndEveryRefusalSaysWhy)
{
    // The fixed seed gives the same noise every run; at 84 bytes it has a length the legacy form
    // accepts, so it must be refused for its content.
    juce::Random random (84);
    juce::MemoryBlock noise (84);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // Returns a copy of b with v's bits written at offset in little-endian order.
    const auto withValue = [] (juce::MemoryBlock b, size_t offset, float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (static_cast<char*> (b.getData()) + offset, &bits, 4);
        return b;
    };
    // A dot-padded text file of exactly 84 bytes, likewise refused for its content rather than its
    // length.
    const juce::String text ("Just some notes about a patch that is not a preset at all, 84 bytes long......");
    juce::MemoryBlock textFile (text.toRawUTF8(), 84);
    textFile.fillWith ('.');
    textFile.copyFrom (text.toRawUTF8(), 0, (size_t) text.getNumBytesAsUTF8());

    const auto full = PresetTestFolder::payload (133);
    struct Case { const char* name; juce::MemoryBlock data; const char* reason; };
    // A null reason means the file must load, and its name minus the sort prefix joins the
    // expected list. Otherwise the refusal message must contain reason. Accepted forms are a bare
    // 84-byte payload, zeros included, or a header followed by 97, 101 or 133 bytes. Other
    // lengths, and a header whose length disagrees with the file, are refused. Offsets count
    // four-byte slots: 97 + 8 * 4 and 20 * 4 land on values reported as Drive Amount and Output
    // Level.
    const Case cases[] = {
        { "01_Legacy84", PresetTestFolder::payload (84), nullptr },
        { "02_Magic133", PresetTestFolder::withHeader (full), nullptr },
        { "03_Magic97", PresetTestFolder::withHeader (PresetTestFolder::payload (97)), nullptr },
        { "04_Magic101", PresetTestFolder::withHeader (PresetTestFolder::payload (101)), nullptr },
        { "05_AllZero", juce::MemoryBlock (84, true), nullptr },
        { "06_RandomBytes", noise, "not a Corvane preset (its " },
        { "07_Text", textFile, "out of range" },
        { "08_NaN", PresetTestFolder::withHeader (withValue (full, 0, std::numeric_limits<float>::quiet_NaN())), "Vox 1 Level is not a number" },
        { "09_Infinity", PresetTestFolder::withHeader (withValue (full, 97 + 8 * 4, std::numeric_limits<float>::infinity())), "Drive Amount is not a number" },
        { "10_Negative", PresetTestFolder::withHeader (withValue (full, 20 * 4, -0.25f)), "Output Level is out of range" },
        { "11_AboveOne", withValue (PresetTestFolder::payload (84), 12 * 4, 1.5f), "Attack is out of range" },
        { "12_Legacy83", PresetTestFolder::payload (83), "83 bytes where an old preset has 84" },
        { "13_Legacy85", PresetTestFolder::payload (85), "85 bytes where an old preset has 84" },
        { "14_MagicOneByte", PresetTestFolder::withHeader (PresetTestFolder::payload (1)), "1 bytes of sound data" },
        { "15_MagicHalfValue", PresetTestFolder::withHeader (PresetTestFolder::payload (99)), "99 bytes of sound data" },
        { "16_MagicLong", PresetTestFolder::withHeader (PresetTestFolder::payload (141)), "141 bytes of sound data" },
        { "17_MagicEmpty", PresetTestFolder::withHeader ({}), "without any sound" },
        { "18_MagicWrongLength", PresetTestFolder::withHeader (full, 148), "header gives 148 bytes but the file has 149" },
        { "19_Three", PresetTestFolder::payload (3), "too short" },
        { "20_Empty", {}, "too short" },
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        factoryPreset ("01_Tests", juce::String (c.name) + ".corvanepreset", c.data);
        if (c.reason == nullptr)
            expected.add (juce::String (c.name).fromFirstOccurrenceOf ("_", false, false));
    }
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("01_Tests/20_Empty.corvanepreset").create()); // writing no bytes deletes
    // Neither a file with another extension nor a folder carrying the preset extension is listed
    // or skipped.
    factoryPreset ("01_Tests", "21_Other.txt", PresetTestFolder::payload (84));
    (void) dirs.factoryRoot().getChildFile ("01_Tests/22_Folder.corvanepreset").createDirectory();

    auto library = scanned();
    // The test bank plus the user root bank, which exists even without its folder.
    ASSERT_EQ (library->banks.size(), 2u);
    EXPECT_EQ (presetNames (library->banks[0]), expected);

    // Every refused file is named with its reason, and every reader refuses it alike.
    const auto& skipped = library->banks[0].skipped;
    for (const auto& c : cases)
    {
        if (c.reason == nullptr)
            continue;

        const auto file = dirs.factoryRoot().getChildFile ("01_Tests").getChildFile (juce::String (c.name) + ".corvanepreset");
        // Skipped entries are matched by full path.
        const auto listed = std::find_if (skipped.begin(), skipped.end(), [&] (const SkippedPresetFile& s) { return s.path == file.getFullPathName(); });
        ASSERT_NE (listed, skipped.end()) << c.name;
        EXPECT_TRUE (listed->reason.contains (c.reason)) << c.name << ": " << listed->reason;

        juce::String why;
        // Reading the file directly and checking its bytes must also refuse it, with
        // readPresetFile giving the scan's exact reason text.
        EXPECT_EQ (library->readPresetFile (file, &why), nullptr) << c.name;
        EXPECT_EQ (why, listed->reason);
        EXPECT_EQ (library->checkPresetData (c.data.getData(), (int) c.data.getSize()), nullptr) << c.name;
    }
    EXPECT_EQ (skipped.size(), std::size (cases) - (size_t) expected.size()) << "the .txt file and the folder are not presets at all";

    // Checking and loading take the same rule; the header is removed from the payload.
    auto magic = library->loadPresetPayload (0, 1);
    ASSERT_NE (magic, nullptr);
    EXPECT_EQ (*magic, full);
    auto legacy = library->loadPresetPayload (0, 0);
    ASSERT_NE (legacy, nullptr);
    EXPECT_EQ (*legacy, PresetTestFolder::payload (84));

    // A listed file spoilt after the scan no longer loads, and says why.
    PresetTestFolder::write (juce::File (library->banks[0].presets[0].path), noise);
    juce::String why;
    EXPECT_EQ (library->loadPresetPayload (0, 0, &why), nullptr);
    EXPECT_TRUE (why.startsWith ("not a Corvane preset")) << why;
    ASSERT_TRUE (juce::File (library->banks[0].presets[0].path).deleteFile());
    EXPECT_EQ (library->loadPresetPayload (0, 0, &why), nullptr);
    EXPECT_EQ (why, "the file is gone");

    // With legacySize set to -1, the bare 133-byte payload passes the check and an 85-byte one
    // still fails.
    library->legacySize = -1;
    EXPECT_NE (library->checkPresetData (full.getData(), (int) full.getSize()), nullptr);
    const auto odd = PresetTestFolder::payload (85);
    EXPECT_EQ (library->checkPresetData (odd.getData(), (int) odd.getSize()), nullptr);
}

TEST_F (PresetLibraryTest, HugeFilesAndPipesAreSkippedWithoutReadingThem)
{
    factoryPreset ("01_Tests", "01_Small.corvanepreset", PresetTestFolder::payload (84));
    const auto huge = dirs.factoryRoot().getChildFile ("01_Tests/02_Huge.corvanepreset");
    {
        // A sparse file far larger than any preset, with a valid header for its length.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // 5 << 30 is 5 GiB, above PresetFile::maxFileSize as checked below; the cast keeps only
        // the low 32 bits for the length field.
        const juce::int64 size = (juce::int64) 5 << 30;
        out.writeInt (0x4F737472);
        out.writeInt (0x51766D78);
        out.writeInt (0x01000000);
        out.writeInt ((int) (uint32_t) size);
        out.flush();
        // Writing one byte at the last position gives the file its full size without writing the
        // bytes before it.
        ASSERT_TRUE (out.setPosition (size - 1));
        out.writeByte (0);
    }
    ASSERT_GT (huge.getSize(), PresetFile::maxFileSize);

    auto library = scanned();
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Small"));

    juce::MemoryBlock data;
    // Both the low-level read and readPresetFile refuse the oversized file.
    EXPECT_FALSE (PresetFile::readWhole (huge, data));
    EXPECT_EQ (library->readPresetFile (huge), nullptr);

   #if JUCE_LINUX || JUCE_MAC
    // A named pipe would block the scan forever if it were opened.
    const auto pipe = dirs.factoryRoot().getChildFile ("01_Tests/03_Pipe.corvanepreset");
    // Mode 0644 gives the owner read and write and everyone else read; the fresh scan must still
    // list only Small.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (presetNames (scanned()->banks[0]), juce::StringArray ("Small"));
    EXPECT_EQ (library->readPresetFile (pipe), nullptr);
    ASSERT_TRUE (pipe.deleteFile());
   #endif

    // A listed file that grows past the bound after the scan no longer loads.
    const auto small = juce::File (library->banks[0].presets[0].path);
    // The list is unchanged after the move, but loading the entry now fails because the file is
    // over the bound.
    ASSERT_TRUE (huge.moveFileTo (small));
    EXPECT_EQ (library->loadPresetData (0, 0), nullptr);
}

TEST_F (PresetLibraryTest, PresetsSortByPathIgnoringCase)
{
    // Whole paths are compared, extension included: "Bass 2" sorts before "Bass" because ' ' comes
    // before '.', and ".hidden" comes first and is listed like any other.
    for (auto name : { "Bass.corvanepreset", "Bass 2.corvanepreset", "alpha.corvanepreset", "Zeta.corvanepreset",
                       "beta.corvanepreset", ".hidden.corvanepreset" })
        userPreset (name, PresetTestFolder::payload (84));

    auto library = scanned();
    ASSERT_EQ (library->banks.size(), 1u);
    EXPECT_EQ (presetNames (library->banks[0]),
               juce::StringArray (".hidden", "alpha", "Bass 2", "Bass", "beta", "Zeta"));

    // After sorting, presetIndex equals the position, and every entry is a valid user preset whose
    // file exists.
    for (int i = 0; i < (int) library->banks[0].presets.size(); ++i)
    {
        const auto& p = library->banks[0].presets[(size_t) i];
        EXPECT_EQ (p.presetIndex, i);
        EXPECT_EQ (p.bankIndex, 0);
        EXPECT_TRUE (p.valid && p.isUser);
        EXPECT_TRUE (juce::File (p.path).existsAsFile());
    }
}

TEST_F (PresetLibraryTest, NamesEqualButForCaseKeepOneOrderWhateverOrderTheyWereMadeIn)
{
    // The file system lists them in an order of its own (often the order they were
    // made in); the lists must not follow it.
    {
        // If the file system ignores case, the five names cannot all exist, so the test is
        // skipped.
        const auto probe = dirs.base.getChildFile ("case-probe");
        ASSERT_TRUE (probe.create());
        const bool caseBlind = dirs.base.getChildFile ("CASE-PROBE").exists();
        (void) probe.deleteFile();
        if (caseBlind)
            GTEST_SKIP() << "this file system keeps one file for names that differ only in case";
    }
    // The same order must appear whichever order the files were made in, so names equal but for
    // case are ordered by character code: upper case first.
    const juce::StringArray sorted ("MYPAD", "MyPad", "myPad", "mypad", "mypad2");
    for (const bool reversed : { false, true })
    {
        (void) dirs.userRoot().deleteRecursively();
        for (int i = 0; i < sorted.size(); ++i)
            userPreset (sorted[reversed ? sorted.size() - 1 - i : i] + ".corvanepreset", PresetTestFolder::payload (84));

        auto library = scanned();
        ASSERT_EQ (library->banks.size(), 1u);
        EXPECT_EQ (presetNames (library->banks[0]), sorted) << (reversed ? "made in reverse" : "made in order");
    }
}

TEST_F (PresetLibraryTest, BanksComeInFactoryThenUserFolderThenUserRootOrder)
{
    // Even with no files, the scan yields the User Presets root bank.
    EXPECT_EQ (bankNames (*scanned()), juce::StringArray ("User Presets")) << "root bank exists without its folder";
    EXPECT_FALSE (dirs.userRoot().exists()) << "the scan creates no folder";

    factoryPreset ("02_Bass", "01_Sub.corvanepreset", PresetTestFolder::payload (84));
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::payload (84));
    factoryPreset ("Unprefixed", "01_X.corvanepreset", PresetTestFolder::payload (84));
    userPreset ("03_Mine/01_First.corvanepreset", PresetTestFolder::payload (84));
    userPreset ("03_Mine/Second.corvanepreset", PresetTestFolder::payload (84));
    userPreset ("Loose_One.corvanepreset", PresetTestFolder::payload (84));

    auto library = scanned();
    // Factory folders sort by name and drop their prefix, then come user sub-folders, then the
    // user root.
    EXPECT_EQ (bankNames (*library), juce::StringArray ("Organ", "Bass", "Unprefixed", "Mine", "User Presets"));

    for (int i = 0; i < (int) library->banks.size(); ++i)
    {
        // index equals the position, and only the last two banks are user banks.
        EXPECT_EQ (library->banks[(size_t) i].index, i);
        EXPECT_EQ (library->banks[(size_t) i].isUser, i >= 3);
    }

    // A user bank's relativePath starts with User Presets, the root bank's own name.
    EXPECT_EQ (library->banks[1].relativePath, "02_Bass");
    EXPECT_EQ (library->banks[3].relativePath, "User Presets/03_Mine");
    EXPECT_EQ (library->banks[4].relativePath, "User Presets");

    // Factory and user sub-folder presets lose their ordering prefix; the root keeps whole names.
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Chorale"));
    EXPECT_EQ (presetNames (library->banks[3]), juce::StringArray ("First", "Second"));
    EXPECT_EQ (presetNames (library->banks[4]), juce::StringArray ("Loose_One"));

    // Re-read on its own, every bank keeps its names.
    EXPECT_TRUE (library->fillBank (3, false));
    EXPECT_EQ (presetNames (library->banks[3]), juce::StringArray ("First", "Second"));
    EXPECT_TRUE (library->fillBank (0, false));
    EXPECT_EQ (presetNames (library->banks[0]), juce::StringArray ("Chorale"));

    // A bank whose folder has gone keeps its list and reports false; a file in its place lists as empty.
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("02_Bass").deleteRecursively());
    // With its folder gone the bank reports false and keeps its old list; a file in the folder's
    // place reports true with an empty list; an index past the end reports false.
    EXPECT_FALSE (library->fillBank (1, false));
    EXPECT_EQ (presetNames (library->banks[1]), juce::StringArray ("Sub"));
    PresetTestFolder::write (dirs.factoryRoot().getChildFile ("02_Bass"), PresetTestFolder::payload (84));
    EXPECT_TRUE (library->fillBank (1, false));
    EXPECT_TRUE (library->banks[1].presets.empty());
    EXPECT_FALSE (library->fillBank (99, false));
}

TEST_F (PresetLibraryTest, SelectByNameAndSetCurrent)
{
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::payload (84));
    // The second argument gives different bytes, yet both files show as Chorale in Organ.
    factoryPreset ("01_Organ", "02_Chorale.corvanepreset", PresetTestFolder::payload (84, 1));
    factoryPreset ("02_Keys", "01_Tines.corvanepreset", PresetTestFolder::payload (84));
    factoryPreset ("03_Keys", "01_Reed.corvanepreset", PresetTestFolder::payload (84));

    auto library = scanned();
    // Before any selection, current is invalid and named "missing preset".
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

    // Pairs past either end, pairs with a negative index, and bank 3 (the empty User Presets root)
    // are refused and leave current as set.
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
    factoryPreset ("01_Keys", "01_Tines.corvanepreset", PresetTestFolder::payload (84));
    factoryPreset ("02_Keys", "01_Reed.corvanepreset", PresetTestFolder::payload (84));
    factoryPreset ("02_Keys", "02_Reed.corvanepreset", PresetTestFolder::payload (84));

    auto library = scanned();
    // The hashes are String::hashCode of the display names, which is what restoreCurrentFromHashes
    // and currentBankNameHash compare.
    const int keys = juce::String ("Keys").hashCode();

    // A bank whose name matches but which lacks the preset does not end the scan.
    EXPECT_TRUE (library->restoreCurrentFromHashes (keys, juce::String ("Reed").hashCode()));
    EXPECT_TRUE (library->current.valid);
    EXPECT_EQ (library->current.bankIndex, 1);
    EXPECT_EQ (library->current.presetIndex, 0);
    EXPECT_EQ (library->currentBankNameHash(), keys);

    EXPECT_FALSE (library->restoreCurrentFromHashes (keys, juce::String ("Nothing").hashCode()));
    EXPECT_FALSE (library->current.valid);

    // An out-of-range bankIndex makes currentBankNameHash return 0.
    library->current.bankIndex = 7;
    EXPECT_EQ (library->currentBankNameHash(), 0);
}

class PresetSaveTest : public PresetLibraryTest
{
protected:
    // A 133-byte payload with seed 7, shared by the save tests.
    juce::MemoryBlock payload = PresetTestFolder::payload (133, 7);
    juce::File presetsFolder() const { return dirs.userRoot(); }
};

TEST_F (PresetSaveTest, SavedPresetIsListedCurrentAndReadsBackAsWritten)
{
    userPreset ("Alpha.corvanepreset", PresetTestFolder::payload (84));
    auto library = scanned();
    // The user root bank is the last one.
    const int root = (int) library->banks.size() - 1;

    // The file gets a header followed by the payload, is added to the bank in its sorted place,
    // and becomes current.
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
    const auto shorter = PresetTestFolder::payload (84, 3);
    // Saving under the same name replaces the file whole with the shorter contents.
    ASSERT_TRUE (library->savePreset (shorter, "Warm Pad", root));
    onDisk.reset();
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, PresetTestFolder::withHeader (shorter));
    EXPECT_EQ (filesOutside (dirs.base, presetsFolder()), juce::StringArray()) << "no temporary file is left";

    // A name with dots is listed and made current as written.
    ASSERT_TRUE (library->savePreset (payload, "Lead v1.2", root));
    EXPECT_EQ (library->current.name, "Lead v1.2");
    EXPECT_TRUE (library->current.valid);
}

TEST_F (PresetSaveTest, NameThatMatchesOnlyInCaseMakesTheFirstCaseInsensitiveMatchCurrent)
{
    userPreset ("Bass.corvanepreset", PresetTestFolder::payload (84));
    userPreset ("Other.corvanepreset", PresetTestFolder::payload (84));
    auto library = scanned();
    // Other is made current first, so the save has to move current.
    ASSERT_TRUE (library->setCurrent (0, 1));

    // BASS differs from Bass only in case; current ends on the first entry matching regardless of
    // case, whatever the file system made of the name.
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
    factoryPreset ("01_Organ", "01_Chorale.corvanepreset", PresetTestFolder::payload (84));
    // A 5-byte file stands where the user folder should be.
    PresetTestFolder::write (presetsFolder(), PresetTestFolder::payload (5));

    auto library = scanned();
    ASSERT_EQ (library->banks.size(), 2u);
    ASSERT_TRUE (library->setCurrent (0, 0));

    // Bank 0 is a factory bank, 2 is past the end and -1 is negative, so all three saves are
    // refused.
    EXPECT_FALSE (library->savePreset (payload, "Mine", 0));
    EXPECT_FALSE (library->savePreset (payload, "Mine", 2));
    EXPECT_FALSE (library->savePreset (payload, "Mine", -1));

    ::testing::internal::CaptureStdout();
    // Bank 1 is the user root, whose folder is a file, so the write fails and this message reaches
    // stdout.
    EXPECT_FALSE (library->savePreset (payload, "Mine", 1));
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "Invalid path (pathname is file)\n");

    // The blocking file, the factory preset and current are untouched, and only those two files
    // exist below base.
    EXPECT_TRUE (presetsFolder().existsAsFile());
    EXPECT_EQ (presetsFolder().getSize(), 5);
    EXPECT_EQ (dirs.base.findChildFiles (juce::File::findFiles, true).size(), 2);
    EXPECT_TRUE (library->banks[1].presets.empty());
    EXPECT_EQ (library->current.name, "Chorale");
    EXPECT_TRUE (library->current.valid);
}

TEST_F (PresetSaveTest, UnsafeNamesNeverLeaveTheUserPresetsFolder)
{
    auto library = scanned();
    // With no factory files, bank 0 is the user root.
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
        // Each typed name is mended as cleanPresetName mends it, and the file lands directly in
        // the user folder.
        EXPECT_TRUE (library->savePreset (payload, c.typed, root)) << c.typed;
        EXPECT_TRUE (presetsFolder().getChildFile (c.file + ".corvanepreset").existsAsFile()) << c.typed;
    }

    // Names that mend to empty are refused and leave current's name alone.
    for (auto empty : { "", "   ", "...", ". ." })
    {
        const auto before = library->current;
        EXPECT_FALSE (library->savePreset (payload, empty, root)) << empty;
        EXPECT_EQ (library->current.name, before.name);
    }

    EXPECT_EQ (filesOutside (dirs.base, presetsFolder()), juce::StringArray());
    // There is exactly one entry per case in the folder, with no extra file or folder.
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) std::size (cases));
    EXPECT_EQ (library->banks[0].presets.size(), std::size (cases));
}

TEST_F (PresetSaveTest, FailedWriteKeepsTheOldPreset)
{
    // The test is skipped where a file size limit cannot be set.
    CORVANE_SKIP_WITHOUT_FILE_SIZE_LIMIT();
   #if JUCE_LINUX || JUCE_MAC
    auto library = scanned();
    ASSERT_TRUE (library->savePreset (PresetTestFolder::payload (84, 1), "Keep", 0));
    const auto file = presetsFolder().getChildFile ("Keep.corvanepreset");
    const auto before = file.getSize();

    // The new, larger file cannot be written completely.
    bool saved = true;
    {
        // The limit holds only inside this block, so the reads that follow are not limited.
        const testing::ScopedFileSizeLimit limit (120);
        ASSERT_TRUE (limit.isSet());
        saved = library->savePreset (PresetTestFolder::payload (4000, 9), "Keep", 0);
    }

    EXPECT_FALSE (saved);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    // The old file keeps its size and bytes, and no extra file is left, hidden or not.
    EXPECT_EQ (file.getSize(), before);
    EXPECT_EQ (onDisk, PresetTestFolder::withHeader (PresetTestFolder::payload (84, 1)));
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (presetsFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
    // The list still has its single entry.
    EXPECT_EQ (library->banks[0].presets.size(), 1u);
   #endif
}

} // namespace
} // namespace corvane
