/*
 * Scans the factory and user preset folders into an ordered vector of banks, tracks the current
 * preset entry, and reads, checks, saves and renames preset files. rescan builds banks whose
 * position in the vector equals their index field, and fillBank fills one bank's presets; load,
 * save and rename calls take those indices and re-read the bank they touched. Calls that select a
 * preset end in publishCurrent or markCurrentUnlisted, which copy the validity and name hashes of
 * `current` into a spin-locked Identity snapshot that other threads read. setRestoredIdentity
 * writes that snapshot from any thread and flags it, and applyRestoredIdentity later resolves it
 * against the banks on the message thread.
 */
#include "PresetLibrary.h"

#include "BuiltInFactoryFiles.h"

#include <algorithm>
#include <cstdio>

namespace corvane
{

// The plug-in name is fixed here; banks stays empty until the owner calls rescan.
PresetLibrary::PresetLibrary (const PresetFolderRoots& roots)
    : folders ("Corvane", roots)
{
}

// Passes this library's legacySize through to PresetFile::checkHeader.
bool PresetLibrary::checkHeader (const void* data, size_t length, size_t& payloadOffset) const
{
    return PresetFile::checkHeader (data, length, legacySize, payloadOffset);
}

// Worked example: "01_Warm Pad.corvanepreset" with stripNames loses the extension, giving "01_Warm
// Pad"; then digits is 2, name[2] is '_', and the length 11 exceeds 3, so the result is "Warm
// Pad".
juce::String PresetLibrary::displayName (const juce::String& text, bool stripNames)
{
    auto name = text;

    const juce::String suffix ("." + juce::String (PresetFile::fileExtension));
    // The length test keeps a name that is only the extension, such as ".corvanepreset", from
    // becoming empty.
    if (name.endsWithIgnoreCase (suffix) && name.length() > suffix.length())
        name = name.dropLastCharacters (suffix.length());

    if (stripNames)
    {
        int digits = 0;
        while (digits < name.length() && juce::CharacterFunctions::isDigit (name[digits]))
            ++digits;

        // Needs at least one digit, an underscore right after the digits and something after that:
        // "01_Pad" gives "Pad", while "01_", "01Pad" and "_Pad" stay as they are.
        if (digits > 0 && name[digits] == '_' && name.length() > digits + 1)
            name = name.substring (digits + 1);
    }

    return name;
}

juce::String PresetLibrary::cleanPresetName (const juce::String& name, bool windowsDeviceNames)
{
    juce::String cleaned;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters, DEL and the nine path or wildcard characters each become '-', so the
        // character count is unchanged at this step.
        const bool refused = c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
        cleaned += refused ? juce::juce_wchar ('-') : c;
    }

    // Trimming repeats until nothing changes, because removing dots can expose blanks: ". a" loses
    // its dot on the first pass, leaving " a", and loses the blank on the second.
    const auto trimEnds = [] (juce::String s)
    {
        for (;;)
        {
            const auto t = s.trim().trimCharactersAtStart (".").trimCharactersAtEnd (".");
            if (t == s)
                return s;
            s = t;
        }
    };

    cleaned = trimEnds (cleaned);

    // Cuts by characters first, then drops whole characters one at a time until the UTF-8 form is
    // at most 200 bytes, so no multi-byte character is split.
    if (cleaned.length() > maxPresetNameLength)
        cleaned = cleaned.substring (0, maxPresetNameLength);

    while (cleaned.getNumBytesAsUTF8() > 200)
        cleaned = cleaned.dropLastCharacters (1);

    // Trimmed again because a cut can leave a blank or a dot at the new end.
    cleaned = trimEnds (cleaned);

    // Windows refuses these device names as file names, with or without an extension;
    // elsewhere they are ordinary names and stay as the user wrote them.
    if (! windowsDeviceNames)
        return cleaned;

    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                              "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };

    // Only the part before the first dot is compared, ignoring case and trailing blanks: "nul.txt"
    // becomes "nul-.txt" and "COM1" becomes "COM1-", while "Console" stays as it is.
    const auto base = cleaned.upToFirstOccurrenceOf (".", false, false);
    if (reserved.contains (base.trimEnd(), true))
        cleaned = base + "-" + cleaned.substring (base.length());

    return cleaned;
}

int PresetLibrary::comparePaths (const juce::String& a, const juce::String& b)
{
    // Falls back to a case-sensitive compare only when the names tie ignoring case, so two
    // distinct names never compare equal.
    const int ignoringCase = a.compareIgnoreCase (b);
    return ignoringCase != 0 ? ignoringCase : a.compare (b);
}

// Gives an empty list for a missing folder. Otherwise it returns only direct children, following
// symlinks: either sub-folders or files matching the preset extension, sorted by full path.
juce::Array<juce::File> PresetLibrary::listChildren (const juce::File& folder, bool wantFolders) const
{
    if (! folder.isDirectory())
        return {};

    auto children = wantFolders
                      ? folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes)
                      : folder.findChildFiles (juce::File::findFiles, false, "*." + extension, juce::File::FollowSymlinks::yes);

    // Case is ignored first, then decides: names equal but for case ("MyPad", "mypad")
    // keep one order, whatever order the file system lists them in.
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
               { return comparePaths (a.getFullPathName(), b.getFullPathName()) < 0; });

    return children;
}

PresetLibrary::Identity PresetLibrary::currentIdentity() const
{
    // The copy is taken under identityLock, so a reader on another thread never sees a
    // half-written Identity.
    const juce::SpinLock::ScopedLockType lock (identityLock);
    return identity;
}

void PresetLibrary::publishCurrent()
{
    // The snapshot is built outside the lock so only the assignment is held under it; an invalid
    // current leaves both hashes at zero.
    Identity fresh;
    fresh.valid = current.valid;
    if (current.valid)
    {
        fresh.bankNameHash = currentBankNameHash();
        fresh.presetNameHash = current.name.hashCode();
    }

    const juce::SpinLock::ScopedLockType lock (identityLock);
    identity = fresh;
    // Clearing the flag means a selection made after a host restore wins over that restore, and
    // applyRestoredIdentity then does nothing.
    restorePending = false;
}

void PresetLibrary::setRestoredIdentity (int bankNameHash, int presetNameHash)
{
    const juce::SpinLock::ScopedLockType lock (identityLock);
    // Stored as valid at once, so currentIdentity reports the host's hashes even before `current`
    // has moved.
    identity = { true, bankNameHash, presetNameHash };
    restorePending = true;
}

bool PresetLibrary::applyRestoredIdentity()
{
    Identity restored;
    {
        const juce::SpinLock::ScopedLockType lock (identityLock);
        // The identity is copied under the lock and resolved outside it, because
        // restoreCurrentFromHashes publishes and takes the lock again. Both of its outcomes reach
        // publishCurrent, which clears restorePending, so a restore is applied only once.
        if (! restorePending)
            return false;
        restored = identity;
    }

    restoreCurrentFromHashes (restored.bankNameHash, restored.presetNameHash);
    return true;
}

void PresetLibrary::markCurrentUnlisted (const juce::String& name)
{
    // The rest of the entry (path and indices) is kept; only validity and name change, and the
    // published hashes drop to zero.
    current.valid = false;
    current.name = name;
    publishCurrent();
}

void PresetLibrary::makeCurrentAgain (const PresetEntry& remembered)
{
    int preset = -1;
    // A valid record is looked up by file path, because bank and preset indices may have shifted
    // since it was taken; an invalid one skips the search.
    const int bank = remembered.valid ? findPreset (remembered.path, preset) : -1;
    if (bank >= 0 && setCurrent (bank, preset))
        return;

    markCurrentUnlisted (remembered.name);
}

