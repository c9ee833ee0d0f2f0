// The Standalone program's application: a window of its own around the framework's
// plug-in holder (audio and MIDI devices, the saved state), with an on-screen keyboard
// below the face, a JACK MIDI input on Linux (see JackMidiInput) and a window that
// stays on its screen at every zoom. Built into the Standalone only, in place of the
// framework's own application class.

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

 #include "plugin/CorvaneAudioProcessor.h"
 #include "JackMidiInput.h"
 #include "editor/CorvaneAudioProcessorEditor.h"
 #include "editor/HistoryButtons.h"
 #include "editor/widgets/FocusRing.h"
 #include "editor/widgets/MenuFocus.h"
 #include "standalone/OnScreenKeyboard.h"
 #include "settings/CorvaneSettings.h"

 #include <juce_audio_devices/juce_audio_devices.h>
 #include <juce_audio_plugin_client/juce_audio_plugin_client.h>
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_gui_extra/juce_gui_extra.h>
 #include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace corvane
{

namespace
{
    constexpr const char* jackMidiKey = "jackMidiInput";
}

/** The face with the keyboard below it. The keys of the window that nothing else takes
    (Ctrl+Z and Ctrl+Shift+Z while the keyboard has the focus) reach the undo history.
    Tab goes through the face's controls in their order and then the keyboard: the
    face is no focus container of its own here, so Tab leaves it for the keyboard, and
    from there for the window's Options button. */
class StandaloneContent : public juce::Component,
                          private juce::ComponentListener
{
public:
    StandaloneContent (juce::AudioProcessor& p, juce::MidiKeyboardState& keyboardState)
        : processor (p), editor (p.createEditorIfNeeded()), keyboard (keyboardState)
    {
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->addComponentListener (this);
            editor->setFocusContainerType (FocusContainerType::focusContainer);
            editor->setExplicitFocusOrder (1);
            // the keyboard keeps the focus when the face is clicked, so the letters play on
            if (auto* face = dynamic_cast<CorvaneAudioProcessorEditor*> (editor.get()))
                face->takesFocusOnClick = false;
        }
        addAndMakeVisible (keyboard);
        keyboard.setExplicitFocusOrder (2);
        fitToEditor();
    }

    ~StandaloneContent() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.get());
            editor = nullptr;
        }
    }

    OnScreenKeyboard& getKeyboard() noexcept { return keyboard; }
    CorvaneAudioProcessorEditor* getFace() const { return dynamic_cast<CorvaneAudioProcessorEditor*> (editor.get()); }

    /** The scale the face is drawn at, which the keyboard takes too. */
    float getScale() const
    {
        if (auto* face = getFace())
            return face->getFaceScale();
        return 1.0f;
    }

    void resized() override
    {
        int top = 0;
        if (editor != nullptr)
        {
            editor->setTopLeftPosition (0, 0);
            top = editor->getHeight();
        }
        // The keyboard is laid out in the face's units and scaled with it, so it shows
        // the same keys at every zoom.
        const float scale = getScale();
        keyboard.setTransform (juce::AffineTransform::scale (scale).translated (0.0f, (float) top));
        keyboard.setBounds (0, 0, juce::roundToInt ((float) getWidth() / scale), OnScreenKeyboard::preferredHeight);
    }

    /** The face's size with the keyboard below it, in pixels of the window. */
    juce::Point<int> naturalSize() const
    {
        const int w = editor != nullptr ? editor->getWidth() : CorvaneAudioProcessorEditor::windowWidth;
        const int h = editor != nullptr ? editor->getHeight() : 0;
        return { w, h + juce::roundToInt ((float) OnScreenKeyboard::preferredHeight * getScale()) };
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (auto* corvane = dynamic_cast<CorvaneAudioProcessor*> (&processor))
            return HistoryButtons::handleKey (corvane->history, key);
        return false;
    }

    /** Takes the size of the face with the keyboard below it; the window follows. */
    void fitToEditor()
    {
        const auto size = naturalSize();
        setSize (size.x, size.y);
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fitToEditor();
    }

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OnScreenKeyboard keyboard;
};

