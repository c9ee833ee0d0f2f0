// The plug-in window with the real processor: layout, bindings, the value read-out,
// the timer's animations, state restores, keyboard and screen-reader access.

#include "PresetTestFolder.h"
#include "TestHelpers.h"
#include "WidgetTestSupport.h"

#include "editor/CorvaneAudioProcessorEditor.h"
#include "settings/DesktopScale.h"
#include "parameters/ParameterText.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <thread>

namespace corvane::test
{

namespace
{
    // Each test gets a fresh processor and an editor built straight on it, not through
    // createEditorIfNeeded. The destructor body runs before any member is destroyed, so resetting
    // the editor there guarantees the window is gone while the processor it was built on still
    // exists.
    struct EditorFixture : public ::testing::Test
    {
        // The processor must stay declared above the editor: members are initialised in
        // declaration order, and the editor's constructor dereferences it.
        std::unique_ptr<CorvaneAudioProcessor> processor = makeProcessor();
        std::unique_ptr<CorvaneAudioProcessorEditor> editor = std::make_unique<CorvaneAudioProcessorEditor> (*processor);

        ~EditorFixture() override { editor.reset(); }

        // Rows are the same numbers the param:: helpers and synthParameterTable use. The pointer
        // is dereferenced as it comes, so a row must name an existing parameter.
        juce::AudioProcessorParameter& parameter (int row) { return *processor->getParameterAt (row); }

        /** A component's rectangle in window coordinates. */
        juce::Rectangle<int> inWindow (juce::Component& c)
        {
            // getBounds is relative to the parent, so converting from the parent gives window
            // coordinates however deeply the component is nested.
            return editor->getLocalArea (c.getParentComponent(), c.getBounds());
        }

        // Calls the editor's timer callback directly, so the fades, holds and meter advance by
        // exact frame counts with no real timer and no message loop involved.
        void ticks (int n)
        {
            for (int i = 0; i < n; ++i)
                editor->timerCallback();
        }

        // The value read-out, whose text, alpha and bounds most tests below inspect after pressing
        // or releasing a control.
        OVChangeView& display() { return editor->getValueDisplay(); }
    };

