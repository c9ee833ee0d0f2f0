// The preset shown is the preset saved: undo and redo of preset loads, edits and saves
// in the real window bring back the preset's name with its sound, and Save writes only
// to the preset the bar names (else it is Save as), whatever the order of the steps.

#include "PresetManagerTestSupport.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "presets/PresetTrash.h"

namespace corvane::test
{
namespace
{

/** The window's own preset manager over the usual folders plus two user presets of
    different sounds, "UA" (Vox 1 Level 0.51) and "UB" (0.52). Steps are written as
    the user does them: "load UA", "edit 0.6" (a drag of Vox 1 Level), "undo", "redo",
    "save", "saveas UC", "delete UA" (to the trash). */
class SaveIdentity : public PresetManagerFixture
{
protected:
    void SetUp() override
    {
        PresetManagerFixture::SetUp();
        write (userPreset ("UA"), file (0.51f));
        write (userPreset ("UB"), file (0.52f));

        // Only the window's own preset manager from here on.
        provider->controller = nullptr;
        controller.reset();
        owned.reset (processor->createEditorIfNeeded());
        editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
        ASSERT_NE (editor, nullptr);
        editor->getPresetView().openManager();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor);
        owned.reset();
        (void) PresetTrash::freedesktopTrash().deleteRecursively();
        PresetManagerFixture::TearDown();
    }

    PresetManagerView& manager() { return editor->getPresetView(); }
    PMRevealButton& bar() { return manager().getNameDisplay(); }

    juce::String shownName()
    {
        manager().updateModifiedMark();
        return bar().getShownText();
    }

    juce::MemoryBlock onDisk (const juce::String& name)
    {
        juce::MemoryBlock data;
        (void) userPreset (name).loadFileAsData (data);
        return data;
    }