void PresetLibrary::rescanKeepingCurrent()
{
    // The entry is copied by value before rescan resets `current`; a match by path gives the fresh
    // entry with its new indices.
    const auto before = current;
    rescan();

    if (before.valid)
        for (const auto& bank : banks)
            for (const auto& p : bank.presets)
                if (p.path == before.path)
                {
                    current = p;
                    publishCurrent();
                    return;
                }

    // The old entry is put back before marking, so its path stays in `current` although it is no
    // longer listed.
    current = before;
    markCurrentUnlisted (before.name);
}

void PresetLibrary::rescan()
{
    // `current` is reset before any fillBank runs, so fillBank's name match cannot carry an old
    // selection into the new list.
    banks.clear();
    current.valid = false;
    current.name = missingPresetName;

    for (const auto& folder : listChildren (factoryRoot(), true))
    {
        PresetBank bank;
        bank.isUser = false;
        bank.name = displayName (folder.getFileName(), true);
        // A factory bank's relativePath is only the folder name; bankFolder adds the factory
        // folder under commonFolder.
        bank.relativePath = folder.getFileName();
        bank.index = (int32_t) banks.size();
        banks.push_back (std::move (bank));
        // Passing false still strips names here, because fillBank strips for every non-user bank.
        fillBank ((int) banks.size() - 1, false);
    }

    // Nothing installed (a plug-in copied on its own): the banks compiled in.
    if (banks.empty() && builtInFactoryBanks)
    {
        for (const auto& folderName : builtInBankFolders())
        {
            PresetBank bank;
            bank.isUser = false;
            bank.builtIn = true;
            bank.name = displayName (folderName, true);
            bank.relativePath = folderName;
            bank.index = (int32_t) banks.size();
            banks.push_back (std::move (bank));
            fillBank ((int) banks.size() - 1, false);
        }
    }

    // User sub-folders come after every factory bank, so factory indices do not depend on the
    // user's folders.
    for (const auto& folder : listChildren (userRoot(), true))
    {
        PresetBank bank;
        bank.isUser = true;
        bank.name = displayName (folder.getFileName(), true);
        // User bank paths are relative to userFolder, so this one includes the "User Presets"
        // level.
        bank.relativePath = userFolderName + "/" + folder.getFileName();
        bank.index = (int32_t) banks.size();
        banks.push_back (std::move (bank));
        fillBank ((int) banks.size() - 1, true);
    }

    // The root bank is always appended last; if its folder is missing, fillBank returns false and
    // it stays listed with no presets.
    PresetBank root;
    root.isUser = true;
    root.name = userFolderName;
    root.relativePath = userFolderName;
    root.index = (int32_t) banks.size();
    banks.push_back (std::move (root));
    fillBank ((int) banks.size() - 1, false);
    publishCurrent();
}

juce::File PresetLibrary::bankFolder (int bankIndex) const
{
    if (bankIndex < 0 || bankIndex >= (int) banks.size())
        return {};

    const auto& bank = banks[(size_t) bankIndex];
    // For example, a factory bank "01_Keys" maps to commonFolder/Factory Presets/01_Keys, and a
    // user bank "User Presets/Leads" maps to userFolder/User Presets/Leads.
    return bank.isUser ? folders.userFolder.getChildFile (bank.relativePath)
                       : folders.commonFolder.getChildFile (factoryFolderName + "/" + bank.relativePath);
}

