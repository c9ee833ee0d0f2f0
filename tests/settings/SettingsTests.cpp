// The settings file and the zoom pop-up, with the real processor and settings files in a
// temporary folder: what the stored "Zoom" selects and scales, what a choice writes,
// damaged files and unwritable folders, and opening and closing the list.

#include "PresetTestFolder.h"
#include "WidgetTestSupport.h"

#include "settings/CorvaneSettings.h"
#include "editor/settings/OVSettingsPopup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if ! defined (_WIN32)
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif
#if defined (__linux__)
 #include <sys/prctl.h>
#endif

#include <functional>
#include <memory>

namespace corvane::test
{

namespace
{
    /** A processor whose settings file lives in a temporary folder; the size a pop-up
        asks its window for is recorded in chosen. */
    struct Settings : public ::testing::Test
    {
        corvane::testing::PresetTestFolder folder;
        std::unique_ptr<CorvaneAudioProcessor> processor;

        int chosen = 0;
        void listen (OVSettingsPopup& popup)
        {
            popup.onZoomChosen = [this] (int percent) { chosen = percent; };
        }

        juce::File settingsFile() const { return folder.roots.userData.getChildFile ("Ostrevall/Corvane/Corvane.settings"); }

        void storeZoomText (const juce::String& text)
        {
            (void) settingsFile().getParentDirectory().createDirectory();
            juce::PropertiesFile file (settingsFile(), CorvaneSettings::fileOptions());
            file.setValue ("Zoom", text);
            ASSERT_TRUE (file.save());
        }

        CorvaneAudioProcessor& makeProcessor()
        {
            processor = std::make_unique<CorvaneAudioProcessor> (folder.roots);
            return *processor;
        }

        /** Every file below the temporary folder, as relative paths. */
        juce::StringArray filesOnDisk() const
        {
            juce::StringArray names;
            for (const auto& f : folder.base.findChildFiles (juce::File::findFiles, true))
                names.add (f.getRelativePathFrom (folder.base).replaceCharacter ('\\', '/'));
            names.sort (false);
            return names;
        }

        /** The "Zoom" text as a fresh reader finds it in the file. */
        juce::String zoomOnDisk() const
        {
            juce::PropertiesFile file (settingsFile(), CorvaneSettings::fileOptions());
            return file.getValue ("Zoom", "<missing>");
        }

        static void clickChoice (OVSettingsPopup& popup, int index)
        {
            auto* button = popup.getZoomChoices().getButton (index);
            Mouse (*button).click (5, 5);
        }
    };

    float globalScale() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }
}

//==============================================================================
TEST_F (Settings, StoredZoomSelectsAButtonAndScalesTheWindow)
{
    struct Case
    {
        const char* stored; // null: no settings file
        int selected;
        float scale;
    };
    const Case cases[] = {
        { nullptr, 1, 1.0f },
        { "100", 1, 1.0f },
        { "110", 1, 1.1f },  // not offered, still applied
        { "75", 0, 0.75f },
        { "150", 3, 1.5f },
        { "200", 5, 2.0f },
        { " 125%", 2, 1.25f }, // leading digits
        { "20", 1, 0.2f },
        { "300", 5, 2.0f }, // no larger than the largest size offered
        { "10", 1, 1.0f },
        { "400", 1, 1.0f },
        { "-150", 1, 1.0f },
        { "big", 1, 1.0f },
        { "", 1, 1.0f },
        { "99999999999999999999", 1, 1.0f },
    };

    for (const auto& c : cases)
    {
        (void) settingsFile().deleteFile();
        if (c.stored != nullptr)
            storeZoomText (c.stored);
        const auto label = c.stored != nullptr ? std::string ("\"") + c.stored + "\"" : std::string ("no file");

        auto& p = makeProcessor();
        EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile), c.scale) << label;
        OVSettingsPopup popup (p);
        EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), c.selected) << label;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (popup.getZoomChoices().getButton (i)->isSelected(), i == c.selected) << label << " button " << i;
    }
}

