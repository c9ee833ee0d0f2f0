#include "CorvaneAudioProcessorEditor.h"

#include "plugin/CorvaneAudioProcessor.h"
#include "parameters/ParameterTable.h"
#include "parameters/ParameterText.h"
#include "resources/ImageStore.h"
#include "editor/widgets/MenuFocus.h"
#include "settings/CorvaneSettings.h"
#include "settings/DesktopScale.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace corvane
{

CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      presetController (*this, p.presetLibrary, PresetDisplayStyle::standard()),
      historyButtons (p.history)
{
    // 1. panels, controls and pictures
    outputFader.setTrackImage (loadImage ("fader_track_short"));
    outputFader.setThumbImage (loadImage ("fader_white"));

    meter.setDiodeImages (loadImage ("diod_normal"), loadImage ("diod_yellow"), loadImage ("diod_red"), loadImage ("diod_off"));
    meter.setNumDiodes (18);
    meter.setDiodeSize (3.0f);

    overlayImage = loadImage ("overlay");
    presetFrameImage = loadImage ("preset_3d");
    logoImage = loadImage ("corvane_logo");
    noiseImage = loadImage ("noise_overlay");

    driveSlider.setTrackImage (loadImage ("bg_drive_switch"));
    driveSlider.setThumbImage (loadImage ("btn_drive_switch"));
    // the preset manager (its display style, controller and view) is built here

    // 2. bindings: every control carries its parameter's index as id
    // (every control shows its value in the read-out and offers the value field)
    auto bind = [this] (OVComponent& control, int row)
    {
        control.attachToParameter (processor.getParameterAt (row), &processor);
        control.addUICallback (this);
    };

    for (int i = 0; i < 4; ++i)
    {
        auto& panel = voxPanels[(size_t) i];
        bind (panel.getLevelFader(), param::level (i));
        bind (panel.getOctaveSlider(), param::octave (i));
        bind (panel.getWaveSelector(), param::type (i));
        panel.updateFaderColour();
        bind (panel.getSemiStepper(), param::semi (i));
        bind (panel.getFineSlider(), param::fineTune (i));
    }

    // the envelope's four handles, each with the read-out; the editor listens to 12 to 15 itself
    envelopeEditor.attachToProcessor (processor, this);

    bind (effectsPanel.getChorusKnob(), param::chorusMode);
    bind (effectsPanel.getPhaserRateKnob(), param::phaserRate);
    bind (effectsPanel.getPhaserModeSwitch(), param::phaserMode);
    bind (effectsPanel.getReverbKnob(), param::reverbAmount);
    bind (driveSlider, param::driveAmount);
    bind (outputFader, param::outputLevel);

    // 3. children, first lowest, all on the face (which the window scales)
    addAndMakeVisible (face);
    for (auto& panel : voxPanels)
        face.addAndMakeVisible (panel);
    face.addAndMakeVisible (envelopeEditor);
    face.addAndMakeVisible (effectsPanel);
    face.addAndMakeVisible (driveSlider);
    face.addAndMakeVisible (outputFader);
    face.addAndMakeVisible (meter);
    face.addAndMakeVisible (playingButton); // under the zoom list, which covers it when open
    face.addAndMakeVisible (settingsPopup);
    face.addAndMakeVisible (versionLabel);
    face.addAndMakeVisible (valueDisplay);
    face.addAndMakeVisible (getPresetView().getNameDisplay()); // the preset bar; the panel comes and goes
    face.addAndMakeVisible (historyButtons);                   // undo and redo, at the bar's right end
    face.addChildComponent (valueEntry);                       // shown on a right-click of a control
    face.addChildComponent (valueEntryNote);                   // under it, when a typed text is not taken

    // keyboard order: the oscillators left to right, envelope, effects, drive, output
    for (int i = 0; i < 4; ++i)
    {
        voxPanels[(size_t) i].setExplicitFocusOrder (1 + i);
        voxPanels[(size_t) i].setTitle ("Vox " + juce::String (i + 1));
    }
    envelopeEditor.setExplicitFocusOrder (5);
    envelopeEditor.setTitle ("Envelope");
    effectsPanel.setExplicitFocusOrder (6);
    effectsPanel.setTitle ("Effects");
    driveSlider.setExplicitFocusOrder (7);
    outputFader.setExplicitFocusOrder (8);
    getPresetView().getNameDisplay().setExplicitFocusOrder (9);
    settingsPopup.setExplicitFocusOrder (10);
    playingButton.onOpen = [this] { showPlayingMenu(); };
    settingsPopup.onMenuRequested = [this] { showPlayingMenu(); };
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // A click anywhere leaves the keyboard focus where it is (a click on a caption or a
    // wave button would otherwise hand it to the nearest control and show its ring).
    std::function<void (juce::Component&)> noFocusOnClick = [&noFocusOnClick] (juce::Component& c)
    {
        c.setMouseClickGrabsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            noFocusOnClick (*child);
    };
    noFocusOnClick (*this);

    // 4. the stored zoom, no larger than the screen takes, on this desktop's scale; it
    // sizes this window only (see showAtPercent)
    desktopScale = DesktopScale::forComponent (nullptr);
    settingsPopup.desktopScale = desktopScale;
    zoomPercent = CorvaneSettings::fittedZoomPercent (CorvaneSettings::storedZoomPercent (processor.settingsFile), settingsPopup.getLargestFittingPercent());
    settingsPopup.onZoomChosen = [this] (int percent) { showAtPercent (percent); };

    // the value field: the read-out's look, one line
    valueEntry.setFont (valueDisplay.font);
    valueEntry.setJustification (juce::Justification::centred);
    valueEntry.setIndents (2, 1);
    valueEntry.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF26262B));
    valueEntry.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    valueEntry.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xBFFFFFFF));
    valueEntry.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white);
    valueEntry.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF5A6A7A));
    valueEntry.setTitle ("Value");
    valueEntry.onReturnKey = [this] { commitValueEntry(); };
    valueEntry.onEscapeKey = [this] { closeValueEntry(); };
    valueEntry.onFocusLost = [this] { closeValueEntry(); };
    valueEntry.onTextChange = [this] { valueEntryNote.setVisible (false); };
    valueEntryNote.setFont (valueDisplay.font);
    valueEntryNote.setJustificationType (juce::Justification::centred);
    valueEntryNote.setColour (juce::Label::backgroundColourId, juce::Colour (0xFF26262B));
    valueEntryNote.setColour (juce::Label::textColourId, juce::Colour (0xFFFFD27F));
    valueEntryNote.setColour (juce::Label::outlineColourId, juce::Colour (0xBFFFFFFF));
    valueEntryNote.setBorderSize ({ 1, 4, 1, 4 });
    valueEntryNote.setInterceptsMouseClicks (false, false);
    addMouseListener (this, true);

    // 5. version label
    versionLabel.setFont (fonts->versionFont);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    versionLabel.setText ("v1.1.1", juce::dontSendNotification);
    versionLabel.setInterceptsMouseClicks (false, false);

    // 6. size, change listener, timer
    const auto size = sizeForScale (getZoomScale());
    setSize (size.x, size.y);
    processor.addChangeListener (this);
    processor.history.addListener (this);

    // MIDI learn: the value field's own menu offers it for the control it edits
    valueEntry.addExtraItems = [this] (juce::PopupMenu& menu)
    {
        if (valueEntryTarget != nullptr)
            MidiLearnMenu::addItems (menu, processor.learnedControllers, processor.settingsFile, valueEntryTarget->getID());
    };
    valueEntry.performExtraItem = [this] (int item)
    {
        if (valueEntryTarget != nullptr)
            performControlMenuItem (*valueEntryTarget, item);
    };
    processor.learnedControllers.addChangeListener (this);
    learnedControllersChanged(); // what loading the defaults or a restore had to drop
    if (const auto note = processor.takePlayingNote(); note.isNotEmpty())
        getPresetView().showMessage (note, PMMessage::Kind::failure);

    startTimer (16);
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    stopTimer();
    processor.learnedControllers.removeChangeListener (this);
    processor.removeChangeListener (this);
    processor.history.removeListener (this);
    removeMouseListener (this);
    valueEntry.onFocusLost = nullptr;
    valueEntryTarget = nullptr;

    // Unbind before any control starts to be destroyed: the host may be changing a
    // parameter on another thread right now, and must not reach a half-destroyed control.
    for (auto* c : getBoundControls())
        c->attachToParameter (nullptr, nullptr);
    for (int h = 0; h < 4; ++h)
        envelopeEditor.getHandle (h).attachToParameter (nullptr, nullptr);
}

