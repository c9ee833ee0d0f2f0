#pragma once

#include "editor/widgets/OVComponent.h"
#include "resources/EmbeddedFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace corvane
{

class CorvaneAudioProcessor;

/** The graphical editor of the amplitude envelope: one smooth curve over a background
    picture with three round handles. The attack handle moves sideways (attack time), the
    decay handle sideways (decay time) and up and down (sustain level), the release handle
    sideways (release time).

    The four values live in four invisible Param objects, each an OVComponent bound to its
    host parameter, so automation, preset loads and the window's value read-out treat them
    like any other control. The Params draw nothing and have no parent.

    Set-up by the window: construct, attachToProcessor, add it and give it the bounds
    (512, 0, 410, 138). */
class OVADSREditor : public juce::Component,
                     public juce::ChangeListener,
                     public juce::AudioProcessorParameter::Listener,
                     public juce::AsyncUpdater
{
public:
    /** One value holder: an invisible control bound to one envelope parameter. */
    class Param : public OVComponent
    {
    public:
        Param() = default;

        using OVComponent::setValue;
        /** Stores the value and mirrors it for the parameter listener, which may run on
            any thread. */
        void setValue (float v, bool repaintNow) override;

        // The gesture phases, run by the envelope editor on behalf of the handle.
        using OVComponent::beginGesture;
        using OVComponent::notifyValueChange;
        using OVComponent::endGesture;
        using OVComponent::beginHostGesture;
        using OVComponent::endHostGesture;

        /** The last value adopted on the message thread; safe to read from any thread. */
        float getShownValue() const noexcept { return shownValue.load (std::memory_order_relaxed); }

        juce::Colour getFillColour() const noexcept { return hovered ? colours[1] : colours[0]; }

        /** As for every control ("1.00 s"), except that sustain reads as a percentage. */
        juce::String getValueTextForAccessibility() const override;

        bool hovered = false;
        std::array<juce::Colour, 2> colours; // normal, hovered
        float segmentWidth = 0.0f;            // units that the value 1 spans
        juce::Point<float> point;             // centre as laid out by the last paint

    private:
        std::atomic<float> shownValue { 0.0f };
    };

    /** Positions of handles in `handles` and the values of selectedHandle. */
    enum HandleIndex : int { attack = 0, decay = 1, release = 2, sustain = 3, none = 4 };

    /** A focusable stand-in for one handle, kept over the handle's point. The handles
        themselves have no parent, so they cannot be focused or found by a screen reader;
        this child carries the handle's keyboard rules and accessible value (those of
        every control, see OVComponent) on its behalf. It draws nothing and lets the
        mouse through to the envelope editor. */
    class HandleAccess : public juce::Component
    {
    public:
        HandleAccess (OVADSREditor& owner, int handleIndex);

        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        OVADSREditor& editor;
        const int handleIndex;
    };

    OVADSREditor();
    ~OVADSREditor() override;

    /** Binds the four handles to parameters 12 to 15 of the processor and to its change
        broadcaster, and listens to those parameters itself. window (may be null) is added
        to every handle as its OVUICallback, so the window's read-out hears the handles. */
    void attachToProcessor (CorvaneAudioProcessor& processor, OVUICallback* window);

    /** Recomputes the handle points from the current values; paint does this too. */
    void layoutPoints();

    /** The first of release, decay, attack whose point (as of the last layout) lies less
        than 2 x handleRadius from p; none otherwise. */
    int hitTestHandle (juce::Point<float> p) const;

    Param& getHandle (int index) { return handles[(size_t) index]; }
    const Param& getHandle (int index) const { return handles[(size_t) index]; }
    int getSelectedHandle() const noexcept { return selectedHandle; }
    bool isDraggingNow() const noexcept { return isDragging.load (std::memory_order_relaxed); }
    float getSegmentWeight (int index) const noexcept { return segmentWeights[(size_t) index]; }

    /** Left edges of the "A", "D", "R" letters as placed by the last paint. */
    const std::array<float, 3>& getLetterPositions() const noexcept { return letterX; }

    HandleAccess& getHandleAccess (int index) { return *accessors[(size_t) index]; }

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // juce::ChangeListener: the processor replaced its whole state.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // juce::AudioProcessorParameter::Listener, on any thread.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // juce::AsyncUpdater
    void handleAsyncUpdate() override;

    /** A keyboard or screen-reader change of one handle: one complete gesture (nothing
        when the value would not change), then a repaint. */
    void commitKeyboardValue (int handleIndex, float newValue);

    static constexpr float curveWidth = 376.0f;
    static constexpr float curveLeft = 17.0f;
    static constexpr float peakY = 29.0f;
    static constexpr float baseY = 113.0f;
    static constexpr float sustainRange = 84.0f;
    static constexpr float altFactor = 0.1f;

private:
    void setHovered (int candidate);
    void resetToDefault (int index);

    int selectedHandle = none;
    std::atomic<bool> isDragging { false };
    std::array<Param, 4> handles;
    juce::Point<int> lastMousePos;
    float handleRadius = 8.0f;
    juce::Image backgroundImage;
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    juce::Font font;
    juce::Image titleImage;
    std::array<float, 4> segmentWeights { 0.25f, 0.25f, 0.1f, 0.4f };

    std::array<float, 3> letterX {};
    std::array<juce::AudioProcessorParameter*, 4> listenedParameters {};
    juce::ChangeBroadcaster* broadcaster = nullptr;
    std::array<std::unique_ptr<HandleAccess>, 4> accessors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVADSREditor)
};

} // namespace corvane