    /** A gesture that changes the control, as the user makes it with the mouse. */
    void moveWithMouse (OVComponent& c)
    {
        // Each branch picks a gesture that moves the control away from wherever it now is, because
        // the caller expects the parameter to change. The type checks run from the most specific
        // controls down; the final branch catches everything else.
        if (auto* selector = dynamic_cast<WaveSelector*> (&c))
        {
            // Takes the next of the four wave buttons and wraps 3 back to 0, so the clicked button
            // is never the one already selected.
            const int other = (selector->getSelectedIndex() + 1) % 4;
            Mouse (selector->getButton (other)).click (5, 5);
        }
        else if (auto* stepper = dynamic_cast<OVStepper*> (&c))
        {
            // Plus unless the stepper already sits at its maximum, then minus, so one click always
            // changes the value.
            auto& button = stepper->getCurrent() < stepper->getMaximum() ? stepper->getPlusButton() : stepper->getMinusButton();
            Mouse (button).click (5, 5);
        }
        else if (auto* modeSwitch = dynamic_cast<CorvaneSwitch*> (&c))
        {
            // The next cell, wrapping to the first after the last. The press and release land on
            // that cell's centre.
            const int target = (modeSwitch->getCurrentPosition() + 1) % modeSwitch->getNumSteps();
            const auto cell = modeSwitch->getCellBounds (target).getCentre();
            Mouse m (c);
            m.down (cell.x, cell.y);
            m.up (cell.x, cell.y);
        }
        else if (dynamic_cast<FineSlider*> (&c) != nullptr || dynamic_cast<OctaveSlider*> (&c) != nullptr)
        {
            Mouse m (c);
            // Two fixed press points, chosen by which half of the range the value is in. A click
            // rather than a drag moves these sliders.
            const float x = c.getValue() > 0.5f ? 2.0f : 10.0f, y = c.getValue() > 0.5f ? 60.0f : 2.0f;
            m.down (x, y);
            m.up (x, y);
        }
        else if (dynamic_cast<DriveSlider*> (&c) != nullptr)
        {
            Mouse m (c);
            // A 20-unit horizontal drag, leftwards when the value is above half and rightwards
            // otherwise, so the drag heads away from the nearer end.
            const float dx = c.getValue() > 0.5f ? -20.0f : 20.0f;
            m.down (30, 10);
            m.drag (30 + dx, 10);
            m.up (30 + dx, 10);
        }
        else // level faders, the output fader and the knobs: a vertical drag
        {
            Mouse m (c);
            // A 60-unit vertical drag whose direction is chosen by which half of the range the
            // value is in, so it never pushes against the end the value already sits near.
            const float dy = c.getValue() > 0.5f ? 60.0f : -60.0f;
            m.down (20, 80);
            m.drag (20, 80 + dy);
            m.up (20, 80 + dy);
        }
    }
}

//==============================================================================
TEST_F (EditorFixture, LayoutMatchesTheWindowPlan)
{
    // The effects panel and the third oscillator panel are used by many rows below. The third
    // panel's rows add its 256-unit offset to the panel-relative positions.
    auto& fx = editor->getEffectsPanel();
    auto& vox = editor->getVoxPanel (2); // third panel, 256 units in

    // Name for the failure message, the component, and its expected rectangle in window
    // coordinates.
    struct Row { const char* name; juce::Component* c; juce::Rectangle<int> expected; };
    const Row rows[] = {
        { "window", editor.get(), { 0, 0, 1024, 335 } },
        { "vox 1", &editor->getVoxPanel (0), { 0, 0, 128, 335 } },
        { "vox 2", &editor->getVoxPanel (1), { 128, 0, 128, 335 } },
        { "vox 3", &editor->getVoxPanel (2), { 256, 0, 128, 335 } },
        { "vox 4", &editor->getVoxPanel (3), { 384, 0, 128, 335 } },
        { "envelope", &editor->getEnvelopeEditor(), { 512, 0, 410, 138 } },
        { "zoom pop-up", &editor->getSettingsPopup(), { 7, 7, 80, 156 } }, // the list, no strip below it
        { "playing icon", &editor->getPlayingButton(), { 7, 23, 16, 16 } }, // under the zoom icon
        { "effects", &fx, { 512, 138, 410, 137 } },
        { "drive", &editor->getDriveSlider(), { 831, 288, 73, 20 } },
        { "output", &editor->getOutputFader(), { 948, 148, 83, 189 } },
        { "meter", &editor->getMeter(), { 997, 165, 11, 142 } },
        { "version", &editor->getVersionLabel(), { 922, 84, 102, 17 } },
        { "preset bar", &editor->getPresetView().getNameDisplay(), { 530, 289, 230, 30 } },
        { "undo and redo", &editor->getHistoryButtons(), { 762, 292, 36, 24 } }, // inside the bar's frame
        { "wave selector", &vox.getWaveSelector(), { 256 + 38, 14, 65, 65 } },
        { "TYPE", &vox.getCaption (0), { 256, 13, 37, 65 } },
        { "semi", &vox.getSemiStepper(), { 256 + 38, 88, 65, 30 } },
        { "SEMI", &vox.getCaption (1), { 256, 88, 37, 30 } },
        { "fine", &vox.getFineSlider(), { 256 + 40, 126, 63, 12 } },
        { "FINE", &vox.getCaption (2), { 256, 126, 37, 12 } },
        { "level", &vox.getLevelFader(), { 256 + 45, 146, 83, 189 } },
        { "octave", &vox.getOctaveSlider(), { 256 + 13, 208, 27, 63 } },
        { "OCT", &vox.getCaption (3), { 256 + 5, 271, 28, 20 } },
        { "chorus", &fx.getChorusKnob(), { 512 + 20, 138 + 17, 87, 87 } },
        { "phaser rate", &fx.getPhaserRateKnob(), { 512 + 136, 138 + 17, 87, 87 } },
        { "reverb", &fx.getReverbKnob(), { 512 + 308, 138 + 17, 87, 87 } },
        { "phaser LED", &fx.getPhaserLed(), { 512 + 146, 138 + 112, 6, 6 } },
        { "phaser mode", &fx.getPhaserModeSwitch(), { 512 + 238, 138 + 33, 25, 69 } },
    };
    // Every row is checked, even after a failure, so one run lists every misplaced component.
    for (const auto& row : rows)
    {
        // The window's own row uses its bounds directly. Every other component goes through its
        // parent's coordinates into the window's.
        const auto actual = row.c == editor.get() ? editor->getBounds() : inWindow (*row.c);
        EXPECT_EQ (actual, row.expected) << row.name << " is at " << actual.toString();
    }

    // stacking, first lowest; the meter and the read-out let clicks through
    std::vector<juce::Component*> expectedOrder { &editor->getVoxPanel (0), &editor->getVoxPanel (1), &editor->getVoxPanel (2),
                                                  &editor->getVoxPanel (3), &editor->getEnvelopeEditor(), &fx, &editor->getDriveSlider(),
                                                  &editor->getOutputFader(), &editor->getMeter(),
                                                  &editor->getPlayingButton(), // under the open zoom list
                                                  &editor->getSettingsPopup(),
                                                  &editor->getVersionLabel(), &editor->getValueDisplay() };
    // Starting at -1 makes the first check also demand an index of 0 or more.
    // getIndexOfChildComponent gives -1 for a component that is not a child of the face, so a
    // missing one fails. Each later index must be strictly higher than the one before.
    int last = -1;
    for (auto* c : expectedOrder)
    {
        // Indices come from the face, not the editor, so every listed component must be a direct
        // child of the face.
        const int at = editor->getFace().getIndexOfChildComponent (c);
        EXPECT_GT (at, last);
        last = at;
    }
    // The casts give the initializer list one element type.
    for (juce::Component* c : { (juce::Component*) &editor->getMeter(), (juce::Component*) &editor->getValueDisplay() })
    {
        // Both flags start true, so the check passes only if getInterceptsMouseClicks writes false
        // into each of them.
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
    EXPECT_EQ (editor->getVersionLabel().getText(), "v1.1.1");
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorFixture, EveryControlIsBoundAndMovesItsParameterThroughACompleteGesture)
{
    // The order of this list matters: the rows built below are paired with it index by index.
    const auto controls = editor->getBoundControls();
    ASSERT_EQ (controls.size(), 26u); // 5 per oscillator, 4 effects, drive, output

    // Expected rows in control order: per oscillator, type, semi, fine, level and octave, then the
    // effects, drive and output. This is the same order the focus traversal test expects.
    std::vector<int> rows;
    for (int i = 0; i < 4; ++i)
        for (int r : { param::type (i), param::semi (i), param::fineTune (i), param::level (i), param::octave (i) })
            rows.push_back (r);
    for (int r : { (int) param::chorusMode, (int) param::phaserRate, (int) param::phaserMode, (int) param::reverbAmount,
                   (int) param::driveAmount, (int) param::outputLevel })
        rows.push_back (r);

    // Pairs the k-th bound control with the k-th expected row and checks its ID, parameter object,
    // parameter index and state broadcaster before driving it with the mouse.
    for (size_t k = 0; k < controls.size(); ++k)
    {
        auto& c = *controls[k];
        const int row = rows[k];
        SCOPED_TRACE ("row " + std::to_string (row));
        EXPECT_EQ (c.getID(), row);
        EXPECT_EQ (c.getParameter(), &parameter (row));
        EXPECT_EQ (c.getParameter()->getParameterIndex(), row);
        EXPECT_EQ (c.getStateBroadcaster(), processor.get());

        // The recorder logs what the host hears from this one parameter for as long as it lives,
        // which is the rest of this iteration.
        EventLog log;
        HostRecorder host (log, parameter (row));
        const float before = parameter (row).getValue();
        moveWithMouse (c);

        const auto events = log.entries;
        // At least begin, one value and end. The checks that follow require exactly one begin and
        // one end, at the two ends of the log, with any number of values between them.
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front(), "host:begin");
        EXPECT_EQ (events.back(), "host:end");
        EXPECT_EQ (log.count ("host:begin"), 1u);
        EXPECT_EQ (log.count ("host:end"), 1u);
        EXPECT_GE (log.count ("host:value"), 1u);
        EXPECT_NE (parameter (row).getValue(), before);
        // whole-number parameters take the nearest whole value of what the control sends
        const float sent = synthParameterTable[row].kind == ParameterKind::Float
                             ? c.getValue() : parameter (row).getValueForText (parameter (row).getText (c.getValue(), 64));
        // For stepped parameters the control's raw value is rounded through a text round trip
        // (getText, then getValueForText), which yields the step the parameter actually takes.
        // Float parameters take the control's value as it is.
        EXPECT_FLOAT_EQ (parameter (row).getValue(), sent);
    }
}

TEST_F (EditorFixture, SelectingAWaveRecoloursTheLevelFaderAtOnce)
{
    auto& panel = editor->getVoxPanel (1);
    // The colour index is the wave's normalised value spread over 0 to 3 and rounded, so a stored
    // 1/3 gives colour 1.
    EXPECT_EQ (panel.getFaderColourIndex(), juce::roundToInt (parameter (param::type (1)).getValue() * 3.0f));
    // The order 3, 1, 2, 0 visits every wave, differs from the previous choice each time and ends
    // on 0. The undo below therefore has a known wave to go back to.
    for (int wave : { 3, 1, 2, 0 })
    {
        Mouse (panel.getWaveSelector().getButton (wave)).click (5, 5);
        // Wave w is stored as w / 3.
        EXPECT_FLOAT_EQ (parameter (param::type (1)).getValue(), (float) wave / 3.0f);
        EXPECT_EQ (panel.getFaderColourIndex(), wave);
    }

    // an undo (or the host) changes the wave with no click: the next tick recolours
    processor->history.undo();
    // The undo's change reaches the controls through the message loop, so messages are pumped
    // first. A single tick is then enough for the panel to notice the new wave and recolour.
    pumpMessages();
    editor->timerCallback();
    // Undoing the last click (wave 0) restores the wave before it, 2.
    EXPECT_EQ (juce::roundToInt (parameter (param::type (1)).getValue() * 3.0f), 2);
    EXPECT_EQ (panel.getFaderColourIndex(), 2);
}

//==============================================================================
TEST_F (EditorFixture, ReadOutTexts)
{
    // Name for the trace, the control, its parameter row, the normalised value the host sets, and
    // the text the read-out must show.
    struct Case { const char* name; OVComponent* c; int row; float value; juce::String text; };
    auto& fx = editor->getEffectsPanel();
    // Worked values: the phaser rate at 0.5 is 0.02 + 7.98 × 0.0625 = 0.51875 Hz, shown to three
    // places as 0.519 Hz. The level fader at 0.707 gives a gain of 0.707² ≈ 0.49985, and 20·log10
    // of that ≈ -6.02, shown as -6.0 dB.
    const Case cases[] = {
        { "phaser rate at its end", &fx.getPhaserRateKnob(), param::phaserRate, 1.0f, "8.00 Hz" },
        // the engine's law: 0.02 + 7.98 * 0.5^4
        { "phaser rate half way", &fx.getPhaserRateKnob(), param::phaserRate, 0.5f, "0.519 Hz" },
        // the gain is the square of the position
        { "level fader", &editor->getVoxPanel (0).getLevelFader(), param::level (0), 0.707f, "-6.0 dB" },
        { "output fader", &editor->getOutputFader(), param::outputLevel, 1.0f, "+3.5 dB" },
        { "fine tune", &editor->getVoxPanel (3).getFineSlider(), param::fineTune (3), 0.25f, "-50 ct" },
        { "drive", &editor->getDriveSlider(), param::driveAmount, 0.5f, "50 %" },
        { "reverb", &fx.getReverbKnob(), param::reverbAmount, 0.0f, "0 %" },
        // stepped controls show their value too
        { "octave", &editor->getVoxPanel (1).getOctaveSlider(), param::octave (1), 1.0f, "+2 oct" },
        { "wave", &editor->getVoxPanel (1).getWaveSelector(), param::type (1), 1.0f / 3.0f, "Tube" },
        { "semitones", &editor->getVoxPanel (2).getSemiStepper(), param::semi (2), 0.0f, "-11 st" },
        { "chorus", &fx.getChorusKnob(), param::chorusMode, 1.0f, "III" },
        { "phaser mode", &fx.getPhaserModeSwitch(), param::phaserMode, 0.5f, "A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // the host sets the value; the control follows, then the user presses it
        parameter (c.row).setValueNotifyingHost (c.value);
        // The host's value reaches the control through the message loop, so the press waits until
        // the control shows it; otherwise the read-out would show the old value.
        pumpMessagesUntil ([&] { return std::abs (c.c->getValue() - c.value) < 1e-6f; });
        // Pressing makes the editor place and fill the read-out for this control and row.
        editor->controlPressed (c.c, c.row);
        EXPECT_EQ (display().text, c.text);
        EXPECT_TRUE (display().displayPressed);
        // The box must be at least 4 units wider than the text in the read-out's own font.
        EXPECT_GE (display().getWidth(), (int) display().font.getStringWidthFloat (c.text) + 4) << "the text fits";
        EXPECT_EQ (display().unit, juce::String (synthParameterTable[c.row].unit));
        // shownValue is the value in the parameter's own units, not the normalised position.
        EXPECT_FLOAT_EQ (display().shownValue, plainValue (c.row, c.value));
        // Released after each case so the next press starts from a released read-out.
        editor->controlReleased (c.c, c.row);
    }
}

// Checks the read-out's box against what is actually drawn. The faders' bounds are wider than
// their track, so plain bounds would report overlaps that nobody sees.
TEST_F (EditorFixture, ReadOutNeverCoversTheControlOrItsNeighbours)
{
    // what each control draws, in window coordinates: its bounds, except the big faders,
    // which draw only their track column at the left of their bounds
    const auto drawn = [this] (OVComponent& c)
    {
        auto r = inWindow (c);
        // For these faders only the left column counts, half the track image's width plus 2.
        if (auto* fader = dynamic_cast<CorvaneSlider*> (&c))
            r = r.withWidth (fader->getTrackImage().getWidth() / 2 + 2);
        return r;
    };
    const auto controls = editor->getBoundControls();
    auto& panel = editor->getVoxPanel (0);

    // the captions' texts, as drawn: "TYPE", "SEMI", "FINE" and "OCT" on every panel
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
    // Collects the area each panel's caption text covers in the window. The text's measured size
    // is placed inside the label by its justification and clipped to the label.
    for (int i = 0; i < 4; ++i)
        for (auto* child : editor->getVoxPanel (i).getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                const auto font = label->getFont();
                // Rounding the text size up keeps the measured box from being smaller than the
                // drawn text.
                const juce::Rectangle<int> text ((int) std::ceil (font.getStringWidthFloat (label->getText())), (int) std::ceil (font.getHeight()));
                captions.push_back ({ label->getText() + " of Vox " + juce::String (i + 1),
                                      inWindow (*label).getIntersection (label->getJustificationType().appliedToRectangle (text, inWindow (*label))) });
            }
    // Four captions on each of four panels. A count other than 16 means labels were added or lost,
    // and the overlap checks would be incomplete.
    ASSERT_EQ (captions.size(), 16u);

    for (auto* c : controls)
    {
        // Each control is checked at both ends and the middle, because where the read-out lands
        // can depend on the control's value.
        for (float v : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (synthParameterTable[c->getID()].name + std::string (" at ") + std::to_string (v));
            parameter (c->getID()).setValueNotifyingHost (v);
            // The control must show the host's value before it is pressed, or the box would be
            // placed for the old value.
            pumpMessagesUntil ([&] { return std::abs (c->getValue() - parameter (c->getID()).getValue()) < 1e-6f; });
            // The box is captured while the control is pressed and released straight after, so
            // each position starts clean.
            editor->controlPressed (c, c->getID());
            const auto box = display().getBounds();
            editor->controlReleased (c, c->getID());

            // The box must lie wholly inside the window, its own control's drawn area must stay
            // visible, and so must every other control and every caption.
            EXPECT_TRUE (editor->getLocalBounds().contains (box)) << box.toString();
            EXPECT_FALSE (box.intersects (drawn (*c))) << "over the control itself: " << box.toString();
            for (auto* other : controls)
            {
                if (other != c)
                {
                    EXPECT_FALSE (box.intersects (drawn (*other)))
                        << box.toString() << " covers " << synthParameterTable[other->getID()].name;
                }
            }
            for (const auto& [name, area] : captions)
                EXPECT_FALSE (box.intersects (area)) << box.toString() << " covers the caption " << name << " at " << area.toString();
        }
    }

    // in particular the fine slider's read-out leaves the semitone value and the level
    // fader free, and the level fader's leaves the fine slider free
    editor->controlPressed (&panel.getFineSlider(), param::fineTune (0));
    // The fine slider's read-out must leave the semitone stepper above it visible.
    EXPECT_FALSE (display().getBounds().intersects (inWindow (panel.getSemiStepper())));
    // Pressing the level fader without releasing the fine slider moves the read-out to the control
    // pressed last.
    editor->controlPressed (&panel.getLevelFader(), param::level (0));
    EXPECT_FALSE (display().getBounds().intersects (inWindow (panel.getFineSlider())));
    // Only the fader is released here, the last control pressed.
    editor->controlReleased (&panel.getLevelFader(), param::level (0));
}

TEST_F (EditorFixture, ReadOutShowsWheelRunsResetsAndStepsAndStaysAWhileAfter)
{
    auto& fx = editor->getEffectsPanel();
    auto& octave = editor->getVoxPanel (0).getOctaveSlider();
    // Starts the octave at 1/3, so one notch up shows "+1 oct". The wait below compares for exact
    // equality, since the control is expected to take the value unchanged.
    parameter (param::octave (0)).setValueNotifyingHost (1.0f / 3.0f);
    pumpMessagesUntil ([&] { return octave.getValue() == 1.0f / 3.0f; });

    // a wheel notch: shown at once while the run lasts, held after it
    Mouse (octave).notch (1);
    // A notch shows its text straight away, with no tick between.
    EXPECT_EQ (display().text, "+1 oct");
    EXPECT_TRUE (display().displayPressed);
    // Thirteen ticks is the full fade-in, measured in a later test. The run is still going, so the
    // read-out stays at full.
    ticks (13);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f);
    // Ending the wheel run counts as a release. The 60 ticks after it are the hold, and the 40
    // after that take the read-out to zero.
    octave.endWheelRun();
    EXPECT_FALSE (display().displayPressed);
    ticks (60);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f) << "held after the run";
    ticks (40);
    EXPECT_EQ (display().displayAlpha, 0.0f);