bool CorvaneAudioProcessorEditor::isOnDesktopOrInWindow() const
{
    return getPeer() != nullptr;
}

//==============================================================================
CorvaneAudioProcessorEditor::Face::Face (CorvaneAudioProcessorEditor& e) : editor (e)
{
    setOpaque (true);
}

void CorvaneAudioProcessorEditor::Face::paint (juce::Graphics& g) { editor.paintFace (g); }
void CorvaneAudioProcessorEditor::Face::resized() { editor.layOutFace(); }

juce::Point<int> CorvaneAudioProcessorEditor::sizeForScale (float scale)
{
    // halves up, so 150 % of 335 units is 503 pixels and never leaves a part of one out
    return { (int) std::lround ((float) windowWidth * scale), (int) std::lround ((float) windowHeight * scale) };
}

float CorvaneAudioProcessorEditor::getZoomScale() const
{
    // A host that reports its window's scale draws the whole window at it (the
    // framework's transform on this component): the desktop's scale is in it already.
    const float desktop = hostScale != 1.0f ? 1.0f : desktopScale;
    return CorvaneSettings::scaleForPercent (zoomPercent) * desktop;
}

void CorvaneAudioProcessorEditor::showAtPercent (int percent)
{
    zoomPercent = percent;
    resizeToZoom();
}

void CorvaneAudioProcessorEditor::resizeToZoom()
{
    // The host hears of the new size (every format's wrapper follows the window's size)
    // and resizes its own window; one that refuses leaves the face fitted into its size.
    const auto size = sizeForScale (getZoomScale());
    if (getWidth() != size.x || getHeight() != size.y)
    {
        setSize (size.x, size.y);
        // the host's window grows after this: paint it whole again a few ticks later, or
        // what it newly uncovers may stay blank
        ticksUntilWholeRepaint = 4;
    }
    repaint();
}

void CorvaneAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    resizeToZoom();
    // a wrapper may put back the size it had right after telling the scale: ask again then
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CorvaneAudioProcessorEditor> (this)]
    {
        if (safe != nullptr)
            safe->resizeToZoom();
    });
}

