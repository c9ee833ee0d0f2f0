#include "PresetManagerController.h"

#include "presets/PresetTrash.h"

namespace corvane
{

PresetManagerController::PresetManagerController (PresetDataProvider& provider, PresetLibrary& lib, const PresetDisplayStyle& style)
    : dataProvider (provider),
      library (lib),
      view (lib, provider.getEditorComponent(), *this, style)
{
    setFileDialog (nullptr);
    setReplaceQuestion (nullptr);
    startTimer (modifiedCheckMs);
}

PresetManagerController::~PresetManagerController()
{
    stopTimer();
}

void PresetManagerController::setFileDialog (FileDialog d)
{
    fileDialog = d != nullptr ? std::move (d) : FileDialog (&runSystemFileDialog);
}

void PresetManagerController::setReplaceQuestion (ReplaceQuestion q)
{
    replaceQuestion = q != nullptr ? std::move (q) : ReplaceQuestion (&askSystemToReplace);
}

juce::File PresetManagerController::runSystemFileDialog (const juce::String& title, const juce::File& initial, const juce::String& filter, int flags)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (title, initial, filter, true, false, nullptr);
    if (! chooser.showDialog (flags, nullptr))
        return {};
    return chooser.getResult();
   #else
    juce::ignoreUnused (title, initial, filter, flags);
    return {};
   #endif
}

bool PresetManagerController::askSystemToReplace (const juce::File& file)
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Export Preset",
                                               file.getFileName() + " already exists. Do you want to replace it?",
                                               "Replace", "Cancel", nullptr, nullptr);
   #else
    juce::ignoreUnused (file);
    return false;
   #endif
}

//==============================================================================
void PresetManagerController::refreshCurrentBank()
{
    // A search in progress keeps its matches; only the highlight follows.
    if (view.isSearching())
        view.showCurrent (library.current);
    else
        view.showBank (library.current.bankIndex);

    view.updateModifiedMark();
}

bool PresetManagerController::loadPreset (int bankIndex, int presetIndex)
{
    juce::String bankName, presetName;
    if (bankIndex >= 0 && bankIndex < (int) library.banks.size())
    {
        const auto& bank = library.banks[(size_t) bankIndex];
        bankName = bank.name;
        if (presetIndex >= 0 && presetIndex < (int) bank.presets.size())
            presetName = bank.presets[(size_t) presetIndex].name;
    }

    juce::String why;
    auto payload = library.loadPresetPayload (bankIndex, presetIndex, &why);
    if (payload == nullptr)
    {
        view.showMessage ("Could not load \"" + presetName + "\": " + why + ".", PMMessage::Kind::failure);
        // The folders have changed under the list: show them as they are now.
        view.rescanFolders();
        return false;
    }

    dataProvider.setPresetData (payload->getData(), (int) payload->getSize());
    dataProvider.presetApplied (bankName.hashCode(), presetName.hashCode());
    return true;
}

std::unique_ptr<juce::MemoryBlock> PresetManagerController::getPresetData()
{
    return dataProvider.getPresetData();
}

void PresetManagerController::applyImported (const juce::MemoryBlock& payload, const juce::String& name)
{
    dataProvider.setPresetData (payload.getData(), (int) payload.getSize());
    library.markCurrentUnlisted (name);
    view.showCurrent (library.current);
    view.clearPresetHighlight();
    view.rememberLoadedSound();
}

