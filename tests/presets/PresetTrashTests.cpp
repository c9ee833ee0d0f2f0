// The trash a deleted preset goes to: on a fresh account the freedesktop.org trash is
// made (with files/ and info/ and a note of where each file came from), and where no
// trash can be used a file is deleted for good only when that was agreed.

#include "PresetTestFolder.h"
#include "presets/PresetTrash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace corvane::testing
{
namespace
{

// Characters are percent-encoded as in a URL: space becomes %20, and %, # and ? are encoded, while
// ( ) - _ . ! ~ * ' stay as they are. A non-ASCII character is encoded one UTF-8 byte at a time in
// uppercase hex, so Ü (bytes C3 9C) becomes %C3%9C.
TEST (PresetTrashPath, TheNoteHoldsThePathEscapedAsInAUrl)
{
    struct Case { const char* path; const char* escaped; };
    const Case cases[] = {
        { "/home/me/Warm Pad.corvanepreset", "/home/me/Warm%20Pad.corvanepreset" },
        { "/a/100%#?.corvanepreset", "/a/100%25%23%3F.corvanepreset" },
        { "/a/(x)-y_z.!~*'", "/a/(x)-y_z.!~*'" },
        { "/a/\xc3\x9c" "ber", "/a/%C3%9Cber" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetTrash::escapedPath (juce::String (juce::CharPointer_UTF8 (c.path))), c.escaped) << c.path;
}

#if JUCE_LINUX || JUCE_BSD
/** One environment variable set (or removed, with null) for a test, as it was afterwards. */
struct ScopedVariable
{
    // The old value is saved before the change so the destructor can restore it; a null value
    // unsets the variable, and the 1 passed to setenv overwrites any existing value.
    ScopedVariable (const char* n, const char* value) : name (n)
    {
        if (const auto* was = std::getenv (name))
        {
            hadValue = true;
            before = was;
        }
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    // Restores the saved value, or unsets the variable if it was not set before, so one test's
    // environment cannot leak into the next.
    ~ScopedVariable()
    {
        if (hadValue)
            setenv (name, before.c_str(), 1);
        else
            unsetenv (name);
    }

    // Not owned: the string passed in must outlive the object, which holds for the string literals
    // used here.
    const char* name;
    bool hadValue = false;
    // A copy, because the pointer from getenv may not stay valid after a later setenv.
    std::string before;
};

// Returns only the permission bits (mode & 0777), or -1 when stat fails, for example on a missing
// path.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

class PresetTrashTest : public ::testing::Test
{
protected:
    // Every preset goes into "User Presets" under the test folder; createDirectory also succeeds
    // when the folder already exists, so a second preset of the same name just rewrites the file.
    juce::File preset (const juce::String& name, const char* text = "sound")
    {
        const auto f = folder.base.getChildFile ("User Presets").getChildFile (name);
        EXPECT_TRUE (f.getParentDirectory().createDirectory());
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    PresetTestFolder folder;
};

TEST_F (PresetTrashTest, AFreshAccountsTrashIsMadeWithItsFoldersAndANoteToPutTheFileBack)
{
    // Neither the data folder nor anything below it exists yet.
    const auto data = folder.base.getChildFile ("home/.local/share");
    // The data folder does not exist yet, so remove must create the data folder, Trash, files/ and
    // info/ itself.
    const ScopedVariable dataHome ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
    const auto file = preset ("Warm Pad.corvanepreset");
    ASSERT_FALSE (data.exists());

    EXPECT_EQ (PresetTrash::remove (file, false), PresetTrash::Outcome::movedToTrash);

    const auto trash = data.getChildFile ("Trash");
    EXPECT_EQ (PresetTrash::freedesktopTrash(), trash);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trash.getChildFile ("files/Warm Pad.corvanepreset").loadFileAsString(), "sound");
    for (const auto& made : { data, trash, trash.getChildFile ("files"), trash.getChildFile ("info") })
        EXPECT_EQ (modeOf (made), 0700) << made.getFullPathName() << " is private to the user";

    const auto note = trash.getChildFile ("info/Warm Pad.corvanepreset.trashinfo");
    juce::StringArray lines;
    lines.addLines (note.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << note.loadFileAsString();
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The Path line must equal escapedPath of the full original path, which is what allows the
    // file to be put back.
    EXPECT_EQ (lines[1], "Path=" + PresetTrash::escapedPath (file.getFullPathName()));
    EXPECT_TRUE (lines[1].contains ("Warm%20Pad.corvanepreset"));
    // Local time, to the second, without a zone: YYYY-MM-DDThh:mm:ss.
    const auto date = lines[2].fromFirstOccurrenceOf ("DeletionDate=", false, false);
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate="));
    // 19 characters is exactly YYYY-MM-DDThh:mm:ss, with no fractions and no zone suffix.
    EXPECT_EQ (date.length(), 19) << date;
    EXPECT_TRUE (date.containsOnly ("0123456789-:T")) << date;
    EXPECT_EQ (date.substring (0, 4), juce::String (juce::Time::getCurrentTime().getYear()));
}

TEST_F (PresetTrashTest, WithoutXdgDataHomeTheTrashIsInTheHomeFolder)
{
    const auto home = folder.base.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    const ScopedVariable homeVariable ("HOME", home.getFullPathName().toRawUTF8());

    // An unset, empty or relative XDG_DATA_HOME is ignored alike, and the trash falls back to
    // $HOME/.local/share/Trash.
    for (const char* dataHome : { (const char*) nullptr, "", "relative/share" })
    {
        const ScopedVariable dataHomeVariable ("XDG_DATA_HOME", dataHome);
        EXPECT_EQ (PresetTrash::freedesktopTrash(), home.getChildFile (".local/share/Trash")) << (dataHome != nullptr ? dataHome : "unset");
    }

    // The loop's variables restore XDG_DATA_HOME when each iteration ends, so it is unset again
    // for the remove below.
    const ScopedVariable unset ("XDG_DATA_HOME", nullptr);
    EXPECT_EQ (PresetTrash::remove (preset ("A.corvanepreset"), false), PresetTrash::Outcome::movedToTrash);
    EXPECT_TRUE (home.getChildFile (".local/share/Trash/files/A.corvanepreset").existsAsFile());
}

// A name that is already taken gets " 2" before the extension, and its .trashinfo note uses the
// new name.
TEST_F (PresetTrashTest, ASecondFileOfTheSameNameKeepsTheFirst)
{
    const auto data = folder.base.getChildFile ("data");
    const ScopedVariable dataHome ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());

    EXPECT_EQ (PresetTrash::remove (preset ("Pad.corvanepreset", "first"), false), PresetTrash::Outcome::movedToTrash);
    EXPECT_EQ (PresetTrash::remove (preset ("Pad.corvanepreset", "second"), false), PresetTrash::Outcome::movedToTrash);

    const auto trash = data.getChildFile ("Trash");
    EXPECT_EQ (trash.getChildFile ("files/Pad.corvanepreset").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Pad 2.corvanepreset").loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Pad 2.corvanepreset.trashinfo").existsAsFile());
}

TEST_F (PresetTrashTest, WhereNoTrashCanBeUsedAFileIsDeletedOnlyWhenThatWasAgreed)
{
    // spoil puts a file where the trash needs a folder, then returns the folder to use as
    // XDG_DATA_HOME.
    struct Case { const char* what; std::function<juce::File (const juce::File&)> spoil; };
    const Case cases[] = {
        { "Trash is a file", [] (const juce::File& data) { (void) data.createDirectory(); (void) data.getChildFile ("Trash").create(); return data; } },
        { "info/ is a file", [] (const juce::File& data)
          {
              (void) data.getChildFile ("Trash/files").createDirectory();
              (void) data.getChildFile ("Trash/info").create();
              return data;
          } },
        { "the data folder is a file", [] (const juce::File& data) { (void) data.create(); return data.getChildFile ("share"); } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // ++n gives each case its own folder (data1, data2, data3), so one case's damage does not
        // affect the next.
        const auto data = c.spoil (folder.base.getChildFile ("data" + juce::String (++n)));
        const ScopedVariable dataHome ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
        EXPECT_FALSE (PresetTrash::isAvailable());

        const auto file = preset ("Kept.corvanepreset");
        EXPECT_EQ (PresetTrash::remove (file, false), PresetTrash::Outcome::failed);
        EXPECT_TRUE (file.existsAsFile()) << "kept when only the trash was agreed to";

        // With consent to delete for good, the same unusable trash gives deleted instead of
        // failed.
        EXPECT_EQ (PresetTrash::remove (file, true), PresetTrash::Outcome::deleted);
        EXPECT_FALSE (file.exists());
    }

    // A file that is not there is never reported as removed.
    EXPECT_EQ (PresetTrash::remove (folder.base.getChildFile ("none.corvanepreset"), true), PresetTrash::Outcome::failed);
}

TEST_F (PresetTrashTest, AskingWhetherTheTrashCanBeUsedMakesItWhenMissing)
{
    const auto data = folder.base.getChildFile ("fresh/share");
    const ScopedVariable dataHome ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
    // isAvailable creates files/ and info/ when they are missing, not just reports on them.
    EXPECT_TRUE (PresetTrash::isAvailable());
    EXPECT_TRUE (data.getChildFile ("Trash/files").isDirectory());
    EXPECT_TRUE (data.getChildFile ("Trash/info").isDirectory());
}
#endif

} // namespace
} // namespace corvane::testing
