// Mouse rules, hit areas and drawing of the concrete controls.

#include "WidgetTestSupport.h"

#include "editor/widgets/CorvaneSwitch.h"
#include "editor/widgets/OVImageButton.h"
#include "editor/widgets/OVImageKnob.h"
#include "editor/widgets/OVSlider.h"
#include "editor/widgets/OVStepper.h"
#include "editor/widgets/WaveSelector.h"

#include <gtest/gtest.h>

namespace corvane::test
{

namespace
{
    // Builds an ARGB picture of the given size filled with one colour, so any pixel a control
    // draws from it reads back as exactly that colour; the tests use it for thumbs, tracks, knobs
    // and position pictures.
    juce::Image solidImage (int w, int h, juce::Colour c = juce::Colours::red)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), c);
        return image;
    }

    // Reads one pixel's alpha; the checks below treat 0 as a spot the control did not paint.
    juce::uint8 alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

    // Each test gets a fresh processor and an empty event log, so parameter values and recorded
    // entries never carry over between tests.
    struct WidgetControls : public ::testing::Test
    {
        CorvaneAudioProcessor processor;
        EventLog log;

        // Dereferences the processor's pointer unchecked, so row must name an existing parameter.
        juce::AudioProcessorParameter& parameter (int row) { return *processor.getParameterAt (row); }
    };
}

//==============================================================================
TEST_F (WidgetControls, ButtonClickInsideReportsItsValue)
{
    OVButton button;
    button.setSize (20, 20);
    // Binding to a parameter is what turns a press and release into host begin, value and end
    // entries.
    button.attachToParameter (&parameter (param::vox1Level), &processor);
    button.setValue (0.0f);
    HostRecorder host (log, parameter (param::vox1Level));
    int clicks = 0;
    button.onClick = [&] (const OVButton* b) { ++clicks; EXPECT_EQ (b, &button); };

    Mouse mouse (button);
    // While held, the button draws at 0.6 opacity and returns to 1.0 on release.
    mouse.down (5, 5);
    EXPECT_TRUE (button.isButtonDown());
    EXPECT_FLOAT_EQ (button.getDrawOpacity(), 0.6f);
    mouse.up (5, 5);
    EXPECT_FALSE (button.isButtonDown());
    EXPECT_FLOAT_EQ (button.getDrawOpacity(), 1.0f);
    EXPECT_EQ (clicks, 1);
    // A plain button reports its current value, here 0, between exactly one begin and one end.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:value " + valueText (0.0f), "host:end" }));

    // a toggle button flips and reports 1
    log.clear();
    // In toggle mode the click flips the state first, so the value sent is the new state, 1.
    button.setToggleMode (true);
    mouse.click (5, 5);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f) });
}

TEST_F (WidgetControls, ButtonReleasedOutsideEndsTheGestureWithoutAClick)
{
    OVButton button;
    button.setSize (20, 20);
    button.setToggleMode (true);
    button.attachToParameter (&parameter (param::vox1Level), &processor);
    HostRecorder host (log, parameter (param::vox1Level));
    int clicks = 0;
    button.onClick = [&] (const OVButton*) { ++clicks; };

    Mouse mouse (button);
    // Each point lies just outside the 20 by 20 bounds: 20 is one past the last pixel 19 and -1 is
    // before the first, so the inside test is half-open.
    for (auto outside : { juce::Point<float> (20, 5), { 5, 20 }, { -1, 5 }, { 5, -1 } })
    {
        log.clear();
        const bool before = button.getToggleState();
        mouse.down (5, 5);
        mouse.up (outside.x, outside.y);
        EXPECT_EQ (clicks, 0);
        // The gesture still opens and closes, but a release outside sends no value and fires no
        // onClick.
        EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:end" }));
        // The flip happens even without a click, so before alternates from one loop pass to the
        // next.
        EXPECT_NE (button.getToggleState(), before) << "a toggle button still flips";
    }
}

TEST_F (WidgetControls, ButtonValueIsItsToggleState)
{
    OVButton button;
    // The value is a threshold on 0.5: 0.5 turns the button on and reads back as 1, while 0.49
    // turns it off and reads back as 0.
    button.setValue (0.5f);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_FLOAT_EQ (button.getValue(), 1.0f);
    button.setValue (0.49f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FLOAT_EQ (button.getValue(), 0.0f);
}

TEST_F (WidgetControls, ImageButtonDrawsPictureAtHalfSizeCentredWithPressedOpacity)
{
    OVImageButton button;
    button.setSize (40, 40);
    // The second picture is the one shown when the button is toggled on.
    button.setImages (solidImage (64, 64, juce::Colours::red), solidImage (64, 64, juce::Colours::blue));

    auto image = render (button);
    // Each 64 unit picture is drawn at half size, 32, centred in 40: (40 - 32) / 2 = 4, so pixels
    // 4 to 35 are red and 3 and 36 stay empty.
    EXPECT_EQ (alphaAt (image, 3, 3), 0);
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (35, 35), juce::Colours::red);
    EXPECT_EQ (alphaAt (image, 36, 36), 0);

    button.setToggleState (true);
    EXPECT_EQ (render (button).getPixelAt (20, 20), juce::Colours::blue);

    // Holding the button down draws at 0.6 opacity: 0.6 * 255 = 153, give or take rounding.
    Mouse (button).down (5, 5);
    EXPECT_NEAR (alphaAt (render (button), 20, 20), 153, 2);

    // Empty pictures draw nothing at all rather than a fallback.
    button.setImages ({}, {});
    EXPECT_EQ (alphaAt (render (button), 20, 20), 0);
}

