// The desktop icon: Corvane's emblem (the logo's dark disc with four arcs in the wave
// colours) drawn on its own, square, at the sizes desktops look up in the hicolor theme.

#include <cstdio>

#include "ArtKit.h"
#include "Painters.h"

namespace corvane::art
{

juce::Image drawIcon (int size)
{
    using juce::Colour;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // drawn in a 64-unit square
    g.addTransform (juce::AffineTransform::scale ((float) size / 64.0f));

    const float cx = 32.0f, cy = 32.0f;
    // small sizes get bolder strokes, so the arcs stay readable at 16 pixels
    const float boldness = size < 32 ? 1.6f : (size < 64 ? 1.25f : 1.0f);

    const auto disc = circle (cx, cy, 30.0f);
    fillVertical (g, disc, Colour (0xFF3A4148), Colour (0xFF1E2328));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.strokePath (circle (cx, cy, 29.2f), juce::PathStrokeType (1.0f * boldness));

    const Colour arcColours[] = { colours::green, colours::yellow, colours::purple, colours::red };
    for (int i = 0; i < 4; ++i)
    {
        const float r = 9.0f + 5.0f * (float) i;
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, -2.15f + 0.12f * (float) i, 0.55f - 0.1f * (float) i, true);
        g.setColour (arcColours[i]);
        g.strokePath (arc, juce::PathStrokeType (2.4f * boldness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
    }
    g.setColour (juce::Colours::white);
    g.fillPath (circle (cx, cy, 3.2f * boldness));
    return image;
}

int writeIcons (const juce::File& themeFolder)
{
    int failures = 0;
    for (const int size : iconSizes)
    {
        const auto image = drawIcon (size);
        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat png;
        const auto folder = themeFolder.getChildFile (juce::String (size) + "x" + juce::String (size)).getChildFile ("apps");
        const auto file = folder.getChildFile ("corvane.png");
        if (! png.writeImageToStream (image, encoded) || ! folder.createDirectory()
            || ! file.replaceWithData (encoded.getData(), encoded.getDataSize()))
        {
            std::fprintf (stderr, "corvane_artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
        }
    }
    return failures;
}

} // namespace corvane::art