//==============================================================================
/** The audio and MIDI settings: the framework's device selector, then the JACK MIDI
    input with its state and a switch. */
class StandaloneSettings : public juce::Component,
                           private juce::Timer
{
public:
    StandaloneSettings (juce::AudioDeviceManager& devices, JackMidiInput& jack, std::function<void (bool)> switchJack)
        : selector (devices, 0, 0, 1, 2, true, false, true, false), jackMidi (jack), onSwitch (std::move (switchJack))
    {
        addAndMakeVisible (selector);

        jackLabel.setText ("JACK MIDI input:", juce::dontSendNotification);
        jackLabel.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (jackLabel);

        jackSwitch.setButtonText ("Use the JACK MIDI input");
        jackSwitch.onClick = [this] { onSwitch (jackSwitch.getToggleState()); update(); };
        addAndMakeVisible (jackSwitch);

        jackState.setJustificationType (juce::Justification::topLeft);
        jackState.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (jackState);

        update();
        startTimer (500); // connections come and go in the patchbay
        setSize (520, 360);
        setSize (520, selector.getHeight() + jackHeight);
    }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> laying (layingOut, true);
        // the selector takes the height its controls need; the JACK input goes below it
        selector.setBounds (0, 0, getWidth(), juce::jmax (selector.getHeight(), 100));
        auto jack = juce::Rectangle<int> (0, selector.getBottom(), getWidth(), jackHeight).reduced (0, 6);
        const int labelWidth = juce::roundToInt ((float) getWidth() * 0.35f);
        auto row = jack.removeFromTop (24);
        jackLabel.setBounds (row.removeFromLeft (labelWidth));
        jackSwitch.setBounds (row.reduced (8, 0));
        jackState.setBounds (jack.withTrimmedLeft (labelWidth + 8).withTrimmedRight (8));
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &selector && ! layingOut)
            setSize (getWidth(), selector.getHeight() + jackHeight);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    juce::String getJackStateText() const { return jackState.getText(); }

private:
    void timerCallback() override { update(); }

    void update()
    {
        jackSwitch.setToggleState (jackMidi.isOpen(), juce::dontSendNotification);
        jackState.setText (jackMidi.describe(), juce::dontSendNotification);
    }

    static constexpr int jackHeight = 84;

    juce::AudioDeviceSelectorComponent selector;
    bool layingOut = false;
    JackMidiInput& jackMidi;
    std::function<void (bool)> onSwitch;
    juce::Label jackLabel, jackState;
    juce::ToggleButton jackSwitch;
};

//==============================================================================
/** The title bar's Options button: a Tab stop with the face's focus ring (a click
    leaves no ring), and Return or space opens its menu as a click does. */
class OptionsButton : public juce::TextButton
{
public:
    OptionsButton() : juce::TextButton ("Options")
    {
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
        setTitle ("Options");
        setDescription ("Audio/MIDI settings, save and load the state (F10)");
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        if (hasKeyboardFocus (false))
            FocusRing::draw (g, getLocalBounds().toFloat());
    }

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        {
            triggerClick();
            return true;
        }
        return juce::TextButton::keyPressed (key);
    }
};

//==============================================================================
/** The Standalone's window: the plug-in holder's devices and state, the face with its
    keyboard, and the options menu of the framework's standalone window. Every MIDI
    source goes through one router, so the keyboard shows what plays. The window keeps
    to its screen: at a zoom where it no longer fits it takes the largest size that
    does, and it is moved back onto the screen when it is made or resized. The window is
    the keyboard's focus container: Tab runs from the Options button through the face
    and the keyboard, and F10 opens the Options menu from anywhere in it. */
