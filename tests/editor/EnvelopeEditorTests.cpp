// The envelope editor with the real processor: layout of the handle points, which
// handle a press picks, drags with and without Alt, double-click resets, host
// changes, and keyboard and screen-reader access.

#include "TestHelpers.h"
#include "WidgetTestSupport.h"

#include "editor/panels/OVADSREditor.h"

#include <gtest/gtest.h>

namespace corvane::test
{

namespace
{
    using H = OVADSREditor::HandleIndex;

    // Fixture with a real processor and an envelope editor attached to it, so that parameter
    // changes, host gestures and the window listener's events all go through the editor's own
    // paths; every test starts from the processor's default parameter values.
    struct EnvelopeEditor : public ::testing::Test
    {
        CorvaneAudioProcessor processor;
        EventLog log;
        // Records the editor's gesture and value callbacks into the same log the host recorders
        // write to, prefixed "window", so tests can check the interleaving of host and window
        // events.
        RecordingListener window { log, "window" };
        OVADSREditor editor;

        EnvelopeEditor()
        {
            // Attaching before setting bounds means the handles already hold the processor's
            // values when the first layout runs.
            editor.attachToProcessor (processor, &window);
            // Only the size matters to the handle points: the tests use the editor's local
            // coordinates, so the x offset of 512 never shows up in them.
            editor.setBounds (512, 0, 410, 138);
            editor.setVisible (true);
        }

        juce::AudioProcessorParameter& parameter (int row) { return *processor.getParameterAt (row); }

        /** Sets the four parameters as the host would and lets the handles adopt them. */
        void setValues (float a, float d, float s, float r)
        {
            setNormalised (processor, param::attack, a);
            setNormalised (processor, param::decay, d);
            setNormalised (processor, param::sustain, s);
            setNormalised (processor, param::release, r);
            // Handles are indexed attack, decay, release, sustain, while the parameters go attack,
            // decay, sustain, release, so r and s swap places here.
            const float wanted[] = { a, d, r, s }; // in handle order
            const bool adopted = pumpMessagesUntil ([&]
            {
                for (int h = 0; h < 4; ++h)
                    if (std::abs (editor.getHandle (h).getValue() - wanted[h]) > 1e-6f)
                        return false;
                return true;
            });
            EXPECT_TRUE (adopted);
            // Called explicitly so the points reflect the new values without waiting for a resize
            // or paint.
            editor.layoutPoints();
        }

        juce::Point<float> point (int h) { return editor.getHandle (h).point; }
        float value (int h) { return editor.getHandle (h).getValue(); }
    };

    // Compares both coordinates within 0.01, enough to absorb rounding in the segment widths used
    // by the expected points.
    void expectNear (juce::Point<float> actual, juce::Point<float> expected, const std::string& what)
    {
        EXPECT_NEAR (actual.x, expected.x, 0.01f) << what;
        EXPECT_NEAR (actual.y, expected.y, 0.01f) << what;
    }
}

//==============================================================================
TEST_F (EnvelopeEditor, SegmentWidthsFollowTheParameterSpans)
{
    // The widths are the weights times a fixed curve width of 376: 0.21459 × 376 ≈ 80.69, and the
    // four widths add up to 80.69 + 80.89 + 161.78 + 52.64 = 376. Index 2 is release and index 3
    // is the sustain plateau.
    const float expectedWeights[] = { 0.21459f, 0.21514f, 0.43026f, 0.14f };
    const float expectedWidths[] = { 80.69f, 80.89f, 161.78f, 52.64f };
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (editor.getSegmentWeight (i), expectedWeights[i], 1e-5f) << i;
        EXPECT_NEAR (editor.getHandle (i).segmentWidth, expectedWidths[i], 0.01f) << i;
        sum += editor.getSegmentWeight (i);
    }
    EXPECT_NEAR (sum, 1.0f, 1e-6f);

    // the component's own size does not change the curve
    editor.setSize (820, 276);
    // After doubling the component's size the release segment still measures 161.78, so the
    // curve's span does not scale with the component.
    EXPECT_NEAR (editor.getHandle (H::release).segmentWidth, 161.78f, 0.01f);
}