//==============================================================================
TEST_F (WidgetControls, WaveSelectorLayoutAndValue)
{
    WaveSelector selector;
    // 65 units split into two 32 unit buttons with a 1 unit gap, so the second column and row
    // start at 33.
    selector.setSize (65, 65);
    EXPECT_EQ (selector.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
    EXPECT_EQ (selector.getButton (1).getBounds(), juce::Rectangle<int> (33, 0, 32, 32));
    EXPECT_EQ (selector.getButton (2).getBounds(), juce::Rectangle<int> (0, 33, 32, 32));
    EXPECT_EQ (selector.getButton (3).getBounds(), juce::Rectangle<int> (33, 33, 32, 32));

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (selector.getButton (i).getID(), i);
        // The buttons carry IDs 0 to 3 and are not in toggle mode; the selector sets their toggle
        // states itself from its value.
        EXPECT_FALSE (selector.getButton (i).isToggleMode());
    }

    // Four buttons share the range in thirds: 2/3 * 3 = 2, so only button 2 is lit.
    selector.setValue (2.0f / 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (selector.getButton (i).getToggleState(), i == 2);
}

TEST_F (WidgetControls, WaveSelectorClickSelectsOnceAndIgnoresTheSelectedButton)
{
    WaveSelector selector;
    selector.setSize (65, 65);
    selector.attachToParameter (&parameter (param::vox1Type), &processor);
    selector.setValue (1.0f / 3.0f);
    RecordingListener listener (log, "L");
    selector.addUICallback (&listener);
    HostRecorder host (log, parameter (param::vox1Type));
    std::vector<int> selected;
    selector.onSelect = [&] (int i) { selected.push_back (i); };

    // Value 1/3 already selects button 1, so clicking it yields no host entry, no listener call
    // and no onSelect.
    Mouse (selector.getButton (1)).click (5, 5);
    EXPECT_TRUE (log.entries.empty());
    EXPECT_TRUE (selected.empty());

    Mouse (selector.getButton (3)).click (5, 5);
    const std::string id = std::to_string (param::vox1Type);
    // Order matters here: the host gesture opens before the listeners hear pressed and started,
    // the value goes to the host before listeners hear changed, and the host gesture closes before
    // released and ended.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "L:pressed " + id, "L:started " + id,
                                                        "host:value " + valueText (1.0f), "L:changed " + id + " " + valueText (1.0f),
                                                        "host:end", "L:released " + id, "L:ended " + id }));
    EXPECT_EQ (selected, std::vector<int> { 3 });
    // Button 3 maps to 3/3 = 1.
    EXPECT_FLOAT_EQ (selector.getValue(), 1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (selector.getButton (i).getToggleState(), i == 3);
}

//==============================================================================
TEST_F (WidgetControls, StepperFollowsValueAndSteps)
{
    OVStepper stepper;
    stepper.setSize (65, 30);
    // The two buttons are 19 units wide at each end; the plus button starts at 65 - 19 = 46.
    EXPECT_EQ (stepper.getMinusButton().getBounds(), juce::Rectangle<int> (0, 0, 19, 30));
    EXPECT_EQ (stepper.getPlusButton().getBounds(), juce::Rectangle<int> (46, 0, 19, 30));
    EXPECT_EQ (stepper.getMinusButton().getID(), 0);
    EXPECT_EQ (stepper.getPlusButton().getID(), 1);

    // -11 to 11 gives 23 whole values over 22 steps of the normalised range.
    stepper.setRange (-11, 11);
    stepper.attachToParameter (&parameter (param::vox1Semi), &processor);
    EXPECT_EQ (stepper.getCurrent(), 0);
    // The normalised value maps linearly onto the range: 1 gives 11 and 0 gives -11.
    stepper.setValue (1.0f);
    EXPECT_EQ (stepper.getCurrent(), 11);
    stepper.setValue (0.0f);
    EXPECT_EQ (stepper.getCurrent(), -11);

    HostRecorder host (log, parameter (param::vox1Semi));
    // One plus step from -11 gives -10, sent as (-10 + 11) / 22 = 1/22.
    Mouse (stepper.getPlusButton()).click (5, 5);
    EXPECT_EQ (stepper.getCurrent(), -10);
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f / 22.0f) });
}

TEST_F (WidgetControls, StepperAtItsLimitStillCommitsTheSameValue)
{
    OVStepper stepper;
    stepper.setSize (65, 30);
    stepper.setRange (-11, 11);
    stepper.attachToParameter (&parameter (param::vox1Semi), &processor);
    stepper.setValue (1.0f);
    HostRecorder host (log, parameter (param::vox1Semi));

    // Already at 11, the plus press clamps and still commits 1.0 inside a single begin/end pair.
    Mouse (stepper.getPlusButton()).click (5, 5);
    EXPECT_EQ (stepper.getCurrent(), 11);
    // the plus button's own gesture (unbound) wraps the stepper's committed one
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:value " + valueText (1.0f), "host:end" }));

    log.clear();
    stepper.setValue (0.0f);
    Mouse (stepper.getMinusButton()).click (5, 5);
    EXPECT_EQ (stepper.getCurrent(), -11);
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (0.0f) });

    OVStepper single;
    // With a single-value range, stepping stays at 3 and the normalised value reads 0.
    single.setRange (3, 3);
    single.setSize (65, 30);
    Mouse (single.getPlusButton()).click (5, 5);
    EXPECT_EQ (single.getCurrent(), 3);
    EXPECT_FLOAT_EQ (single.getValue(), 0.0f);
}

