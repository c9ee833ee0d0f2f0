// The preset manager over real preset folders and a real processor: stepping,
// loading, saving, deleting, importing, exporting, the presets-changed notices, the
// panel's layout and closing rules, and a host state restore.

#include "PresetManagerTestSupport.h"
#include "TestHelpers.h"
#include "editor/presets/PMTypefaces.h"
#include "presets/PresetTrash.h"
#include "resources/EmbeddedFonts.h"
#include "resources/ScriptFallbackTypeface.h"
#include "resources/ImageStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace corvane::test
{
namespace
{

using PresetManager = PresetManagerFixture;

class PresetManagerEmptyUserRoot : public PresetManagerFixture
{
protected:
    void SetUp() override { build (false); }
};

//==============================================================================
TEST_F (PresetManager, StartsOnTheCurrentPresetsBank)
{
    // The four categories are the factory banks Organ and Keys, then the user sub-folder Shared,
    // then the user root, shown as User Presets. Bank indices 0 to 3 follow that order, and every
    // later setCurrent, showBank, startRename and deletePreset call in these tests uses them.
    EXPECT_EQ (rows (view().getCategoryList()), juce::StringArray ({ "Organ", "Keys", "Shared", "User Presets" }));
    EXPECT_EQ (highlighted (view().getCategoryList()), juce::StringArray ({ "Organ" }));
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Chorale", "Drawbars", "Gospel" }));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Chorale" }));
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Chorale");
    EXPECT_EQ (view().getShownBank(), 0);
    EXPECT_FALSE (view().isOpen());

    // Bank 0 is a factory bank, so only Save as can keep the sound here. Save becomes enabled once
    // the current preset lives in User Presets, as the Save as test checks.
    EXPECT_FALSE (view().getButtonStrip().getSaveButton().isButtonEnabled()) << "factory presets cannot be saved over";
}

// The library marks "Lost", a name listed in no bank, as current. A new controller is then built
// over that state. The view gets the bounds the editor gives it (544, 0, 370, 335), the rectangle
// the editor test checks.
TEST_F (PresetManager, AnEditorOpenedWithoutCurrentPresetShowsAnEmptyPresetListUntilACategoryIsClicked)
{
    library().markCurrentUnlisted ("Lost");
    controller.reset();
    controller = std::make_unique<PresetManagerController> (*provider, library(), PresetDisplayStyle::standard());
    view().setBounds (544, 0, 370, 335);

    // With no listed current preset there is no bank to show, so the list stays empty. The bar
    // still shows the unlisted name, in the same dimmed colour a deleted current preset gets.
    EXPECT_EQ (view().getPresetList().getNumItems(), 0);
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Lost");
    EXPECT_EQ (view().getNameDisplay().getTextColour(), juce::Colour (0x80000000));

    // A category click fills the list with that bank's rows. It is the way out of the empty state,
    // and it loads nothing.
    click (categoryRow ("Keys"));
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Electric", "Clav" }));
}

//==============================================================================
struct Step
{
    // Each step gives the starting bank and preset, the arrow to click (true is next), and the
    // bank, preset and level value expected once the step has loaded.
    int bank, preset;
    bool next;
    int toBank, toPreset;
    float level;
};

TEST_F (PresetManager, ArrowsStepAcrossBanksAndLoad)
{
    // The banks are 0 Organ (Chorale, Drawbars, Gospel), 1 Keys (Electric, Clav), 2 Shared (Pad)
    // and 3 User Presets (Mine). Each level is that preset's stored value. For example, previous
    // from Keys 0 lands on Organ 2, Gospel, at 0.13.
    const Step steps[] = {
        { 0, 2, true, 1, 0, 0.21f },  // last of a bank: first of the next, whose bank is shown
        { 1, 0, false, 0, 2, 0.13f }, // first of a bank: last of the one before
        { 0, 0, true, 0, 1, 0.12f },
        { 1, 1, true, 2, 0, 0.41f },  // into the user sub-folder bank
        { 2, 0, true, 3, 0, 0.31f },  // into the user root bank
        { 3, 0, false, 2, 0, 0.41f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.bank) + "/" + juce::String (s.preset) + (s.next ? " next" : " previous"));
        // Each step sets its own current preset and shown bank, so no step depends on the one
        // before it. The ASSERT ends the loop if the library refuses the starting indices.
        ASSERT_TRUE (library().setCurrent (s.bank, s.preset));
        view().showBank (s.bank);

        auto& display = view().getNameDisplay();
        click (s.next ? display.getNextButton() : display.getPreviousButton());

        // After a step, the library's current record, the shown bank, the bar's name, the
        // processor's level and both lists' highlights must all agree. A step that loads without
        // updating the view, or updates the view without loading, fails one of these checks.
        EXPECT_EQ (current().bankIndex, s.toBank);
        EXPECT_EQ (current().presetIndex, s.toPreset);
        EXPECT_EQ (view().getShownBank(), s.toBank);
        EXPECT_EQ (display.getEntry().name, library().banks[(size_t) s.toBank].presets[(size_t) s.toPreset].name);
        EXPECT_NEAR (level(), s.level, 1e-6f);
        EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray (display.getEntry().name));
        EXPECT_EQ (highlighted (view().getCategoryList()), juce::StringArray (library().banks[(size_t) s.toBank].name));
    }
}

TEST_F (PresetManager, ArrowsAreDisabledAtTheEnds)
{
    auto& display = view().getNameDisplay();
    // showCurrent is called directly, so the arrow states come from the record as it stands,
    // without any click.
    view().showCurrent (current());
    EXPECT_FALSE (display.getPreviousButton().isButtonEnabled()) << "first preset of the first bank";
    EXPECT_TRUE (display.getNextButton().isButtonEnabled());

    // Bank 3 preset 0 is Mine, the last preset of the last bank in the default folders.
    library().setCurrent (3, 0);
    view().showCurrent (current());
    EXPECT_TRUE (display.getPreviousButton().isButtonEnabled());
    EXPECT_FALSE (display.getNextButton().isButtonEnabled()) << "last preset of the last bank";

    // A disabled arrow ignores clicks.
    const float before = level();
    // The bank index and level staying the same show that the click on the disabled arrow loaded
    // nothing.
    click (display.getNextButton());
    EXPECT_EQ (current().bankIndex, 3);
    EXPECT_EQ (level(), before);
}

TEST_F (PresetManagerEmptyUserRoot, NextArrowIsDisabledBeforeAnEmptyUserPresetsBank)
{
    // With User Presets empty, Pad in bank 2 is the last preset that exists. Next has nowhere to
    // go even though a bank follows.
    ASSERT_EQ (library().banks.back().presets.size(), 0u);
    library().setCurrent (2, 0);
    view().showCurrent (current());
    EXPECT_FALSE (view().getNameDisplay().getNextButton().isButtonEnabled());
    EXPECT_TRUE (view().getNameDisplay().getPreviousButton().isButtonEnabled());
}

TEST_F (PresetManager, EmptyBanksInBetweenAreSteppedOver)
{
    (void) dirs.factoryRoot().getChildFile ("03_Empty").createDirectory();
    start();
    ASSERT_EQ (library().banks[2].name, "Empty");

    library().setCurrent (1, 1);
    view().showBank (1);
    // Next from Clav, the last preset of Keys, passes over the empty bank 2 and lands on Pad, now
    // in bank 3. Previous from there passes over it again and comes back to Clav.
    click (view().getNameDisplay().getNextButton());
    EXPECT_EQ (current().bankIndex, 3);
    EXPECT_EQ (current().name, "Pad");

    click (view().getNameDisplay().getPreviousButton());
    EXPECT_EQ (current().bankIndex, 1);
    EXPECT_EQ (current().name, "Clav");
}

//==============================================================================
TEST_F (PresetManager, ClickingAPresetOfAnotherBankLoadsIt)
{
    view().openManager();
    // Choosing a category changes only the shown bank. The current preset, the loaded sound and
    // the bar stay on Chorale, and no row is highlighted because Chorale is not in Keys.
    click (categoryRow ("Keys"));
    EXPECT_EQ (view().getShownBank(), 1);
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Electric", "Clav" }));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray()) << "current preset lies in another bank";
    EXPECT_EQ (current().name, "Chorale") << "browsing loads nothing";

    // The click loads Clav at 0.22. The provider stores hashes of the bank and preset names it was
    // given, compared here with juce::String::hashCode of "Keys" and "Clav".
    click (presetRow ("Clav"));
    EXPECT_NEAR (level(), 0.22f, 1e-6f);
    EXPECT_EQ (current().bankIndex, 1);
    EXPECT_EQ (current().presetIndex, 1);
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Clav");
    EXPECT_EQ (provider->lastBankHash, juce::String ("Keys").hashCode());
    EXPECT_EQ (provider->lastPresetHash, juce::String ("Clav").hashCode());
    EXPECT_TRUE (view().isOpen()) << "loading keeps the manager open";

    // The processor's change message makes the window refresh the manager: still Keys.
    pumpMessages();
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Clav" }));

    // A click on the highlighted row does nothing.
    const int applied = provider->applied;
    click (presetRow ("Clav"));
    EXPECT_EQ (provider->applied, applied);
}

