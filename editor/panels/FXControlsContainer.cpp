/*
 * Lays out and draws the effects panel around its four controls and the phaser indicator. The
 * constructor loads the images, gives the knobs their angle ranges and the switch its three
 * position images, and fixes the Tab order. resized puts each child at fixed pixel bounds. paint
 * draws scales, captions and frames from those bounds and from the same angles, so the angles in
 * both places must change together. The LED repaints only when its 8-bit alpha changes.
 */
#include "FXControlsContainer.h"

#include "resources/ImageStore.h"

#include <cmath>

namespace corvane
{

//==============================================================================
juce::uint8 FXControlsContainer::LED::getAlpha() const noexcept
{
    // Brightness at or below 0 gives 0 and at or above 1 gives 255; inside, 0.25 gives roundToInt
    // (63.75) = 64.
    return (juce::uint8) (brightness <= 0.0f ? 0 : brightness >= 1.0f ? 255 : juce::roundToInt (brightness * 255.0f));
}

bool FXControlsContainer::LED::setBrightness (float b)
{
    const auto before = getAlpha();
    brightness = b;
    // Comparing the drawn alpha rather than the float skips repaints for changes too small to
    // show: 0.500 and 0.501 both give 128.
    if (getAlpha() == before)
        return false;
    repaint();
    return true;
}

void FXControlsContainer::LED::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFFFF0000).withAlpha (getAlpha()));
    g.fillEllipse (getLocalBounds().toFloat());
}

//==============================================================================
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    /** The point at radius r and knob angle a (clockwise from straight up) around c. */
    juce::Point<float> onDial (juce::Point<float> c, float r, float a)
    {
        // Angle 0 points up and π/2 to the right: at a = π/2 the point is (c.x + r, c.y), since
        // screen y grows downward.
        return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
    }
}

FXControlsContainer::FXControlsContainer()
{
    ledPlateImage = loadImage ("led_plate");
    switchFrameImage = loadImage ("switch_3d");

    setUpKnob (chorusKnob);
    // paint draws the chorus ticks from 1.6π over a further 0.8π, so these numbers and its tick
    // loop go together.
    chorusKnob.setAngles (1.6f * pi, 0.8f * pi);
    // Four steps, one per scale label 0, I, II and III.
    chorusKnob.setNumSteps (4);

    setUpKnob (phaserRateKnob);
    phaserRateKnob.setAngles (1.25f * pi, 1.5f * pi);

    phaserModeSwitch.setNumSteps (3);
    phaserModeSwitch.setCellSpacing (4.0f);
    phaserModeSwitch.setPositionImage (0, loadImage ("switch_off"));
    phaserModeSwitch.setPositionImage (1, loadImage ("switch_on"));
    // Positions A and B share the lit image; only the labels drawn in paint tell them apart.
    phaserModeSwitch.setPositionImage (2, loadImage ("switch_on"));
    addAndMakeVisible (phaserModeSwitch);

    setUpKnob (reverbKnob);
    reverbKnob.setAngles (1.25f * pi, 1.5f * pi);

    addAndMakeVisible (phaserLed);

    // Tab goes through the phaser's rate and mode before the reverb.
    chorusKnob.setExplicitFocusOrder (1);
    phaserRateKnob.setExplicitFocusOrder (2);
    phaserModeSwitch.setExplicitFocusOrder (3);
    reverbKnob.setExplicitFocusOrder (4);
}

FXControlsContainer::~FXControlsContainer() = default;

void FXControlsContainer::setUpKnob (CorvaneKnob& knob)
{
    knob.setBackgroundImage (loadImage ("knob_plate"));
    knob.setKnobImage (loadImage ("knob_handle"));
    knob.setShadowImage (loadImage ("knob_shadow"));
    addAndMakeVisible (knob);
}

void FXControlsContainer::resized()
{
    // paint takes the scale centres from these bounds, so the scales follow the knobs.
    chorusKnob.setBounds (20, 17, 87, 87);
    phaserRateKnob.setBounds (136, 17, 87, 87);
    reverbKnob.setBounds (308, 17, 87, 87);
    phaserLed.setBounds (146, 112, 6, 6);
    // The switch starts 15 px past the rate knob's right edge: 136 + 87 + 15 = 238.
    phaserModeSwitch.setBounds (phaserRateKnob.getRight() + 15, 33, 25, 69);
}

