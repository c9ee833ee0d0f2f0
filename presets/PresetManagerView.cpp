/*
 * Draws and drives the preset manager panel: a framed plate with a category list and a preset
 * list, a button strip, a name display with previous and next buttons, and two overlays for
 * save-as and delete confirmation. It reads banks and the current entry directly from the library,
 * and passes loads, deletes, imports, exports and requests for the editor's data to its delegate.
 * shownBank records which bank's presets are listed. showBank rebuilds the preset list, and
 * showCurrent keeps the highlight and button states in line with library.current. Opening adds a
 * dimming background and the panel to the host component, and closing removes both.
 */
#include "PresetManagerView.h"

#include "resources/ImageStore.h"

#include <functional>

namespace corvane
{

//==============================================================================
PresetManagerView::Background::Background()
{
    // Takes clicks on itself but not on children, so any click outside the panel lands here.
    setInterceptsMouseClicks (true, false);
}

void PresetManagerView::Background::paint (juce::Graphics& g)
{
    // A translucent black layer dims the host behind the panel.
    g.fillAll (juce::Colour (0x99000000));
}

void PresetManagerView::Background::mouseDown (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->backgroundClicked();
}

std::unique_ptr<juce::AccessibilityHandler> PresetManagerView::Background::createAccessibilityHandler()
{
    // The ignored role keeps screen readers from announcing the dimming layer.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
}

//==============================================================================
PresetManagerView::PresetManagerView (PresetLibrary& lib, juce::Component& host, Delegate& d, const PresetDisplayStyle& style)
    : delegate (d), nameDisplay (style), library (lib), hostComponent (host)
{
    deleteDialogue.setDelegate (this);
    deleteDialogue.setParent (this);
    saveAsPanel.setDelegate (this);
    nameDisplay.setDelegate (this);
    background.setDelegate (this);
    buttonStrip.setDelegate (this);

    categoryLabel = loadImage ("pm_word_category");
    presetLabel = loadImage ("pm_word_preset");
    // Tiles are listed row by row from the top-left; paint indexes them as row * 3 + column.
    const char* tiles[] = { "top_left", "top", "top_right", "left", "centre", "right", "bottom_left", "bottom", "bottom_right" };
    for (size_t i = 0; i < frameImages.size(); ++i)
        frameImages[i] = loadImage (juce::String ("pm_frame_") + tiles[i]);

    categoryList.setTitle ("Categories");
    presetList.setTitle ("Presets");

    // The categories are built before the scrollers wrap the lists, so the first sizing sees real
    // items.
    rebuildCategories();
    categoryScroller.setList (&categoryList);
    presetScroller.setList (&presetList);
    addAndMakeVisible (categoryScroller);
    addAndMakeVisible (presetScroller);
    addAndMakeVisible (buttonStrip);

    // Starting at -1 makes the first showBank call count as a bank change, which highlights the
    // category and resets its scroll.
    shownBank = -1;
    // With no valid current entry, the preset list stays empty until a category is clicked.
    if (library.current.valid)
        showBank (library.current.bankIndex);

    showCurrent (library.current);

    setTitle ("Preset manager");
    // Tab moves among the panel's children while the panel itself never takes the focus.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);

    // As in the rest of the window, only the keyboard moves the keyboard focus: a click
    // on a scroll bar or an empty stretch of a list must not hand it (and its outline)
    // to the panel's first button.
    std::function<void (juce::Component&)> noFocusOnClick = [&noFocusOnClick] (juce::Component& c)
    {
        // The lambda captures its own std::function by reference so it can recurse into every
        // descendant.
        c.setMouseClickGrabsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            noFocusOnClick (*child);
    };
    // The overlays and the background are not always children of this panel, so each is walked on
    // its own.
    for (juce::Component* c : { static_cast<juce::Component*> (this), static_cast<juce::Component*> (&saveAsPanel),
                                static_cast<juce::Component*> (&deleteDialogue), static_cast<juce::Component*> (&background) })
        noFocusOnClick (*c);
    // The name field still takes the focus when clicked, to be typed into.
    saveAsPanel.getNameField().setMouseClickGrabsKeyboardFocus (true);
}

PresetManagerView::~PresetManagerView()
{
    // Off the window, without handing the focus around in a window that is going away.
    saveAsPanel.releasePayload();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // The background lives in the host rather than in this panel, so it needs its own removal.
    if (auto* parent = background.getParentComponent())
        parent->removeChildComponent (&background);
}

//==============================================================================
void PresetManagerView::resized()
{
    // After a 32-pixel allowance, categories get 40% of the width and presets 60%. For example, w
    // = 432 gives columns = 400, a category scroller 168 wide at x 19, and a preset scroller 214
    // wide at x 196.
    const float w = (float) getWidth(), h = (float) getHeight();
    const float columns = w - 32.0f;

    // The dimming layer always matches the host's full area.
    background.setBounds (hostComponent.getLocalBounds());
    buttonStrip.setBounds (23, 20, (int) (w - 45.0f), 24);
    categoryScroller.setBounds (19, 71, (int) (0.4f * columns + 8.0f), (int) (h - 91.0f));
    presetScroller.setBounds ((int) (0.4f * columns + 36.0f), 71, (int) (0.6f * columns - 26.0f), (int) (h - 91.0f));

    // Both overlays cover the plate inset by 13 pixels on every side.
    const juce::Rectangle<int> overlay (13, 13, (int) (w - 26.0f), (int) (h - 26.0f));
    saveAsPanel.setBounds (overlay);
    deleteDialogue.setBounds (overlay);
}

bool PresetManagerView::hitTest (int x, int y)
{
    // For example, with w = 300, clicks are accepted for x from 11 to 288; a panel smaller than 23
    // pixels in either direction accepts none.
    const int w = getWidth(), h = getHeight();
    // The 11-unit shadow margin lets clicks through to the plate behind, which closes.
    return w >= 23 && h >= 23 && x > 10 && x < w - 11 && y > 10 && y < h - 11;
}

void PresetManagerView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float columns = w - 32.0f;