class CorvaneStandaloneWindow : public juce::DocumentWindow
{
public:
    CorvaneStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::DocumentWindow (title, juce::Colour (0xFF2B2E31), minimiseButton | closeButton),
          optionsButton()
    {
        setTitleBarButtonsRequired (minimiseButton | closeButton, false);
        Component::addAndMakeVisible (optionsButton);
        optionsButton.setTriggeredOnMouseDown (true);
        optionsButton.setExplicitFocusOrder (1);
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        // the system's title bar buttons are for the mouse, as in every other window
        for (auto* b : { getMinimiseButton(), getMaximiseButton(), getCloseButton() })
            if (b != nullptr)
                b->setWantsKeyboardFocus (false);
        // The window takes the focus it is given and hands it to the keyboard (below),
        // so the letters and Ctrl+Z work from the first moment.
        setWantsKeyboardFocus (true);
        optionsButton.onClick = [this] { showOptions(); };

        // MIDI inputs are opened as they appear, so a keyboard plugged in plays at once
        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                 juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), true);
        router = std::make_unique<MidiRouter> (holder->player, keyboardState);
        auto& devices = holder->deviceManager;
        devices.removeMidiInputDeviceCallback ({}, &holder->player);
        devices.addMidiInputDeviceCallback ({}, router.get());

        // Under a JACK server, notes also arrive through a JACK MIDI port.
        jackMidi = std::make_unique<JackMidiInput> (*router);
        if (settings == nullptr || settings->getBoolValue (jackMidiKey, true))
            jackMidi->open (title + " MIDI");

        // The face caps its stored zoom to what fits the screen: with this frame and
        // the keyboard around it.
        const auto frame = getContentComponentBorder();
        CorvaneSettings::setWindowFrameForProcess ({ frame.getLeftAndRight(), frame.getTopAndBottom() + OnScreenKeyboard::preferredHeight });

        updateContent();
        placeOnScreen (settings);
    }

    ~CorvaneStandaloneWindow() override
    {
        if (auto* props = holder->settings.get())
        {
            props->setValue ("windowX", getX());
            props->setValue ("windowY", getY());
        }

        jackMidi = nullptr; // no more events into the router before it goes
        holder->deviceManager.removeMidiInputDeviceCallback ({}, router.get());
        holder->stopPlaying();
        clearContentComponent();
        router = nullptr;
        holder = nullptr;
    }

    juce::StandalonePluginHolder& getHolder() noexcept { return *holder; }

    /** The keyboard takes the keys, so the computer keyboard plays from the start. */
    void focusKeyboard()
    {
        if (keyboard != nullptr && keyboard->isShowing())
            keyboard->grabKeyboardFocus();
    }

    /** Given the focus by the system (no control in it had it before): to the keyboard. */
    void focusGained (FocusChangeType) override
    {
        focusKeyboard();
    }

    /** F10 opens the Options menu (the window's menu key on Linux desktops). */
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress (juce::KeyPress::F10Key))
        {
            showOptions();
            return true;
        }
        return juce::DocumentWindow::keyPressed (key);
    }

    void closeButtonPressed() override
    {
        holder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        fitTitleBarToZoom();
        const float scale = getZoomScale();
        optionsButton.setBounds (juce::Rectangle<float> (8.0f, 6.0f, 60.0f, (float) titleBarUnits - 8.0f).transformedBy (juce::AffineTransform::scale (scale))
                                     .getSmallestIntegerContainer());

        // a new zoom resizes the window: fit it to its screen once the size has settled,
        // and paint all of it again once the system has grown it (what it newly uncovers
        // would otherwise stay black until something there repaints)
        if (isOnDesktop())
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CorvaneStandaloneWindow> (this)]
            {
                if (safe != nullptr)
                    safe->keepOnScreen();
                juce::Timer::callAfterDelay (150, [safe]
                {
                    if (safe != nullptr)
                        safe->repaint();
                });
            });
    }

    /** The frame takes the zoom as well, so the whole window is its units times the zoom. */
    juce::BorderSize<int> getBorderThickness() override
    {
        const auto units = juce::DocumentWindow::getBorderThickness();
        const float scale = getZoomScale();
        const auto scaled = [scale] (int n) { return juce::roundToInt ((float) n * scale); };
        return { scaled (units.getTop()), scaled (units.getLeft()), scaled (units.getBottom()), scaled (units.getRight()) };
    }

    /** Lowers the zoom to the largest size at which the window fits its screen (the
        stored choice is kept for a larger screen), then moves the window onto it. */
    void keepOnScreen()
    {
        const auto area = CorvaneSettings::usableAreaFor (this);
        if (area.isEmpty())
            return;

        if (auto* face = getFace())
        {
            const int largest = face->getSettingsPopup().getLargestFittingPercent();
            if (face->getZoomPercent() > largest)
            {
                face->showAtPercent (largest);
                return; // the window is resized again, and comes back here
            }
        }

        const auto& display = *juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
        // one unit in from the right and bottom edges: at a scale such as 150 % the
        // screen's edge falls inside a unit, and a window ending on that unit would
        // end a pixel beyond the screen
        const auto kept = CorvaneSettings::keptInside (getBounds(), display.userArea.withTrimmedRight (1).withTrimmedBottom (1));
        if (kept != getBounds())
            setBounds (kept);
    }

