#pragma once

#include "PMList.h"
#include "PMMessage.h"
#include "PMModalDialogue.h"
#include "PMPanel.h"
#include "PMRevealButton.h"
#include "PMSaveAs.h"
#include "PMScrollableList.h"
#include "PMSearchField.h"
#include "presets/PresetLibrary.h"

#include <array>

namespace corvane
{

/** What the dimming plate behind the open preset manager reports. */
struct BackgroundPlateDelegate
{
    virtual ~BackgroundPlateDelegate() = default;
    virtual void backgroundClicked() = 0;
};

/** The preset manager as the user sees it: a 370 x 335 panel shown over the window,
    with the button strip, the category list (one row per bank) and the preset list
    (one row per preset of the shown bank), plus the save-as and delete overlays.
    It also owns the preset bar's name display, which the window places on its face.

    The view reads the library directly, moves its current-preset record with
    setCurrent and writes user presets; loading, capturing, importing, exporting and
    deleting go through its delegate (the controller).

    Keyboard: the panel opens with the keyboard focus in the preset list, however it
    was opened; Tab moves between the strip's buttons, the search field and the two
    lists, the arrow keys move in a list and Return chooses, F2 renames, Escape closes
    an overlay, clears the search, or else closes the panel.

    Every failure and every save is reported in a short message over the panel (or
    above the preset bar while the panel is closed). The folders are read again when
    the panel opens and after a failure that suggests they changed. */
class PresetManagerView : public juce::Component,
                          public PMRevealButton::Delegate,
                          public BackgroundPlateDelegate,
                          public PMList::Delegate,
                          public PMPanel::Delegate,
                          public PMSaveAs::Delegate,
                          public PMModalDialogue::Delegate
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual bool loadPreset (int bankIndex, int presetIndex) = 0;
        virtual std::unique_ptr<juce::MemoryBlock> getPresetData() = 0;
        virtual void importPreset() = 0;
        virtual void exportPreset() = 0;
        /** Moves a user preset to the trash; forGood: the user agreed that it be deleted
            for good where no trash can be used. */
        virtual void deletePreset (int bankIndex, int presetIndex, bool forGood = false) = 0;
        /** The answer to the question asked before an import replaces a user preset. */
        virtual void finishImport (bool replace) = 0;
    };

    /** The plate that dims the whole window while the panel is open; a click on it closes. */
    class Background : public juce::Component
    {
    public:
        Background();
        void setDelegate (BackgroundPlateDelegate* d) noexcept { delegate = d; }
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        BackgroundPlateDelegate* delegate = nullptr;
    };

    PresetManagerView (PresetLibrary&, juce::Component& hostComponent, Delegate&, const PresetDisplayStyle&);
    ~PresetManagerView() override;

    static constexpr int categoryListId = 0;
    static constexpr int presetListId = 1;
    /** The search field sits between the button strip and the lists, which it moves down by this much. */
    static constexpr int searchBand = 24;

    //==========================================================================
    void openManager();
    /** Closes the panel; the keyboard focus goes back to the preset bar only when the
        panel was closed from the keyboard (a click leaves no focus outline behind). */
    void closeManager (bool fromKeyboard = false);
    bool isOpen() const noexcept { return getParentComponent() != nullptr; }

    /** Fills the preset list with bank a (empty when out of range). */
    void showBank (int bankIndex);
    /** Shows a record in the name display and sets the arrows, the Save button and the
        preset list's highlight for it. */
    void showCurrent (const PresetEntry&);
    void rebuildCategories();
    void clearPresetHighlight();

    /** After the library was rescanned: both lists are rebuilt and scrolled to the top,
        and overlays holding indices from before the scan are closed or retargeted. */
    void presetsRescanned();

    /** Reads the folders again keeping the current preset, and shows the same bank
        (found by its folder) at the same scroll positions where it still exists. */
    void rescanFolders();

    /** Shows a short message: a confirmation or what failed and why. */
    void showMessage (const juce::String& text, PMMessage::Kind);
    PMMessage& getMessage() noexcept { return message; }

    /** Takes the present sound as the loaded preset's (after a load, a save or an
        import) and clears the modified mark. */
    void rememberLoadedSound();
    /** Sets the preset bar's modified mark: whether the sound differs from the loaded
        preset's (read from its file when it was made current some other way). */
    void updateModifiedMark();

    /** Filters the preset list by the search text (empty: back to the shown bank). */
    void setSearchText (const juce::String&);
    bool isSearching() const noexcept { return ! searchResults.empty() || searchField.getText().trim().isNotEmpty(); }
    PMSearchField& getSearchField() noexcept { return searchField; }
    /** (bank, preset) of each row of the preset list while searching. */
    const std::vector<std::pair<int, int>>& getSearchResults() const noexcept { return searchResults; }

    /** Starts renaming a listed user preset in place (the name field over its row). */
    void startRename (int bankIndex, int presetIndex);
    /** Renames as the field's Return would: asks first when another file would be replaced. */
    void commitRename (const juce::String& newName);
    void cancelRename();
    PMTextInput& getRenameField() noexcept { return renameField; }
    bool isRenaming() const noexcept { return renameBank >= 0; }

    int getShownBank() const noexcept { return shownBank; }

    PMRevealButton& getNameDisplay() noexcept { return nameDisplay; }
    Background& getBackground() noexcept { return background; }
    PMScrollableList& getCategoryScroller() noexcept { return categoryScroller; }
    PMScrollableList& getPresetScroller() noexcept { return presetScroller; }
    PMList& getCategoryList() noexcept { return categoryList; }
    PMList& getPresetList() noexcept { return presetList; }
    PMPanel& getButtonStrip() noexcept { return buttonStrip; }
    PMSaveAs& getSaveAsPanel() noexcept { return saveAsPanel; }
    PMModalDialogue& getDeleteDialogue() noexcept { return deleteDialogue; }

    //==========================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // PMRevealButton::Delegate
    void displayClicked() override { openManager(); }
    void nextPreset() override;
    void previousPreset() override;
    bool canGoNext() override;
    bool canGoPrevious() override;

    // BackgroundPlateDelegate
    void backgroundClicked() override { closeManager(); }

    // PMList::Delegate
    void itemClicked (int listId, int value) override;
    void deleteClicked (int listId, int value) override;
    void renameClicked (int listId, int value) override;
    void menuRequested (int listId, int value) override;

    // PMPanel::Delegate
    void saveAsClicked() override;
    void saveClicked() override;
    void loadClicked() override;
    void exportClicked() override;

    // PMSaveAs::Delegate
    bool presetExists (int bankIndex, const juce::String& name) override;
    void saveAsCancelled() override;
    void saveAsConfirmed (int bankIndex, const juce::String& name, std::unique_ptr<juce::MemoryBlock> payload) override;

    // PMModalDialogue::Delegate
    void dialogueAnswered (int kind, bool confirmed, int bankIndex, int presetIndex) override;

    /** Asks whether an import may replace a user preset of the same name. */
    void askToReplaceOnImport (const juce::String& name);