//==============================================================================
TEST_F (WidgetControls, FineSliderKeepsAGrabbedThumbAndBringsItToAPressBesideIt)
{
    FineSlider slider;
    slider.setSize (63, 12);
    // The 18 unit picture is drawn at half size, so the thumb spans 9 units.
    slider.setThumbImage (solidImage (18, 18)); // drawn 9 wide
    slider.attachToParameter (&parameter (param::vox1FineTune), &processor);
    HostRecorder host (log, parameter (param::vox1FineTune));
    Mouse mouse (slider);

    // a press anywhere on the drawn thumb, at any value, changes nothing
    for (float v : { 0.0f, 0.25f, 0.5f, 0.89f, 1.0f })
    {
        slider.setValue (v);
        // The thumb's centre travels 63 - 2 * 7 = 49 units, starting 7 units in from the left end.
        const float centre = 7.0f + 49.0f * v;
        // Offsets of 4 stay inside the 9 unit thumb, which reaches 4.5 either side of its centre.
        for (float x : { centre - 4.0f, centre, centre + 4.0f })
        {
            log.clear();
            mouse.down (x, 6);
            mouse.up (x, 6);
            EXPECT_FLOAT_EQ (slider.getValue(), v) << "press at " << x;
            EXPECT_EQ (log.count ("host:value"), 0u) << "press at " << x;
        }
    }

    // beside it, the thumb's centre comes to the pointer (7 units in from either end)
    slider.setValue (0.5f);
    // At 0.5 the centre is 31.5, so 14 lies beside the thumb and jumps the value to (14 - 7) / 49
    // = 7/49.
    mouse.down (14.0f, 6);
    EXPECT_FLOAT_EQ (slider.getValue(), 7.0f / 49.0f);
    EXPECT_NEAR (slider.getThumbCentre(), 14.0f, 1e-4f);
    // Once grabbed, a drag moves the value relatively: 20 units to the right add 0.65 * 20 / 63,
    // measured over the whole width rather than the travel.
    mouse.drag (34, 6); // then relative, 0.65 of the pixel movement over the width
    EXPECT_NEAR (slider.getValue(), 7.0f / 49.0f + 0.65f * 20.0f / 63.0f, 1e-6);
    // With Alt the same 20 units back subtract only 0.05 * 20 / 63.
    mouse.drag (14, 6, Mouse::alt());
    EXPECT_NEAR (slider.getValue(), 7.0f / 49.0f + 0.65f * 20.0f / 63.0f - 0.05f * 20.0f / 63.0f, 1e-6);
    // The value clamps at 1 however far the pointer goes.
    mouse.drag (400, 6);
    EXPECT_FLOAT_EQ (slider.getValue(), 1.0f);
    mouse.up (400, 6);
    // x = 1 falls before the start of travel at 7, so (1 - 7) / 49 is negative and clamps to 0.
    mouse.down (1, 6);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.0f) << "the ends of the track reach the ends of the range";
    mouse.up (1, 6);

    // vertical: measured up from the bottom, upward drags increase
    FineSlider vertical;
    // Vertically the travel is 100 - 14 = 86, and a value v sits at y = 100 - 7 - 86v.
    vertical.setVertical (true);
    vertical.setSize (12, 100);
    vertical.setValue (0.5f);
    Mouse v (vertical);
    // y = 50 maps to (100 - 7 - 50) / 86 = 0.5, the current value, so the press leaves it
    // unchanged.
    v.down (6, 50);
    EXPECT_FLOAT_EQ (vertical.getValue(), 0.5f);
    v.up (6, 50);
    v.down (6, 100.0f - 7.0f - 86.0f * 0.25f);
    EXPECT_NEAR (vertical.getValue(), 0.25f, 1e-6f);
    // Ten units upward add 0.65 * 10 / 100, measured over the height.
    v.drag (6, 100.0f - 7.0f - 86.0f * 0.25f - 10.0f);
    EXPECT_NEAR (vertical.getValue(), 0.25f + 0.65f * 0.1f, 1e-6);
    v.up (6, 65);
}

TEST_F (WidgetControls, OctaveSliderKeepsAGrabbedThumbAndStepsToAPressBesideIt)
{
    OctaveSlider octave;
    octave.setSize (27, 63);
    // The 16 unit picture is drawn at half size, so the thumb is 8 units high.
    octave.setThumbImage (solidImage (16, 16)); // drawn 8 high
    octave.attachToParameter (&parameter (param::vox1Octave), &processor);
    Mouse mouse (octave);

    for (int position = 0; position < 4; ++position)
    {
        // Four positions sit at 0, 1/3, 2/3 and 1, measured up from the bottom of the 49 unit
        // travel.
        const float v = (float) position / 3.0f;
        octave.setValue (v);
        const float centre = 63.0f - (7.0f + 49.0f * v);
        for (float y : { centre - 4.0f, centre, centre + 4.0f })
        {
            mouse.down (6, y);
            mouse.up (6, y);
            EXPECT_FLOAT_EQ (octave.getValue(), v) << "position " << position << ", press at " << y;
        }
    }

    // beside the thumb: the position nearest the pointer, along the drawn travel
    octave.setValue (0.0f);
    // The pointer at 0.6 of the travel picks the nearest position: 0.6 * 3 = 1.8 rounds to 2,
    // giving 2/3.
    mouse.down (6, 63.0f - 7.0f - 49.0f * 0.6f);
    EXPECT_FLOAT_EQ (octave.getValue(), 2.0f / 3.0f);
    // The jump reaches the bound parameter itself, not just the control.
    EXPECT_FLOAT_EQ (parameter (param::vox1Octave).getValue(), 2.0f / 3.0f);
    mouse.up (6, 20);
}

TEST_F (WidgetControls, FineSliderDoubleClickResetsCommitsAndHoldsTheDisplay)
{
    FineSlider slider;
    slider.setSize (100, 12);
    slider.attachToParameter (&parameter (param::vox1FineTune), &processor);
    slider.setValue (0.9f);
    HostRecorder host (log, parameter (param::vox1FineTune));

    // on the thumb: the two clicks change nothing, the reset is a gesture of its own
    Mouse (slider).doubleClick (7.0f + 86.0f * 0.9f, 6);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.5f);
    EXPECT_TRUE (slider.shouldHoldValueDisplay());
    const auto d = valueText (0.5f);
    // Each of the two clicks is an empty gesture; the reset to 0.5 is a third gesture carrying the
    // only value.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:end", "host:begin", "host:end",
                                                        "host:begin", "host:value " + d, "host:end" }));
    // The hold on the value display stays set until it is cleared explicitly.
    slider.clearHoldValueDisplay();
    EXPECT_FALSE (slider.shouldHoldValueDisplay());
}