    // A nine-slice frame: 16-pixel corners stay fixed while the edges and centre stretch to the
    // size.
    const float xs[] = { 0.0f, 16.0f, w - 16.0f, w };
    const float ys[] = { 0.0f, 16.0f, h - 16.0f, h };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const auto& tile = frameImages[(size_t) (row * 3 + column)];
            if (tile.isValid())
                g.drawImage (tile, { xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row] },
                             juce::RectanglePlacement::stretchToFit);
        }

    juce::Path header;
    // Only the top two corners of the header bar are rounded.
    header.addRoundedRectangle (12.0f, 12.0f, w - 24.0f, 40.0f, 2.0f, 2.0f, true, true, false, false);
    g.setColour (juce::Colour (0xFF141414));
    g.fillPath (header);

    if (categoryLabel.isValid())
        g.drawImage (categoryLabel, { 19.0f, 60.0f, 41.0f, 7.0f }, juce::RectanglePlacement::stretchToFit);
    if (presetLabel.isValid())
        g.drawImage (presetLabel, { 0.4f * columns + 36.0f, 60.0f, 30.0f, 7.0f }, juce::RectanglePlacement::stretchToFit);

    // The column backgrounds sit one pixel above their scrollers and are two pixels wider, leaving
    // a visible rim.
    g.setColour (juce::Colour (0xFF2B2B2B));
    g.fillRoundedRectangle (19.0f, 70.0f, 0.4f * columns + 10.0f, h - 91.0f, 2.0f);
    g.fillRoundedRectangle (0.4f * columns + 36.0f, 70.0f, 0.6f * columns - 24.0f, h - 91.0f, 2.0f);
}

bool PresetManagerView::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they carry on to other handlers.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape closes the topmost thing: an overlay, else the panel.
    if (deleteDialogue.getParentComponent() == this)
        deleteDialogue.buttonClicked (&deleteDialogue.getCancelButton());
    else if (saveAsPanel.getParentComponent() == this)
        saveAsPanel.buttonClicked (&saveAsPanel.getCancelButton());
    else
        closeManager();

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PresetManagerView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