    // a double-click reset of a knob
    auto& knob = fx.getPhaserRateKnob();
    // The knob starts at its top so the double-click's reset to "0.500 Hz" is a visible change.
    parameter (param::phaserRate).setValueNotifyingHost (1.0f);
    pumpMessagesUntil ([&] { return knob.getValue() == 1.0f; });
    Mouse (knob).doubleClick (40, 40);
    EXPECT_EQ (display().text, "0.500 Hz");
    // Thirty ticks after a reset the read-out is still at full, held rather than faded.
    ticks (30);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f);

    // a click on a stepper
    Mouse (editor->getVoxPanel (1).getSemiStepper().getPlusButton()).click (5, 5);
    // A stepper click shows the same text the host reads for the new value.
    EXPECT_EQ (display().text, parameter (param::semi (1)).getText (parameter (param::semi (1)).getValue(), 64));
    ticks (30);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f);
}

TEST_F (EditorFixture, CtrlClickOpensAFieldThatTakesTheHostTexts)
{
    auto& fx = editor->getEffectsPanel();
    auto& vox = editor->getVoxPanel (1);
    auto& env = editor->getEnvelopeEditor();
    auto& entry = editor->getValueEntry();
    // Placeholder point, replaced below by the handle's live position, because the handles move
    // with their values.
    const juce::Point<float> onHandle { -1.0f, -1.0f }; // (where the handle is at the time)

    struct Case
    {
        const char* name;
        juce::Component* clicked;
        juce::Point<float> at;
        int row;
        const char* typed;
        float plain;
    };
    // Name, the component clicked, the click point, the parameter row, the text typed and the
    // expected plain value. Worked value: "-6 dB" gives 10^(-6/20) ≈ 0.50119.
    const Case cases[] = {
        { "level fader", &vox.getLevelFader(), { 20, 100 }, param::level (1), "-6 dB", 0.50119f },
        { "fine tune", &vox.getFineSlider(), { 30, 6 }, param::fineTune (1), "+25 ct", 0.25f },
        { "octave", &vox.getOctaveSlider(), { 6, 30 }, param::octave (1), "+2", 2.0f },
        { "wave (through its button)", &vox.getWaveSelector().getButton (0), { 5, 5 }, param::type (1), "plasma", 2.0f },
        { "semitones (through its button)", &vox.getSemiStepper().getPlusButton(), { 5, 5 }, param::semi (1), "-7 st", -7.0f },
        { "phaser rate", &fx.getPhaserRateKnob(), { 40, 40 }, param::phaserRate, "2.5 Hz", 2.5f },
        { "chorus", &fx.getChorusKnob(), { 40, 40 }, param::chorusMode, "II", 2.0f },
        { "phaser mode", &fx.getPhaserModeSwitch(), { 12, 30 }, param::phaserMode, "B", 2.0f },
        { "drive", &editor->getDriveSlider(), { 30, 10 }, param::driveAmount, "40 %", 0.4f },
        { "output", &editor->getOutputFader(), { 20, 100 }, param::outputLevel, "0 dB", 1.0f },
        { "attack handle", &env, onHandle, param::attack, "250 ms", 0.25f },
        { "decay handle", &env, onHandle, param::decay, "1.5 s", 1.5f },
        { "sustain, through the decay handle", &env, onHandle, param::sustain, "40 %", 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EventLog log;
        HostRecorder host (log, parameter (c.row));
        const float before = parameter (c.row).getValue();
        auto at = c.at;
        // Earlier cases change the envelope, so the points are laid out again before the handle is
        // read. The sustain case clicks the decay handle.
        if (c.clicked == &env)
        {
            env.layoutPoints();
            at = env.getHandle (c.row == param::attack ? OVADSREditor::attack : OVADSREditor::decay).point;
        }

        // A ctrl-click only opens the field. No host event may come from the click itself.
        Mouse (*c.clicked).ctrlClick (at.x, at.y);
        EXPECT_TRUE (log.entries.empty()) << "the click itself changes nothing";
        ASSERT_TRUE (entry.isVisible());
        ASSERT_NE (editor->getValueEntryTarget(), nullptr);
        // The sustain case opens the field from the decay handle, so its opening text is not
        // compared with sustain's.
        if (c.row != param::sustain)
        {
            EXPECT_EQ (entry.getText(), parameter (c.row).getText (before, 64));
        }
        // The field must open wholly inside the window.
        EXPECT_TRUE (editor->getLocalBounds().contains (entry.getBounds()));

        // Escape leaves the value as it was
        entry.setText ("0", juce::dontSendNotification);
        // The text is changed first, so Escape is shown to discard what was typed and send
        // nothing.
        entry.onEscapeKey();
        EXPECT_FALSE (entry.isVisible());
        EXPECT_TRUE (log.entries.empty());

        // Return sets the typed value: one gesture with one value
        Mouse (*c.clicked).ctrlClick (at.x, at.y);
        // Set without notification; Return is what parses the text and applies it.
        entry.setText (c.typed, juce::dontSendNotification);
        entry.onReturnKey();
        EXPECT_FALSE (entry.isVisible());
        // Compared in plain units with a tolerance, since the parsed text goes through
        // normalisation and back.
        EXPECT_NEAR (plainValue (c.row, parameter (c.row).getValue()), c.plain, 1e-4f);
        // Exactly begin, one value and end: the typed value is a single gesture.
        EXPECT_EQ (log.entries.size(), 3u);
        EXPECT_EQ (log.entries.front(), "host:begin");
        EXPECT_EQ (log.entries.back(), "host:end");
    }

    // on the reverb knob too; a text that is no value keeps it open
    Mouse (fx.getReverbKnob()).down (40, 40, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier));
    // The release carries ctrl but no button, as a real release would.
    Mouse (fx.getReverbKnob()).up (40, 40, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (editor->getValueEntryTarget(), &fx.getReverbKnob());
    // A text that is not a value is refused. The field stays open and the parameter keeps its
    // value.
    entry.setText ("loud", juce::dontSendNotification);
    const float reverbBefore = parameter (param::reverbAmount).getValue();
    entry.onReturnKey();
    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (parameter (param::reverbAmount).getValue(), reverbBefore);

    // a press elsewhere in the window (the window hears every press) leaves the field
    editor->mouseDown (Mouse (fx.getChorusKnob()).event ({ 40.0f, 40.0f }));
    // A press that reaches the editor's mouseDown closes the field and clears its target, and
    // nothing is applied.
    EXPECT_FALSE (entry.isVisible());
    EXPECT_EQ (editor->getValueEntryTarget(), nullptr);
    EXPECT_EQ (parameter (param::reverbAmount).getValue(), reverbBefore);
}

TEST_F (EditorFixture, TheValueFieldSaysWhyUnderItWhenATextIsNotTakenAsTyped)
{
    auto& entry = editor->getValueEntry();
    auto& note = editor->getValueEntryNote();
    auto& output = parameter (param::outputLevel);
    // Each open ctrl-clicks the output fader, so every step below works on Output Level.
    const auto open = [this] { Mouse (editor->getOutputFader()).ctrlClick (20, 100); };

    // a unit of another kind: the value stays, the field stays open and says why
    output.setValueNotifyingHost (normalisedValue (param::outputLevel, 1.0f));
    // Read after setting 1.0 in plain units, so each refusal can be checked for leaving the value
    // exactly as it was.
    const float before = output.getValue();
    open();
    // A frequency given for a level: the unit is of the wrong kind, so the text is refused with a
    // note.
    entry.setText ("440 Hz", juce::dontSendNotification);
    entry.onReturnKey();
    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (output.getValue(), before);
    ASSERT_TRUE (note.isVisible());
    EXPECT_EQ (note.getText(), "Output Level takes a level in dB, for example -6 dB");
    // The note must start at or below the field's bottom edge and lie inside the window.
    EXPECT_GE (note.getY(), entry.getBottom()) << "under the field";
    EXPECT_TRUE (editor->getLocalBounds().contains (note.getBounds()));

    // typing again takes the note away; a comma is read as a point
    entry.setText ("-3,5", juce::sendNotification);
    // Unlike the silent sets, this text is sent with notification, so the field's change handler
    // runs. Its hiding of the note arrives through the message loop.
    pumpMessagesUntil ([&] { return ! note.isVisible(); });
    EXPECT_FALSE (note.isVisible());
    // "-3,5" is read as -3.5, and the field closes on success.
    entry.onReturnKey();
    EXPECT_FALSE (entry.isVisible());
    EXPECT_EQ (output.getText (output.getValue(), 64), "-3.5 dB");

    // beyond the range: the nearer end is set and shown, and the field says so
    open();
    entry.setText ("inf", juce::dontSendNotification);
    // Worked clamp: Output Level's top is 1.5 in plain units, and 20·log10(1.5) ≈ 3.52, shown as
    // "+3.5 dB". The field stays open showing the end it was set to.
    entry.onReturnKey();
    EXPECT_NEAR (plainValue (param::outputLevel, output.getValue()), 1.5f, 1e-5f);
    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (entry.getText(), "+3.5 dB");
    EXPECT_TRUE (note.isVisible());
    EXPECT_EQ (note.getText(), "Output Level goes from -inf dB to +3.5 dB: set to +3.5 dB");
    entry.onReturnKey(); // the end's own text is taken as it is: the field closes
    EXPECT_FALSE (entry.isVisible());
    EXPECT_FALSE (note.isVisible());

    // a field opened again starts without a note; Escape closes both
    open();
    EXPECT_FALSE (note.isVisible());
    // An empty text is refused with a note too. Escape then closes the note along with the field.
    entry.setText ("", juce::dontSendNotification);
    entry.onReturnKey();
    EXPECT_TRUE (note.isVisible());
    entry.onEscapeKey();
    EXPECT_FALSE (note.isVisible());
}

TEST_F (EditorFixture, EnvelopeHandlesShowOneReadOutCentredOverTheEnvelope)
{
    auto& env = editor->getEnvelopeEditor();
    // Four set values give each handle a known place and text. The wait is on release, the value
    // set last.
    setNormalised (*processor, param::attack, 0.25f);
    setNormalised (*processor, param::decay, 0.5f);
    setNormalised (*processor, param::sustain, 0.3f);
    setNormalised (*processor, param::release, 1.0f);
    pumpMessagesUntil ([&] { return env.getHandle (OVADSREditor::release).getValue() == 1.0f; });
    // The handle points are computed here, so a press lands on the handle's current place.
    env.layoutPoints();
    auto pointOf = [&env] (int h) { return env.getHandle (h).point; };

    Mouse m (env);
    // attack: 60 wide, centred: 512 + 205 - 30
    auto a = pointOf (OVADSREditor::attack);
    m.down (a.x, a.y);
    EXPECT_EQ (display().text, "ATK " + parameterText (param::attack, parameter (param::attack).getValue()));
    // Worked value: 0.01 + 1.99 / 4 = 0.5075 s sits exactly between 507 and 508 ms, so float
    // rounding may give either text.
    EXPECT_TRUE (display().text == "ATK 507 ms" || display().text == "ATK 508 ms") << "0.01 + 1.99 / 4 s";
    // at least 60 wide, centred over the envelope (512 + 205), 5 below its top
    EXPECT_GE (display().getWidth(), 60);
    // 717 is the envelope editor's x (512) plus half its 410-unit width, taken from the layout
    // table.
    EXPECT_NEAR (display().getBounds().getCentreX(), 717, 1);
    EXPECT_EQ (display().getY(), 5);
    EXPECT_EQ (display().getHeight(), 16);
    EXPECT_TRUE (display().displayPressed);
    // Dragging 20 units right raises the attack, and the read-out follows the new value during the
    // drag.
    m.drag (a.x + 20, a.y);
    const float attackNow = parameter (param::attack).getValue();
    EXPECT_GT (attackNow, 0.25f);
    EXPECT_EQ (display().text, "ATK " + parameterText (param::attack, attackNow));
    m.up (a.x + 20, a.y);
    EXPECT_FALSE (display().displayPressed);

    // decay (with sustain): one 124-unit box holding both parts
    env.layoutPoints();
    auto d = pointOf (OVADSREditor::decay);
    m.down (d.x, d.y);
    // Worked value: 0.0049 + 1.9951 / 2 = 1.00245 s, shown as 1.00 s; sustain at 0.3 is 30 %.
    EXPECT_EQ (display().text, "DCY 1.00 s | SUS 30 %"); // 0.0049 + 1.9951 / 2 s
    EXPECT_GE (display().getWidth(), 124);
    EXPECT_NEAR (display().getBounds().getCentreX(), 717, 1);
    EXPECT_GE (display().getWidth(), (int) display().font.getStringWidthFloat (display().text) + 4) << "the text fits";
    m.drag (d.x, d.y - 21); // a quarter of the 84-unit sustain range up
    // 30 % plus a quarter of the sustain range, 25 points, gives 55 %.
    EXPECT_EQ (display().text, "DCY 1.00 s | SUS 55 %");
    m.up (d.x, d.y - 21);

    // release
    env.layoutPoints();
    auto r = pointOf (OVADSREditor::release);
    m.down (r.x, r.y);
    // Release at its top reads 4.00 s.
    EXPECT_EQ (display().text, "REL 4.00 s");
    m.up (r.x, r.y);

    // a press on the sustain handle alone (it has no component) changes nothing
    display().text = "unchanged";
    // The read-out is put in a known state so any change from the press below would show.
    display().displayPressed = false;
    editor->controlPressed (&env.getHandle (OVADSREditor::sustain), param::sustain);
    EXPECT_EQ (display().text, "unchanged");
    EXPECT_FALSE (display().displayPressed);
}

TEST_F (EditorFixture, ReadOutFadesInWhilePressedAndOutAfterRelease)
{
    auto& fader = editor->getVoxPanel (0).getLevelFader();
    Mouse m (fader);
    // The component's own alpha is zero before anything is pressed.
    EXPECT_EQ (display().getAlpha(), 0.0f);

    m.down (20, 100);
    // Twelve ticks leave the fade short of full and the thirteenth completes it. The thirty after
    // that show the component's alpha following displayAlpha.
    ticks (12);
    EXPECT_LT (display().displayAlpha, 1.0f);
    ticks (1);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f) << "fades in over 13 ticks";
    ticks (30);
    EXPECT_FLOAT_EQ (display().getAlpha(), 1.0f);

    m.up (20, 100);
    // After release the fade-out takes the same thirteen ticks, with no hold first.
    ticks (12);
    EXPECT_GT (display().displayAlpha, 0.0f);
    ticks (1);
    EXPECT_EQ (display().displayAlpha, 0.0f) << "an ordinary release fades out at once, over 13 ticks";
    EXPECT_EQ (display().getAlpha(), 0.0f);
}

