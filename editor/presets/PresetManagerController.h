#pragma once

#include "presets/PresetChangeObserver.h"
#include "PresetManagerView.h"

#include <functional>

namespace corvane
{

/** The editor side of the preset manager: owns the view and carries out what it asks
    for (load, capture, import, export, delete) through the processor's preset library
    and the editor, which captures and applies plug-in state as the data provider.

    The file dialogs run modally on the message thread. Tests replace them through
    setFileDialog with a function that returns the chosen file, or a default-made
    juce::File for a cancelled dialogue. */
class PresetManagerController : public PresetManagerView::Delegate,
                                public PresetChangeObserver::Delegate,
                                private juce::Timer
{
public:
    class PresetDataProvider
    {
    public:
        virtual ~PresetDataProvider() = default;
        /** The current sound as a preset payload (the state record in its preset form). */
        virtual std::unique_ptr<juce::MemoryBlock> getPresetData() = 0;
        /** Applies a preset payload. */
        virtual void setPresetData (const void* data, int size) = 0;
        /** The component the preset manager is shown on (the editor). */
        virtual juce::Component& getEditorComponent() = 0;
        /** Told after every load with the name hashes of the loaded bank and preset. */
        virtual void presetApplied (int /*bankNameHash*/, int /*presetNameHash*/) {}
    };

    /** Shows a dialogue (title, the file or folder it starts at, wildcard filter,
        juce::FileBrowserComponent flags) and returns the chosen file, or a default-made
        juce::File when cancelled. */
    using FileDialog = std::function<juce::File (const juce::String& title, const juce::File& initial, const juce::String& filter, int flags)>;
    /** Asks whether an existing file may be replaced. */
    using ReplaceQuestion = std::function<bool (const juce::File&)>;

    PresetManagerController (PresetDataProvider&, PresetLibrary&, const PresetDisplayStyle&);
    ~PresetManagerController() override;

    PresetManagerView& getView() noexcept { return view; }

    /** Shows the bank of the library's current record (after a host state restore). */
    void refreshCurrentBank();

    // PresetManagerView::Delegate
    bool loadPreset (int bankIndex, int presetIndex) override;
    std::unique_ptr<juce::MemoryBlock> getPresetData() override;
    void importPreset() override;
    void exportPreset() override;
    void deletePreset (int bankIndex, int presetIndex, bool forGood = false) override;
    void finishImport (bool replace) override;

    // PresetChangeObserver::Delegate
    void presetChangeNotice (int ignored, const char* message) override;

    /** Replaces the system's file dialogues (null restores them). */
    void setFileDialog (FileDialog);
    /** Replaces the question asked before an export replaces a file the dialogue did not
        warn about (null restores the system's alert window). */
    void setReplaceQuestion (ReplaceQuestion);

    static juce::File runSystemFileDialog (const juce::String& title, const juce::File& initial, const juce::String& filter, int flags);
    static bool askSystemToReplace (const juce::File&);

    /** The file an export writes for the dialogue's choice: with the preset extension
        added when it does not end in it (exactly, where file names are case-sensitive). */
    juce::File withPresetExtension (const juce::File& chosen) const;

    /** The file the export dialogue proposes: the current preset's name in the folder
        of the last export, else in the home folder; never in a preset folder. */
    juce::File exportSuggestion() const;

    /** How often the preset bar's modified mark is brought up to date. */
    static constexpr int modifiedCheckMs = 200;

private:
    void applyImported (const juce::MemoryBlock& payload, const juce::String& name);
    void repaintAfterDialogue();
    void timerCallback() override { view.updateModifiedMark(); }

    PresetDataProvider& dataProvider;
    PresetLibrary& library;
    PresetManagerView view;
    FileDialog fileDialog;
    ReplaceQuestion replaceQuestion;
    // An import waiting for the answer to "Replace preset?".
    std::unique_ptr<juce::MemoryBlock> pendingImport;
    juce::String pendingImportName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerController)
};

} // namespace corvane