std::vector<OVComponent*> CorvaneAudioProcessorEditor::getBoundControls()
{
    std::vector<OVComponent*> controls;
    for (auto& panel : voxPanels)
        for (OVComponent* c : std::initializer_list<OVComponent*> { &panel.getWaveSelector(), &panel.getSemiStepper(), &panel.getFineSlider(),
                                                                    &panel.getLevelFader(), &panel.getOctaveSlider() })
            controls.push_back (c);
    for (OVComponent* c : std::initializer_list<OVComponent*> { &effectsPanel.getChorusKnob(), &effectsPanel.getPhaserRateKnob(),
                                                                &effectsPanel.getPhaserModeSwitch(), &effectsPanel.getReverbKnob(),
                                                                &driveSlider, &outputFader })
        controls.push_back (c);
    return controls;
}

//==============================================================================
void CorvaneAudioProcessorEditor::resized()
{
    // The face fills the window at whatever size it has: the size the zoom asked for, or
    // the one a host that refuses it allows (then as large as fits, centred).
    const float scale = juce::jmin ((float) getWidth() / (float) windowWidth, (float) getHeight() / (float) windowHeight);
    if (scale <= 0.0f)
        return;
    faceScale = scale;
    const float dx = ((float) getWidth() - (float) windowWidth * scale) * 0.5f;
    const float dy = ((float) getHeight() - (float) windowHeight * scale) * 0.5f;
    face.setBounds (0, 0, windowWidth, windowHeight);
    face.setTransform (scale == 1.0f && dx == 0.0f && dy == 0.0f ? juce::AffineTransform()
                                                                 : juce::AffineTransform::scale (scale).translated (dx, dy));
}

void CorvaneAudioProcessorEditor::layOutFace()
{
    const int cx = windowWidth / 2, cy = windowHeight / 2;
    for (int i = 0; i < 4; ++i)
        voxPanels[(size_t) i].setBounds (cx - 512 + 128 * i, cy - 167, 128, windowHeight);
    envelopeEditor.setBounds (cx, cy - 167, 410, 138);
    effectsPanel.setBounds (cx, cy - 29, 410, 137);
    driveSlider.setBounds (831, 288, 73, 20);
    outputFader.setBounds (cx + 436, cy - 19, 83, windowHeight - 146);
    meter.setBounds (997, 165, 11, 142);
    versionLabel.setBounds (cx + 410, cy - 83, 102, 17);
    getPresetView().setBounds (cx + 32, cy - 167, 370, 335);
    // the preset bar leaves the right end of its frame to the undo and redo arrows
    getPresetView().getNameDisplay().setBounds (cx + 18, cy + 122, presetBarWidth, 30);
    historyButtons.setBounds (cx + 250, cy + 125, 36, 24);
    settingsPopup.setTopLeftPosition (7, 7);
    playingButton.setBounds (7, 23, PlayingMenuButton::iconSize, PlayingMenuButton::iconSize); // under the zoom icon
    // the preset manager: view (cx + 32, cy - 167, 370, 335), bar (cx + 18, cy + 122, 268, 30)
}

void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // only seen around the face where a host gives the window another shape
    g.fillAll (juce::Colours::black);
}

void CorvaneAudioProcessorEditor::paintFace (juce::Graphics& g)
{
    const int cx = windowWidth / 2, cy = windowHeight / 2;
    const float x0 = (float) (cx - 512), y0 = (float) (cy - 167);
    const juce::Rectangle<float> whole (x0, y0, 1024.0f, 335.0f);

    g.fillAll (juce::Colour (panelColour));
    if (overlayImage.isValid())
        g.drawImage (overlayImage, whole);

    g.setColour (juce::Colour (0x26FFFFFF));
    g.fillRect (juce::Rectangle<float> ((float) cx - 384.0f, y0, 384.0f, 335.0f));
    g.fillRect (juce::Rectangle<float> ((float) cx - 256.0f, y0, 256.0f, 335.0f));
    g.fillRect (juce::Rectangle<float> ((float) cx - 128.0f, y0, 128.0f, 335.0f));
    g.fillRect (juce::Rectangle<float> ((float) cx, y0, 410.0f, 138.0f));
    g.fillRect (juce::Rectangle<float> ((float) cx + 410.0f, y0, 102.0f, 335.0f));

    g.setColour (juce::Colour (0x26FFFDFD));
    g.fillRect (juce::Rectangle<float> ((float) cx, (float) cy + 108.0f, 410.0f, 60.0f));

    g.setColour (juce::Colour (0x4CFFFFFF));
    g.fillRect (juce::Rectangle<float> (817.0f, 275.0f, 105.0f, 60.0f));

    if (noiseImage.isValid())
        g.drawImage (noiseImage, whole);

    g.setFont (fonts->captionFont);
    g.setColour (juce::Colour (0xFF000000));
    g.drawText ("DRIVE", juce::Rectangle<float> (817.0f, 310.0f, 105.0f, 14.0f), juce::Justification::centred);
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.drawText ("OUTPUT", juce::Rectangle<float> ((float) cx + 410.0f, (float) cy - 39.0f, 102.0f, 14.0f), juce::Justification::centred);

    g.setColour (juce::Colour (0x26FFFFFF));
    g.fillRoundedRectangle (x0 + 517.0f, y0 + 4.0f, 405.0f, 129.0f, 5.0f);

    g.setColour (juce::Colour (0xFF000000));
    g.setFont (fonts->adsrFont);
    g.drawText ("ADSR", juce::Rectangle<float> (x0 + 884.0f, y0 + 12.0f, 30.0f, 10.0f), juce::Justification::centred);

    if (presetFrameImage.isValid())
        g.drawImage (presetFrameImage, { x0 + 514.0f, y0 + 274.0f, 298.0f, 58.0f });
    if (logoImage.isValid())
        g.drawImageTransformed (logoImage, juce::AffineTransform::scale (0.5f).translated (x0 + 922.0f, y0));
}