//==============================================================================
void PresetManagerView::openManager()
{
    // Checked before any component is added, so a panel opened from the keyboard can move the
    // focus into its lists.
    const bool fromKeyboard = nameDisplay.hasKeyboardFocus (false);

    background.setBounds (0, 0, hostComponent.getWidth(), hostComponent.getHeight());
    background.setVisible (true);
    // The background is raised before the panel, so the panel ends up on top of the dimming layer.
    hostComponent.addAndMakeVisible (background);
    background.toFront (false);

    setVisible (true);
    hostComponent.addAndMakeVisible (this);
    toFront (false);

    if (fromKeyboard)
        focusLists();
}

void PresetManagerView::closeManager()
{
    // Includes focus held by any child, so closing from inside a list returns the focus to the
    // name display.
    const bool hadFocus = hasKeyboardFocus (true);

    saveAsPanel.releasePayload();
    // Both overlays are taken down with the panel, so the next open starts without them.
    removeChildComponent (&saveAsPanel);
    removeChildComponent (&deleteDialogue);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (auto* parent = background.getParentComponent())
        parent->removeChildComponent (&background);

    if (hadFocus && nameDisplay.isShowing())
        nameDisplay.grabKeyboardFocus();
}

void PresetManagerView::focusLists()
{
    // A component must be showing to take the keyboard focus.
    if (! isShowing())
        return;

    // Presets are preferred; the category list is the fallback when the shown bank is empty.
    if (presetList.getNumItems() > 0)
        presetList.grabKeyboardFocus();
    else
        categoryList.grabKeyboardFocus();
}

//==============================================================================
int PresetManagerView::presetCount (int bankIndex) const noexcept
{
    // Out-of-range banks, including -1, count as empty, which lets the step searches probe any
    // index.
    if (bankIndex < 0 || bankIndex >= bankCount())
        return 0;
    return (int) library.banks[(size_t) bankIndex].presets.size();
}

void PresetManagerView::rebuildCategories()
{
    categoryList.clearItems();

    for (int i = 0; i < bankCount(); ++i)
    {
        const auto& bank = library.banks[(size_t) i];
        // The item value is the bank's own index, and the highlight follows the current bank even
        // when the entry is invalid.
        categoryList.addItem (bank.name, bank.index, false, i == library.current.bankIndex);
    }

    categoryList.layoutItems();
}

void PresetManagerView::showBank (int a)
{
    // The old bank is remembered so that redrawing the same bank keeps the preset scroll position.
    const int startedWith = shownBank;

    if (a != shownBank)
    {
        categoryList.highlightValue (a);
        shownBank = a;
        categoryScroller.sizeList();
        categoryScroller.setViewPosition (0, 0);
    }

    const int previousY = presetScroller.getViewPositionY();
    presetList.clearItems();

    // An out-of-range bank still becomes shownBank but lists no presets.
    if (a >= 0 && a < bankCount())
    {
        const auto userRoot = library.userRoot();
        const auto& current = library.current;

        for (const auto& p : library.banks[(size_t) a].presets)
        {
            // Only presets lying directly in "User Presets" can be deleted here.
            const bool deletable = p.isUser && juce::File (p.path).getParentDirectory() == userRoot;
            const bool highlighted = current.valid && current.bankIndex == a && current.presetIndex == p.presetIndex;
            presetList.addItem (p.name, p.presetIndex, deletable, highlighted);
        }
    }

    showCurrent (library.current);

    presetScroller.sizeList();
    // For example, redrawing the shown bank after a delete keeps the view where it was, while
    // switching banks scrolls back to the top.
    presetScroller.setViewPosition (0, a == startedWith ? previousY : 0);
    presetList.layoutItems();
    presetList.repaint();
}

