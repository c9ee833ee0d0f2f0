#pragma once

#include "RadioButton.h"
#include "RadioButtons.h"

#include <functional>

namespace corvane
{

class CorvaneAudioProcessor;

/** The zoom choice in the window's top-left corner: a 16 x 16 icon that opens a modal
    list of the sizes "75%" to "200%" at which the window fits its screen. Choosing one
    stores it under "Zoom" in the processor's settings file, saves the file at once, has
    the window resize itself (onZoomChosen) and closes the list; a click outside the open list (or Escape)
    closes it without a change.

    Built complete: the window only places it at (7, 7) and adds it (its size, that of
    the list, 80 x 156 with all six sizes, is set here). Only the icon takes clicks while
    the list is closed. */
class OVSettingsPopup : public juce::Component
{
public:
    explicit OVSettingsPopup (CorvaneAudioProcessor& settingsHolder);
    ~OVSettingsPopup() override;

    /** Offers the sizes at which the window fits its screen (at least the smallest),
        selecting the stored size or, when it does not fit, the largest that does. The
        window is the face (windowUnits) with the frame the process puts around it
        (CorvaneSettings::windowFrameForProcess). Runs when built and every time the
        list opens. */
    void refreshChoices();
    /** The size at 100 % of the window the pop-up belongs to, on this desktop's scale. */
    juce::Point<int> getWindowUnits() const;
    /** The largest offered size at which that window fits its screen. */
    int getLargestFittingPercent() const;

    /** The face's size at 100 %. */
    juce::Point<int> windowUnits { 1024, 335 };
    /** How much larger than its units the desktop draws the window at 100 %. */
    float desktopScale = 1.0f;
    /** Told the size chosen (after it is stored): the window resizes itself. */
    std::function<void (int percent)> onZoomChosen;
    /** Shift+F10 on the icon (the list closed): the window opens its playing menu. */
    std::function<void()> onMenuRequested;

    void open();
    void close();
    bool isOpen() const { return zoomChoices.getParentComponent() == this; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void inputAttemptWhenModal() override;
    bool keyPressed (const juce::KeyPress&) override;

    ImageRadioButton& getToggleButton() noexcept { return toggleButton; }
    RadioButtons& getZoomChoices() noexcept { return zoomChoices; }

    static constexpr int iconSize = 16;
    static constexpr int choiceWidth = 80;
    static constexpr int choiceHeight = 26;

private:
    /** Fills the list from the settings file and installs the zoom handler. */
    void initZoomSettings();
    void layOutChoices();
    void zoomChosen (int index);

    ImageRadioButton toggleButton;
    CorvaneAudioProcessor* settings;
    RadioButtons zoomChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVSettingsPopup)
};

} // namespace corvane
