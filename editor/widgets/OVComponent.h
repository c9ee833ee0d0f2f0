#pragma once

#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "EComponent.h"
#include "OVUICallback.h"

namespace corvane
{

/** Base of every control: an EComponent that can be bound to one host parameter, follows
    it, and reports the user's gestures to the host and to its listeners.

    A user interaction is reported in three phases (see beginGesture, notifyValueChange
    and endGesture). Changes from the host arrive through parameterValueChanged on any
    thread and only post an asynchronous update; the value is read on the message thread. */
class OVComponent : public EComponent,
                    public juce::ChangeListener,
                    private juce::AudioProcessorParameter::Listener,
                    private juce::AsyncUpdater
{
public:
    /** Fine adjustment (a tenth of the usual speed) while dragging or turning the wheel:
        Shift or Alt. Desktops often take Alt for moving windows, hence Shift as well. */
    static bool isFineAdjustment (const juce::ModifierKeys& mods) noexcept { return mods.isShiftDown() || mods.isAltDown(); }

    using Hook = std::function<void (OVComponent&)>;

    OVComponent() = default;
    ~OVComponent() override;

    /** Binds the control to p (which may be null) and to the broadcaster b that announces a
        wholesale state change (which may be null as well). */
    void attachToParameter (juce::AudioProcessorParameter* p, juce::ChangeBroadcaster* b);

    /** Appends cb unless it is null or already present. */
    void addUICallback (OVUICallback* cb);

    /** Start, value edit and end back to back, for changes that are not drags (the
        value read-out then stays up a while after the end; see shouldHoldValueDisplay). */
    void commitValueAsGesture();

    /** True after a change that was not a drag (a reset, a click on a position, a typed
        value, a wheel run), until the listener that shows the read-out clears it. */
    bool shouldHoldValueDisplay() const override { return holdValueDisplay; }
    void clearHoldValueDisplay() override { holdValueDisplay = false; }
    /** Asks for the hold of shouldHoldValueDisplay at the next release. */
    void holdValueDisplayOnRelease() noexcept { holdValueDisplay = true; }

    /** The milliseconds after a wheel move within which a further one continues the same
        gesture. */
    static constexpr int wheelRunMilliseconds = 400;
    /** True while the gesture of a wheel run is open. */
    bool isInWheelRun() const noexcept { return wheelRunOpen; }
    /** Ends the gesture of a wheel run now (a press, or the run's pause, does). */
    void endWheelRun();

    virtual juce::Point<float> getLocalCentre() const;

    virtual void setValueClamped (float v);
    virtual void setValueClamped (float v, bool repaintNow);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }
    juce::ChangeBroadcaster* getStateBroadcaster() const noexcept { return stateBroadcaster; }
    const std::vector<OVUICallback*>& getUICallbacks() const noexcept { return uiCallbacks; }

    float getDefaultValue() const noexcept { return defaultValue; }
    void setDefaultValue (float v) noexcept { defaultValue = v; }

    Hook onGestureStart, onValueChange, onGestureEnd;

    //==============================================================================
    // Keyboard and screen readers. A bound control takes keyboard focus; the arrow keys
    // step it (one position for controls with positions, 1 % otherwise), Page Up and
    // Page Down by a coarse step (a tenth of the range), Home and End go to the ends. Every such change is one complete gesture, as a click would be.

    /** Number of discrete positions the keyboard steps through, or 0 for a continuous control. */
    virtual int getNumKeyboardPositions() const { return 0; }
    /** The normalised distance of one keyboard step. */
    float getKeyboardStep() const;
    /** The normalised distance of Page Up and Page Down: a tenth of the range, rounded
        to whole positions (at least one) for a control that has positions. */
    float getKeyboardCoarseStep() const;
    /** Sets v (clamped, snapped to the positions) as one complete gesture; nothing when
        the value would not change. Returns true when something was sent. */
    bool commitValueFromUser (float v);
    /** The value as text for screen readers: the text hosts and the value read-out show. */
    virtual juce::String getValueTextForAccessibility() const;

    /** The arrows, Page Up and Down, Home and End move the value; Shift+F10 asks the
        listeners for the control's menu, as a right-click does. */
    bool keyPressed (const juce::KeyPress&) override;
    /** The focus ring (FocusRing) while the control has keyboard focus (a click does not take it). */
    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    //==============================================================================
    // The mouse, shared by every control.

    /** Every press handler asks this first. A press on a disabled control is not the
        control's; a right-click asks the listeners of the bound control (this one, or
        the nearest bound parent for the parts of a control) for its menu, a Ctrl-click for a
        typed value, and
        the rest of that press (drag, release, double-click) is ignored. A press also ends
        a wheel run. Returns true when the control handles the press. */
    bool beginsPress (const juce::MouseEvent&);
    /** Asks the listeners of the bound control (this one or the nearest bound parent)
        for its menu, or for the typed-value field. */
    void requestMenuOrEntry (bool menu);
    /** For drags and double-clicks: true when the press was the control's. */
    bool continuesPress (const juce::MouseEvent&) const;
    /** For releases: as continuesPress, and the press is over. */
    bool endsPress (const juce::MouseEvent&);

    /** The wheel's movement, positive for up (or right), whatever the system's scrolling
        direction. */
    static float wheelDistance (const juce::MouseWheelDetails&);
    /** The positions a wheel event moves a control with positions: one per notch; a smooth
        wheel's movement is gathered until it makes a notch. Positive is up. */
    int wheelSteps (const juce::MouseWheelDetails&);
    /** Sets a value the wheel asked for. A run of wheel moves in quick succession is one
        gesture: the first change begins it, the run's end (see wheelRunMilliseconds) ends
        it. Nothing is sent when the value would not change. */
    void applyWheelValue (float newValue);

    // The three phases of a user gesture.
    void beginGesture();
    void notifyValueChange();
    void endGesture();

    /** True when this control and all of its parents are enabled. */
    bool acceptsMouse() const { return isEnabled(); }

    // juce::AudioProcessorParameter::Listener; may be called on any thread.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // juce::AsyncUpdater, on the message thread.
    void handleAsyncUpdate() override;

    /** Tells screen readers that the value changed. */
    void announceValueChange();

    /** Posts (or coalesces) an update that re-reads the parameter on the message thread. */
    void requestParameterRead() { triggerAsyncUpdate(); }

    std::vector<OVUICallback*> uiCallbacks;
    float defaultValue = 0.0f;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::ChangeBroadcaster* stateBroadcaster = nullptr;
    bool holdValueDisplay = false;

private:
    void detach();

    struct WheelRunTimer : public juce::Timer
    {
        explicit WheelRunTimer (OVComponent& c) : control (c) {}
        void timerCallback() override { control.endWheelRun(); }
        OVComponent& control;
    };

    WheelRunTimer wheelRunTimer { *this };
    bool wheelRunOpen = false;
    float smoothWheelDistance = 0.0f;
    bool pressIsForValueEntry = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComponent)
};

} // namespace corvane
