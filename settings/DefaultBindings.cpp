#include "DefaultBindings.h"

namespace corvane
{

ControllerBindings::Read DefaultBindings::read (juce::PropertiesFile& file)
{
    if (! file.needsToBeSaved())
        (void) file.reload();
    return ControllerBindings::fromText (file.getValue (key));
}

bool DefaultBindings::store (juce::PropertiesFile& file, const ControllerBindings::List& bindings)
{
    if (bindings.empty())
        file.removeValue (key);
    else
        file.setValue (key, ControllerBindings::toText (bindings));
    return file.save();
}

} // namespace corvane
