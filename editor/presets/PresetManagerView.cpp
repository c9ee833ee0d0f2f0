/*
 * Runs the preset manager: a framed panel with a translucent background behind it, both added to
 * the host component while open. The panel shows a category list of banks and a preset list, which
 * holds either the shown bank or the search matches from every bank. Clicks in the lists, the
 * rename field, the delete and replace dialogue, the save-as overlay and the button strip all come
 * back through delegate callbacks. The callbacks share shownBank, searchResults and the rename
 * record. A file rescan makes any bank or preset index held from before it stale, so pending
 * dialogues are dropped and the lists are rebuilt. A snapshot of the last loaded or saved sound
 * drives the modified mark on the name display.
 */
#include "PresetManagerView.h"

#include "PMTypefaces.h"
#include "presets/PresetTrash.h"
#include "resources/ImageStore.h"
#include "editor/widgets/MenuFocus.h"

#include <functional>

namespace corvane
{

//==============================================================================
PresetManagerView::Background::Background()
{
    // Only the background itself takes clicks, not its children, so a click anywhere outside the
    // panel reaches mouseDown below.
    setInterceptsMouseClicks (true, false);
}

void PresetManagerView::Background::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x99000000));
}

// The view registers itself as this delegate in its constructor, so the click is handled by
// PresetManagerView.
void PresetManagerView::Background::mouseDown (const juce::MouseEvent&)
{
    if (delegate != nullptr)
        delegate->backgroundClicked();
}

// The shade has no role, so assistive technology skips it and goes straight to the dialog window.
std::unique_ptr<juce::AccessibilityHandler> PresetManagerView::Background::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
}

//==============================================================================
/** The rename field's listener: Return renames, Escape or leaving the field cancels. */
class PresetManagerView::RenameListener : public juce::TextEditor::Listener
{
public:
    explicit RenameListener (PresetManagerView& v) : view (v) {}
    // commitRename clears the rename record and removes the field before doing anything else, so
    // the focus-lost callback that follows finds isRenaming false.
    void textEditorReturnKeyPressed (juce::TextEditor& e) override { view.commitRename (e.getText()); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { view.cancelRename(); }
    void textEditorFocusLost (juce::TextEditor&) override
    {
        // After Return the field is already gone; a click elsewhere cancels.
        if (view.isRenaming())
            view.cancelRename();
    }

private:
    // The view owns this listener through renameListener and detaches it in its destructor, so the
    // reference never outlives the view.
    PresetManagerView& view;
};

//==============================================================================
PresetManagerView::PresetManagerView (PresetLibrary& lib, juce::Component& host, Delegate& d, const PresetDisplayStyle& style)
    : delegate (d), nameDisplay (style), library (lib), hostComponent (host)
{
    // Every sub-part reports back to this view through its delegate interface.
    deleteDialogue.setDelegate (this);
    deleteDialogue.setParent (this);
    saveAsPanel.setDelegate (this);
    nameDisplay.setDelegate (this);
    background.setDelegate (this);
    buttonStrip.setDelegate (this);

    categoryLabel = loadImage ("pm_word_category");
    presetLabel = loadImage ("pm_word_preset");
    // The names run row by row from top left to bottom right, matching paint's row * 3 + column
    // lookup (row 1, column 2 gives index 5, "right"). The loop relies on frameImages having one
    // slot per name.
    const char* tiles[] = { "top_left", "top", "top_right", "left", "centre", "right", "bottom_left", "bottom", "bottom_right" };
    for (size_t i = 0; i < frameImages.size(); ++i)
        frameImages[i] = loadImage (juce::String ("pm_frame_") + tiles[i]);

    categoryList.setTitle ("Categories");
    presetList.setTitle ("Presets");

    // Each edit re-runs setSearchText with the field's own text, so its guard skips setting the
    // text again.
    searchField.onTextChange = [this] { setSearchText (searchField.getText()); };
    searchField.onReturnKey = [this]
    {
        // Return loads match 0 through the same path as a click. With no matches, or outside a
        // search where showBank has emptied searchResults, it does nothing.
        if (! searchResults.empty())
            itemClicked (presetListId, 0);
    };
    searchField.onDownKey = [this] { focusLists (true); };
    // Escape in an empty search field closes the whole panel as a keyboard action, so the focus
    // goes back to the name display.
    searchField.onEscapeWhenEmpty = [this] { closeManager (true); };
    addAndMakeVisible (searchField);

    // The listener is heap-held so the destructor can detach it from renameField before either is
    // destroyed.
    renameListener = std::make_unique<RenameListener> (*this);
    renameField.addListener (renameListener.get());
    renameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFEEEEEE));
    renameField.setColour (juce::TextEditor::textColourId, juce::Colour (0xFF1E1E1E));
    // The name starts selected: dark text on a light fill (see PMTextInput).
    renameField.setColour (juce::TextEditor::highlightColourId, juce::Colour (PMTextInput::selectionColour));
    renameField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (PMTextInput::selectedTextColour));
    renameField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFF1E1E1E));
    renameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFF8FC7FF));
    renameField.setFont (PMTypefaces::list (13.0f));
    renameField.setMultiLine (false);
    renameField.setReturnKeyStartsNewLine (false);
    renameField.setIndents (4, 4);
    renameField.setTitle ("New preset name");

    // The message starts as a hidden child; showMessage moves it between the panel and the preset
    // bar.
    addChildComponent (message);

    rebuildCategories();
    categoryScroller.setList (&categoryList);
    presetScroller.setList (&presetList);
    addAndMakeVisible (categoryScroller);
    addAndMakeVisible (presetScroller);
    addAndMakeVisible (buttonStrip);

    // With shownBank at -1, showBank treats the current bank as a change and highlights its
    // category. With no valid current preset no bank is shown and the preset list stays empty.
    shownBank = -1;
    if (library.current.valid)
        showBank (library.current.bankIndex);

    // Sets the bar's name and enables previous, next and Save for the current record.
    showCurrent (library.current);

    setTitle ("Preset manager");
    // Tab cycles only inside the panel; the panel itself never holds the focus, its lists and
    // fields do.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (false);

    // As in the rest of the window, only the keyboard moves the keyboard focus: a click
    // on a scroll bar or an empty stretch of a list must not hand it (and its outline)
    // to the panel's first button.
    std::function<void (juce::Component&)> noFocusOnClick = [&noFocusOnClick] (juce::Component& c)
    {
        c.setMouseClickGrabsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            noFocusOnClick (*child);
    };
    // The walk covers only the children present now. The save-as panel, the delete dialogue and
    // the background are not children of this view, so they are walked explicitly. The rename
    // field is added later, so it is set by hand below.
    for (juce::Component* c : { static_cast<juce::Component*> (this), static_cast<juce::Component*> (&saveAsPanel),
                                static_cast<juce::Component*> (&deleteDialogue), static_cast<juce::Component*> (&background) })
        noFocusOnClick (*c);
    // The text fields still take the focus when clicked, to be typed into.
    saveAsPanel.getNameField().setMouseClickGrabsKeyboardFocus (true);
    searchField.setMouseClickGrabsKeyboardFocus (true);
    renameField.setMouseClickGrabsKeyboardFocus (true);
}

