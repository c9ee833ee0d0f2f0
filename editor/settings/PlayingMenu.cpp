/*
 * Builds the playing-and-tuning pop-up menu from the present PlayingSettings, turns a chosen item
 * id back into a change of those settings, loads Scala scale and keyboard-map files into the
 * tuning, and draws the small keyboard button that opens the menu. build ticks the present value
 * in each submenu. perform and loadFile copy the processor's settings, change one part and hand
 * the copy back with setPlayingSettings. The returned Told says whether to show a failure, a
 * confirmation or nothing. A submenu's item ids are its first id plus the index of the choice, so
 * the value tables here and the ranges tested in perform must stay in step.
 */
#include "PlayingMenu.h"

#include "plugin/CorvaneAudioProcessor.h"

namespace corvane
{

namespace
{
    // Formats with fixed decimals, then strips trailing zeros and a dangling point: 440.0 at 2
    // decimals gives "440.00", then "440.", then "440"; 2.5 gives "2.50", then "2.5". Callers
    // always pass at least one decimal.
    juce::String trimmedNumber (double value, int decimals)
    {
        return juce::String (value, decimals).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** A submenu of choices, the one equal to the present value ticked. */
    template <typename T, typename Text>
    juce::PopupMenu choices (int firstId, const juce::Array<T>& values, double present, Text text)
    {
        juce::PopupMenu menu;
        // The present value is compared as a double within a small tolerance, not by exact
        // equality, because several settings are stored as floats.
        for (int i = 0; i < values.size(); ++i)
            menu.addItem (firstId + i, text (values[i]), true, std::abs ((double) values[i] - present) < 1.0e-6);
        return menu;
    }
} // namespace

// Each value's position in the table is the offset of its item id, so perform reads back the same
// entry that build offered.
const juce::Array<double>& PlayingMenu::a4Frequencies()
{
    static const juce::Array<double> values { 415.0, 430.0, 432.0, 435.0, 438.0, 440.0, 441.0, 442.0, 443.0, 444.0, 445.0, 446.0, 466.0 };
    return values;
}

const juce::Array<int>& PlayingMenu::vibratoDepths()
{
    static const juce::Array<int> values { 0, 10, 15, 20, 25, 30, 40, 50, 60, 75, 100 };
    return values;
}

const juce::Array<int>& PlayingMenu::velocityPercents()
{
    static const juce::Array<int> values { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 };
    return values;
}

juce::String PlayingMenu::semitonesText (float semitones)
{
    // 1 gives "1 semitone"; 0 and 2 give "0 semitones" and "2 semitones".
    return trimmedNumber (semitones, 2) + (semitones == 1.0f ? " semitone" : " semitones");
}

juce::String PlayingMenu::centsText (float cents)
{
    // Zero or less reads "off"; 12.5 gives "12.5 cents".
    return cents <= 0.0f ? juce::String ("off") : trimmedNumber (cents, 1) + " cents";
}

juce::String PlayingMenu::percentText (float fraction)
{
    // Takes a fraction: 0.35 gives "35 %"; 0 reads "off".
    return fraction <= 0.0f ? juce::String ("off") : trimmedNumber (fraction * 100.0, 1) + " %";
}

juce::String PlayingMenu::hertzText (double hz)
{
    // 440.0 gives "440 Hz"; 432.5 gives "432.5 Hz".
    return trimmedNumber (hz, 2) + " Hz";
}

juce::PopupMenu PlayingMenu::build (const PlayingSettings& s)
{
    juce::PopupMenu menu;
    const auto& tuning = s.tuning;
    const bool hasScale = tuning.getScaleText().isNotEmpty();
    const bool hasMap = tuning.getMapText().isNotEmpty();

    menu.addSectionHeader ("Tuning: " + tuning.getDisplayName());
    menu.addItem (loadScale, "Load scale...");
    // A keyboard map lays a scale over the keys, so the item stays disabled until a scale is
    // loaded, matching the check in loadFile.
    menu.addItem (loadMap, hasScale ? "Load keyboard map..." : "Load keyboard map... (after a scale)", hasScale);
    if (hasMap)
        menu.addItem (forgetMap, "Forget the keyboard map");

    // with a map, the map's own reference key and frequency tune the keys
    const auto a4Text = "A4 = " + hertzText (tuning.getReferenceHz());
    // With a map loaded, the A4 line is shown disabled and cannot be chosen, since the map carries
    // its own reference.
    if (hasMap)
        menu.addItem (0x50FF, a4Text + " (the keyboard map sets its own)", false);
    else
        menu.addSubMenu (a4Text, choices (a4Choices, a4Frequencies(), tuning.getReferenceHz(),
                                          [] (double hz) { return "A4 = " + hertzText (hz); }));
    menu.addItem (standardTuning, "Standard tuning (12-TET, A4 = 440 Hz)", true, tuning.isStandard());

    menu.addSeparator();
    // Whole-semitone bends from 0 to maxBendSemitones inclusive; perform uses the same count
    // (maxBendSemitones + 1) to decode the ids.
    juce::Array<int> bends;
    for (int i = 0; i <= (int) PlayingSettings::maxBendSemitones; ++i)
        bends.add (i);
    const auto bendText = [] (int n) { return semitonesText ((float) n); };
    menu.addSubMenu ("Bend up: " + semitonesText (s.bendUpSemitones), choices (bendUpChoices, bends, s.bendUpSemitones, bendText));
    menu.addSubMenu ("Bend down: " + semitonesText (s.bendDownSemitones), choices (bendDownChoices, bends, s.bendDownSemitones, bendText));
    const auto depthText = [] (int cents) { return centsText ((float) cents); };
    menu.addSubMenu ("Wheel vibrato: " + centsText (s.wheelVibratoCents),
                     choices (wheelChoices, vibratoDepths(), s.wheelVibratoCents, depthText));
    menu.addSubMenu ("Aftertouch vibrato: " + centsText (s.aftertouchVibratoCents),
                     choices (aftertouchChoices, vibratoDepths(), s.aftertouchVibratoCents, depthText));
    menu.addItem (swellDarkens, "Swell pedal darkens the tone", true, s.swellDarkens);
    // Velocity is stored as a fraction from 0 to 1 but listed in whole percent, so the present
    // value is scaled by 100 before it is compared with the table.
    menu.addSubMenu ("Velocity: " + percentText (s.velocitySensitivity),
                     choices (velocityChoices, velocityPercents(), s.velocitySensitivity * 100.0,
                              [] (int percent) { return percentText ((float) percent / 100.0f); }));

    menu.addSeparator();
    menu.addItem (saveDefaults, "Save as default");
    return menu;
}

PlayingMenu::Told PlayingMenu::perform (int id, CorvaneAudioProcessor& processor)
{
    using Where = Told::Where;
    // Works on a copy: nothing reaches the processor unless the end of the function is reached.
    auto s = processor.getPlayingSettings();

    // Maps an id to its offset inside one submenu's range, or -1 outside it: with first 100 and
    // count 11, id 104 gives 4 and id 111 gives -1.
    const auto pick = [id] (int first, int count) { return id >= first && id < first + count ? id - first : -1; };
    const int bendCount = (int) PlayingSettings::maxBendSemitones + 1;

    // Saving the defaults changes no setting and returns before setPlayingSettings.
    if (id == saveDefaults)
    {
        if (! processor.savePlayingDefaults())
            return { Where::failure, "Could not save the playing settings as the defaults: the settings file cannot be written." };
        return { Where::confirmation, "Saved the playing settings and the tuning (" + s.tuning.getDisplayName()
                                          + ") as the defaults for new instances." };
    }
    if (id == standardTuning)
        s.tuning = KeyboardTuning();
    else if (id == forgetMap)
    {
        // Forgetting a map without a scale has nothing to rebuild, so nothing changes.
        if (s.tuning.getScaleText().isEmpty())
            return {};
        // Rebuilds the tuning from the scale alone, passing an empty map text and name and keeping
        // the reference frequency; a failure returns before anything is applied.
        const auto result = KeyboardTuning::fromScala (s.tuning.getScaleText(), s.tuning.getScaleName(), {}, {},
                                                       s.tuning.getReferenceHz(), s.tuning);
        if (result.failed())
            return { Where::failure, result.getErrorMessage() };
    }
    else if (id == swellDarkens)
        s.swellDarkens = ! s.swellDarkens;
    else if (const int i = pick (a4Choices, a4Frequencies().size()); i >= 0)
    {
        const double hz = a4Frequencies()[i];
        // Without a scale, the new A4 simply gives equal temperament at that frequency; with a
        // scale, the scale and map are rebuilt around it.
        if (s.tuning.getScaleText().isEmpty())
            s.tuning = KeyboardTuning::equalTemperament (hz);
        else if (const auto result = KeyboardTuning::fromScala (s.tuning.getScaleText(), s.tuning.getScaleName(),
                                                                s.tuning.getMapText(), s.tuning.getMapName(), hz, s.tuning);
                 result.failed())
            return { Where::failure, result.getErrorMessage() };
    }
    else if (const int up = pick (bendUpChoices, bendCount); up >= 0)
        s.bendUpSemitones = (float) up;
    else if (const int down = pick (bendDownChoices, bendCount); down >= 0)
        s.bendDownSemitones = (float) down;
    else if (const int wheel = pick (wheelChoices, vibratoDepths().size()); wheel >= 0)
        s.wheelVibratoCents = (float) vibratoDepths()[wheel];
    else if (const int touch = pick (aftertouchChoices, vibratoDepths().size()); touch >= 0)
        s.aftertouchVibratoCents = (float) vibratoDepths()[touch];
    else if (const int velocity = pick (velocityChoices, velocityPercents().size()); velocity >= 0)
        s.velocitySensitivity = (float) velocityPercents()[velocity] / 100.0f;
    else
        return {};

    // The only path that applies a change; unknown ids and failures leave the settings untouched.
    processor.setPlayingSettings (s);
    return {};
}

PlayingMenu::Told PlayingMenu::loadFile (CorvaneAudioProcessor& processor, const juce::File& file, bool isKeyboardMap)
{
    using Where = Told::Where;
    const auto kind = juce::String (isKeyboardMap ? "keyboard map" : "scale");
    const auto name = file.getFileName();

    // The checks run cheapest first, and every message names the kind of file and its file name.
    if (isKeyboardMap && processor.getPlayingSettings().tuning.getScaleText().isEmpty())
        return { Where::failure, "Load a scale first: a keyboard map lays a scale's notes over the keys." };

    if (! file.existsAsFile())
        return { Where::failure, "Could not load the " + kind + " \"" + name + "\": the file does not exist." };
    // The size is checked before the whole file is read into memory.
    if (file.getSize() > largestFileBytes)
        return { Where::failure, "Could not load the " + kind + " \"" + name + "\": at "
                                     + juce::File::descriptionOfSizeInBytes (file.getSize()) + " it is far too large to be a Scala file." };

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return { Where::failure, "Could not load the " + kind + " \"" + name + "\": the file cannot be read ("
                                     + in.getStatus().getErrorMessage() + ")." };
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);
    juce::String text;
    // Bytes that do not decode as text are rejected before any parsing.
    if (! KeyboardTuning::textFromBytes (bytes.getData(), bytes.getSize(), text))
        return { Where::failure, "Could not load the " + kind + " \"" + name + "\": it is not a text file." };