TEST_F (EnvelopeEditor, LayoutPointsFollowTheValues)
{
    struct Case
    {
        float a, d, s, r;
        juce::Point<float> A, D, S, R;
    };
    // The curve starts at x = 17, with the peak at y = 29 and the baseline at y = 113, 84 units
    // lower. Each point adds its value times its segment width to the previous point, and the
    // sustain plateau always adds 52.64. For the last case: attack 17 + 0.5 × 80.69 = 57.345,
    // decay + 0.25 × 80.89 = 77.568, sustain + 52.64 = 130.208, release + 0.5 × 161.78 = 211.098.
    // Sustain 0.5 puts y at 113 − 0.5 × 84 = 71.
    const Case cases[] = {
        // all at 1: the curve ends at x = 393
        { 1, 1, 1, 1, { 97.69f, 29 }, { 178.58f, 29 }, { 231.22f, 29 }, { 393.0f, 113 } },
        // attack and decay coincide at the peak
        { 0, 0, 1, 0, { 17, 29 }, { 17, 29 }, { 69.64f, 29 }, { 69.64f, 113 } },
        // sustain 0 puts the decay point on the baseline
        { 0, 0, 0, 0, { 17, 29 }, { 17, 113 }, { 69.64f, 113 }, { 69.64f, 113 } },
        { 0.5f, 0.25f, 0.5f, 0.5f, { 57.345f, 29 }, { 77.568f, 71 }, { 130.208f, 71 }, { 211.098f, 113 } },
    };

    for (const auto& c : cases)
    {
        setValues (c.a, c.d, c.s, c.r);
        const auto label = "a " + valueText (c.a) + " d " + valueText (c.d) + " s " + valueText (c.s) + " r " + valueText (c.r);
        expectNear (point (H::attack), c.A, label + " attack");
        expectNear (point (H::decay), c.D, label + " decay");
        expectNear (point (H::sustain), c.S, label + " sustain");
        expectNear (point (H::release), c.R, label + " release");
    }
}

TEST_F (EnvelopeEditor, LettersNeverOverlap)
{
    // With attack and decay both 0, their letters would share the start x. Release 1 sets the
    // release point at 17 + 52.64 + 161.78.
    setValues (0, 0, 1, 1);
    (void) render (editor);
    // "D" would start at 10 like "A": it is pushed 16 units right
    EXPECT_FLOAT_EQ (editor.getLetterPositions()[H::attack], 10.0f);
    // The release letter, like the attack letter at 10 = 17 − 7, is placed 7 units left of its
    // handle's x.
    EXPECT_FLOAT_EQ (editor.getLetterPositions()[H::decay], 26.0f);
    // the release letter sits under its handle, far from the others
    EXPECT_NEAR (editor.getLetterPositions()[H::release], 17.0f + 52.64f + 161.78f - 7.0f, 0.01f);
}

// The hit radius is 16 and strict: 15 away hits, 16 away misses. When several handle circles
// contain the press, release beats decay, which beats attack, regardless of distance.
TEST_F (EnvelopeEditor, PressPicksReleaseThenDecayThenAttack)
{
    // attack at (17, 29), decay at (25.09, 29): their hit circles overlap
    setValues (0, 0.1f, 1, 0.5f);
    const auto R = point (H::release);

    struct Case
    {
        juce::Point<float> at;
        int expected;
    };
    const Case cases[] = {
        { { 17, 29 }, H::decay },     // inside both: decay wins
        { { 21, 29 }, H::decay },
        { { 5, 29 }, H::attack },     // 12 from attack, 20 from decay
        { { 40, 29 }, H::decay },     // 14.9 from decay
        { { R.x + 15, R.y }, H::release },
        { { R.x, R.y - 16 }, H::none }, // the hit radius is strict
        { { 200, 60 }, H::none },
    };

    for (const auto& c : cases)
    {
        Mouse mouse (editor);
        mouse.down (c.at.x, c.at.y);
        EXPECT_EQ (editor.getSelectedHandle(), c.expected) << c.at.toString();
        // The editor counts as dragging after any press, even one that picks no handle; the
        // release always clears both the selection and the dragging flag.
        EXPECT_TRUE (editor.isDraggingNow());
        mouse.up (c.at.x, c.at.y);
        EXPECT_EQ (editor.getSelectedHandle(), H::none);
        EXPECT_FALSE (editor.isDraggingNow());

        // hovering follows the same rule
        editor.mouseMove (Mouse (editor).event (c.at));
        // Sustain is left out: the cases only place the cursor near the attack, decay and release
        // points.
        for (int h : { (int) H::attack, (int) H::decay, (int) H::release })
            EXPECT_EQ (editor.getHandle (h).hovered, h == c.expected) << c.at.toString() << " handle " << h;
    }

    // where all three points coincide, release wins over decay over attack
    for (int h : { (int) H::attack, (int) H::decay, (int) H::release })
        editor.getHandle (h).point = { 300, 60 };
    // The hit test reads the stored points directly, so moving them by hand tests the priority
    // order without going through layout.
    EXPECT_EQ (editor.hitTestHandle ({ 305, 60 }), H::release);
    editor.getHandle (H::release).point = { 100, 100 };
    EXPECT_EQ (editor.hitTestHandle ({ 305, 60 }), H::decay);
}

