#pragma once

#include "editor/widgets/CorvaneSwitch.h"
#include "editor/widgets/OVImageKnob.h"
#include "resources/EmbeddedFonts.h"

namespace corvane
{

/** The 410 x 137 effects panel: Chorus Mode knob, Phaser Rate knob, three-position
    Phaser Mode switch with its blinking indicator, and Reverb Amount knob, with their
    scales and captions. The editor binds the controls and drives the indicator. */
class FXControlsContainer : public juce::Component
{
public:
    /** The phaser indicator: a red dot whose alpha is its brightness. */
    class LED : public juce::Component
    {
    public:
        LED() { setInterceptsMouseClicks (false, false); }

        /** Stores b; returns true (and repaints) only when the drawn alpha changes. */
        bool setBrightness (float b);
        float getBrightness() const noexcept { return brightness; }
        /** The 8-bit alpha drawn for the current brightness. */
        juce::uint8 getAlpha() const noexcept;

        void paint (juce::Graphics&) override;

        float brightness = 0.0f;
    };

    FXControlsContainer();
    ~FXControlsContainer() override;

    CorvaneKnob& getChorusKnob() noexcept { return chorusKnob; }
    CorvaneKnob& getPhaserRateKnob() noexcept { return phaserRateKnob; }
    CorvaneSwitch& getPhaserModeSwitch() noexcept { return phaserModeSwitch; }
    CorvaneKnob& getReverbKnob() noexcept { return reverbKnob; }
    LED& getPhaserLed() noexcept { return phaserLed; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void setUpKnob (CorvaneKnob&);

    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    juce::Image ledPlateImage, switchFrameImage;
    CorvaneKnob chorusKnob, phaserRateKnob;
    CorvaneSwitch phaserModeSwitch;
    CorvaneKnob reverbKnob;
    LED phaserLed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXControlsContainer)
};

} // namespace corvane