TEST_F (PresetManager, PresetRemovedAfterTheScanFailsToLoadSaysWhyAndTheListFollowsTheFolder)
{
    view().openManager();
    // Drawbars is deleted after the scan that listed it. Its row is still shown, so the click goes
    // to a file that is gone.
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("01_Organ/02_Drawbars.corvanepreset").deleteFile());
    const float before = level();
    const int applied = provider->applied;

    click (presetRow ("Drawbars"));

    // The failed load hands nothing to the provider and leaves the level and the current record
    // alone. It shows a failure message inside the open panel and reads Organ again, so the
    // Drawbars row disappears.
    EXPECT_EQ (provider->applied, applied);
    EXPECT_EQ (level(), before);
    EXPECT_EQ (current().name, "Chorale");
    EXPECT_EQ (view().getMessage().getText(), "Could not load \"Drawbars\": the file is gone.");
    EXPECT_EQ (view().getMessage().getKind(), PMMessage::Kind::failure);
    EXPECT_TRUE (view().getMessage().isVisible());
    EXPECT_EQ (view().getMessage().getParentComponent(), &view());
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Chorale", "Gospel" })) << "the folder was read again";
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Chorale" }))
        << "the highlight goes back to the preset that is really loaded";

    // A file spoilt after the scan says so in plain words.
    write (dirs.factoryRoot().getChildFile ("01_Organ/03_Gospel.corvanepreset"), testing::PresetTestFolder::payload (83));
    click (presetRow ("Gospel"));
    EXPECT_EQ (view().getMessage().getText(), "Could not load \"Gospel\": not a Corvane preset (no preset header, and 83 bytes where an old preset has 84).");
    EXPECT_EQ (level(), before);
}

TEST_F (PresetManager, SteppingOntoAMissingFileKeepsTheRecordSoundAndNameAndSaysWhy)
{
    // The same missing file, this time reached with the next arrow while the panel is closed.
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("01_Organ/02_Drawbars.corvanepreset").deleteFile());
    const float before = level();
    click (view().getNameDisplay().getNextButton());
    EXPECT_EQ (level(), before);
    EXPECT_EQ (current().name, "Chorale");
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Chorale");
    EXPECT_EQ (view().getMessage().getText(), "Could not load \"Drawbars\": the file is gone.");
    // With the panel closed, the message's parent is the provider's window. The message sits above
    // the bar: its bottom is no lower than the bar's top edge (getBottom < getY + 1).
    EXPECT_EQ (view().getMessage().getParentComponent(), &provider->window) << "above the preset bar while the panel is closed";
    EXPECT_LT (view().getMessage().getBottom(), view().getNameDisplay().getY() + 1);

    // The list was read again, so the next step reaches the next preset that is there.
    click (view().getNameDisplay().getNextButton());
    EXPECT_EQ (current().name, "Gospel");
    EXPECT_NEAR (level(), 0.13f, 1e-6f);
}

TEST_F (PresetManager, OpeningThePanelReadsTheFoldersAgain)
{
    // Opening and closing first makes the second openManager a reopen, which must read the folders
    // from disk again.
    view().openManager();
    view().closeManager();
    // A user preset written by hand and an 85-byte junk file in Organ. After the reopen, the new
    // user file is listed before Mine, while Organ still shows only its three presets.
    write (userPreset ("Added By Hand"), file (0.5f));
    write (dirs.factoryRoot().getChildFile ("01_Organ/04_Junk.corvanepreset"), testing::PresetTestFolder::payload (85));

    view().openManager();
    click (categoryRow ("User Presets"));
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Added By Hand", "Mine" }));
    click (categoryRow ("Organ"));
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Chorale", "Drawbars", "Gospel" }));
    EXPECT_TRUE (current().valid) << "the current preset stays current across the scan";
    EXPECT_EQ (current().name, "Chorale");
}

//==============================================================================
TEST_F (PresetManager, SaveAsCapturesAtOpeningAndSavesATypedNameWithReturn)
{
    // Save as is started from Chorale, a factory preset.
    view().openManager();
    click (view().getButtonStrip().getSaveAsButton());

    auto& panel = view().getSaveAsPanel();
    ASSERT_EQ (panel.getParentComponent(), &view());
    // The overlay leaves 13 px on each side of the 370 by 335 view: 13 + 344 + 13 = 370 and 13 +
    // 309 + 13 = 335.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (13, 13, 344, 309));
    // The proposed name is the current preset's, and the target is bank 3, the user root, even
    // though Chorale is a factory preset.
    EXPECT_EQ (panel.getPresetName(), "Chorale");
    EXPECT_EQ (panel.getTargetBank(), 3) << "always the user root bank";
    EXPECT_TRUE (panel.getSaveButton().isVisible());
    EXPECT_TRUE (panel.getSaveButton().isButtonEnabled());

    // The sound is the one at the time "Save as..." was clicked.
    processor->getParameterAt (levelRow)->setValueNotifyingHost (0.9f);

    retype (panel.getNameField(), "Warm Pad");
    key (panel.getNameField(), juce::KeyPress::returnKey);
    // Return may leave work posted to the message loop, so it is run before the files and lists
    // are checked.
    pumpMessages();

    // Once saved, the overlay is removed. The new file becomes the current valid preset in the
    // shown user bank, sorted after Mine and highlighted. Save becomes enabled because the current
    // preset now lives in User Presets.
    EXPECT_EQ (panel.getParentComponent(), nullptr);
    const auto saved = userPreset ("Warm Pad");
    ASSERT_TRUE (saved.existsAsFile());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (saved.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.11f));

    EXPECT_EQ (current().name, "Warm Pad");
    EXPECT_TRUE (current().valid);
    EXPECT_EQ (view().getShownBank(), 3);
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Mine", "Warm Pad" }));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Warm Pad" }));
    EXPECT_TRUE (view().getButtonStrip().getSaveButton().isButtonEnabled());
    EXPECT_TRUE (view().isOpen());
}

TEST_F (PresetManager, SaveAsNameRules)
{
    // "a:b" is saved first; "a/b" cleans to the same file name "a-b".
    library().savePreset (payload (0.5f), "a:b", 3);

    // Each case gives a typed name and whether Save is visible, Save is enabled, and Overwrite is
    // visible. In every case shown, an existing file swaps Save for Overwrite, so the two are
    // never visible together.
    struct Case
    {
        const char* name;
        bool saveShown, saveEnabled, overwriteShown;
    };
    // Where file names ignore case (Windows, macOS by default) "mine" is the file "Mine".
    const bool caseSensitive = juce::File::areFileNamesCaseSensitive();
    const Case cases[] = {
        { "", true, false, false },
        { "x", true, false, false },
        { "xy", true, true, false },
        { "Mine", false, false, true },
        { "mine", caseSensitive, caseSensitive, ! caseSensitive },
        { "a-b", false, false, true },
        { "a/b", false, false, true }, // would replace "a-b" without saying so
        { "...", true, false, false }, // cleans to nothing: nothing could be written
        { "..", true, false, false },
        { "  ", true, false, false },
    };

    view().openManager();
    click (view().getButtonStrip().getSaveAsButton());
    auto& panel = view().getSaveAsPanel();

    // All cases retype the same open overlay, so the button states and reason must follow each new
    // name rather than keep the last one's.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        retype (panel.getNameField(), c.name);

        EXPECT_EQ (panel.getSaveButton().isVisible(), c.saveShown);
        EXPECT_EQ (panel.getSaveButton().isButtonEnabled(), c.saveEnabled);
        EXPECT_EQ (panel.getOverwriteButton().isVisible(), c.overwriteShown);
        // a greyed Save says why, under the dialogue and to a screen reader
        EXPECT_EQ (panel.getWhyNotSaved().isNotEmpty(), c.saveShown && ! c.saveEnabled) << panel.getWhyNotSaved();
        EXPECT_EQ (panel.getSaveButton().getDescription(), panel.getWhyNotSaved());
        // Names shorter than two characters get the length reason even if they are dots or spaces.
        // Only longer names starting with a dot or space get the letter-or-digit reason: ".." and
        // "  " do, "" and "x" do not.
        if (juce::String (c.name).length() < 2)
        {
            EXPECT_EQ (panel.getWhyNotSaved(), "A name needs two characters or more");
        }
        else if (c.name[0] == '.' || c.name[0] == ' ')
        {
            EXPECT_EQ (panel.getWhyNotSaved(), "A name needs a letter or a digit, not only dots or spaces");
        }

        // For every refused name, both Return and a click on Save are tried. The overlay must stay
        // up and the user folder's file count must not change.
        if (! c.saveEnabled)
        {
            // Neither Return nor a click on a greyed Save saves anything.
            const auto files = dirs.userRoot().getNumberOfChildFiles (juce::File::findFiles);
            key (panel.getNameField(), juce::KeyPress::returnKey);
            click (panel.getSaveButton());
            pumpMessages();
            EXPECT_EQ (panel.getParentComponent(), &view());
            EXPECT_EQ (dirs.userRoot().getNumberOfChildFiles (juce::File::findFiles), files);
        }
    }

    // Overwrite replaces the existing file after an explicit click.
    retype (panel.getNameField(), "Mine");
    click (panel.getOverwriteButton());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (userPreset ("Mine").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.11f));
    EXPECT_EQ (panel.getParentComponent(), nullptr);
}