TEST_F (EnvelopeEditor, HoverRepaintsOnlyWhenAFlagChanges)
{
    setValues (0.5f, 0.5f, 0.5f, 0.5f);
    auto& repaints = attachRepaintCounter (editor);
    const auto A = point (H::attack);

    // Entering the attack handle's circle flips its hover flag and costs exactly one repaint.
    editor.mouseMove (Mouse (editor).event (A));
    EXPECT_EQ (repaints.count, 1);
    // Still inside the circle, so no flag changes and no repaint follows.
    editor.mouseMove (Mouse (editor).event (A + juce::Point<float> (3, 0)));
    EXPECT_EQ (repaints.count, 1);
    // While hovered, the fill is fully opaque (alpha 0xFF). Once the cursor leaves, the same
    // colour is drawn with alpha 0xA6.
    EXPECT_EQ (editor.getHandle (H::attack).getFillColour(), juce::Colour (0xFFE0A94F));

    editor.mouseMove (Mouse (editor).event ({ 300, 10 }));
    EXPECT_EQ (repaints.count, 2);
    EXPECT_EQ (editor.getHandle (H::attack).getFillColour(), juce::Colour (0xA6E0A94F));
}

//==============================================================================
TEST_F (EnvelopeEditor, DragsMoveTheirHandles)
{
    struct Case
    {
        const char* name;
        int handle;
        float dx, dy;
        bool alt;
        // The time change is the horizontal pixel movement divided by the dragged handle's segment
        // width. With Alt or Shift it is a tenth of that: 10 px on attack gives 10 / 80.69, but 1
        // / 80.69 with a modifier.
        float expectTimeChange; // in normalised units of the dragged handle
        // Only the decay handle moves sustain: 21 px up is 21 / 84 = 0.25 of the full height, so
        // 0.5 becomes 0.75, with or without a modifier.
        float expectSustain;    // from 0.5
        bool shiftInsteadOfAlt = false;
    };
    const float wA = 80.69f, wD = 80.89f, wR = 161.78f;
    // For the Shift rows, alt must be true as well: that flag chooses between plain and modified
    // drags, and shiftInsteadOfAlt only picks which key is held.
    const Case cases[] = {
        { "attack right", H::attack, 10, 0, false, 10 / wA, 0.5f },
        { "attack right with alt", H::attack, 10, 0, true, 1 / wA, 0.5f },
        { "attack vertical only", H::attack, 0, -30, false, 0, 0.5f },
        { "release left", H::release, -20, 0, false, -20 / wR, 0.5f },
        { "release left with alt", H::release, -20, 0, true, -2 / wR, 0.5f },
        { "release left with shift", H::release, -20, 0, true, -2 / wR, 0.5f, true },
        { "decay diagonal", H::decay, 8, -21, false, 8 / wD, 0.75f },
        // Alt slows the sideways movement only
        { "decay diagonal with alt", H::decay, 8, -21, true, 0.8f / wD, 0.75f },
        { "decay diagonal with shift", H::decay, 8, -21, true, 0.8f / wD, 0.75f, true },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same values, so the cases do not depend on one another's
        // drags.
        setValues (0.3f, 0.3f, 0.5f, 0.3f);
        const float before = value (c.handle);
        const auto p = point (c.handle);
        const auto mods = ! c.alt ? juce::ModifierKeys()
                                  : (c.shiftInsteadOfAlt ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : Mouse::alt());

        Mouse mouse (editor);
        mouse.down (p.x, p.y, mods);
        mouse.drag (p.x + c.dx, p.y + c.dy, mods);
        mouse.up (p.x + c.dx, p.y + c.dy, mods);

        EXPECT_NEAR (value (c.handle) - before, c.expectTimeChange, 1e-5f) << c.name;
        EXPECT_NEAR (value (H::sustain), c.expectSustain, 1e-5f) << c.name;
        EXPECT_NEAR (parameter (param::sustain).getValue(), c.expectSustain, 1e-5f) << c.name;
        // Maps the handle back to its parameter row to check that the host sees exactly the value
        // the handle holds after the drag.
        const int row = c.handle == H::attack ? param::attack : (c.handle == H::decay ? param::decay : param::release);
        EXPECT_FLOAT_EQ (parameter (row).getValue(), value (c.handle)) << c.name;
    }
}

