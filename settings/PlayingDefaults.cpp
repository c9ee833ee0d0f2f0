/*
 * Converts playing settings to and from named text fields and carries those fields between memory
 * and the settings file. toFields writes every field as text that reads back to the same number.
 * fromFields starts from a fallback and replaces a field only when it parses and lies in its
 * range, naming each refused one in dropped; the tuning is rebuilt as a whole. read and store
 * first reload the file unless it has unsaved changes, then map each field to its prefixed key, so
 * that values other instances saved survive.
 */
#include "PlayingDefaults.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace corvane
{

namespace
{
    const char* const bendUpField = "BendUp";
    const char* const bendDownField = "BendDown";
    const char* const wheelField = "WheelVibrato";
    const char* const aftertouchField = "AftertouchVibrato";
    const char* const swellField = "SwellDarkens";
    const char* const velocityField = "Velocity";
    const char* const a4Field = "TuningA4";
    const char* const scaleField = "TuningScale";
    const char* const scaleNameField = "TuningScaleName";
    const char* const mapField = "TuningMap";
    const char* const mapNameField = "TuningMapName";

    // The fields read and store walk through; a field not listed here is neither read from nor
    // written to the file.
    const char* const allFields[] = { bendUpField, bendDownField, wheelField, aftertouchField, swellField, velocityField,
                                      a4Field, scaleField, scaleNameField, mapField, mapNameField };

    /** Enough digits that the number reads back as the same float or double, with a
        point whatever the host's locale. */
    juce::String exactText (double value, int digits)
    {
        std::ostringstream out;
        // The classic locale keeps the decimal separator a point, as readNumber expects. Nine
        // significant digits bring a float back exactly, and seventeen a double.
        out.imbue (std::locale::classic());
        out.precision (digits);
        out << value;
        return out.str();
    }

    bool readNumber (const juce::String& text, double lowest, double highest, double& value)
    {
        const auto t = text.trim();
        // Refuses anything but digits, point, signs and exponent letters, and text with no digit
        // at all such as "-" or "e"; "1e3" passes and reads as 1000 before the range check.
        if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! t.containsAnyOf ("0123456789"))
            return false;
        value = t.getDoubleValue();
        return std::isfinite (value) && value >= lowest && value <= highest;
    }

    struct FieldReader
    {
        const juce::StringPairArray& fields;
        juce::StringArray& dropped;

        bool has (const char* name) const { return fields.containsKey (name); }

        template <typename T>
        void number (const char* name, const char* what, double lowest, double highest, T& target)
        {
            if (! has (name))
                return;
            double v = 0.0;
            // On failure target keeps the fallback's value, and the field's text, cut to 40
            // characters, is named in dropped.
            if (readNumber (fields[name], lowest, highest, v))
                target = (T) v;
            else
                dropped.add (juce::String (what) + " \"" + fields[name].substring (0, 40) + "\"");
        }
    };
} // namespace

juce::StringPairArray PlayingDefaults::toFields (const PlayingSettings& s)
{
    juce::StringPairArray fields;
    fields.set (bendUpField, exactText (s.bendUpSemitones, 9));
    fields.set (bendDownField, exactText (s.bendDownSemitones, 9));
    fields.set (wheelField, exactText (s.wheelVibratoCents, 9));
    fields.set (aftertouchField, exactText (s.aftertouchVibratoCents, 9));
    // Written as 0 or 1, the only two texts fromFields takes back.
    fields.set (swellField, s.swellDarkens ? "1" : "0");
    fields.set (velocityField, exactText (s.velocitySensitivity, 9));
    fields.set (a4Field, exactText (s.tuning.getReferenceHz(), 17));
    fields.set (scaleField, s.tuning.getScaleText());
    fields.set (scaleNameField, s.tuning.getScaleName());
    fields.set (mapField, s.tuning.getMapText());
    fields.set (mapNameField, s.tuning.getMapName());
    return fields;
}