TEST_F (WidgetControls, WheelRunIsOneGestureInTheDirectionOfDraggingUp)
{
    // continuous controls: 0.2 of the wheel's distance (0.02 with Alt), up increases
    FineSlider slider;
    slider.setSize (100, 12);
    slider.attachToParameter (&parameter (param::vox1FineTune), &processor);
    HostRecorder host (log, parameter (param::vox1FineTune));
    Mouse mouse (slider);

    slider.setValue (0.5f);
    // One unit of wheel adds 0.2: 0.5 becomes 0.7.
    mouse.wheel (1.0f);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.7f);
    EXPECT_TRUE (slider.isInWheelRun());
    // With Alt the step is 0.02, so -1 takes 0.7 to 0.68.
    mouse.wheel (-1.0f, Mouse::alt());
    EXPECT_FLOAT_EQ (slider.getValue(), 0.68f);
    // Ten units would add 2, so the value clamps to 1.
    mouse.wheel (10.0f);
    EXPECT_FLOAT_EQ (slider.getValue(), 1.0f);
    mouse.wheel (1.0f); // at the end: nothing to send, the run goes on
    // Taken after the last notch, so the wait below can be measured from it.
    const double lastNotch = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:value " + valueText (0.7f),
                                                        "host:value " + valueText (0.68f), "host:value " + valueText (1.0f) }));
    EXPECT_FALSE (slider.isBeingDragged());

    // the run ends when the wheel rests, and the read-out is held after it
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! slider.isInWheelRun(); }, 3000));
    // (the framework's timers may fire a little early: half the pause is the margin)
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - lastNotch, OVComponent::wheelRunMilliseconds / 2.0)
        << "the run stays open through a pause after its last notch";
    // The end arrives only after the pause, and the run used a single begin from start to finish.
    EXPECT_EQ (log.entries.back(), "host:end");
    EXPECT_EQ (log.count ("host:begin"), 1u);
    EXPECT_TRUE (slider.shouldHoldValueDisplay());

    // a press ends a run at once: the drag is a gesture of its own
    log.clear();
    // The value is 1 here, so one notch down gives 0.8.
    mouse.wheel (-1.0f);
    // The press lands on the thumb at 7 + 86 * 0.8, so it changes nothing; it closes the wheel run
    // first and then opens its own gesture.
    mouse.down (7.0f + 86.0f * 0.8f, 6);
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:value " + valueText (0.8f), "host:end", "host:begin" }));
    mouse.up (7.0f + 86.0f * 0.8f, 6);

    // the system's reversed scrolling is undone: the physical direction counts
    slider.setValue (0.5f);
    juce::MouseWheelDetails reversed {};
    reversed.deltaY = -1.0f;
    reversed.isReversed = true;
    // deltaY -1 marked reversed is read as one notch up, so 0.5 becomes 0.7.
    slider.mouseWheelMove (mouse.event ({ 1.0f, 1.0f }), reversed);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.7f);
    // A run started through a direct call is closed explicitly so no gesture stays open when the
    // test ends.
    slider.endWheelRun();
}

