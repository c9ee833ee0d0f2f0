#pragma once

#include "PresetTestFolder.h"
#include "WidgetTestSupport.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "editor/presets/PresetManagerController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace corvane::test
{

/** Stands in for the editor: a 1024 x 335 component that captures and applies state
    with the processor's own state operations, and refreshes the preset manager when
    the processor announces a state change, as the window does. */
struct TestPresetDataProvider : public PresetManagerController::PresetDataProvider,
                                private juce::ChangeListener
{
    explicit TestPresetDataProvider (CorvaneAudioProcessor& p) : processor (p)
    {
        window.setSize (1024, 335);
        window.setVisible (true);
        processor.addChangeListener (this);
    }

    ~TestPresetDataProvider() override { processor.removeChangeListener (this); }

    std::unique_ptr<juce::MemoryBlock> getPresetData() override
    {
        auto block = std::make_unique<juce::MemoryBlock>();
        processor.writeState (*block, true);
        return block;
    }

    void setPresetData (const void* data, int size) override
    {
        ++applied;
        processor.readState (data, size, true);
    }

    juce::Component& getEditorComponent() override { return window; }

    void presetApplied (int bankHash, int presetHash) override
    {
        lastBankHash = bankHash;
        lastPresetHash = presetHash;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (controller != nullptr)
            controller->refreshCurrentBank();
    }

    CorvaneAudioProcessor& processor;
    juce::Component window;
    PresetManagerController* controller = nullptr;
    int applied = 0;
    int lastBankHash = 0, lastPresetHash = 0;
};

/** A record of what the file dialogue seam was asked, and the file it answers. */
struct DialogueSeam
{
    juce::File answer;
    juce::StringArray titles, filters;
    juce::Array<juce::File> initials;
    std::vector<int> flags;

    PresetManagerController::FileDialog function()
    {
        return [this] (const juce::String& title, const juce::File& initial, const juce::String& filter, int f)
        {
            titles.add (title);
            initials.add (initial);
            filters.add (filter);
            flags.push_back (f);
            return answer;
        };
    }
};

/** Real preset folders with two factory banks, a user sub-folder bank and the user
    root bank, a real processor that scanned them, and a controller over them; the
    preset bar sits on the stand-in window where the window places it.

    Every preset sets Vox 1 Level to a value of its own, so a load shows in that
    parameter:
        0 Organ        Chorale 0.11, Drawbars 0.12, Gospel 0.13
        1 Keys         Electric 0.21, Clav 0.22
        2 Shared       Pad 0.41            (user sub-folder "01_Shared")
        3 User Presets Mine 0.31           (only with userRootPreset) */
class PresetManagerFixture : public ::testing::Test
{
protected:
    static constexpr int levelRow = 0;

    void SetUp() override { build (true); }

    void build (bool userRootPreset)
    {
        factoryPreset ("01_Organ", "01_Chorale", 0.11f);
        factoryPreset ("01_Organ", "02_Drawbars", 0.12f);
        factoryPreset ("01_Organ", "03_Gospel", 0.13f);
        factoryPreset ("02_Keys", "01_Electric", 0.21f);
        factoryPreset ("02_Keys", "02_Clav", 0.22f);
        write (dirs.userRoot().getChildFile ("01_Shared/01_Pad.corvanepreset"), file (0.41f));
        (void) dirs.userRoot().createDirectory();
        if (userRootPreset)
            write (dirs.userRoot().getChildFile ("Mine.corvanepreset"), file (0.31f));
        start();
    }

    /** (Re)builds processor, stand-in window and controller over the folders as they are. */
    void start()
    {
        controller.reset();
        provider.reset();
        processor = std::make_unique<CorvaneAudioProcessor> (dirs.roots);
        provider = std::make_unique<TestPresetDataProvider> (*processor);
        controller = std::make_unique<PresetManagerController> (*provider, processor->presetLibrary, PresetDisplayStyle::standard());
        provider->controller = controller.get();
        controller->setFileDialog (dialogues.function());
        controller->setReplaceQuestion ([this] (const juce::File& f) { asked.add (f.getFileName()); return replaceAnswer; });

        auto& v = view();
        provider->window.addAndMakeVisible (v.getNameDisplay());
        v.getNameDisplay().setBounds (530, 289, 268, 30);
        v.setBounds (544, 0, 370, 335);
        pumpMessages();
    }

    void TearDown() override
    {
        controller.reset();
        provider.reset();
        processor.reset();
    }

    // ---- files -------------------------------------------------------------------
    /** A preset payload whose Vox 1 Level is level (all else as a fresh processor has it). */
    juce::MemoryBlock payload (float level)
    {
        // Made once per level: building a processor for every file is slow.
        static std::map<float, juce::MemoryBlock> made;
        auto& block = made[level];
        if (block.isEmpty())
        {
            CorvaneAudioProcessor maker (scratch.roots);
            maker.getParameterAt (levelRow)->setValueNotifyingHost (level);
            maker.writeState (block, true);
        }
        return block;
    }

    juce::MemoryBlock file (float level) { return testing::PresetTestFolder::withHeader (payload (level)); }

    static juce::File write (const juce::File& f, const juce::MemoryBlock& data) { return testing::PresetTestFolder::write (f, data); }

    void factoryPreset (const juce::String& bank, const juce::String& name, float level)
    {
        write (dirs.factoryRoot().getChildFile (bank).getChildFile (name + ".corvanepreset"), file (level));
    }

    // ---- state ---------------------------------------------------------------------
    PresetManagerView& view() { return controller->getView(); }
    PresetLibrary& library() { return processor->presetLibrary; }
    const PresetEntry& current() { return processor->presetLibrary.current; }
    float level() const { return processor->getParameterValue (levelRow); }

    /** Row texts of a list. */
    static juce::StringArray rows (PMList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.getNumItems(); ++i)
            texts.add (list.getItem (i)->getText());
        return texts;
    }

    /** Texts of the highlighted rows. */
    static juce::StringArray highlighted (PMList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItem (i)->isHighlighted())
                texts.add (list.getItem (i)->getText());
        return texts;
    }

    PMList::Item& presetRow (const juce::String& text) { return row (view().getPresetList(), text); }
    PMList::Item& categoryRow (const juce::String& text) { return row (view().getCategoryList(), text); }

    PMList::Item& row (PMList& list, const juce::String& text)
    {
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItem (i)->getText() == text)
                return *list.getItem (i);
        ADD_FAILURE() << "no row " << text;
        // a stand-in that belongs to no list, so the test fails without crashing
        if (missingRow == nullptr)
            missingRow = std::make_unique<PMList::Item> (juce::Font(), juce::String(), -1, false, false);
        return *missingRow;
    }

    /** A mouse click on a component, at its centre. */
    static void click (juce::Component& c)
    {
        Mouse (c).click ((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
    }

    static void key (juce::Component& c, int code, juce::juce_wchar text = 0)
    {
        c.keyPressed (juce::KeyPress (code, juce::ModifierKeys(), text));
    }

    /** Types text into a text editor key by key, as the keyboard does, and lets the
        editor's change messages arrive. */
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        for (auto c : text)
            field.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
        pumpMessages();
    }

    /** Replaces the field's text by keys (select all, backspace, type). Pending change messages go first: a late
        one from the field's own setText would put the old text back. */
    static void retype (juce::TextEditor& field, const juce::String& text)
    {
        pumpMessages();
        field.selectAll();
        field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
        type (field, text);
    }

    juce::File userPreset (const juce::String& name) const { return dirs.userRoot().getChildFile (name + ".corvanepreset"); }

    testing::PresetTestFolder dirs, scratch;
    DialogueSeam dialogues;
    juce::StringArray asked;
    bool replaceAnswer = false;
    std::unique_ptr<CorvaneAudioProcessor> processor;
    std::unique_ptr<TestPresetDataProvider> provider;
    std::unique_ptr<PresetManagerController> controller;
    std::unique_ptr<PMList::Item> missingRow;
};

} // namespace corvane::test
