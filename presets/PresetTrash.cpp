#include "PresetTrash.h"

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace corvane
{

juce::File PresetTrash::freedesktopTrash()
{
    const auto* dataHome = std::getenv ("XDG_DATA_HOME");
    const auto base = dataHome != nullptr && juce::File::isAbsolutePath (dataHome)
                        ? juce::File (dataHome)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Trash");
}

juce::String PresetTrash::escapedPath (const juce::String& path)
{
    juce::String escaped;
    const auto* bytes = path.toRawUTF8();

    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || juce::String ("/-_.!~*'()").containsChar ((juce::juce_wchar) c);
        escaped << (keep ? juce::String::charToString ((juce::juce_wchar) c)
                         : "%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase());
    }

    return escaped;
}

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    // The trash and the data folder above it are private to the user: missing folders
    // are made one by one with mode 0700, as desktops make them, so that other
    // accounts can neither read what was deleted nor plant files in it.
    bool makePrivateFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;
        if (folder.exists() || folder.getParentDirectory() == folder || ! makePrivateFolder (folder.getParentDirectory()))
            return false;

        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
    }

    bool prepareTrash (const juce::File& trash)
    {
        for (const auto& folder : { trash, trash.getChildFile ("files"), trash.getChildFile ("info") })
            if (! makePrivateFolder (folder) || ::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
                return false;

        return true;
    }

    // The trash as file managers keep it: the file under files/, and beside it under
    // info/ a note of where it came from and when, so that it can be put back. The note
    // is made first, with O_EXCL, which claims its name against any other program
    // trashing at the same moment.
    bool moveToFreedesktopTrash (const juce::File& file)
    {
        const auto trash = PresetTrash::freedesktopTrash();
        if (! prepareTrash (trash))
            return false;

        const auto files = trash.getChildFile ("files"), info = trash.getChildFile ("info");

        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const auto name = attempt == 0 ? file.getFileName()
                                           : file.getFileNameWithoutExtension() + " " + juce::String (attempt + 1) + file.getFileExtension();
            const auto note = info.getChildFile (name + ".trashinfo");
            const auto target = files.getChildFile (name);

            if (target.exists())
                continue;

            const int fd = ::open (note.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                return false;
            }

            const auto text = "[Trash Info]\nPath=" + PresetTrash::escapedPath (file.getFullPathName())
                              + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
            const auto* utf8 = text.toRawUTF8();
            const auto length = (ssize_t) text.getNumBytesAsUTF8();
            const bool written = ::write (fd, utf8, (size_t) length) == length;
            const bool closed = ::close (fd) == 0;

            if (written && closed && ! target.exists() && file.moveFileTo (target))
                return true;

            (void) note.deleteFile();
            return false;
        }

        return false;
    }
   #endif
}

bool PresetTrash::isAvailable()
{
   #if JUCE_LINUX || JUCE_BSD
    return prepareTrash (freedesktopTrash());
   #else
    return true; // the system's own trash, which the system looks after
   #endif
}

PresetTrash::Outcome PresetTrash::remove (const juce::File& file, bool mayDeleteForGood)
{
    if (! file.existsAsFile())
        return Outcome::failed;

   #if JUCE_LINUX || JUCE_BSD
    if (moveToFreedesktopTrash (file))
        return Outcome::movedToTrash;
   #else
    if (file.moveToTrash() && ! file.exists())
        return Outcome::movedToTrash;
   #endif

    if (! mayDeleteForGood)
        return Outcome::failed;

    return file.deleteFile() ? Outcome::deleted : Outcome::failed;
}

} // namespace corvane