TEST_F (PresetManager, EscapeInTheNameFieldCancelsAndSavesNothing)
{
    view().openManager();
    click (view().getButtonStrip().getSaveAsButton());
    auto& panel = view().getSaveAsPanel();
    // hasPayload is true while the overlay holds the sound captured when it opened.
    ASSERT_TRUE (panel.hasPayload());

    // After " more" is typed and Escape pressed, the overlay goes and drops its payload while the
    // panel stays open. The user root still holds only Mine.
    type (panel.getNameField(), " more");
    key (panel.getNameField(), juce::KeyPress::escapeKey);
    pumpMessages();

    EXPECT_EQ (panel.getParentComponent(), nullptr);
    EXPECT_FALSE (panel.hasPayload());
    EXPECT_TRUE (view().isOpen()) << "Escape in the field closes only the overlay";
    EXPECT_EQ (dirs.userRoot().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetManager, SaveWritesOverTheCurrentUserPresetsOwnFileWithoutRebuildingTheLists)
{
    // A user file whose name has a dot; Save must write that file.
    write (userPreset ("Lead.v2"), file (0.6f));
    for (int i = 0; i < 20; ++i)
        write (userPreset ("Z" + juce::String (i).paddedLeft ('0', 2)), file (0.7f));
    start();

    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Lead.v2"));
    ASSERT_EQ (current().name, "Lead.v2");
    ASSERT_TRUE (view().getButtonStrip().getSaveButton().isButtonEnabled());

    // The scroll position and the first row item are noted before Save. Both being the same
    // afterwards shows the list was neither rebuilt nor scrolled back.
    view().getPresetScroller().setViewPosition (0, 100);
    const auto* firstRow = view().getPresetList().getItem (0);
    processor->getParameterAt (levelRow)->setValueNotifyingHost (0.25f);

    click (view().getButtonStrip().getSaveButton());

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (userPreset ("Lead.v2").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.25f));
    EXPECT_EQ (view().getPresetList().getItem (0), firstRow) << "rows are not rebuilt";
    EXPECT_EQ (view().getPresetScroller().getViewPositionY(), 100);

    // The same for a preset of a user sub-folder: its own file, not a copy in the root.
    click (categoryRow ("Shared"));
    // On disk, a sub-folder preset keeps its ordering prefix: Pad is
    // "01_Shared/01_Pad.corvanepreset". Save must write there, and must not create a Pad file in
    // the user root.
    click (presetRow ("Pad"));
    processor->getParameterAt (levelRow)->setValueNotifyingHost (0.35f);
    click (view().getButtonStrip().getSaveButton());
    juce::MemoryBlock padOnDisk;
    ASSERT_TRUE (dirs.userRoot().getChildFile ("01_Shared/01_Pad.corvanepreset").loadFileAsData (padOnDisk));
    EXPECT_EQ (padOnDisk, file (0.35f));
    EXPECT_FALSE (userPreset ("Pad").exists());
}

//==============================================================================
TEST_F (PresetManager, OnlyPresetsDirectlyInUserPresetsHaveATrashCan)
{
    // Of these, only bank 3, the user root, marks its rows deletable. The factory bank Organ and
    // the user sub-folder Shared do not. Each row's delete button is visible exactly when its row
    // is deletable.
    const std::pair<const char*, bool> banks[] = { { "Organ", false }, { "Shared", false }, { "User Presets", true } };
    for (const auto& [bank, deletable] : banks)
    {
        click (categoryRow (bank));
        ASSERT_GT (view().getPresetList().getNumItems(), 0);
        auto* item = view().getPresetList().getItem (0);
        EXPECT_EQ (item->isDeletable(), deletable) << bank;
        EXPECT_EQ (item->getDeleteButton().isVisible(), deletable) << bank;
    }
}

TEST_F (PresetManager, DeletingTheCurrentPresetDimsItsNameAndDisablesTheArrows)
{
    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    ASSERT_EQ (current().name, "Mine");

    // Cancel first: nothing happens.
    click (presetRow ("Mine").getDeleteButton());
    auto& dialogue = view().getDeleteDialogue();
    ASSERT_EQ (dialogue.getParentComponent(), &view());
    EXPECT_EQ (dialogue.getTitleText(), "Move \"Mine\" to the trash?");
    EXPECT_EQ (dialogue.getMessageText(), "You can get it back from the trash.");
    click (dialogue.getCancelButton());
    EXPECT_EQ (dialogue.getParentComponent(), nullptr);
    EXPECT_TRUE (userPreset ("Mine").existsAsFile());

    // The second request is confirmed. The file leaves the user folder, the list empties because
    // Mine was the bank's only preset, and the message reports the move.
    click (presetRow ("Mine").getDeleteButton());
    click (dialogue.getConfirmButton());

    EXPECT_FALSE (userPreset ("Mine").exists());
    EXPECT_EQ (dialogue.getParentComponent(), nullptr);
    EXPECT_EQ (view().getPresetList().getNumItems(), 0);

    EXPECT_EQ (view().getMessage().getText(), "Moved \"Mine\" to the trash.");
   #if JUCE_LINUX || JUCE_BSD
    // Into the freedesktop.org trash, with the note file managers need to put it back
    // (elsewhere the system's own trash takes it, in its own form).
    const auto trash = PresetTrash::freedesktopTrash();
    // In the freedesktop layout, files/ holds the moved file and info/ holds the .trashinfo note,
    // whose Path line gives the original location with spaces written as %20. deleteRecursively
    // then clears the trash the test used.
    EXPECT_TRUE (trash.getChildFile ("files/Mine.corvanepreset").existsAsFile()) << trash.getFullPathName();
    EXPECT_TRUE (trash.getChildFile ("info/Mine.corvanepreset.trashinfo").loadFileAsString()
                     .contains ("Path=" + userPreset ("Mine").getFullPathName().replace (" ", "%20")));
    (void) trash.deleteRecursively();
   #endif
    // The deleted preset stays the current record but becomes invalid. Its name stays in the bar,
    // dimmed, and both arrows are disabled.
    auto& display = view().getNameDisplay();
    EXPECT_EQ (display.getEntry().name, "Mine");
    EXPECT_FALSE (display.getEntry().valid);
    EXPECT_EQ (display.getTextColour(), juce::Colour (0x80000000));
    EXPECT_FALSE (display.getNextButton().isButtonEnabled());
    EXPECT_FALSE (display.getPreviousButton().isButtonEnabled());

    // Its file is gone: Save writes nothing under the name but asks for one.
    click (view().getButtonStrip().getSaveButton());
    EXPECT_EQ (view().getSaveAsPanel().getParentComponent(), &view());
    EXPECT_FALSE (userPreset ("Mine").exists());
}

#if JUCE_LINUX || JUCE_BSD
/** XDG_DATA_HOME set for one test, as it was afterwards (the freedesktop trash's
    platforms only, where setenv exists). */
struct ScopedDataHome
{
    // Keeps any existing XDG_DATA_HOME in before and points the variable at folder, under which
    // the freedesktop trash is looked up. The destructor sets before back.
    explicit ScopedDataHome (const juce::File& folder)
    {
        if (const auto* was = std::getenv ("XDG_DATA_HOME"))
            before = was;
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedDataHome() { setenv ("XDG_DATA_HOME", before.c_str(), 1); }
    std::string before;
};
#endif

TEST_F (PresetManager, WithoutATrashTheQuestionSaysTheFileWillBeDeletedForGood)
{
   #if JUCE_LINUX || JUCE_BSD
    // A trash that cannot be made: "Trash" is a file.
    const auto data = scratch.base.getChildFile ("no-trash");
    // Under the freedesktop layout the trash is $XDG_DATA_HOME/Trash. Making Trash a plain file
    // means no trash folder can be created there.
    ASSERT_TRUE (data.getChildFile ("Trash").create());
    const ScopedDataHome home (data);

    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine").getDeleteButton());
    auto& dialogue = view().getDeleteDialogue();
    ASSERT_EQ (dialogue.getParentComponent(), &view());
    // Asked while there is no trash, the dialogue says so in its title and message, and its
    // confirm button reads Delete. Confirming removes the file for good.
    EXPECT_EQ (dialogue.getTitleText(), "Delete \"Mine\" for good?");
    EXPECT_EQ (dialogue.getMessageText(), "There is no trash here: the file will be deleted for good.");
    EXPECT_EQ (dialogue.getConfirmButton().getText(), "Delete");

    click (dialogue.getConfirmButton());
    EXPECT_FALSE (userPreset ("Mine").exists());
    EXPECT_EQ (view().getMessage().getText(), "Deleted \"Mine\" for good.");
   #endif
}

TEST_F (PresetManager, ATrashThatFailsAfterTheQuestionPromisedItKeepsTheFile)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto data = scratch.base.getChildFile ("trash-goes");
    // A fresh data folder with no Trash in it yet. A trash can still be made there, so the
    // question offers the trash.
    const ScopedDataHome home (data);

    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    click (presetRow ("Mine").getDeleteButton());
    auto& dialogue = view().getDeleteDialogue();
    ASSERT_EQ (dialogue.getTitleText(), "Move \"Mine\" to the trash?");

    // The trash becomes unusable while the question is open.
    ASSERT_TRUE (data.getChildFile ("Trash").deleteRecursively());
    ASSERT_TRUE (data.getChildFile ("Trash").create());
    click (dialogue.getConfirmButton());

    EXPECT_TRUE (userPreset ("Mine").existsAsFile()) << "never deleted for good without being asked";
    EXPECT_EQ (view().getMessage().getText(), "Could not move \"Mine\" to the trash: the trash cannot be used (the file is kept).");
    EXPECT_EQ (view().getMessage().getKind(), PMMessage::Kind::failure);
    EXPECT_TRUE (current().valid && current().name == "Mine") << "the preset stays current";
   #endif
}

TEST_F (PresetManager, DeletingKeepsTheListsScrollPosition)
{
    // 20 Z files plus Mine give 21 rows. After Z10 is deleted 20 remain, and the scroll position
    // of 100 must stay.
    for (int i = 0; i < 20; ++i)
        write (userPreset ("Z" + juce::String (i).paddedLeft ('0', 2)), file (0.7f));
    view().openManager();
    click (categoryRow ("User Presets"));
    view().getPresetScroller().setViewPosition (0, 100);

    click (presetRow ("Z10").getDeleteButton());
    click (view().getDeleteDialogue().getConfirmButton());
    EXPECT_FALSE (userPreset ("Z10").exists());
    EXPECT_EQ (view().getPresetList().getNumItems(), 20);
    EXPECT_EQ (view().getPresetScroller().getViewPositionY(), 100);
    (void) PresetTrash::freedesktopTrash().deleteRecursively();
}