void PresetManagerView::showCurrent (const PresetEntry& entry)
{
    nameDisplay.setEntry (entry);
    nameDisplay.getPreviousButton().setButtonEnabled (canGoPrevious());
    nameDisplay.getNextButton().setButtonEnabled (canGoNext());
    // Save is enabled only for a valid user entry, so imported data cannot overwrite a file this
    // way.
    buttonStrip.getSaveButton().setButtonEnabled (entry.isUser && entry.valid);

    // The preset list marks the shown record when it lists it, and nothing else.
    if (entry.valid && entry.bankIndex == shownBank)
        presetList.highlightValue (entry.presetIndex);
    else
        presetList.clearHighlight();
}

void PresetManagerView::clearPresetHighlight()
{
    showCurrent (library.current);
    // Clears the highlight even when the current entry is valid and listed, which showCurrent
    // alone would mark.
    presetList.clearHighlight();
}

void PresetManagerView::presetsRescanned()
{
    // Indices held from before the scan are stale: a pending delete is dropped, the
    // save-as overlay writes to the user root bank as it is now.
    removeChildComponent (&deleteDialogue);
    saveAsPanel.setTargetBank (bankCount() - 1);

    rebuildCategories();

    // The bank is chosen before shownBank is reset; -1 forces showBank to treat it as a change.
    const int bank = library.current.valid ? library.current.bankIndex : shownBank;
    shownBank = -1;
    showBank (bank);

    // Both lists are scrolled to the top and laid out again, since their contents may have changed
    // completely.
    categoryScroller.sizeList();
    categoryScroller.setViewPosition (0, 0);
    presetScroller.sizeList();
    presetScroller.setViewPosition (0, 0);
    categoryList.layoutItems();
    presetList.layoutItems();
    showCurrent (library.current);
}

//==============================================================================
bool PresetManagerView::findNext (int& bank, int& preset) const
{
    // Moves forward within the bank, then to the first preset of the next non-empty bank. For
    // example, preset 4 of 5 in bank 2 steps to bank 3, preset 0, when bank 3 has presets; an
    // invalid entry has no next.
    const auto& c = library.current;
    if (! c.valid)
        return false;

    if (c.presetIndex + 1 < presetCount (c.bankIndex))
    {
        bank = c.bankIndex;
        preset = c.presetIndex + 1;
        return true;
    }

    for (int b = c.bankIndex + 1; b < bankCount(); ++b)
        if (presetCount (b) > 0)
        {
            bank = b;
            preset = 0;
            return true;
        }

    return false;
}

bool PresetManagerView::findPrevious (int& bank, int& preset) const
{
    const auto& c = library.current;
    if (! c.valid)
        return false;

    if (c.presetIndex > 0)
    {
        bank = c.bankIndex;
        // Clamping copes with a stale index: presetIndex 7 in a bank that now holds 5 presets
        // gives preset 4.
        preset = juce::jmin (c.presetIndex, presetCount (c.bankIndex)) - 1;
        return preset >= 0;
    }

    // Clamping starts the search at the last existing bank when the current index lies beyond the
    // list, and empty banks are skipped.
    for (int b = juce::jmin (c.bankIndex, bankCount()) - 1; b >= 0; --b)
        if (presetCount (b) > 0)
        {
            bank = b;
            preset = presetCount (b) - 1;
            return true;
        }

    return false;
}

bool PresetManagerView::canGoNext()
{
    int b = 0, p = 0;
    // Used by showCurrent to enable or disable the next button.
    return findNext (b, p);
}

bool PresetManagerView::canGoPrevious()
{
    int b = 0, p = 0;
    return findPrevious (b, p);
}

void PresetManagerView::nextPreset()
{
    int b = 0, p = 0;
    if (findNext (b, p))
        stepTo (b, p);
}

void PresetManagerView::previousPreset()
{
    int b = 0, p = 0;
    if (findPrevious (b, p))
        stepTo (b, p);
}

void PresetManagerView::stepTo (int bank, int preset)
{
    // When the library rejects the indices, nothing changes.
    if (! library.setCurrent (bank, preset))
        return;

    // The list switches first, so the load below is given the new bank through shownBank.
    if (library.current.bankIndex != shownBank)
        showBank (library.current.bankIndex);

    if (delegate.loadPreset (shownBank, library.current.presetIndex))
        showCurrent (library.current);
}

