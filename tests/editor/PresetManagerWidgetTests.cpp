// The preset manager's widgets on their own, and its keyboard and screen-reader
// behaviour over real preset folders.

#include "PresetManagerTestSupport.h"
#include "TestHelpers.h"

#include "editor/presets/PMList.h"
#include "editor/presets/PMSaveAs.h"
#include "editor/presets/PMScrollableList.h"

namespace corvane::test
{
namespace
{

struct ButtonCounter : public PMSimpleButton::Delegate
{
    void buttonClicked (PMSimpleButton*) override { ++clicks; }
    int clicks = 0;
};

// A click is reported only when both the press and the release land inside the 40x20 bounds and
// the button is enabled; Return and Space also count as clicks, but only while the button is
// enabled.
TEST (PMSimpleButtonTest, ClicksOnlyWhenReleasedInsideAndEnabled)
{
    ButtonCounter counter;
    PMSimpleButton button ("Go");
    button.setDelegate (&counter);
    button.setBounds (0, 0, 40, 20);
    Mouse mouse (button);

    mouse.down (5, 5);
    EXPECT_TRUE (button.isPressed());
    // x 45 lies past the 40-pixel width, so the press is dropped without a click and the pressed
    // look is cleared.
    mouse.up (45, 5); // released outside
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_FALSE (button.isPressed());

    // (39, 19) is the bottom-right pixel of the 40x20 bounds, so it still counts as inside.
    mouse.click (39, 19);
    EXPECT_EQ (counter.clicks, 1);

    // While disabled, a press does not even show as pressed, and Return is ignored, so the count
    // stays at 1.
    button.setButtonEnabled (false);
    mouse.click (5, 5);
    EXPECT_FALSE (button.isPressed());
    button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (counter.clicks, 1);

    button.setButtonEnabled (true);
    // Space and Return each count as one click, taking the count from 1 to 3.
    button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (counter.clicks, 3);
}

TEST (PMSimpleButtonTest, PicturelessFaceIsWhiteTextOnBlackAndGreyWhenDisabled)
{
    PMSimpleButton button ("MMMMMMMM");
    button.setBounds (0, 0, 120, 24);

    // Renders the button and returns the brightest pixel's brightness, so the text colour is
    // judged without knowing where the glyphs land.
    const auto brightest = [&button]
    {
        const auto image = render (button);
        float best = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };

    // A pixel just inside the corner shows the opaque black face.
    EXPECT_EQ (render (button).getPixelAt (1, 1), juce::Colour (0xFF000000));
    // White text reaches a brightness above 0.95; once disabled, the grey text stays below 0.55.
    EXPECT_GT (brightest(), 0.95f);
    button.setButtonEnabled (false);
    EXPECT_LT (brightest(), 0.55f);
}

//==============================================================================
struct ListRecorder : public PMList::Delegate
{
    // Records each (listId, value) pair in call order, so tests can check both which list reported
    // and which row's value it sent.
    void itemClicked (int listId, int value) override { clicks.push_back ({ listId, value }); }
    void deleteClicked (int listId, int value) override { deletes.push_back ({ listId, value }); }
    std::vector<std::pair<int, int>> clicks, deletes;
};

// Twenty rows with values 100 to 119, where even rows have a trash can and row 3 starts
// highlighted, inside a 150x120 scroller that is shorter than the list.
struct ListInViewport : public ::testing::Test
{
    ListInViewport()
    {
        for (int i = 0; i < 20; ++i)
            list.addItem ("Row " + juce::String (i), 100 + i, i % 2 == 0, i == 3);
        scroller.setList (&list);
        scroller.setBounds (0, 0, 150, 120);
    }

