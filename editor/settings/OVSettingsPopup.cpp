#include "OVSettingsPopup.h"

#include "settings/CorvaneSettings.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "resources/ImageStore.h"

#include <cmath>

namespace corvane
{

OVSettingsPopup::OVSettingsPopup (CorvaneAudioProcessor& settingsHolder)
    : settings (&settingsHolder)
{
    setInterceptsMouseClicks (false, true);
    setTitle ("Zoom");
    setFocusContainerType (FocusContainerType::focusContainer);

    toggleButton.index = -1;
    toggleButton.pressedOpacity = 1.0f;
    toggleButton.bringToFrontOnHover = true;
    const auto icon = loadImage ("zoom");
    toggleButton.setImages (icon, icon, icon, {});
    toggleButton.setTitle ("Zoom");
    toggleButton.setDescription ("Choose the size of the window");
    toggleButton.onClick = [this] { open(); };
    addAndMakeVisible (toggleButton);

    zoomChoices.setValue (0.0f);
    zoomChoices.vertical = true;
    zoomChoices.mode = RadioButtons::evenEnds;
    zoomChoices.setTitle ("Zoom");

    initZoomSettings();
}

OVSettingsPopup::~OVSettingsPopup()
{
    // The window can go while the list is open: leave the modal state first.
    if (isCurrentlyModal (false))
        exitModalState (0);
}

void OVSettingsPopup::initZoomSettings()
{
    refreshChoices();
    zoomChoices.onChange = [this] (int index) { zoomChosen (index); };
}

juce::Point<int> OVSettingsPopup::getWindowUnits() const
{
    // Fixed units, not the window's present size: right after a change of the scale the
    // window briefly has the units of the old size at the new scale.
    const auto units = (windowUnits + CorvaneSettings::windowFrameForProcess()).toFloat() * desktopScale;
    return { (int) std::ceil (units.x), (int) std::ceil (units.y) };
}

int OVSettingsPopup::getLargestFittingPercent() const
{
    return CorvaneSettings::largestFittingPercent (getWindowUnits(), CorvaneSettings::usableAreaFor (getTopLevelComponent()));
}

void OVSettingsPopup::refreshChoices()
{
    const auto fitting = CorvaneSettings::fittingPercentages (getWindowUnits(), CorvaneSettings::usableAreaFor (getTopLevelComponent()));

    if ((size_t) zoomChoices.getNumButtons() != fitting.size())
    {
        zoomChoices.removeAllButtons();
        for (int percent : fitting)
            zoomChoices.addButton (new TextRadioButton (juce::String (percent) + "%"), choiceWidth, choiceHeight, 0);
    }

    const int z = CorvaneSettings::fittedZoomPercent (CorvaneSettings::storedZoomPercent (settings->settingsFile), fitting.back());
    zoomChoices.setValue (zoomChoices.valueForIndex (CorvaneSettings::choiceIndexForPercent (z)));
    layOutChoices();
}

void OVSettingsPopup::layOutChoices()
{
    // The open list covers the icon: the pop-up is as large as the list, no larger.
    zoomChoices.fitAt (0, 0);
    setSize (zoomChoices.getWidth(), zoomChoices.getHeight());
}

void OVSettingsPopup::zoomChosen (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) CorvaneSettings::zoomPercentages.size()))
        return;

    const int z = CorvaneSettings::zoomPercentages[(size_t) index];
    // A failed save (say an unwritable folder) is not reported; the size still applies.
    (void) CorvaneSettings::storeZoomPercent (settings->settingsFile, z);
    close();
    if (onZoomChosen)
        onZoomChosen (z);
}

void OVSettingsPopup::open()
{
    if (isOpen())
        return;

    // Opened from the keyboard, the list takes the focus on its selected size.
    const bool fromKeyboard = toggleButton.hasKeyboardFocus (false);
    refreshChoices();
    zoomChoices.clearKeyFocus();

    addAndMakeVisible (zoomChoices);
    toggleButton.setVisible (false);
    repaint();
    // Keyboard focus only moves into the list when it was opened from the keyboard (and
    // is on screen): a mouse user gets no focus ring. Escape reaches the modal pop-up
    // either way.
    const bool takeFocus = fromKeyboard && isShowing();
    enterModalState (takeFocus, nullptr, false);
    if (auto* selected = zoomChoices.getButton (zoomChoices.getSelectedIndex()))
        if (takeFocus)
            selected->grabKeyboardFocus();
}

void OVSettingsPopup::close()
{
    // a keyboard user goes back to the icon
    const bool hadFocus = zoomChoices.hasKeyboardFocus (true);

    if (isCurrentlyModal (false))
        exitModalState (0);
    removeChildComponent (&zoomChoices);
    toggleButton.setVisible (true);
    if (hadFocus && toggleButton.isShowing())
        toggleButton.grabKeyboardFocus();
    repaint();
}

void OVSettingsPopup::inputAttemptWhenModal()
{
    close();
}

bool OVSettingsPopup::keyPressed (const juce::KeyPress& key)
{
    if (isOpen() && key.isKeyCode (juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }
    // the desktop's key for a context menu, on the icon: the playing menu
    if (! isOpen() && key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && onMenuRequested)
    {
        onMenuRequested();
        return true;
    }
    // a list opened with the mouse has no focus inside: the arrows, Home and End bring it in
    return isOpen() && zoomChoices.keyPressed (key);
}

void OVSettingsPopup::paint (juce::Graphics& g)
{
    if (isOpen())
        g.fillAll (juce::Colour (0xFF000000));
}

void OVSettingsPopup::resized()
{
    toggleButton.setBounds (0, 0, iconSize, iconSize);
}

} // namespace corvane
