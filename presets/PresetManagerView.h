#pragma once

#include "PMList.h"
#include "PMModalDialogue.h"
#include "PMPanel.h"
#include "PMRevealButton.h"
#include "PMSaveAs.h"
#include "PMScrollableList.h"
#include "PresetLibrary.h"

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

    Keyboard: Tab moves between the strip's buttons and the two lists, the arrow keys
    move in a list and Return chooses, Escape closes an overlay or else the panel. */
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
        virtual void deletePreset (int bankIndex, int presetIndex) = 0;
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

    //==========================================================================
    void openManager();
    void closeManager();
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

private:
    int bankCount() const noexcept { return (int) library.banks.size(); }
    int presetCount (int bankIndex) const noexcept;
    /** Stepping skips empty banks: the neighbouring listed preset, or false. */
    bool findNext (int& bank, int& preset) const;
    bool findPrevious (int& bank, int& preset) const;
    void stepTo (int bank, int preset);
    void focusLists();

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerView)
};

} // namespace corvane