bool PresetLibrary::fillBank (int bankIndex, bool stripNames)
{
    if (bankIndex < 0 || bankIndex >= (int) banks.size())
        return false;

    // A compiled-in bank skips the existence check and always reports success.
    if (banks[(size_t) bankIndex].builtIn)
    {
        fillBuiltInBank (banks[(size_t) bankIndex]);
        return true;
    }

    const auto folder = bankFolder (bankIndex);
    // A missing folder returns before anything is cleared, so the bank keeps its earlier presets.
    if (! folder.exists())
        return false;

    auto& bank = banks[(size_t) bankIndex];
    bank.presets.clear();
    bank.skipped.clear();

    // Only the "User Presets" folder itself shows whole file names; a bank keeps its
    // rule when it is read again on its own, so its names never change under the user.
    const bool strip = stripNames || ! bank.isUser || bank.relativePath != userFolderName;

    for (const auto& file : listChildren (folder, false))
    {
        juce::MemoryBlock data;
        juce::String reason;
        size_t offset = 0;

        // A failed read or a non-empty refusal reason records the file's full path and that reason
        // in skipped instead of listing the file.
        if (PresetFile::readWhole (file, data, &reason))
            reason = PresetFile::refusal (data.getData(), data.getSize(), legacySize, offset);

        if (reason.isNotEmpty())
        {
            bank.skipped.push_back ({ file.getFullPathName(), reason });
            continue;
        }

        PresetEntry entry;
        entry.valid = true;
        entry.name = displayName (file.getFileName(), strip);
        entry.presetIndex = (int32_t) bank.presets.size();
        entry.bankIndex = bankIndex;
        entry.isUser = bank.isUser;
        entry.path = file.getFullPathName();

        // `current` is rebound when it is valid, lies in this bank and has the same display name,
        // which picks up a changed path or index. When two files show the same name, such as
        // "01_Pad" and "02_Pad" in a stripped bank, the last one wins.
        if (current.valid && current.bankIndex == bankIndex && entry.name == current.name)
            current = entry;

        bank.presets.push_back (std::move (entry));
    }

    // `current` only ever moves to an entry of the same bank and name here, so its
    // published identity stands.
    return true;
}

bool PresetLibrary::selectByName (const juce::String& bankName, const juce::String& presetName)
{
    // Banks are searched in list order. A bank with the right name but without the preset does not
    // stop the search, so a later bank of the same name can still match.
    for (const auto& bank : banks)
    {
        if (bank.name != bankName)
            continue;

        for (const auto& entry : bank.presets)
        {
            if (entry.name == presetName)
            {
                current = entry;
                publishCurrent();
                return true;
            }
        }
    }

    markCurrentUnlisted (presetName);
    return false;
}

bool PresetLibrary::setCurrent (int bankIndex, int presetIndex)
{
    if (bankIndex < 0 || bankIndex >= (int) banks.size())
        return false;

    const auto& presets = banks[(size_t) bankIndex].presets;
    if (presetIndex < 0 || presetIndex >= (int) presets.size())
        return false;

    // The entry is copied, so a later refill of banks does not change `current` until something
    // rebinds it.
    current = presets[(size_t) presetIndex];
    publishCurrent();
    return true;
}

std::unique_ptr<juce::MemoryBlock> PresetLibrary::loadPresetData (int bankIndex, int presetIndex, juce::String* whyNot) const
{
    // An out-of-range bank or preset index gives null and the reason "no longer in the list".
    const auto* presets = bankIndex >= 0 && bankIndex < (int) banks.size() ? &banks[(size_t) bankIndex].presets : nullptr;
    if (presets == nullptr || presetIndex < 0 || presetIndex >= (int) presets->size())
    {
        if (whyNot != nullptr)
            *whyNot = "it is no longer in the list";
        return nullptr;
    }

    const auto& entry = (*presets)[(size_t) presetIndex];
    if (banks[(size_t) bankIndex].builtIn)
    {
        // A compiled-in entry's path points into the factory folder; only its file name is used to
        // find the compiled-in data.
        const auto fileName = juce::File (entry.path).getFileName();
        for (const auto& file : builtInFiles (banks[(size_t) bankIndex].relativePath))
            if (fileName == file->fileName)
                return std::make_unique<juce::MemoryBlock> (file->data, (size_t) file->size);

        if (whyNot != nullptr)
            *whyNot = "it is no longer in the list";
        return nullptr;
    }

    // The disk bytes are returned without a header check; loadPresetPayload adds that check.
    auto data = std::make_unique<juce::MemoryBlock>();
    if (! PresetFile::readWhole (juce::File (entry.path), *data, whyNot))
        return nullptr;

    return data;
}