//==============================================================================
float CorvaneAudioProcessorEditor::shownEnvelopeValue (int row) const
{
    return envelopeEditor.getHandle (row == param::decay ? OVADSREditor::decay : OVADSREditor::sustain).getValue();
}

void CorvaneAudioProcessorEditor::showValue (OVComponent& control, int id, float v)
{
    const bool isRow = id >= 0 && id < numSynthParameters;
    const float s = isRow ? plainValue (id, v) : v;
    const juce::String unit = (id >= 0 && id < numSynthParameters) ? synthParameterTable[id].unit : "";
    juce::String text;
    juce::Rectangle<int> box;

    // as wide as its text needs
    const auto widthFor = [this] (const juce::String& t, int least)
    {
        return juce::jmax (least, (int) std::ceil (valueDisplay.font.getStringWidthFloat (t)) + 8);
    };

    if (control.getParentComponent() != nullptr)
    {
        text = parameterText (id, v);
        box = readOutBoxFor (control, widthFor (text, 36));
    }
    else
    {
        // the envelope's handles have no component of their own: one read-out over the envelope
        if (id == param::attack)
            text = "ATK " + parameterText (id, v);
        else if (id == param::release)
            text = "REL " + parameterText (id, v);
        else if (id == param::decay || id == param::sustain)
        {
            text = "DCY " + parameterText (param::decay, shownEnvelopeValue (param::decay))
                 + " | SUS " + parameterText (param::sustain, shownEnvelopeValue (param::sustain));
        }
        else
            text = " " + parameterText (id, v);

        const int width = widthFor (text, id == param::decay || id == param::sustain ? 124 : 60);
        const auto envelope = envelopeEditor.getBounds();
        box = { juce::roundToInt ((float) envelope.getX() + (float) envelope.getWidth() / 2.0f - (float) width / 2.0f),
                envelope.getY() + 5, width, 16 };
    }

    // the controller that moves it, after its value: "0.0 dB  CC 74"
    if (isRow)
    {
        if (processor.learnedControllers.getLearningRow() == id)
            text += "  CC ?";
        else if (const int controller = processor.learnedControllers.getBindings().controllerFor (id); controller >= 0)
            text += "  " + ControllerBindings::controllerName (controller);
        if (control.getParentComponent() != nullptr)
            box = readOutBoxFor (control, widthFor (text, 36));
    }

    valueDisplay.shownValue = s;
    valueDisplay.text = text;
    valueDisplay.unit = unit;
    valueDisplay.setBounds (box);
    valueDisplay.repaint();
}

juce::Rectangle<int> CorvaneAudioProcessorEditor::drawnAreaOf (OVComponent& control)
{
    auto area = face.getLocalArea (control.getParentComponent(), control.getBounds());
    if (auto* fader = dynamic_cast<CorvaneSlider*> (&control))
        area = area.withTrimmedLeft (1).withWidth (juce::jmax (1, fader->getTrackImage().getWidth() / 2 + 1));
    else if (&control == &effectsPanel.getChorusKnob())
        area = area.expanded (14); // the scale's labels, 50.5 units out from the centre
    else if (dynamic_cast<OVImageKnob*> (&control) != nullptr)
        area = area.expanded (9);  // the end marks, 48.5 units out
    else if (&control == &effectsPanel.getPhaserModeSwitch())
        area = area.withTrimmedRight (-19); // the position labels right of it
    return area;
}

std::vector<juce::Rectangle<int>> CorvaneAudioProcessorEditor::captionAreas()
{
    std::vector<juce::Rectangle<int>> areas;
    const auto textArea = [] (const juce::Font& font, const juce::String& text, juce::Justification justification, juce::Rectangle<int> box)
    {
        const juce::Rectangle<int> size ((int) std::ceil (font.getStringWidthFloat (text)), (int) std::ceil (font.getHeight()));
        return justification.appliedToRectangle (size, box);
    };

    // the captions that are labels of their own, wherever they sit on the face
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child == &valueDisplay || child == &valueEntry || child == &valueEntryNote)
                continue;
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                const auto inner = label->getBorderSize().subtractedFrom (label->getLocalBounds());
                const auto text = textArea (label->getFont(), label->getText(), label->getJustificationType(), inner);
                areas.push_back (face.getLocalArea (label, text));
            }
            else
            {
                collect (*child);
            }
        }
    };
    collect (face);

    // and the two the face paints itself
    areas.push_back (textArea (fonts->captionFont, "DRIVE", juce::Justification::centred, { 817, 310, 105, 14 }));
    areas.push_back (textArea (fonts->captionFont, "OUTPUT", juce::Justification::centred, { windowWidth / 2 + 410, windowHeight / 2 - 39, 102, 14 }));
    return areas;
}