private:
    /** The title bar's height at 100 %. */
    static constexpr int titleBarUnits = 26;

    /** The scale the face is drawn at: the title bar and its button take it too, so the
        whole window zooms alike. */
    float getZoomScale() const
    {
        if (auto* content = dynamic_cast<StandaloneContent*> (getContentComponent()))
            return content->getScale();
        return 1.0f;
    }

    void fitTitleBarToZoom()
    {
        auto* content = dynamic_cast<StandaloneContent*> (getContentComponent());
        if (content == nullptr)
            return;
        const int height = juce::roundToInt ((float) titleBarUnits * content->getScale());
        if (getTitleBarHeight() != height)
        {
            setTitleBarHeight (height); // squeezes the content into the old size...
            content->fitToEditor();     // ...which takes its size back, and the window grows
        }
    }

    CorvaneAudioProcessorEditor* getFace() const
    {
        if (auto* content = dynamic_cast<StandaloneContent*> (getContentComponent()))
            return content->getFace();
        return nullptr;
    }

    void updateContent()
    {
        auto* content = new StandaloneContent (*holder->processor, keyboardState);
        setContentOwned (content, true);
        content->setExplicitFocusOrder (2);
        keyboard = &content->getKeyboard();
    }

    void placeOnScreen (juce::PropertySet* settings)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        juce::Rectangle<int> bounds;
        constexpr int unset = -100000;
        const int x = settings != nullptr ? settings->getIntValue ("windowX", unset) : unset;
        const int y = settings != nullptr ? settings->getIntValue ("windowY", unset) : unset;
        if (x != unset && y != unset)
            bounds = getBounds().withPosition (x, y);
        else if (auto* primary = displays.getPrimaryDisplay())
            bounds = getBounds().withCentre (primary->userArea.getCentre());
        setBounds (bounds);
        keepOnScreen();
    }

    void showOptions()
    {
        juce::PopupMenu m;
        m.addItem ("Audio/MIDI Settings...", [this] { showSettings(); });
        m.addSeparator();
        m.addItem ("Save current state...", [this] { saveState(); });
        m.addItem ("Load a saved state...", [this] { loadState(); });
        m.addSeparator();
        m.addItem ("Reset to default state", [this] { resetToDefaultState(); });
        MenuFocus::show (m, juce::PopupMenu::Options().withTargetComponent (optionsButton), keyboard, {});
    }

    void showSettings()
    {
        juce::DialogWindow::LaunchOptions o;
        o.content.setOwned (new StandaloneSettings (holder->deviceManager, *jackMidi, [this] (bool on)
        {
            if (on)
                jackMidi->open (getName() + " MIDI");
            else
                jackMidi->close();
            if (auto* props = holder->settings.get())
                props->setValue (jackMidiKey, on);
        }));
        o.dialogTitle = "Audio/MIDI Settings";
        o.dialogBackgroundColour = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        o.escapeKeyTriggersCloseButton = true;
        o.useNativeTitleBar = true;
        o.resizable = false;
        o.launchAsync();
    }

    CorvaneAudioProcessor* corvane() const { return dynamic_cast<CorvaneAudioProcessor*> (holder->processor.get()); }

    /** The start-up sound, as one step of the undo history (Ctrl+Z brings the sound
        before it back); the MIDI bindings and the devices stay. */
    void resetToDefaultState()
    {
        if (auto* p = corvane())
            p->resetToStartupSoundAsOneStep();
    }

    /** The state files are the host's state record (with its MIDI bindings), as the
        framework's holder writes and reads them, in the folder last used. */
    void saveState()
    {
        stateChooser = std::make_unique<juce::FileChooser> ("Save current state", holder->getLastFile(), "*");
        stateChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting,
                                   [this] (const juce::FileChooser& fc)
        {
            repaintAfterDialogue();
            const auto file = fc.getResult();
            if (file == juce::File())
                return;
            holder->setLastFile (fc);
            juce::MemoryBlock data;
            holder->processor->getStateInformation (data);
            if (! file.replaceWithData (data.getData(), data.getSize()))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Could not save the state",
                                                        "\"" + file.getFullPathName() + "\" could not be written: is the disk full, or the folder read-only?");
        });
    }

    /** A saved state replaces the sound as one step of the undo history. */
    void loadState()
    {
        stateChooser = std::make_unique<juce::FileChooser> ("Load a saved state", holder->getLastFile(), "*");
        stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& fc)
        {
            repaintAfterDialogue();
            const auto file = fc.getResult();
            if (file == juce::File())
                return;
            holder->setLastFile (fc);
            juce::MemoryBlock data;
            auto* p = corvane();
            if (p == nullptr || ! file.loadFileAsData (data))
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Could not load the state",
                                                        "\"" + file.getFullPathName() + "\" could not be read. The sound is unchanged.");
                return;
            }
            p->loadStateAsOneStep (data.getData(), (int) data.getSize());
        });
    }

    /** A closed file dialogue can leave pieces of itself on the face until something
        there repaints: the whole window is painted again, now and once the system has
        taken the dialogue away. */
    void repaintAfterDialogue()
    {
        repaint();
        juce::Timer::callAfterDelay (150, [safe = juce::Component::SafePointer<CorvaneStandaloneWindow> (this)]
        {
            if (safe != nullptr)
                safe->repaint();
        });
    }

    OptionsButton optionsButton;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<MidiRouter> router;
    std::unique_ptr<JackMidiInput> jackMidi;
    OnScreenKeyboard* keyboard = nullptr; // in the content
    std::unique_ptr<juce::FileChooser> stateChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneStandaloneWindow)
};

