// The editor in a real desktop window, driven by real X input events.
//
//   corvane_window_test <screenshot folder> <scratch folder>
//   corvane_window_test --layout
//
// --layout prints the face's own layout for the window scripts: one line per titled
// control, "x y width height<TAB>title", in units of the face at 100 %, so that a
// script finds a control where the editor puts it rather than at a remembered pixel.
//
// Run it on a virtual X server (window-test.sh starts one). Each step moves the real
// pointer with xdotool, lets the window handle the events, and checks what reached
// the parameters. Screenshots of the window at 100 % and 200 % and of the open preset
// manager go to the first folder; the preset folders live in the scratch folder.
// Exit status 0 when every check passed.

#include "editor/CorvaneAudioProcessorEditor.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolders.h"
#include "settings/CorvaneSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace
{
using namespace corvane;

int failures = 0;
juce::String scratchFolder;

void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;
    if (! ok)
        ++failures;
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs a command to its end, returning its output; the window's events wait in the queue. */
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
    {
        check (false, "could not run " + command.joinIntoString (" "));
        return {};
    }
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    if (process.getExitCode() != 0)
        check (false, command.joinIntoString (" ") + " ended with " + juce::String (process.getExitCode()) + ": " + output);
    return output;
}

/** The centre of a component of the window, in the face's units. */
juce::Point<float> centreOf (CorvaneAudioProcessorEditor& editor, juce::Component& c)
{
    return editor.getFace().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
}

/** A point on the drive slider's middle line, x units from its left end. */
juce::Point<float> alongDriveSlider (CorvaneAudioProcessorEditor& editor, float x)
{
    const auto bounds = editor.getLocalArea (&editor.getDriveSlider(), editor.getDriveSlider().getLocalBounds()).toFloat();
    return { bounds.getX() + x, bounds.getCentreY() };
}

struct WindowUnderTest
{
    CorvaneAudioProcessor& processor;
    CorvaneAudioProcessorEditor& editor;

    /** A point of the face (its 1024 x 335 units) as a pixel of the screen, at the
        window's zoom. */
    juce::Point<int> onScreen (juce::Point<float> local) const
    {
        const auto global = editor.getFace().localPointToGlobal (local);
        return { juce::roundToInt (global.x), juce::roundToInt (global.y) };
    }

    juce::StringArray xdo (juce::StringArray args) const
    {
        args.insert (0, "xdotool");
        return args;
    }

    void click (juce::Point<float> local)
    {
        const auto p = onScreen (local);
        run (xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" }));
        pump (450); // longer than a double-click
    }

    /** Presses at from, moves to `to` in steps, releases there. */
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        const auto a = onScreen (from);
        juce::StringArray args { "mousemove", "--sync", juce::String (a.x), juce::String (a.y), "mousedown", "1" };
        for (int i = 1; i <= steps; ++i)
        {
            const auto p = onScreen (from + (to - from) * ((float) i / (float) steps));
            args.addArray ({ "sleep", "0.02", "mousemove", juce::String (p.x), juce::String (p.y) });
        }
        args.addArray ({ "sleep", "0.02", "mouseup", "1" });
        run (xdo (args));
        pump (450);
    }

    /** Gives the window the X input focus, so typed keys reach it (there is no window manager). */
    void focusWindow()
    {
        run (xdo ({ "windowfocus", "--sync", juce::String (windowId()) }));
        pump (300);
    }

    /** Types text, then presses the named keys (xdotool key names such as "Return"). */
    void typeKeys (const juce::String& text, const juce::StringArray& keys = {})
    {
        if (text.isNotEmpty())
            run (xdo ({ "type", "--delay", "30", text }));
        for (const auto& k : keys)
            run (xdo ({ "key", k }));
        pump (450);
    }

    juce::uint64 windowId() const { return (juce::uint64) (juce::pointer_sized_uint) editor.getPeer()->getNativeHandle(); }

    juce::Image screenshot (const juce::File& file)
    {
        editor.repaint();
        pump (300);
        const auto id = windowId();
        file.deleteFile();
        run ({ "import", "-window", juce::String (id), file.getFullPathName() });
        return juce::ImageFileFormat::loadFrom (file);
    }

    float value (int row) const { return processor.getParameterValue (row); }
    void pump (int ms) const { ::pump (ms); }
};

/** Counts the change gestures a parameter reports to the host. */
struct GestureCounter : private juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, values = 0;
};

