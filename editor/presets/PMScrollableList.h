#pragma once

#include "PMList.h"

namespace corvane
{

/** The thin, rounded scroll bar of the preset manager's lists. */
class ScrollerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
};

/** The viewport of one preset manager list: vertical scrolling only, a 4-unit bar. */
class PMScrollableList : public juce::Viewport
{
public:
    PMScrollableList();
    ~PMScrollableList() override;

    /** Views the list (not owned) and styles the scroll bar. */
    void setList (PMList*);
    PMList* getList() const noexcept { return list; }

    /** Gives the list its size for its rows: (0, 0, width - 8, max(height - 5, rows * 24)). */
    void sizeList();

    void resized() override;

private:
    ScrollerLookAndFeel scrollerLook;
    PMList* list = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMScrollableList)
};

} // namespace corvane