TEST_F (Settings, DamagedFilesOpenAtHundredPercentAndWriteNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "empty file", [] (const juce::File& f) { (void) f.replaceWithData ("", 0); } },
        { "text file", [] (const juce::File& f) { (void) f.replaceWithText ("Zoom=150\n"); } },
        { "compressed marker and garbage", [] (const juce::File& f)
          {
              juce::MemoryOutputStream out;
              out.writeInt ((int) juce::ByteOrder::littleEndianInt ("CPRP"));
              for (int i = 0; i < 64; ++i)
                  out.writeByte ((char) (i * 37 + 11));
              (void) f.replaceWithData (out.getData(), out.getDataSize());
          } },
        { "binary with a huge count", [] (const juce::File& f)
          {
              juce::MemoryOutputStream out;
              out.writeInt ((int) juce::ByteOrder::littleEndianInt ("PROP"));
              out.writeInt (0x7FFFFFFF);
              out.writeString ("Zoom");
              (void) f.replaceWithData (out.getData(), out.getDataSize());
          } },
        { "folder in its place", [] (const juce::File& f) { (void) f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        (void) settingsFile().deleteRecursively();
        (void) settingsFile().getParentDirectory().createDirectory();
        c.make (settingsFile());
        const auto before = filesOnDisk();
        const auto bytesBefore = settingsFile().loadFileAsString();

        {
            auto& p = makeProcessor();
            EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile), 1.0f) << c.name;
            OVSettingsPopup popup (p);
            EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), 1) << c.name;
            processor.reset();
        }

        EXPECT_EQ (filesOnDisk(), before) << c.name;
        EXPECT_EQ (settingsFile().loadFileAsString(), bytesBefore) << c.name;
    }
}

//==============================================================================
TEST_F (Settings, ChoosingASizeStoresItCompressedAndAppliesIt)
{
    auto& p = makeProcessor();
    OVSettingsPopup popup (p);
    listen (popup);
    EXPECT_EQ (popup.getWidth(), 80);
    EXPECT_EQ (popup.getHeight(), 156) << "as high as the list, with no empty strip below 200%";
    EXPECT_FALSE (settingsFile().exists()); // reading writes nothing

    Mouse (popup.getToggleButton()).click (8, 8);
    ASSERT_TRUE (popup.isOpen());
    clickChoice (popup, 3);

    EXPECT_FALSE (popup.isOpen());
    EXPECT_TRUE (popup.getToggleButton().isVisible());
    EXPECT_FALSE (popup.isCurrentlyModal (false));
    EXPECT_EQ (chosen, 150) << "the window is told to take the size";
    EXPECT_FLOAT_EQ (globalScale(), 1.0f) << "the process's scale is left alone";
    EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), 3);

    // written at once, as text, in the compressed binary form
    EXPECT_EQ (zoomOnDisk(), "150");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
    juce::MemoryInputStream raw (bytes, false);
    EXPECT_EQ ((juce::uint32) raw.readInt(), juce::ByteOrder::littleEndianInt ("CPRP"));
    {
        juce::GZIPDecompressorInputStream unzipped (raw);
        EXPECT_EQ (unzipped.readInt(), 1);
        EXPECT_EQ (unzipped.readString(), "Zoom");
        EXPECT_EQ (unzipped.readString(), "150");
    }
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("user/Ostrevall/Corvane/Corvane.settings"));

    // the next window reads it back
    processor.reset();
    auto& next = makeProcessor();
    EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (next.settingsFile), 1.5f);
    OVSettingsPopup reopened (next);
    EXPECT_EQ (reopened.getZoomChoices().getSelectedIndex(), 3);
}

TEST_F (Settings, AnotherInstanceFollowsTheChosenSize)
{
    // a window opened in another instance of the process opens at the size last chosen
    auto& first = makeProcessor();
    CorvaneAudioProcessor second (folder.roots);
    EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (second.settingsFile), 1.0f);

    OVSettingsPopup popup (first);
    listen (popup);
    popup.open();
    clickChoice (popup, 4);
    EXPECT_EQ (chosen, 175);

    EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (second.settingsFile), 1.75f);
    OVSettingsPopup secondPopup (second);
    EXPECT_EQ (secondPopup.getZoomChoices().getSelectedIndex(), 4);
}

TEST_F (Settings, ChoosingTheSelectedSizeStillStoresAndApplies)
{
    auto& p = makeProcessor();
    OVSettingsPopup popup (p);
    listen (popup);

    popup.open();
    clickChoice (popup, 1); // "100%", already selected
    EXPECT_FALSE (popup.isOpen());
    EXPECT_EQ (chosen, 100);
    EXPECT_EQ (zoomOnDisk(), "100");
}

