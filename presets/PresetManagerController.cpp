/*
 * Connects a preset library, a data provider that holds the editor's preset bytes, and the panel
 * view it builds, serving as that view's delegate. Loading copies bytes from the library into the
 * provider and then reports the bank and preset names to it as hash codes. Import and export go
 * through a replaceable file-dialog function and a replaceable overwrite question. Both default to
 * modal system dialogs, which act as a cancel when modal loops are not permitted. Text notices
 * either rescan the library, refill the last bank, or carry Base64 preset bytes that are checked
 * and applied as an import.
 */
#include "PresetManagerController.h"

namespace corvane
{

// The view is given the provider's editor component as its host and this controller as its
// delegate.
PresetManagerController::PresetManagerController (PresetDataProvider& provider, PresetLibrary& lib, const PresetDisplayStyle& style)
    : dataProvider (provider),
      library (lib),
      view (lib, provider.getEditorComponent(), *this, style)
{
    // Passing null installs the system defaults, so both callables are set before any import or
    // export can run.
    setFileDialog (nullptr);
    setReplaceQuestion (nullptr);
}

PresetManagerController::~PresetManagerController() = default;

void PresetManagerController::setFileDialog (FileDialog d)
{
    // Every dialogue function must return an empty File to mean cancelled; import and export test
    // for exactly that.
    fileDialog = d != nullptr ? std::move (d) : FileDialog (&runSystemFileDialog);
}

void PresetManagerController::setReplaceQuestion (ReplaceQuestion q)
{
    replaceQuestion = q != nullptr ? std::move (q) : ReplaceQuestion (&askSystemToReplace);
}

juce::File PresetManagerController::runSystemFileDialog (const juce::String& title, const juce::String& filter, int flags)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // The chooser starts with no folder or file and uses the native dialogue box.
    juce::FileChooser chooser (title, juce::File(), filter, true, false, nullptr);
    // A dismissed dialogue returns an empty File, which callers treat as a cancel.
    if (! chooser.showDialog (flags, nullptr))
        return {};
    return chooser.getResult();
   #else
    // Without modal loops no dialogue can run, so import and export always see a cancel.
    juce::ignoreUnused (title, filter, flags);
    return {};
   #endif
}

bool PresetManagerController::askSystemToReplace (const juce::File& file)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    // True only when the Replace button is pressed.
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Export Preset",
                                               file.getFileName() + " already exists. Do you want to replace it?",
                                               "Replace", "Cancel", nullptr, nullptr);
   #else
    juce::ignoreUnused (file);
    // Without modal loops nothing is replaced, so the export stops.
    return false;
   #endif
}

//==============================================================================
void PresetManagerController::refreshCurrentBank()
{
    view.showBank (library.current.bankIndex);
}

bool PresetManagerController::loadPreset (int bankIndex, int presetIndex)
{
    // A null payload means the library could not supply the preset, and the provider is left
    // untouched.
    auto payload = library.loadPresetPayload (bankIndex, presetIndex);
    if (payload == nullptr)
        return false;

    dataProvider.setPresetData (payload->getData(), (int) payload->getSize());

    // Names stay empty when either index is out of range; the provider is still notified with
    // their hashes.
    juce::String bankName, presetName;
    if (bankIndex >= 0 && bankIndex < (int) library.banks.size())
    {
        const auto& bank = library.banks[(size_t) bankIndex];
        bankName = bank.name;
        if (presetIndex >= 0 && presetIndex < (int) bank.presets.size())
            presetName = bank.presets[(size_t) presetIndex].name;
    }

    dataProvider.presetApplied (bankName.hashCode(), presetName.hashCode());
    return true;
}

std::unique_ptr<juce::MemoryBlock> PresetManagerController::getPresetData()
{
    return dataProvider.getPresetData();
}

// Marking the current entry invalid removes any list highlight and disables Save in the view,
// while the name is kept for display and as the save-as default.
void PresetManagerController::applyImported (const juce::MemoryBlock& payload, const juce::String& name)
{
    dataProvider.setPresetData (payload.getData(), (int) payload.getSize());
    library.current.valid = false;
    library.current.name = name;
    view.showCurrent (library.current);
    view.clearPresetHighlight();
}

