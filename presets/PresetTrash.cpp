#include "PresetTrash.h"

#include <cstdlib>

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

namespace
{
   #if JUCE_LINUX || JUCE_BSD
    // The trash as file managers keep it: the file under files/, and beside it under
    // info/ a note of where it came from and when, so that it can be put back.
    bool moveToFreedesktopTrash (const juce::File& file)
    {
        const auto trash = PresetTrash::freedesktopTrash();
        const auto files = trash.getChildFile ("files"), info = trash.getChildFile ("info");

        if (! trash.getParentDirectory().isDirectory() || ! files.createDirectory() || ! info.createDirectory())
            return false;

        // A name free in both folders; the note is written first, the file follows.
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            const auto name = attempt == 0 ? file.getFileName()
                                           : file.getFileNameWithoutExtension() + " " + juce::String (attempt + 1) + file.getFileExtension();
            const auto note = info.getChildFile (name + ".trashinfo");
            const auto target = files.getChildFile (name);

            if (note.exists() || target.exists())
                continue;

            const auto text = "[Trash Info]\nPath=" + juce::URL::addEscapeChars (file.getFullPathName(), false, false).replace ("%2F", "/")
                              + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

            if (! note.replaceWithText (text, false, false, "\n"))
                return false;

            if (file.moveFileTo (target))
                return true;

            (void) note.deleteFile();
            return false;
        }

        return false;
    }
   #endif
}

PresetTrash::Outcome PresetTrash::remove (const juce::File& file)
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

    return file.deleteFile() ? Outcome::deleted : Outcome::failed;
}

} // namespace corvane