    ListRecorder recorder;
    PMList list { 7, &recorder };
    PMScrollableList scroller;
};

TEST_F (ListInViewport, ClickHighlightsAndReportsButNotWhenHighlightedOrDragScrolled)
{
    // The list is 142 wide, which leaves 8 of the scroller's 150 pixels. Its height is 20 rows of
    // 24 pixels, which is 480.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 142, 480));

    // Clicking row 5 reports the list id 7 with the row's value 100 + 5.
    Mouse (*list.getItem (5)).click (10, 10);
    ASSERT_EQ (recorder.clicks.size(), 1u);
    EXPECT_EQ (recorder.clicks[0], std::make_pair (7, 105));
    EXPECT_TRUE (list.getItem (5)->isHighlighted());
    EXPECT_FALSE (list.getItem (3)->isHighlighted());

    // The highlighted row ignores clicks.
    Mouse (*list.getItem (5)).click (10, 10);
    EXPECT_EQ (recorder.clicks.size(), 1u);

    // Press, scroll the list by 2 units, release on the same row: a scroll, not a click.
    Mouse row (*list.getItem (6));
    row.down (10, 10);
    // The view moves 2 units between the press and the release.
    scroller.setViewPosition (0, 2);
    row.up (10, 10);
    // With 2 units counting as a scroll and 1 unit as a click, the limit lies between the two.
    EXPECT_EQ (recorder.clicks.size(), 1u);

    // By 1 unit it still counts.
    row.down (10, 10);
    scroller.setViewPosition (0, 3);
    row.up (10, 10);
    EXPECT_EQ (recorder.clicks.size(), 2u);

    // Released below the row: no click.
    Mouse (*list.getItem (8)).down (10, 10);
    // y 30 lies past the 24-pixel row height, so the release is outside the pressed row.
    Mouse (*list.getItem (8)).up (10, 30);
    EXPECT_EQ (recorder.clicks.size(), 2u);
}

TEST_F (ListInViewport, TrashCanReportsDelete)
{
    auto* item = list.getItem (4);
    ASSERT_TRUE (item->isDeletable());
    // The trash can is 20 wide at x 122, so it ends at the list's 142-pixel right edge and fills
    // the row's 24-pixel height. Row 5 is odd and has no visible trash can.
    EXPECT_EQ (item->getDeleteButton().getBounds(), juce::Rectangle<int> (122, 0, 20, 24));
    EXPECT_FALSE (list.getItem (5)->getDeleteButton().isVisible());

    // The click on the trash can reports only a delete, never a row click as well.
    Mouse (item->getDeleteButton()).click (10, 12);
    ASSERT_EQ (recorder.deletes.size(), 1u);
    EXPECT_EQ (recorder.deletes[0], std::make_pair (7, 104));
    EXPECT_TRUE (recorder.clicks.empty());
}

TEST_F (ListInViewport, KeyboardMovesACursorAndReturnChooses)
{
    // Gaining focus by Tab puts the cursor on the highlighted row.
    list.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (list.getCursorRow(), 3) << "the cursor starts on the highlighted row";

    list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // The cursor moves 3, then 4, then 5, then back to 4.
    EXPECT_EQ (list.getCursorRow(), 4);
    EXPECT_TRUE (recorder.clicks.empty()) << "moving does not choose";

    // Return reports the row under the cursor as a click, with value 100 + 4.
    list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_EQ (recorder.clicks.size(), 1u);
    EXPECT_EQ (recorder.clicks[0].second, 104);

    list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (recorder.deletes.size(), 1u);
    EXPECT_EQ (recorder.deletes[0].second, 104);

    // End goes to the last row and scrolls it into view; Delete on a row without a trash can does nothing.
    list.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (list.getCursorRow(), 19);
    // 480 - 120 = 360 puts the last row at the bottom of the 120-pixel view.
    EXPECT_EQ (scroller.getViewPositionY(), 480 - 120);
    // Row 19 is odd and has no trash can, so Delete reports nothing and the count stays at 1.
    list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (recorder.deletes.size(), 1u);

    list.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_EQ (scroller.getViewPositionY(), 0);
}

TEST_F (ListInViewport, KeysActOnTheClickedRowAfterTheListIsRebuilt)
{
    // Extends the recorder with rename reports so the F2 key can be checked as well.
    struct : ListRecorder
    {
        void renameClicked (int, int value) override { renames.push_back (value); }
        std::vector<int> renames;
    } keys;
    PMList rebuilt { 7, &keys };
    juce::Component holder; // in the window a viewport holds the list
    holder.setSize (150, 120);
    holder.addAndMakeVisible (rebuilt);

    // a click loads the preset and the lists follow the library: the rows are made anew,
    // the clicked one highlighted, and the keys must still act on it
    const auto fill = [&] (int highlighted)
    {
        rebuilt.clearItems();
        for (int i = 0; i < 6; ++i)
            rebuilt.addItem ("Row " + juce::String (i), 100 + i, true, i == highlighted);
        // The height is exactly six rows, so every row gets laid out.
        rebuilt.setBounds (0, 0, 150, 6 * PMList::rowHeight);
        rebuilt.layoutItems();
    };
    // -1 highlights no row, so this first build starts with nothing chosen.
    fill (-1);
    Mouse (*rebuilt.getItem (4)).click (10, 10);
    ASSERT_EQ (keys.clicks.size(), 1u);
    // The rebuild makes new rows with row 4 highlighted, and no cursor has been placed on them
    // yet.
    fill (4);
    ASSERT_EQ (rebuilt.getCursorRow(), -1);

    // With no cursor, F2 acts on the highlighted row and reports its value 104. keyPressed returns
    // true because the key was used.
    EXPECT_TRUE (rebuilt.keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    EXPECT_EQ (keys.renames, std::vector<int> { 104 });
    EXPECT_TRUE (rebuilt.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (keys.deletes.size(), 1u);
    EXPECT_EQ (keys.deletes[0].second, 104);
    // Acting through the keys leaves the cursor on the row that was acted on.
    EXPECT_EQ (rebuilt.getCursorRow(), 4);

    // with nothing highlighted the keys wait for the cursor (Down puts it on the first row)
    fill (-1);
    // With no highlight and no cursor, F2 finds no row and reports nothing.
    rebuilt.keyPressed (juce::KeyPress (juce::KeyPress::F2Key));
    EXPECT_EQ (keys.renames.size(), 1u);
    rebuilt.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (rebuilt.getCursorRow(), 0);
}

// An empty list draws only its grey placeholder text. A row added afterwards takes the full width
// and one row's height.
TEST (PMListTest, EmptyListPaintsEmptyInALegibleGrey)
{
    ListRecorder recorder;
    PMList list (1, &recorder);
    list.setBounds (0, 0, 168, 100);
    const auto image = render (list);

    // Light enough to read on the list's well (0xFF2B2B2B), and nothing else drawn.
    int light = 0, other = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Transparent pixels are skipped, so only what was drawn gets classed as light or
            // other.
            if (c.getAlpha() == 0)
                continue;
            // anti-aliased edges unpremultiply to nearly the same grey
            (c.getBrightness() > 0.45f && c.getSaturation() < 0.05f ? light : other)++;
        }
    // More than 10 light pixels show that text was drawn, and zero others show that nothing else
    // was.
    EXPECT_GT (light, 10);
    EXPECT_EQ (other, 0);

    list.addItem ("One", 0, false, false);
    list.layoutItems();
    // The single row spans the list's 168-pixel width at a height of 24.
    EXPECT_EQ (list.getItem (0)->getBounds(), juce::Rectangle<int> (0, 0, 168, 24));
}

//==============================================================================
TEST (ScrollerLookTest, DrawsTrackAndThumbAtTheOrigin)
{
    ScrollerLookAndFeel look;
    juce::ScrollBar bar (true);
    juce::Image image (juce::Image::ARGB, 4, 100, true);
    juce::Graphics g (image);
    // The arguments are x 10, y 10, width 4, height 100, vertical, thumb start 40, thumb size 20,
    // no hover and no press. The pixels checked sit at the image's origin all the same: y 20 shows
    // the track, and y 48 falls inside the thumb's span of 40 to 60.
    look.drawScrollbar (g, bar, 10, 10, 4, 100, true, 40, 20, false, false);

    EXPECT_EQ (image.getPixelAt (2, 20), juce::Colour (0xFF4E4E4E));
    EXPECT_EQ (image.getPixelAt (2, 48), juce::Colour (0xFFCCCCCC));
    // The track stops two units before the 100-pixel height, so y 99 stays transparent.
    EXPECT_EQ (image.getPixelAt (2, 99).getAlpha(), 0) << "two units short at the bottom";
}

//==============================================================================
using PresetManagerKeys = PresetManagerFixture;

TEST_F (PresetManagerKeys, NameDisplayOpensWithReturnAndStepsWithArrowKeys)
{
    auto& display = view().getNameDisplay();
    key (display, juce::KeyPress::rightKey);
    // Right loads the next preset, which here is Drawbars after the start-up Chorale.
    EXPECT_EQ (current().name, "Drawbars");
    key (display, juce::KeyPress::leftKey);
    key (display, juce::KeyPress::leftKey); // disabled at the first preset: nothing
    EXPECT_EQ (current().name, "Chorale");

    key (display, juce::KeyPress::returnKey);
    // Return opens the manager panel itself rather than stepping.
    EXPECT_TRUE (view().isOpen());
}

TEST_F (PresetManagerKeys, ListsLoadWithArrowsAndReturnAndEscapeClosesTopmostFirst)
{
    view().openManager();
    auto& presets = view().getPresetList();
    presets.focusGained (juce::Component::focusChangedByTabKey);
    key (presets, juce::KeyPress::downKey);
    key (presets, juce::KeyPress::downKey);
    // Arrow keys only move the cursor, and Return loads the preset under it. The new level is
    // checked to show that its sound arrived, not just its name.
    key (presets, juce::KeyPress::returnKey);
    EXPECT_EQ (current().name, "Gospel");
    EXPECT_NEAR (level(), 0.13f, 1e-6f);

    auto& categories = view().getCategoryList();
    categories.focusGained (juce::Component::focusChangedByTabKey);
    key (categories, juce::KeyPress::endKey);
    key (categories, juce::KeyPress::returnKey);
    // End then Return in the category list chooses the last category, shown as bank 3.
    EXPECT_EQ (view().getShownBank(), 3);

    // Delete key on a user preset asks; Escape answers "Cancel"; the next Escape closes the panel.
    presets.focusGained (juce::Component::focusChangedByTabKey);
    key (presets, juce::KeyPress::homeKey);
    key (presets, juce::KeyPress::deleteKey);
    // The delete dialogue is a child of the view only while it is asking.
    ASSERT_EQ (view().getDeleteDialogue().getParentComponent(), &view());
    // The first Escape goes to the open dialogue and cancels it. The file is kept and the panel
    // stays open.
    key (view(), juce::KeyPress::escapeKey);
    EXPECT_EQ (view().getDeleteDialogue().getParentComponent(), nullptr);
    EXPECT_TRUE (userPreset ("Mine").existsAsFile());
    EXPECT_TRUE (view().isOpen());

    // Return in the dialogue confirms.
    key (presets, juce::KeyPress::deleteKey);
    key (view().getDeleteDialogue(), juce::KeyPress::returnKey);
    EXPECT_FALSE (userPreset ("Mine").exists());

    key (view(), juce::KeyPress::escapeKey);
    EXPECT_FALSE (view().isOpen());
}

TEST_F (PresetManagerKeys, TheListsAreTabStopsAndTheirViewportsAreNot)
{
    // The lists' viewports would take the focus themselves (the framework's default),
    // stops with nothing to show for them: Tab goes to the lists inside.
    view().openManager();
    // The view's traverser supplies the Tab order over its open contents.
    auto traverser = view().createKeyboardFocusTraverser();
    ASSERT_NE (traverser, nullptr);
    const auto stops = traverser->getAllComponents (&view());
    EXPECT_FALSE (stops.empty());
    bool categories = false, presets = false;
    for (auto* c : stops)
    {
        EXPECT_EQ (dynamic_cast<juce::Viewport*> (c), nullptr) << "a viewport is a Tab stop";
        categories = categories || c == &view().getCategoryList();
        presets = presets || c == &view().getPresetList();
    }
    EXPECT_TRUE (categories && presets) << "both lists are Tab stops";
    view().closeManager();
}

TEST_F (PresetManagerKeys, ScreenReadersSeeNamesAndRoles)
{
    // Under Wine 8 this test crashed (JUCE's Windows accessibility runs on Wine's
    // incomplete UI Automation); it runs on Linux and is left to Windows itself there.
    if (runningUnderWine())
        GTEST_SKIP() << "crashes in Wine's UI Automation support; run it on Windows itself";

    // Makes a fresh handler for the component and reads its role.
    const auto roleOf = [] (auto& c) { return c.createAccessibilityHandler()->getRole(); };

    auto& display = view().getNameDisplay();
    auto displayHandler = display.createAccessibilityHandler();
    EXPECT_EQ (displayHandler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (display.getTitle(), "Preset");
    ASSERT_NE (displayHandler->getValueInterface(), nullptr);
    // The value the display reports to screen readers is the current preset's name.
    EXPECT_EQ (displayHandler->getValueInterface()->getCurrentValueAsString(), "Chorale");
    EXPECT_EQ (display.getNextButton().getTitle(), "Next preset");
    EXPECT_EQ (roleOf (display.getPreviousButton()), juce::AccessibilityRole::button);

    // The press action does what a click does.
    ASSERT_TRUE (displayHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (view().isOpen());

    EXPECT_EQ (roleOf (view()), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ (view().getTitle(), "Preset manager");
    EXPECT_EQ (roleOf (view().getPresetList()), juce::AccessibilityRole::list);
    EXPECT_EQ (view().getCategoryList().getTitle(), "Categories");
    // The background is marked ignored, so screen readers skip it.
    EXPECT_EQ (roleOf (view().getBackground()), juce::AccessibilityRole::ignored);

    auto& strip = view().getButtonStrip();
    EXPECT_EQ (strip.getSaveAsButton().getTitle(), "Save as...");
    EXPECT_EQ (strip.getExportButton().getTitle(), "Export...");

    auto& drawbars = presetRow ("Drawbars");
    auto rowHandler = drawbars.createAccessibilityHandler();
    EXPECT_EQ (rowHandler->getRole(), juce::AccessibilityRole::listItem);
    EXPECT_EQ (rowHandler->getTitle(), "Drawbars");
    EXPECT_FALSE (rowHandler->getCurrentState().isSelected());
    // The selected state follows the loaded preset: Chorale is selected and Drawbars is not, until
    // its press action loads it.
    EXPECT_TRUE (presetRow ("Chorale").createAccessibilityHandler()->getCurrentState().isSelected());
    ASSERT_TRUE (rowHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (current().name, "Drawbars");

    // Switching to User Presets makes the list show the user preset "Mine".
    click (categoryRow ("User Presets"));
    // The trash can's title names the preset it deletes.
    EXPECT_EQ (presetRow ("Mine").getDeleteButton().getTitle(), "Delete Mine");

    click (strip.getSaveAsButton());
    // Save as opens as a dialogue of its own, with a titled name field.
    EXPECT_EQ (roleOf (view().getSaveAsPanel()), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ (view().getSaveAsPanel().getNameField().getTitle(), "Preset name");
}

} // namespace
} // namespace corvane::test
