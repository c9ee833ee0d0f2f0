#include "PMScrollableList.h"

namespace corvane
{

void ScrollerLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int, int width, int height, bool,
                                         int thumbStartPosition, int thumbSize, bool, bool)
{
    g.setColour (juce::Colour (0xFF4E4E4E));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) (height - 2), 2.0f);
    g.setColour (juce::Colour (0xFFCCCCCC));
    g.fillRoundedRectangle (0.0f, (float) thumbStartPosition, (float) width, (float) (thumbSize - 2), 2.0f);
}

PMScrollableList::PMScrollableList() : juce::Viewport (juce::String())
{
    // The list inside takes the keys (and Tab): the viewport would be a stop of its own,
    // with no ring to show it.
    setWantsKeyboardFocus (false);
}

PMScrollableList::~PMScrollableList()
{
    getVerticalScrollBar().setLookAndFeel (nullptr);
}

void PMScrollableList::setList (PMList* l)
{
    setScrollBarsShown (true, false);
    setViewedComponent (l, false);
    setScrollBarThickness (4);

    auto& bar = getVerticalScrollBar();
    bar.setLookAndFeel (&scrollerLook);
    // Set on the bar itself rather than on a look-and-feel that the rest of the
    // window may share.
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF4E4E4E));
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xFFCCCCCC));

    list = l;
}

void PMScrollableList::sizeList()
{
    if (list != nullptr)
        list->setBounds (0, 0, getWidth() - 8, juce::jmax (getHeight() - 5, list->getNumItems() * PMList::rowHeight));
}

void PMScrollableList::resized()
{
    juce::Viewport::resized();
    sizeList();
    setViewPosition (0, 0);
}

} // namespace corvane