TEST_F (PresetManager, FactoryPresetsAndIndicesOutOfRangeAreNeverDeleted)
{
    // Called directly, without the panel. (0, 0) is the factory Chorale. (3, 5) is past Mine, the
    // only user preset. (9, 0) is a bank that does not exist. None of the three may remove a file
    // or make the current preset invalid.
    controller->deletePreset (0, 0);
    controller->deletePreset (3, 5);
    controller->deletePreset (9, 0);
    EXPECT_TRUE (dirs.factoryRoot().getChildFile ("01_Organ/01_Chorale.corvanepreset").existsAsFile());
    EXPECT_TRUE (userPreset ("Mine").existsAsFile());
    EXPECT_TRUE (current().valid);
}

//==============================================================================
TEST_F (PresetManager, ImportCopiesIntoUserPresetsSelectsItThereAndAsksBeforeReplacing)
{
    // An 84-byte payload without a header, the old form the load messages describe. "Old.Sound"
    // keeps its dot as part of the preset name.
    auto legacy = payload (0.77f);
    legacy.setSize (84);
    const auto chosen = write (dirs.base.getChildFile ("elsewhere/Old.Sound.corvanepreset"), legacy);
    // answer is the file the chooser hands back. titles, initials, filters and flags record each
    // request made to it.
    dialogues.answer = chosen;

    view().openManager();
    click (view().getButtonStrip().getLoadButton());

    EXPECT_EQ (dialogues.titles, juce::StringArray ({ "Import Preset" }));
    EXPECT_EQ (dialogues.initials[0], dirs.userRoot()) << "the dialogue opens in the user preset folder";
    EXPECT_EQ (dialogues.filters, juce::StringArray ({ "*.corvanepreset" }));
    EXPECT_EQ (dialogues.flags.at (0), juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // Import loads the sound (0.77) and copies the file into the user root under the same name.
    // The copy becomes current in the last bank and the chosen file stays where it was. The bar is
    // drawn in full black and carries no modified mark.
    EXPECT_NEAR (level(), 0.77f, 1e-6f);
    EXPECT_TRUE (current().valid);
    EXPECT_EQ (current().name, "Old.Sound");
    EXPECT_EQ (current().bankIndex, (int) library().banks.size() - 1);
    EXPECT_TRUE (userPreset ("Old.Sound").existsAsFile());
    EXPECT_TRUE (chosen.existsAsFile()) << "the original stays where it was";
    EXPECT_EQ (view().getNameDisplay().getTextColour(), juce::Colour (0xFF000000));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Old.Sound" }));
    EXPECT_EQ (highlighted (view().getCategoryList()), juce::StringArray ({ "User Presets" }));
    EXPECT_TRUE (view().getNameDisplay().getPreviousButton().isButtonEnabled());
    EXPECT_TRUE (view().isOpen());
    EXPECT_EQ (view().getMessage().getText(), "Imported \"Old.Sound\" into User Presets.");
    EXPECT_FALSE (view().getNameDisplay().isModified());

    // A factory file keeps the name it was shown under.
    dialogues.answer = dirs.factoryRoot().getChildFile ("02_Keys/02_Clav.corvanepreset");
    click (view().getButtonStrip().getLoadButton());
    EXPECT_EQ (current().name, "Clav");
    EXPECT_TRUE (userPreset ("Clav").existsAsFile());

    // The same name again: asked first; Cancel keeps the file there.
    dialogues.answer = write (dirs.base.getChildFile ("other/Old.Sound.corvanepreset"), file (0.12f));
    click (view().getButtonStrip().getLoadButton());
    auto& question = view().getDeleteDialogue();
    ASSERT_EQ (question.getParentComponent(), &view());
    EXPECT_EQ (question.getTitleText(), "Replace preset?");
    EXPECT_EQ (question.getConfirmButton().getTitle(), "Overwrite");
    click (question.getCancelButton());
    // The level stays at 0.22 because Clav, imported second, is still the loaded sound.
    EXPECT_NEAR (level(), 0.22f, 1e-6f) << "the sound stays as it was";
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (userPreset ("Old.Sound").loadFileAsData (onDisk));
    // After Cancel, the copy on disk is the first import: the legacy payload with a header added.
    // So the copy was written in the headered form.
    EXPECT_EQ (onDisk, testing::PresetTestFolder::withHeader (legacy));

    click (view().getButtonStrip().getLoadButton());
    // Load asks again. Confirming replaces Old.Sound with the 0.12 file and loads it, leaving
    // Clav, Mine and Old.Sound in User Presets.
    click (question.getConfirmButton());
    EXPECT_NEAR (level(), 0.12f, 1e-6f);
    onDisk.reset();
    ASSERT_TRUE (userPreset ("Old.Sound").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.12f));
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Clav", "Mine", "Old.Sound" }));
}

TEST_F (PresetManager, ImportOfABadFileChangesNothingAndSaysWhy)
{
    // One case has a header with no payload. The other is 84 bytes of repeated "text" (21 times
    // four letters): the old size, but its values fail the range check. A path with no file
    // follows.
    struct Case { const char* file; juce::MemoryBlock data; const char* message; };
    const Case cases[] = {
        { "header-only.corvanepreset", testing::PresetTestFolder::withHeader (juce::MemoryBlock()),
          "Could not import \"header-only.corvanepreset\": a preset header without any sound in it." },
        { "notes.corvanepreset", juce::MemoryBlock (juce::String::repeatedString ("text", 21).toRawUTF8(), 84),
          "Could not import \"notes.corvanepreset\": not a Corvane preset (its Vox 1 Level is out of range)." },
    };

    view().openManager();
    const float before = level();
    for (const auto& c : cases)
    {
        dialogues.answer = write (dirs.base.getChildFile (c.file), c.data);
        click (view().getButtonStrip().getLoadButton());
        EXPECT_EQ (view().getMessage().getText(), c.message);
        EXPECT_EQ (view().getMessage().getKind(), PMMessage::Kind::failure);
    }

    dialogues.answer = dirs.base.getChildFile ("no such file.corvanepreset");
    click (view().getButtonStrip().getLoadButton());
    EXPECT_EQ (view().getMessage().getText(), "Could not import \"no such file.corvanepreset\": the file is gone.");

    // After three failed imports nothing has changed. The level, the current preset and the open
    // panel are as before, and the user root still holds only Mine.
    EXPECT_EQ (level(), before);
    EXPECT_TRUE (current().valid);
    EXPECT_EQ (current().name, "Chorale");
    EXPECT_TRUE (view().isOpen()) << "the panel stays open with the message";
    EXPECT_EQ (dirs.userRoot().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetManager, CancelledImportLeavesTheManagerOpen)
{
    // A default-constructed File answer is a cancelled chooser. Nothing is applied and the panel
    // stays open.
    dialogues.answer = juce::File();
    view().openManager();
    click (view().getButtonStrip().getLoadButton());
    EXPECT_TRUE (view().isOpen());
    EXPECT_EQ (provider->applied, 0);
}

//==============================================================================
TEST_F (PresetManager, ExportReplacesAnExistingFileCompletely)
{
    // The 4000-byte file at the target is longer than the export, so any leftover tail of it would
    // show in the byte comparison.
    const auto target = write (dirs.base.getChildFile ("out/Keep.corvanepreset"), testing::PresetTestFolder::payload (4000));
    dialogues.answer = target;
    view().openManager();

    click (view().getButtonStrip().getExportButton());

    EXPECT_EQ (dialogues.titles, juce::StringArray ({ "Export Preset" }));
    EXPECT_EQ (dialogues.flags.at (0), juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (target.loadFileAsData (onDisk));
    // The file must equal exactly the current sound's file (Chorale, 0.11), and the folder must
    // hold one file, so no temporary file was left beside it.
    EXPECT_EQ (onDisk, file (0.11f)) << "no tail of the old, longer file";
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
    EXPECT_TRUE (view().isOpen());
    EXPECT_TRUE (asked.isEmpty()) << "the dialogue itself warned about this file";

    // The exported file imports back to the same sound.
    processor->getParameterAt (levelRow)->setValueNotifyingHost (0.5f);
    click (view().getButtonStrip().getLoadButton());
    EXPECT_NEAR (level(), 0.11f, 1e-6f);
}

TEST_F (PresetManager, ExportAlwaysWritesTheExtension)
{
    const auto folder = dirs.base.getChildFile ("out");
    (void) folder.createDirectory();

    // A name without an extension gets .corvanepreset appended, and nothing is written under the
    // bare name.
    dialogues.answer = folder.getChildFile ("Bright");
    click (view().getButtonStrip().getExportButton());
    EXPECT_TRUE (folder.getChildFile ("Bright.corvanepreset").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Bright").exists());

    // A completed name that hits an existing file asks first.
    const auto old = write (folder.getChildFile ("Old.corvanepreset"), testing::PresetTestFolder::payload (84));
    // The chooser returned the bare "Old", so its own overwrite warning did not cover the
    // completed file. The manager asks itself, as recorded in asked, and replaceAnswer false keeps
    // the 84-byte file.
    dialogues.answer = folder.getChildFile ("Old");
    replaceAnswer = false;
    click (view().getButtonStrip().getExportButton());
    EXPECT_EQ (asked, juce::StringArray ({ "Old.corvanepreset" }));
    EXPECT_EQ (old.getSize(), 84) << "declined: the file stays";

    replaceAnswer = true;
    click (view().getButtonStrip().getExportButton());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (old.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.11f));

    // Cancelled: nothing is written.
    dialogues.answer = juce::File();
    click (view().getButtonStrip().getExportButton());
    // The cancelled export wrote nothing, so the folder holds just Bright and Old.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (PresetManager, ExportProposesTheLastExportFolderElseHomeNeverAPresetFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto out = dirs.base.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    // With Clav current, every proposal is named Clav.corvanepreset.
    ASSERT_TRUE (library().setCurrent (1, 1)); // "Clav" of "Keys"

    // first export: the home folder, under the preset's name; cancelled, nothing written
    dialogues.answer = juce::File();
    click (view().getButtonStrip().getExportButton());
    ASSERT_EQ (dialogues.initials.size(), 1);
    EXPECT_EQ (dialogues.initials[0], home.getChildFile ("Clav.corvanepreset"));

    // written somewhere: the next export proposes that folder
    dialogues.answer = out.getChildFile ("Clav Drive.corvanepreset");
    // After a file is written into out, the next export proposes out with the preset's name. It
    // does not reuse the name just written, "Clav Drive".
    click (view().getButtonStrip().getExportButton());
    ASSERT_TRUE (out.getChildFile ("Clav Drive.corvanepreset").existsAsFile());
    click (view().getButtonStrip().getExportButton());
    EXPECT_EQ (dialogues.initials.getLast(), out.getChildFile ("Clav.corvanepreset"));

    // the user chose a preset folder once: that is no place to propose again, nor a
    // folder that has gone since
    for (const auto& folder : { dirs.userRoot(), dirs.userRoot().getChildFile ("01_Shared"), dirs.base.getChildFile ("gone") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        // lastExportFolder is set directly to the user root, to a user sub-folder and to a folder
        // that does not exist. Each time the proposal falls back to the home folder.
        library().lastExportFolder = folder;
        click (view().getButtonStrip().getExportButton());
        EXPECT_EQ (dialogues.initials.getLast(), home.getChildFile ("Clav.corvanepreset"));
        EXPECT_FALSE (dialogues.initials.getLast().isAChildOf (dirs.userRoot()));
    }
}

TEST_F (PresetManager, FailedExportKeepsTheOldFile)
{
    // The test is skipped where no file size limit can be set. A limit of 120 bytes makes the
    // 149-byte export fail partway through. The limit is lifted at the end of its scope, before
    // the file is read back.
    CORVANE_SKIP_WITHOUT_FILE_SIZE_LIMIT();
   #if JUCE_LINUX || JUCE_MAC
    const auto old = testing::PresetTestFolder::payload (84, 3);
    const auto target = write (dirs.base.getChildFile ("out/Keep.corvanepreset"), old);
    dialogues.answer = target;

    // The 149-byte export cannot be written completely.
    {
        const testing::ScopedFileSizeLimit limit (120);
        ASSERT_TRUE (limit.isSet());
        controller->exportPreset();
    }

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (target.loadFileAsData (onDisk));
    // The old file must be unchanged byte for byte, so the failed write never touched the target.
    EXPECT_EQ (onDisk, old);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
   #endif
}

//==============================================================================
TEST_F (PresetManager, UserPresetsNoticeListsAFileAddedByHand)
{
    click (categoryRow ("Organ"));
    write (userPreset ("By Hand"), file (0.55f));

    // Organ is shown. Notice "r" reads User Presets again and switches the view to it (bank 3),
    // which now lists the file written by hand.
    controller->presetChangeNotice (0, "r");

    EXPECT_EQ (view().getShownBank(), 3);
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "By Hand", "Mine" }));
}