TEST_F (WidgetControls, OneWheelNotchIsOnePositionOnEveryControlWithPositions)
{
    OVImageKnob chorus;
    chorus.setSize (87, 87);
    chorus.setNumSteps (4);
    chorus.attachToParameter (&parameter (param::chorusMode), &processor);

    CorvaneSwitch modeSwitch;
    modeSwitch.setSize (25, 69);
    modeSwitch.setCellSpacing (4.0f);
    modeSwitch.setNumSteps (3);
    modeSwitch.attachToParameter (&parameter (param::phaserMode), &processor);

    OctaveSlider octave;
    octave.setSize (27, 63);
    octave.attachToParameter (&parameter (param::vox1Octave), &processor);

    OVStepper semi;
    semi.setSize (65, 30);
    semi.setRange (-11, 11);
    semi.attachToParameter (&parameter (param::vox1Semi), &processor);

    WaveSelector wave;
    wave.setSize (65, 65);
    wave.attachToParameter (&parameter (param::vox1Type), &processor);

    // One row per control under test; wheelTarget is the component that actually receives the
    // wheel, which may be a child button of the control.
    struct Case
    {
        const char* name;
        OVComponent* control;
        juce::Component* wheelTarget;
        int positions;
        int upDirection; // +1: up raises the value; -1: up lowers it (the switch's positions count downwards)
    };
    const Case cases[] = {
        { "chorus knob", &chorus, &chorus, 4, 1 },
        { "phaser mode switch", &modeSwitch, &modeSwitch, 3, -1 },
        { "octave slider", &octave, &octave, 4, 1 },
        { "semitone stepper", &semi, &semi, 23, 1 },
        { "semitone plus button", &semi, &semi.getPlusButton(), 23, 1 },
        { "wave selector", &wave, &wave.getButton (2), 4, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = *c.control->getParameter();
        // Positions are spread evenly over 0 to 1: 4 positions give steps of 1/3, 3 give 1/2 and
        // 23 give 1/22.
        const float step = 1.0f / (float) (c.positions - 1);
        // Starting at the end opposite to the up direction lets each notch up move one position
        // toward the other end.
        const float start = c.upDirection > 0 ? 0.0f : 1.0f;
        c.control->setValueClamped (start);
        // The parameter is set as well, so the control and its parameter agree before any notch.
        p.setValueNotifyingHost (start);
        Mouse mouse (*c.wheelTarget);

        log.clear();
        HostRecorder host (log, p);
        // positions - 1 notches cross the whole range, one position each.
        for (int n = 1; n < c.positions; ++n)
        {
            mouse.notch (1);
            EXPECT_NEAR (c.control->getValue(), start + (float) (c.upDirection * n) * step, 1e-5f) << "after " << n << " notches up";
            EXPECT_NEAR (p.getValue(), c.control->getValue(), 1e-5f);
        }
        // An extra notch at the end leaves the value where it is.
        mouse.notch (1); // at the end
        EXPECT_NEAR (c.control->getValue(), 1.0f - start, 1e-5f);
        mouse.notch (-1);
        EXPECT_NEAR (c.control->getValue(), 1.0f - start - (float) c.upDirection * step, 1e-5f);

        // a touch pad's small movements make a position once they add up to a notch
        const float before = c.control->getValue();
        // Two movements of 0.4 of a notch add up to 0.8 and move nothing; the third reaches 1.2
        // and moves exactly one position.
        mouse.smoothWheel (-0.4f * Mouse::notchDistance);
        mouse.smoothWheel (-0.4f * Mouse::notchDistance);
        EXPECT_NEAR (c.control->getValue(), before, 1e-6f);
        mouse.smoothWheel (-0.4f * Mouse::notchDistance);
        EXPECT_NEAR (c.control->getValue(), before - (float) c.upDirection * step, 1e-5f);

        // all of it one gesture, ended when the wheel rests
        c.control->endWheelRun();
        EXPECT_EQ (log.count ("host:begin"), 1u);
        EXPECT_EQ (log.entries.front(), "host:begin");
        EXPECT_EQ (log.entries.back(), "host:end");
    }
}

TEST_F (WidgetControls, CorvaneSliderDragsOverHalfItsTrackHeightWithoutJumping)
{
    CorvaneSlider fader;
    fader.setSize (83, 189);
    // Travel and hit area come from the track picture drawn at half size: 354 / 2 = 177 units of
    // travel.
    fader.setTrackImage (solidImage (100, 354));
    fader.attachToParameter (&parameter (param::vox1Level), &processor);
    fader.setValue (0.5f);
    HostRecorder host (log, parameter (param::vox1Level));

    Mouse mouse (fader);
    mouse.down (20, 100);
    EXPECT_FLOAT_EQ (fader.getValue(), 0.5f);
    EXPECT_EQ (log.count ("host:value"), 0u) << "no jump on press";
    // 100 - 82.4 = 17.6 rounds to 18 units up, and moving up raises the value by 18 / 177.
    mouse.drag (20, 82.4f); // positions are rounded to whole units: 18 up
    EXPECT_NEAR (fader.getValue(), 0.5f + 18.0f / 177.0f, 1e-6);
    // Two more units up with Alt count a tenth as much: 0.1 * 2 / 177.
    mouse.drag (20, 80, Mouse::alt());
    EXPECT_NEAR (fader.getValue(), 0.5f + 18.0f / 177.0f + 0.1f * 2.0f / 177.0f, 1e-6);
    // A drag far below the bottom clamps the value to 0.
    mouse.drag (20, 400);
    EXPECT_FLOAT_EQ (fader.getValue(), 0.0f);
    mouse.up (20, 400);

    // no track picture: the drag has no travel to scale by and changes nothing
    CorvaneSlider bare;
    bare.setSize (83, 189);
    bare.setValue (0.4f);
    Mouse b (bare);
    b.down (20, 100);
    b.drag (20, 50);
    b.up (20, 50);
    EXPECT_FLOAT_EQ (bare.getValue(), 0.4f);
}

TEST_F (WidgetControls, CorvaneSliderDoubleClickResetsToDefault)
{
    CorvaneSlider fader;
    fader.setSize (83, 189);
    fader.setTrackImage (solidImage (100, 354));
    fader.attachToParameter (&parameter (param::outputLevel), &processor);
    fader.setValue (0.1f);
    HostRecorder host (log, parameter (param::outputLevel));
    Mouse (fader).doubleClick (20, 100);
    // The reset lands on 1/1.5 and is the only value sent.
    EXPECT_FLOAT_EQ (fader.getValue(), 1.0f / 1.5f);
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f / 1.5f) });
    // The two clicks and the reset each open a gesture of their own, giving three begins.
    EXPECT_EQ (log.count ("host:begin"), 3u);
    EXPECT_TRUE (fader.shouldHoldValueDisplay()) << "every reset keeps the read-out up a while";
}

TEST_F (WidgetControls, DriveSliderMovesItsRangeOver53Over065Units)
{
    DriveSlider drive;
    drive.setSize (73, 20);
    Mouse mouse (drive);
    // Unbound and untouched, the slider starts at 0.
    mouse.down (10, 10);
    EXPECT_FLOAT_EQ (drive.getValue(), 0.0f);
    mouse.drag (20, 10);
    // Ten units to the right add 10 * 0.65 / 53.
    EXPECT_NEAR (drive.getValue(), 10.0f * 0.65f / 53.0f, 1e-6);
    mouse.drag (30, 30, Mouse::alt()); // vertical movement is ignored
    // The vertical part of the move is ignored; with Alt the ten units add only 10 * 0.05 / 53.
    EXPECT_NEAR (drive.getValue(), 10.0f * 0.65f / 53.0f + 10.0f * 0.05f / 53.0f, 1e-6);
    // 82 * 0.65 = 53.3 exceeds 53, so the value reaches 1 and clamps.
    mouse.drag (30 + 82, 30); // 82 units > 53 / 0.65: the rest of the range
    EXPECT_FLOAT_EQ (drive.getValue(), 1.0f);
    mouse.up (112, 30);
}