TEST_F (Settings, UnwritableFolderStillScalesAndWritesNothing)
{
    // the per-user root is a plain file, so no folder can be made below it (even for root)
    (void) folder.roots.userData.deleteRecursively();
    (void) folder.roots.userData.replaceWithText ("not a folder");
    const auto before = filesOnDisk();

    auto& p = makeProcessor();
    OVSettingsPopup popup (p);
    listen (popup);
    EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), 1);

    popup.open();
    clickChoice (popup, 5);
    EXPECT_FALSE (popup.isOpen());
    EXPECT_EQ (chosen, 200);
    processor.reset(); // the settings file tries once more when it goes

    EXPECT_EQ (filesOnDisk(), before);
}

#if ! defined (_WIN32)
/** True when a file's permission bits stop this process (they do not stop the
    super-user, whose capabilities override them). */
bool permissionsApply()
{
    const auto probe = juce::File::createTempFile ("permission-probe");
    (void) probe.replaceWithText ("x");
    ::chmod (probe.getFullPathName().toRawUTF8(), 0);
    const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd >= 0)
        ::close (fd);
    (void) probe.deleteFile();
    return fd < 0;
}

/** Runs the current test again in a child of this test program that keeps the user
    (root included) but has lost the capabilities that override permission bits, and
    returns its exit status; a skip in the child fails it. */
int runWithoutPermissionOverride()
{
   #if defined (__linux__)
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096] = {};
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    if (length <= 0)
        return 126;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // 1 and 2: CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, out of the bounding set so
        // that the program run next never holds them
        if (::prctl (PR_CAPBSET_DROP, 1, 0, 0, 0) != 0 || ::prctl (PR_CAPBSET_DROP, 2, 0, 0, 0) != 0)
            ::_exit (125);
        ::setenv ("CORVANE_ALLOWED_SKIPS", "/dev/null", 1);
        // Under user-mode emulation (the arm64 cross build's tests under qemu-user) this
        // program cannot start itself: the emulator, named with its arguments, runs it.
        if (const char* emulator = std::getenv ("CORVANE_TEST_EMULATOR"); emulator != nullptr && *emulator != 0)
            ::execl ("/bin/sh", "sh", "-c", "exec $CORVANE_TEST_EMULATOR \"$0\" \"$1\"", self, filter.c_str(),
                     static_cast<char*> (nullptr));
        else
            ::execl (self, self, filter.c_str(), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return 126;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
   #else
    return -1;
   #endif
}
#endif