/** Grabbing a thumb, wheel notches and a typed value, with real pointer, wheel and keys. */
void testValueControls (WindowUnderTest& w, const juce::File& shots)
{
    auto& vox = w.editor.getVoxPanel (0);
    const auto inWindow = [&w] (juce::Component& c, juce::Point<float> local)
    {
        return w.editor.getFace().getLocalPoint (&c, local);
    };

    // Vox 1 Fine Tune at +100 ct: a press held exactly on the thumb keeps the value
    {
        w.processor.getParameterAt (param::fineTune (0))->setValueNotifyingHost (1.0f);
        w.pump (200);
        auto& fine = vox.getFineSlider();
        const auto p = w.onScreen (inWindow (fine, { fine.getThumbCentre(), 6.0f }));
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "mousedown", "1" }));
        pump (400);
        check (w.value (param::fineTune (0)) == 1.0f, "pressing Vox 1's fine thumb at +100 ct keeps it there: "
                                                           + juce::String (w.value (param::fineTune (0))));
        check (w.editor.getValueDisplay().text == "+100 ct", "the read-out shows +100 ct: " + w.editor.getValueDisplay().text);
        w.screenshot (shots.getChildFile ("fine_thumb_grabbed.png"));
        run (w.xdo ({ "mouseup", "1" }));
        pump (450);
        check (w.value (param::fineTune (0)) == 1.0f, "and releasing it too");
    }

    // one wheel notch is one position: Vox 1's octave up one, the phaser mode up one row
    {
        w.processor.getParameterAt (param::octave (0))->setValueNotifyingHost (1.0f / 3.0f);
        w.processor.getParameterAt (param::phaserMode)->setValueNotifyingHost (1.0f);
        w.pump (200);
        GestureCounter octaveGestures (*w.processor.getParameterAt (param::octave (0)));
        auto& octave = vox.getOctaveSlider();
        auto p = w.onScreen (inWindow (octave, { 6.0f, 30.0f }));
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "4" }));
        pump (150);
        check (w.value (param::octave (0)) == 2.0f / 3.0f, "one notch up moves Vox 1 Octave from 0 to +1: "
                                                                + w.processor.getParameterAt (param::octave (0))->getCurrentValueAsText());
        check (w.editor.getValueDisplay().text == "+1 oct" && w.editor.getValueDisplay().getAlpha() > 0.0f,
               "the read-out shows the wheel's value: " + w.editor.getValueDisplay().text);
        w.screenshot (shots.getChildFile ("wheel_octave.png"));
        pump (600);
        check (octaveGestures.begins == 1 && octaveGestures.ends == 1 && octaveGestures.values == 1,
               "the notch is one gesture: " + juce::String (octaveGestures.begins) + " begin, " + juce::String (octaveGestures.ends) + " end");

        GestureCounter modeGestures (*w.processor.getParameterAt (param::phaserMode));
        auto& modeSwitch = w.editor.getEffectsPanel().getPhaserModeSwitch();
        p = w.onScreen (inWindow (modeSwitch, { 12.0f, 34.0f }));
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "--repeat", "2", "--delay", "60", "4" }));
        pump (150);
        check (w.value (param::phaserMode) == 0.0f, "two notches up move the phaser mode from B to A to Off");
        pump (600);
        check (modeGestures.begins == 1 && modeGestures.ends == 1 && modeGestures.values == 2,
               "the two notches in quick succession are one gesture: " + juce::String (modeGestures.begins) + " begin, "
                   + juce::String (modeGestures.values) + " values");
    }

    // a Ctrl-click opens the value field; typing a host text and Return sets it
    {
        w.processor.getParameterAt (param::level (0))->setValueNotifyingHost (1.0f);
        w.pump (200);
        GestureCounter levelGestures (*w.processor.getParameterAt (param::level (0)));
        auto& fader = vox.getLevelFader();
        const auto p = w.onScreen (inWindow (fader, { 15.0f, 100.0f }));
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "keydown", "ctrl", "click", "1", "keyup", "ctrl" }));
        pump (400);
        auto& entry = w.editor.getValueEntry();
        check (entry.isVisible() && entry.hasKeyboardFocus (false), "Ctrl-clicking Vox 1's level fader opens a focused value field");
        check (entry.getText() == "0.0 dB", "showing the fader's text: " + entry.getText());
        check (levelGestures.values == 0, "the Ctrl-click itself changes nothing");
        w.focusWindow();
        entry.grabKeyboardFocus();
        run (w.xdo ({ "key", "ctrl+a" }));
        run (w.xdo ({ "type", "--delay", "30", "--", "-12 dB" }));
        pump (200);
        w.screenshot (shots.getChildFile ("value_field.png"));
        w.typeKeys ({}, { "Return" });
        check (! entry.isVisible(), "Return closes the field");
        check (std::abs (plainValue (param::level (0), w.value (param::level (0))) - std::pow (10.0f, -12.0f / 20.0f)) < 1e-4f,
               "typing -12 dB sets Vox 1 Level's gain to -12 dB: " + w.processor.getParameterAt (param::level (0))->getCurrentValueAsText());
        check (levelGestures.begins == 1 && levelGestures.ends == 1 && levelGestures.values == 1, "the typed value is one gesture");

        // Escape leaves the value as it is
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "keydown", "ctrl", "click", "1", "keyup", "ctrl" }));
        pump (300);
        w.focusWindow();
        entry.grabKeyboardFocus();
        run (w.xdo ({ "type", "--delay", "30", "--", "-30" }));
        w.typeKeys ({}, { "Escape" });
        check (! entry.isVisible() && levelGestures.values == 1, "Escape closes the field and changes nothing");

        // a unit of another kind: the field stays open and says why under it
        run (w.xdo ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "keydown", "ctrl", "click", "1", "keyup", "ctrl" }));
        pump (300);
        w.focusWindow();
        entry.grabKeyboardFocus();
        run (w.xdo ({ "key", "ctrl+a" }));
        run (w.xdo ({ "type", "--delay", "30", "--", "440 Hz" }));
        w.typeKeys ({}, { "Return" });
        pump (200);
        auto& note = w.editor.getValueEntryNote();
        check (entry.isVisible() && note.isShowing() && note.getText() == "Vox 1 Level takes a level in dB, for example -6 dB",
               "\"440 Hz\" on a level keeps the field open and says why under it: " + note.getText());
        check (levelGestures.values == 1, "and changes nothing");
        w.screenshot (shots.getChildFile ("value_field_note.png"));
        w.typeKeys ({}, { "Escape" });
        check (! entry.isVisible() && ! note.isVisible(), "Escape closes the field and its note");
    }
}