PresetManagerView::~PresetManagerView()
{
    // Off the window, without handing the focus around in a window that is going away.
    saveAsPanel.releasePayload();
    // Detached while renameListener is still alive, since members are destroyed after this body
    // runs.
    renameField.removeListener (renameListener.get());
    // The message may sit in the preset bar rather than in this view, so it is taken from
    // whichever parent holds it.
    if (auto* parent = message.getParentComponent())
        parent->removeChildComponent (&message);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // The background lives in the host component, not in this view, so it needs its own removal.
    if (auto* parent = background.getParentComponent())
        parent->removeChildComponent (&background);
}

//==============================================================================
void PresetManagerView::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The lists split the width left after 32 units of margin 40/60. For example, w = 432 gives
    // columns = 400: the category list spans x 19 to 187 (width 168) and the preset list spans x
    // 196 to 410 (width 214).
    const float columns = w - 32.0f;

    background.setBounds (hostComponent.getLocalBounds());
    buttonStrip.setBounds (23, 20, (int) (w - 45.0f), 24);
    searchField.setBounds (19, 57, (int) (w - 38.0f), 20);
    // searchBand pushes both lists down below the search field, and their height shrinks by the
    // same amount.
    categoryScroller.setBounds (19, 71 + searchBand, (int) (0.4f * columns + 8.0f), (int) (h - 91.0f) - searchBand);
    presetScroller.setBounds ((int) (0.4f * columns + 36.0f), 71 + searchBand, (int) (0.6f * columns - 26.0f), (int) (h - 91.0f) - searchBand);
    // The message is placed here only while it lives in the panel; over the preset bar,
    // showMessage positions it.
    if (message.getParentComponent() == this)
        message.setBounds (23, (int) h - 20 - 46, (int) w - 46, 42);

    // Both overlays cover the panel inside a 13-unit inset, the same rectangle saveAsClicked uses.
    const juce::Rectangle<int> overlay (13, 13, (int) (w - 26.0f), (int) (h - 26.0f));
    saveAsPanel.setBounds (overlay);
    deleteDialogue.setBounds (overlay);
}

bool PresetManagerView::hitTest (int x, int y)
{
    // For example, with w = 400 only x from 11 to 388 hits. A panel under 23 units in either
    // direction takes no clicks at all.
    const int w = getWidth(), h = getHeight();
    // The 11-unit shadow margin lets clicks through to the plate behind, which closes.
    return w >= 23 && h >= 23 && x > 10 && x < w - 11 && y > 10 && y < h - 11;
}