TEST_F (EditorFixture, FineTuneResetHoldsTheReadOutFor74TicksFirst)
{
    auto& fine = editor->getVoxPanel (2).getFineSlider();
    // Starts well away from the centre, so the reset visibly moves the value.
    parameter (param::fineTune (2)).setValueNotifyingHost (0.9f);
    pumpMessagesUntil ([&] { return fine.getValue() > 0.8f; });

    // a double-click as it arrives, with timer ticks between the events
    Mouse m (fine);
    // Replays a double-click as the host delivers it, with ticks between the events. The second
    // release carries a click count of 2 and is followed by the double-click call, both sent to
    // the slider directly.
    m.down (50, 6);
    ticks (3);
    m.up (50, 6);
    ticks (3);
    m.down (50, 6);
    ticks (3);
    fine.mouseUp (m.event ({ 50, 6 }, {}, 2));
    fine.mouseDoubleClick (m.event ({ 50, 6 }, {}, 2));
    // The reset puts fine tune at its centre, 0.5, which reads "0 ct".
    EXPECT_FLOAT_EQ (parameter (param::fineTune (2)).getValue(), 0.5f);
    EXPECT_EQ (display().text, "0 ct");
    EXPECT_FALSE (fine.shouldHoldValueDisplay()) << "the editor clears the hold once it has used it";

    // The hold lasts exactly 74 ticks. The 75th starts the fade, and twelve more (thirteen in all)
    // reach zero.
    ticks (74);
    EXPECT_FLOAT_EQ (display().displayAlpha, 1.0f);
    ticks (1);
    EXPECT_LT (display().displayAlpha, 1.0f);
    ticks (12);
    EXPECT_EQ (display().displayAlpha, 0.0f);
}

//==============================================================================
TEST_F (EditorFixture, MeterFollowsThePeakAndFallsOneDecibelPerTick)
{
    auto& meter = editor->getMeter();
    // Taking the peak first means the first tick reads a silent block and shows the floor.
    processor->readAndResetOutputPeak();
    ticks (1);
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -100.0f) << "silence reads -100 dB";

    EXPECT_FLOAT_EQ (meter.getReductionDb(), 0.0f);

    // a real loud block: a wide chord at the top Output Level goes over the limiter's ceiling
    setNormalised (*processor, param::outputLevel, 1.0f);
    // The attack is set to its lowest, so the chord is loud within the rendered block.
    setNormalised (*processor, param::attack, 0.0f);
    // Seven notes at full velocity, several octaves apart, sounded together in one 4096-sample
    // render.
    render (*processor, 4096, { noteOn (0, 36, 127), noteOn (0, 48, 127), noteOn (0, 55, 127), noteOn (0, 60, 127),
                                noteOn (0, 64, 127), noteOn (0, 67, 127), noteOn (0, 72, 127) });
    // Both figures are read before the tick, which takes the peak away (checked below).
    const float peak = processor->getOutputPeak();
    const float gain = processor->getLowestLimiterGain();
    ASSERT_GT (20.0f * std::log10 (peak), 0.0f) << "the chord goes over full scale";
    // A gain under 0.89 is more than about 1 dB of reduction, since 20·log10(0.89) ≈ -1.01.
    ASSERT_LT (gain, 0.89f);
    ticks (1);
    // the level in dBFS as the engine made it, and what the limiter took off
    EXPECT_NEAR (meter.getLevelDb(), 20.0f * std::log10 (peak), 1e-4f);
    // The reduction is shown as a positive number of decibels, the negative of the gain in dB.
    EXPECT_NEAR (meter.getReductionDb(), -20.0f * std::log10 (gain), 1e-4f);
    EXPECT_TRUE (meter.isDiodeLit (16)) << "the diode at the ceiling lights";
    EXPECT_TRUE (meter.isReductionDiodeLit (0) && meter.isReductionDiodeLit (1));
    // The tick consumes the peak, so a later tick with no new audio sees zero.
    EXPECT_EQ (processor->getOutputPeak(), 0.0f) << "the timer takes the peak";

    const float top = meter.getLevelDb(), deepest = meter.getReductionDb();
    // With no new audio the level falls exactly 1 dB per tick, here 10 dB over 10 ticks.
    ticks (10);
    EXPECT_NEAR (meter.getLevelDb(), top - 10.0f, 1e-4f);
    // the limiter released long ago: the reduction falls as the level does
    EXPECT_NEAR (meter.getReductionDb(), juce::jmax (0.0f, deepest - 10.0f), 1e-4f);
    ticks (200);
    // Two hundred ticks is far more than the fall needs, and the level stops at -100 dB.
    EXPECT_FLOAT_EQ (meter.getLevelDb(), -100.0f) << "silence holds it at -100 dB";
    EXPECT_FALSE (meter.isReductionDiodeLit (0));
}