PlayingDefaults::Read PlayingDefaults::fromFields (const juce::StringPairArray& fields, const PlayingSettings& fallback)
{
    // The settings begin as a copy of the fallback, so any field that is missing or refused below
    // keeps the fallback's value.
    Read read { fallback, {} };
    auto& s = read.settings;
    FieldReader f { fields, read.dropped };

    const double maxBend = PlayingSettings::maxBendSemitones;
    const double maxVibrato = PlayingSettings::maxVibratoCents;
    f.number (bendUpField, "the bend up", 0.0, maxBend, s.bendUpSemitones);
    f.number (bendDownField, "the bend down", 0.0, maxBend, s.bendDownSemitones);
    f.number (wheelField, "the wheel's vibrato", 0.0, maxVibrato, s.wheelVibratoCents);
    f.number (aftertouchField, "the aftertouch vibrato", 0.0, maxVibrato, s.aftertouchVibratoCents);
    f.number (velocityField, "the velocity", 0.0, 1.0, s.velocitySensitivity);

    if (f.has (swellField))
    {
        const auto swell = fields[swellField].trim();
        if (swell == "0" || swell == "1")
            s.swellDarkens = swell == "1";
        else
            read.dropped.add ("the swell's darkening \"" + swell.substring (0, 40) + "\"");
    }

    // The tuning as a whole: its reference and its files, or the fallback's tuning.
    const bool hasTuning = f.has (a4Field) || f.has (scaleField) || f.has (mapField);
    // With none of A4, scale or map present, the fallback's tuning stays; the two name fields
    // alone do not count.
    if (! hasTuning)
        return read;

    // A4 starts at the fallback's reference, so a scale without a TuningA4 field keeps the
    // fallback's pitch.
    double a4 = fallback.tuning.getReferenceHz();
    f.number (a4Field, "the tuning's A4", KeyboardTuning::lowestReferenceHz, KeyboardTuning::highestReferenceHz, a4);

    const auto scale = fields[scaleField];
    // An empty or absent scale means equal temperament at a4, even if a map is given: a TuningA4
    // of "432" alone gives equal temperament at 432 Hz.
    if (scale.isEmpty())
    {
        s.tuning = KeyboardTuning::equalTemperament (a4);
        return read;
    }

    // Scale, map, both names and a4 go in together, and a failure is named in dropped with
    // fromScala's own message.
    const auto result = KeyboardTuning::fromScala (scale, fields[scaleNameField], fields[mapField],
                                                   fields[mapNameField], a4, s.tuning);
    if (result.failed())
        read.dropped.add ("the tuning (" + result.getErrorMessage() + ")");
    return read;
}

PlayingDefaults::Read PlayingDefaults::read (juce::PropertiesFile& file)
{
    // Reloading picks up what another instance saved; a copy with unsaved changes skips the reload
    // so that those changes are not lost.
    if (! file.needsToBeSaved())
        (void) file.reload();

    juce::StringPairArray fields;
    for (const auto* name : allFields)
    {
        // The field "BendUp", for example, is kept under "PlayingBendUp".
        const auto key = juce::String (keyPrefix) + name;
        if (file.containsKey (key))
            fields.set (name, file.getValue (key));
    }
    // The built-in defaults act as the fallback, so any key that is absent or refused plays its
    // default.
    return fromFields (fields, PlayingSettings {});
}

bool PlayingDefaults::store (juce::PropertiesFile& file, const PlayingSettings& settings)
{
    // as CorvaneSettings::storeValue: the file as it is on disk, then this one change
    if (! file.needsToBeSaved())
        (void) file.reload();

    const auto fields = toFields (settings);
    for (const auto* name : allFields)
    {
        const auto key = juce::String (keyPrefix) + name;
        // Empty fields, such as an unnamed or absent map, remove their key, so an older value
        // cannot linger and be read back later.
        if (fields[name].isEmpty())
            file.removeValue (key);
        else
            file.setValue (key, fields[name]);
    }
    // One save after all the keys are set writes the whole change at once.
    return file.save();
}

} // namespace corvane