TEST_F (EnvelopeEditor, DecayDragFramesDecayAndSustainInOneGesture)
{
    // With sustain 0 the decay point sits on the baseline, so 84 px up covers the whole sustain
    // range.
    setValues (0.3f, 0.3f, 0.0f, 0.3f);
    HostRecorder decayHost (log, parameter (param::decay));
    HostRecorder sustainHost (log, parameter (param::sustain));
    const auto D = point (H::decay);

    Mouse mouse (editor);
    mouse.down (D.x, D.y);
    mouse.drag (D.x, D.y - 84);  // full range up
    // Dragging past the top clamps sustain at 1, yet the log shows that a second value of 1 is
    // still sent to the host and the window.
    mouse.drag (D.x, D.y - 120); // clamped
    mouse.up (D.x, D.y - 120);

    EXPECT_FLOAT_EQ (value (H::sustain), 1.0f);
    EXPECT_FLOAT_EQ (value (H::decay), 0.3f);
    // The decay gesture begins before the sustain gesture, and the two end in the same order.
    // Decay gets no value entry because the drag is purely vertical and its value stays at 0.3.
    EXPECT_EQ (log.entries, (std::vector<std::string> {
                                "host:begin", "window:pressed 13", "window:started 13",
                                "host:begin", "window:pressed 14", "window:started 14",
                                "host:value " + valueText (1.0f), "window:changed 14 " + valueText (1.0f),
                                "host:value " + valueText (1.0f), "window:changed 14 " + valueText (1.0f),
                                "host:end", "window:released 13", "window:ended 13",
                                "host:end", "window:released 14", "window:ended 14" }));
}

TEST_F (EnvelopeEditor, StillDragsAndEmptyPressesChangeNothing)
{
    setValues (0.3f, 0.3f, 0.5f, 0.3f);
    HostRecorder attackHost (log, parameter (param::attack));
    auto& repaints = attachRepaintCounter (editor);
    const auto A = point (H::attack);
    Mouse mouse (editor);

    // a drag event at the previous position
    mouse.down (A.x, A.y);
    // The press itself may repaint, for selection and hover, so the counter is reset only
    // afterwards to isolate the still drag.
    repaints.count = 0;
    mouse.drag (A.x, A.y);
    EXPECT_EQ (repaints.count, 0);
    mouse.up (A.x, A.y);
    EXPECT_EQ (log.only ("host:value").size(), 0u);

    // a press on empty space: the drag changes no value and the release ends no gesture
    log.clear();
    // The press at (300, 10) hits no handle. The drag to (250, 40) then moves nothing, and the
    // release ends no gesture, since the log holds no begin or end entries.
    mouse.down (300, 10);
    mouse.drag (250, 40);
    // host changes while the button is held do not repaint
    setNormalised (processor, param::attack, 0.9f);
    pumpMessages();
    EXPECT_EQ (repaints.count, 0);
    mouse.up (250, 40);
    // Only the host recorder's entry shows up; the window hears nothing about a change it did not
    // make.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "host:value " + valueText (0.9f) }));
    EXPECT_FLOAT_EQ (value (H::attack), 0.9f);
}