void PresetManagerView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float columns = w - 32.0f;

    // A nine-slice frame: 16-unit corners keep their size, the edges stretch along one axis and
    // the centre stretches both ways. A missing tile is simply left out.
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
    // Only the two top corners are rounded, so the header sits flush on the body below it.
    header.addRoundedRectangle (12.0f, 12.0f, w - 24.0f, 40.0f, 2.0f, 2.0f, true, true, false, false);
    g.setColour (juce::Colour (0xFF141414));
    g.fillPath (header);

    const float band = (float) searchBand;
    if (categoryLabel.isValid())
        g.drawImage (categoryLabel, { 19.0f, 60.0f + band, 41.0f, 7.0f }, juce::RectanglePlacement::stretchToFit);
    if (presetLabel.isValid())
        g.drawImage (presetLabel, { 0.4f * columns + 36.0f, 60.0f + band, 30.0f, 7.0f }, juce::RectanglePlacement::stretchToFit);

    // Each list's backing plate starts one unit above its scroller and is two units wider,
    // matching the bounds set in resized.
    g.setColour (juce::Colour (0xFF2B2B2B));
    g.fillRoundedRectangle (19.0f, 70.0f + band, 0.4f * columns + 10.0f, h - 91.0f - band, 2.0f);
    g.fillRoundedRectangle (0.4f * columns + 36.0f, 70.0f + band, 0.6f * columns - 24.0f, h - 91.0f - band, 2.0f);
}

bool PresetManagerView::keyPressed (const juce::KeyPress& key)
{
    // Every other key returns false and goes on to the parent.
    if (key != juce::KeyPress::escapeKey)
        return false;

    // Escape closes the topmost thing: an overlay, the rename field, the search, else the panel.
    if (deleteDialogue.getParentComponent() == this)
        deleteDialogue.buttonClicked (&deleteDialogue.getCancelButton());
    else if (saveAsPanel.getParentComponent() == this)
        saveAsPanel.buttonClicked (&saveAsPanel.getCancelButton());
    else if (isRenaming())
        cancelRename();
    else if (searchField.getText().isNotEmpty())
        searchField.setText ({}, true);
    else
        closeManager (true);

    // Each overlay is cancelled as if its Cancel button were clicked. Clearing the search sends a
    // change notification, so onTextChange runs setSearchText and the list goes back to the bank.
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PresetManagerView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}

//==============================================================================
void PresetManagerView::openManager()
{
    // Read before the panel takes the focus, because it decides whether the list shows its
    // keyboard cursor.
    const bool fromKeyboard = nameDisplay.hasKeyboardFocus (false);

    // Files may have been added, removed or changed since the panel was last open.
    rescanFolders();

    // The background is stacked first and the panel then brought in front of it, so the shade
    // covers the host but not the panel.
    background.setBounds (0, 0, hostComponent.getWidth(), hostComponent.getHeight());
    background.setVisible (true);
    hostComponent.addAndMakeVisible (background);
    background.toFront (false);

    setVisible (true);
    hostComponent.addAndMakeVisible (this);
    toFront (false);

    // A message shown over the preset bar moves into the panel.
    if (message.isVisible())
        showMessage (message.getText(), message.getKind());

    // However it was opened, the keys work at once; the outline shows for keyboard users.
    focusLists (fromKeyboard);
}

void PresetManagerView::closeManager (bool fromKeyboard)
{
    // Read before anything is removed, while the focus may still be inside the panel.
    const bool hadFocus = hasKeyboardFocus (true);

    cancelRename();
    saveAsPanel.releasePayload();
    removeChildComponent (&saveAsPanel);
    removeChildComponent (&deleteDialogue);
    message.hide();

    // After a mouse close, the focus is released first so the departing panel does not pass it to
    // some other component.
    if (hadFocus && ! fromKeyboard)
        giveAwayKeyboardFocus();

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (auto* parent = background.getParentComponent())
        parent->removeChildComponent (&background);

    // After a keyboard close, the name display takes the focus so keyboard users keep their place.
    if (hadFocus && fromKeyboard && nameDisplay.isShowing())
        nameDisplay.grabKeyboardFocus();
}

void PresetManagerView::focusLists (bool fromKeyboard)
{
    // Before the panel is on screen the lists cannot take the focus, so the call does nothing.
    if (! isShowing())
        return;

    // The preset list is preferred; when it has no rows, such as an empty bank or no matches, the
    // category list takes the focus instead.
    auto& list = presetList.getNumItems() > 0 ? presetList : categoryList;
    list.setCursorShown (fromKeyboard);
    list.grabKeyboardFocus();
}