TEST_F (EditorFixture, IdleTicksRepaintNothing)
{
    // The phaser is switched off so its indicator has nothing to animate during the idle ticks.
    setNormalised (*processor, param::phaserMode, 0.0f);
    pumpMessages();
    processor->readAndResetOutputPeak();
    // The meter has fallen past its last diode and the read-out is hidden, so idle ticks should
    // have nothing left to redraw.
    ticks (200); // the meter falls well below its last diode, the read-out is hidden

    // every component of the window counts its own repaints
    std::vector<std::pair<juce::Component*, RepaintCounter*>> counters;
    // Walks the tree children first and counts only visible components. Hidden ones could repaint
    // without anything showing.
    std::function<void (juce::Component&)> attach = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            attach (*child);
        if (c.isVisible())
            counters.emplace_back (&c, &attachRepaintCounter (c));
    };
    attach (*editor);
    // More than 50 visible components, so the walk really covered the window.
    ASSERT_GT (counters.size(), 50u);

    for (int i = 0; i < 100; ++i)
    {
        ticks (1);
        // A short pump after each tick also runs whatever the tick posted.
        pumpMessages (1); // and whatever else the message loop would run meanwhile
    }
    for (auto& [component, counter] : counters)
        EXPECT_EQ (counter->count, 0) << typeid (*component).name() << " \"" << component->getTitle() << "\" repainted";
    // With the phaser off the indicator rests at 0.4.
    EXPECT_FLOAT_EQ (editor->getEffectsPanel().getPhaserLed().getBrightness(), 0.4f) << "phaser off";
}

TEST_F (EditorFixture, PhaserIndicatorFollowsTheOscillatorWhenThePhaserRuns)
{
    setNormalised (*processor, param::phaserMode, 0.5f);
    setNormalised (*processor, param::phaserRate, 1.0f);
    // Waits until the switch shows the phaser as running before rendering.
    pumpMessagesUntil ([&] { return editor->getEffectsPanel().getPhaserModeSwitch().getValue() > 0.4f; });

    auto& led = editor->getEffectsPanel().getPhaserLed();
    float lowest = 1.0f, highest = 0.0f;
    // Sixty blocks of 512 samples, a tick after each, checking the indicator against the LFO phase
    // the engine reached.
    for (int i = 0; i < 60; ++i)
    {
        render (*processor, 512, {});
        ticks (1);
        const auto& phaser = processor->getPhaser();
        // The phase as a fraction of the table, mapped through a sine from 0 to 1.
        const float wave = (std::sin (juce::MathConstants<float>::twoPi * phaser.getLfoPhase() / phaser.getLfoTableLength()) + 1.0f) * 0.5f;
        // Brightness is wave^0.85 with a floor of 0.3; for example a wave of 0.5 gives 0.5^0.85 ≈
        // 0.555.
        EXPECT_NEAR (led.getBrightness(), juce::jmax (0.3f, std::pow (wave, 0.85f)), 1e-5f);
        lowest = juce::jmin (lowest, led.getBrightness());
        highest = juce::jmax (highest, led.getBrightness());
    }
    // The floor must be reached and the top must pass 0.9 within the sixty blocks.
    EXPECT_FLOAT_EQ (lowest, 0.3f);
    EXPECT_GT (highest, 0.9f);
}

//==============================================================================
TEST_F (EditorFixture, StateRestoreMakesEveryControlReReadAndFadersRecolour)
{
    // another sound: every row away from where it is now, the waves 3, 2, 1, 0
    auto other = makeProcessor();
    // Each row is sent to the end opposite its current half, so every control has a new value to
    // read.
    for (int row = 0; row < numSynthParameters; ++row)
        setNormalised (*other, row, processor->getParameterValue (row) > 0.5f ? 0.0f : 1.0f);
    // Waves 3, 2, 1, 0 on panels 1 to 4, so each panel's colour differs.
    for (int i = 0; i < 4; ++i)
        setNormalised (*other, param::type (i), (float) (3 - i) / 3.0f);
    juce::MemoryBlock state;
    other->getStateInformation (state);

    // a control the user has left between positions still re-reads on the broadcast
    auto& stepper = editor->getVoxPanel (0).getSemiStepper();
    // The restore is done on the editor's own processor. The controls learn of it through its
    // state broadcast.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Fifty pumps let the broadcast and the control updates it causes all run.
    pumpMessages (50);

    // Every bound control and every envelope handle must now show the restored value.
    for (auto* c : editor->getBoundControls())
        EXPECT_FLOAT_EQ (c->getValue(), processor->getParameterValue (c->getID())) << "row " << c->getID();
    for (int h = 0; h < 4; ++h)
    {
        auto& handle = editor->getEnvelopeEditor().getHandle (h);
        EXPECT_FLOAT_EQ (handle.getValue(), processor->getParameterValue (handle.getID())) << "handle " << h;
    }
    for (int i = 0; i < 4; ++i)
    {
        // Each panel's fader colour and selected wave must match the restored wave, 3 - i.
        EXPECT_EQ (editor->getVoxPanel (i).getFaderColourIndex(), 3 - i);
        EXPECT_EQ (editor->getVoxPanel (i).getWaveSelector().getSelectedIndex(), 3 - i);
    }
    // The stepper's step is -11 + 22 × value, rounded: 0 gives -11 and 1 gives +11.
    EXPECT_EQ (stepper.getCurrent(), juce::roundToInt (-11.0f + 22.0f * processor->getParameterValue (param::vox1Semi)));
}

//==============================================================================
TEST_F (EditorFixture, HostReadOutAndScreenReaderShowOneTextThatReadsBack)
{
    // every control bound to a parameter, the envelope's handles included
    std::vector<OVComponent*> controls = editor->getBoundControls();
    // The four handles bring the list to every parameter, which the next check requires.
    for (int h = 0; h < 4; ++h)
        controls.push_back (&editor->getEnvelopeEditor().getHandle (h));
    ASSERT_EQ (controls.size(), (size_t) numSynthParameters);

    const auto accessibleText = [this] (OVComponent& c)
    {
        if (c.getParentComponent() != nullptr)
            return c.createAccessibilityHandler()->getValueInterface()->getCurrentValueAsString();
        // a handle speaks through its stand-in in the envelope editor
        for (int h = 0; h < 4; ++h)
            if (&editor->getEnvelopeEditor().getHandle (h) == &c)
                return editor->getEnvelopeEditor().getHandleAccess (h).createAccessibilityHandler()->getValueInterface()->getCurrentValueAsString();
        return juce::String();
    };

    for (auto* c : controls)
    {
        const int row = c->getID();
        auto& p = parameter (row);
        // Five positions, including both ends and 0.707, each checked against the host's text.
        for (float position : { 0.0f, 0.2f, 0.5f, 0.707f, 1.0f })
        {
            SCOPED_TRACE (synthParameterTable[row].name + std::string (" at ") + std::to_string (position));
            p.setValueNotifyingHost (position);
            pumpMessagesUntil ([&] { return std::abs (c->getValue() - p.getValue()) < 1e-6f; });

            // A 1024-character limit, so the host's text is never cut short.
            const auto hostText = p.getText (p.getValue(), 1024);
            EXPECT_EQ (accessibleText (*c), hostText);
            // Telling the editor the control changed refreshes the read-out. Its text may add a
            // prefix ("ATK ") or a second part joined by " | ", so the host's text may sit inside
            // it.
            editor->controlValueChanged (c, row, c->getValue());
            EXPECT_TRUE (display().text == hostText || display().text.endsWith (" " + hostText)
                         || display().text.contains (hostText + " |") || display().text.endsWith ("| SUS " + hostText))
                << display().text << " / " << hostText;

            // the text reads back as the engine's value: the same text, and whole
            // numbers exactly
            const float typed = p.getValueForText (hostText);
            // The host's text must read back to a value whose text is the same.
            EXPECT_EQ (p.getText (typed, 1024), hostText);
            if (synthParameterTable[row].kind != ParameterKind::Float)
            {
                // For whole-number parameters the read-back must also land on exactly the same
                // plain value.
                EXPECT_EQ (plainValue (row, typed), plainValue (row, p.getValue()));
            }
        }
    }
}

TEST_F (EditorFixture, ScreenReadersHearNameValueTextAndRole)
{
    for (auto* c : editor->getBoundControls())
    {
        SCOPED_TRACE ("row " + std::to_string (c->getID()));
        // (the framework hands handlers out only for components on the desktop)
        const auto owned = c->createAccessibilityHandler();
        auto* handler = owned.get();
        ASSERT_NE (handler, nullptr);
        // The screen reader hears the parameter's name as the title, with the slider role.
        EXPECT_EQ (handler->getTitle(), c->getParameter()->getName (64));
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        // The handler's value is the control's normalised value.
        EXPECT_FLOAT_EQ ((float) value->getCurrentValue(), c->getValue());
        // Every bound control must accept keyboard focus, which the keyboard and tab tests rely
        // on.
        EXPECT_TRUE (c->getWantsKeyboardFocus());
    }

    auto& fx = editor->getEffectsPanel();
    struct Case { OVComponent* c; float value; const char* text; };
    const Case cases[] = {
        { &fx.getPhaserRateKnob(), 1.0f, "8.00 Hz" },
        { &editor->getOutputFader(), 1.0f, "+3.5 dB" },
        { &editor->getVoxPanel (0).getLevelFader(), 0.707f, "-6.0 dB" },
        { &editor->getVoxPanel (0).getWaveSelector(), 1.0f, "Sine" },
        { &editor->getVoxPanel (0).getSemiStepper(), 1.0f, "+11 st" },
        { &fx.getChorusKnob(), 1.0f / 3.0f, "I" },
    };
    for (const auto& c : cases)
    {
        // Set through the host; one pump lets the control take the new value before its handler is
        // asked.
        c.c->getParameter()->setValueNotifyingHost (c.value);
        pumpMessages();
        EXPECT_EQ (c.c->createAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), c.text);
    }

    // a screen reader's change is a gesture the host records
    EventLog log;
    HostRecorder host (log, parameter (param::reverbAmount));
    // A value set through the accessibility interface reaches the host as one gesture with one
    // value.
    fx.getReverbKnob().createAccessibilityHandler()->getValueInterface()->setValue (0.25);
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:begin", "host:value 0.2500", "host:end" }));
}