TEST_F (WidgetControls, SliderHitAreas)
{
    OctaveSlider octave;
    octave.setSize (27, 63);
    struct Hit { int x, y; bool inside; };
    // The hit area is a column 12 units wide, x 0 to 11, running the full 63 unit height, y 0 to
    // 62.
    for (auto h : { Hit { 0, 0, true }, { 11, 62, true }, { 12, 10, false }, { 5, 63, false }, { -1, 5, false }, { 20, 30, false } })
        EXPECT_EQ (octave.hitTest (h.x, h.y), h.inside) << h.x << "," << h.y;

    CorvaneSlider fader;
    fader.setSize (83, 189);
    EXPECT_FALSE (fader.hitTest (10, 10)) << "no track picture, no hit area";
    fader.setTrackImage (solidImage (100, 354));
    // With the picture drawn at half size, the hit area is 50 by 177 from the top left: x 0 to 49,
    // y 0 to 176.
    for (auto h : { Hit { 0, 0, true }, { 49, 176, true }, { 50, 10, false }, { 10, 177, false }, { 70, 100, false } })
        EXPECT_EQ (fader.hitTest (h.x, h.y), h.inside) << h.x << "," << h.y;

    DriveSlider drive;
    drive.setSize (73, 20);
    // The drive slider's hit area reaches its bottom right pixel.
    EXPECT_TRUE (drive.hitTest (72, 19));
}

TEST_F (WidgetControls, OctaveSliderDrawsOnlyAtItsPositions)
{
    OctaveSlider octave;
    octave.setSize (27, 63);
    octave.setThumbImage (solidImage (16, 16));
    struct Case { float raw; float snapped; };
    // The raw value rounds to the nearest third: 0.16 * 3 = 0.48 gives 0, 0.17 * 3 = 0.51 gives 1,
    // 0.5 * 3 = 1.5 gives 2, and 0.84 * 3 = 2.52 gives 3.
    for (auto c : { Case { 0.0f, 0.0f }, { 0.16f, 0.0f }, { 0.17f, 1.0f / 3.0f }, { 0.5f, 2.0f / 3.0f }, { 0.84f, 1.0f }, { 1.0f, 1.0f } })
    {
        octave.setValue (c.raw);
        EXPECT_FLOAT_EQ (octave.getSnappedValue(), c.snapped) << c.raw;
        const auto p = octave.getThumbPosition();
        EXPECT_FLOAT_EQ (p.x, 2.0f);
        // The thumb's top sits 4 units, half its drawn height, above the centre at the snapped
        // position.
        EXPECT_FLOAT_EQ (p.y, 63.0f - (7.0f + 49.0f * c.snapped) - 4.0f);
    }
    // position 0 is at the bottom
    octave.setValue (0.0f);
    auto image = render (octave);
    // Position 0 centres the thumb at 63 - 7 = 56, near the bottom, while the top at y = 8 stays
    // empty.
    EXPECT_GT (alphaAt (image, 6, 56), 0);
    EXPECT_EQ (alphaAt (image, 6, 8), 0);
}

//==============================================================================
TEST_F (WidgetControls, KnobDragScaleAndFineModifier)
{
    OVImageKnob knob;
    knob.setSize (87, 87);
    Mouse mouse (knob);
    mouse.down (40, 40);
    mouse.drag (40, 30);
    // Ten units up add 0.35 * 10 / 87, scaled by the knob's size.
    EXPECT_NEAR (knob.getValue(), 0.35f * 10.0f / 87.0f, 1e-6);
    mouse.drag (40, 40, Mouse::alt());
    // Ten units back down with Alt subtract only a tenth of that, 0.035 per unit scaled the same
    // way.
    EXPECT_NEAR (knob.getValue(), 0.35f * 10.0f / 87.0f - 0.035f * 10.0f / 87.0f, 1e-6);
    mouse.drag (40, 500);
    // A drag far downward clamps the value to 0.
    EXPECT_FLOAT_EQ (knob.getValue(), 0.0f);
    mouse.up (40, 500);
}

// Desktops take Alt+drag (moving the window) and Alt+wheel (switching desktops), so Shift
// gives the same fine adjustment: a tenth of the movement on a knob, a fader, a fine-tune
// slider and under the wheel; a plain movement stays at full speed.
TEST_F (WidgetControls, ShiftOrAltAdjustsFinely)
{
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier), alt = Mouse::alt(),
        both (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float factor; // of a plain movement
    };
    const Case cases[] = { { "plain", none, 1.0f }, { "shift", shift, 0.1f }, { "alt", alt, 0.1f }, { "shift+alt", both, 0.1f } };

    for (const auto& c : cases)
    {
        OVImageKnob knob;
        knob.setSize (87, 87);
        Mouse knobMouse (knob);
        knobMouse.down (40, 40);
        knobMouse.drag (40, 30, c.mods);
        knobMouse.up (40, 30);
        EXPECT_NEAR (knob.getValue(), c.factor * 0.35f * 10.0f / 87.0f, 1e-6) << "knob drag, " << c.name;

        CorvaneSlider fader;
        // The fader's size differs from the other tests, but its travel still comes from the
        // picture, 177 units.
        fader.setSize (40, 200);
        fader.setTrackImage (solidImage (100, 354));
        fader.setValue (0.5f);
        Mouse faderMouse (fader);
        faderMouse.down (20, 100);
        faderMouse.drag (20, 80, c.mods);
        faderMouse.up (20, 80);
        // a fine drag of 20 units moves as far as 2 plain units would
        EXPECT_NEAR (fader.getValue(), 0.5f + c.factor * 20.0f / 177.0f, 1e-6) << "fader drag, " << c.name;

        FineSlider slider;
        slider.setSize (63, 12);
        slider.setThumbImage (solidImage (18, 18));
        slider.setValue (0.5f);
        Mouse sliderMouse (slider);
        sliderMouse.down (31.5f, 6);
        sliderMouse.drag (51.5f, 6, c.mods);
        sliderMouse.up (51.5f, 6);
        // The fine slider's plain rate is 0.65 and its fine rate 0.05, which is not exactly a
        // tenth, so its expected factor is chosen here rather than taken from the case.
        EXPECT_NEAR (slider.getValue(), 0.5f + (c.factor == 1.0f ? 0.65f : 0.05f) * 20.0f / 63.0f, 1e-6) << "slider drag, " << c.name;

        FineSlider wheeled;
        wheeled.setSize (63, 12);
        wheeled.setValue (0.5f);
        Mouse wheelMouse (wheeled);
        wheelMouse.wheel (1.0f, c.mods);
        EXPECT_NEAR (wheeled.getValue(), 0.5f + c.factor * 0.2f, 1e-6) << "wheel, " << c.name;

        OVImageKnob wheeledKnob;
        wheeledKnob.setSize (87, 87);
        Mouse wheelKnobMouse (wheeledKnob);
        wheelKnobMouse.wheel (1.0f, c.mods);
        // The knob starts at 0, so its wheel result is the step alone.
        EXPECT_NEAR (wheeledKnob.getValue(), c.factor * 0.2f, 1e-6) << "knob wheel, " << c.name;
    }
}