juce::StringArray PresetLibrary::builtInBankFolders()
{
    // Collects each distinct bank folder named in the compiled-in table, then sorts them with
    // comparePaths in the same order as folders found on disk.
    juce::StringArray folders;
    const auto list = builtInFactoryFiles();
    for (int i = 0; i < list.count; ++i)
        folders.addIfNotAlreadyThere (juce::String::fromUTF8 (list.files[i].bankFolder));

    // Listed as a scan would list the same folders.
    std::sort (folders.begin(), folders.end(), [] (const juce::String& a, const juce::String& b)
               { return comparePaths (a, b) < 0; });
    return folders;
}

std::vector<const BuiltInPresetFile*> PresetLibrary::builtInFiles (const juce::String& bankFolder)
{
    std::vector<const BuiltInPresetFile*> files;
    const auto list = builtInFactoryFiles();
    // The folder string must match exactly, case included; the files are then sorted by file name
    // with comparePaths.
    for (int i = 0; i < list.count; ++i)
        if (bankFolder == juce::String::fromUTF8 (list.files[i].bankFolder))
            files.push_back (&list.files[i]);

    std::sort (files.begin(), files.end(), [] (const BuiltInPresetFile* a, const BuiltInPresetFile* b)
               { return comparePaths (juce::String::fromUTF8 (a->fileName), juce::String::fromUTF8 (b->fileName)) < 0; });
    return files;
}

void PresetLibrary::fillBuiltInBank (PresetBank& bank)
{
    // Unlike fillBank, this drops files that fail the header check without a skipped record, and
    // it never rebinds `current`.
    bank.presets.clear();
    bank.skipped.clear();
    const auto folder = folders.commonFolder.getChildFile (factoryFolderName + "/" + bank.relativePath);

    for (const auto* file : builtInFiles (bank.relativePath))
    {
        size_t offset = 0;
        if (! PresetFile::checkHeader (file->data, (size_t) file->size, legacySize, offset))
            continue;

        PresetEntry entry;
        entry.valid = true;
        entry.name = displayName (juce::String::fromUTF8 (file->fileName), true);
        entry.presetIndex = (int32_t) bank.presets.size();
        entry.bankIndex = bank.index;
        entry.isUser = false;
        // The path is formed as if the file were installed in the bank's factory folder;
        // loadPresetData maps it back by file name.
        entry.path = folder.getChildFile (juce::String::fromUTF8 (file->fileName)).getFullPathName();
        bank.presets.push_back (std::move (entry));
    }
}

std::unique_ptr<juce::MemoryBlock> PresetLibrary::checkPresetData (const void* data, int length) const
{
    // Null data or a negative length gives null; a zero length copies an empty block and leaves
    // the decision to stripHeader.
    if (data == nullptr || length < 0)
        return nullptr;

    auto block = std::make_unique<juce::MemoryBlock> (data, (size_t) length);
    if (! PresetFile::stripHeader (*block, legacySize))
        return nullptr;

    return block;
}

std::unique_ptr<juce::MemoryBlock> PresetLibrary::loadPresetPayload (int bankIndex, int presetIndex, juce::String* whyNot) const
{
    // The header is stripped in place on the loaded block, and whyNot is passed to both steps.
    auto data = loadPresetData (bankIndex, presetIndex, whyNot);
    if (data == nullptr || ! PresetFile::stripHeader (*data, legacySize, whyNot))
        return nullptr;

    return data;
}

std::unique_ptr<juce::MemoryBlock> PresetLibrary::readPresetFile (const juce::File& file, juce::String* whyNot) const
{
    auto data = std::make_unique<juce::MemoryBlock>();
    // Same read-and-strip as loadPresetPayload, but for any file, whether or not it is listed.
    if (! PresetFile::readWhole (file, *data, whyNot) || ! PresetFile::stripHeader (*data, legacySize, whyNot))
        return nullptr;

    return data;
}