/** Two small factory banks in the scratch folders; each preset sets Vox 1 Level to a
    value of its own, so a load shows in that parameter. */
void writeFactoryPresets (const juce::File& scratch)
{
    const auto roots = PresetFolderRoots::under (scratch);
    const auto factory = roots.commonData.getChildFile ("Ostrevall/Corvane/Factory Presets");
    CorvaneAudioProcessor maker;

    const auto write = [&] (const char* bank, const char* preset, float level)
    {
        maker.getParameterAt (param::level (0))->setValueNotifyingHost (level);
        juce::MemoryBlock data;
        maker.writeState (data, true);
        PresetFile::insertHeader (data, PresetFile::defaultFileVersion);
        const auto file = factory.getChildFile (bank).getChildFile (juce::String (preset) + ".corvanepreset");
        (void) file.getParentDirectory().createDirectory();
        (void) file.replaceWithData (data.getData(), data.getSize());
    };

    write ("01_Organ", "01_Chorale", 0.11f);
    write ("01_Organ", "02_Drawbars", 0.12f);
    write ("02_Keys", "01_Electric", 0.21f);
    write ("02_Keys", "02_Clav", 0.22f);
}

/** The preset manager through the real window: open it from the preset bar, load a
    preset of another bank, save the sound under a typed name, close with Escape. */