juce::Rectangle<int> CorvaneAudioProcessorEditor::readOutBoxFor (OVComponent& control, int width)
{
    constexpr int height = 16, gap = 2;
    const auto own = drawnAreaOf (control);

    // the row of the value: a fader's thumb, the middle of anything else
    int valueY = own.getCentreY();
    if (auto* fader = dynamic_cast<CorvaneSlider*> (&control))
        valueY = own.getY() + juce::roundToInt (((float) fader->getHeight() - 50.0f) * (1.0f - fader->getValue())) + 23;
    int valueX = own.getCentreX();
    if (dynamic_cast<OctaveSlider*> (&control) != nullptr)
        valueX = own.getX() + 6; // the thumb's 12-unit column

    const juce::Rectangle<int> above { valueX - width / 2, own.getY() - gap - height, width, height };
    const juce::Rectangle<int> right { own.getRight() + gap, valueY - height / 2, width, height };
    const juce::Rectangle<int> left { own.getX() - gap - width, valueY - height / 2, width, height };
    const juce::Rectangle<int> below { valueX - width / 2, own.getBottom() + gap, width, height };

    // what must stay visible: every other control, and the envelope's curve and handles
    std::vector<juce::Rectangle<int>> keepClear;
    for (auto* other : getBoundControls())
        if (other != &control)
            keepClear.push_back (drawnAreaOf (*other));
    const auto envelope = envelopeEditor.getBounds();
    keepClear.push_back ({ envelope.getX() + 9, envelope.getY() + 21, 392, 100 });
    // and every caption's text ("OCT", "FINE", "DRIVE", ...)
    const auto captions = captionAreas();
    keepClear.insert (keepClear.end(), captions.begin(), captions.end());

    const auto isFree = [&] (juce::Rectangle<int> box)
    {
        return ! box.intersects (own)
            && std::none_of (keepClear.begin(), keepClear.end(), [&box] (const auto& r) { return r.intersects (box); });
    };

    if (const auto box = above.constrainedWithin (face.getLocalBounds()); isFree (box))
        return box;

    // beside the value, right or left, as near its row as is free
    for (int offset = 0; offset <= own.getHeight(); offset += 4)
        for (const auto& side : { right, left })
            for (int sign : { -1, 1 })
                if (const auto box = side.translated (0, sign * offset).constrainedWithin (face.getLocalBounds()); isFree (box))
                    return box;

    if (const auto box = below.constrainedWithin (face.getLocalBounds()); isFree (box))
        return box;

    // above or below, moved sideways as little as frees it (a small control between
    // captions and neighbours)
    for (int shift = 4; shift <= width + 24; shift += 4)
        for (const auto& row : { above, below })
            for (int sign : { 1, -1 })
                if (const auto box = row.translated (sign * shift, 0).constrainedWithin (face.getLocalBounds()); isFree (box))
                    return box;
    return above.constrainedWithin (face.getLocalBounds());
}

void CorvaneAudioProcessorEditor::controlValueEntryRequested (OVComponent* control, int id)
{
    if (control == nullptr || control->getParameter() == nullptr || id < 0 || id >= numSynthParameters)
        return;

    valueEntryTarget = control;
    const auto text = parameterText (id, control->getValue());
    const int width = juce::jmax (64, (int) std::ceil (valueDisplay.font.getStringWidthFloat (text)) + 24);

    juce::Rectangle<int> box;
    if (control->getParentComponent() != nullptr)
        box = readOutBoxFor (*control, width).withSizeKeepingCentre (width, 18);
    else // an envelope handle: where its read-out shows
        box = juce::Rectangle<int> (width, 18).withCentre ({ envelopeEditor.getBounds().getCentreX(), envelopeEditor.getY() + 13 });

    // the field replaces the read-out while it is open
    valueDisplay.displayPressed = false;
    valueDisplay.displayAlpha = 0.0f;
    valueDisplay.setAlpha (0.0f);

    valueEntry.setBounds (box.constrainedWithin (face.getLocalBounds()));
    valueEntry.setText (text, juce::dontSendNotification);
    valueEntryNote.setVisible (false);
    valueEntry.setVisible (true);
    valueEntry.toFront (false);
    if (valueEntry.isShowing())
        valueEntry.grabKeyboardFocus();
    valueEntry.selectAll();
}

void CorvaneAudioProcessorEditor::controlContextMenuRequested (OVComponent* control, int id)
{
    if (control == nullptr || control->getParameter() == nullptr || id < 0 || id >= numSynthParameters)
        return;

    closeValueEntry();
    // a menu needs a screen to open on (a window off screen, or no display at all, has none)
    if (! isShowing() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    // Asked with the mouse, the menu opens at the pointer; asked with the keys (Shift+F10),
    // beside the control that has them (an envelope handle's stand-in for a handle)
    auto options = juce::PopupMenu::Options().withParentComponent (&face);
    juce::Component* shown = control->isShowing() ? control : juce::Component::getCurrentlyFocusedComponent();
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && shown != nullptr && shown->isShowing())
        options = options.withTargetComponent (shown);
    else
        options = options.withMousePosition();

    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    MenuFocus::show (controlMenu (id), options, shown,
                     [self, id] (int item)
                     {
                         if (self != nullptr && item != 0)
                             if (auto* c = self->controlForRow (id))
                                 self->performControlMenuItem (*c, item);
                     });
}