bool PresetLibrary::savePreset (const juce::MemoryBlock& payload, const juce::String& name, int bankIndex, juce::String* whyNot)
{
    const auto fail = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };

    // bankIndex only has to name a user bank; the file always goes into userFolder/"User Presets",
    // whichever user bank is given.
    if (bankIndex < 0 || bankIndex >= (int) banks.size() || ! banks[(size_t) bankIndex].isUser)
        return fail ("factory presets cannot be changed");

    const auto fileName = cleanPresetName (name);
    if (fileName.isEmpty())
        return fail ("the name has no letters or digits");

    juce::MemoryBlock block (payload);
    // The header is added to a copy, so the caller's payload is not changed.
    PresetFile::insertHeader (block, fileVersion);

    auto folder = folders.userFolder;
    bool blocked = false;

    // Walks each piece of the user folder name and creates missing folders; a piece that exists as
    // a file stops the save with a reason.
    for (const auto& piece : juce::StringArray::fromTokens (userFolderName, "/", ""))
    {
        folder = folder.getChildFile (piece);

        if (folder.existsAsFile())
        {
            fail ("\"" + folder.getFullPathName() + "\" is a file, not a folder");
            std::printf ("Invalid path (pathname is file)\n");
            std::fflush (stdout);
            blocked = true;
            break;
        }

        if (! folder.exists())
            (void) folder.createDirectory();
    }

    bool written = false;

    if (! blocked)
    {
        const auto target = folder.getChildFile (fileName + "." + extension);

        // The cleaned name cannot leave the folder; this guards the rule itself.
        if (target.getParentDirectory() == folder)
            written = PresetFile::writeReplacing (target, block);

        // The reason depends on whether the folder exists now: if it does the write failed,
        // otherwise the folder could not be created.
        if (! written)
            fail (folder.isDirectory() ? "the file could not be written (is the disk full, or the folder read-only?)"
                                       : "the folder \"" + folder.getFullPathName() + "\" could not be made");
    }

    // The bank is re-read even after a failed write. When bankIndex is a sub-folder bank, the new
    // file is not in it, so the search below finds nothing.
    fillBank (bankIndex, false);

    // The search ignores case and uses the unstripped display name, so "Pad" matches a listed
    // "pad".
    const auto listedName = displayName (fileName + "." + extension, false);
    // previous is taken after fillBank, so on a miss `current` stays as fillBank left it;
    // publishing runs either way.
    const auto previous = current;
    bool found = false;

    for (const auto& entry : banks[(size_t) bankIndex].presets)
    {
        if (entry.name.equalsIgnoreCase (listedName))
        {
            current = entry;
            found = entry.valid;
            break;
        }
    }

    if (! found)
        current = previous;

    publishCurrent();
    return written;
}

bool PresetLibrary::replacePreset (const juce::MemoryBlock& payload, const PresetEntry& entry, juce::String* whyNot)
{
    // The entry's own path is written with no rename or rescan; a stale entry whose file is gone
    // returns false without setting whyNot.
    if (! entry.valid || ! entry.isUser)
        return false;

    const juce::File target (entry.path);
    if (! target.isAChildOf (userRoot()) || ! target.existsAsFile())
        return false;

    juce::MemoryBlock block (payload);
    PresetFile::insertHeader (block, fileVersion);
    if (PresetFile::writeReplacing (target, block))
        return true;

    if (whyNot != nullptr)
        *whyNot = "the file could not be written (is the disk full, or the folder read-only?)";
    return false;
}

int PresetLibrary::findPreset (const juce::String& path, int& presetIndex) const
{
    // The path must match exactly, case included; the first listing in bank order wins, and its
    // stored indices are returned.
    for (const auto& bank : banks)
        for (const auto& p : bank.presets)
            if (p.path == path)
            {
                presetIndex = p.presetIndex;
                return bank.index;
            }

    presetIndex = -1;
    return -1;
}

