/*
 * Builds the four typefaces from embedded resource data and wraps each in a ScriptFallbackTypeface
 * that shares one system fallback face. The constructor also makes the medium face the default
 * sans-serif typeface. getTypeface and makeFont hand out the faces, so a face that failed to load
 * stays null.
 */
#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>

#include "ImageStore.h"
#include "ScriptFallbackTypeface.h"

namespace corvane
{

namespace
{
    juce::Typeface::Ptr createFace (const char* resourceName)
    {
        int size = 0;
        const char* data = getResourceData (resourceName, size);
        if (data == nullptr || size <= 0)
            return {};

        auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        // Names typed in any script: characters the embedded face lacks come from a
        // system face that has them (chosen per character where fontconfig is there),
        // else from the widest-reaching one installed.
        static const auto fallback = ScriptFallbackTypeface::findSystemFace (EmbeddedFonts::fallbackFaceNames,
                                                                            (int) std::size (EmbeddedFonts::fallbackFaceNames));
        // A failed load yields null here, and the face is returned unwrapped.
        if (face == nullptr)
            return face;
        return new ScriptFallbackTypeface (face, fallback);
    }
}

EmbeddedFonts::EmbeddedFonts()
    : medium (createFace ("QuicksandMedium_ttf")),
      bold (createFace ("QuicksandBold_ttf")),
      light (createFace ("QuicksandLight_ttf")),
      condensed (createFace ("RobotoCondensedRegular_ttf"))
{
    if (medium != nullptr)
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (medium);
        // Cached typefaces would otherwise keep the old default face.
        juce::Typeface::clearTypefaceCache();
    }
}

juce::Typeface::Ptr EmbeddedFonts::getTypeface (Face face) const
{
    switch (face)
    {
        case Face::medium: return medium;
        case Face::bold: return bold;
        case Face::light: return light;
        case Face::condensed: return condensed;
    }
    // Reached only by an enum value outside the four cases.
    return medium;
}

juce::Font EmbeddedFonts::makeFont (Face face, float height, float extraKerning) const
{
    auto typeface = getTypeface (face);
    // A missing face falls back to JUCE's default font, which is the medium face when that one
    // loaded.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    font = font.withHeight (height);
    if (extraKerning != 0.0f)
        font = font.withExtraKerningFactor (extraKerning);
    return font;
}

} // namespace corvane