private:
    class RenameListener;

    int bankCount() const noexcept { return (int) library.banks.size(); }
    /** The (bank, preset) a row value of the preset list stands for; false if none. */
    bool presetForRow (int value, int& bank, int& preset) const;
    void refillSearchResults();
    /** Asks before a delete, saying where the file goes: the trash, or nowhere. */
    void askToDelete (int bank, int preset);
    void showConfirmation (int kind, const juce::String& title, const juce::String& text, int bank, int preset);
    void renameNow (int bank, int preset, const juce::String& newName);
    int presetCount (int bankIndex) const noexcept;
    /** Stepping skips empty banks: the neighbouring listed preset, or false. */
    bool findNext (int& bank, int& preset) const;
    bool findPrevious (int& bank, int& preset) const;
    void stepTo (int bank, int preset);
    void focusLists (bool fromKeyboard);

    PMModalDialogue deleteDialogue;
    PMSaveAs saveAsPanel;
    Delegate& delegate;
    PMRevealButton nameDisplay;
    Background background;
    PMScrollableList categoryScroller, presetScroller;
    PMList categoryList { categoryListId, this }, presetList { presetListId, this };
    PMPanel buttonStrip;
    int shownBank = -1;
    PresetLibrary& library;
    juce::Component& hostComponent;
    juce::Image categoryLabel, presetLabel;
    std::array<juce::Image, 9> frameImages;
    PMSearchField searchField;
    std::vector<std::pair<int, int>> searchResults;
    PMTextInput renameField;
    std::unique_ptr<RenameListener> renameListener;
    int renameBank = -1, renamePreset = -1;
    juce::String pendingRenameName;
    PMMessage message;
    std::unique_ptr<juce::MemoryBlock> loadedSound;
    juce::String loadedSoundKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerView)
};

} // namespace corvane