TEST_F (EditorFixture, KeyboardStepsAndEndsAreCompleteGestures)
{
    struct Case { const char* name; OVComponent* c; float start; int key; float expected; };
    auto& fx = editor->getEffectsPanel();
    auto& vox = editor->getVoxPanel (1);
    // Worked steps: an arrow key moves a continuous control by 0.01, a stepped one by one step
    // (chorus from 1/3 to 2/3, the stepper by 1/22). Page keys move a tenth of the range in whole
    // positions, at least one: 0.5 to 0.6, 0.05 clamped to 0, the stepper's 22 steps giving 2
    // (11/22 to 9/22), and the octave's range giving one step of 1/3.
    const Case cases[] = {
        { "continuous up", &fx.getReverbKnob(), 0.5f, juce::KeyPress::upKey, 0.51f },
        { "continuous left", &editor->getOutputFader(), 0.5f, juce::KeyPress::leftKey, 0.49f },
        { "stepped knob", &fx.getChorusKnob(), 1.0f / 3.0f, juce::KeyPress::rightKey, 2.0f / 3.0f },
        { "switch down", &fx.getPhaserModeSwitch(), 1.0f, juce::KeyPress::downKey, 0.5f },
        { "wave selector", &vox.getWaveSelector(), 0.0f, juce::KeyPress::upKey, 1.0f / 3.0f },
        { "stepper", &vox.getSemiStepper(), 0.5f, juce::KeyPress::upKey, 12.0f / 22.0f },
        { "octave", &vox.getOctaveSlider(), 0.0f, juce::KeyPress::upKey, 1.0f / 3.0f },
        { "home", &vox.getFineSlider(), 0.7f, juce::KeyPress::homeKey, 0.0f },
        { "end", &editor->getDriveSlider(), 0.2f, juce::KeyPress::endKey, 1.0f },
        // Page Up and Down: a tenth of the range, in whole positions, at least one
        { "continuous page up", &fx.getReverbKnob(), 0.5f, juce::KeyPress::pageUpKey, 0.6f },
        { "continuous page down", &editor->getOutputFader(), 0.05f, juce::KeyPress::pageDownKey, 0.0f },
        { "stepper page down", &vox.getSemiStepper(), 0.5f, juce::KeyPress::pageDownKey, 9.0f / 22.0f },
        { "octave page up", &vox.getOctaveSlider(), 0.0f, juce::KeyPress::pageUpKey, 1.0f / 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.c->getParameter()->setValueNotifyingHost (c.start);
        // Starts from a known value, shown by the control, before the key.
        pumpMessagesUntil ([&] { return std::abs (c.c->getValue() - c.start) < 1e-6f; });

        EventLog log;
        HostRecorder host (log, *c.c->getParameter());
        // keyPressed returns true for a key it handles.
        EXPECT_TRUE (c.c->keyPressed (juce::KeyPress (c.key)));
        EXPECT_NEAR (c.c->getParameter()->getValue(), c.expected, 1e-5f);
        // Exactly begin, one value and end: each key is a complete gesture.
        ASSERT_EQ (log.entries.size(), 3u);
        EXPECT_EQ (log.entries.front(), "host:begin");
        EXPECT_EQ (log.entries.back(), "host:end");
    }

    // at an end nothing is sent; the wave selector recolours its panel's fader
    EventLog log;
    HostRecorder host (log, parameter (param::driveAmount));
    // The "end" case left the drive at its top. Up is still taken as handled, but nothing is sent.
    EXPECT_TRUE (editor->getDriveSlider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (log.entries.empty());
    // The wave selector's case left panel 2 on wave 1/3, so its fader shows colour 1.
    EXPECT_EQ (vox.getFaderColourIndex(), 1);
    // A letter key is not handled and is left to the window.
    EXPECT_FALSE (fx.getReverbKnob().keyPressed (juce::KeyPress ('a')));
}

TEST_F (EditorFixture, TabVisitsTheControlsInPanelOrder)
{
    auto traverser = editor->createKeyboardFocusTraverser();
    std::vector<OVComponent*> visited;
    auto* current = traverser->getDefaultComponent (editor.get());
    std::vector<juce::Component*> all;
    // At most 60 steps, so a traversal that cycles or never ends cannot hang the test.
    for (int i = 0; i < 60 && current != nullptr; ++i)
    {
        all.push_back (current);
        if (auto* c = dynamic_cast<OVComponent*> (current))
            visited.push_back (c);
        current = traverser->getNextComponent (current);
    }
    // The OVComponents must be visited in exactly the order of getBoundControls. Other focusable
    // components may sit between them.
    EXPECT_EQ (visited, editor->getBoundControls());

    // the envelope's handles come between the oscillators and the effects
    auto& env = editor->getEnvelopeEditor();
    // The position of a component in the visit list, or the list's length when it was never
    // visited.
    const auto at = [&all] (juce::Component* c) { return std::find (all.begin(), all.end(), c) - all.begin(); };
    const auto attack = at (&env.getHandleAccess (OVADSREditor::attack));
    EXPECT_LT (attack, (long) all.size());
    EXPECT_GT (attack, at (&editor->getVoxPanel (3).getOctaveSlider()));
    EXPECT_LT (attack, at (&editor->getEffectsPanel().getChorusKnob()));
}

TEST (EditorZoom, TheStoredZoomSizesThisWindowOnly)
{
    corvane::testing::PresetTestFolder folder;
    // another window of the process (a host's, another plug-in's)
    juce::Component other;
    // A component outside this editor whose size must not change when the editor picks its zoom.
    other.setSize (300, 200);
    struct Case { const char* stored; float scale; };
    // Stored zoom texts paired with the scale the window opens at. The expected scale comes from
    // this table: "300" opens at 2.0, and "400", "big" and no file open at 1.0.
    const Case cases[] = { { nullptr, 1.0f }, { "150", 1.5f }, { "110", 1.1f }, { "75", 0.75f }, { "300", 2.0f }, { "400", 1.0f }, { "big", 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "no file");
        CorvaneAudioProcessor p (folder.roots);
        if (c.stored != nullptr)
            p.settingsFile.setValue ("Zoom", c.stored);
        {
            CorvaneAudioProcessorEditor editor (p);
            const auto size = CorvaneAudioProcessorEditor::sizeForScale (c.scale);
            EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));
            // Worked size: 1.5 gives 1536 and 335 × 1.5 = 502.5, which lround takes away from zero
            // to 503.
            EXPECT_EQ (size, juce::Point<int> ((int) std::lround (1024.0f * c.scale), (int) std::lround (335.0f * c.scale)));
            // The face scale is the smaller of the two ratios of window to face.
            EXPECT_FLOAT_EQ (editor.getFaceScale(), juce::jmin (editor.getWidth() / 1024.0f, editor.getHeight() / 335.0f));
            // the face keeps its units, the controls their places in them
            EXPECT_EQ (editor.getFace().getBounds(), juce::Rectangle<int> (0, 0, 1024, 335));
            EXPECT_EQ (editor.getVoxPanel (3).getBounds(), juce::Rectangle<int> (384, 0, 128, 335));
            EXPECT_NEAR (editor.getFaceScale() * 1024.0f, (float) editor.getWidth(), 1.0f) << "the face fills the window";
            // Zoom works on this editor only; the process-wide scale stays 1.
            EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f) << "the process's scale is left alone";
            EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
        }
        // Cleared so one case's stored zoom does not reach the next.
        p.settingsFile.clear();
    }

    // on a screen of 800 x 600 only 75 % fits: a stored 200 or 300 opens at 75 %
    CorvaneSettings::replaceUsableAreaForProcess (juce::Rectangle<int> (0, 0, 800, 600));
    // Stored sizes above and at 100 % all open at 75 % on an 800 × 600 area: 768 × 251, since 335
    // × 0.75 = 251.25.
    for (const char* stored : { "200", "300", "100" })
    {
        SCOPED_TRACE (stored);
        CorvaneAudioProcessor p (folder.roots);
        p.settingsFile.setValue ("Zoom", stored);
        CorvaneAudioProcessorEditor editor (p);
        EXPECT_EQ (editor.getZoomPercent(), 75);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 768, 251));
        p.settingsFile.clear();
    }
    // Puts an empty rectangle back in place of the 800 × 600 area.
    CorvaneSettings::replaceUsableAreaForProcess (juce::Rectangle<int>());
}

TEST (EditorZoom, TheDesktopScaleSetsTheDefaultSizeUnlessTheHostReportsItsOwn)
{
    corvane::testing::PresetTestFolder folder;
    // Sets the desktop scale for one case and puts 1 back when the case's scope ends, even after a
    // failed expectation.
    struct ScaleForTest
    {
        explicit ScaleForTest (float s) { DesktopScale::replaceForProcess (s); }
        ~ScaleForTest() { DesktopScale::replaceForProcess (1.0f); }
    };
    struct Case
    {
        float desktop;
        const char* stored;
        float hostScale; // 0: the host says nothing
        juce::Point<int> size;
    };
    // Worked sizes: without a host scale the window is 1024 × 335 times desktop times zoom (2 ×
    // 1.5 = 3 gives 3072 × 1005; 1.5 × 0.75 = 1.125 gives 1152 × 377). A host scale replaces the
    // desktop's: host 1.5 at 150 % gives 1536 × 503. Host 2 with no stored zoom gives 1024 × 335,
    // because the host scales the window itself. Host 1 with a desktop of 2 at 125 % still gives
    // 2560 × 838 (837.5 rounded up).
    const Case cases[] = {
        { 2.0f, nullptr, 0.0f, { 2048, 670 } }, // a 192 dpi screen opens at twice the pixels
        { 2.0f, "150", 0.0f, { 3072, 1005 } },  // and the zoom is relative to it
        { 1.5f, "75", 0.0f, { 1152, 377 } },
        { 2.0f, nullptr, 2.0f, { 1024, 335 } }, // the host scales its window by 2 itself
        { 2.0f, "150", 1.5f, { 1536, 503 } },
        { 1.0f, "125", 1.0f, { 1280, 419 } },   // a host that reports 1 leaves the desktop's
        { 2.0f, "125", 1.0f, { 2560, 838 } },
    };
    for (const auto& c : cases)
    {
        const auto label = "desktop " + juce::String (c.desktop) + ", stored " + (c.stored != nullptr ? c.stored : "nothing") + ", host " + juce::String (c.hostScale);
        const ScaleForTest scale (c.desktop);
        CorvaneAudioProcessor p (folder.roots);
        if (c.stored != nullptr)
            p.settingsFile.setValue ("Zoom", c.stored);
        CorvaneAudioProcessorEditor editor (p);
        // A host scale of 0 stands for a host that never calls setScaleFactor.
        if (c.hostScale > 0.0f)
            editor.setScaleFactor (c.hostScale);
        EXPECT_EQ (editor.getWidth(), c.size.x) << label;
        EXPECT_EQ (editor.getHeight(), c.size.y) << label;
        // what the host's window takes: the window's size through the host's scale
        const auto inHost = editor.getBoundsInParent();
        const float host = c.hostScale > 0.0f ? c.hostScale : 1.0f;
        EXPECT_NEAR ((float) inHost.getWidth(), (float) c.size.x * host, 1.0f) << label;
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f) << label;
        p.settingsFile.clear();
    }
}

