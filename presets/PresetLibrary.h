#pragma once

#include "PresetBank.h"
#include "PresetFile.h"
#include "PresetFolders.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace corvane
{

struct BuiltInPresetFile;

/** The one object that touches preset files: it knows the two preset folders,
    scans them into an ordered list of banks, keeps the current-preset record,
    reads and checks preset files and writes user presets.

    Everything here belongs to the message thread except the current preset's
    identity (the two name hashes a host record stores), which any thread may read
    and a host restore may set: it is a small snapshot behind a lock of its own,
    published by every operation that moves `current`. */
class PresetLibrary
{
public:
    /** Forms the folders (creating the user folder if needed) but does not scan:
        the owner sets the constants below and then calls rescan(). */
    explicit PresetLibrary (const PresetFolderRoots& roots = PresetFolderRoots::system());

    uint32_t fileVersion = PresetFile::defaultFileVersion;
    juce::String extension { "corvanepreset" };
    int32_t legacySize = PresetFile::defaultLegacySize;
    /** When the factory folder holds no bank, list the factory banks compiled into the
        plug-in instead (the plug-in sets this; a bare library lists only what it finds). */
    bool builtInFactoryBanks = false;
    PresetEntry current;
    std::vector<PresetBank> banks;
    PresetFolders folders;
    const juce::String factoryFolderName { "Factory Presets" };
    const juce::String userFolderName { "User Presets" };

    static constexpr const char* missingPresetName = "missing preset";
    static constexpr const char* startupBankName = "Organ";
    static constexpr const char* startupPresetName = "Chorale";

    /** Longest preset name, in characters, that savePreset uses for a file name. */
    static constexpr int maxPresetNameLength = 128;

    /** The current preset as host records identify it: valid, and the name hashes of
        its bank and of itself. */
    struct Identity
    {
        bool valid = false;
        int bankNameHash = 0;
        int presetNameHash = 0;
        bool operator== (const Identity& o) const noexcept
        {
            return valid == o.valid && bankNameHash == o.bankNameHash && presetNameHash == o.presetNameHash;
        }
    };

    /** Any thread: the identity last published, or the one a host restore set since. */
    Identity currentIdentity() const;

    /** Message thread: publishes the identity of `current` (every operation here that
        moves it does this itself; code that writes `current` directly calls it). */
    void publishCurrent();

    /** Any thread (a host restore): the host's identity is taken at once, so a state
        saved right after the restore carries it, and is resolved against the banks
        on the message thread by applyRestoredIdentity. */
    void setRestoredIdentity (int bankNameHash, int presetNameHash);

    /** Message thread: resolves an identity a restore set (restoreCurrentFromHashes)
        and publishes the outcome. False when none was waiting. */
    bool applyRestoredIdentity();

    /** Message thread: no listed preset is current any more; the name stays shown. */
    void markCurrentUnlisted (const juce::String& name);

    /** Message thread: makes a record taken earlier current again (an undo brings its
        sound back): the preset listed under its file when there is one, else the name
        alone, not valid, so that nothing is saved over a file it no longer names. */
    void makeCurrentAgain (const PresetEntry& remembered);

    /** Rescans and keeps the current preset current when its file is still listed
        (found by its path); otherwise it stays shown under its name, not valid. */
    void rescanKeepingCurrent();

    /** Rebuilds the bank list from disk: factory banks (the compiled-in ones when the
        factory folder holds none and builtInFactoryBanks is set), user sub-folder banks and
        the user root bank (always last, even without its folder). Resets current. */
    void rescan();

    /** Re-reads the preset files of one bank; false if its folder does not exist. */
    bool fillBank (int bankIndex, bool stripNames);

    /** Makes the first preset named presetName in a bank named bankName current.
        On failure current becomes invalid and takes presetName as its name. */
    bool selectByName (const juce::String& bankName, const juce::String& presetName);

    /** Makes a listed preset current without loading it; false if out of range. */
    bool setCurrent (int bankIndex, int presetIndex);

    /** The listed preset's file as read, unchecked; null on any failure (whyNot, when
        given, says what failed). */
    std::unique_ptr<juce::MemoryBlock> loadPresetData (int bankIndex, int presetIndex, juce::String* whyNot = nullptr) const;

    /** A copy of a preset file image with its header removed, or null if it fails
        the header check. */
    std::unique_ptr<juce::MemoryBlock> checkPresetData (const void* data, int length) const;

    /** loadPresetData followed by the check: the payload, or null. */
    std::unique_ptr<juce::MemoryBlock> loadPresetPayload (int bankIndex, int presetIndex, juce::String* whyNot = nullptr) const;

    /** Reads any preset file (import, the renderer) through the same guards and
        check as the scan: the payload, or null. */
    std::unique_ptr<juce::MemoryBlock> readPresetFile (const juce::File& file, juce::String* whyNot = nullptr) const;

    /** Writes payload as a user preset into the "User Presets" folder, re-reads
        bank bankIndex and makes the saved preset current. The name is first made
        safe with cleanPresetName; nothing is written for a name that is empty
        after cleaning, for a factory bank or an index out of range, or when
        "User Presets" exists as a file. Returns true if the file was written. */
    bool savePreset (const juce::MemoryBlock& payload, const juce::String& name, int bankIndex, juce::String* whyNot = nullptr);

    /** Writes payload over a listed user preset's own file (Save on the current
        preset), whatever its file name looks like and whichever user bank lists it.
        Nothing is written for a factory preset, an entry that is not valid or a file
        outside the user folder. The lists stay as they are. True if written. */
    bool replacePreset (const juce::MemoryBlock& payload, const PresetEntry& entry, juce::String* whyNot = nullptr);

    /** The file a rename of a listed user preset to newName would write: in the same
        folder, the name made safe with cleanPresetName, keeping the ordering prefix of a
        preset in a bank that hides prefixes. A non-existent file when the preset cannot
        be renamed or the name cleans to nothing. */
    juce::File renameTarget (int bankIndex, int presetIndex, const juce::String& newName) const;

    /** Renames a listed user preset's file to renameTarget, replacing a file of that
        name, re-reads its bank, and keeps it current if it was. Nothing is done for a
        factory preset, a file outside "User Presets" or an empty name. True if renamed. */
    bool renamePreset (int bankIndex, int presetIndex, const juce::String& newName, juce::String* whyNot = nullptr);

    /** The index of the bank listing a file (by path), or -1; presetIndex is set too. */
    int findPreset (const juce::String& path, int& presetIndex) const;

    /** The file savePreset writes for a name (after cleanPresetName), or a
        non-existent file when the name cleans to nothing. */
    juce::File userPresetFileFor (const juce::String& name) const;

    /** The check every reader applies (PresetFile::refusal) with this library's legacy size. */
    bool checkHeader (const void* data, size_t length, size_t& payloadOffset) const;

    /** The name shown for a file or folder name, as the user wrote it: the preset
        extension is dropped from the end, and with stripNames an ordering prefix of
        digits and one underscore ("01_") is dropped from the front. Everything else,
        dots included, is kept; a name that would be left empty is shown whole. */
    static juce::String displayName (const juce::String& text, bool stripNames);

    /** True when a name starts with an ordering prefix ("01_") that displayName drops. */
    static bool hasOrderingPrefix (const juce::String& name) { return displayName (name, true) != displayName (name, false); }

    /** A user-typed preset name made safe to use as a file name in one folder:
        characters that file systems refuse or that separate paths
        (/ \ : * ? " < > | and control characters) become "-", blanks and dots are
        trimmed from both ends, the name is cut to maxPresetNameLength characters
        (and at most 200 bytes of UTF-8), and, where Windows' rules apply
        (windowsDeviceNames, by default on Windows only), a reserved device name such as
        "con" or "lpt1" gets a "-" after it. May return an empty string. */
    static juce::String cleanPresetName (const juce::String& name, bool windowsDeviceNames = usesWindowsDeviceNames);

   #if JUCE_WINDOWS
    static constexpr bool usesWindowsDeviceNames = true;
   #else
    static constexpr bool usesWindowsDeviceNames = false;
   #endif

    /** The order of the lists: ignoring case, and where that ties, by case ("MyPad"
        before "mypad"), so that the order never depends on the file system's. */
    static int comparePaths (const juce::String& a, const juce::String& b);

    /** The folders the banks are read from. */
    /** Message thread: the folder the last export was written to, which the next
        export proposes (empty before the first). */
    juce::File lastExportFolder;

    juce::File factoryRoot() const { return folders.commonFolder.getChildFile (factoryFolderName); }
    juce::File userRoot() const { return folders.userFolder.getChildFile (userFolderName); }

    /** The folder of a bank, or a non-existent file when the index is out of range. */
    juce::File bankFolder (int bankIndex) const;

    /** Name hash of the current preset's bank (0, the empty name's hash, when its
        index is out of range), as stored in host records. */
    int currentBankNameHash() const;

    /** The host-record restore: makes current the first preset, scanning banks in
        order, whose bank name and own name have these hashes; otherwise marks
        current invalid. */
    bool restoreCurrentFromHashes (int bankNameHash, int presetNameHash);

    /** The factory bank folders compiled into the plug-in, in list order. */
    static juce::StringArray builtInBankFolders();
    /** The compiled-in files of one of those folders, in list order. */
    static std::vector<const BuiltInPresetFile*> builtInFiles (const juce::String& bankFolder);

private:
    void fillBuiltInBank (PresetBank& bank);

    mutable juce::SpinLock identityLock;
    Identity identity;
    bool restorePending = false;

    juce::Array<juce::File> listChildren (const juce::File& folder, bool folders) const;
};

} // namespace corvane