juce::PopupMenu CorvaneAudioProcessorEditor::controlMenu (int id)
{
    juce::PopupMenu menu;
    menu.addItem (MidiLearnMenu::typeValue, "Type a value...");
    menu.addSeparator();
    MidiLearnMenu::addItems (menu, processor.learnedControllers, processor.settingsFile, id);
    return menu;
}

void CorvaneAudioProcessorEditor::performControlMenuItem (OVComponent& control, int itemId)
{
    if (itemId == MidiLearnMenu::typeValue)
        return controlValueEntryRequested (&control, control.getID());

    const auto told = MidiLearnMenu::perform (itemId, processor.learnedControllers, processor.settingsFile, control.getID());
    using Where = MidiLearnMenu::Told::Where;
    switch (told.where)
    {
        case Where::readOut:
            showNote (control, told.text);
            break;
        case Where::confirmation:
        case Where::failure:
            getPresetView().showMessage (told.text, told.where == Where::failure ? PMMessage::Kind::failure : PMMessage::Kind::confirmation);
            break;
        case Where::nothing:
        default:
            break;
    }
}

OVComponent* CorvaneAudioProcessorEditor::controlForRow (int row)
{
    for (auto* c : getBoundControls())
        if (c->getID() == row)
            return c;
    for (int h = 0; h < 4; ++h)
        if (envelopeEditor.getHandle (h).getID() == row)
            return &envelopeEditor.getHandle (h);
    return nullptr;
}

