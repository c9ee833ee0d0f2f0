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

    /** Stores the bindings (none: the key is removed) and saves the file at once; false
        if saving failed. */
    static bool store (juce::PropertiesFile& file, const ControllerBindings::List& bindings);
};

} // namespace corvane