// Worked example: in bank "User Presets/Leads", "03_Old.corvanepreset" renamed to "New" keeps the
// prefix "03_" and gives "03_New.corvanepreset". In the root bank the prefix is not kept, so the
// result is "New.corvanepreset".
juce::File PresetLibrary::renameTarget (int bankIndex, int presetIndex, const juce::String& newName) const
{
    if (bankIndex < 0 || bankIndex >= (int) banks.size() || ! banks[(size_t) bankIndex].isUser)
        return {};

    const auto& bank = banks[(size_t) bankIndex];
    if (presetIndex < 0 || presetIndex >= (int) bank.presets.size())
        return {};

    const juce::File source (bank.presets[(size_t) presetIndex].path);
    const auto cleaned = cleanPresetName (newName);
    if (cleaned.isEmpty() || ! source.isAChildOf (userRoot()))
        return {};

    // A bank that hides ordering prefixes keeps the file's own, so its place stays.
    juce::String prefix;
    const auto base = source.getFileNameWithoutExtension();
    if (bank.relativePath != userFolderName && hasOrderingPrefix (base))
        prefix = base.upToFirstOccurrenceOf ("_", true, false);

    return source.getSiblingFile (prefix + cleaned + "." + extension);
}

bool PresetLibrary::renamePreset (int bankIndex, int presetIndex, const juce::String& newName, juce::String* whyNot)
{
    const auto target = renameTarget (bankIndex, presetIndex, newName);
    if (target == juce::File())
    {
        if (whyNot != nullptr)
            *whyNot = cleanPresetName (newName).isEmpty() ? "the name has no letters or digits" : "only user presets can be renamed";
        return false;
    }

    // renameTarget has already checked both indices, so this lookup stays in range.
    const juce::File source (banks[(size_t) bankIndex].presets[(size_t) presetIndex].path);
    const bool wasCurrent = current.valid && current.path == source.getFullPathName();

    // A target equal to the source skips the move, and only the re-read and the current-preset
    // update run.
    if (target.getFullPathName() != source.getFullPathName())
    {
        if (! source.existsAsFile())
        {
            if (whyNot != nullptr)
                *whyNot = "the file is gone";
            return false;
        }

        if (! source.moveFileTo (target))
        {
            if (whyNot != nullptr)
                *whyNot = "the file could not be renamed (is the folder read-only?)";
            return false;
        }
    }

    fillBank (bankIndex, false);

    int preset = -1;
    const int bank = findPreset (target.getFullPathName(), preset);
    // The renamed preset is found again by its new path. If it was current it becomes current at
    // its new index; otherwise a current preset whose path is no longer listed, which is the file
    // the move replaced, is marked unlisted.
    if (wasCurrent && bank >= 0)
        setCurrent (bank, preset);
    else if (current.valid && findPreset (current.path, preset) < 0)
        markCurrentUnlisted (current.name); // a preset it replaced

    return true;
}

juce::File PresetLibrary::userPresetFileFor (const juce::String& name) const
{
    const auto fileName = cleanPresetName (name);
    if (fileName.isEmpty())
        return {};

    // Always the user root, which is the folder savePreset writes into.
    return userRoot().getChildFile (fileName + "." + extension);
}

int PresetLibrary::currentBankNameHash() const
{
    // A bank index out of range gives the hash of an empty String.
    if (current.bankIndex < 0 || current.bankIndex >= (int) banks.size())
        return juce::String().hashCode();

    return banks[(size_t) current.bankIndex].name.hashCode();
}

bool PresetLibrary::restoreCurrentFromHashes (int bankNameHash, int presetNameHash)
{
    // Name hashes can collide, so the first bank in order whose name hash matches and that holds a
    // preset with a matching hash wins. A bank whose name matches but that has no such preset does
    // not stop the search.
    for (int b = 0; b < (int) banks.size(); ++b)
    {
        if (banks[(size_t) b].name.hashCode() != bankNameHash)
            continue;

        const auto& presets = banks[(size_t) b].presets;

        for (int p = 0; p < (int) presets.size(); ++p)
        {
            if (presets[(size_t) p].name.hashCode() == presetNameHash)
            {
                if (setCurrent (b, p))
                    return true;

                markCurrentUnlisted (current.name);
                return false;
            }
        }
    }

    // With no match, `current` keeps its name but becomes unlisted and invalid.
    markCurrentUnlisted (current.name);
    return false;
}

} // namespace corvane
