// The playing menu of the window: what it shows (every value in a musician's units, the
// present one ticked, the tuning by name), what its items change, and loading Scala
// files through the window, where a bad file says what failed and changes nothing.

#include "PresetTestFolder.h"

#include "editor/CorvaneAudioProcessorEditor.h"
#include "editor/settings/PlayingMenu.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "settings/PlayingDefaults.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane::test
{

namespace
{
    // A Scala scale with seven degrees, loaded later under the name just.scl.
    const char* const justScale = "! just.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    // A keyboard map that the later checks expect to put key 69 at 432 Hz and to leave key 61
    // unmapped, at 0 Hz.
    const char* const whiteKeys = "12\n0\n127\n60\n69\n432.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

    struct MenuItem
    {
        juce::String text;
        bool ticked = false, enabled = true;
    };

    /** Every item of the menu and its submenus by id; the submenus' own lines by text. */
    std::map<int, MenuItem> itemsOf (const juce::PopupMenu& menu, juce::StringArray& lines)
    {
        std::map<int, MenuItem> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.text);
            if (item.itemID != 0)
                items[item.itemID] = { item.text, item.isTicked, item.isEnabled };
        }
        return items;
    }

    struct PlayingWindow : public ::testing::Test
    {
        corvane::testing::PresetTestFolder folder;
        // The processor and a second instance later in the tests share the test folder's roots, so
        // defaults saved by one are read by the other.
        std::unique_ptr<CorvaneAudioProcessor> processor = std::make_unique<CorvaneAudioProcessor> (folder.roots);
        std::unique_ptr<CorvaneAudioProcessorEditor> editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor);

        // Destroys the editor first, while the processor it was built on still exists.
        ~PlayingWindow() override { editor.reset(); }

        juce::File write (const juce::String& name, const juce::String& text)
        {
            auto file = folder.base.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        // The preset view's message line is where tuning loads report success or failure.
        PMMessage& message() { return editor->getPresetView().getMessage(); }
        const PlayingSettings& settings() const { return processor->getPlayingSettings(); }
    };
} // namespace

TEST_F (PlayingWindow, TheMenuShowsEveryValueInAMusiciansUnitsWithThePresentOneTicked)
{
    {
        juce::StringArray lines;
        const auto items = itemsOf (PlayingMenu::build (settings()), lines);
        for (const char* line : { "Tuning: 12-TET, A4 = 440 Hz", "A4 = 440 Hz", "Bend up: 2 semitones", "Bend down: 2 semitones",
                                  "Wheel vibrato: 50 cents", "Aftertouch vibrato: off", "Velocity: off", "Save as default" })
            EXPECT_TRUE (lines.contains (line)) << line << " in " << lines.joinIntoString (" | ");
        EXPECT_TRUE (items.at (PlayingMenu::standardTuning).ticked);
        EXPECT_FALSE (items.at (PlayingMenu::loadMap).enabled) << "a map needs a scale to lay over the keys";
        // Bend items use ids of bendUpChoices plus the semitone count, from 1 to 24, so + 2 is the
        // ticked default of 2 semitones.
        EXPECT_TRUE (items.at (PlayingMenu::bendUpChoices + 2).ticked);
        EXPECT_EQ (items.at (PlayingMenu::bendUpChoices + 1).text, "1 semitone");
        EXPECT_EQ (items.at (PlayingMenu::bendUpChoices + 24).text, "24 semitones");
        EXPECT_FALSE (items.at (PlayingMenu::bendUpChoices + 3).ticked);
        EXPECT_FALSE (items.count (PlayingMenu::bendUpChoices + 25)) << "no bend beyond two octaves";
    }

    PlayingSettings s;
    s.bendUpSemitones = 12.0f;
    // The summary line shows the actual value, 33.3, even though no item on the wheel list matches
    // it and none is ticked.
    s.wheelVibratoCents = 33.3f; // a value the renderer's flags can set, off the menu's list
    s.aftertouchVibratoCents = 25.0f;
    s.velocitySensitivity = 0.4f;
    s.swellDarkens = true;
    // fromScala builds the tuning from both texts, with 440 Hz as the reference; the loaded map
    // enables the map items.
    ASSERT_TRUE (KeyboardTuning::fromScala (justScale, "just.scl", whiteKeys, "white.kbm", 440.0, s.tuning).wasOk());

    juce::StringArray lines;
    const auto items = itemsOf (PlayingMenu::build (s), lines);
    for (const char* line : { "Tuning: just.scl / white.kbm", "Bend up: 12 semitones", "Wheel vibrato: 33.3 cents",
                              "Aftertouch vibrato: 25 cents", "Velocity: 40 %", "Forget the keyboard map" })
        EXPECT_TRUE (lines.contains (line)) << line << " in " << lines.joinIntoString (" | ");
    EXPECT_TRUE (items.at (PlayingMenu::swellDarkens).ticked);
    EXPECT_FALSE (items.at (PlayingMenu::standardTuning).ticked);
    EXPECT_TRUE (items.at (PlayingMenu::loadMap).enabled);
    // Offset 4 of the velocity items reads "40 %", matching a sensitivity of 0.4.
    EXPECT_TRUE (items.at (PlayingMenu::velocityChoices + 4).ticked);
    EXPECT_EQ (items.at (PlayingMenu::velocityChoices + 4).text, "40 %");
    for (int i = 0; i < PlayingMenu::vibratoDepths().size(); ++i)
        EXPECT_FALSE (items.at (PlayingMenu::wheelChoices + i).ticked) << "33.3 cents is none of the list's";
}