TEST_F (WidgetControls, SteppedKnobSendsOnlyWhenItsPositionChanges)
{
    OVImageKnob knob;
    knob.setSize (87, 87);
    knob.setNumSteps (4);
    knob.attachToParameter (&parameter (param::chorusMode), &processor);
    knob.setValue (0.0f);
    HostRecorder host (log, parameter (param::chorusMode));

    Mouse mouse (knob);
    // Raw value after a drag up of d units is 0.35 * d / 87; position 1 needs more than half a
    // step, 1/6.
    mouse.down (40, 80);
    // 30 units give 0.35 * 30 / 87 = 0.121, under 1/6.
    mouse.drag (40, 50); // raw 0.12: less than half a step
    EXPECT_EQ (log.count ("host:value"), 0u);
    // 40 units give 0.161, still under 1/6.
    mouse.drag (40, 40); // raw 0.16: still position 0
    EXPECT_EQ (log.count ("host:value"), 0u);
    // 45 units give 0.181, past 1/6, so position 1 is sent as 1/3.
    mouse.drag (40, 35); // raw 0.18: position 1
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f / 3.0f) });
    // 50 units give 0.201, still position 1, so nothing further is sent.
    mouse.drag (40, 30);
    EXPECT_EQ (log.count ("host:value"), 1u);
    mouse.up (40, 30);

}

TEST_F (WidgetControls, KnobDoubleClickResetIsAGestureOfItsOwn)
{
    OVImageKnob knob;
    knob.setSize (87, 87);
    knob.attachToParameter (&parameter (param::phaserRate), &processor);
    knob.setValue (0.9f);
    HostRecorder host (log, parameter (param::phaserRate));
    Mouse (knob).doubleClick (40, 40);
    // The reset lands on the parameter's own default, read from the parameter rather than
    // hardcoded.
    const auto d = valueText (parameter (param::phaserRate).getDefaultValue());
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:end", "host:begin", "host:end",
                                                        "host:begin", "host:value " + d, "host:end" }));
    EXPECT_TRUE (knob.shouldHoldValueDisplay());
}

TEST_F (WidgetControls, KnobReportsEnterAndExitToEveryListener)
{
    OVImageKnob knob;
    knob.setID (5);
    RecordingListener a (log, "A"), b (log, "B");
    knob.addUICallback (&a);
    knob.addUICallback (&b);
    Mouse mouse (knob);
    knob.mouseEnter (mouse.event ({ 1, 1 }));
    knob.mouseExit (mouse.event ({ 1, 1 }));
    // Each event goes to every listener in the order they were added, tagged with the knob's ID.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "A:entered 5", "B:entered 5", "A:exited 5", "B:exited 5" }));
}

TEST_F (WidgetControls, KnobTransformTurnsThePictureAboutTheCentre)
{
    OVImageKnob knob;
    knob.setSize (87, 87);
    // The 174 unit picture is drawn at half size, so its top centre (87, 0) lands on the knob's
    // 43.5 radius circle.
    const auto picture = solidImage (174, 174);
    knob.setValue (0.0f);
    // the picture's top centre turns by 3/4 pi clockwise
    auto p = juce::Point<float> (87.0f, 0.0f).transformedBy (knob.getKnobTransform (picture));
    EXPECT_NEAR (p.x, 43.5f + 43.5f * std::sin (2.3561945f), 1e-3);
    EXPECT_NEAR (p.y, 43.5f - 43.5f * std::cos (2.3561945f), 1e-3);

    knob.setNumSteps (3);
    // With three positions 0.6 snaps to the nearest half: 0.6 * 2 = 1.2 rounds to 1, giving 0.5.
    knob.setValue (0.6f); // drawn at its position, 0.5
    // The angle is the starting angle plus half the sweep, for the snapped 0.5.
    EXPECT_FLOAT_EQ (knob.getAngle(), 2.3561945f + 0.5f * 4.712389f);
}

TEST_F (WidgetControls, CorvaneKnobDrawsShadowOneUnitRightAndDown)
{
    CorvaneKnob knob;
    knob.setSize (20, 20);
    knob.setAngles (0.0f, 0.0f);
    // The 40 unit shadow is drawn at half size, 20 units, offset one unit right and down, so
    // column 0 and row 0 stay empty and (1, 1) is opaque.
    knob.setShadowImage (solidImage (40, 40, juce::Colours::black));
    auto image = render (knob);
    EXPECT_EQ (alphaAt (image, 0, 0), 0);
    EXPECT_EQ (alphaAt (image, 0, 10), 0);
    EXPECT_EQ (alphaAt (image, 1, 1), 255);

    // The knob picture is drawn over the shadow and covers the top left corner.
    knob.setKnobImage (solidImage (40, 40, juce::Colours::white));
    image = render (knob);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
}

