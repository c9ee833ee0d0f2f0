#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{

/** Shows a pop-up menu and, when it closes, gives the keyboard focus back to where it
    was. A menu drawn inside the window holds the focus while it is open, and on
    closing the window would hand the focus to its first control. Where nothing had
    the focus, or only a component that does not take it itself (the window after a
    click), it goes to fallback, the control whose menu it was. The chosen item runs
    after that, so an item that opens a field of its own keeps the focus there. */
struct MenuFocus
{
    static void show (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                      juce::Component* fallback, std::function<void (int)> chosen)
    {
        juce::Component::SafePointer<juce::Component> previous (juce::Component::getCurrentlyFocusedComponent());
        juce::Component::SafePointer<juce::Component> safeFallback (fallback);
        menu.showMenuAsync (options, [previous, safeFallback, chosen = std::move (chosen)] (int item)
        {
            giveBack (previous.getComponent(), safeFallback.getComponent());
            if (chosen)
                chosen (item);
        });
    }

    /** Where the focus goes when a menu closes: previous if it can still take it, else
        fallback if that can; returns the one that took it (nullptr if neither). */
    static juce::Component* giveBack (juce::Component* previous, juce::Component* fallback)
    {
        for (auto* c : { previous, fallback })
            if (c != nullptr && c->getWantsKeyboardFocus() && c->isShowing() && c->isEnabled())
            {
                c->grabKeyboardFocus();
                return c;
            }
        return nullptr;
    }
};

} // namespace corvane
