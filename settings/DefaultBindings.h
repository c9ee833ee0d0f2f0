#pragma once

#include "parameters/ControllerBindings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace corvane
{

/** The default MIDI controller bindings in the settings file, under "MidiBindings"
    (ControllerBindings::toText): what every new instance of the plug-in, and the
    Standalone, starts with. */
struct DefaultBindings
{
    static constexpr const char* key = "MidiBindings";

    /** The stored bindings, read from the file as it is on disk (unless this copy holds
        unsaved changes), so that an instance follows defaults saved by another. Entries
        that cannot be used are dropped and named in the result. */
    static ControllerBindings::Read read (juce::PropertiesFile& file);

    /** Stores the bindings (none: the key is removed) into the file as it is on disk and
        saves it at once, so that a zoom chosen in another instance meanwhile stays; false
        if saving failed. */
    static bool store (juce::PropertiesFile& file, const ControllerBindings::List& bindings);

    /** The controller the stored defaults bind to row, or -1. */
    static int controllerFor (juce::PropertiesFile& file, int row);
    /** Removes the row's binding from the stored defaults (keeping the others, good ones
        only) and saves at once; false if saving failed. */
    static bool removeRow (juce::PropertiesFile& file, int row);
};

} // namespace corvane
