// Reads the X server's resources and settings, so the X headers come with the framework's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace corvane
{

namespace
{
    // Set only by replaceForProcess; while it holds a value, forComponent returns it without
    // asking the desktop.
    std::optional<float> replacedScale;

    /** A factor from a text that must be a plain positive number, else 0. */
    double positiveNumber (const juce::String& text)
    {
        // Only digits and points pass, so a sign, an exponent or a unit gives 0: "1.5" gives 1.5,
        // while "-2" and "2x" give 0, which fromSources treats as unset.
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789."))
            return 0.0;
        return t.getDoubleValue();
    }

   #if JUCE_LINUX || JUCE_BSD
    /** Xft.dpi as the desktop set it: XSETTINGS (a settings daemon's, in units of
        1/1024 dpi) first, then the X resources on the root window (xrdb). */
    juce::String xftDpiOfThisDisplay()
    {
        // Without the framework's window system or a display connection nothing is read, and
        // fromSources then falls back to the screen's dpi.
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        if (windowSystem == nullptr)
            return {};
        auto* display = windowSystem->getDisplay();
        if (display == nullptr)
            return {};

        if (auto* settings = windowSystem->getXSettings())
        {
            const auto dpi = settings->getSetting ("Xft/DPI");
            // XSETTINGS keeps dpi times 1024, so 196608 becomes 192; zero, negative or non-integer
            // settings fall through to the X resources.
            if (dpi.isValid() && dpi.type == juce::XWindowSystemUtilities::XSetting::Type::integer && dpi.integerValue > 0)
                return juce::String ((double) dpi.integerValue / 1024.0);
        }

        auto* x11 = juce::X11Symbols::getInstance();
        // The lock covers both the atom lookup and the read of the root window's property.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto resources = x11->xInternAtom (display, "RESOURCE_MANAGER", True);
        if (resources == None)
            return {};
        juce::XWindowSystemUtilities::GetXProperty property (display, x11->xRootWindow (display, 0), resources, 0, 100000, false, XA_STRING);
        if (! property.success || property.data == nullptr || property.actualFormat != 8)
            return {};

        // The property is taken as at most numItems bytes of text, one resource per line; the
        // first Xft.dpi line wins, so "Xft.dpi:\t144" yields "144".
        const juce::String text (juce::CharPointer_UTF8 ((const char*) property.data), (size_t) property.numItems);
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trimStart().startsWith ("Xft.dpi:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return {};
    }
   #endif
}

float DesktopScale::fromSources (const Sources& s)
{
    double wanted = 0.0;
    // GDK_SCALE counts only as a whole factor of at least 1, so "1.5" passes over to Xft.dpi; a
    // dpi below 24 counts as unset.
    if (const auto gdk = positiveNumber (s.gdkScale); gdk >= 1.0 && gdk == std::floor (gdk))
        wanted = gdk;
    else if (const auto xft = positiveNumber (s.xftDpi); xft >= 24.0)
        wanted = xft / 96.0;
    else if (s.screenDpi >= 24.0)
        wanted = s.screenDpi / 96.0;
    else
        wanted = 1.0;

    // Quartered and clamped: 144 dpi gives 1.5, 120 dpi 1.25 and 400 dpi 3. Dividing by what the
    // framework already applies keeps the window from being scaled twice: a wanted 2 with a
    // framework scale of 2 gives 1.
    wanted = juce::jlimit (1.0, 3.0, std::round (wanted * 4.0) / 4.0);
    const double framework = s.frameworkScale > 0.0 ? s.frameworkScale : 1.0;
    return (float) juce::jmax (1.0, wanted / framework);
}

DesktopScale::Sources DesktopScale::ofThisDesktop (const juce::Component* component)
{
    Sources s;
    s.gdkScale = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {});

    const auto& desktop = juce::Desktop::getInstance();
    const auto& displays = desktop.getDisplays();
    const juce::Displays::Display* display = nullptr;
    // A component not yet on the desktop has no screen bounds of its own, so the primary display
    // is asked instead.
    if (component != nullptr && component->isOnDesktop())
        display = displays.getDisplayForRect (component->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display != nullptr)
    {
        s.screenDpi = display->dpi;
        // a display's scale includes the global factor, which is not the desktop's
        s.frameworkScale = display->scale / (double) desktop.getGlobalScaleFactor();
    }

   #if JUCE_LINUX || JUCE_BSD
    s.xftDpi = xftDpiOfThisDisplay();
   #endif
    return s;
}

float DesktopScale::forComponent (const juce::Component* component)
{
    if (replacedScale.has_value())
        return *replacedScale;
   #if JUCE_LINUX || JUCE_BSD
    return fromSources (ofThisDesktop (component));
   #else
    juce::ignoreUnused (component);
    return 1.0f; // elsewhere the system scales windows itself
   #endif
}

void DesktopScale::replaceForProcess (std::optional<float> scale)
{
    replacedScale = scale;
}

} // namespace corvane