//==============================================================================
TEST_F (WidgetControls, SwitchCellGeometry)
{
    CorvaneSwitch sw;
    sw.setSize (25, 69);
    sw.setCellSpacing (4.0f);
    sw.setNumSteps (3);
    // Each cell's side is the width less spacing on both sides, 25 - 8 = 17; the height left over,
    // 69 - 3 * 17 = 18, is split into four gaps of 4.5, so the cells start at 4.5, 26 and 47.5.
    EXPECT_EQ (sw.getCellBounds (0), juce::Rectangle<float> (4.0f, 4.5f, 17.0f, 17.0f));
    EXPECT_EQ (sw.getCellBounds (1), juce::Rectangle<float> (4.0f, 26.0f, 17.0f, 17.0f));
    EXPECT_EQ (sw.getCellBounds (2), juce::Rectangle<float> (4.0f, 47.5f, 17.0f, 17.0f));
    struct Case { float x, y; int cell; };
    // Cells are half-open: 21.4 is inside cell 0 but 24 lies in the gap before 26; x 3.9 and 21.0
    // fall outside the 4 to 21 span; and 64.4 is in cell 2 while 64.5 is past its end.
    for (auto c : { Case { 4.0f, 4.5f, 0 }, { 20.9f, 21.4f, 0 }, { 10.0f, 24.0f, -1 }, { 3.9f, 30.0f, -1 },
                    { 21.0f, 30.0f, -1 }, { 10.0f, 30.0f, 1 }, { 10.0f, 64.4f, 2 }, { 10.0f, 64.5f, -1 } })
        EXPECT_EQ (sw.getCellAt ({ c.x, c.y }), c.cell) << c.x << "," << c.y;
}

TEST_F (WidgetControls, SwitchPressSelectsAnotherCellOnly)
{
    CorvaneSwitch sw;
    sw.setSize (25, 69);
    sw.setCellSpacing (4.0f);
    sw.setNumSteps (3);
    sw.attachToParameter (&parameter (param::phaserMode), &processor);
    // With three positions, 0.5 is position 1.
    sw.setValue (0.5f);
    HostRecorder host (log, parameter (param::phaserMode));
    Mouse mouse (sw);

    // Pressing the current cell, the gap or beside the cells still opens a gesture each time but
    // sends no value.
    mouse.click (12, 30); // the current position
    mouse.click (12, 24); // between cells
    mouse.click (1, 55);  // beside the cells
    EXPECT_EQ (log.count ("host:value"), 0u);
    EXPECT_EQ (log.count ("host:begin"), 3u);

    // y = 50 lies in cell 2 (47.5 to 64.5), which sends 1.
    mouse.click (12, 50);
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f) });
    EXPECT_EQ (sw.getCurrentPosition(), 2);
}

TEST_F (WidgetControls, SwitchDragWheelAndDoubleClick)
{
    CorvaneSwitch sw;
    sw.setSize (25, 69);
    sw.setCellSpacing (4.0f);
    sw.setNumSteps (3);
    sw.attachToParameter (&parameter (param::phaserMode), &processor);
    sw.setValue (0.0f);
    HostRecorder host (log, parameter (param::phaserMode));
    Mouse mouse (sw);

    // A press outside every cell starts a relative drag; downward movement raises the position.
    mouse.down (1, 1); // outside every cell
    // 10 units down give raw 0.145, less than half a step of 0.25.
    mouse.drag (1, 11); // raw 0.145: still position 0
    EXPECT_EQ (log.count ("host:value"), 0u);
    // 18 units down give raw 0.26, past 0.25, so position 1 is sent as 0.5.
    mouse.drag (1, 19); // raw 0.26: position 1 (downward increases)
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (0.5f) });
    mouse.up (1, 19);

    log.clear();
    // The double click resets to 0 and sends that value once.
    mouse.doubleClick (1, 1);
    EXPECT_FLOAT_EQ (sw.getValue(), 0.0f);
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (0.0f) });
}

TEST_F (WidgetControls, SwitchValueImagesAndDrawing)
{
    CorvaneSwitch sw;
    // The raw 0.7 is kept but reads 0 while there are fewer than two positions.
    sw.setValue (0.7f);
    EXPECT_FLOAT_EQ (sw.getValue(), 0.0f) << "fewer than two positions";
    sw.setSize (25, 69);
    sw.setCellSpacing (4.0f);
    sw.setNumSteps (3);
    // With three positions the kept 0.7 snaps to the nearest half: 0.7 * 2 = 1.4 rounds to 1,
    // giving 0.5.
    EXPECT_FLOAT_EQ (sw.getValue(), 0.5f);

    sw.setPositionImage (1, solidImage (34, 34));
    sw.setPositionImage (2, solidImage (34, 34, juce::Colours::blue));
    // The 34 unit pictures are drawn at half size into 17 unit cells, and only the current
    // position's picture is drawn: cell 1 shows red, cell 0 has no picture, and cell 2's blue is
    // not drawn.
    auto image = render (sw);
    EXPECT_EQ (image.getPixelAt (12, 34), juce::Colours::red);
    EXPECT_EQ (alphaAt (image, 12, 10), 0);
    EXPECT_EQ (alphaAt (image, 12, 55), 0);

    // Setting the count again clears every picture, even when the count stays the same.
    sw.setNumSteps (3); // discards every picture
    EXPECT_FALSE (sw.getPositionImage (1).isValid());
    EXPECT_EQ (alphaAt (render (sw), 12, 34), 0);
}

TEST_F (WidgetControls, DisabledControlsIgnoreTheMouse)
{
    CorvaneSlider fader;
    fader.setSize (83, 189);
    fader.setTrackImage (solidImage (100, 354));
    fader.attachToParameter (&parameter (param::vox1Level), &processor);
    juce::Component parent;
    parent.addAndMakeVisible (fader);
    // Disabling the parent disables the fader as well, so presses, drags and the wheel produce no
    // host entries.
    parent.setEnabled (false);
    HostRecorder host (log, parameter (param::vox1Level));

    Mouse mouse (fader);
    mouse.down (20, 100);
    mouse.drag (20, 50);
    mouse.up (20, 50);
    mouse.wheel (1.0f);
    EXPECT_TRUE (log.entries.empty());
}

} // namespace corvane::test