void PresetManagerView::showMessage (const juce::String& text, PMMessage::Kind kind)
{
    // In the panel while it is open, else just above the preset bar.
    if (isOpen())
    {
        addChildComponent (message);
        // The same bounds resized uses while the message is in the panel.
        message.setBounds (23, getHeight() - 20 - 46, getWidth() - 46, 42);
    }
    else if (auto* bar = nameDisplay.getParentComponent())
    {
        bar->addChildComponent (message);
        const auto b = nameDisplay.getBounds();
        // 42 units tall and ending 4 units above the name display. If the display has no parent
        // the message keeps its old place.
        message.setBounds (b.getX(), b.getY() - 46, b.getWidth(), 42);
    }

    message.show (text, kind);
}

void PresetManagerView::rescanFolders()
{
    // The folder is remembered rather than the index, because a rescan can shift indices. For
    // example, if a new folder is listed before "Pads", index 3 becomes index 4, and the loop
    // below finds it by folder.
    const auto shownFolder = library.bankFolder (shownBank);
    // Scroll positions are kept: the category list's only when the bank count is unchanged, the
    // preset list's only when the same folder is shown again.
    const int categoryY = categoryScroller.getViewPositionY(), presetY = presetScroller.getViewPositionY();
    const auto before = library.banks.size();

    library.rescanKeepingCurrent();

    // Indices held from before the scan are stale.
    cancelRename();
    removeChildComponent (&deleteDialogue);
    // The save-as overlay is retargeted to the last bank as it is after the scan.
    saveAsPanel.setTargetBank (bankCount() - 1);

    rebuildCategories();
    int bank = -1;
    for (int b = 0; b < bankCount(); ++b)
        if (library.bankFolder (b) == shownFolder)
            bank = b;
    // If the shown folder is gone, the current preset's bank is shown instead, or no bank at all.
    if (bank < 0)
        bank = library.current.valid ? library.current.bankIndex : -1;

    // Forces showBank to rehighlight the category even when the index is unchanged. showBank also
    // resets both scroll positions, which are restored below.
    shownBank = -1;
    showBank (bank);
    categoryScroller.sizeList();
    categoryList.layoutItems();

    if (library.banks.size() == before)
        categoryScroller.setViewPosition (0, categoryY);
    if (library.bankFolder (bank) == shownFolder)
        presetScroller.setViewPosition (0, presetY);

    if (isSearching())
        setSearchText (searchField.getText());
    updateModifiedMark();
}

//==============================================================================
void PresetManagerView::rememberLoadedSound()
{
    // This snapshot and its path key are the reference updateModifiedMark compares the live sound
    // with.
    loadedSound = delegate.getPresetData();
    loadedSoundKey = library.current.valid ? library.current.path : juce::String();
    nameDisplay.setModified (false);
}

void PresetManagerView::updateModifiedMark()
{
    const auto& current = library.current;
    const auto key = current.valid ? current.path : juce::String();

    // Made current some other way (a host restore, another window): compare with its file.
    if (key != loadedSoundKey)
    {
        // The reference is reloaded from the current preset's file. If that load fails the pointer
        // is null and the mark stays off.
        loadedSound = current.valid ? library.loadPresetPayload (current.bankIndex, current.presetIndex) : nullptr;
        loadedSoundKey = key;
    }

    bool modified = false;
    // With no reference, no valid current preset or no live data, the sound counts as unmodified.
    if (loadedSound != nullptr && current.valid)
        if (auto now = delegate.getPresetData())
            modified = ! PresetFile::sameSound (*now, *loadedSound);

    nameDisplay.setModified (modified);
}

//==============================================================================
//==============================================================================
int PresetManagerView::presetCount (int bankIndex) const noexcept
{
    // Out-of-range banks, -1 included, count as empty, so the stepping and row lookups can pass
    // any index.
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
        // The row value is bank.index, which showBank then uses as a position in library.banks, so
        // each bank's index must equal its position.
        categoryList.addItem (bank.name, bank.index, false, i == library.current.bankIndex);
    }

    categoryList.layoutItems();
}

void PresetManagerView::showBank (int a)
{
    // Re-showing the same bank, as renameNow does, keeps the preset list's scroll; a different
    // bank starts at the top.
    const int startedWith = shownBank;

    // A bank shown ends a search.
    searchResults.clear();
    // Cleared without notification so setSearchText is not re-entered from here.
    if (searchField.getText().isNotEmpty())
        searchField.setText ({}, false);

    // Showing a new bank resets the category scroll; itemClicked and rescanFolders save and
    // restore it themselves.
    if (a != shownBank)
    {
        categoryList.highlightValue (a);
        shownBank = a;
        categoryScroller.sizeList();
        categoryScroller.setViewPosition (0, 0);
    }

    const int previousY = presetScroller.getViewPositionY();
    presetList.clearItems();
    // Shown when the bank has no presets or no bank is shown (a = -1).
    presetList.setEmptyText ("[EMPTY]");

    if (a >= 0 && a < bankCount())
    {
        const auto userRoot = library.userRoot();
        const auto& current = library.current;

        for (const auto& p : library.banks[(size_t) a].presets)
        {
            // Only presets lying directly in "User Presets" can be deleted here.
            const bool deletable = p.isUser && juce::File (p.path).getParentDirectory() == userRoot;
            // The row value is the preset's presetIndex, which showCurrent and presetForRow treat
            // as the row.
            const bool highlighted = current.valid && current.bankIndex == a && current.presetIndex == p.presetIndex;
            presetList.addItem (p.name, p.presetIndex, deletable, highlighted);
        }
    }

    showCurrent (library.current);

    presetScroller.sizeList();
    presetScroller.setViewPosition (0, a == startedWith ? previousY : 0);
    presetList.layoutItems();
    presetList.repaint();
}

