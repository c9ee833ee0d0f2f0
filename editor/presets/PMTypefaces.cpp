/*
 * Makes the panel font (bold) and list font (medium) from the EmbeddedFonts instance that all
 * SharedResourcePointer holders share.
 */
#include "PMTypefaces.h"

#include "resources/EmbeddedFonts.h"

#include <juce_events/juce_events.h>

namespace corvane
{

juce::Font PMTypefaces::panel (float height)
{
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    return fonts->makeFont (EmbeddedFonts::Face::bold, height);
}

juce::Font PMTypefaces::list (float height)
{
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    return fonts->makeFont (EmbeddedFonts::Face::medium, height);
}

} // namespace corvane
