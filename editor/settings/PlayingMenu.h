#pragma once

#include "synth/PlayingSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane
{

class CorvaneAudioProcessor;

/** The menu of how Corvane answers the player and which tuning it plays: the tuning's
    name, "Load scale...", "Load keyboard map...", "A4 = 440 Hz" and "Standard tuning";
    the bend ranges, the vibrato depths of the wheel and of aftertouch, the swell's
    darkening and the velocity sensitivity, each in a musician's units with the present
    value ticked; and "Save as default", which new instances start from. */
struct PlayingMenu
{
    enum ItemId : int
    {
        loadScale = 0x5000,
        loadMap,
        forgetMap,
        standardTuning,
        swellDarkens,
        saveDefaults,
        // the choices of a submenu: the first item's id plus the choice's place in its list
        a4Choices = 0x5100,
        bendUpChoices = 0x5200,
        bendDownChoices = 0x5300,
        wheelChoices = 0x5400,
        aftertouchChoices = 0x5500,
        velocityChoices = 0x5600,
        lastItem = 0x56FF
    };

    static bool isItem (int id) noexcept { return id >= loadScale && id <= lastItem; }

    /** The frequencies offered for A4 (Hz), the vibrato depths (cents) and velocity
        sensitivities (%). Bends go from 0 to 24 semitones in whole steps. */
    static const juce::Array<double>& a4Frequencies();
    static const juce::Array<int>& vibratoDepths();
    static const juce::Array<int>& velocityPercents();

    static juce::PopupMenu build (const PlayingSettings&);

    /** What an item (or a file) has to tell the musician. */
    struct Told
    {
        enum class Where { nothing, confirmation, failure };
        Where where = Where::nothing;
        juce::String text;
    };

    /** Carries out an item other than the two that ask for a file. */
    static Told perform (int id, CorvaneAudioProcessor&);

    /** Loads a scale (.scl) or a keyboard map (.kbm) into the processor's tuning; a file
        that cannot be read or used changes nothing and says why. */
    static Told loadFile (CorvaneAudioProcessor&, const juce::File&, bool isKeyboardMap);

    /** "2 semitones", "50 cents", "off", "40 %", "442 Hz" */
    static juce::String semitonesText (float);
    static juce::String centsText (float);
    static juce::String percentText (float fraction);
    static juce::String hertzText (double);

    /** Larger files are no scale or map (Scala's largest are a few kilobytes). */
    static constexpr juce::int64 largestFileBytes = 1 << 20;
};

/** The icon that opens the playing menu, under the zoom icon: a small keyboard drawn in
    the zoom icon's grey. A click opens the menu; from the keys, Shift+F10 on the zoom
    icon does (this icon is no stop of its own on the way round the window). */
class PlayingMenuButton : public juce::Component
{
public:
    PlayingMenuButton();

    std::function<void()> onOpen;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int iconSize = 16;
};

} // namespace corvane