TEST_F (PresetManager, AllPresetsNoticeRescansAndKeepsTheCurrentPresetByName)
{
    click (presetRow ("Gospel"));
    view().getCategoryScroller().setViewPosition (0, 10);

    // A new factory bank sorts first: every index moves.
    write (dirs.factoryRoot().getChildFile ("00_Bells/01_Tubular.corvanepreset"), file (0.9f));
    // Notice "p" rescans everything. "00_Bells" sorts before "01_Organ", so Organ moves from index
    // 0 to 1, and Gospel is found again by its name. The category scroll goes back to 0.
    controller->presetChangeNotice (0, "p");

    EXPECT_EQ (rows (view().getCategoryList()), juce::StringArray ({ "Bells", "Organ", "Keys", "Shared", "User Presets" }));
    EXPECT_TRUE (current().valid);
    EXPECT_EQ (current().bankIndex, 1);
    EXPECT_EQ (current().name, "Gospel");
    EXPECT_EQ (highlighted (view().getCategoryList()), juce::StringArray ({ "Organ" }));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Gospel" }));
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Gospel");
    EXPECT_EQ (view().getCategoryScroller().getViewPositionY(), 0);

    // Its rows carry the new indices: a click loads what it shows.
    click (presetRow ("Chorale"));
    EXPECT_NEAR (level(), 0.11f, 1e-6f);
}

TEST_F (PresetManager, Base64NoticeAppliesAPresetFile)
{
    const auto good = file (0.66f);
    // Notice text holding Base64 of a preset file applies it at 0.66. No listed preset is current,
    // the bar reads "** Imported **", and nothing is highlighted.
    controller->presetChangeNotice (0, juce::Base64::toBase64 (good.getData(), good.getSize()).toRawUTF8());
    EXPECT_NEAR (level(), 0.66f, 1e-6f);
    EXPECT_FALSE (current().valid);
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "** Imported **");
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray());

    // Text that is not Base64, or a file that fails the check, changes nothing.
    const auto bad = testing::PresetTestFolder::withHeader ({});
    // Text that is not Base64, and a header-only file, are both refused. applied stays at 1, the
    // one good notice.
    controller->presetChangeNotice (0, "not base64 at all!");
    controller->presetChangeNotice (0, juce::Base64::toBase64 (bad.getData(), bad.getSize()).toRawUTF8());
    EXPECT_EQ (provider->applied, 1);
}

//==============================================================================
TEST_F (PresetManager, PanelLayout)
{
    // What a musician sees of the panel's layout, not its pixel positions: the strip,
    // the search field and the lists stacked without overlapping, inside the panel; the
    // strip's buttons in reading order, each wide enough for its word; the lists filling
    // their scrollers; the name display's arrows at its two ends.
    const auto panel = view().getLocalBounds();
    const auto strip = view().getButtonStrip().getBounds();
    const auto search = view().getSearchField().getBounds();
    const auto categories = view().getCategoryScroller().getBounds();
    const auto presets = view().getPresetScroller().getBounds();
    // Each of the four areas must be non-empty and lie wholly inside the panel's local bounds.
    for (const auto& [name, r] : { std::pair { "strip", strip }, std::pair { "search field", search },
                                   std::pair { "categories", categories }, std::pair { "presets", presets } })
        EXPECT_TRUE (! r.isEmpty() && panel.contains (r)) << name << " " << r.toString() << " in " << panel.toString();

    // The strip sits above the search field, and the search field above the two lists. The lists
    // share their top and height and sit side by side. The search field spans both lists to within
    // 2 px. The lists are at least 8 rows of 24, so 192 px high.
    EXPECT_LE (strip.getBottom(), search.getY());
    EXPECT_LE (search.getBottom(), categories.getY());
    EXPECT_EQ (categories.getY(), presets.getY());
    EXPECT_EQ (categories.getHeight(), presets.getHeight());
    EXPECT_LE (categories.getRight(), presets.getX());
    EXPECT_GE (search.getWidth(), presets.getRight() - categories.getX() - 2) << "the search field spans both lists";
    EXPECT_GE (categories.getHeight(), 8 * 24) << "the lists show at least eight rows";

    auto& buttons = view().getButtonStrip();
    int right = 0;
    // The buttons are checked in the order Save, Save as, Load, Export. Each starts no earlier
    // than the previous one's right edge, fills the strip's height, and is at least as wide as its
    // text in a 14 pt font.
    for (auto* b : { &buttons.getSaveButton(), &buttons.getSaveAsButton(), &buttons.getLoadButton(), &buttons.getExportButton() })
    {
        const auto r = b->getBounds();
        EXPECT_GE (r.getX(), right) << b->getText() << " overlaps the button before it";
        EXPECT_TRUE (buttons.getLocalBounds().contains (r)) << b->getText();
        EXPECT_EQ (r.getHeight(), buttons.getHeight()) << b->getText();
        EXPECT_GE ((float) r.getWidth(), juce::Font (14.0f).getStringWidthFloat (b->getText())) << b->getText() << " is cut";
        right = r.getRight();
    }

    // the lists lie inside their scrollers, beside the scroll bar; rows are 24 high
    EXPECT_TRUE (categories.withZeroOrigin().contains (view().getCategoryList().getBounds()));
    EXPECT_GE (view().getCategoryList().getWidth(), categories.getWidth() - 8);
    // Row 2 at y = 2 × 24 = 48 shows rows stacked from 0 with no gaps. Its width, within 8 px of
    // the scroller's, leaves room for the scroll bar.
    const auto row = view().getPresetList().getItem (2)->getBounds();
    EXPECT_EQ (row.getHeight(), 24);
    EXPECT_EQ (row.getY(), 2 * row.getHeight());
    EXPECT_GE (row.getWidth(), presets.getWidth() - 8);

    auto& display = view().getNameDisplay();
    const auto previous = display.getPreviousButton().getBounds(), next = display.getNextButton().getBounds();
    // The arrows sit at the two ends of the bar, have the same size, and are at least 24 px wide.
    EXPECT_EQ (previous.getX(), 0);
    EXPECT_EQ (next.getRight(), display.getWidth());
    EXPECT_EQ (previous.withZeroOrigin(), next.withZeroOrigin());
    EXPECT_GE (previous.getWidth(), 24) << "the arrows are big enough to hit";
}

