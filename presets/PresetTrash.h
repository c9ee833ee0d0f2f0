#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** Removes a preset file the way the desktop would: into the system's trash where
    there is one, so the user can get it back, else for good. */
struct PresetTrash
{
    enum class Outcome { movedToTrash, deleted, failed };

    /** Into the trash: on Linux the freedesktop.org one ($XDG_DATA_HOME/Trash, by default
        ~/.local/share/Trash), made when missing; elsewhere the system's own. */
    static Outcome remove (const juce::File& file);

    /** The freedesktop.org trash folder of the user (it need not exist yet). */
    static juce::File freedesktopTrash();
};

} // namespace corvane