void testPresetManager (WindowUnderTest& w, const juce::File& scratch, const juce::File& shots)
{
    auto& view = w.editor.getPresetView();
    const juce::Point<float> panel (544.0f, 0.0f);
    const auto row = [] (juce::Point<float> scrollerTopLeft, int index)
    {
        return scrollerTopLeft + juce::Point<float> (40.0f, 24.0f * (float) index + 12.0f);
    };

    w.focusWindow();
    w.click (centreOf (w.editor, w.editor.getPresetView().getNameDisplay()));
    check (view.isOpen(), "clicking the preset name opens the preset manager");

    w.click (row (panel + juce::Point<float> (19.0f, 71.0f + 24.0f), 1)); // category "Keys"
    check (view.getShownBank() == 1, "clicking the category Keys shows its presets");
    w.click (row (panel + juce::Point<float> (171.0f, 71.0f + 24.0f), 1)); // preset "Clav"
    check (std::abs (w.value (param::level (0)) - 0.22f) < 1e-6f,
           "clicking Clav loads it (Vox 1 Level " + juce::String (w.value (param::level (0))) + ")");
    check (view.getNameDisplay().getEntry().name == "Clav", "the preset bar shows Clav");

    w.click (panel + juce::Point<float> (23.0f + 61.0f + 36.0f, 20.0f + 12.0f)); // "Save as..."
    check (view.getSaveAsPanel().isShowing(), "Save as... shows the name overlay");
    check (view.getSaveAsPanel().getNameField().hasKeyboardFocus (false), "the name field has the keyboard focus");
    w.typeKeys ("Window Pad", { "Return" });

    const auto saved = PresetFolderRoots::under (scratch).userData.getChildFile ("Ostrevall/Corvane/User Presets/Window Pad.corvanepreset");
    check (saved.existsAsFile(), "typing a name and Return saves " + saved.getFullPathName());
    check (view.getNameDisplay().getEntry().name == "Window Pad", "the preset bar shows the saved preset");
    check (! view.getSaveAsPanel().isShowing() && view.isOpen(), "the overlay closed, the manager stays open");

    auto shot = w.screenshot (shots.getChildFile ("preset_manager.png"));
    check (shot.getWidth() == 1024 && shot.getHeight() == 335, "screenshot of the open preset manager");

    w.typeKeys ({}, { "Escape" });
    check (! view.isOpen(), "Escape closes the preset manager");

    // Search: a click in the field, a few letters, Return loads the first match.
    w.click (centreOf (w.editor, w.editor.getPresetView().getNameDisplay()));
    w.click (panel + juce::Point<float> (100.0f, 67.0f));
    check (view.getSearchField().hasKeyboardFocus (false), "a click in the search field gives it the keyboard focus");
    w.typeKeys ("lec");
    check (view.getPresetList().getNumItems() == 1 && view.getPresetList().getItem (0)->getText() == "Electric  (Keys)",
           "typing \"lec\" lists Electric of Keys: " + juce::String (view.getPresetList().getNumItems()) + " rows");
    shot = w.screenshot (shots.getChildFile ("preset_manager_search.png"));
    w.typeKeys ({}, { "Return" });
    check (std::abs (w.value (param::level (0)) - 0.21f) < 1e-6f, "Return loads Electric");
    w.typeKeys ({}, { "Escape" });
    check (view.getSearchField().getText().isEmpty() && view.getShownBank() >= 0, "Escape clears the search");

    // Rename: a double-click on the saved preset's name, a new name, Return.
    w.click (row (panel + juce::Point<float> (19.0f, 71.0f + 24.0f), 2)); // category "User Presets"
    check (view.getCategoryList().hasKeyboardFocus (false), "a click in a list gives that list the keyboard focus");
    const auto renamedRow = row (panel + juce::Point<float> (171.0f, 71.0f + 24.0f), 0);
    const auto at = w.onScreen (renamedRow);
    run (w.xdo ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "click", "--repeat", "2", "--delay", "80", "1" }));
    pump (450);
    check (view.isRenaming() && view.getRenameField().hasKeyboardFocus (false), "a double-click on a user preset opens its name for editing");
    run (w.xdo ({ "key", "ctrl+a" }));
    w.typeKeys ("Window Pad v1.2");
    shot = w.screenshot (shots.getChildFile ("preset_manager_rename.png"));
    w.typeKeys ({}, { "Return" });
    const auto renamed = saved.getSiblingFile ("Window Pad v1.2.corvanepreset");
    check (renamed.existsAsFile() && ! saved.exists(), "Return renames the file to " + renamed.getFileName());
    check (view.getNameDisplay().getEntry().name == renamed.getFileNameWithoutExtension(), "the preset bar shows the new name");

    // A name in other scripts (the keyboard here types Latin only): each character drawn.
    const juce::String unicode (juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe9\x9f\xb3\xe8\x89\xb2"));
    (void) renamed.copyFileTo (renamed.getSiblingFile (unicode + ".corvanepreset"));
    w.click ({ 100.0f, 300.0f });
    w.click (centreOf (w.editor, w.editor.getPresetView().getNameDisplay())); // reopened: the new file is listed
    view.itemClicked (PresetManagerView::presetListId, 1);
    check (view.getNameDisplay().getEntry().name == unicode, "a preset named in other scripts is listed and loads");
    shot = w.screenshot (shots.getChildFile ("preset_manager_unicode.png"));

    // A failed import says why, and the panel stays open.
    const auto bad = scratch.getChildFile ("Notes.corvanepreset");
    (void) bad.replaceWithText (juce::String::repeatedString ("text", 21));
    w.editor.getPresetController().setFileDialog ([bad] (const juce::String&, const juce::File&, const juce::String&, int) { return bad; });
    w.click (panel + juce::Point<float> (23.0f + 189.0f + 30.0f, 20.0f + 12.0f)); // "Load..."
    check (view.isOpen() && view.getMessage().isShowing()
               && view.getMessage().getText() == "Could not import \"Notes.corvanepreset\": not a Corvane preset (its Vox 1 Level is out of range).",
           "a bad file's import shows why: " + view.getMessage().getText());
    shot = w.screenshot (shots.getChildFile ("preset_manager_import_failed.png"));
    w.editor.getPresetController().setFileDialog (nullptr);

    // Closed with a click on the dimmed window: no focus outline stays on the bar.
    w.click ({ 100.0f, 300.0f });
    check (! view.isOpen(), "a click beside the panel closes it");
    check (! view.getNameDisplay().hasKeyboardFocus (false), "no keyboard focus (and no outline) is left on the preset bar");

    // Opened with the mouse, the keys work at once: Down, Return loads, Escape closes.
    view.itemClicked (PresetManagerView::categoryListId, 0);
    view.itemClicked (PresetManagerView::presetListId, 0); // Organ's Chorale
    w.click (centreOf (w.editor, w.editor.getPresetView().getNameDisplay()));
    w.typeKeys ({}, { "Down", "Return" });
    check (std::abs (w.value (param::level (0)) - 0.12f) < 1e-6f, "after a mouse open, Down and Return load the next preset (Drawbars)");
    w.typeKeys ({}, { "Escape" });
    check (! view.isOpen(), "and Escape closes");
}

/** From a fresh window, Tab alone reaches the preset bar, and the manager is used from
    the keyboard only. */
void testKeyboardPath (WindowUnderTest& w, const juce::File& shots)
{
    auto& view = w.editor.getPresetView();
    w.focusWindow();
    int presses = 0;
    while (juce::Component::getCurrentlyFocusedComponent() != &view.getNameDisplay() && presses < 80)
    {
        run (w.xdo ({ "key", "Tab" }));
        pump (60);
        ++presses;
    }
    check (juce::Component::getCurrentlyFocusedComponent() == &view.getNameDisplay(),
           "Tab reaches the preset bar from a fresh start (" + juce::String (presses) + " presses)");
    w.screenshot (shots.getChildFile ("preset_bar_keyboard_focus.png"));

    w.typeKeys ({}, { "Return" });
    check (view.isOpen() && view.getPresetList().hasKeyboardFocus (false), "Return opens the manager with the preset list focused");
    w.typeKeys ({}, { "Up" });
    w.screenshot (shots.getChildFile ("preset_manager_keyboard.png"));
    w.typeKeys ({}, { "Return" });
    check (std::abs (w.value (param::level (0)) - 0.11f) < 1e-6f, "Up and Return load the preset above (Chorale before Drawbars)");
    w.typeKeys ({}, { "Escape" });
    check (! view.isOpen() && view.getNameDisplay().hasKeyboardFocus (false), "Escape closes and hands the focus back to the bar");
}