void FXControlsContainer::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF000000));
    g.setFont (fonts->chorusLabelFont);

    // chorus scale: a tick and a label at each of the knob's four step angles
    {
        const auto c = chorusKnob.getBounds().toFloat().getCentre();
        const char* const labels[] = { "0", "I", "II", "III" };
        for (int i = 0; i < 4; ++i)
        {
            // Steps of 0.8π / 3 put the last tick, i = 3, at 2.4π, which is 0.4π clockwise past
            // straight up.
            const float a = 1.6f * pi + (float) i * (0.8f * pi / 3.0f);
            g.setColour (i == 0 ? juce::Colour (0xFFD0021B) : juce::Colour (0xFF000000));
            g.drawLine ({ onDial (c, 38.5f, a), onDial (c, 41.5f, a) }, 1.5f);

            g.setColour (juce::Colour (0xFF000000));
            const auto font = g.getCurrentFont();
            const auto p = onDial (c, 50.5f, a);
            // The box is 2 px larger than the measured text so the centred label fits without
            // being shortened.
            const float w = font.getStringWidthFloat (labels[i]) + 2.0f, h = font.getHeight() + 2.0f;
            g.drawText (labels[i], juce::Rectangle<float> (w, h).withCentre (p), juce::Justification::centred);
        }
    }

    // start and end marks of the two continuous knobs
    for (auto* knob : { &phaserRateKnob, &reverbKnob })
    {
        const auto c = knob->getBounds().toFloat().getCentre();
        const float start = 1.25f * pi, end = start + 1.5f * pi;
        g.setColour (juce::Colour (0xFF000000));

        juce::Path ring;
        // With non-zero winding off, the 4-unit ellipse cuts a hole in the 6-unit one, leaving a
        // 1-unit ring for the start mark; the end mark below is a filled dot.
        ring.setUsingNonZeroWinding (false);
        const auto ringCentre = onDial (c, 48.5f, start);
        ring.addEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (ringCentre));
        ring.addEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (ringCentre));
        g.fillPath (ring);
        g.drawLine ({ onDial (c, 41.5f, start), onDial (c, 38.5f, start) }, 1.5f);

        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (onDial (c, 48.5f, end)));
        g.drawLine ({ onDial (c, 41.5f, end), onDial (c, 38.5f, end) }, 1.5f);
    }

    // captions
    g.setFont (fonts->captionFont);
    const auto chorusCentre = chorusKnob.getBounds().toFloat().getCentre();
    const auto rateCentre = phaserRateKnob.getBounds().toFloat().getCentre();
    const auto reverbCentre = reverbKnob.getBounds().toFloat().getCentre();
    const auto sw = phaserModeSwitch.getBounds();
    auto caption = [&g] (const juce::String& text, juce::Rectangle<float> area)
    {
        g.drawText (text.toUpperCase(), area, juce::Justification::centred);
    };
    caption ("Chorus", { chorusCentre.x - 41.5f, chorusCentre.y + 41.5f, 83.0f, 28.0f });
    caption ("Phaser", { rateCentre.x - 41.5f, rateCentre.y + 41.5f, 83.0f, 28.0f });
    // Spans the switch plus 10 px on each side; jmax keeps the width from going negative.
    caption ("Mode", { (float) sw.getX() - 10.0f, 102.0f, (float) juce::jmax (0, sw.getWidth() + 20), 28.0f });
    caption ("Reverb", { reverbCentre.x - 41.5f, reverbCentre.y + 41.5f, 83.0f, 28.0f });

    g.setFont (fonts->rateFont);
    g.drawText ("RATE", juce::Rectangle<int> (phaserRateKnob.getX(), 8, phaserRateKnob.getWidth(), 9), juce::Justification::centred);

    if (switchFrameImage.isValid())
        g.drawImageTransformed (switchFrameImage, juce::AffineTransform::scale (0.5f).translated ((float) sw.getX() - 15.0f, (float) sw.getY() - 15.0f));

    const char* const positions[] = { "0", "A", "B" };
    for (int i = 0; i < 3; ++i)
        g.drawText (positions[i], juce::Rectangle<int> (sw.getRight() + 2, 37 + 22 * i, 17, 17), juce::Justification::centred);

    // A faint bracket under the rate knob and the switch, joining them at y = 130.
    g.setColour (juce::Colour (0x40000000));
    const float bx0 = rateCentre.x, bx1 = sw.toFloat().getCentreX();
    g.drawLine (bx0, 125.0f, bx0, 130.0f, 1.0f);
    g.drawLine (bx0, 130.0f, bx1, 130.0f, 1.0f);
    g.drawLine (bx1, 130.0f, bx1, 125.0f, 1.0f);

    // Like the switch frame, the plate lies under the LED child, offset 1 px up and to the left.
    if (ledPlateImage.isValid())
        g.drawImageTransformed (ledPlateImage, juce::AffineTransform::scale (0.5f).translated ((float) phaserLed.getX() - 1.0f,
                                                                                               (float) phaserLed.getY() - 1.0f));
}

} // namespace corvane
