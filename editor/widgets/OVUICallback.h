#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{

class OVComponent;

/** Listener through which controls report user activity to their owner and to any
    number of observers. Every notification has an empty default. */
class OVUICallback
{
public:
    virtual ~OVUICallback() = default;

    virtual void controlValueChanged (OVComponent*, int /*id*/, float /*value*/) {}
    virtual void controlMouseEntered (OVComponent*, int /*id*/) {}
    virtual void controlMouseExited (OVComponent*, int /*id*/) {}
    virtual void controlGestureStarted (OVComponent*, int /*id*/, juce::Point<float> /*anchor*/) {}
    virtual void controlGestureEnded (OVComponent*, int /*id*/) {}
    virtual void controlPressed (OVComponent*, int /*id*/) {}
    virtual void controlReleased (OVComponent*, int /*id*/) {}
    /** The user asked to type the control's value (a Ctrl-click on it). */
    virtual void controlValueEntryRequested (OVComponent*, int /*id*/) {}
    /** The user asked for the control's menu (a right-click on it). A listener without
        a menu of its own takes it as a request to type the value. */
    virtual void controlContextMenuRequested (OVComponent* control, int id) { controlValueEntryRequested (control, id); }
};

} // namespace corvane