    void ctrlKey (juce::juce_wchar c, bool shift = false)
    {
        auto mods = juce::ModifierKeys (juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        editor->keyPressed (juce::KeyPress ((int) c, mods, 0));
        pumpMessages();
    }

    void run (const juce::String& step)
    {
        const auto verb = step.upToFirstOccurrenceOf (" ", false, false);
        const auto what = step.fromFirstOccurrenceOf (" ", false, false);

        if (verb == "load")
        {
            click (row (manager().getCategoryList(), "User Presets"));
            click (row (manager().getPresetList(), what));
        }
        else if (verb == "edit")
        {
            // A drag: the history takes a gesture as one step.
            auto* p = processor->getParameterAt (levelRow);
            p->beginChangeGesture();
            p->setValueNotifyingHost (what.getFloatValue());
            p->endChangeGesture();
        }
        else if (verb == "undo")
        {
            ctrlKey ('z');
        }
        else if (verb == "redo")
        {
            ctrlKey ('z', true);
        }
        else if (verb == "save")
        {
            click (manager().getButtonStrip().getSaveButton());
        }
        else if (verb == "saveas")
        {
            click (manager().getButtonStrip().getSaveAsButton());
            retype (manager().getSaveAsPanel().getNameField(), what);
            key (manager().getSaveAsPanel().getNameField(), juce::KeyPress::returnKey);
        }
        else if (verb == "delete")
        {
            click (row (manager().getCategoryList(), "User Presets"));
            click (row (manager().getPresetList(), what).getDeleteButton());
            click (manager().getDeleteDialogue().getConfirmButton());
        }
        else
        {
            ADD_FAILURE() << "no such step: " << step;
        }
        pumpMessages();
    }

    std::unique_ptr<juce::AudioProcessorEditor> owned;
    CorvaneAudioProcessorEditor* editor = nullptr;
};

TEST_F (SaveIdentity, AfterUndoingALoadTheBarNamesTheUndonePresetAndSaveNeverTouchesTheNewerOne)
{
    // The fault as found: load UA, load UB, undo; the sound is UA's, so must be the name,
    // and Save must not write UA's sound into UB.
    const auto ubBefore = onDisk ("UB");
    for (const auto* step : { "load UA", "load UB", "undo" })
        run (step);

    EXPECT_NEAR (level(), 0.51f, 1e-6f);
    EXPECT_EQ (shownName(), "UA");
    EXPECT_EQ (current().name, "UA");
    EXPECT_EQ (current().path, userPreset ("UA").getFullPathName());
    EXPECT_EQ (highlighted (manager().getPresetList()), juce::StringArray ({ "UA" })) << "the list follows the bar";

    run ("save");
    EXPECT_EQ (manager().getMessage().getText(), "Saved \"UA\".");
    EXPECT_EQ (onDisk ("UB"), ubBefore) << "UB's bytes are unchanged";
    EXPECT_EQ (onDisk ("UA"), file (0.51f));
}

TEST_F (SaveIdentity, EveryOrderOfLoadEditUndoRedoAndSaveSavesIntoThePresetShown)
{
    struct Case
    {
        std::vector<const char*> steps;
        const char* shown;      // the bar before the last step, a Save
        float level;
        float ua, ub;           // Vox 1 Level in each file after the Save (unchanged: 0.51, 0.52)
        bool saveAs;            // the Save opened Save as instead of writing
    };
    const Case cases[] = {
        { { "load UA", "load UB", "undo", "redo" },                     "UB",      0.52f, 0.51f, 0.52f, false },
        { { "load UA", "edit 0.6", "load UB", "undo" },                 "UA *",    0.6f,  0.6f,  0.52f, false },
        { { "load UA", "load UB", "edit 0.7", "undo" },                 "UB",      0.52f, 0.51f, 0.52f, false },
        { { "load UA", "load UB", "edit 0.7", "undo", "undo" },         "UA",      0.51f, 0.51f, 0.52f, false },
        { { "load UA", "load UB", "edit 0.7", "undo", "undo", "redo", "redo" }, "UB *", 0.7f, 0.51f, 0.7f, false },
        { { "load UA", "load UB", "undo", "edit 0.8" },                 "UA *",    0.8f,  0.8f,  0.52f, false },
        { { "load UA", "edit 0.6", "save", "load UB", "undo" },         "UA",      0.6f,  0.6f,  0.52f, false },
        { { "load UA", "edit 0.6", "save", "undo" },                    "UA *",    0.51f, 0.51f, 0.52f, false },
        { { "load UB", "load UA", "undo" },                             "UB",      0.52f, 0.51f, 0.52f, false },
        // Back to the start-up preset, a factory one: Save is not offered, nothing is written.
        { { "load UA", "load UB", "undo", "undo" },                     "Chorale", 0.11f, 0.51f, 0.52f, false },
        // A preset saved under a new name after its load is what the undo comes back to.
        { { "load UA", "load UB", "saveas UC", "undo", "redo" },        "UC",      0.52f, 0.51f, 0.52f, false },
        // The preset an undo comes back to has gone: its name only, and Save is Save as.
        { { "load UA", "load UB", "delete UA", "undo" },                "UA",      0.51f, -1.0f, 0.52f, true },
    };

    for (const auto& c : cases)
    {
        const auto description = juce::StringArray (c.steps.data(), (int) c.steps.size()).joinIntoString (", ");
        SCOPED_TRACE (description);

        // Each case from the same start: the two files as made, a fresh history.
        write (userPreset ("UA"), file (0.51f));
        write (userPreset ("UB"), file (0.52f));
        (void) userPreset ("UC").deleteFile();
        processor->history.clear();
        manager().rescanFolders();
        ASSERT_TRUE (library().selectByName (PresetLibrary::startupBankName, PresetLibrary::startupPresetName));
        processor->getParameterAt (levelRow)->setValueNotifyingHost (0.11f);
        manager().rememberLoadedSound();
        manager().showCurrent (current());

        for (const auto* step : c.steps)
            run (step);

        EXPECT_EQ (shownName(), c.shown);
        EXPECT_NEAR (level(), c.level, 1e-6f);

        run ("save");
        auto& saveAs = manager().getSaveAsPanel();
        EXPECT_EQ (saveAs.getParentComponent() == &manager(), c.saveAs);
        if (saveAs.getParentComponent() == &manager())
        {
            EXPECT_EQ (saveAs.getNameField().getText(), juce::String (c.shown).upToFirstOccurrenceOf (" *", false, false));
            click (saveAs.getCancelButton());
        }

        if (c.ua < 0.0f)
            EXPECT_FALSE (userPreset ("UA").exists()) << "nothing is written under a gone preset's name";
        else
            EXPECT_EQ (onDisk ("UA"), file (c.ua));
        EXPECT_EQ (onDisk ("UB"), file (c.ub));
    }
}

TEST_F (SaveIdentity, TheHistoryKeepsThePresetAcrossAClosedAndReopenedWindow)
{
    // The history belongs to the processor, so a window opened later undoes a load
    // made in an earlier one, with its name.
    run ("load UA");
    run ("load UB");
    processor->editorBeingDeleted (editor);
    owned.reset();
    owned.reset (processor->createEditorIfNeeded());
    editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
    ASSERT_NE (editor, nullptr);

    ctrlKey ('z');
    EXPECT_NEAR (level(), 0.51f, 1e-6f);
    EXPECT_EQ (shownName(), "UA");
}

} // namespace
} // namespace corvane::test