void PresetManagerView::showCurrent (const PresetEntry& entry)
{
    nameDisplay.setEntry (entry);
    nameDisplay.getPreviousButton().setButtonEnabled (canGoPrevious());
    nameDisplay.getNextButton().setButtonEnabled (canGoNext());
    // Factory presets are never saved over. A user preset is saved in place only while
    // its file is the one listed; otherwise Save asks for a name, as Save as does.
    buttonStrip.getSaveButton().setButtonEnabled (entry.isUser);

    // The preset list marks the shown record when it lists it, and nothing else.
    int row = -1;
    // While searching, the highlight goes to the match's row. For example, with matches
    // [(0,2),(3,1)] and current bank 3, preset 1, row 1 is marked.
    if (entry.valid && ! searchResults.empty())
    {
        for (size_t i = 0; i < searchResults.size(); ++i)
            if (searchResults[i] == std::make_pair ((int) entry.bankIndex, (int) entry.presetIndex))
                row = (int) i;
    }
    else if (entry.valid && entry.bankIndex == shownBank && searchField.getText().trim().isEmpty())
    {
        // Outside a search, the row is the preset's index, but only while its bank is the one
        // shown.
        row = entry.presetIndex;
    }

    if (row >= 0)
        presetList.highlightValue (row);
    else
        presetList.clearHighlight();
}

void PresetManagerView::clearPresetHighlight()
{
    // Updates the bar and the buttons, then removes the list highlight whatever showCurrent chose.
    showCurrent (library.current);
    presetList.clearHighlight();
}

void PresetManagerView::presetsRescanned()
{
    // Indices held from before the scan are stale: a pending delete is dropped, the
    // save-as overlay writes to the user root bank as it is now.
    removeChildComponent (&deleteDialogue);
    // Unlike rescanFolders, this prefers the current preset's bank and puts both lists back at the
    // top.
    saveAsPanel.setTargetBank (bankCount() - 1);

    rebuildCategories();

    const int bank = library.current.valid ? library.current.bankIndex : shownBank;
    shownBank = -1;
    showBank (bank);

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
    const auto& c = library.current;
    if (! c.valid)
        return false;

    // For example, at bank 1, preset 4 of 5, there is no preset 5, so the loop below looks from
    // bank 2 on. Empty banks are skipped, so an empty bank 2 leads to bank 3, preset 0.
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

    // At the last preset of the last non-empty bank there is nothing further.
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
        // Clamped in case the bank shrank since the record was set. For example, preset 7 in a
        // bank now holding 3 gives preset 2. A bank now empty gives -1, so this returns false
        // without trying earlier banks.
        preset = juce::jmin (c.presetIndex, presetCount (c.bankIndex)) - 1;
        return preset >= 0;
    }

    // The bank index is clamped the same way in case banks were removed.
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
    // The found position is discarded; only whether one exists matters for the button state.
    int b = 0, p = 0;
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
    // The record moves only once the preset has loaded: a failed step keeps both the
    // sound and the name as they were.
    if (! delegate.loadPreset (bank, preset) || ! library.setCurrent (bank, preset))
        return;

    // During a search the list stays on the matches, and showCurrent marks the match row if the
    // new preset is listed.
    if (library.current.bankIndex != shownBank && ! isSearching())
        showBank (library.current.bankIndex);

    showCurrent (library.current);
    rememberLoadedSound();
}

//==============================================================================
bool PresetManagerView::presetForRow (int value, int& bank, int& preset) const
{
    // While searching, a row is an index into searchResults; otherwise it is a preset index in
    // shownBank. With shownBank at -1 the count is 0 and every row fails.
    if (isSearching())
    {
        if (! juce::isPositiveAndBelow (value, (int) searchResults.size()))
            return false;
        bank = searchResults[(size_t) value].first;
        preset = searchResults[(size_t) value].second;
        return true;
    }

    bank = shownBank;
    preset = value;
    return juce::isPositiveAndBelow (value, presetCount (shownBank));
}