void CorvaneAudioProcessorEditor::showNote (OVComponent& control, const juce::String& text)
{
    // the control's own read-out, then the text in its place
    showValue (control, control.getID(), control.getValue());
    valueDisplay.text = text;
    if (control.getParentComponent() != nullptr)
        valueDisplay.setBounds (readOutBoxFor (control, juce::jmax (36, (int) std::ceil (valueDisplay.font.getStringWidthFloat (text)) + 8)));
    valueDisplay.displayPressed = false;
    valueDisplay.displayHoldCounter = 0;
    valueDisplay.displayAlpha = 1.0f;
    valueDisplay.setAlpha (1.0f);
    valueDisplay.repaint();
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void CorvaneAudioProcessorEditor::learnedControllersChanged()
{
    auto& controllers = processor.learnedControllers;

    // Learning came to something: the control that was waiting says which controller it
    // has; what that controller or the control let go of, and a refused controller with
    // the reason, are said in a message (learning stays armed after a refusal).
    const auto outcome = controllers.takeLearnOutcome();
    using Kind = LearnedControllers::LearnOutcome::Kind;
    if (outcome.kind == Kind::learned)
    {
        if (auto* c = controlForRow (outcome.row))
            showNote (*c, "Learned " + ControllerBindings::controllerName (outcome.controller));
        if (outcome.takenFromRow >= 0 || outcome.replacedController >= 0)
            getPresetView().showMessage (LearnedControllers::describe (outcome), PMMessage::Kind::confirmation);
    }
    else if (outcome.kind == Kind::refused)
        getPresetView().showMessage (LearnedControllers::describe (outcome), PMMessage::Kind::failure);

    if (const auto note = controllers.takeNote(); note.isNotEmpty())
        getPresetView().showMessage (note, PMMessage::Kind::failure);
}

void CorvaneAudioProcessorEditor::commitValueEntry()
{
    auto* target = valueEntryTarget;
    if (target == nullptr)
        return closeValueEntry();

    const auto typed = valueEntry.getText();
    int row = target->getID();
    // the decay handle also carries the sustain level: a value in % is that level
    if (row == param::decay && typed.containsChar ('%'))
    {
        target = &envelopeEditor.getHandle (OVADSREditor::sustain);
        row = param::sustain;
    }

    const auto read = readTypedValue (row, typed);
    if (! read.normalised.has_value())
    {
        // not a value of the control's kind: the value stays, the field stays open with
        // the text selected, to be corrected, and the line under it says what it takes
        showValueEntryNote (read.note);
        valueEntry.selectAll();
        return;
    }

    if (read.note.isNotEmpty())
    {
        // beyond the range: the nearer end is set, and the field stays open showing it,
        // with the line under it saying so (Return or Escape then closes it)
        target->commitValueFromUser (*read.normalised);
        if (target->getParentComponent() == nullptr)
            envelopeEditor.repaint();
        valueEntry.setText (parameterText (row, target->getValue()), juce::dontSendNotification);
        showValueEntryNote (read.note);
        valueEntry.selectAll();
        return;
    }

    closeValueEntry();
    target->commitValueFromUser (*read.normalised);
    if (target->getParentComponent() == nullptr)
        envelopeEditor.repaint();
}

void CorvaneAudioProcessorEditor::showValueEntryNote (const juce::String& note)
{
    // under the field, or above it where the window ends below it
    const int width = juce::jmin (windowWidth, (int) std::ceil (valueDisplay.font.getStringWidthFloat (note)) + 12);
    const auto field = valueEntry.getBounds();
    auto box = juce::Rectangle<int> (width, 18).withCentre ({ field.getCentreX(), field.getBottom() + 11 });
    if (box.getBottom() > windowHeight)
        box.setY (field.getY() - 20);
    valueEntryNote.setBounds (box.constrainedWithin (face.getLocalBounds()));
    valueEntryNote.setText (note, juce::dontSendNotification);
    valueEntryNote.setVisible (true);
    valueEntryNote.toFront (false);
    juce::AccessibilityHandler::postAnnouncement (note, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void CorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Controls do not take the focus on a click (no ring for mouse users), so in a host
    // a click would leave the keys with nobody: the face takes them itself. It does not
    // want the focus otherwise, or it would be a stop of its own for Tab.
    if (takesFocusOnClick && isShowing())
        if (auto* top = getTopLevelComponent(); top != nullptr && ! top->hasKeyboardFocus (true))
        {
            setWantsKeyboardFocus (true);
            grabKeyboardFocus();
            setWantsKeyboardFocus (false);
        }

    // a right-click or Ctrl-click has just opened the field (for this or another control)
    if (! valueEntry.isVisible() || e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;
    if (e.eventComponent != &valueEntry && ! valueEntry.isParentOf (e.eventComponent))
        closeValueEntry();
}

void CorvaneAudioProcessorEditor::closeValueEntry()
{
    valueEntryTarget = nullptr;
    valueEntryNote.setVisible (false);
    if (valueEntry.isVisible())
    {
        valueEntry.setVisible (false);
        valueEntry.giveAwayKeyboardFocus();
    }
}

void CorvaneAudioProcessorEditor::controlValueChanged (OVComponent* control, int id, float value)
{
    if (control != nullptr)
        showValue (*control, id, value);
}

void CorvaneAudioProcessorEditor::controlPressed (OVComponent* control, int id)
{
    if (control == nullptr)
        return;
    if (control->getParentComponent() == nullptr && id != param::attack && id != param::decay && id != param::release)
        return;

    showValue (*control, id, control->getValue());
    valueDisplay.displayPressed = true;
    valueDisplay.displayHoldCounter = 0;
}

void CorvaneAudioProcessorEditor::controlReleased (OVComponent* control, int)
{
    if (control == nullptr)
        return;
    const bool hold = control->shouldHoldValueDisplay();
    valueDisplay.displayPressed = false;
    valueDisplay.displayHoldCounter = hold ? 0 : holdTicks + 1;
    // a change made at once (a reset, a click on a position, a typed value) shows at
    // once: there was no press for the read-out to fade in during
    if (hold)
        valueDisplay.displayAlpha = 1.0f;
    control->clearHoldValueDisplay();
}

//==============================================================================
void CorvaneAudioProcessorEditor::timerCallback()
{
    if (ticksUntilWholeRepaint > 0 && --ticksUntilWholeRepaint == 0)
        if (auto* window = getTopLevelComponent())
            window->repaint();

    updatePhaserIndicator();
    keepLearningPromptShown();
    updateValueDisplayFade();
    updateMeter();

    // The level faders take the colour of their wave type however it changed: an undo,
    // host automation or a typed value move no wave selector by the user's hand.
    for (int i = 0; i < 4; ++i)
        voxPanels[(size_t) i].updateFaderColourFor (processor.getParameterValue (param::type (i)));
}

void CorvaneAudioProcessorEditor::keepLearningPromptShown()
{
    // While a control waits for a controller the read-out says so and does not fade:
    // another control's value shows for its usual while, then the prompt comes back.
    const int row = processor.learnedControllers.getLearningRow();
    if (row < 0 || valueDisplay.displayPressed || valueEntryTarget != nullptr)
        return;

    auto& d = valueDisplay;
    if (d.text == MidiLearnMenu::learningPrompt)
    {
        d.displayHoldCounter = 0;
        d.displayAlpha = 1.0f;
        if (d.getAlpha() < 1.0f)
            d.setAlpha (1.0f);
    }
    else if (d.displayHoldCounter >= holdTicks - 1)
    {
        if (auto* c = controlForRow (row))
            showNote (*c, MidiLearnMenu::learningPrompt);
    }
}

void CorvaneAudioProcessorEditor::updatePhaserIndicator()
{
    auto& modeSwitch = effectsPanel.getPhaserModeSwitch();
    float brightness = 0.4f;
    if (modeSwitch.getNumSteps() >= 2 && modeSwitch.getValue() > 0.1f)
    {
        const auto& phaser = processor.getPhaser();
        const float length = phaser.getLfoTableLength();
        const float phase = phaser.getLfoPhase();
        const float wave = length > 0.0f ? (std::sin (juce::MathConstants<float>::twoPi * phase / length) + 1.0f) * 0.5f : 0.0f;
        brightness = juce::jmax (0.3f, std::pow (juce::jmax (0.0f, wave), 0.85f));
    }
    // repaints only when the drawn alpha changes
    effectsPanel.getPhaserLed().setBrightness (brightness);
}

void CorvaneAudioProcessorEditor::updateValueDisplayFade()
{
    auto& d = valueDisplay;
    if (d.displayPressed)
        d.displayAlpha = juce::jmin (1.0f, d.displayAlpha + 0.08f);
    else if (d.displayAlpha != 0.0f)
    {
        if (d.displayHoldCounter++ > holdTicks - 1)
            d.displayAlpha = juce::jmax (0.0f, d.displayAlpha - 0.08f);
        else
            d.displayAlpha = 1.0f;
    }
    else
        return;

    if (juce::roundToInt (d.displayAlpha * 255.0f) != juce::roundToInt (d.getAlpha() * 255.0f))
        d.setAlpha (d.displayAlpha);
}

void CorvaneAudioProcessorEditor::updateMeter()
{
    // The engine's peak before the limiter, in dBFS, and what the limiter took off.
    const float peak = processor.readAndResetOutputPeak();
    const float db = peak <= 1.0e-5f ? -100.0f : 20.0f * std::log10 (peak);
    const float gain = processor.readAndResetLimiterGain();
    const float reduction = gain >= 1.0f ? 0.0f : gain <= 1.0e-5f ? 100.0f : -20.0f * std::log10 (gain);

    auto litCount = [this]
    {
        int n = 0;
        while (n < meter.getNumDiodes() && meter.isDiodeLit (n))
            ++n;
        return n;
    };

    auto reductionLit = [this]
    {
        int n = 0;
        while (n < OVMeters::numReductionDiodes && meter.isReductionDiodeLit (n))
            ++n;
        return n;
    };

    const int before = litCount(), reductionBefore = reductionLit();
    meter.setLevelDb (juce::jmax (db, meter.getLevelDb() - 1.0f));
    meter.setReductionDb (juce::jmax (reduction, meter.getReductionDb() - 1.0f));
    // the picture only changes when a diode goes on or off
    if (litCount() != before || reductionLit() != reductionBefore)
        meter.repaint();
}

//==============================================================================
std::unique_ptr<juce::MemoryBlock> CorvaneAudioProcessorEditor::getPresetData()
{
    auto block = std::make_unique<juce::MemoryBlock>();
    processor.writeState (*block, true);
    return block;
}

void CorvaneAudioProcessorEditor::setPresetData (const void* data, int size)
{
    // a preset load is one step of the undo history
    processor.history.recordAsOneStep ([&] { processor.readState (data, size, true); });
}

void CorvaneAudioProcessorEditor::historyApplied()
{
    presetController.refreshCurrentBank();
}

bool CorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false))
    {
        // the face took the focus on a click: Tab goes on to the first control, Shift+Tab
        // to the last
        if (auto traverser = createKeyboardFocusTraverser())
        {
            auto all = traverser->getAllComponents (this);
            if (key.getModifiers().isShiftDown())
                std::reverse (all.begin(), all.end());
            for (auto* c : all)
                if (c->getWantsKeyboardFocus() && c->isShowing())
                {
                    c->grabKeyboardFocus();
                    return true;
                }
        }
        return false;
    }
    return HistoryButtons::handleKey (processor.history, key);
}