TEST_F (PlayingWindow, EachItemChangesTheSettingTheEngineUses)
{
    struct Case
    {
        int item;
        std::function<bool (const PlayingSettings&)> took;
        const char* what;
    };
    // Item ids are the choice base plus the value's position in the matching list, so tests look
    // the position up instead of hard-coding it.
    const auto index = [] (const auto& list, auto value) { return list.indexOf (value); };
    const Case cases[] = {
        { PlayingMenu::bendUpChoices + 7, [] (auto& s) { return s.bendUpSemitones == 7.0f; }, "bend up" },
        { PlayingMenu::bendDownChoices + 0, [] (auto& s) { return s.bendDownSemitones == 0.0f; }, "bend down" },
        { PlayingMenu::wheelChoices + index (PlayingMenu::vibratoDepths(), 100), [] (auto& s) { return s.wheelVibratoCents == 100.0f; }, "wheel" },
        { PlayingMenu::aftertouchChoices + index (PlayingMenu::vibratoDepths(), 20), [] (auto& s) { return s.aftertouchVibratoCents == 20.0f; }, "aftertouch" },
        { PlayingMenu::velocityChoices + index (PlayingMenu::velocityPercents(), 70), [] (auto& s) { return std::abs (s.velocitySensitivity - 0.7f) < 1.0e-6f; }, "velocity" },
        { PlayingMenu::swellDarkens, [] (auto& s) { return s.swellDarkens; }, "swell" },
        { PlayingMenu::a4Choices + index (PlayingMenu::a4Frequencies(), 442.0),
          [] (auto& s) { return s.tuning.frequencyOf (69) == 442.0 && s.tuning.getDisplayName() == "12-TET, A4 = 442 Hz"; }, "A4" },
        { PlayingMenu::standardTuning, [] (auto& s) { return s.tuning.isStandard(); }, "standard tuning" },
    };
    // The cases run one after another on one processor, so each later check sees the earlier ones'
    // effects; standard tuning comes after A4 = 442 and resets it.
    for (const auto& c : cases)
    {
        PlayingMenu::perform (c.item, *processor);
        EXPECT_TRUE (c.took (settings())) << c.what;
    }

    // the A4 of a loaded scale without a map moves its every key
    editor->loadTuningFile (write ("just.scl", justScale), false);
    // Without a map, choosing an A4 retunes the loaded scale so that key 69 sounds at 415 Hz, and
    // the scale's name is kept.
    PlayingMenu::perform (PlayingMenu::a4Choices + index (PlayingMenu::a4Frequencies(), 415.0), *processor);
    EXPECT_DOUBLE_EQ (settings().tuning.frequencyOf (69), 415.0);
    EXPECT_EQ (settings().tuning.getScaleName(), "just.scl");

    // saved as the defaults: a new instance starts with them
    const auto told = PlayingMenu::perform (PlayingMenu::saveDefaults, *processor);
    EXPECT_EQ (told.where, PlayingMenu::Told::Where::confirmation);
    EXPECT_TRUE (told.text.contains ("just.scl")) << told.text;
    EXPECT_EQ (CorvaneAudioProcessor (folder.roots).getPlayingSettings(), settings());
}