void PresetManagerView::setSearchText (const juce::String& text)
{
    // Set without notification so onTextChange does not call back in here.
    if (searchField.getText() != text)
        searchField.setText (text, false);

    // Text of only spaces counts as empty.
    if (text.trim().isEmpty())
    {
        // Back to the bank the list showed before the search.
        const int bank = shownBank;
        // Forces showBank to rehighlight the bank's category, which refillSearchResults cleared.
        shownBank = -1;
        showBank (bank);
        return;
    }

    refillSearchResults();
}

void PresetManagerView::refillSearchResults()
{
    const auto text = searchField.getText().trim();
    searchResults.clear();

    // A case-insensitive substring match over every bank. The trimmed text is never empty here,
    // because setSearchText returns first.
    for (const auto& bank : library.banks)
        for (const auto& p : bank.presets)
            if (p.name.containsIgnoreCase (text))
                searchResults.emplace_back (bank.index, p.presetIndex);

    // The matches of every bank, each named with its bank; no bank is the shown one.
    categoryList.clearHighlight();
    presetList.clearItems();
    presetList.setEmptyText ("No presets match");
    const auto userRoot = library.userRoot();
    for (size_t i = 0; i < searchResults.size(); ++i)
    {
        // The pairs hold bank.index and presetIndex, used here as positions, so both must equal
        // their positions in the library.
        const auto& bank = library.banks[(size_t) searchResults[i].first];
        const auto& p = bank.presets[(size_t) searchResults[i].second];
        const bool deletable = p.isUser && juce::File (p.path).getParentDirectory() == userRoot;
        // Each row's value is its match index, which presetForRow maps back to a bank and preset.
        presetList.addItem (p.name + "  (" + bank.name + ")", (int) i, deletable, false);
    }

    showCurrent (library.current);
    presetScroller.sizeList();
    presetScroller.setViewPosition (0, 0);
    presetList.layoutItems();
    presetList.repaint();
}

void PresetManagerView::itemClicked (int listId, int value)
{
    if (listId == categoryListId)
    {
        // showBank resets the category scroll; it is restored so the clicked row stays where it
        // was.
        const int y = categoryScroller.getViewPositionY();
        if (isSearching())
            shownBank = -1; // the list holds matches: fill it with the bank, whichever it is
        showBank (value);
        categoryScroller.setViewPosition (0, y);
        return;
    }

    int bank = 0, preset = 0;
    if (listId != presetListId || ! presetForRow (value, bank, preset))
        return;

    // The snapshot is taken only when both the load and the record update succeed.
    if (delegate.loadPreset (bank, preset) && library.setCurrent (bank, preset))
        rememberLoadedSound();

    // On a failed load this takes the list's highlight back to what is really current.
    showCurrent (library.current);
}

void PresetManagerView::deleteClicked (int listId, int value)
{
    int bank = 0, preset = 0;
    if (listId != presetListId || ! presetForRow (value, bank, preset))
        return;

    askToDelete (bank, preset);
}

void PresetManagerView::askToDelete (int bank, int preset)
{
    // Checked again because the indices may have gone stale since the row was listed.
    if (! juce::isPositiveAndBelow (preset, presetCount (bank)))
        return;

    const auto name = library.banks[(size_t) bank].presets[(size_t) preset].name;
    // The dialogue kind decides, in dialogueAnswered, whether the delete moves the file to the
    // trash or deletes it for good.
    if (PresetTrash::isAvailable())
        showConfirmation (PMModalDialogue::deleteQuestion, "Move \"" + name + "\" to the trash?",
                          "You can get it back from the trash.", bank, preset);
    else
        showConfirmation (PMModalDialogue::deleteForGoodQuestion, "Delete \"" + name + "\" for good?",
                          "There is no trash here: the file will be deleted for good.", bank, preset);
}

void PresetManagerView::showConfirmation (int kind, const juce::String& title, const juce::String& text, int bank, int preset)
{
    deleteDialogue.setKind (kind);
    // The bank and preset ride with the dialogue and come back unchanged in dialogueAnswered.
    deleteDialogue.setRequest (bank, preset);
    deleteDialogue.setTitleText (title);
    deleteDialogue.setMessageText (text);
    deleteDialogue.setVisible (true);
    addAndMakeVisible (deleteDialogue);
    deleteDialogue.toFront (false);

    // The focus is taken only once the dialogue is on screen, since a hidden component cannot hold
    // it.
    if (deleteDialogue.isShowing())
        deleteDialogue.grabKeyboardFocus();
}

void PresetManagerView::askToReplaceOnImport (const juce::String& name)
{
    // The import keeps its own state with the delegate, so no bank or preset is attached;
    // finishImport gets the answer either way.
    showConfirmation (PMModalDialogue::replaceOnImport, "Replace preset?", "\"" + name + "\" exists in User Presets", -1, -1);
}