void PresetManagerController::importPreset()
{
    // The filter is built from the library's extension, so only preset files are offered.
    const auto chosen = fileDialog ("Import Preset", "*." + library.extension,
                                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // A default-constructed File is the cancel signal from the dialogue function.
    if (chosen == juce::File())
        return; // cancelled: the manager stays open

    // An unreadable file counts as one that fails the check.
    if (auto payload = library.readPresetFile (chosen))
        applyImported (*payload, PresetLibrary::displayName (chosen.getFileName(), false));

    // The manager closes whether or not the chosen file passed the check.
    view.closeManager();
}

// Appends the library extension when it is missing. For example, with extension "pst", "Bass"
// becomes its sibling "Bass.pst", and "Bass.PST" is kept unchanged where file names ignore case.
juce::File PresetManagerController::withPresetExtension (const juce::File& chosen) const
{
    const auto suffix = "." + library.extension;
    const auto name = chosen.getFileName();
    const bool hasIt = juce::File::areFileNamesCaseSensitive() ? name.endsWith (suffix) : name.endsWithIgnoreCase (suffix);

    return hasIt ? chosen : chosen.getSiblingFile (name + suffix);
}

void PresetManagerController::exportPreset()
{
    auto data = dataProvider.getPresetData();
    // With no data from the provider there is nothing to export, so no dialogue is shown.
    if (data == nullptr)
        return;

    // The header is added before the dialogue, so the written bytes always carry the library's
    // file version.
    PresetFile::insertHeader (*data, library.fileVersion);

    const auto chosen = fileDialog ("Export Preset", "*." + library.extension,
                                    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting);
    if (chosen == juce::File())
        return;

    // The dialogue warned about the file it returned; a name completed with the
    // extension may hit another file, which is replaced only when the user agrees.
    const auto target = withPresetExtension (chosen);
    // The question is asked only for a name that was completed with the extension; the dialogue
    // already warned about the file it returned.
    if (target != chosen && target.exists() && ! replaceQuestion (target))
        return;

    // Written beside the target and moved over it only when complete, so a failed
    // write keeps whatever file was there.
    (void) PresetFile::writeReplacing (target, *data);
}

void PresetManagerController::deletePreset (int bankIndex, int presetIndex)
{
    // Only user banks allow deletion; other banks are left untouched.
    if (bankIndex < 0 || bankIndex >= (int) library.banks.size() || ! library.banks[(size_t) bankIndex].isUser)
        return;

    auto& current = library.current;
    // The entry stops being current as soon as its deletion is requested, before the file is
    // touched.
    if (current.bankIndex == bankIndex && current.presetIndex == presetIndex)
        current.valid = false;

    const auto& presets = library.banks[(size_t) bankIndex].presets;
    if (presetIndex < 0 || presetIndex >= (int) presets.size())
        return;

    // On success the bank is re-read from disk and redrawn; a failed delete leaves the list as it
    // was.
    if (juce::File (presets[(size_t) presetIndex].path).deleteFile())
    {
        library.fillBank (bankIndex, false);
        view.showBank (bankIndex);
    }
}

// The message is a short protocol: "p" rescans the library, "r" refills the user root bank, and
// anything else is read as Base64 preset data.
void PresetManagerController::presetChangeNotice (int, const char* message)
{
    const juce::String text (juce::CharPointer_UTF8 (message != nullptr ? message : ""));

    if (text == "p")
    {
        // Copied before the rescan, which rebuilds the banks and the current entry; the bank name
        // is taken only for a valid entry, so selection happens by names rather than stale
        // indices.
        const auto remembered = library.current;
        juce::String bankName;
        if (remembered.valid && remembered.bankIndex >= 0 && remembered.bankIndex < (int) library.banks.size())
            bankName = library.banks[(size_t) remembered.bankIndex].name;

        library.rescan();
        library.selectByName (bankName, remembered.name);
        view.presetsRescanned();
        return;
    }

    if (text == "r")
    {
        // The last bank is the user root bank, the same one the view's save-as panel targets.
        const int userRootBank = (int) library.banks.size() - 1;
        library.fillBank (userRootBank, false);
        view.showBank (userRootBank);
        return;
    }

    // Text that is not valid Base64 is ignored without any change.
    juce::MemoryOutputStream decoded (256);
    if (! juce::Base64::convertFromBase64 (decoded, text))
        return;

    // Decoded bytes must pass the library check before they replace the editor's data.
    if (auto payload = library.checkPresetData (decoded.getData(), (int) decoded.getDataSize()))
        applyImported (*payload, "** Imported **");
}

} // namespace corvane
