#pragma once

#include <array>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/panels/FXControlsContainer.h"
#include "editor/panels/OVADSREditor.h"
#include "editor/panels/OVChangeView.h"
#include "editor/panels/OVMeters.h"
#include "editor/panels/VoxComp.h"
#include "editor/HistoryButtons.h"
#include "editor/MidiLearnMenu.h"
#include "editor/widgets/OVSlider.h"
#include "editor/widgets/OVUICallback.h"
#include "editor/presets/PresetManagerController.h"
#include "resources/EmbeddedFonts.h"
#include "editor/settings/OVSettingsPopup.h"
#include "editor/settings/PlayingMenu.h"

namespace corvane
{

class CorvaneAudioProcessor;

/** The plug-in window, 1024 x 335 units: four oscillator panels, the envelope editor, the
    effects panel, drive and output faders, the output meter, the floating value read-out,
    the zoom pop-up and the preset bar with the preset manager it opens.

    A 16 ms timer drives the phaser indicator, the read-out's fade and the meter. After
    the processor replaces its whole state it broadcasts a change; every control re-reads
    its parameter and the level faders take the colour of the restored wave types.

    Everything is drawn on the face, a child of 1024 x 335 units that the window scales
    to its own size. The zoom (and the desktop's scale) sets the window's size, which
    the host follows; nothing else in the process changes size. */
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public PresetManagerController::PresetDataProvider,
                                    private juce::Timer,
                                    public OVUICallback,
                                    private juce::ChangeListener,
                                    private ParameterHistory::Listener
{
public:
    explicit CorvaneAudioProcessorEditor (CorvaneAudioProcessor&);
    ~CorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    /** Fits the face into the window: scaled to the largest size that fits, centred. */
    void resized() override;

    //==============================================================================
    // Zoom

    /** The window's size for a scale of the face (rounded to whole units). */
    static juce::Point<int> sizeForScale (float scale);
    /** The zoom the window was opened or last set at, in percent (not the stored one
        where that did not fit the screen). */
    int getZoomPercent() const noexcept { return zoomPercent; }
    /** Sizes the window for a zoom in percent, without storing it. */
    void showAtPercent (int percent);
    /** The scale the window asks for: the zoom times the desktop's scale (or 1 where a
        host reports the scale of its window, which draws the whole window at it). */
    float getZoomScale() const;
    /** The scale the face is drawn at in the window's present size. */
    float getFaceScale() const noexcept { return faceScale; }
    /** The desktop's scale the window found when it was built. */
    float getDesktopScale() const noexcept { return desktopScale; }
    /** The host tells the scale of its window (the framework applies it as this
        component's transform). */
    void setScaleFactor (float newScale) override;
    /** The face: the component every control and picture is drawn on, in units. */
    juce::Component& getFace() noexcept { return face; }
    /** Heard for presses anywhere in the window: a press outside the open value field
        closes it (controls do not take the keyboard focus from it), and a press on a
        window that has no keyboard focus inside it gives it to the face itself, without
        a ring (see takesFocusOnClick). */
    void mouseDown (const juce::MouseEvent&) override;
    /** Ctrl+Z and Ctrl+Shift+Z (Cmd on macOS) undo and redo; Tab and Shift+Tab while the
        face itself has the focus go to the first and the last control. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Whether a click gives the face the keyboard focus when nothing in its window has
        it, so that the keys (Ctrl+Z) work after any click in a host. A window that keeps
        the focus somewhere of its own (the Standalone's keyboard) turns it off. */
    bool takesFocusOnClick = true;

    static constexpr int windowWidth = 1024;
    static constexpr int windowHeight = 335;
    static constexpr juce::uint32 panelColour = 0xFFB7C1C7;
    /** The preset bar's width: 268 units less the undo and redo arrows beside it. */
    static constexpr int presetBarWidth = 230;

    /** Ticks the read-out stays fully visible after a release that asked for a hold. */
    static constexpr int holdTicks = 74;

    // OVUICallback: the value read-out follows the controls.
    void controlValueChanged (OVComponent*, int id, float value) override;
    void controlPressed (OVComponent*, int id) override;
    void controlReleased (OVComponent*, int id) override;
    /** Opens the value field over the control: it takes the texts hosts show ("-6 dB",
        "300 ms", "Tube"); Return sets the value as one gesture, Escape (or a click
        elsewhere) leaves it. */
    void controlValueEntryRequested (OVComponent*, int id) override;
    /** The control's menu: "Type a value..." and the MIDI learn items (MidiLearnMenu). */
    void controlContextMenuRequested (OVComponent*, int id) override;
    /** The menu a right-click on the control opens. */
    juce::PopupMenu controlMenu (int id);
    /** Carries out an item of a control's menu (or of the value field's) for the control. */
    void performControlMenuItem (OVComponent& control, int itemId);
    /** The control bound to a row (an envelope handle for rows 12 to 15), or null. */
    OVComponent* controlForRow (int row);

    // PresetManagerController::PresetDataProvider: presets are the processor's state
    // record in its preset form.
    std::unique_ptr<juce::MemoryBlock> getPresetData() override;
    void setPresetData (const void* data, int size) override;
    juce::Component& getEditorComponent() override { return face; }

    /** One tick of the 16 ms timer (public so tests can step time). */
    void timerCallback() override;

    // Parts, for tests and tools.
    VoxComp& getVoxPanel (int i) { return voxPanels[(size_t) i]; }
    OVADSREditor& getEnvelopeEditor() noexcept { return envelopeEditor; }
    OVSettingsPopup& getSettingsPopup() noexcept { return settingsPopup; }
    PlayingMenuButton& getPlayingButton() noexcept { return playingButton; }
    /** Opens the playing menu beside its icon (PlayingMenu). */
    void showPlayingMenu();
    /** Carries out an item of the playing menu; the two that load a file ask for it. */
    void performPlayingMenuItem (int itemId);
    /** Loads a scale or a keyboard map as the file chooser would, and says the outcome
        (public for tests, which give the file). */
    void loadTuningFile (const juce::File&, bool isKeyboardMap);
    FXControlsContainer& getEffectsPanel() noexcept { return effectsPanel; }
    CorvaneSlider& getOutputFader() noexcept { return outputFader; }
    DriveSlider& getDriveSlider() noexcept { return driveSlider; }
    OVMeters& getMeter() noexcept { return meter; }
    OVChangeView& getValueDisplay() noexcept { return valueDisplay; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    juce::TextEditor& getValueEntry() noexcept { return valueEntry; }
    /** The line under the value field that says why a typed text was not taken as typed
        (shown only while the field is open and has something to say). */
    juce::Label& getValueEntryNote() noexcept { return valueEntryNote; }
    /** The control whose value the open value field sets (null while it is closed). */
    OVComponent* getValueEntryTarget() const noexcept { return valueEntryTarget; }

    /** Where a read-out box of the given width goes for the control, in window
        coordinates: above what the control draws, else beside its value (right, then
        left), else below; never over the control nor over another control. */
    juce::Rectangle<int> readOutBoxFor (OVComponent& control, int width);
    /** Where the captions' texts are drawn ("TYPE", "OCT", "DRIVE", ...), in window
        coordinates: read-outs keep off them. */
    std::vector<juce::Rectangle<int>> captionAreas();
    /** The area a control draws in, in window coordinates, with the scale marks drawn
        around the knobs. */
    juce::Rectangle<int> drawnAreaOf (OVComponent& control);
    PresetManagerController& getPresetController() noexcept { return presetController; }
    PresetManagerView& getPresetView() noexcept { return presetController.getView(); }
    HistoryButtons& getHistoryButtons() noexcept { return historyButtons; }

    /** Every control with a component of its own bound to a host parameter, in keyboard
        focus order (the envelope's handles are reached through the envelope editor). */
    std::vector<OVComponent*> getBoundControls();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void historyChanged() override {}
    /** An undo or redo brought back a sound and its preset: the bar and lists show it. */
    void historyApplied() override;
    void showValue (OVComponent&, int id, float value);
    /** The read-out over the control with a text of its own, held a while. */
    void showNote (OVComponent&, const juce::String& text);
    /** The learned controllers changed: a learned control shows its controller, and what
        a restore had to drop is said. */
    void learnedControllersChanged();
    /** Keeps "Move a controller" in the read-out while a control waits for one. */
    void keepLearningPromptShown();
    void commitValueEntry();
    void closeValueEntry();
    void showValueEntryNote (const juce::String& note);
    float shownEnvelopeValue (int row) const;
    bool isOnDesktopOrInWindow() const;

    void updatePhaserIndicator();
    void updateValueDisplayFade();
    void updateMeter();

    CorvaneAudioProcessor& processor;
    juce::SharedResourcePointer<EmbeddedFonts> fonts;
    int ticksUntilWholeRepaint = 0;

    void paintFace (juce::Graphics&);
    void layOutFace();
    void resizeToZoom();

    int zoomPercent = 100;
    float desktopScale = 1.0f;
    float hostScale = 1.0f;
    float faceScale = 1.0f;

    /** The window's contents at 1024 x 335 units; the window scales it. */
    class Face : public juce::Component
    {
    public:
        explicit Face (CorvaneAudioProcessorEditor&);
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        CorvaneAudioProcessorEditor& editor;
    };

    // Members in construction order.
    Face face { *this };
    std::array<VoxComp, 4> voxPanels { VoxComp (0), VoxComp (1), VoxComp (2), VoxComp (3) };
    OVADSREditor envelopeEditor;
    FXControlsContainer effectsPanel;
    CorvaneSlider outputFader;
    OVMeters meter;
    juce::Image overlayImage, presetFrameImage, logoImage, noiseImage;
    OVChangeView valueDisplay;
    juce::Label versionLabel;
    DriveSlider driveSlider;
    PresetManagerController presetController; // owns the preset view and its preset bar
    OVSettingsPopup settingsPopup { processor };
    PlayingMenuButton playingButton;
    std::unique_ptr<juce::FileChooser> tuningChooser;
    ValueEntryField valueEntry;
    juce::Label valueEntryNote;
    OVComponent* valueEntryTarget = nullptr;
    HistoryButtons historyButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};

} // namespace corvane