TEST_F (PresetManager, ClicksOnTheShadowMarginFallThroughAndClose)
{
    auto& window = provider->window;
    view().openManager();
    ASSERT_EQ (view().getParentComponent(), &window);
    EXPECT_EQ (view().getBackground().getBounds(), window.getLocalBounds());
    EXPECT_EQ (window.getIndexOfChildComponent (&view()), window.getNumChildComponents() - 1) << "the panel is on top";

    // Within the 370 by 335 view, points in the shadow margin miss the panel: (5, 5) and x = 359 =
    // 370 − 11. (11, 11) and (358, 323) hit it.
    EXPECT_FALSE (view().hitTest (5, 5));
    EXPECT_TRUE (view().hitTest (11, 11));
    EXPECT_FALSE (view().hitTest (359, 100));
    EXPECT_TRUE (view().hitTest (358, 323));

    // Inside the panel a click reaches the panel; on its margin it reaches the plate.
    EXPECT_EQ (window.getComponentAt (544 + 11, 11), &view());
    // Window coordinates add the view's x of 544. A margin point finds the background plate, which
    // covers the whole window. Clicking the plate closes the panel and removes the plate.
    auto* hit = window.getComponentAt (544 + 5, 5);
    ASSERT_EQ (hit, &view().getBackground());
    Mouse (*hit).click (549.0f, 5.0f);

    EXPECT_FALSE (view().isOpen());
    EXPECT_EQ (view().getBackground().getParentComponent(), nullptr);
}

TEST_F (PresetManager, ClosingDropsOverlaysAndTheirPayload)
{
    view().openManager();
    click (view().getButtonStrip().getSaveAsButton());
    ASSERT_TRUE (view().getSaveAsPanel().hasPayload());

    // Closing with the Save as overlay up removes the overlay and its payload, and writes nothing.
    view().closeManager();
    EXPECT_FALSE (view().getSaveAsPanel().hasPayload());
    EXPECT_EQ (view().getSaveAsPanel().getParentComponent(), nullptr);
    EXPECT_EQ (dirs.userRoot().getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing is saved";
}

TEST_F (PresetManager, ReopeningShowsTheSameBankAndScrollPositions)
{
    // The 30 P files make the preset list tall enough to scroll to 200. The 12 empty Sub folders
    // add category rows, so the category list can scroll to 60.
    for (int i = 0; i < 30; ++i)
        write (userPreset ("P" + juce::String (i).paddedLeft ('0', 2)), file (0.5f));
    for (int i = 0; i < 12; ++i)
        (void) dirs.userRoot().getChildFile ("Sub" + juce::String (i).paddedLeft ('0', 2)).createDirectory();
    start();

    view().openManager();
    view().getCategoryScroller().setViewPosition (0, 60);
    click (categoryRow ("User Presets"));
    EXPECT_EQ (view().getCategoryScroller().getViewPositionY(), 60) << "a category click keeps the category scroll";
    view().getPresetScroller().setViewPosition (0, 200);
    view().closeManager();

    view().openManager();
    // The reopened panel shows the last bank, User Presets, at both remembered scroll positions.
    EXPECT_EQ (view().getShownBank(), (int) library().banks.size() - 1);
    EXPECT_EQ (view().getCategoryScroller().getViewPositionY(), 60);
    EXPECT_EQ (view().getPresetScroller().getViewPositionY(), 200);
}

//==============================================================================
TEST_F (PresetManager, HostStateRestoreShowsTheRestoredPresetsName)
{
    click (categoryRow ("Keys"));
    click (presetRow ("Clav"));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The state is taken while Clav is current and must have the size of a record that carries a
    // preset. Mine is loaded next, so the restore has something to undo.
    ASSERT_EQ (state.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset);

    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    pumpMessages();
    ASSERT_EQ (view().getNameDisplay().getEntry().name, "Mine");

    // After the restore and its messages, the level is Clav's 0.22 and the bar shows Clav as
    // valid. Keys is shown with Clav highlighted.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();

    EXPECT_NEAR (level(), 0.22f, 1e-6f);
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "Clav");
    EXPECT_TRUE (view().getNameDisplay().getEntry().valid);
    EXPECT_EQ (view().getShownBank(), 1);
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Clav" }));

    // A record whose preset is gone leaves the name dimmed.
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("02_Keys/02_Clav.corvanepreset").deleteFile());
    controller->presetChangeNotice (0, "p");
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    EXPECT_FALSE (view().getNameDisplay().getEntry().valid);
    EXPECT_EQ (view().getNameDisplay().getTextColour(), juce::Colour (0x80000000));
}

} // namespace
} // namespace corvane::test

#include "editor/CorvaneAudioProcessorEditor.h"

namespace corvane::test
{
namespace
{

/** The window itself as the preset manager's data provider. */
TEST_F (PresetManager, EditorPlacesThePresetBarAndPanelAndFollowsAHostRestore)
{
    // The fixture's controller is detached from the provider and destroyed, so only the editor's
    // own controller reacts from here on.
    provider->controller = nullptr; // only the window's own preset manager from here on
    controller.reset();
    // The editor is owned here. The processor is told it is going (editorBeingDeleted) before the
    // unique_ptr destroys it at the end.
    std::unique_ptr<juce::AudioProcessorEditor> owned (processor->createEditorIfNeeded());
    auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
    ASSERT_NE (editor, nullptr);
    auto& managerView = editor->getPresetView();
    auto& bar = managerView.getNameDisplay();

    EXPECT_EQ (bar.getParentComponent(), &editor->getFace());
    // The bar sits on the editor's face at (530, 289), presetBarWidth wide and 30 high. The
    // manager gets the same rectangle the other tests give it.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (530, 289, CorvaneAudioProcessorEditor::presetBarWidth, 30));
    EXPECT_EQ (managerView.getBounds(), juce::Rectangle<int> (544, 0, 370, 335));
    EXPECT_EQ (bar.getEntry().name, "Chorale");
    EXPECT_FALSE (managerView.isOpen());

    // A click on the bar at (134, 15) opens the manager, placed on top of the face's children.
    Mouse (bar).click (134.0f, 15.0f);
    ASSERT_TRUE (managerView.isOpen());
    EXPECT_EQ (managerView.getParentComponent(), &editor->getFace());
    EXPECT_EQ (editor->getFace().getIndexOfChildComponent (&managerView), editor->getFace().getNumChildComponents() - 1);

    // A load through the window applies the preset to the processor.
    click (row (managerView.getCategoryList(), "Keys"));
    click (row (managerView.getPresetList(), "Clav"));
    EXPECT_NEAR (level(), 0.22f, 1e-6f);
    juce::MemoryBlock state;
    // This state is taken with Clav loaded and is restored further down.
    processor->getStateInformation (state);

    // Save as captures the window's state: the file holds the current sound.
    click (managerView.getButtonStrip().getSaveAsButton());
    retype (managerView.getSaveAsPanel().getNameField(), "From Window");
    key (managerView.getSaveAsPanel().getNameField(), juce::KeyPress::returnKey);
    pumpMessages();
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (userPreset ("From Window").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.22f));
    EXPECT_EQ (bar.getEntry().name, "From Window");

    // The host restores the state saved while Clav was loaded.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    EXPECT_EQ (bar.getEntry().name, "Clav");
    EXPECT_TRUE (bar.getEntry().valid);
    EXPECT_EQ (managerView.getShownBank(), 1);
    EXPECT_EQ (highlighted (managerView.getPresetList()), juce::StringArray ({ "Clav" }));

    processor->editorBeingDeleted (editor);
    owned.reset();
}

//==============================================================================
TEST_F (PresetManager, TheRenameFieldShowsTheWholeFirstLetterWhileTheNameIsSelected)
{
    // The leftmost column of ink (a pixel that stands out from the fill of its column)
    // must be where it is when nothing is selected: a first letter drawn in a colour
    // that does not read on the selection's fill loses its edge.
    const auto firstInkColumn = [] (juce::Component& c)
    {
        // The component is drawn at scale 4. Columns and rows 8 px in from each edge are scanned.
        // In each column the most frequent colour is taken as the fill, and the first pixel whose
        // perceived brightness differs from it by more than 0.3 counts as ink. -1 means no column
        // had ink.
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 4.0f);
        for (int x = 8; x < image.getWidth() - 8; ++x)
        {
            std::map<juce::uint32, int> counts;
            for (int y = 8; y < image.getHeight() - 8; ++y)
                ++counts[image.getPixelAt (x, y).getARGB()];
            const auto fill = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                              [] (auto& a, auto& b) { return a.second < b.second; })->first);
            for (int y = 8; y < image.getHeight() - 8; ++y)
                if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - fill.getPerceivedBrightness()) > 0.3f)
                    return x;
        }
        return -1;
    };

    view().openManager();
    click (categoryRow ("User Presets"));
    // Bank 3 preset 0 is Mine.
    view().startRename (3, 0);
    auto& field = view().getRenameField();
    ASSERT_TRUE (view().isRenaming());
    ASSERT_EQ (field.getText(), "Mine");
    // On a window on screen the name starts selected, to be typed over (the stand-in
    // window here is not on screen, so select it as the window does).
    field.selectAll();
    ASSERT_EQ (field.getHighlightedText(), "Mine");

    // The first ink column with the name selected must be within 2 px of the one with the caret at
    // the start. unselected > 0 confirms ink was found at all.
    const int selected = firstInkColumn (field);
    field.moveCaretToTop (false);
    const int unselected = firstInkColumn (field);
    ASSERT_GT (unselected, 0);
    EXPECT_NEAR (selected, unselected, 2) << "the first letter is cut while selected";
}

