#pragma once

#include "RadioButton.h"
#include "RadioButtons.h"

namespace corvane
{

class CorvaneAudioProcessor;

/** The zoom choice in the window's top-left corner: a 16 x 16 icon that opens a modal
    list of six sizes, "75%" to "200%". Choosing one stores it under "Zoom" in the
    processor's settings file, saves the file at once, applies the scale to the whole
    user interface and closes the list; a click outside the open list (or Escape)
    closes it without a change.

    Built complete: the window only places it at (7, 7) and adds it (its size, 80 x 182,
    is set here). Only the icon takes clicks while the list is closed. */
class OVSettingsPopup : public juce::Component
{
public:
    explicit OVSettingsPopup (CorvaneAudioProcessor& settingsHolder);
    ~OVSettingsPopup() override;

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
    void zoomChosen (int index);

    ImageRadioButton toggleButton;
    CorvaneAudioProcessor* settings;
    RadioButtons zoomChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVSettingsPopup)
};

} // namespace corvane