TEST_F (EnvelopeEditor, HostChangesRepaintOnlyBeyondEpsilon)
{
    setValues (0.3f, 0.3f, 0.5f, 0.3f);
    auto& repaints = attachRepaintCounter (editor);

    // sustain's range is 0..1, so the value reaches the listeners exactly as sent
    setNormalised (processor, param::sustain, 0.5f + 5e-8f);
    pumpMessages();
    EXPECT_EQ (repaints.count, 0);

    setNormalised (processor, param::release, 0.6f);
    pumpMessages();
    EXPECT_GE (repaints.count, 1);
    EXPECT_FLOAT_EQ (value (H::release), 0.6f);

    // a restored state repaints through the processor's broadcaster
    repaints.count = 0;
    // A synchronous change message repaints even when no single parameter listener fires.
    processor.sendSynchronousChangeMessage();
    EXPECT_GE (repaints.count, 1);
}

//==============================================================================
TEST_F (EnvelopeEditor, DoubleClickResetsToTheDefaults)
{
    const float decayDefault = parameter (param::decay).getDefaultValue();
    const float sustainDefault = parameter (param::sustain).getDefaultValue();
    EXPECT_NEAR (sustainDefault, 0.75f, 1e-6f);
    // The decay default maps to 1 s in plain units, so a reset visibly changes a 0.1 decay.
    EXPECT_NEAR (plainValue (param::decay, decayDefault), 1.0f, 1e-5f); // 1 s

    struct Case
    {
        const char* name;
        int handle;                      // where to double-click; none for empty space
        std::vector<int> resetRows;      // rows that return to their defaults
    };
    const Case cases[] = {
        { "decay", H::decay, { param::decay, param::sustain } },
        { "attack", H::attack, { param::attack } },
        { "release", H::release, { param::release } },
        { "empty space", H::none, {} },
    };

    for (const auto& c : cases)
    {
        // The values are set far from the defaults so that every reset shows as a change.
        setValues (0.9f, 0.1f, 0.2f, 0.9f);
        const auto p = c.handle == H::none ? juce::Point<float> (300, 10) : point (c.handle);
        Mouse mouse (editor);
        mouse.doubleClick (p.x, p.y);

        for (int row : { (int) param::attack, (int) param::decay, (int) param::sustain, (int) param::release })
        {
            const bool reset = std::find (c.resetRows.begin(), c.resetRows.end(), row) != c.resetRows.end();
            // Indexing by row − param::attack relies on the four rows being consecutive in the
            // order attack, decay, sustain, release, matching the values given to setValues.
            const float expected = reset ? parameter (row).getDefaultValue() : std::vector<float> { 0.9f, 0.1f, 0.2f, 0.9f }[(size_t) (row - param::attack)];
            EXPECT_NEAR (parameter (row).getValue(), expected, 1e-6f) << c.name << " row " << row;
        }
    }
}

TEST_F (EnvelopeEditor, DoubleClickOnDecayIsOneGestureOfBothValues)
{
    setValues (0.9f, 0.1f, 0.2f, 0.9f);
    const auto D = point (H::decay);
    Mouse mouse (editor);
    // The single click that normally comes before a double-click runs first and is then wiped from
    // the log, so only the double-click's own events are checked.
    mouse.click (D.x, D.y);
    log.clear();

    HostRecorder decayHost (log, parameter (param::decay));
    HostRecorder sustainHost (log, parameter (param::sustain));
    // The double-click is called directly with a click count of 2, so that the logged events are
    // the handler's alone.
    editor.mouseDoubleClick (mouse.event (D, {}, 2));

    const auto d = valueText (parameter (param::decay).getDefaultValue());
    const auto s = valueText (parameter (param::sustain).getDefaultValue());
    // one gesture of the two parameters, as a drag of the handle is, heard by the window too
    EXPECT_EQ (log.entries, (std::vector<std::string> {
                                "host:begin", "window:pressed 13", "window:started 13",
                                "host:begin", "window:pressed 14", "window:started 14",
                                "host:value " + d, "window:changed 13 " + d,
                                "host:value " + s, "window:changed 14 " + s,
                                "host:end", "window:released 13", "window:ended 13",
                                "host:end", "window:released 14", "window:ended 14" }));
    // After the reset the decay handle keeps its value display held.
    EXPECT_TRUE (editor.getHandle (H::decay).shouldHoldValueDisplay());
}

