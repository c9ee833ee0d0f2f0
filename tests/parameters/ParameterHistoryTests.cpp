// Undo and redo of the window: what makes a step (a gesture of the real controls, a
// wheel run, a reset, a typed value, a preset load), what does not (host automation,
// undo itself), the cap, redo after a new change, a host restore, and a history that
// outlives the window.

#include "TestHelpers.h"
#include "WidgetTestSupport.h"

#include "editor/CorvaneAudioProcessorEditor.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace corvane::test
{

namespace
{
    // The processor owns the history, so the history outlives the editor; each test gets a fresh
    // processor and window.
    struct History : public ::testing::Test
    {
        std::unique_ptr<CorvaneAudioProcessor> processor = makeProcessor();
        std::unique_ptr<CorvaneAudioProcessorEditor> editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor);
        ParameterHistory& history = processor->history;

        // The editor is released in the destructor body, before any member is destroyed, so it is
        // gone before the processor, also after a test has replaced it.
        ~History() override { editor.reset(); }

        juce::AudioProcessorParameter& parameter (int row) { return *processor->getParameterAt (row); }
        float value (int row) { return processor->getParameterValue (row); }

        /** A vertical drag of Vox 1's level fader by dy units, as the mouse makes it. */
        void dragLevel (float dy)
        {
            // Two moves give the gesture more than one value change before the release; a negative
            // dy moves the mouse up, which raises the fader.
            Mouse m (editor->getVoxPanel (0).getLevelFader());
            m.down (20, 80);
            m.drag (20, 80 + dy * 0.5f);
            m.drag (20, 80 + dy);
            m.up (20, 80 + dy);
        }

        /** A change as a gesture of the host's view: begin, a few values, end. */
        void gesture (int row, float to)
        {
            auto& p = parameter (row);
            p.beginChangeGesture();
            // The first value is halfway to the target, so each gesture sends two changes: from
            // 0.2 to 0.6 it sends 0.4, then 0.6.
            p.setValueNotifyingHost ((p.getValue() + to) * 0.5f);
            p.setValueNotifyingHost (to);
            p.endChangeGesture();
        }

        // Runs the message loop for ms milliseconds so queued updates and timers get to run.
        static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
    };

    /** Everything the host hears about one parameter. */
    struct HostLog : juce::AudioProcessorParameter::Listener
    {
        // Registers itself on construction and removes itself on destruction, so its scope bounds
        // what it records.
        explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HostLog() override { parameter.removeListener (this); }
        // Values are kept as text with three decimals, so an event list compares as a plain string
        // such as "value 0.200".
        void parameterValueChanged (int, float v) override { events.add ("value " + juce::String (v, 3)); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::AudioProcessorParameter& parameter;
        juce::StringArray events;
    };
}

TEST_F (History, AGestureIsOneStepThatUndoAndRedoSendToTheHostInGestures)
{
    parameter (param::level (0)).setValueNotifyingHost (0.2f);
    EXPECT_FALSE (history.canUndo()) << "a change without a gesture (host automation) is no step";

    dragLevel (-60.0f);
    const float dragged = value (param::level (0));
    ASSERT_GT (dragged, 0.3f);
    EXPECT_EQ (history.getNumUndoSteps(), 1u) << "a drag of many moves is one step";

    {
        // The log lives only across the undo and redo, so the drag's own events are not in it.
        HostLog host (parameter (param::level (0)));
        EXPECT_TRUE (history.undo());
        EXPECT_FLOAT_EQ (value (param::level (0)), 0.2f);
        // Undo reaches the host as a gesture of its own: begin, the single restored value, end.
        EXPECT_EQ (host.events.joinIntoString (", "), "begin, value 0.200, end");
        EXPECT_EQ (history.getNumUndoSteps(), 0u) << "undoing makes no step of its own";
        EXPECT_EQ (history.getNumRedoSteps(), 1u);

        host.events.clear();
        EXPECT_TRUE (history.redo());
        EXPECT_FLOAT_EQ (value (param::level (0)), dragged);
        EXPECT_EQ (host.events.joinIntoString (", "), "begin, value " + juce::String (dragged, 3) + ", end");
    }
    EXPECT_EQ (history.getNumUndoSteps(), 1u);
    EXPECT_FALSE (history.redo()) << "nothing left to redo";

    // a press that changes nothing is no step
    Mouse m (editor->getVoxPanel (0).getLevelFader());
    // Neither a press without a move nor an empty begin and end pair changes a value, and neither
    // adds to the one step.
    m.down (20, 80);
    m.up (20, 80);
    parameter (param::level (0)).beginChangeGesture();
    parameter (param::level (0)).endChangeGesture();
    EXPECT_EQ (history.getNumUndoSteps(), 1u);
}

TEST_F (History, OverlappingGesturesAndAWheelRunAreOneStepEach)
{
    // the envelope's decay handle moves decay and sustain in one gesture
    const float decay = value (param::decay), sustain = value (param::sustain);
    parameter (param::decay).beginChangeGesture();
    parameter (param::sustain).beginChangeGesture();
    parameter (param::decay).setValueNotifyingHost (0.1f);
    parameter (param::sustain).setValueNotifyingHost (0.2f);
    parameter (param::decay).endChangeGesture();
    // The step waits until every open gesture has ended, so decay closing first makes nothing yet.
    EXPECT_EQ (history.getNumUndoSteps(), 0u) << "no step while a gesture is still open";
    parameter (param::sustain).endChangeGesture();
    ASSERT_EQ (history.getNumUndoSteps(), 1u);
    history.undo();
    EXPECT_FLOAT_EQ (value (param::decay), decay);
    EXPECT_FLOAT_EQ (value (param::sustain), sustain);

    // three wheel notches on the reverb knob, then a pause: one step back to the start
    auto& knob = editor->getEffectsPanel().getReverbKnob();
    // The start value is set without a gesture, which makes no step, and the pump lets queued
    // updates run before the wheel.
    parameter (param::reverbAmount).setValueNotifyingHost (0.1f);
    pump (50);
    Mouse wheel (knob);
    for (int i = 0; i < 3; ++i)
        wheel.wheel (0.1f);
    const float turned = value (param::reverbAmount);
    EXPECT_GT (turned, 0.1f);
    EXPECT_EQ (history.getNumUndoSteps(), 0u) << "the run is still open right after its last notch";
    // Pumping 700 ms lets the run's delay pass; the undo then returns to 0.1, the value before the
    // first notch, not to one between notches.
    pump (700);
    ASSERT_EQ (history.getNumUndoSteps(), 1u) << "the wheel run ends a moment after its last notch";
    history.undo();
    EXPECT_FLOAT_EQ (value (param::reverbAmount), 0.1f);
}

TEST_F (History, AResetAndATypedValueAreOneStepEach)
{
    auto& env = editor->getEnvelopeEditor();
    auto& fader = editor->getVoxPanel (0).getLevelFader();
    auto& knob = editor->getEffectsPanel().getReverbKnob();

    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::vector<int> rows; // every row the step changes
    };
    const Case cases[] = {
        { "double-click on the reverb knob", [&] { Mouse (knob).doubleClick (40, 40); }, { param::reverbAmount } },
        { "double-click on the decay handle (decay and sustain)",
          [&] {
              env.layoutPoints();
              const auto at = env.getHandle (OVADSREditor::decay).point;
              Mouse (env).doubleClick (at.x, at.y);
          },
          { param::decay, param::sustain } },
        { "a value typed into the Ctrl-click field",
          [&] {
              // Ctrl-click opens the value field; its text is set without notification and
              // onReturnKey is called directly to commit it, as Return would.
              Mouse (fader).ctrlClick (20, 100);
              editor->getValueEntry().setText ("-12 dB", juce::dontSendNotification);
              editor->getValueEntry().onReturnKey();
          },
          { param::level (0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty history so its single step is counted alone.
        history.clear();
        for (int row : c.rows)
            parameter (row).setValueNotifyingHost (parameter (row).getDefaultValue() > 0.5f ? 0.1f : 0.9f);
        pump (50);
        std::vector<float> before, after;
        for (int row : c.rows)
            before.push_back (value (row));

        c.edit();
        pump (50);
        for (int row : c.rows)
            after.push_back (value (row));
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_NE (after[i], before[i]) << "row " << c.rows[i] << " changed";
        ASSERT_EQ (history.getNumUndoSteps(), 1u);

        history.undo();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_FLOAT_EQ (value (c.rows[i]), before[i]) << "row " << c.rows[i] << " back in one undo";
        history.redo();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_FLOAT_EQ (value (c.rows[i]), after[i]) << "row " << c.rows[i] << " again in one redo";
    }
}

TEST_F (History, APresetLoadIsOneStepAndANewChangeDropsTheRedo)
{
    const float before[] = { value (param::level (0)), value (param::attack), value (param::reverbAmount) };

    auto other = makeProcessor();
    other->getParameterAt (param::level (0))->setValueNotifyingHost (0.05f);
    other->getParameterAt (param::attack)->setValueNotifyingHost (0.9f);
    other->getParameterAt (param::reverbAmount)->setValueNotifyingHost (0.7f);
    auto preset = std::make_unique<juce::MemoryBlock>();
    // A second processor with three values moved serves as the preset's source.
    other->writeState (*preset, true);

    editor->setPresetData (preset->getData(), (int) preset->getSize());
    EXPECT_FLOAT_EQ (value (param::attack), 0.9f);
    ASSERT_EQ (history.getNumUndoSteps(), 1u);

    history.undo();
    EXPECT_FLOAT_EQ (value (param::level (0)), before[0]);
    EXPECT_FLOAT_EQ (value (param::attack), before[1]);
    EXPECT_FLOAT_EQ (value (param::reverbAmount), before[2]);

    // a new change after an undo: the undone load cannot come back
    ASSERT_TRUE (history.canRedo());
    // A new gesture drops the waiting redo, and the only undo step left is that gesture itself,
    // the undone load being gone.
    gesture (param::driveAmount, 0.4f);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.getNumUndoSteps(), 1u);
}

TEST_F (History, KeepsTheLastHundredSteps)
{
    // 130 gestures move Drive Amount to i / 200, from 0.005 up to 0.65.
    for (int i = 1; i <= 130; ++i)
        gesture (param::driveAmount, (float) i / 200.0f);
    EXPECT_EQ (history.getNumUndoSteps(), ParameterHistory::maxSteps);

    int undone = 0;
    while (history.undo())
        ++undone;
    EXPECT_EQ (undone, 100);
    // With 100 kept, the first 30 steps are gone, so undoing everything stops at the value the
    // 30th gesture set, 30 / 200 = 0.15.
    EXPECT_FLOAT_EQ (value (param::driveAmount), 30.0f / 200.0f) << "back to the value after the 30th step";
}

CORVANE_THREADED_TEST_F (History, AHostRestoreClearsItFromAnyThread)
{
    juce::MemoryBlock session;
    processor->getStateInformation (session);

    gesture (param::attack, 0.3f);
    ASSERT_TRUE (history.canUndo());
    // A restore on the message thread clears both undo and redo.
    processor->setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_FALSE (history.canUndo());

    gesture (param::attack, 0.6f);
    history.undo();
    ASSERT_TRUE (history.canRedo());
    // The restore runs on a separate thread and is joined before the checks, with no pump in
    // between.
    std::thread host ([&] { processor->setStateInformation (session.getData(), (int) session.getSize()); });
    host.join();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo()) << "cleared before its next use on the message thread";
}

TEST_F (History, OutlivesTheWindowAndAnswersItsArrowsAndKeys)
{
    parameter (param::level (0)).setValueNotifyingHost (0.2f);
    dragLevel (-60.0f);
    const float dragged = value (param::level (0));
    // The window is destroyed while the history stays with the processor; the new window's arrows
    // reflect it at once.
    editor.reset();

    editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor);
    auto& arrows = editor->getHistoryButtons();
    EXPECT_TRUE (arrows.getUndoButton().isEnabled());
    EXPECT_FALSE (arrows.getRedoButton().isEnabled());

    arrows.getUndoButton().triggerClick();
    pump (50);
    EXPECT_FLOAT_EQ (value (param::level (0)), 0.2f);
    EXPECT_FALSE (arrows.getUndoButton().isEnabled());
    EXPECT_TRUE (arrows.getRedoButton().isEnabled());

    const auto command = juce::ModifierKeys::commandModifier;
    // In JUCE commandModifier is Cmd on macOS and Ctrl elsewhere; with Shift the key redoes,
    // without it undoes.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', command | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (value (param::level (0)), dragged);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', command, 0)));
    EXPECT_FLOAT_EQ (value (param::level (0)), 0.2f);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 0))) << "a plain Z is not undo";
    pump (50);
    // The pump lets the fader catch up with the undone parameter before its value is read.
    EXPECT_FLOAT_EQ (editor->getVoxPanel (0).getLevelFader().getValue(), 0.2f) << "the fader follows an undo";
}