//==============================================================================
void PresetManagerView::itemClicked (int listId, int value)
{
    if (listId == categoryListId)
    {
        // showBank resets the category scroll on a change, so the position is saved and restored
        // to keep the clicked row in place.
        const int y = categoryScroller.getViewPositionY();
        showBank (value);
        categoryScroller.setViewPosition (0, y);
        return;
    }

    if (listId != presetListId)
        return;

    // The library's current entry changes only when the load succeeds.
    if (delegate.loadPreset (shownBank, value))
        library.setCurrent (shownBank, value);

    // On a failed load this takes the list's highlight back to what is really current.
    showCurrent (library.current);
}

void PresetManagerView::deleteClicked (int listId, int value)
{
    if (listId != presetListId)
        return;

    juce::String name;
    // An out-of-range value leaves the message empty.
    if (value >= 0 && value < presetCount (shownBank))
        name = library.banks[(size_t) shownBank].presets[(size_t) value].name;

    // The bank and index travel with the dialogue and come back in dialogueAnswered.
    deleteDialogue.setRequest (shownBank, value);
    deleteDialogue.setTitleText ("Delete preset?");
    deleteDialogue.setMessageText (name);
    deleteDialogue.setVisible (true);
    addAndMakeVisible (deleteDialogue);
    deleteDialogue.toFront (false);

    if (deleteDialogue.isShowing())
        deleteDialogue.grabKeyboardFocus();
}

void PresetManagerView::dialogueAnswered (int, bool confirmed, int bankIndex, int presetIndex)
{
    // The delegate checks that the bank is a user bank; either answer returns the focus to the
    // lists.
    if (confirmed)
        delegate.deletePreset (bankIndex, presetIndex);

    focusLists();
}

//==============================================================================
void PresetManagerView::saveAsClicked()
{
    // The editor's data is captured when the panel opens, so later edits are not included in this
    // save.
    saveAsPanel.setPayload (delegate.getPresetData());
    // The target is the last bank, the user root bank.
    saveAsPanel.setTargetBank (bankCount() - 1);
    saveAsPanel.setPresetName (library.current.name);
    saveAsPanel.setBounds (13, 13, getWidth() - 26, getHeight() - 26);
    saveAsPanel.setVisible (true);
    addAndMakeVisible (saveAsPanel);
    saveAsPanel.toFront (false);
    saveAsPanel.focusNameField();
}

void PresetManagerView::saveClicked()
{
    const auto current = library.current;
    if (! (current.valid && current.isUser))
        return;

    // Written over the preset's own file, so a name with dots in it or a preset in a
    // user sub-folder is saved where it was read from; the name rule is only the
    // fallback for a file that has gone since the scan.
    if (auto payload = delegate.getPresetData())
        if (! library.replacePreset (*payload, current))
            library.savePreset (*payload, current.name, current.bankIndex);
}

void PresetManagerView::loadClicked()
{
    delegate.importPreset();
}

void PresetManagerView::exportClicked()
{
    delegate.exportPreset();
}

bool PresetManagerView::presetExists (int bankIndex, const juce::String& name)
{
    if (bankIndex >= 0 && bankIndex < bankCount())
        for (const auto& p : library.banks[(size_t) bankIndex].presets)
            if (p.name == name)
                return true;

    // Different names can clean to one file name ("a/b" and "a:b" both give "a-b"):
    // whatever file the save would replace counts as existing.
    return library.userPresetFileFor (name).existsAsFile();
}

void PresetManagerView::saveAsCancelled()
{
    removeChildComponent (&saveAsPanel);
    focusLists();
}

void PresetManagerView::saveAsConfirmed (int bankIndex, const juce::String& name, std::unique_ptr<juce::MemoryBlock> payload)
{
    // A null payload writes nothing, but the panel still closes.
    if (payload != nullptr)
        library.savePreset (*payload, name, bankIndex);

    removeChildComponent (&saveAsPanel);
    // Shows the target bank so the new preset appears; if that bank is already shown, its scroll
    // position is kept.
    showBank (bankIndex);
    focusLists();
}

} // namespace corvane