    auto s = processor.getPlayingSettings();
    const auto& t = s.tuning;
    KeyboardTuning tuning;
    // A new map keeps the present scale, and a new scale keeps the present map. Both keep the
    // reference frequency, and both build into a fresh object so a failure leaves s.tuning as it
    // was.
    const auto result = isKeyboardMap
        ? KeyboardTuning::fromScala (t.getScaleText(), t.getScaleName(), text, name, t.getReferenceHz(), tuning)
        : KeyboardTuning::fromScala (text, name, t.getMapText(), t.getMapName(), t.getReferenceHz(), tuning);
    if (result.failed())
        return { Where::failure, "Could not load the " + kind + ". " + result.getErrorMessage() + "." };

    s.tuning = tuning;
    processor.setPlayingSettings (s);
    return { Where::confirmation, "Tuning: " + tuning.getDisplayName() };
}

//==============================================================================
PlayingMenuButton::PlayingMenuButton()
{
    setTitle ("Playing and tuning");
    setDescription ("Pitch bend, vibrato, swell, velocity and the tuning (Scala files)");
    // Not a Tab stop: the button acts only through clicks and its accessibility action.
    setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
}

void PlayingMenuButton::paint (juce::Graphics& g)
{
    // a keyboard of three white keys and two black ones, in the zoom icon's grey
    const auto area = getLocalBounds().toFloat().reduced (1.5f, 3.5f);
    // Darker when hovered; setRepaintsOnMouseActivity in the constructor makes the hover change
    // repaint.
    const auto colour = juce::Colour (isMouseOver() ? 0xFF101418 : 0xFF3C4046);
    g.setColour (colour);
    g.drawRect (area, 1.0f);
    // Splits the outline into three white keys with 1-pixel dividers at the thirds, then draws two
    // 3.5-pixel black keys centred on those dividers, 55 % as tall as the keys.
    const float keyWidth = area.getWidth() / 3.0f;
    for (int i = 1; i < 3; ++i)
        g.fillRect (area.getX() + keyWidth * (float) i - 0.5f, area.getY(), 1.0f, area.getHeight());
    for (int i = 1; i < 3; ++i)
        g.fillRect (area.getX() + keyWidth * (float) i - 1.75f, area.getY(), 3.5f, area.getHeight() * 0.55f);
}

void PlayingMenuButton::mouseUp (const juce::MouseEvent& e)
{
    // Opens only when the mouse is released inside the button, so dragging off before release
    // cancels.
    if (getLocalBounds().contains (e.getPosition()) && onOpen)
        onOpen();
}

std::unique_ptr<juce::AccessibilityHandler> PlayingMenuButton::createAccessibilityHandler()
{
    // The accessibility press does what a click does, so assistive tools can open the menu.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { if (onOpen) onOpen(); }));
}

} // namespace corvane
