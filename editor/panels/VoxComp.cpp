/*
 * Builds one oscillator panel: the constructor loads the pictures and fonts, configures the
 * children and registers the panel as its wave selector's callback. resized places the children at
 * fixed coordinates, and paint draws the two frames and the panel number beneath them. The only
 * live state is the level fader's thumb, which each selector change swaps for one of four
 * preloaded images.
 */
#include "VoxComp.h"

#include "resources/ImageStore.h"

#include <cmath>

namespace corvane
{

namespace
{
    // Indexed by the rounded wave-type value, so fader entry i is the thumb for wave i.
    const char* const faderNames[] = { "fader_green", "fader_yellow", "fader_purple", "fader_red" };
    const char* const waveNames[] = { "transistor", "tube", "plasma", "sine" };
}

VoxComp::VoxComp (int index) : panelIndex (index)
{
    // All four thumbs load before the fader takes faderImages[0], so a new panel shows the first
    // wave's thumb until the selector reports.
    for (size_t i = 0; i < faderImages.size(); ++i)
        faderImages[i] = loadImage (faderNames[i]);

    levelFader.setTrackImage (loadImage ("fader_track_short"));
    levelFader.setThumbImage (faderImages[0]);

    semiStepper.setRange (-11, 11);
    semiStepper.setFont (fonts->semitoneFont);

    fineSlider.setTrackImage (loadImage ("FINE_track"));
    fineSlider.setThumbImage (loadImage ("pitchtrack_knob"));

    octaveSlider.setTrackImage (loadImage ("corvane_OCT_track_type"));
    octaveSlider.setThumbImage (loadImage ("pitchtrack_knob"));
    octaveSlider.setVertical (true);
    octaveSlider.setNumPositions (4);

    for (auto* caption : captions)
    {
        // 10 units: still legible at 75 %, where the captions' own 8.5 blur away
        caption->setFont (fonts->voxCaptionFont.withHeight (10.0f));
        caption->setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
        // OCT sits under its vertical slider; the other captions sit left of their controls and
        // are pushed against them.
        caption->setJustificationType (caption == &octCaption ? juce::Justification::centred
                                                               : juce::Justification::centredRight);
        caption->setEditable (false);
    }

    for (int i = 0; i < WaveSelector::numButtons; ++i)
        waveSelector.setButtonImages (i, loadImage (waveNames[i]), loadImage (juce::String (waveNames[i]) + "_active"));
    waveSelector.addUICallback (this);

    selectorFrame = loadImage ("selector_3d");
    stepperFrame = loadImage ("stepper_3d");
    numberFont = fonts->voxNumberFont;

    addAndMakeVisible (levelFader);
    addAndMakeVisible (typeCaption);
    addAndMakeVisible (semiCaption);
    addAndMakeVisible (semiStepper);
    addAndMakeVisible (fineCaption);
    addAndMakeVisible (fineSlider);
    addAndMakeVisible (octCaption);
    addAndMakeVisible (octaveSlider);
    addAndMakeVisible (waveSelector);
}

VoxComp::~VoxComp() = default;

// Ignores which control and value were reported and rereads the selector, the only control this
// panel listens to.
void VoxComp::controlValueChanged (OVComponent*, int, float)
{
    updateFaderColour();
}

void VoxComp::updateFaderColour()
{
    updateFaderColourFor (waveSelector.getValue());
}

void VoxComp::updateFaderColourFor (float waveTypeValue)
{
    // halves to even, like the engine's reading of the wave type
    const int index = juce::jlimit (0, 3, (int) std::nearbyint (waveTypeValue * 3.0f));
    // Example: 0.5 gives 1.5, which rounds to 2 under the default rounding mode; 1/6 gives 0.5 and
    // rounds to 0; out-of-range values clamp to 0 or 3.
    const auto& image = faderImages[(size_t) index];
    // Repaints only when the thumb actually changes.
    if (levelFader.getThumbImage() != image)
    {
        levelFader.setThumbImage (image);
        repaint();
    }
}

// Returns -1 when the thumb is none of the four stored images.
int VoxComp::getFaderColourIndex() const
{
    for (size_t i = 0; i < faderImages.size(); ++i)
        if (levelFader.getThumbImage() == faderImages[i])
            return (int) i;
    return -1;
}

void VoxComp::resized()
{
    const auto selector = juce::Rectangle<int> (38, 14, 65, 65);
    waveSelector.setBounds (selector);
    typeCaption.setBounds (0, selector.getY() - 1, selector.getX() - 1, selector.getHeight());
    semiStepper.setBounds (selector.getX(), selector.getY() + 74, selector.getWidth(), 30);
    semiCaption.setBounds (0, semiStepper.getY(), 37, semiStepper.getHeight());
    fineSlider.setBounds (40, 126, 63, 12);
    fineCaption.setBounds (0, 126, 37, 12);
    // The fader takes all the width right of x 45 and all the height below y 146.
    levelFader.setBounds (45, 146, getWidth() - 45, getHeight() - 146);
    octaveSlider.setBounds (13, 208, 27, 63);
    octCaption.setBounds (5, 271, 28, 20);
}

void VoxComp::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (selectorFrame.isValid())
        g.drawImage (selectorFrame, { 23.0f, 0.0f, 93.0f, 93.0f });
    if (stepperFrame.isValid())
        g.drawImage (stepperFrame, { 23.0f, 73.0f, 93.0f, 58.0f });

    // For a 128-unit-wide panel m is 39, so the number is centred in a 39 x 39 square at the
    // bottom-left corner.
    const int m = (int) ((float) (getWidth() - 50) * 0.5f);
    g.setColour (juce::Colour (0xFF676F77));
    g.setFont (numberFont);
    g.drawText (juce::String (panelIndex + 1), juce::Rectangle<int> (0, getHeight() - m, m, m), juce::Justification::centred);
}

} // namespace corvane