void PresetManagerView::dialogueAnswered (int kind, bool confirmed, int bankIndex, int presetIndex)
{
    if (kind == PMModalDialogue::replaceOnImport)
        delegate.finishImport (confirmed);
    else if (kind == PMModalDialogue::replaceOnRename)
    {
        // pendingRenameName was stored by commitRename before it asked.
        if (confirmed)
            renameNow (bankIndex, presetIndex, pendingRenameName);
    }
    else if (confirmed)
        delegate.deletePreset (bankIndex, presetIndex, kind == PMModalDialogue::deleteForGoodQuestion);

    // Every other kind is a delete question. Whatever the answer, the focus returns to the lists
    // with the cursor shown.
    focusLists (true);
}

//==============================================================================
void PresetManagerView::renameClicked (int listId, int value)
{
    int bank = 0, preset = 0;
    if (listId == presetListId && presetForRow (value, bank, preset))
        startRename (bank, preset);
}

void PresetManagerView::menuRequested (int listId, int value)
{
    int bank = 0, preset = 0;
    if (listId != presetListId || ! presetForRow (value, bank, preset))
        return;

    const auto& p = library.banks[(size_t) bank].presets[(size_t) preset];
    const bool deletable = p.isUser && juce::File (p.path).getParentDirectory() == library.userRoot();

    juce::PopupMenu menu;
    // Rename is offered for any user preset, Delete only for one lying directly in the user root,
    // matching the lists' delete buttons.
    menu.addItem (1, "Rename...", p.isUser);
    menu.addItem (2, "Delete...", deletable);

    // The menu's callback runs later, when the panel may be gone or the library rescanned, so the
    // callback checks the safe pointer and the bounds again.
    juce::Component::SafePointer<PresetManagerView> safe (this);
    MenuFocus::show (menu, juce::PopupMenu::Options().withParentComponent (this).withMousePosition(), &presetList,
                     [safe, bank, preset] (int chosen)
                     {
                         if (safe == nullptr || bank >= safe->bankCount() || preset >= safe->presetCount (bank))
                             return;
                         // A dismissed menu reports neither id and does nothing.
                         if (chosen == 1)
                             safe->startRename (bank, preset);
                         else if (chosen == 2)
                             safe->askToDelete (bank, preset);
                     });
}

void PresetManagerView::startRename (int bank, int preset)
{
    if (! juce::isPositiveAndBelow (preset, presetCount (bank)))
        return;

    const auto& p = library.banks[(size_t) bank].presets[(size_t) preset];
    if (! p.isUser)
    {
        showMessage ("Factory presets cannot be renamed; save a copy with Save as...", PMMessage::Kind::failure);
        return;
    }

    // Over the preset's row, which is the one the list shows for it.
    juce::Rectangle<int> row;
    // The row is found by mapping each row back to its preset, which works for a bank list and for
    // search matches alike.
    for (int i = 0; i < presetList.getNumItems(); ++i)
    {
        int b = 0, q = 0;
        if (presetForRow (presetList.getItem (i)->getValue(), b, q) && b == bank && q == preset)
            row = getLocalArea (presetList.getItem (i), presetList.getItem (i)->getLocalBounds());
    }
    // If the preset is not listed, the field goes over the top row of the preset list.
    if (row.isEmpty())
        row = presetScroller.getBounds().withHeight (PMList::rowHeight);

    renameBank = bank;
    renamePreset = preset;
    renameField.setText (p.name, false);
    // The field is clipped to the scroller's visible area and then given one row's height.
    renameField.setBounds (row.getIntersection (presetScroller.getBounds()).withHeight (PMList::rowHeight));
    addAndMakeVisible (renameField);
    renameField.toFront (false);

    if (renameField.isShowing())
    {
        renameField.grabKeyboardFocus();
        // The whole name starts selected, so typing replaces it.
        renameField.selectAll();
    }
}

void PresetManagerView::cancelRename()
{
    // With no rename in progress (renameBank is -1) this does nothing, so it can be called freely.
    if (renameBank < 0)
        return;

    renameBank = renamePreset = -1;
    removeChildComponent (&renameField);
}

void PresetManagerView::commitRename (const juce::String& newName)
{
    // Copied first because cancelRename resets both to -1.
    const int bank = renameBank, preset = renamePreset;
    if (bank < 0)
        return;

    cancelRename();

    const auto target = library.renameTarget (bank, preset, newName);
    // An empty File is the library's answer for a name that cleans to nothing, which the message
    // reports as a name with no letters or digits.
    if (target == juce::File())
    {
        showMessage ("Could not rename \"" + library.banks[(size_t) bank].presets[(size_t) preset].name
                         + "\": the new name has no letters or digits.", PMMessage::Kind::failure);
        focusLists (true);
        return;
    }

    const juce::File source (library.banks[(size_t) bank].presets[(size_t) preset].path);
    // Only another preset's file needs confirming; a target that is the source's own path goes
    // straight ahead.
    if (target.exists() && target.getFullPathName() != source.getFullPathName())
    {
        pendingRenameName = newName;
        showConfirmation (PMModalDialogue::replaceOnRename, "Replace preset?",
                          "\"" + PresetLibrary::displayName (target.getFileName(), false) + "\" exists", bank, preset);
        return;
    }

    renameNow (bank, preset, newName);
    focusLists (true);
}