TEST_F (Settings, UnreadableFolderOpensAtHundredPercentAndWritesNothing)
{
   #if defined (_WIN32)
    GTEST_SKIP() << "uses POSIX permission bits; Windows guards folders with access-control lists";
   #else
    if (! permissionsApply())
    {
        // the super-user (as in CI): the same test in a child that permissions stop
        const int status = runWithoutPermissionOverride();
        ASSERT_NE (status, -1) << "permissions do not stop the super-user, and this system has no way to drop that here";
        EXPECT_EQ (status, 0) << "the test, run again without the capability to override permissions, "
                              << (status == 125 ? "could not give up the capability" : "failed (above)");
        return;
    }

    storeZoomText ("150");
    const auto settingsFolder = settingsFile().getParentDirectory();
    ASSERT_EQ (::chmod (settingsFolder.getFullPathName().toRawUTF8(), 0), 0);
    {
        auto& p = makeProcessor();
        EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile), 1.0f);
        OVSettingsPopup popup (p);
        listen (popup);
        EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), 1);
        popup.open();
        clickChoice (popup, 0);
        EXPECT_EQ (chosen, 75);
        processor.reset();
    }
    ASSERT_EQ (::chmod (settingsFolder.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (zoomOnDisk(), "150");
    EXPECT_EQ (filesOnDisk(), juce::StringArray ("user/Ostrevall/Corvane/Corvane.settings"));
   #endif
}

//==============================================================================
TEST_F (Settings, PopupOpensModalAndAClickOutsideClosesIt)
{
    auto& p = makeProcessor();
    juce::Component window;
    window.setSize (1024, 335);
    window.setVisible (true);
    OVSettingsPopup popup (p);
    listen (popup);
    juce::Component other;
    other.setBounds (200, 200, 50, 50);
    window.addAndMakeVisible (other);
    window.addAndMakeVisible (popup);
    popup.setTopLeftPosition (7, 7);

    // closed: only the icon takes clicks
    bool selfClicks = true, childClicks = false;
    popup.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
    EXPECT_EQ (popup.getToggleButton().getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
    EXPECT_EQ (window.getComponentAt (10, 10), &popup.getToggleButton());
    EXPECT_EQ (window.getComponentAt (40, 100), &window);

    Mouse (popup.getToggleButton()).click (8, 8);
    EXPECT_TRUE (popup.isOpen());
    EXPECT_TRUE (popup.isCurrentlyModal (false));
    EXPECT_FALSE (popup.getToggleButton().isVisible());
    EXPECT_EQ (popup.getZoomChoices().getBounds(), juce::Rectangle<int> (0, 0, 80, 156));
    EXPECT_EQ (popup.getZoomChoices().getButton (5)->getBounds(), juce::Rectangle<int> (0, 130, 80, 26));
    EXPECT_TRUE (other.isCurrentlyBlockedByAnotherModalComponent());

    // a click on a blocked component reaches the modal pop-up as an input attempt
    popup.inputAttemptWhenModal();
    EXPECT_FALSE (popup.isOpen());
    EXPECT_FALSE (popup.isCurrentlyModal (false));
    EXPECT_TRUE (popup.getToggleButton().isVisible());
    EXPECT_FALSE (other.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (chosen, 0) << "no size was chosen";
    EXPECT_EQ (popup.getZoomChoices().getSelectedIndex(), 1);

    // Escape closes it as well
    popup.open();
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (popup.isOpen());

    // a window closed while the list is open leaves no modal state behind
    {
        OVSettingsPopup second (p);
        window.addAndMakeVisible (second);
        second.open();
        EXPECT_TRUE (second.isCurrentlyModal (false));
    }
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (Settings, PopupPaintsBlackOnlyWhileOpen)
{
    auto& p = makeProcessor();
    OVSettingsPopup popup (p);
    popup.setVisible (true);

    auto closed = render (popup);
    EXPECT_EQ (closed.getPixelAt (40, 150).getAlpha(), 0); // below the icon: nothing drawn

    // open: the sizes on black, down to the pop-up's lower edge (no strip below "200%")
    popup.open();
    auto open = render (popup);
    EXPECT_EQ (open.getHeight(), 156);
    EXPECT_EQ (open.getPixelAt (2, 154).getAlpha(), 255);
    EXPECT_LT (open.getPixelAt (2, 154).getBrightness(), 0.2f);
    popup.close();
}

TEST_F (Settings, ButtonsAreRadioButtonsForScreenReadersAndKeys)
{
    auto& p = makeProcessor();
    OVSettingsPopup popup (p);

    auto toggle = popup.getToggleButton().createAccessibilityHandler();
    EXPECT_EQ (toggle->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (toggle->getTitle(), "Zoom");
    ASSERT_TRUE (toggle->getActions().contains (juce::AccessibilityActionType::press));
    toggle->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_TRUE (popup.isOpen());

    auto b150 = popup.getZoomChoices().getButton (3)->createAccessibilityHandler();
    EXPECT_EQ (b150->getRole(), juce::AccessibilityRole::radioButton);
    EXPECT_EQ (b150->getTitle(), "150%");
    EXPECT_FALSE (b150->getCurrentState().isChecked());
    EXPECT_TRUE (popup.getZoomChoices().getButton (1)->createAccessibilityHandler()->getCurrentState().isChecked());

    // Return on a focused button chooses it
    EXPECT_TRUE (popup.getZoomChoices().getButton (3)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (popup.isOpen());
    EXPECT_TRUE (b150->getCurrentState().isChecked());
    EXPECT_EQ (zoomOnDisk(), "150");
}

TEST_F (Settings, ArrowsHomeAndEndMoveThroughTheListAndOnlyReturnChooses)
{
    auto& p = makeProcessor();
    OVSettingsPopup popup (p);
    popup.open();
    auto& list = popup.getZoomChoices();
    ASSERT_EQ (list.getNumButtons(), 6);
    ASSERT_EQ (list.getSelectedIndex(), 1);

    // the keys reach the open pop-up (a list opened with the mouse has no focus inside)
    // and start from the selected size; each stops at the ends
    const struct { int key; int index; } walk[] = {
        { juce::KeyPress::downKey, 2 }, { juce::KeyPress::downKey, 3 }, { juce::KeyPress::endKey, 5 },
        { juce::KeyPress::downKey, 5 }, { juce::KeyPress::upKey, 4 },   { juce::KeyPress::homeKey, 0 },
        { juce::KeyPress::upKey, 0 },   { juce::KeyPress::rightKey, 1 }, { juce::KeyPress::leftKey, 0 },
    };
    for (const auto& step : walk)
    {
        EXPECT_TRUE (popup.keyPressed (juce::KeyPress (step.key)));
        EXPECT_EQ (list.getKeyFocusIndex(), step.index) << "after key " << step.key;
    }
    EXPECT_TRUE (popup.isOpen()) << "moving chooses nothing";
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (list.getSelectedIndex(), 1);
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('q'))) << "other keys go on to the window";

    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    ASSERT_TRUE (list.getButton (list.getKeyFocusIndex())->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (popup.isOpen());
    EXPECT_EQ (zoomOnDisk(), "200");

    // Escape, after a walk, closes without choosing
    popup.open();
    popup.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (popup.isOpen());
    EXPECT_EQ (zoomOnDisk(), "200");
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << "a closed list takes no arrows";
}

//==============================================================================
TEST (RadioButtonGroup, ValueAndIndexFollowTheMode)
{
    struct Case
    {
        int mode;
        float value;
        int index;          // index from the value
        int chosen;         // an index to select
        float chosenValue;  // the value it gives
    };
    const Case cases[] = {
        { RadioButtons::evenEnds, 0.5f, 3, 1, 0.2f },   // round(2.5) away from zero
        { RadioButtons::evenEnds, 0.29f, 1, 5, 1.0f },
        { RadioButtons::lowerSteps, 0.5f, 3, 5, 5.0f / 6.0f },
        { RadioButtons::lowerSteps, 1.0f, 5, 2, 2.0f / 6.0f }, // capped at n - 1
        { RadioButtons::truncated, 0.99f, 4, 2, 0.4f },
        { RadioButtons::truncated, 1.7f, 8, 0, 0.0f },         // unclamped: no button selected
    };

    for (const auto& c : cases)
    {
        RadioButtons group;
        group.mode = c.mode;
        for (int i = 0; i < 6; ++i)
            group.addTextButton (juce::String (i), 80, 26, 0);
        int changes = -1;
        group.onChange = [&] (int i) { changes = i; };

        group.setValue (c.value);
        EXPECT_EQ (group.getSelectedIndex(), c.index) << c.mode << " " << c.value;
        EXPECT_EQ (changes, -1); // setting the value tells nobody
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (group.getButton (i)->isSelected(), i == c.index);

        group.selectIndex (c.chosen);
        EXPECT_FLOAT_EQ (group.getValue(), c.chosenValue) << c.mode << " " << c.chosen;
        EXPECT_EQ (changes, c.chosen);
    }

    // a group of one has the value 0
    RadioButtons single;
    single.addTextButton ("only", 10, 10, 0);
    EXPECT_FLOAT_EQ (single.valueForIndex (0), 0.0f);
}

//==============================================================================
// Zoom that fits the screen: the sizes offered, the stored size clamped to them, and a
// window moved back onto its screen.
TEST (ZoomFit, OnlyTheSizesThatFitTheScreenAreOffered)
{
    struct Case
    {
        const char* what;
        juce::Point<int> window;
        juce::Rectangle<int> screen;
        std::vector<int> offered;
    };
    const Case cases[] = {
        { "1920 x 1200: 200 % would be 2048 wide", { 1024, 335 }, { 0, 0, 1920, 1200 }, { 75, 100, 125, 150, 175 } },
        { "exactly 2048 x 670", { 1024, 335 }, { 0, 0, 2048, 670 }, { 75, 100, 125, 150, 175, 200 } },
        { "one pixel short", { 1024, 335 }, { 0, 0, 2047, 670 }, { 75, 100, 125, 150, 175 } },
        { "800 x 600", { 1024, 335 }, { 0, 0, 800, 600 }, { 75 } },
        { "too small for any: the smallest stays", { 1024, 335 }, { 0, 0, 640, 480 }, { 75 } },
        { "the height decides", { 1024, 335 }, { 0, 0, 4000, 520 }, { 75, 100, 125, 150 } },
        { "Standalone with title bar and keyboard", { 1024, 425 }, { 0, 0, 1920, 1080 }, { 75, 100, 125, 150, 175 } },
        { "Standalone, 1366 x 768", { 1024, 425 }, { 0, 0, 1366, 768 }, { 75, 100, 125 } },
        { "no screen known", { 1024, 335 }, {}, { 75, 100, 125, 150, 175, 200 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (CorvaneSettings::fittingPercentages (c.window, c.screen), c.offered) << c.what;
        EXPECT_EQ (CorvaneSettings::largestFittingPercent (c.window, c.screen), c.offered.back()) << c.what;
    }
}

TEST (ZoomFit, AStoredZoomIsClampedToTheLargestOfferedSize)
{
    struct Case
    {
        int stored, largestFitting, shown;
    };
    const Case cases[] = {
        { 200, 200, 200 }, { 200, 175, 175 }, { 200, 75, 75 }, { 300, 200, 200 }, { 300, 75, 75 },
        { 110, 175, 110 },   // between the offered sizes, and fits: as stored
        { 20, 75, 20 },      // small sizes always fit
        { 400, 200, 100 },   // not a zoom at all
        { 400, 75, 75 },     // ... and 100 % does not fit
        { 0, 200, 100 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CorvaneSettings::fittedZoomPercent (c.stored, c.largestFitting), c.shown)
            << "stored " << c.stored << ", largest fitting " << c.largestFitting;
}

TEST_F (Settings, AStoredSizeTooLargeForTheScreenIsShownAndAppliedAtTheLargestThatFits)
{
    for (const char* stored : { "200", "300" })
    {
        storeZoomText (stored);
        auto& p = makeProcessor();
        EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile, 75), 0.75f) << stored;
        EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile, 150), 1.5f) << stored;
        EXPECT_FLOAT_EQ (CorvaneSettings::storedZoomScale (p.settingsFile), 2.0f) << stored;
        EXPECT_EQ (zoomOnDisk(), stored) << "the stored choice stays for a larger screen";
    }
}

TEST_F (Settings, TheListOffersOnlyTheSizesThatFitTheScreen)
{
    struct ScreenForTest
    {
        ScreenForTest (juce::Rectangle<int> area, juce::Point<int> frame)
        {
            CorvaneSettings::replaceUsableAreaForProcess (area);
            CorvaneSettings::setWindowFrameForProcess (frame);
        }
        ~ScreenForTest()
        {
            CorvaneSettings::replaceUsableAreaForProcess (juce::Rectangle<int>());
            CorvaneSettings::setWindowFrameForProcess ({});
        }
    };
    struct Case
    {
        const char* stored;
        juce::Rectangle<int> screen;
        juce::Point<int> frame;
        juce::StringArray offered;
        int selected;
    };
    // the Standalone's frame: a one-unit border, the 26-unit title bar, the 64-unit keyboard
    const juce::Point<int> standalone { 2, 1 + 26 + 64 + 1 };
    const Case cases[] = {
        { "200", { 0, 0, 800, 600 }, {}, { "75%" }, 0 },
        { "300", { 0, 0, 800, 600 }, {}, { "75%" }, 0 },
        { "100", { 0, 0, 800, 600 }, {}, { "75%" }, 0 },
        { "200", { 0, 0, 1920, 1200 }, {}, { "75%", "100%", "125%", "150%", "175%" }, 4 },
        { "125", { 0, 0, 1920, 1200 }, {}, { "75%", "100%", "125%", "150%", "175%" }, 2 },
        // the face alone fits 1024 wide at 100 %, with the frame it does not
        { "100", { 0, 0, 1024, 600 }, {}, { "75%", "100%" }, 1 },
        { "100", { 0, 0, 1024, 600 }, standalone, { "75%" }, 0 },
        { "200", { 0, 0, 1280, 800 }, standalone, { "75%", "100%" }, 1 },
        { "75", { 0, 0, 1280, 800 }, standalone, { "75%", "100%" }, 0 },
        { "200", { 0, 0, 2560, 1440 }, standalone, { "75%", "100%", "125%", "150%", "175%", "200%" }, 5 },
    };
    for (const auto& c : cases)
    {
        const auto label = juce::String (c.stored) + " on " + c.screen.toString() + " with a frame of " + c.frame.toString();
        const ScreenForTest screen (c.screen, c.frame);
        storeZoomText (c.stored);
        auto& p = makeProcessor();
        OVSettingsPopup popup (p);
        listen (popup);
        auto& list = popup.getZoomChoices();
        juce::StringArray offered;
        for (int i = 0; i < list.getNumButtons(); ++i)
            if (auto* text = dynamic_cast<TextRadioButton*> (list.getButton (i)))
                offered.add (text->text);
        EXPECT_EQ (offered, c.offered) << label;
        EXPECT_EQ (list.getSelectedIndex(), c.selected) << label;
        EXPECT_EQ (popup.getHeight(), 26 * c.offered.size()) << label << ": the list and nothing below it";

        // choosing the largest size offered stores and applies it
        Mouse (popup.getToggleButton()).click (8, 8);
        clickChoice (popup, c.offered.size() - 1);
        EXPECT_EQ (chosen, c.offered[c.offered.size() - 1].getIntValue()) << label;

        // and the list still offers every size that fits, whatever size was chosen
        popup.open();
        EXPECT_EQ (list.getNumButtons(), c.offered.size()) << label << " after a choice";
        popup.close();
    }
}

TEST (ZoomFit, AWindowIsMovedBackOntoItsScreen)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1200), right (1920, 0, 1280, 1024);
    struct Case
    {
        const char* what;
        juce::Rectangle<int> window, area, kept;
    };
    const Case cases[] = {
        { "on the screen: stays", { 100, 100, 1036, 400 }, screen, { 100, 100, 1036, 400 } },
        { "off the left edge", { -66, 300, 1036, 400 }, screen, { 0, 300, 1036, 400 } },
        { "off the right and bottom", { 1500, 1000, 1036, 400 }, screen, { 884, 800, 1036, 400 } },
        { "wider than the screen: its top-left corner shows", { -66, -20, 2052, 700 }, screen, { 0, 0, 2052, 700 } },
        { "a second screen to the right", { 3000, 900, 800, 300 }, right, { 2400, 724, 800, 300 } },
        { "no screen known", { -66, 300, 1036, 400 }, {}, { -66, 300, 1036, 400 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CorvaneSettings::keptInside (c.window, c.area), c.kept) << c.what;
}



//==============================================================================
TEST_F (Settings, TheStandalonesSetUpLivesBesideTheZoomUnderItsOwnNameAndMovesOverOnce)
{
    const auto zoomFile = CorvaneSettings::fileLocation (folder.roots);
    const auto audioFile = CorvaneSettings::standaloneAudioFileLocation (folder.roots);
    EXPECT_EQ (audioFile.getParentDirectory(), zoomFile.getParentDirectory());
    EXPECT_EQ (audioFile.getFileName(), "Standalone Audio.settings");
    EXPECT_NE (audioFile, zoomFile);

    // Where earlier versions kept it (~/.config/Corvane.settings on Linux).
    const auto former = folder.base.getChildFile ("config/Corvane.settings");
    ASSERT_TRUE (former.getParentDirectory().createDirectory());
    ASSERT_TRUE (former.replaceWithText ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"x\"/></PROPERTIES>"));
    const auto kept = former.loadFileAsString();

    EXPECT_TRUE (CorvaneSettings::adoptFormerFile (former, audioFile));
    EXPECT_FALSE (former.exists());
    EXPECT_EQ (audioFile.loadFileAsString(), kept) << "the user's set-up carries over as it was";

    // Once only: a former file that turns up again never replaces the set-up in use.
    ASSERT_TRUE (former.replaceWithText ("old"));
    EXPECT_FALSE (CorvaneSettings::adoptFormerFile (former, audioFile));
    EXPECT_EQ (audioFile.loadFileAsString(), kept);
    EXPECT_TRUE (former.existsAsFile());

    // Nothing to move, or a file onto itself: nothing happens.
    EXPECT_FALSE (CorvaneSettings::adoptFormerFile (folder.base.getChildFile ("none.settings"), audioFile));
    EXPECT_FALSE (CorvaneSettings::adoptFormerFile (audioFile, audioFile));
    EXPECT_TRUE (audioFile.existsAsFile());
}

} // namespace corvane::test