void CorvaneAudioProcessorEditor::showPlayingMenu()
{
    // a menu needs a screen to open on
    if (! playingButton.isShowing() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
    // the focus goes back where it was (the zoom icon, for a menu opened from the keys)
    MenuFocus::show (PlayingMenu::build (processor.getPlayingSettings()),
                     juce::PopupMenu::Options().withParentComponent (&face).withTargetComponent (&playingButton),
                     &settingsPopup.getToggleButton(),
                     [self] (int item)
                     {
                         if (self != nullptr && item != 0)
                             self->performPlayingMenuItem (item);
                     });
}

void CorvaneAudioProcessorEditor::performPlayingMenuItem (int itemId)
{
    if (itemId == PlayingMenu::loadScale || itemId == PlayingMenu::loadMap)
    {
        const bool isMap = itemId == PlayingMenu::loadMap;
        tuningChooser = std::make_unique<juce::FileChooser> (isMap ? "Load a keyboard map (.kbm)" : "Load a scale (.scl)",
                                                             juce::File(), isMap ? "*.kbm" : "*.scl");
        juce::Component::SafePointer<CorvaneAudioProcessorEditor> self (this);
        tuningChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [self, isMap] (const juce::FileChooser& chooser)
                                    {
                                        if (self != nullptr && chooser.getResult() != juce::File())
                                            self->loadTuningFile (chooser.getResult(), isMap);
                                    });
        return;
    }

    const auto told = PlayingMenu::perform (itemId, processor);
    if (told.where != PlayingMenu::Told::Where::nothing)
        getPresetView().showMessage (told.text, told.where == PlayingMenu::Told::Where::failure ? PMMessage::Kind::failure
                                                                                             : PMMessage::Kind::confirmation);
}

void CorvaneAudioProcessorEditor::loadTuningFile (const juce::File& file, bool isKeyboardMap)
{
    const auto told = PlayingMenu::loadFile (processor, file, isKeyboardMap);
    if (told.where != PlayingMenu::Told::Where::nothing)
        getPresetView().showMessage (told.text, told.where == PlayingMenu::Told::Where::failure ? PMMessage::Kind::failure
                                                                                             : PMMessage::Kind::confirmation);
}

void CorvaneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.learnedControllers)
        return learnedControllersChanged();

    // what a restore had to leave out of the playing settings
    if (const auto note = processor.takePlayingNote(); note.isNotEmpty())
        getPresetView().showMessage (note, PMMessage::Kind::failure);

    // A host state restore names its preset: the preset bar and lists follow it.
    presetController.refreshCurrentBank();

    // The controls hear the same broadcast, maybe after this: read the wave types from
    // the parameters so the faders match the restored sound whatever the order.
    for (int i = 0; i < 4; ++i)
        voxPanels[(size_t) i].updateFaderColourFor (processor.getParameterValue (param::type (i)));
}

// The processor's window is made here, where the window's code lives, so that the
// processor and everything below it build without the editor's headers.
juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor (*this);
}

} // namespace corvane