/** Whether a screenshot shows the face of a reference screenshot (at 100 %) scaled by
    the given factor: its size is the reference's times the factor (to a pixel), and the
    reference, scaled to it, differs clearly (by more than 48 of 255 in a channel) in no
    more than 4 % of the pixels. A cropped, squeezed or shifted face fails by far; a
    read-out or a changed switch passes. */
bool compareWithMockup (const juce::Image& shot, const juce::File& referenceFile, float scale)
{
    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
    if (! shot.isValid() || ! reference.isValid())
        return false;
    if (std::abs ((float) reference.getWidth() * scale - (float) shot.getWidth()) > 1.0f
        || std::abs ((float) reference.getHeight() * scale - (float) shot.getHeight()) > 1.0f)
    {
        std::cout << "  the shot is " << shot.getWidth() << " x " << shot.getHeight() << ", the reference scaled "
                  << (float) reference.getWidth() * scale << " x " << (float) reference.getHeight() * scale << std::endl;
        return false;
    }
    const auto scaled = reference.rescaled (shot.getWidth(), shot.getHeight(), juce::Graphics::highResamplingQuality);
    const juce::Image::BitmapData shotPixels (shot, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData scaledPixels (scaled, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const auto a = shotPixels.getPixelColour (x, y), b = scaledPixels.getPixelColour (x, y);
            if (std::abs (a.getRed() - b.getRed()) > 48 || std::abs (a.getGreen() - b.getGreen()) > 48
                || std::abs (a.getBlue() - b.getBlue()) > 48)
                ++differing;
        }
    const double share = (double) differing / (double) (shot.getWidth() * shot.getHeight());
    std::cout << "  " << juce::String (share * 100.0, 2) << " % of the pixels differ from the reference scaled by " << scale << std::endl;
    return share <= 0.04;
}

/** Opens a new window for the processor on the desktop at the top-left corner. */
std::unique_ptr<juce::AudioProcessorEditor> openWindow (CorvaneAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
    owned->setOpaque (true);
    owned->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    owned->setTopLeftPosition (0, 0);
    owned->setVisible (true);
    pump (800);
    return owned;
}

void closeWindow (CorvaneAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& owned)
{
    owned->removeFromDesktop();
    processor.editorBeingDeleted (owned.get());
    owned.reset();
}

/** Undo and redo through the real window: Ctrl+Z and Ctrl+Shift+Z after a preset load
    and a drag, the arrows after a wheel run, and the history still there in a window
    opened anew. The preset manager's test has just loaded "Clav". */
void testUndo (CorvaneAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& owned, const juce::File& shots)
{
    auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
    WindowUnderTest w { processor, *editor };
    auto& history = processor.history;
    const float clav = w.value (param::level (0));
    check (history.canUndo(), "the preset load is a step of the history");

    w.focusWindow();
    w.typeKeys ({}, { "ctrl+z" });
    const float beforeClav = w.value (param::level (0));
    check (beforeClav != clav, "Ctrl+Z undoes the load of Clav (Vox 1 Level " + juce::String (beforeClav) + ")");
    check (history.canRedo() && editor->getHistoryButtons().getRedoButton().isEnabled(), "and the redo arrow lights");
    w.typeKeys ({}, { "ctrl+shift+z" });
    check (w.value (param::level (0)) == clav, "Ctrl+Shift+Z loads it again");

    // a drag of the drive slider, undone by the keys
    processor.getParameterAt (param::driveAmount)->setValueNotifyingHost (0.0f);
    pump (100);
    w.drag (alongDriveSlider (w.editor, 15.0f), alongDriveSlider (w.editor, 55.0f));
    const float dragged = w.value (param::driveAmount);
    w.typeKeys ({}, { "ctrl+z" });
    check (dragged > 0.3f && w.value (param::driveAmount) == 0.0f,
           "Ctrl+Z takes back the drive drag (" + juce::String (dragged) + " -> " + juce::String (w.value (param::driveAmount)) + ")");

    // three wheel notches on the reverb knob are one step, taken back by the undo arrow
    processor.getParameterAt (param::reverbAmount)->setValueNotifyingHost (0.2f);
    pump (200);
    const auto knob = w.onScreen (centreOf (*editor, editor->getEffectsPanel().getReverbKnob()));
    run (w.xdo ({ "mousemove", "--sync", juce::String (knob.x), juce::String (knob.y), "click", "--repeat", "3", "--delay", "60", "4" }));
    pump (800);
    const float turned = w.value (param::reverbAmount);
    const auto stepsAfterWheel = history.getNumUndoSteps();
    auto shot = w.screenshot (shots.getChildFile ("window_100_undo_arrows.png"));
    w.click (centreOf (*editor, editor->getHistoryButtons().getUndoButton()));
    check (turned > 0.2f && w.value (param::reverbAmount) == 0.2f,
           "the undo arrow takes back the whole wheel run (" + juce::String (turned) + " -> " + juce::String (w.value (param::reverbAmount)) + ")");
    w.click (centreOf (*editor, editor->getHistoryButtons().getRedoButton()));
    check (w.value (param::reverbAmount) == turned, "the redo arrow brings it back");

    // a new window finds the same history
    closeWindow (processor, owned);
    owned = openWindow (processor);
    editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
    check (editor->getHistoryButtons().getUndoButton().isEnabled() && history.getNumUndoSteps() == stepsAfterWheel,
           "a window opened again offers the same steps to undo");
    WindowUnderTest again { processor, *editor };
    again.click (centreOf (*editor, editor->getHistoryButtons().getUndoButton()));
    check (again.value (param::reverbAmount) == 0.2f, "and its undo arrow takes back the wheel run made in the old window");
    shot = again.screenshot (shots.getChildFile ("window_100_undo_reopened.png"));
}

/** The playing menu: a real click on its icon opens it inside the window, a scale loaded
    from a file is named in the window's message and at the head of the menu, and a bad
    file's line is said there while the tuning stays. */
void testPlayingMenu (WindowUnderTest& w, const juce::File& scratch, const juce::File& shots)
{
    auto& editor = w.editor;
    // the menu opens inside the face, as one more child of it
    const auto openMenu = [&]
    {
        const int before = editor.getFace().getNumChildComponents();
        w.click (centreOf (editor, editor.getPlayingButton()));
        w.pump (400);
        return editor.getFace().getNumChildComponents() > before;
    };

    check (openMenu(), "clicking the playing icon opens its menu");
    auto shot = w.screenshot (shots.getChildFile ("playing_menu.png"));
    w.typeKeys ({}, { "Escape" });
    juce::PopupMenu::dismissAllActiveMenus(); // should Escape have missed it, the next click still finds the icon
    w.pump (300);

    const auto scale = scratch.getChildFile ("just.scl");
    (void) scale.replaceWithText ("! just.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n");
    editor.loadTuningFile (scale, false);
    w.pump (200);
    check (w.processor.getPlayingSettings().tuning.getDisplayName() == "just.scl", "the scale loads from its file");
    check (editor.getPresetView().getMessage().getText() == "Tuning: just.scl",
           "the window names the tuning: " + editor.getPresetView().getMessage().getText());
    check (openMenu(), "the menu opens again");
    shot = w.screenshot (shots.getChildFile ("playing_menu_scale_loaded.png"));
    w.typeKeys ({}, { "Escape" });
    juce::PopupMenu::dismissAllActiveMenus();

    const auto bad = scratch.getChildFile ("bad.scl");
    (void) bad.replaceWithText ("Bad\n2\n100.0\nabc\n");
    editor.loadTuningFile (bad, false);
    w.pump (200);
    check (editor.getPresetView().getMessage().getText().contains ("Line 4 of the scale \"bad.scl\""),
           "a bad scale's line is said in the window: " + editor.getPresetView().getMessage().getText());
    check (w.processor.getPlayingSettings().tuning.getDisplayName() == "just.scl", "and the tuning stays");
    shot = w.screenshot (shots.getChildFile ("playing_bad_scale.png"));

    // back to the standard tuning for what follows
    PlayingSettings standard = w.processor.getPlayingSettings();
    standard.tuning = KeyboardTuning();
    w.processor.setPlayingSettings (standard);
}

int runTest (const juce::File& shots, const juce::File& scratch)
{
    writeFactoryPresets (scratch);
    CorvaneAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<CorvaneAudioProcessorEditor*> (owned.get());
    if (editor == nullptr)
    {
        check (false, "the processor makes the Corvane editor");
        return 1;
    }

    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    pump (800);
    check (editor->isShowing(), "the window is on the screen");

    WindowUnderTest w { processor, *editor };
    juce::Image shot;

    // a wave button: Vox 2's sine button (the selector at 128 + 38, 14; button 3 at its lower right)
    processor.getParameterAt (param::type (1))->setValueNotifyingHost (0.0f);
    pump (100);
    w.click ({ 128.0f + 38.0f + 33.0f + 16.0f, 14.0f + 33.0f + 16.0f });
    check (w.value (param::type (1)) == 1.0f, "clicking Vox 2's sine button sets Vox 2 Type to Sine");
    check (editor->getVoxPanel (1).getFaderColourIndex() == 3, "and gives its level fader the red thumb");

    // a fader: Vox 1's level, dragged 59 units down (a third of its 177-unit travel)
    processor.getParameterAt (param::level (0))->setValueNotifyingHost (0.9f);
    pump (100);
    w.drag ({ 45.0f + 25.0f, 146.0f + 60.0f }, { 45.0f + 25.0f, 146.0f + 60.0f + 59.0f });
    check (std::abs (w.value (param::level (0)) - (0.9f - 59.0f / 177.0f)) < 0.01f,
           "dragging Vox 1's level fader down by a third of its travel: " + juce::String (w.value (param::level (0))));

    // the drive slider: 40 units to the right
    processor.getParameterAt (param::driveAmount)->setValueNotifyingHost (0.0f);
    pump (100);
    w.drag (alongDriveSlider (w.editor, 15.0f), alongDriveSlider (w.editor, 55.0f));
    check (std::abs (w.value (param::driveAmount) - 40.0f * 0.65f / 53.0f) < 0.01f,
           "dragging the drive slider 40 units: " + juce::String (w.value (param::driveAmount)));

    // the keyboard: the window takes the focus, which lands on the first control (Vox 1's
    // wave selector); the up arrow steps it, Tab goes on to the semitone stepper
    processor.getParameterAt (param::type (0))->setValueNotifyingHost (0.0f);
    processor.getParameterAt (param::semi (0))->setValueNotifyingHost (0.5f);
    pump (100);
    const auto windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
    run (w.xdo ({ "windowfocus", "--sync", windowId }));
    pump (300);
    check (juce::Component::getCurrentlyFocusedComponent() == &editor->getVoxPanel (0).getWaveSelector(),
           "focusing the window focuses Vox 1's wave selector");
    run (w.xdo ({ "key", "--delay", "80", "Up", "Tab", "Up", "Up" }));
    pump (400);
    check (w.value (param::type (0)) == 1.0f / 3.0f, "the up arrow steps Vox 1 Type to Tube: " + juce::String (w.value (param::type (0))));
    check (juce::Component::getCurrentlyFocusedComponent() == &editor->getVoxPanel (0).getSemiStepper(),
           "Tab goes on to Vox 1's semitone stepper");
    check (editor->getVoxPanel (0).getSemiStepper().getCurrent() == 2, "two up arrows step Vox 1 Semi to 2");
    shot = w.screenshot (shots.getChildFile ("window_100_keyboard_focus.png"));

    // screenshots at 100 % and 200 %
    shot = w.screenshot (shots.getChildFile ("window_100.png"));
    check (shot.getWidth() == 1024 && shot.getHeight() == 335, "screenshot at 100 % is 1024 x 335");

    editor->showAtPercent (200);
    pump (800);
    std::cout << "after the zoom change the window is " << editor->getBounds().toString() << std::endl;
    shot = w.screenshot (shots.getChildFile ("window_200.png"));
    check (shot.getWidth() == 2048 && shot.getHeight() == 670, "screenshot at 200 % is 2048 x 670");
    check (compareWithMockup (shot, shots.getChildFile ("window_100.png"), 2.0f), "at 200 % the face is the 100 % face, twice as large");

    // at 200 % the controls answer at their scaled places too: Vox 3's tube button
    w.click ({ 256.0f + 38.0f + 33.0f + 16.0f, 14.0f + 16.0f });
    check (w.value (param::type (2)) == 1.0f / 3.0f, "at 200 % clicking Vox 3's tube button selects Tube");

    editor->showAtPercent (100);
    pump (500);

    // the envelope's attack handle, 20 units to the right
    {
        auto& env = editor->getEnvelopeEditor();
        processor.getParameterAt (param::attack)->setValueNotifyingHost (0.2f);
        pump (300); // the handle follows and the envelope repaints its points
        const auto start = env.getHandle (OVADSREditor::attack).point + env.getPosition().toFloat();
        w.drag (start, start + juce::Point<float> (20.0f, 0.0f));
        const float expected = 0.2f + 20.0f / env.getHandle (OVADSREditor::attack).segmentWidth;
        check (std::abs (w.value (param::attack) - expected) < 0.01f,
               "dragging the attack handle 20 units: " + juce::String (w.value (param::attack)) + ", expected " + juce::String (expected));
    }

    // the zoom pop-up: its icon at (7, 7), then "150%", the fourth of the 26-unit rows;
    // another window of the process (a host's, another plug-in's) keeps its size
    {
        juce::Component other;
        other.setOpaque (true);
        other.setSize (300, 200);
        other.addToDesktop (0);
        other.setTopLeftPosition (1200, 500);
        other.setVisible (true);
        pump (300);
        const auto otherBefore = other.getPeer()->getBounds();

        const auto settingsFile = processor.settingsFile.getFile();
        w.click ({ 7.0f + 8.0f, 7.0f + 8.0f });
        check (editor->getSettingsPopup().isOpen(), "clicking the zoom icon opens the list of sizes");
        shot = w.screenshot (shots.getChildFile ("window_100_zoom_list.png"));
        w.click ({ 7.0f + 40.0f, 7.0f + 3.0f * 26.0f + 13.0f });
        pump (500);
        check (! editor->getSettingsPopup().isOpen(), "choosing a size closes the list");
        check (juce::Desktop::getInstance().getGlobalScaleFactor() == 1.0f, "choosing 150% leaves the process's scale alone");
        const auto expected = CorvaneAudioProcessorEditor::sizeForScale (1.5f);
        check (editor->getWidth() == expected.x && editor->getHeight() == expected.y,
               "choosing 150% makes the window 1.5 times as large: " + editor->getBounds().toString());
        check (editor->getFaceScale() == 1.5f, "the face fills the window at 150 %");
        shot = w.screenshot (shots.getChildFile ("window_150.png"));
        check (shot.getWidth() == 1536, "screenshot at 150 % is 1536 pixels wide: " + juce::String (shot.getWidth()));
        check (compareWithMockup (shot, shots.getChildFile ("window_100.png"), 1.5f), "at 150 % the face is the 100 % face, scaled");
        check (other.getPeer()->getBounds() == otherBefore && other.getBounds() == juce::Rectangle<int> (1200, 500, 300, 200),
               "another window of the process keeps its size: " + other.getPeer()->getBounds().toString());


        check (settingsFile.isAChildOf (juce::File::getCurrentWorkingDirectory().getChildFile (scratchFolder)),
               "the settings file is in the scratch folder: " + settingsFile.getFullPathName());
        juce::MemoryBlock bytes;
        const juce::String key ("Zoom");
        const bool read = settingsFile.loadFileAsData (bytes);
        const auto* begin = static_cast<const char*> (bytes.getData());
        const bool plainKey = std::search (begin, begin + bytes.getSize(), key.toRawUTF8(), key.toRawUTF8() + key.length())
                              != begin + bytes.getSize();
        check (read && bytes.getSize() > 4 && ! plainKey, "the settings file is written, compressed");
        juce::PropertiesFile reread (settingsFile, CorvaneSettings::fileOptions());
        check (reread.getValue ("Zoom") == "150", "the settings file holds \"150\" under \"Zoom\": " + reread.getValue ("Zoom"));

        // back to 100 %: every control at its place again (the faults of a squeezed face)
        w.click ({ 7.0f + 8.0f, 7.0f + 8.0f });
        w.click ({ 7.0f + 40.0f, 7.0f + 1.0f * 26.0f + 13.0f });
        pump (500);
        check (editor->getWidth() == 1024 && editor->getHeight() == 335 && editor->getFaceScale() == 1.0f,
               "choosing 100% brings the window back to 1024 x 335: " + editor->getBounds().toString());
        check (editor->getVoxPanel (3).getBounds() == juce::Rectangle<int> (384, 0, 128, 335)
                   && editor->getDriveSlider().getBounds() == juce::Rectangle<int> (831, 288, 73, 20),
               "at 100 % again the panels and the drive slider are at their places");
        shot = w.screenshot (shots.getChildFile ("window_100_after_zoom.png"));
        check (compareWithMockup (shot, shots.getChildFile ("window_100.png"), 1.0f), "at 100 % again the face is as before");
    }

    testValueControls (w, shots);
    testPresetManager (w, scratch, shots);
    testPlayingMenu (w, scratch, shots);
    testUndo (processor, owned, shots);

    closeWindow (processor, owned);

    // A fresh window, as a host shows it: one drag on the face and the keys are the
    // face's, with no other click or focus first.
    {
        auto fresh = openWindow (processor);
        auto* face = dynamic_cast<CorvaneAudioProcessorEditor*> (fresh.get());
        WindowUnderTest w3 { processor, *face };
        processor.getParameterAt (param::driveAmount)->setValueNotifyingHost (0.0f);
        pump (100);
        w3.drag (alongDriveSlider (*face, 15.0f), alongDriveSlider (*face, 55.0f));
        const float dragged = w3.value (param::driveAmount);
        w3.typeKeys ({}, { "ctrl+z" });
        check (dragged > 0.3f && w3.value (param::driveAmount) == 0.0f,
               "in a fresh window, Ctrl+Z after one drag on the face takes it back (" + juce::String (dragged) + " -> "
                   + juce::String (w3.value (param::driveAmount)) + ")");
        closeWindow (processor, fresh);
    }

    // A fresh window for the keyboard path.
    {
        auto fresh = openWindow (processor);
        auto* second = dynamic_cast<CorvaneAudioProcessorEditor*> (fresh.get());
        WindowUnderTest w2 { processor, *second };
        testKeyboardPath (w2, shots);
        closeWindow (processor, fresh);
    }

    return failures == 0 ? 0 : 1;
}

/** Every titled, showing control of a new editor with its bounds in the face's units. */
int printLayout()
{
    CorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
    if (owned == nullptr)
    {
        std::cerr << "corvane_window_test: the processor made no editor\n";
        return 1;
    }
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (child->getTitle().isNotEmpty())
            {
                const auto r = owned->getLocalArea (child, child->getLocalBounds());
                std::cout << r.getX() << ' ' << r.getY() << ' ' << r.getWidth() << ' ' << r.getHeight() << '\t'
                          << child->getTitle() << '\n';
            }
            visit (*child);
        }
    };
    visit (*owned);
    std::cout << std::flush;
    processor.editorBeingDeleted (owned.get());
    return 0;
}
}

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--layout")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return printLayout();
    }
    if (argc < 3)
    {
        std::cerr << "usage: corvane_window_test <screenshot folder> <scratch folder>\n"
                     "       corvane_window_test --store-zoom <settings file> <text>\n"
                     "       corvane_window_test --layout\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 4 && juce::String (argv[1]) == "--store-zoom")
    {
        // the settings file of another program's test: "Zoom" as given
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        (void) file.getParentDirectory().createDirectory();
        juce::PropertiesFile settings (file, corvane::CorvaneSettings::fileOptions());
        settings.setValue (corvane::CorvaneSettings::zoomKey, juce::String (argv[3]));
        if (settings.save())
            return 0;
        std::cerr << "corvane_window_test: could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    const juce::File shots (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File scratch (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    scratchFolder = scratch.getFullPathName();
    (void) shots.createDirectory();
    (void) scratch.createDirectory();
    corvane::PresetFolderRoots::replaceForProcess (corvane::PresetFolderRoots::under (scratch));

    const auto start = juce::Time::getMillisecondCounter();
    const int result = runTest (shots, scratch);
    corvane::PresetFolderRoots::restoreSystemForProcess();
    std::cout << (result == 0 ? "PASS" : "FAIL") << " in " << (juce::Time::getMillisecondCounter() - start) << " ms" << std::endl;
    return result;
}