TEST_F (PlayingWindow, ScalaFilesLoadThroughTheWindowAndABadOneSaysWhatFailedAndChangesNothing)
{
    // A map loaded while the tuning is standard is refused with a failure message and leaves the
    // tuning standard.
    editor->loadTuningFile (write ("white.kbm", whiteKeys), true);
    EXPECT_EQ (message().getKind(), PMMessage::Kind::failure);
    EXPECT_TRUE (message().getText().contains ("Load a scale first")) << message().getText();
    EXPECT_TRUE (settings().tuning.isStandard());

    editor->loadTuningFile (write ("just.scl", justScale), false);
    EXPECT_EQ (message().getKind(), PMMessage::Kind::confirmation);
    EXPECT_EQ (message().getText(), "Tuning: just.scl");
    // A scale alone keeps A4 at 440 Hz.
    EXPECT_DOUBLE_EQ (settings().tuning.frequencyOf (69), 440.0);

    editor->loadTuningFile (write ("white.kbm", whiteKeys), true);
    EXPECT_EQ (message().getText(), "Tuning: just.scl / white.kbm");
    // The map sets A4 to 432 Hz and leaves key 61 without a frequency, reported as 0.
    EXPECT_DOUBLE_EQ (settings().tuning.frequencyOf (69), 432.0);
    EXPECT_EQ (settings().tuning.frequencyOf (61), 0.0);
    // This snapshot is what every failed load below must leave untouched.
    const auto loaded = settings();

    struct Case
    {
        const char* name;
        const char* text; // nullptr: no such file
        bool isMap;
        const char* said;
    };
    const Case cases[] = {
        { "bad.scl", "Bad\n3\n100.0\nabc\n2/1\n", false, "Could not load the scale. Line 4 of the scale \"bad.scl\": \"abc\" is neither a ratio nor cents." },
        { "short.kbm", "12\n0\n127\n", true, "Could not load the keyboard map. The keyboard map \"short.kbm\" ends at line 3 without the middle key" },
        { "gone.scl", nullptr, false, "Could not load the scale \"gone.scl\": the file does not exist." },
    };
    for (const auto& c : cases)
    {
        // A null text means the file is never written, so the load meets a missing file.
        const auto file = c.text != nullptr ? write (c.name, c.text) : folder.base.getChildFile (c.name);
        editor->loadTuningFile (file, c.isMap);
        EXPECT_EQ (message().getKind(), PMMessage::Kind::failure) << c.name;
        // Only the start of the message is compared, so text after the stated cause may vary.
        EXPECT_TRUE (message().getText().startsWith (c.said)) << message().getText();
        EXPECT_EQ (settings(), loaded) << c.name << " changed the tuning";
    }

    // a huge file is refused before it is read
    juce::MemoryBlock big ((size_t) PlayingMenu::largestFileBytes + 1, true);
    const auto huge = folder.base.getChildFile ("huge.scl");
    ASSERT_TRUE (huge.replaceWithData (big.getData(), big.getSize()));
    editor->loadTuningFile (huge, false);
    EXPECT_TRUE (message().getText().contains ("far too large")) << message().getText();
    EXPECT_EQ (settings(), loaded);

    // Forgetting the map keeps the scale but returns A4 to the 440 Hz it had before the map.
    PlayingMenu::perform (PlayingMenu::forgetMap, *processor);
    EXPECT_EQ (settings().tuning.getDisplayName(), "just.scl");
    EXPECT_DOUBLE_EQ (settings().tuning.frequencyOf (69), 440.0);
}

} // namespace corvane::test
