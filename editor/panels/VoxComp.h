#pragma once

#include <array>

#include "editor/widgets/OVSlider.h"
#include "editor/widgets/OVStepper.h"
#include "editor/widgets/WaveSelector.h"
#include "resources/EmbeddedFonts.h"

namespace corvane
{

/** The panel of one Vox oscillator, 128 x 335: wave selector, semitone stepper, fine-tune
    and octave sliders, level fader, their captions, two frames and the panel number.
    The level fader's thumb takes the colour of the selected wave. The editor binds the
    controls; the panel listens to its own wave selector. */
class VoxComp : public juce::Component,
                private OVUICallback
{
public:
    explicit VoxComp (int panelIndex);
    ~VoxComp() override;

    /** Gives the level fader the thumb of the wave the selector shows, and repaints. */
    void updateFaderColour();
    /** The same for a normalised wave-type value (as the parameter holds it). */
    void updateFaderColourFor (float waveTypeValue);

    int getPanelIndex() const noexcept { return panelIndex; }
    /** Which of the four thumbs the level fader shows (0 green ... 3 red), or -1. */
    int getFaderColourIndex() const;

    CorvaneSlider& getLevelFader() noexcept { return levelFader; }
    OVStepper& getSemiStepper() noexcept { return semiStepper; }
    FineSlider& getFineSlider() noexcept { return fineSlider; }
    OctaveSlider& getOctaveSlider() noexcept { return octaveSlider; }
    WaveSelector& getWaveSelector() noexcept { return waveSelector; }
    juce::Label& getCaption (int i) { return *captions[(size_t) i]; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void controlValueChanged (OVComponent*, int, float) override;

    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    std::array<juce::Image, 4> faderImages;
    int panelIndex = 0;
    CorvaneSlider levelFader;
    OVStepper semiStepper;
    FineSlider fineSlider;
    OctaveSlider octaveSlider;
    juce::Label typeCaption { {}, "TYPE" }, semiCaption { {}, "SEMI" }, fineCaption { {}, "FINE" }, octCaption { {}, "OCT" };
    WaveSelector waveSelector;
    juce::Image selectorFrame, stepperFrame;
    juce::Font numberFont;

    const std::array<juce::Label*, 4> captions { &typeCaption, &semiCaption, &fineCaption, &octCaption };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoxComp)
};

} // namespace corvane