//==============================================================================
TEST_F (EnvelopeEditor, HandlesAreSlidersForScreenReadersAndKeys)
{
    // Values at the ends of their ranges: attack 0 reads as 10 ms, decay 1 as 2.00 s, release 1 as
    // 4.00 s, and sustain 0.75 as 75 %.
    setValues (0.0f, 1.0f, 0.75f, 1.0f);
    const char* names[] = { "Attack", "Decay", "Release", "Sustain" };
    const char* texts[] = { "10 ms", "2.00 s", "4.00 s", "75 %" };

    std::vector<std::unique_ptr<juce::AccessibilityHandler>> sliders;
    for (int i = 0; i < 4; ++i)
    {
        // Each handle has a focusable child component that carries its accessibility, since the
        // points themselves are not components.
        auto& standIn = editor.getHandleAccess (i);
        EXPECT_EQ (standIn.getParentComponent(), &editor);
        EXPECT_TRUE (standIn.getWantsKeyboardFocus());
        // it sits over its handle but leaves the mouse to the envelope editor
        EXPECT_TRUE (standIn.getBounds().toFloat().contains (point (i)));
        EXPECT_EQ (editor.getComponentAt (point (i).roundToInt()), &editor);

        // The handlers are kept alive in handle order, so later lookups such as
        // sliders[H::sustain] use index 3.
        sliders.push_back (standIn.createAccessibilityHandler());
        auto& h = *sliders.back();
        EXPECT_EQ (h.getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ (h.getTitle(), names[i]);
        ASSERT_NE (h.getValueInterface(), nullptr);
        EXPECT_EQ (h.getValueInterface()->getCurrentValueAsString(), texts[i]) << names[i];
    }

    // Tab follows the curve: attack, decay, sustain, release
    const auto order = juce::KeyboardFocusTraverser().getAllComponents (&editor);
    // Focus order follows the curve rather than handle indices, so sustain (index 3) comes before
    // release (index 2).
    EXPECT_EQ (order, (std::vector<juce::Component*> { &editor.getHandleAccess (H::attack), &editor.getHandleAccess (H::decay),
                                                       &editor.getHandleAccess (H::sustain), &editor.getHandleAccess (H::release) }));

    struct Case
    {
        int key;
        float expected;
    };
    // Starting from 0.75, the cases run in sequence. Up and Right each add 0.01, Left and Down
    // each subtract 0.01, End jumps to 1 and Home to 0.
    const Case keys[] = {
        { juce::KeyPress::upKey, 0.76f }, { juce::KeyPress::rightKey, 0.77f }, { juce::KeyPress::leftKey, 0.76f },
        { juce::KeyPress::downKey, 0.75f }, { juce::KeyPress::endKey, 1.0f }, { juce::KeyPress::homeKey, 0.0f },
    };
    auto& sustainStandIn = editor.getHandleAccess (H::sustain);
    HostRecorder host (log, parameter (param::sustain));
    for (const auto& k : keys)
    {
        log.clear();
        // Every key press is reported as consumed, including the one that changes nothing at the
        // bottom of the range.
        EXPECT_TRUE (sustainStandIn.keyPressed (juce::KeyPress (k.key)));
        EXPECT_NEAR (parameter (param::sustain).getValue(), k.expected, 1e-6f) << k.key;
        // one complete gesture per key
        EXPECT_EQ (log.only ("host:"), (std::vector<std::string> { "host:begin", "host:value " + valueText (k.expected), "host:end" }));
        // The window also hears one press and one release per key, like a drag, so undo-style
        // grouping sees one step per key.
        EXPECT_EQ (log.count ("window:pressed 14"), 1u);
        EXPECT_EQ (log.count ("window:released 14"), 1u);
    }

    // at the end of the range a key changes nothing and sends nothing
    log.clear();
    // Sustain is already 0 after Home, so Down is consumed but sends no gesture at all.
    EXPECT_TRUE (sustainStandIn.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (log.entries.empty());

    // a screen reader setting the value is one gesture as well
    log.clear();
    sliders[H::sustain]->getValueInterface()->setValue (0.5);
    EXPECT_EQ (log.only ("host:"), (std::vector<std::string> { "host:begin", "host:value " + valueText (0.5f), "host:end" }));
    EXPECT_EQ (sliders[H::sustain]->getValueInterface()->getCurrentValueAsString(), "50 %");
}

} // namespace corvane::test