TEST_F (PresetManager, RenameInPlaceWithTheSafetyOfSaveAs)
{
    write (userPreset ("Taken"), file (0.35f));
    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    ASSERT_EQ (current().name, "Mine");

    // A double-click on the name opens the field over its row, the name selected.
    Mouse (presetRow ("Mine")).doubleClick (20.0f, 12.0f);
    ASSERT_TRUE (view().isRenaming());
    auto& field = view().getRenameField();
    EXPECT_EQ (field.getText(), "Mine");
    EXPECT_EQ (field.getParentComponent(), &view());

    // Cleaned as Save as cleans: the path pieces cannot leave "User Presets".
    view().commitRename ("../../Mine v1.2");
    EXPECT_FALSE (view().isRenaming());
    EXPECT_FALSE (userPreset ("Mine").exists());
    EXPECT_TRUE (userPreset ("-..-Mine v1.2").existsAsFile());
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "-..-Mine v1.2", "Taken" }));
    EXPECT_EQ (current().name, "-..-Mine v1.2") << "the current preset follows its file";
    EXPECT_TRUE (current().valid);
    EXPECT_EQ (view().getNameDisplay().getEntry().name, "-..-Mine v1.2");
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "-..-Mine v1.2" }));
    EXPECT_EQ (view().getMessage().getText(), "Renamed \"Mine\" to \"-..-Mine v1.2\".");

    // Onto an existing name: asked first, and Cancel changes nothing.
    view().startRename ((int) library().banks.size() - 1, 0);
    view().commitRename ("Taken");
    auto& question = view().getDeleteDialogue();
    ASSERT_EQ (question.getParentComponent(), &view());
    EXPECT_EQ (question.getTitleText(), "Replace preset?");
    click (question.getCancelButton());
    EXPECT_TRUE (userPreset ("-..-Mine v1.2").existsAsFile());
    EXPECT_TRUE (userPreset ("Taken").existsAsFile());

    view().startRename ((int) library().banks.size() - 1, 0);
    view().commitRename ("Taken");
    // Confirming replaces Taken with the renamed file, whose content is Mine's 0.31. The old file
    // goes and Taken becomes current.
    click (question.getConfirmButton());
    EXPECT_FALSE (userPreset ("-..-Mine v1.2").exists());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (userPreset ("Taken").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, file (0.31f)) << "the renamed preset replaced the other";
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Taken" }));
    EXPECT_EQ (current().name, "Taken");

    // A name that cleans to nothing, and a factory preset, are refused with a message.
    view().startRename ((int) library().banks.size() - 1, 0);
    // " ... " cleans to nothing and is refused with a message. Renaming factory preset (0, 0) is
    // refused without opening the field.
    view().commitRename (" ... ");
    EXPECT_TRUE (view().getMessage().getText().contains ("no letters or digits"));
    EXPECT_TRUE (userPreset ("Taken").existsAsFile());
    view().startRename (0, 0);
    EXPECT_FALSE (view().isRenaming());
    EXPECT_TRUE (view().getMessage().getText().startsWith ("Factory presets cannot be renamed"));

    // Escape leaves the name as it was.
    view().startRename ((int) library().banks.size() - 1, 0);
    // Escape in the field leaves rename mode and keeps Taken as it was.
    key (field, juce::KeyPress::escapeKey);
    pumpMessages();
    EXPECT_FALSE (view().isRenaming());
    EXPECT_TRUE (userPreset ("Taken").existsAsFile());
}

TEST_F (PresetManager, RenameInAUserSubFolderKeepsItsOrderingPrefix)
{
    view().openManager();
    click (categoryRow ("Shared"));
    // Bank 2 preset 0 is Pad in Shared. The renamed file keeps its "01_" ordering prefix, and the
    // old name disappears.
    view().startRename (2, 0);
    view().commitRename ("Big Pad");
    EXPECT_TRUE (dirs.userRoot().getChildFile ("01_Shared/01_Big Pad.corvanepreset").existsAsFile());
    EXPECT_FALSE (dirs.userRoot().getChildFile ("01_Shared/01_Pad.corvanepreset").exists());
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Big Pad" }));
}

TEST_F (PresetManager, SearchFiltersEveryBankReturnLoadsTheFirstEscapeClears)
{
    // A third Keys preset, "Electric Grand", is added.
    write (dirs.factoryRoot().getChildFile ("02_Keys/03_Electric Grand.corvanepreset"), file (0.23f));
    view().openManager();
    click (categoryRow ("Organ"));
    view().getPresetScroller().setViewPosition (0, 0);

    auto& search = view().getSearchField();
    // "ELEC" matches Electric and Electric Grand regardless of case. Each row is the name, two
    // spaces and the bank in parentheses. No category is highlighted.
    type (search, "ELEC");
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Electric  (Keys)", "Electric Grand  (Keys)" }));
    EXPECT_EQ (highlighted (view().getCategoryList()), juce::StringArray()) << "the matches belong to no one bank";

    // The typed "x" is added to the search text, and nothing matches.
    type (search, "x");
    EXPECT_EQ (view().getPresetList().getNumItems(), 0);
    // "a" matches Chorale, Drawbars, Clav, Electric Grand and Pad, in bank order; Gospel, Electric
    // and Mine have no "a". Chorale, the current preset, is the highlighted match.
    retype (search, "a");
    EXPECT_EQ (rows (view().getPresetList()),
               juce::StringArray ({ "Chorale  (Organ)", "Drawbars  (Organ)", "Clav  (Keys)", "Electric Grand  (Keys)", "Pad  (Shared)" }));
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Chorale  (Organ)" }));

    // A click on a match loads it.
    click (presetRow ("Clav  (Keys)"));
    EXPECT_NEAR (level(), 0.22f, 1e-6f);
    EXPECT_EQ (current().name, "Clav");
    EXPECT_EQ (highlighted (view().getPresetList()), juce::StringArray ({ "Clav  (Keys)" }));

    // Return loads the first match.
    retype (search, "pad");
    // Return loads the first match for "pad", Pad at 0.41.
    key (search, juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_NEAR (level(), 0.41f, 1e-6f);
    EXPECT_EQ (current().name, "Pad");

    // Escape clears the search and shows a bank again; a second Escape closes the panel.
    key (search, juce::KeyPress::escapeKey);
    pumpMessages();
    EXPECT_EQ (search.getText(), "");
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Chorale", "Drawbars", "Gospel" }));
    EXPECT_TRUE (view().isOpen());
    key (search, juce::KeyPress::escapeKey);
    EXPECT_FALSE (view().isOpen());

    // A category click ends a search.
    view().openManager();
    type (view().getSearchField(), "el");
    // A category click empties the search field and shows that bank's rows.
    click (categoryRow ("Shared"));
    EXPECT_EQ (view().getSearchField().getText(), "");
    EXPECT_EQ (rows (view().getPresetList()), juce::StringArray ({ "Pad" }));
}

TEST_F (PresetManagerEmptyUserRoot, AnEmptyListSaysWhyItIsEmpty)
{
    view().openManager();
    auto& list = view().getPresetList();

    // A search with no match shows "No presets match". An empty bank with no search shows
    // "[EMPTY]". Searching "Cho" still finds Chorale in this fixture.
    view().setSearchText ("no such sound");
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_EQ (list.getEmptyText(), "No presets match");

    // An empty bank is empty, not a search that found nothing.
    view().setSearchText ({});
    click (categoryRow ("User Presets"));
    EXPECT_EQ (list.getNumItems(), 0);
    EXPECT_EQ (list.getEmptyText(), "[EMPTY]");

    view().setSearchText ("Cho");
    EXPECT_EQ (rows (list), juce::StringArray ({ "Chorale  (Organ)" }));
}

TEST_F (PresetManager, TheBarMarksTheNameWhileTheSoundDiffersFromTheLoadedPreset)
{
    auto& display = view().getNameDisplay();
    // updateModifiedMark compares the processor's state with the loaded preset. A changed level
    // adds " *" to the shown name, and setting the loaded value back removes it.
    view().updateModifiedMark();
    EXPECT_FALSE (display.isModified()) << "the start-up preset as loaded";

    auto* levelParameter = processor->getParameterAt (levelRow);
    const float loaded = levelParameter->getValue();
    levelParameter->setValueNotifyingHost (0.5f);
    view().updateModifiedMark();
    EXPECT_TRUE (display.isModified());
    EXPECT_EQ (display.getShownText(), "Chorale *");

    // Back to the loaded value (as an undo does): the mark goes.
    levelParameter->setValueNotifyingHost (loaded);
    view().updateModifiedMark();
    EXPECT_FALSE (display.isModified());

    // The window's timer keeps it current without being asked.
    levelParameter->setValueNotifyingHost (0.9f);
    // updateModifiedMark is not called here. pumpMessagesUntil waits for the window's timer to set
    // the mark.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return display.isModified(); }));

    // Loading clears it.
    click (display.getNextButton());
    EXPECT_FALSE (display.isModified());

    // Saving clears it.
    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    // Mine's attack is changed and Mine is saved. The mark goes and a confirmation message
    // appears.
    processor->getParameterAt (param::attack)->setValueNotifyingHost (0.9f);
    view().updateModifiedMark();
    EXPECT_TRUE (display.isModified());
    click (view().getButtonStrip().getSaveButton());
    EXPECT_FALSE (display.isModified());
    EXPECT_EQ (view().getMessage().getText(), "Saved \"Mine\".");
    EXPECT_EQ (view().getMessage().getKind(), PMMessage::Kind::confirmation);

    // A new window (a host restore, an editor reopened) compares with the preset's file.
    processor->getParameterAt (param::attack)->setValueNotifyingHost (0.1f);
    controller.reset();
    // A new controller over the same library compares with Mine's file on disk, which holds the
    // attack of 0.9 saved above. So the attack of 0.1 shows as modified.
    controller = std::make_unique<PresetManagerController> (*provider, library(), PresetDisplayStyle::standard());
    provider->controller = controller.get();
    view().updateModifiedMark();
    EXPECT_TRUE (view().getNameDisplay().isModified());
}

TEST_F (PresetManager, ANameTooLongForTheWindowsBarIsCutBetweenTheArrowsKeepingTheMark)
{
    auto& display = view().getNameDisplay();
    // The bar gets the editor's size. Its text area runs exactly from the previous arrow's right
    // edge to the next arrow's left edge.
    display.setBounds (530, 289, CorvaneAudioProcessorEditor::presetBarWidth, 30);
    const auto area = display.getTextArea();
    EXPECT_EQ (area.getX(), display.getPreviousButton().getRight()) << "the name never runs under an arrow";
    EXPECT_EQ (area.getRight(), display.getNextButton().getX());

    const auto style = PresetDisplayStyle::standard();
    const auto font = style.font.withHeight (style.fontHeight);
    auto entry = display.getEntry();
    struct Case
    {
        const char* name;
        bool modified;
        const char* shown; // null: cut short
    };
    // The short name is shown whole, with and without the mark. The long name must be cut, with
    // "..." placed before " *" when the mark is shown.
    const Case cases[] = {
        { "Chorale", true, "Chorale *" },
        { "Chorale", false, "Chorale" },
        { "Slow Strings Over A Distant Harbour", false, nullptr },
        { "Slow Strings Over A Distant Harbour", true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.modified ? " *" : ""));
        entry.name = c.name;
        display.setEntry (entry);
        display.setModified (c.modified);
        const auto shown = display.getShownTextFitting ((float) area.getWidth());
        // Every shown text must fit the area in the style's font at its height. A cut name keeps
        // its start and ends in "..." or "... *". It still uses more than 80% of the width, so it
        // was cut no more than needed.
        EXPECT_LE (font.getStringWidthFloat (shown), (float) area.getWidth());
        if (c.shown != nullptr)
        {
            EXPECT_EQ (shown, c.shown);
            continue;
        }
        EXPECT_TRUE (shown.startsWith ("Slow Strings")) << shown;
        EXPECT_TRUE (shown.endsWith (c.modified ? "... *" : "...")) << shown;
        EXPECT_GT (font.getStringWidthFloat (shown), (float) area.getWidth() * 0.8f) << "cut no shorter than needed: " << shown;
    }
}