void PresetManagerView::renameNow (int bank, int preset, const juce::String& newName)
{
    // Checked again because a rescan may have happened while the replace question was open.
    if (! juce::isPositiveAndBelow (preset, presetCount (bank)))
        return;

    const auto oldName = library.banks[(size_t) bank].presets[(size_t) preset].name;
    // Captured before the lists are rebuilt, so the matching refresh is chosen.
    const bool searching = isSearching();
    juce::String why;

    if (library.renamePreset (bank, preset, newName, &why))
    {
        if (searching)
            refillSearchResults();
        else
            showBank (bank);

        rebuildCategories();
        // During a search no category is highlighted, matching refillSearchResults.
        categoryList.highlightValue (searching ? -1 : shownBank);
        categoryList.layoutItems();
        showCurrent (library.current);
        updateModifiedMark();

        int row = -1;
        // The renamed file's listed entry is looked up so the message shows the name as listed,
        // which can differ from the typed text; the typed text is the fallback.
        const auto target = library.renameTarget (bank, preset, newName);
        const int renamedBank = library.findPreset (target.getFullPathName(), row);
        const auto shown = renamedBank >= 0 ? library.banks[(size_t) renamedBank].presets[(size_t) row].name : newName;
        showMessage ("Renamed \"" + oldName + "\" to \"" + shown + "\".", PMMessage::Kind::confirmation);
        return;
    }

    showMessage ("Could not rename \"" + oldName + "\": " + why + ".", PMMessage::Kind::failure);
    // After a failed rename the lists are resynced with what is now on disk.
    rescanFolders();
}

//==============================================================================
void PresetManagerView::saveAsClicked()
{
    // The sound is captured now, so changes made while the name is typed are not part of the save.
    saveAsPanel.setPayload (delegate.getPresetData());
    // The overlay targets the last bank, the user root bank as the rescan comment above describes
    // it.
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
    // Save writes over the file of the preset the bar names, which is always the preset
    // the sound was last loaded or saved as (undo and redo bring the name back with the
    // sound). When that file cannot be written in place (a factory preset, a preset no
    // longer listed, a file gone since the scan) Save is Save as: a name rule could pick
    // another preset's file.
    const auto current = library.current;
    int listedPreset = -1;
    const bool inPlace = current.valid && current.isUser
                         && library.findPreset (current.path, listedPreset) == current.bankIndex
                         && listedPreset == current.presetIndex
                         && juce::File (current.path).existsAsFile();
    // An example is a user preset whose file was deleted since the scan, which goes to Save as
    // rather than being written back.
    if (! inPlace)
    {
        saveAsClicked();
        return;
    }

    auto payload = delegate.getPresetData();
    // With no preset data there is nothing to write, and no message is shown.
    if (payload == nullptr)
        return;

    juce::String why;
    if (library.replacePreset (*payload, current, &why))
    {
        rememberLoadedSound();
        showMessage ("Saved \"" + current.name + "\".", PMMessage::Kind::confirmation);
    }
    else if (why.isEmpty())
    {
        // A failure with no reason falls back to asking for a name.
        saveAsClicked();
    }
    else
    {
        showMessage ("Could not save \"" + current.name + "\": " + why + ".", PMMessage::Kind::failure);
    }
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
    // The shown names of the given bank are checked first, then the file a save under this name
    // would write.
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
    // Closing the overlay returns the focus to the lists with the cursor shown.
    focusLists (true);
}

void PresetManagerView::saveAsConfirmed (int bankIndex, const juce::String& name, std::unique_ptr<juce::MemoryBlock> payload)
{
    juce::String why;
    // A null payload counts as a failure and is reported below as "nothing to save".
    const bool saved = payload != nullptr && library.savePreset (*payload, name, bankIndex, &why);

    removeChildComponent (&saveAsPanel);
    // The target bank is shown whether or not the save worked; this also clears any search.
    showBank (bankIndex);

    if (saved)
    {
        rememberLoadedSound();
        // The message uses the name as the library now records it, which can differ from the typed
        // one.
        showMessage ("Saved \"" + library.current.name + "\" in User Presets.", PMMessage::Kind::confirmation);
    }
    else
    {
        showMessage ("Could not save \"" + name + "\": " + (why.isNotEmpty() ? why : juce::String ("nothing to save")) + ".",
                     PMMessage::Kind::failure);
    }

    // Like every other overlay answer, this ends with the focus in the lists.
    focusLists (true);
}

} // namespace corvane