//==============================================================================
class CorvaneStandaloneApp : public juce::JUCEApplication
{
public:
    CorvaneStandaloneApp() = default;

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The audio and MIDI set-up is kept beside the zoom's file; one left where an
        // earlier version kept it (~/.config/Corvane.settings on Linux) moves over once.
        const auto file = CorvaneSettings::standaloneAudioFileLocation (PresetFolderRoots::system());
        CorvaneSettings::adoptFormerFile (formerSettingsOptions().getDefaultFile(), file);
        auto options = formerSettingsOptions();
        audioSettings = std::make_unique<juce::PropertiesFile> (file, options);

        window = std::make_unique<CorvaneStandaloneWindow> (getApplicationName(), audioSettings.get());
        window->setVisible (true);
        window->focusKeyboard();
    }

    void shutdown() override
    {
        window = nullptr;
        if (audioSettings != nullptr)
            audioSettings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->getHolder().savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    /** The properties file's options as the framework's application properties used
        them: its default file is where earlier versions kept the set-up. */
    juce::PropertiesFile::Options formerSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        return options;
    }

    std::unique_ptr<juce::PropertiesFile> audioSettings; // outlives the window, which uses it
    std::unique_ptr<CorvaneStandaloneWindow> window;
};

} // namespace corvane

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new corvane::CorvaneStandaloneApp();
}

 #if JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT
 #include "standalone/CommandLine.h"
 #include <cstdio>

// --help and --version answer before the framework starts (it would look for a display
// and open the audio devices first).
extern "C" int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto answer = corvane::CommandLine::read (arguments, JucePlugin_VersionString);
    if (answer.action == corvane::CommandLine::Action::exitNow)
    {
        std::fputs (answer.standardOutput.toRawUTF8(), stdout);
        if (answer.errorLine.isNotEmpty())
            std::fprintf (stderr, "%s\n", answer.errorLine.toRawUTF8());
        return answer.exitStatus;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
 #endif

#endif