// A host that refuses the size the window asks for (or gives it another shape) still
// gets the whole face, as large as fits and centred, never a cropped or squeezed one;
// the window asks again at the next zoom.
TEST (EditorZoom, AHostThatRefusesTheSizeStillGetsTheWholeFace)
{
    corvane::testing::PresetTestFolder folder;
    CorvaneAudioProcessor p (folder.roots);
    CorvaneAudioProcessorEditor editor (p);
    editor.setVisible (true);
    // Opens at 150 %, so the sizes set below are not what the window asked for.
    editor.showAtPercent (150);
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1536, 503));

    struct Case
    {
        juce::Point<int> allowed;
        float scale;
        juce::Rectangle<float> face; // where the face lands in the window
    };
    // Worked fits: 1024 × 360 keeps scale 1 and centres the face 12.5 down ((360 - 335) / 2). 1536
    // × 335 is limited by height, scale 1, 256 in from each side. 512 × 335 gives scale 0.5, a
    // face of 512 × 167.5 placed 83.75 down.
    const Case cases[] = {
        { { 1024, 360 }, 1.0f, { 0.0f, 12.5f, 1024.0f, 335.0f } },
        { { 1536, 335 }, 1.0f, { 256.0f, 0.0f, 1024.0f, 335.0f } },
        { { 512, 335 }, 0.5f, { 0.0f, 83.75f, 512.0f, 167.5f } },
        { { 2048, 670 }, 2.0f, { 0.0f, 0.0f, 2048.0f, 670.0f } },
    };
    for (const auto& c : cases)
    {
        // Sizing the editor directly stands in for the host giving the window a size of its own
        // choosing.
        editor.setSize (c.allowed.x, c.allowed.y);
        const auto label = c.allowed.toString();
        EXPECT_FLOAT_EQ (editor.getFaceScale(), c.scale) << label;
        // The face's whole area mapped through its transform into window coordinates.
        const auto face = editor.getLocalArea (&editor.getFace(), editor.getFace().getLocalBounds().toFloat());
        EXPECT_NEAR (face.getX(), c.face.getX(), 0.01f) << label;
        EXPECT_NEAR (face.getY(), c.face.getY(), 0.01f) << label;
        EXPECT_NEAR (face.getWidth(), c.face.getWidth(), 0.01f) << label;
        EXPECT_NEAR (face.getHeight(), c.face.getHeight(), 0.01f) << label;
        // nothing moved inside the face: the panels, the drive slider, the output fader
        EXPECT_EQ (editor.getVoxPanel (3).getBounds(), juce::Rectangle<int> (384, 0, 128, 335)) << label;
        EXPECT_EQ (editor.getDriveSlider().getBounds(), juce::Rectangle<int> (831, 288, 73, 20)) << label;
        EXPECT_EQ (editor.getOutputFader().getBounds(), juce::Rectangle<int> (948, 148, 83, 189)) << label;
    }

    // a click lands on the control drawn under it, at the face's scale: Vox 4's panel
    // at the window's point (384 + 64) * 0.5, 83.75 + 100 * 0.5
    editor.setSize (512, 335);
    // (384 + 64) × 0.5 = 224 and 83.75 + 50 = 133.75, which rounds to 134. The component found
    // must be Vox 4's panel or something inside it.
    EXPECT_TRUE (editor.getVoxPanel (3).isParentOf (editor.getComponentAt (juce::Point<int> (224, 134)))
                 || editor.getComponentAt (juce::Point<int> (224, 134)) == &editor.getVoxPanel (3));

    // the next choice asks for its size again
    editor.showAtPercent (100);
    // Choosing a size again asks for it, and at 100 % the face needs no transform.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1024, 335));
    EXPECT_FLOAT_EQ (editor.getFaceScale(), 1.0f);
    EXPECT_TRUE (editor.getFace().getTransform().isIdentity());
}

TEST (EditorZoom, ChoosingASizeInThePopupResizesTheWindow)
{
    corvane::testing::PresetTestFolder folder;
    CorvaneAudioProcessor p (folder.roots);
    CorvaneAudioProcessorEditor editor (p);
    auto& popup = editor.getSettingsPopup();
    int resizes = 0;
    // Counts only resizes, not moves.
    struct Counter : juce::ComponentListener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { n += wasResized ? 1 : 0; }
    } counter (resizes);
    editor.addComponentListener (&counter); // what a format's wrapper listens to, to resize the host's window

    // Popup choice indices with the window size each gives: 3 is 150 %, 0 is 75 %, 5 is 200 % and
    // 1 is 100 %.
    const std::pair<int, juce::Point<int>> choices[] = { { 3, { 1536, 503 } }, { 0, { 768, 251 } }, { 5, { 2048, 670 } }, { 1, { 1024, 335 } } };
    int expectedResizes = 0;
    for (const auto& [index, size] : choices)
    {
        // The list is opened for each choice before a size is clicked.
        Mouse (popup.getToggleButton()).click (8, 8);
        Mouse (*popup.getZoomChoices().getButton (index)).click (5, 5);
        EXPECT_EQ (editor.getWidth(), size.x) << index;
        EXPECT_EQ (editor.getHeight(), size.y) << index;
        // Exactly one resize per choice, so the host is never asked twice for one change.
        EXPECT_EQ (resizes, ++expectedResizes) << "the host is asked once per choice";
        // The choice is also stored as the zoom percentage at the same index.
        EXPECT_EQ (CorvaneSettings::storedZoomPercent (p.settingsFile), CorvaneSettings::zoomPercentages[(size_t) index]);
    }
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    editor.removeComponentListener (&counter);
}

