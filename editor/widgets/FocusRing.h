#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{

/** The keyboard focus ring of the face's controls: a dark band two units wide with a
    white line one and a half units wide inside it (still more than a pixel at 75 %). The face is light grey in places and near black in others;
    one of the two tones stands out at least 3:1 against either (the dark band about
    11:1 on the grey panel, the white line about 14:1 on the dark displays). */
struct FocusRing
{
    static constexpr juce::uint32 outerColour = 0xFF101418;
    static constexpr juce::uint32 innerColour = 0xFFFFFFFF;

    /** A ring just inside area, with rounded corners. */
    static void draw (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (juce::Colour (outerColour));
        g.drawRoundedRectangle (area.reduced (1.0f), 3.0f, 2.0f);
        g.setColour (juce::Colour (innerColour));
        g.drawRoundedRectangle (area.reduced (2.75f), 2.0f, 1.5f);
    }

    /** A ring around a round handle of the given radius. */
    static void drawAround (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.setColour (juce::Colour (outerColour));
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius + 6.0f, 2.0f * radius + 6.0f).withCentre (centre), 2.0f);
        g.setColour (juce::Colour (innerColour));
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius + 2.5f, 2.0f * radius + 2.5f).withCentre (centre), 1.5f);
    }
};

} // namespace corvane