void PresetManagerController::importPreset()
{
    const auto chosen = fileDialog ("Import Preset", library.userRoot(), "*." + library.extension,
                                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    repaintAfterDialogue();

    if (chosen == juce::File())
        return; // cancelled: the manager stays open

    juce::String why;
    auto payload = library.readPresetFile (chosen, &why);
    if (payload == nullptr)
    {
        view.showMessage ("Could not import \"" + chosen.getFileName() + "\": " + why + ".", PMMessage::Kind::failure);
        return;
    }

    // Named as it was shown where it came from: without an ordering prefix ("06_Reese" is "Reese").
    const auto name = PresetLibrary::cleanPresetName (PresetLibrary::displayName (chosen.getFileName(), true));
    const auto target = library.userPresetFileFor (name);

    pendingImport = std::move (payload);
    pendingImportName = name;

    // A file of the "User Presets" folder imported onto itself is only loaded.
    if (target.exists() && target != chosen)
        view.askToReplaceOnImport (PresetLibrary::displayName (target.getFileName(), false));
    else
        finishImport (true);
}

void PresetManagerController::finishImport (bool replace)
{
    auto payload = std::move (pendingImport);
    const auto name = pendingImportName;
    if (payload == nullptr || ! replace)
        return;

    // Copied into "User Presets" and made current there, so it stays in the list.
    const int userRootBank = (int) library.banks.size() - 1;
    juce::String why;
    if (! library.savePreset (*payload, name, userRootBank, &why))
    {
        view.showMessage ("Could not import \"" + name + "\": " + why + ".", PMMessage::Kind::failure);
        view.rescanFolders();
        return;
    }

    const auto entry = library.current;
    dataProvider.setPresetData (payload->getData(), (int) payload->getSize());
    dataProvider.presetApplied (library.banks[(size_t) userRootBank].name.hashCode(), entry.name.hashCode());
    view.showBank (userRootBank);
    view.rememberLoadedSound();
    view.showMessage ("Imported \"" + entry.name + "\" into User Presets.", PMMessage::Kind::confirmation);
}

juce::File PresetManagerController::withPresetExtension (const juce::File& chosen) const
{
    const auto suffix = "." + library.extension;
    const auto name = chosen.getFileName();
    const bool hasIt = juce::File::areFileNamesCaseSensitive() ? name.endsWith (suffix) : name.endsWithIgnoreCase (suffix);

    return hasIt ? chosen : chosen.getSiblingFile (name + suffix);
}

juce::File PresetManagerController::exportSuggestion() const
{
    // Not a preset folder: a file exported there would be a preset of its own, listed
    // beside the one it was exported from.
    const auto inPresetFolders = [this] (const juce::File& f)
    {
        for (const auto& root : { library.userRoot(), library.factoryRoot() })
            if (f == root || f.isAChildOf (root))
                return true;
        return false;
    };
    auto folder = library.lastExportFolder;
    if (! folder.isDirectory() || inPresetFolders (folder))
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    auto name = PresetLibrary::cleanPresetName (library.current.name);
    if (name.isEmpty())
        name = "Preset";
    return folder.getChildFile (name + "." + library.extension);
}

void PresetManagerController::repaintAfterDialogue()
{
    // A closed file dialogue can leave pieces of itself on the face until something
    // there repaints: the whole window is painted again, now and once the system has
    // taken the dialogue away.
    auto* window = dataProvider.getEditorComponent().getTopLevelComponent();
    if (window == nullptr)
        return;
    window->repaint();
    if (! window->isShowing())
        return; // nothing of a dialogue can be left on a window that is not on the screen
    juce::Timer::callAfterDelay (150, [safe = juce::Component::SafePointer<juce::Component> (window)]
    {
        if (safe != nullptr)
            safe->repaint();
    });
}

void PresetManagerController::exportPreset()
{
    auto data = dataProvider.getPresetData();
    if (data == nullptr)
        return;

    PresetFile::insertHeader (*data, library.fileVersion);

    const auto chosen = fileDialog ("Export Preset", exportSuggestion(), "*." + library.extension,
                                    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting);
    repaintAfterDialogue();
    if (chosen == juce::File())
        return;

    // The dialogue warned about the file it returned; a name completed with the
    // extension may hit another file, which is replaced only when the user agrees.
    const auto target = withPresetExtension (chosen);
    if (target != chosen && target.exists() && ! replaceQuestion (target))
        return;

    // Written beside the target and moved over it only when complete, so a failed
    // write keeps whatever file was there.
    if (PresetFile::writeReplacing (target, *data))
    {
        library.lastExportFolder = target.getParentDirectory();
        view.showMessage ("Exported \"" + target.getFileName() + "\".", PMMessage::Kind::confirmation);
        // An export into a preset folder adds a preset.
        if (target.isAChildOf (library.userRoot()) || target.isAChildOf (library.factoryRoot()))
            view.rescanFolders();
    }
    else
    {
        view.showMessage ("Could not export \"" + target.getFileName() + "\": "
                              + (target.getParentDirectory().isDirectory() ? "the file could not be written (is the disk full, or the folder read-only?)"
                                                                           : "its folder does not exist")
                              + ".",
                          PMMessage::Kind::failure);
    }
}

void PresetManagerController::deletePreset (int bankIndex, int presetIndex, bool forGood)
{
    if (bankIndex < 0 || bankIndex >= (int) library.banks.size() || ! library.banks[(size_t) bankIndex].isUser)
        return;

    const auto& presets = library.banks[(size_t) bankIndex].presets;
    if (presetIndex < 0 || presetIndex >= (int) presets.size())
        return;

    const auto entry = presets[(size_t) presetIndex];
    const bool searching = view.isSearching();

    // Deleted for good only when the user agreed to exactly that: a trash that fails
    // after the question promised it keeps the file.
    switch (PresetTrash::remove (juce::File (entry.path), forGood))
    {
        case PresetTrash::Outcome::movedToTrash:
            view.showMessage ("Moved \"" + entry.name + "\" to the trash.", PMMessage::Kind::confirmation);
            break;
        case PresetTrash::Outcome::deleted:
            view.showMessage ("Deleted \"" + entry.name + "\" for good.", PMMessage::Kind::confirmation);
            break;
        case PresetTrash::Outcome::failed:
            view.showMessage ((forGood ? "Could not delete \"" : "Could not move \"") + entry.name + "\""
                                  + (forGood ? juce::String() : juce::String (" to the trash")) + ": "
                                  + (! juce::File (entry.path).exists() ? "the file is already gone"
                                     : forGood                          ? "the file cannot be removed (is the folder read-only?)"
                                                                        : "the trash cannot be used (the file is kept)")
                                  + ".",
                              PMMessage::Kind::failure);
            view.rescanFolders();
            return;
    }

    const auto& current = library.current;
    if (current.valid && current.path == entry.path)
        library.markCurrentUnlisted (current.name);

    library.fillBank (bankIndex, false);
    if (searching)
        view.setSearchText (view.getSearchField().getText());
    else
        view.showBank (bankIndex); // the same bank: the list keeps its scroll position
}

void PresetManagerController::presetChangeNotice (int, const char* message)
{
    const juce::String text (juce::CharPointer_UTF8 (message != nullptr ? message : ""));

    if (text == "p")
    {
        const auto remembered = library.current;
        juce::String bankName;
        if (remembered.valid && remembered.bankIndex >= 0 && remembered.bankIndex < (int) library.banks.size())
            bankName = library.banks[(size_t) remembered.bankIndex].name;

        library.rescan();
        library.selectByName (bankName, remembered.name);
        view.presetsRescanned();
        view.updateModifiedMark();
        return;
    }

    if (text == "r")
    {
        const int userRootBank = (int) library.banks.size() - 1;
        library.fillBank (userRootBank, false);
        view.showBank (userRootBank);
        return;
    }

    juce::MemoryOutputStream decoded (256);
    if (! juce::Base64::convertFromBase64 (decoded, text))
        return;

    if (auto payload = library.checkPresetData (decoded.getData(), (int) decoded.getDataSize()))
        applyImported (*payload, "** Imported **");
}

} // namespace corvane