//==============================================================================
namespace
{
    /** Labels that are plain names; the name in force is `now`, and every label the
        history hands back is recorded. */
    struct NameLabels : ParameterHistory::Labeller
    {
        // A label is a snapshot of the name in force when currentLabel is called.
        struct Name : ParameterHistory::Label
        {
            explicit Name (juce::String t) : text (std::move (t)) {}
            juce::String text;
        };

        ParameterHistory::LabelPtr currentLabel() override { return std::make_shared<const Name> (now); }
        void restoreLabel (const ParameterHistory::LabelPtr& l) override
        {
            // Labels of any other type are ignored and leave the name as it is.
            if (auto* n = dynamic_cast<const Name*> (l.get()))
                now = n->text;
        }

        juce::String now;
    };
}

TEST_F (History, UndoAndRedoBringBackTheLabelInForceWhenTheHistoryLeftEachState)
{
    NameLabels labels;
    history.setLabeller (&labels);
    // Row 0 is Vox 1 Level, the row every step below changes.
    const float startLevel = value (0);

    // A load relabels only after its step is made (the preset becomes current once
    // loaded); the label counts when the history leaves the state.
    labels.now = "start";
    // recordAsOneStep makes a step of a change made without a gesture.
    history.recordAsOneStep ([&] { parameter (0).setValueNotifyingHost (0.51f); });
    labels.now = "UA";
    history.recordAsOneStep ([&] { parameter (0).setValueNotifyingHost (0.52f); });
    labels.now = "UB";
    gesture (0, 0.7f);
    labels.now = "UC"; // the edited sound saved under a new name

    struct Move { bool undo; const char* label; float level; };
    // Each label is the one in force when the history left that state: undoing the gesture returns
    // to the state after 0.52, which UB held when the gesture left it; the first undo left the
    // last state while UC was in force, so the last redo brings UC back.
    const Move moves[] = {
        { true, "UB", 0.52f }, { true, "UA", 0.51f }, { true, "start", startLevel },
        { false, "UA", 0.51f }, { false, "UB", 0.52f }, { false, "UC", 0.7f },
    };
    for (const auto& m : moves)
    {
        ASSERT_TRUE (m.undo ? history.undo() : history.redo());
        EXPECT_EQ (labels.now, m.label) << (m.undo ? "undo" : "redo");
        EXPECT_NEAR (value (0), m.level, 1e-6f) << m.label;
    }

    // A label changed while the history stands in a state is what it comes back to.
    history.undo();
    labels.now = "UB renamed";
    history.undo();
    history.redo();
    EXPECT_EQ (labels.now, "UB renamed");

    // Restores the processor's own labeller before labels goes out of scope.
    history.setLabeller (&processor->historyLabels);
}

} // namespace corvane::test
