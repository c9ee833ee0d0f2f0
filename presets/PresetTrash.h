#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** Removes a preset file the way the desktop would: into the system's trash, so the
    user can get it back. Where no trash can be used, a file is deleted for good only
    when the caller says the user agreed to exactly that. */
struct PresetTrash
{
    enum class Outcome { movedToTrash, deleted, failed };

    /** Into the trash: on Linux the freedesktop.org one ($XDG_DATA_HOME/Trash, by default
        ~/.local/share/Trash, made with its files/ and info/ folders when missing);
        elsewhere the system's own. When that fails, the file is deleted for good if
        mayDeleteForGood, and otherwise kept (failed). */
    static Outcome remove (const juce::File& file, bool mayDeleteForGood);

    /** Whether a file can be moved to the trash: on Linux the trash folders exist or
        have just been made (a fresh account has none until a program makes them, and
        the desktop's file manager finds a trash made this way), and can be written to. Asked before the confirmation, so that it
        says where the file goes. */
    static bool isAvailable();

    /** The freedesktop.org trash folder of the user (it need not exist yet). */
    static juce::File freedesktopTrash();

    /** A path as a .trashinfo file's Path= line holds it: its UTF-8 bytes, each one
        other than the unreserved characters of a URL and "/" written as %XX. */
    static juce::String escapedPath (const juce::String& path);
};

} // namespace corvane
