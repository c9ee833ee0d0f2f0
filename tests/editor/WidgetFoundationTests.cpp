// The value model, parameter binding and gesture protocol shared by every control.

#include "WidgetTestSupport.h"

#include "editor/widgets/OVButton.h"
#include "editor/widgets/OVImageKnob.h"
#include "editor/widgets/OVSlider.h"
#include "editor/widgets/OVStepable.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvane::test
{

namespace
{
    /** The plainest control: an OVComponent with nothing of its own. */
    struct PlainControl : public OVComponent
    {
        using OVComponent::beginGesture;
        using OVComponent::endGesture;
        using OVComponent::notifyValueChange;
    };

    /** Records which setValue runs while binding. */
    struct OverridingControl : public OVComponent
    {
        using OVComponent::setValue;
        void setValue (float v) override
        {
            ++overrideCalls;
            OVComponent::setValue (v, true);
        }
        int overrideCalls = 0;
    };

    struct WidgetFoundation : public ::testing::Test
    {
        CorvaneAudioProcessor processor;
        juce::AudioProcessorParameter& level = *processor.getParameterAt (param::vox2Level);
        EventLog log;
    };
}

// A fresh control has ID -1, zero value and default, and no parameter, broadcaster or listeners.
// Its local centre is half its size, so 87 by 30 gives (43.5, 15).
TEST_F (WidgetFoundation, FieldsStartAsDocumented)
{
    PlainControl c;
    EXPECT_EQ (c.getID(), -1);
    EXPECT_EQ (c.getValue(), 0.0f);
    EXPECT_EQ (c.getDefaultValue(), 0.0f);
    EXPECT_EQ (c.getParameter(), nullptr);
    EXPECT_EQ (c.getStateBroadcaster(), nullptr);
    EXPECT_EQ (c.getUICallback(), nullptr);
    EXPECT_TRUE (c.getUICallbacks().empty());
    EXPECT_FALSE (c.shouldHoldValueDisplay());
    EXPECT_EQ (c.getLocalCentre(), juce::Point<float>());
    c.setSize (87, 30);
    EXPECT_EQ (c.getLocalCentre(), juce::Point<float> (43.5f, 15.0f));
}

// The parameter is set to 0.25 before binding, so the control's value must come from reading the
// parameter. overrideCalls of exactly 1 shows that binding stores that value once, through the
// subclass's setValue. The default 0.707 and the ID come from the parameter too.
TEST_F (WidgetFoundation, AttachTakesDefaultValueAndIndexThroughTheOverride)
{
    level.setValueNotifyingHost (0.25f);
    OverridingControl c;
    c.attachToParameter (&level, &processor);

    EXPECT_EQ (c.getParameter(), &level);
    EXPECT_EQ (c.getStateBroadcaster(), &processor);
    EXPECT_EQ (c.getID(), param::vox2Level);
    EXPECT_FLOAT_EQ (c.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (c.getDefaultValue(), 0.707f);
    EXPECT_EQ (c.overrideCalls, 1);
}

// Plain setValue keeps the out-of-range 1.7 as given. Both clamped forms, with or without the
// second argument, bound the value to 0..1.
TEST_F (WidgetFoundation, SetValueStoresAsGivenAndClampedVariantsClamp)
{
    PlainControl c;
    c.setValue (1.7f);
    EXPECT_FLOAT_EQ (c.getValue(), 1.7f);
    c.setValueClamped (1.7f);
    EXPECT_FLOAT_EQ (c.getValue(), 1.0f);
    c.setValueClamped (-0.2f);
    EXPECT_FLOAT_EQ (c.getValue(), 0.0f);
    c.setValueClamped (3.0f, false);
    EXPECT_FLOAT_EQ (c.getValue(), 1.0f);
}

// A null pointer is dropped and adding the same listener twice keeps one entry.
// commitValueAsGesture then reaches that listener once per phase, not twice.
TEST_F (WidgetFoundation, NullAndDuplicateListenersAreIgnored)
{
    PlainControl c;
    RecordingListener a (log, "A");
    c.addUICallback (nullptr);
    c.addUICallback (&a);
    c.addUICallback (&a);
    ASSERT_EQ (c.getUICallbacks().size(), 1u);

    c.commitValueAsGesture();
    EXPECT_EQ (log.count ("A:pressed"), 1u);
    EXPECT_EQ (log.count ("A:changed"), 1u);
    EXPECT_EQ (log.count ("A:ended"), 1u);
}

// Each phase goes to the host first, then to every listener in the order added, then to the
// matching hook. The begin and end phases send two calls to each listener, in the order pressed,
// started and released, ended.
TEST_F (WidgetFoundation, GestureReachesHostThenEachListenerInOrderThenHooks)
{
    // a real control driven by synthesised mouse input: press, two drags, release
    FineSlider slider;
    slider.setSize (100, 12);
    slider.attachToParameter (&level, &processor);
    RecordingListener a (log, "A"), b (log, "B"), c (log, "C");
    for (auto* l : { &a, &b, &c })
        slider.addUICallback (l);
    slider.onGestureStart = [this] (OVComponent&) { log.add ("hook:start"); };
    slider.onValueChange = [this] (OVComponent&) { log.add ("hook:value"); };
    slider.onGestureEnd = [this] (OVComponent&) { log.add ("hook:end"); };
    HostRecorder host (log, level);

    Mouse mouse (slider);
    mouse.down (50.0f, 6.0f);   // jumps to 0.5
    mouse.drag (60.0f, 6.0f);   // + 0.65 * 10 / 100
    mouse.up (60.0f, 6.0f);

    const std::string id = std::to_string (param::vox2Level);
    // Values are compared as valueText strings, so the expected 0.5 and 0.565 are formatted
    // exactly as the recorders log them.
    const auto v1 = valueText (0.5f), v2 = valueText (0.565f);
    const std::vector<std::string> expected {
        "host:begin",
        "A:pressed " + id, "A:started " + id, "B:pressed " + id, "B:started " + id, "C:pressed " + id, "C:started " + id,
        "hook:start",
        "host:value " + v1, "A:changed " + id + " " + v1, "B:changed " + id + " " + v1, "C:changed " + id + " " + v1, "hook:value",
        "host:value " + v2, "A:changed " + id + " " + v2, "B:changed " + id + " " + v2, "C:changed " + id + " " + v2, "hook:value",
        "host:end",
        "A:released " + id, "A:ended " + id, "B:released " + id, "B:ended " + id, "C:released " + id, "C:ended " + id,
        "hook:end",
    };
    EXPECT_EQ (log.entries, expected);
    // Listeners get the control's local centre as their anchor, (50, 6) for this 100 by 12 slider.
    EXPECT_EQ (a.lastAnchor, slider.getLocalCentre());
}

// With no parameter bound, every listener entry carries ID -1. All three hooks still run once
// each, so hooks reaches 3.
TEST_F (WidgetFoundation, NullParameterStillNotifiesListenersAndHooks)
{
    PlainControl c;
    RecordingListener a (log, "A");
    c.addUICallback (&a);
    int hooks = 0;
    c.onGestureStart = c.onValueChange = c.onGestureEnd = [&hooks] (OVComponent&) { ++hooks; };
    c.setValue (0.3f);

    c.commitValueAsGesture();
    const std::vector<std::string> expected { "A:pressed -1", "A:started -1", "A:changed -1 " + valueText (0.3f),
                                              "A:released -1", "A:ended -1" };
    EXPECT_EQ (log.entries, expected);
    EXPECT_EQ (hooks, 3);
}

// With 4 steps the step size is 1/3, so the raw 0.4 quantises to 1/3. Only that one quantised
// value is sent to the host.
TEST_F (WidgetFoundation, ValueEditSendsTheQuantisedValue)
{
    // a stepped knob holds a raw value but reports its position
    OVImageKnob knob;
    knob.setNumSteps (4);
    knob.attachToParameter (processor.getParameterAt (param::chorusMode), &processor);
    HostRecorder host (log, *processor.getParameterAt (param::chorusMode));
    knob.setValue (0.4f);
    knob.commitValueAsGesture();
    EXPECT_EQ (log.only ("host:value"), std::vector<std::string> { "host:value " + valueText (1.0f / 3.0f) });
}

// Host writes reach the control only once messages are pumped, and one update repaints once.
TEST_F (WidgetFoundation, HostChangesArriveAsynchronouslyWithEpsilonTest)
{
    level.setValueNotifyingHost (0.1f);
    PlainControl c;
    c.attachToParameter (&level, &processor);
    auto& repaints = attachRepaintCounter (c);

    level.setValueNotifyingHost (0.4f);
    EXPECT_FLOAT_EQ (c.getValue(), 0.1f) << "the control must not change on the caller's thread";
    pumpMessages();
    EXPECT_FLOAT_EQ (c.getValue(), 0.4f);
    EXPECT_EQ (repaints.count, 1);

    // below single-precision epsilon: left alone, not repainted
    c.setValue (level.getValue() + 5.0e-8f, false);
    const float held = c.getValue();
    // This checks that the 5e-8 offset survived float rounding; without a real difference the
    // threshold check below would prove nothing.
    ASSERT_NE (held, level.getValue());
    // Writing the same value again queues an update. The control's 5e-8 difference is under the
    // threshold, so the control keeps its value and the repaint count stays at 1.
    level.setValueNotifyingHost (level.getValue());
    pumpMessages();
    EXPECT_EQ (c.getValue(), held);
    EXPECT_EQ (repaints.count, 1);

    // just above it: adopted
    c.setValue (level.getValue() + 2.5e-7f, false);
    level.setValueNotifyingHost (level.getValue());
    pumpMessages();
    EXPECT_EQ (c.getValue(), level.getValue());
    // A 2.5e-7 difference is over the threshold, so the host value is taken and a second repaint
    // follows.
    EXPECT_EQ (repaints.count, 2);

    // several changes coalesce into one read of the latest value
    level.setValueNotifyingHost (0.1f);
    level.setValueNotifyingHost (0.2f);
    level.setValueNotifyingHost (0.9f);
    pumpMessages();
    EXPECT_FLOAT_EQ (c.getValue(), 0.9f);
    // Three writes before one pump give a single read of 0.9 and one more repaint, for 3 in all.
    EXPECT_EQ (repaints.count, 3);
}

// A change message from the broadcaster makes the control reread the value and repaint every time,
// even when nothing changed.
TEST_F (WidgetFoundation, BroadcasterAlwaysRereadsAndRepaints)
{
    PlainControl c;
    c.attachToParameter (&level, &processor);
    RecordingListener a (log, "A");
    c.addUICallback (&a);
    HostRecorder host (log, level);
    auto& repaints = attachRepaintCounter (c);

    c.changeListenerCallback (&processor); // unchanged value: still repaints
    EXPECT_EQ (repaints.count, 1);

    level.setValue (0.55f); // silently, as a state restore does
    // The synchronous message makes the control reread the value at once, with no pump needed.
    processor.sendSynchronousChangeMessage();
    EXPECT_FLOAT_EQ (c.getValue(), 0.55f);
    EXPECT_EQ (repaints.count, 2);
    EXPECT_TRUE (log.entries.empty()) << "following the host sends nothing back";
}

TEST_F (WidgetFoundation, DraggedControlsIgnoreTheHostEchoUntilReleased)
{
    FineSlider slider;
    slider.setSize (100, 12);
    slider.attachToParameter (&level, &processor);
    Mouse mouse (slider);
    mouse.down (7.0f + 86.0f * 0.2f, 6.0f); // the thumb's centre comes here: 0.2
    // While the mouse is held, the host's 0.9 is not applied and the slider keeps its own 0.2.
    level.setValueNotifyingHost (0.9f);
    pumpMessages();
    EXPECT_FLOAT_EQ (slider.getValue(), 0.2f);
    mouse.up (20.0f, 6.0f);

    // After release, host changes are applied again.
    level.setValueNotifyingHost (0.8f);
    pumpMessages();
    EXPECT_FLOAT_EQ (slider.getValue(), 0.8f);
}

CORVANE_THREADED_TEST_F (WidgetFoundation, ParameterChangedFromAnotherThreadReachesControlOnMessageThread)
{
    OVImageKnob knob;
    knob.attachToParameter (&level, &processor);
    std::atomic<bool> done { false };

    // A worker thread makes 2001 writes rising to 2000/2000 × 0.75, exactly 0.75. Meanwhile the
    // loop below pumps one message at a time and reads the knob.
    std::thread automation ([&] {
        for (int i = 0; i <= 2000; ++i)
            level.setValueNotifyingHost ((float) i / 2000.0f * 0.75f);
        done = true;
    });
    // the message thread keeps reading and painting while the host writes
    while (! done)
    {
        pumpMessages (1);
        juce::ignoreUnused (knob.getValue());
    }
    automation.join();

    // Exact float equality holds because the last write is exactly 0.75. Pumping until it arrives
    // shows that the final value is not lost among the coalesced updates.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knob.getValue() == 0.75f; }));
}

TEST_F (WidgetFoundation, DestroyedControlStopsListening)
{
    {
        PlainControl c;
        c.attachToParameter (&level, &processor);
        // The control is destroyed while this update is still queued.
        level.setValueNotifyingHost (0.3f); // leaves an update pending
    }
    level.setValueNotifyingHost (0.6f);
    // The test passes if pumping neither crashes nor touches the destroyed control.
    pumpMessages(); // nothing may call into the destroyed control
    SUCCEED();
}

TEST_F (WidgetFoundation, RebindingLeavesTheOldParameter)
{
    PlainControl c;
    c.attachToParameter (&level, &processor);
    auto& other = *processor.getParameterAt (param::vox3Level);
    // Binding a second time should detach the control from the first parameter.
    c.attachToParameter (&other, &processor);
    c.setValue (0.5f, false);
    level.setValueNotifyingHost (0.1f);
    pumpMessages();
    // The control keeps 0.5, so the write to the old parameter did not reach it.
    EXPECT_FLOAT_EQ (c.getValue(), 0.5f);
}

// The step size is 1/(steps - 1), and 0 for 0 or 1 steps, where quantise gives 0. Midpoints round
// up: 0.5 with 2 steps gives 1, 0.75 with 3 steps gives 1, and 0.125 with 5 steps gives 0.25.
TEST (WidgetStepable, StepSizeAndQuantiseTable)
{
    struct Case { int steps; float stepSize; float in; float out; };
    const Case cases[] = {
        { 0, 0.0f, 0.7f, 0.0f },          { 1, 0.0f, 0.7f, 0.0f },
        { 2, 1.0f, 0.5f, 1.0f },          { 2, 1.0f, 0.49f, 0.0f },
        { 5, 0.25f, 0.125f, 0.25f },      { 5, 0.25f, 0.6f, 0.5f },      { 5, 0.25f, 1.0f, 1.0f },
        { 4, 1.0f / 3.0f, 0.16f, 0.0f },  { 4, 1.0f / 3.0f, 0.17f, 1.0f / 3.0f },
        { 3, 0.5f, 0.74f, 0.5f },         { 3, 0.5f, 0.75f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // A fresh OVStepable for each case, so nothing carries over from the case before.
        OVStepable s;
        s.setNumSteps (c.steps);
        EXPECT_EQ (s.getNumSteps(), c.steps);
        EXPECT_FLOAT_EQ (s.getStepSize(), c.stepSize) << c.steps;
        EXPECT_FLOAT_EQ (s.quantise (c.in), c.out) << c.steps << " steps, " << c.in;
    }
}

// getValue reports the raw value unless there are at least 2 steps. With 4 steps, 0.4 reads back
// as 1/3.
TEST (WidgetStepable, KnobReportsQuantisedValueOnlyWhenStepped)
{
    OVImageKnob knob;
    knob.setValue (0.4f);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.4f);
    knob.setNumSteps (1);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.4f);
    knob.setNumSteps (4);
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f / 3.0f);
}

} // namespace corvane::test