//==============================================================================
// The host opens and closes the window again and again while its audio thread renders
// and another thread automates parameters and restores state. Run under
// ThreadSanitizer in CI (the Threads.* tests): no race, no framework assertion, and the
// leak detector finds nothing at the end of the run.
CORVANE_THREADED_TEST (Threads, EditorOpensAndClosesWhileAudioAndAutomationRun)
{
#if defined(__SANITIZE_THREAD__)
    // Fewer openings under ThreadSanitizer, where each opening runs much slower.
    constexpr int openings = 12;
#else
    constexpr int openings = 40;
#endif
    auto p = makeProcessor (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automations { 0 };

    // The audio thread renders 256-sample blocks in a loop. A note starts every 16 blocks and
    // stops 8 blocks later, stepping through 24 notes from 48.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop.load(); ++n)
        {
            if (n % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (n / 16) % 24, (juce::uint8) 100), 0);
            if (n % 16 == 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (n / 16) % 24), 0);
            // Each block starts silent. The MIDI is cleared after it, so every event is processed
            // once.
            buffer.clear();
            p->processBlock (buffer, midi);
            midi.clear();
            blocks.fetch_add (1);
        }
    });

    // The automation thread moves a random parameter inside a full gesture about every 200 µs. The
    // fixed seed repeats the same sequence each run.
    std::thread host ([&]
    {
        juce::Random random (11);
        juce::MemoryBlock state;
        while (! stop.load())
        {
            const int row = random.nextInt (numSynthParameters);
            auto* parameter = p->getParameterAt (row);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            // fetch_add returns the old count, so the first automation and every 50th after it
            // also save and restore the whole state.
            if (automations.fetch_add (1) % 50 == 0)
            {
                p->getStateInformation (state);
                p->setStateInformation (state.getData(), (int) state.getSize());
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int i = 0; i < openings; ++i)
    {
        // The editor comes through createEditorIfNeeded, as a host gets it, and is closed with
        // editorBeingDeleted before it is destroyed.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<CorvaneAudioProcessorEditor*> (editor.get()), nullptr);
        // Twenty pumps let ticks, control updates and state broadcasts run while the other two
        // threads keep working.
        pumpMessages (20); // timer ticks, control updates and state broadcasts run
        p->editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (2);
    }

    // The threads are stopped and joined before the last pump, so nothing renders or automates
    // during the final message run.
    stop = true;
    audio.join();
    host.join();
    pumpMessages();
    // Both threads made real progress, so the editor was opened and closed while they ran.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (automations.load(), 10);
}

TEST_F (EditorFixture, AProgramFromTheHostOrTheMidiShowsInThePresetBarUnmodifiedAndUndoesInOneStep)
{
    auto& bar = editor->getPresetView().getNameDisplay();
    const auto& programs = processor->getFactoryPrograms();
    // Waits until the bar shows the program's preset name and is not marked modified.
    const auto shows = [&bar, &programs] (int program)
    {
        return pumpMessagesUntil ([&] { return bar.getEntry().name == programs[program].presetName && ! bar.isModified(); });
    };

    // A change of the user's own marks the start-up preset modified.
    parameter (param::attack).beginChangeGesture();
    parameter (param::attack).setValueNotifyingHost (0.9f);
    parameter (param::attack).endChangeGesture();
    // A user gesture on the start-up sound marks it modified before any program change.
    ASSERT_TRUE (pumpMessagesUntil ([&bar] { return bar.isModified(); }));

    // Chosen on a host's own thread: the window's loop loads it.
    std::thread host ([this] { processor->setCurrentProgram (14); });
    // Joined at once; the bar can change only when messages are pumped, which the wait below does.
    host.join();
    EXPECT_TRUE (shows (14)) << bar.getShownText();

    // A program change in the MIDI, from the audio thread.
    render (*processor, 512, { { 100, juce::MidiMessage::programChange (1, 3) } });
    // A program change rendered on the audio side must also reach the bar and set the current
    // program.
    EXPECT_TRUE (shows (3)) << bar.getShownText();
    EXPECT_EQ (processor->getCurrentProgram(), 3);

    // One undo step each: back to 14, then to the modified start-up sound.
    ASSERT_TRUE (processor->history.undo());
    // Each undo step is one program change: first back to 14.
    EXPECT_TRUE (shows (14)) << bar.getShownText();
    ASSERT_TRUE (processor->history.undo());
    // The second undo restores the start-up preset, still marked modified.
    EXPECT_TRUE (pumpMessagesUntil ([&bar] { return bar.getEntry().name == "Chorale" && bar.isModified(); }))
        << bar.getShownText();
    // The user's attack of 0.9 comes back exactly.
    EXPECT_EQ (processor->getParameterValue (param::attack), 0.9f);
}

namespace
{
    // Texts of the menu's top-level items in order, without separators, so a test can compare
    // whole menus.
    juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    }
}

TEST_F (EditorFixture, EveryControlsMenuLearnsAndForgetsAControllerAndTheReadOutShowsIt)
{
    auto& learned = processor->learnedControllers;
    auto& drive = editor->getDriveSlider();

    // a right-click asks for the menu, not the value field
    struct MenuAsked : public OVUICallback
    {
        int menus = 0, fields = 0;
        void controlContextMenuRequested (OVComponent*, int) override { ++menus; }
        void controlValueEntryRequested (OVComponent*, int) override { ++fields; }
    } asked;
    drive.addUICallback (&asked);
    // A right-click asks for the menu. Any menu it opened is closed before the ctrl-click, which
    // must ask for the field only.
    Mouse (drive).rightClick (30, 10);
    juce::PopupMenu::dismissAllActiveMenus();
    Mouse (drive).ctrlClick (30, 10);
    EXPECT_EQ (asked.menus, 1);
    EXPECT_EQ (asked.fields, 1);
    // from the keys: Shift+F10 as a right-click; F10 alone is the window's
    EXPECT_TRUE (drive.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (drive.keyPressed (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_EQ (asked.menus, 2);
    EXPECT_EQ (asked.fields, 1);

    // every bound control (and each envelope handle) offers it
    for (int row = 0; row < numSynthParameters; ++row)
    {
        // Every parameter row, envelope handles included, has a control and the same three menu
        // items.
        ASSERT_NE (editor->controlForRow (row), nullptr) << row;
        EXPECT_EQ (itemTexts (editor->controlMenu (row)),
                   juce::StringArray ("Type a value...", "Learn MIDI controller", "Save as default bindings")) << row;
    }

    // Learning arms drive as the row to bind, puts the prompt in the read-out and adds a cancel
    // item to the menu.
    editor->performControlMenuItem (drive, MidiLearnMenu::learn);
    EXPECT_EQ (learned.getLearningRow(), param::driveAmount);
    EXPECT_EQ (display().text, MidiLearnMenu::learningPrompt);
    EXPECT_TRUE (itemTexts (editor->controlMenu (param::driveAmount)).contains ("Cancel MIDI learn"));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 74, 100), 0);
    // A controller on channel 5 is processed, then the learned controllers are updated with the
    // current time.
    processor->processBlock (buffer, midi);
    learned.update (juce::Time::getMillisecondCounter());
    pumpMessagesUntil ([&] { return display().text == "Learned CC 74"; });
    EXPECT_EQ (display().text, "Learned CC 74");
    // After learning, the menu offers to forget CC 74, placed between learning and saving.
    EXPECT_EQ (itemTexts (editor->controlMenu (param::driveAmount)),
               juce::StringArray ("Type a value...", "Learn MIDI controller", "Forget CC 74", "Save as default bindings"));

    // the read-out names the controller after the value
    Mouse (drive).doubleClick (30, 10);
    // The read-out now adds two spaces and the controller after the value text.
    EXPECT_TRUE (display().text.endsWith ("  CC 74")) << display().text;
    EXPECT_TRUE (display().text.startsWith (parameterText (param::driveAmount, parameter (param::driveAmount).getValue())));

    // the value field's own menu offers the same for its control
    Mouse (drive).ctrlClick (30, 10);
    // The value field's own menu offers the same items for its control.
    juce::PopupMenu fieldMenu;
    editor->getValueEntry().addPopupMenuItems (fieldMenu, nullptr);
    EXPECT_TRUE (itemTexts (fieldMenu).contains ("Forget CC 74"));
    // Forgetting from the field unbinds drive and says so in the read-out.
    editor->getValueEntry().performPopupMenuAction (MidiLearnMenu::forget);
    EXPECT_EQ (learned.getBindings().controllerFor (param::driveAmount), -1);
    EXPECT_EQ (display().text, "Forgot CC 74");
}

TEST_F (EditorFixture, LearningStaysArmedInTheReadOutAndSaysWhatItRefusedAndWhatItTook)
{
    auto& learned = processor->learnedControllers;
    auto& drive = editor->getDriveSlider();
    // One block carrying a single controller message, then the learned controllers are updated
    // with the current time.
    const auto send = [&] (int controller)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 100), 0);
        processor->processBlock (buffer, midi);
        learned.update (juce::Time::getMillisecondCounter());
    };
    const auto message = [&]() -> PMMessage& { return editor->getPresetView().getMessage(); };
    // CC 74 starts bound to the reverb, so learning it for drive takes it from the reverb.
    ASSERT_TRUE (learned.bind (74, param::reverbAmount));

    editor->performControlMenuItem (drive, MidiLearnMenu::learn);
    // Five hold periods pass, and the prompt is still shown at full.
    ticks (5 * CorvaneAudioProcessorEditor::holdTicks);
    EXPECT_EQ (display().text, MidiLearnMenu::learningPrompt) << "still there seconds later";
    EXPECT_EQ (display().getAlpha(), 1.0f);

    // another control's value shows while it is turned, then the prompt comes back
    Mouse fader (editor->getOutputFader());
    fader.down (20, 100);
    fader.drag (20, 90);
    // Turning another control shows its value instead of the prompt, for as long as it is held.
    EXPECT_NE (display().text, MidiLearnMenu::learningPrompt);
    ticks (10);
    EXPECT_NE (display().text, MidiLearnMenu::learningPrompt) << "not while the fader is held";
    fader.up (20, 90);
    // After release and two hold periods, the prompt is back.
    ticks (2 * CorvaneAudioProcessorEditor::holdTicks);
    EXPECT_EQ (display().text, MidiLearnMenu::learningPrompt);

    // the sustain pedal is refused, by name and reason, and learning waits on
    send (64);
    // The refusal arrives through the message loop as a failure message naming CC 64 and the
    // sustain pedal.
    pumpMessagesUntil ([&] { return message().isVisible(); });
    EXPECT_EQ (message().getKind(), PMMessage::Kind::failure);
    EXPECT_TRUE (message().getText().contains ("CC 64")) << message().getText();
    EXPECT_TRUE (message().getText().contains ("sustain pedal")) << message().getText();
    // Learning stays armed on drive and the prompt stays.
    EXPECT_EQ (learned.getLearningRow(), param::driveAmount);
    EXPECT_EQ (display().text, MidiLearnMenu::learningPrompt);

    // CC 74 taken from the reverb: the message names the reverb as the window does
    message().hide();
    send (74);
    pumpMessagesUntil ([&] { return display().text == "Learned CC 74"; });
    EXPECT_EQ (display().text, "Learned CC 74");
    EXPECT_TRUE (message().isVisible());
    // The message names the control that lost the controller as well as the one that gained it.
    EXPECT_EQ (message().getText(), "Learned CC 74 for Drive Amount (it no longer moves Reverb Amount)");
    ticks (5 * CorvaneAudioProcessorEditor::holdTicks);
    // Once learned, the read-out no longer stays and fades out as usual.
    EXPECT_EQ (display().getAlpha(), 0.0f) << "learned: the read-out fades as usual";

    // Cancel says so and stops waiting
    editor->performControlMenuItem (drive, MidiLearnMenu::learn);
    // Learning is armed again, then cancelled: no row is waiting and the read-out says so.
    editor->performControlMenuItem (drive, MidiLearnMenu::cancelLearning);
    EXPECT_EQ (learned.getLearningRow(), -1);
    EXPECT_EQ (display().text, "MIDI learn cancelled");
}

TEST_F (EditorFixture, ForgettingADefaultBindingSaysSoAndOffersToRemoveItFromTheDefaults)
{
    auto& learned = processor->learnedControllers;
    auto& drive = editor->getDriveSlider();
    ASSERT_TRUE (learned.bind (74, param::driveAmount));
    // The binding is also saved as a default, so new processors start with it.
    ASSERT_TRUE (learned.saveDefaults (processor->settingsFile));

    // A default binding adds an item to remove it from the defaults.
    EXPECT_EQ (itemTexts (editor->controlMenu (param::driveAmount)),
               juce::StringArray ("Type a value...", "Learn MIDI controller", "Forget CC 74",
                                  "Remove CC 74 from the default bindings", "Save as default bindings"));

    // Forgetting touches this session only; the message also mentions the default bindings.
    editor->performControlMenuItem (drive, MidiLearnMenu::forget);
    auto& message = editor->getPresetView().getMessage();
    EXPECT_TRUE (message.isVisible());
    EXPECT_TRUE (message.getText().contains ("Forgot CC 74 for Drive Amount in this session")) << message.getText();
    EXPECT_TRUE (message.getText().contains ("default bindings")) << message.getText();
    EXPECT_EQ (itemTexts (editor->controlMenu (param::driveAmount)),
               juce::StringArray ("Type a value...", "Learn MIDI controller", "Remove CC 74 from the default bindings", "Save as default bindings"))
        << "the offer stays in the menu";
    // A new processor still starts with CC 74 on drive.
    EXPECT_EQ (makeProcessor()->learnedControllers.getBindings().controllerFor (param::driveAmount), 74) << "still a default";

    editor->performControlMenuItem (drive, MidiLearnMenu::removeDefault);
    EXPECT_EQ (message.getText(), "Removed CC 74 for Drive Amount from the default bindings: new instances start without it.");
    // After removal a new processor starts with no bindings, and the menu goes back to its three
    // items.
    EXPECT_TRUE (makeProcessor()->learnedControllers.getBindings().isEmpty());
    EXPECT_EQ (itemTexts (editor->controlMenu (param::driveAmount)),
               juce::StringArray ("Type a value...", "Learn MIDI controller", "Save as default bindings"));
}

} // namespace corvane::test
