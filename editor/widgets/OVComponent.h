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
    using Hook = std::function<void (OVComponent&)>;

    OVComponent() = default;
    ~OVComponent() override;

    /** Binds the control to p (which may be null) and to the broadcaster b that announces a
        wholesale state change (which may be null as well). */
    void attachToParameter (juce::AudioProcessorParameter* p, juce::ChangeBroadcaster* b);

    /** Appends cb unless it is null or already present. */
    void addUICallback (OVUICallback* cb);

    /** Start, value edit and end back to back, for changes that are not drags. */
    void commitValueAsGesture();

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
    // step it (one position for controls with positions, 1 % otherwise), Home and End
    // go to the ends. Every such change is one complete gesture, as a click would be.

    /** Number of discrete positions the keyboard steps through, or 0 for a continuous control. */
    virtual int getNumKeyboardPositions() const { return 0; }
    /** The normalised distance of one keyboard step. */
    float getKeyboardStep() const;
    /** Sets v (clamped, snapped to the positions) as one complete gesture; nothing when
        the value would not change. Returns true when something was sent. */
    bool commitValueFromUser (float v);
    /** The value as text for screen readers: the value read-out's text for continuous
        rows, the parameter's own text for whole-number rows. */
    virtual juce::String getValueTextForAccessibility() const;

    bool keyPressed (const juce::KeyPress&) override;
    /** A thin white ring while the control has keyboard focus (a click does not take it). */
    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    // The three phases of a user gesture.
    void beginGesture();
    void notifyValueChange();
    void endGesture();
    /** A gesture for the host alone (the listeners hear nothing), around value edits
        that follow a gesture the listeners have already seen end. */
    void beginHostGesture();
    void endHostGesture();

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

private:
    void detach();
    void endLooseEdits();

    // Value edits outside a press (the mouse wheel) reach the host as one gesture that
    // ends a moment after the last of them, so a wheel run is one automation and undo step.
    struct LooseEditsEnd : juce::Timer
    {
        explicit LooseEditsEnd (OVComponent& c) : owner (c) {}
        void timerCallback() override { owner.endLooseEdits(); }
        OVComponent& owner;
    };
    LooseEditsEnd looseEditsEnd { *this };
    bool inGesture = false, inLooseEdits = false;
    static constexpr int looseEditsQuietMs = 400;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComponent)
};

} // namespace corvane
