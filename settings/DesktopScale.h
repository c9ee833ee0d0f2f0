#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace juce
{
class Component;
}

namespace corvane
{

/** How much larger than its units the window is drawn at 100 % on this desktop.

    Linux desktops say how large they want things in several places: GDK_SCALE (a whole
    factor), the X resource or XSETTINGS value Xft.dpi (96 is 1x, 192 is 2x), and the
    screen's own resolution. The framework scales its windows only in some of these
    cases (the Standalone, with a window manager), so what it already applies is taken
    out: the result is what the window must add to look as large as the desktop asks.
    A host that reports its window's scale to the plug-in is followed instead. */
struct DesktopScale
{
    /** What the desktop says, as found (empty texts where nothing is set). */
    struct Sources
    {
        juce::String gdkScale;       // GDK_SCALE
        juce::String xftDpi;         // Xft.dpi, from the X resources or XSETTINGS
        double screenDpi = 0.0;      // the screen's resolution; 0 when unknown
        double frameworkScale = 1.0; // what the framework already scales the window by
    };

    /** The factor the window is drawn at on a desktop with these settings: the first
        of GDK_SCALE, Xft.dpi / 96 and the screen's dpi / 96 that is given and sensible,
        rounded to a quarter, 1 to 3; divided by what the framework applies, never
        below 1. */
    static float fromSources (const Sources&);

    /** What this desktop says, for the screen that shows (or will show) the component. */
    static Sources ofThisDesktop (const juce::Component* component);

    /** fromSources (ofThisDesktop (component)), or what a test program set. */
    static float forComponent (const juce::Component* component);

    /** Test programs give the process a desktop scale of their choice (none: the
        desktop's own). */
    static void replaceForProcess (std::optional<float> scale);
};

} // namespace corvane