TEST_F (PresetManager, FailedSavesSayWhy)
{
    view().openManager();
    click (categoryRow ("User Presets"));
    click (presetRow ("Mine"));
    click (view().getButtonStrip().getSaveAsButton());
    auto& panel = view().getSaveAsPanel();
    // The user root is replaced by a text file, so saving into it fails. The failure message
    // quotes the path, which ends in User Presets.
    ASSERT_TRUE (dirs.userRoot().deleteRecursively());
    ASSERT_TRUE (dirs.userRoot().replaceWithText ("in the way"));
    retype (panel.getNameField(), "Another");
    click (panel.getSaveButton());
    EXPECT_EQ (view().getMessage().getKind(), PMMessage::Kind::failure);
    EXPECT_TRUE (view().getMessage().getText().startsWith ("Could not save \"Another\": \"")) << view().getMessage().getText();
    EXPECT_TRUE (view().getMessage().getText().endsWith ("User Presets\" is a file, not a folder."));
}

TEST (PresetManagerLook, EmptyListIsLegibleAndTheDeleteQuestionUsesTheWarningColour)
{
    // "[EMPTY]" stands out from the list's well (0xFF2B2B2B) by a clear step of lightness.
    EXPECT_GT (juce::Colour (PMList::emptyTextColour).getPerceivedBrightness()
                   - juce::Colour (0xFF2B2B2B).getPerceivedBrightness(), 0.3f);

    // The pixel one eighth across and halfway down a button image is taken as that button's face
    // colour.
    const auto hueOfFace = [] (const char* name)
    {
        const auto image = loadImage (name);
        return image.getPixelAt (image.getWidth() / 8, image.getHeight() / 2);
    };
    const auto deleteFace = hueOfFace ("pm_delete_normal"), cancelFace = hueOfFace ("pm_dialog_cancel_normal");
    // The Delete face's red must exceed its green by more than 60, and the Cancel face's
    // saturation must be under 0.2.
    EXPECT_GT (deleteFace.getRed(), deleteFace.getGreen() + 60) << "Delete is red";
    EXPECT_LT (cancelFace.getSaturation(), 0.2f) << "Cancel is a neutral grey";
}

TEST (PresetManagerLook, NamesInAnyScriptAreDrawnWithGlyphsNotBoxes)
{
    if (test::runningUnderWine())
        GTEST_SKIP() << "Wine's few fonts are not a Windows system's: its fallback face draws Cyrillic as boxes";
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    struct Script { const char* name; const char* text; };
    const Script scripts[] = {
        { "Latin with diacritics", "\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xc5\x81\xc3\xb3" "d\xc5\xba \xc5\x9e" },  // Ünïcødé Łódź Ş
        { "Cyrillic", "\xd0\x97\xd0\xb2\xd1\x83\xd0\xba \xe9\x9f\xb3" },                                                   // Звук 音
        { "Greek", "\xce\x89\xcf\x87\xce\xbf\xcf\x82" },                                                                     // Ήχος
        { "CJK", "\xe9\x9f\xb3\xe8\x89\xb2 \xe3\x82\xaa\xe3\x83\xab\xe3\x82\xac\xe3\x83\xb3 \xec\x86\x8c\xeb\xa6\xac" },   // 音色 オルガン 소리
        { "Arabic", "\xd8\xb5\xd9\x88\xd8\xaa" },                                                                               // صوت
        { "Hebrew", "\xd7\xa6\xd7\x9c\xd7\x99\xd7\x9c" },                                                                     // צליל
        { "emoji", "\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xb8 \xe2\x98\x85 \xf0\x9f\x98\x80" },                                       // 🎹🎸 ★ 😀
    };

    // The box a face draws for a character it lacks. Glyph numbers are the face's own
    // (character codes with FreeType, glyph indices on Windows and macOS), so the box is
    // asked for through the face's own numbering.
    const auto boxOf = [] (juce::Typeface& face)
    {
        // The face is asked for a code point's glyph through getGlyphPositions, so the number
        // returned is in the face's own numbering. The outline drawn for it is returned as a
        // string, or an empty path if no glyph came back.
        juce::Array<int> glyph;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (0x10FFFD), glyph, offsets);
        juce::Path box;
        if (! glyph.isEmpty())
            face.getOutlineForGlyph (glyph.getFirst(), box);
        return box.toString();
    };
    int size = 0;
    const char* data = getResourceData ("QuicksandMedium_ttf", size);
    ASSERT_NE (data, nullptr);
    // The embedded Quicksand face without fallback. Its box is one of the three outlines a glyph
    // must not match.
    const auto bare = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

    // The list font, the panel font and the preset name font. Each must be backed by a
    // ScriptFallbackTypeface.
    for (const auto& font : { PMTypefaces::list (13.0f), PMTypefaces::panel (18.0f), fonts->presetNameFont })
    {
        auto* face = dynamic_cast<ScriptFallbackTypeface*> (font.getTypefacePtr().get());
        ASSERT_NE (face, nullptr);

        for (const auto& script : scripts)
        {
            const auto text = juce::String::fromUTF8 (script.text);
            SCOPED_TRACE (script.name);

            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 2.0f, 20.0f);
            // One glyph per character, both in the arrangement and in the face's positions, so
            // index i lines up text, numbers and glyphs.
            ASSERT_EQ (glyphs.getNumGlyphs(), text.length());
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            face->getGlyphPositions (text, numbers, offsets);
            ASSERT_EQ (numbers.size(), text.length());

            // drawn as the widgets draw it: every character leaves ink of its own
            juce::Image image (juce::Image::ARGB, (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getRight()) + 4, 32, true);

            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::black);
                glyphs.draw (g);
            }

            for (int i = 0; i < text.length(); ++i)
            {
                const auto c = text[i];
                if (c == ' ')
                    continue;
                // faceDrawing gives the face that draws c. Its outline must be non-empty and must
                // differ from the boxes of the bare face, the drawing face and the fallback face.
                const auto drawing = face->faceDrawing (c);
                ASSERT_NE (drawing, nullptr);
                const juce::StringArray boxes { boxOf (*bare), boxOf (*drawing), boxOf (*face) };
                juce::Path outline;
                face->getOutlineForGlyph (numbers[i], outline);
                EXPECT_FALSE (outline.isEmpty()) << "character " << i << " (" << drawing->getName() << ")";
                EXPECT_FALSE (boxes.contains (outline.toString())) << "character " << i << " is drawn as a box by " << drawing->getName();
                const auto box = glyphs.getGlyph (i).getBounds().getSmallestIntegerContainer().getIntersection (image.getBounds());
                EXPECT_GT (box.getWidth(), 1) << "character " << i;

                // Alpha is summed over the glyph's box. More than 1 means at least one whole
                // pixel's worth of ink.
                float ink = 0.0f; // in whole pixels' worth of cover
                for (int y = box.getY(); y < box.getBottom(); ++y)
                    for (int x = box.getX(); x < box.getRight(); ++x)
                        ink += image.getPixelAt (x, y).getFloatAlpha();
                EXPECT_GT (ink, 1.0f) << "character " << i << " leaves no ink";
            }
        }
    }

    // Text the embedded face has keeps its own glyphs and widths.
    const auto plain = juce::Font (bare).withHeight (13.0f);
    // With the fallback face, Latin text measures the same as the bare embedded face at 13 pt.
    EXPECT_FLOAT_EQ (PMTypefaces::list (13.0f).getStringWidthFloat ("AVATAR Wave"), plain.getStringWidthFloat ("AVATAR Wave"));
}

} // namespace
} // namespace corvane::test
