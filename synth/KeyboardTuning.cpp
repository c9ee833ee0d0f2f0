/*
 * Builds a frequency table for every key, either in equal temperament from an A4 reference or from
 * the text of a Scala scale (.scl) and an optional keyboard map (.kbm). fromScala first reads the
 * scale into cents per degree. It then reads the map, or falls back to a linear map with middle
 * key 60, reference key 69 and the clamped A4 as the reference frequency. It finds the reference
 * key's cents and tunes every other key relative to it; a key that is unmapped, outside the map's
 * range or outside 1e-3 ... 1e5 Hz gets 0. Parse errors come back as juce::Result messages that
 * name the file and the line. The source texts and names are kept with the table, so display names
 * and equality reflect them.
 */
#include "KeyboardTuning.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace corvane
{

KeyboardTuning::KeyboardTuning()
{
    // The table is never left unfilled: a default-built tuning is already equal temperament at the
    // default reference.
    fillEqualTemperament (defaultReferenceHz);
}

void KeyboardTuning::fillEqualTemperament (double a4Hz)
{
    // The reference is clamped first, so key 69 sounds exactly at referenceHz; key 81 sounds at
    // twice it and key 57 at half.
    referenceHz = juce::jlimit (lowestReferenceHz, highestReferenceHz, a4Hz);
    for (int key = 0; key < numKeys; ++key)
        frequencies[(size_t) key] = referenceHz * std::pow (2.0, (key - 69) / 12.0);
}

KeyboardTuning KeyboardTuning::equalTemperament (double a4Hz)
{
    // Built with the default reference, then refilled from the requested A4.
    KeyboardTuning t;
    t.fillEqualTemperament (a4Hz);
    return t;
}

namespace
{
    // The largest whole number a ratio's numerator or denominator may be, as Scala's own
    // files keep them (32-bit signed integers).
    constexpr juce::int64 largestRatioPart = 2147483647;
    // A pitch more than this far from the unison is no scale's degree but a typing slip.
    constexpr double largestPitchCents = 19200.0; // sixteen octaves
    // Caps on the counts a file announces, so a bad header cannot make the reader expect an
    // unbounded number of lines.
    constexpr int largestNoteCount = 4096;
    constexpr int largestMapSize = 4096;
    // Keys whose pitch falls outside this come out silent rather than as a frequency no
    // oscillator can play.
    constexpr double lowestKeyHz = 1.0e-3;
    // Any key whose computed frequency lands outside this range is stored as 0.
    constexpr double highestKeyHz = 1.0e5;

    /** The lines of a file, numbered from 1, with its comments ('!' at the start) passed
        over; a file's text may end its lines in any of the usual ways. */
    class LineReader
    {
    public:
        // Only one trailing empty line is dropped; any blank lines before it stay and are skipped
        // later as blanks.
        LineReader (const juce::String& text, juce::String fileDescription)
            : lines (juce::StringArray::fromLines (text)), description (std::move (fileDescription))
        {
            // a final line break leaves no line of its own
            if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
                lines.remove (lines.size() - 1);
        }

        /** The next line that is not a comment (blank lines too when skipBlank). */
        bool next (bool skipBlank, juce::String& line, int& lineNumber)
        {
            // index counts every line, comments included, so after the increment it is the 1-based
            // file line number that error messages report.
            while (index < lines.size())
            {
                const auto& candidate = lines[index++];
                if (candidate.startsWithChar ('!'))
                    continue;
                // The description line is read with skipBlank false, so an empty description still
                // counts as that line.
                if (skipBlank && candidate.trim().isEmpty())
                    continue;
                line = candidate;
                lineNumber = index;
                return true;
            }
            return false;
        }

        // A value of 1 means the text has no lines at all.
        int lineAfterLast() const noexcept { return lines.size() + 1; }

        juce::Result failAt (int lineNumber, const juce::String& what) const
        {
            return juce::Result::fail ("Line " + juce::String (lineNumber) + " of " + description + ": " + what);
        }

        juce::Result endsEarly (const juce::String& missing) const
        {
            return juce::Result::fail (juce::String (description).substring (0, 1).toUpperCase()
                                       + description.substring (1) + " ends at line " + juce::String (lines.size())
                                       + " without " + missing);
        }

        const juce::String& getDescription() const noexcept { return description; }

    private:
        juce::StringArray lines;
        juce::String description;
        int index = 0;
    };

    juce::String firstWord (const juce::String& line)
    {
        // Only the first word counts, so text after a pitch or a number on the same line is
        // ignored.
        return line.trimStart().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
    }

    juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

    bool allDigits (const juce::String& s)
    {
        // An empty string is not digits, so a lone sign or an empty word fails.
        return s.isNotEmpty() && s.containsOnly ("0123456789");
    }

    /** A whole number written as digits with an optional sign, within limits. */
    bool readWholeNumber (const juce::String& word, juce::int64 lowest, juce::int64 highest, juce::int64& value)
    {
        auto digits = word;
        bool negative = false;
        if (digits.startsWithChar ('-') || digits.startsWithChar ('+'))
        {
            negative = digits.startsWithChar ('-');
            digits = digits.substring (1);
        }
        // The 12-digit cap keeps getLargeIntValue well inside int64 before the range check.
        if (! allDigits (digits) || digits.length() > 12)
            return false;
        value = (negative ? -1 : 1) * digits.getLargeIntValue();
        return value >= lowest && value <= highest;
    }

    /** A pitch line's value in cents, or a message naming what is wrong with it. */
    juce::Result readPitch (const juce::String& line, double& cents)
    {
        const auto word = firstWord (line);
        if (word.isEmpty())
            return juce::Result::fail ("the pitch is missing");

        // A dot means cents and anything else means a ratio: "700.0" gives 700 cents, "3/2" gives
        // 1200 * log2(1.5) ≈ 701.955, and a bare "2" gives 1200.
        if (word.containsChar ('.'))
        {
            auto body = word.startsWithChar ('-') || word.startsWithChar ('+') ? word.substring (1) : word;
            // The part after the sign may hold digits and at most one dot, but not the dot alone.
            if (! body.containsOnly ("0123456789.") || body.indexOfChar ('.') != body.lastIndexOfChar ('.')
                || body == ".")
                return juce::Result::fail (quoted (word) + " is neither a ratio nor cents");
            cents = word.getDoubleValue();
        }
        else
        {
            const auto numeratorText = word.upToFirstOccurrenceOf ("/", false, false);
            const bool hasDenominator = word.containsChar ('/');
            const auto denominatorText = word.fromFirstOccurrenceOf ("/", false, false);
            // Checked before the digit test so that a minus sign gets its own message.
            if (numeratorText.startsWithChar ('-') || denominatorText.startsWithChar ('-'))
                return juce::Result::fail (quoted (word) + " is a negative ratio");
            if (! allDigits (numeratorText) || (hasDenominator && ! allDigits (denominatorText)))
                return juce::Result::fail (quoted (word) + " is neither a ratio nor cents");
            // The 10-digit cap comes before the value comparison, so getLargeIntValue never sees
            // an overlong number.
            if (numeratorText.length() > 10 || denominatorText.length() > 10
                || numeratorText.getLargeIntValue() > largestRatioPart
                || denominatorText.getLargeIntValue() > largestRatioPart)
                return juce::Result::fail (quoted (word) + " has a number too large for a ratio (at most "
                                           + juce::String (largestRatioPart) + ")");
            const auto numerator = (double) numeratorText.getLargeIntValue();
            const auto denominator = hasDenominator ? (double) denominatorText.getLargeIntValue() : 1.0;
            if (denominator == 0.0)
                return juce::Result::fail (quoted (word) + " divides by zero");
            // A zero numerator would make log2 minus infinity.
            if (numerator == 0.0)
                return juce::Result::fail (quoted (word) + " is a ratio of zero, which no pitch has");
            cents = 1200.0 * std::log2 (numerator / denominator);
        }

        // This bound applies to cents and ratios alike, and it also catches non-finite results.
        if (! std::isfinite (cents) || std::abs (cents) > largestPitchCents)
            return juce::Result::fail (quoted (word) + " is more than sixteen octaves from the unison");
        return juce::Result::ok();
    }

    struct Scale
    {
        std::vector<double> cents; // degrees 1 ... n; degree n is the period

        /** Cents of any degree above (or below) the scale's unison. */
        double centsOf (juce::int64 degree) const
        {
            // Degrees outside 1 ... n wrap by whole periods. In a 12-note scale, degree 14 gives
            // periods 1 and step 2, so 1200-ish + cents[1]. Degree -1 gives step 11 and periods
            // -1, so cents[10] - period.
            const auto size = (juce::int64) cents.size();
            if (size == 0)
                return 0.0; // the unison alone: every degree is the unison
            auto periods = degree / size;
            auto step = degree % size;
            if (step < 0)
            {
                step += size;
                --periods;
            }
            // Step 0 is the unison of its period, which is exactly periods times the last degree.
            return (double) periods * cents.back() + (step == 0 ? 0.0 : cents[(size_t) step - 1]);
        }
    };

    juce::Result readScale (const juce::String& text, const juce::String& name, Scale& scale)
    {
        LineReader reader (text, "the scale" + (name.isNotEmpty() ? " " + quoted (name) : juce::String()));
        juce::String line;
        int lineNumber = 0;

        // Checks for an empty text before any other read, so an empty file gets its own message.
        if (reader.lineAfterLast() == 1)
            return juce::Result::fail ("The " + reader.getDescription().fromFirstOccurrenceOf ("the ", false, false)
                                       + " is empty (is it a Scala .scl file?)");

        // the description (which may be an empty line), then the count
        if (! reader.next (false, line, lineNumber))
            return reader.endsEarly ("its description and its number of notes (is it a Scala .scl file?)");
        // Blank lines are skipped between the description and the count.
        if (! reader.next (true, line, lineNumber))
            return reader.endsEarly ("its number of notes (is it a Scala .scl file?)");

        juce::int64 count = 0;
        const auto countWord = firstWord (line);
        // A count of 0 is accepted: the empty scale makes every key the unison of the reference.
        if (! readWholeNumber (countWord, 0, largestNoteCount, count))
            return reader.failAt (lineNumber, quoted (countWord) + " is not a number of notes from 0 to "
                                                  + juce::String (largestNoteCount));

        scale.cents.clear();
        for (juce::int64 i = 0; i < count; ++i)
        {
            if (! reader.next (true, line, lineNumber))
                return reader.endsEarly ("the pitch of note " + juce::String (i + 1) + " of the "
                                         + juce::String (count) + " it announces");
            double cents = 0.0;
            const auto pitch = readPitch (line, cents);
            if (pitch.failed())
                return reader.failAt (lineNumber, pitch.getErrorMessage());
            scale.cents.push_back (cents);
        }

        // Any non-blank, non-comment line left after the announced pitches is an error.
        if (reader.next (true, line, lineNumber))
            return reader.failAt (lineNumber, quoted (line.trim()) + " is more than the " + juce::String (count)
                                                  + (count == 1 ? " note" : " notes") + " the scale announces");
        return juce::Result::ok();
    }

    struct KeyboardMap
    {
        int firstKey = 0, lastKey = 127, middleKey = 60, referenceKey = 69;
        double referenceHz = 440.0;
        juce::int64 octaveDegree = 0;      // 0: the scale's period
        // Entries are looked up by position within the repeating pattern, counted from the middle
        // key.
        std::vector<juce::int64> entries;  // degree per key of the pattern, -1: unmapped; empty: linear
    };

    juce::Result readMap (const juce::String& text, const juce::String& name, KeyboardMap& map)
    {
        LineReader reader (text, "the keyboard map" + (name.isNotEmpty() ? " " + quoted (name) : juce::String()));
        juce::String line;
        int lineNumber = 0;

        struct Field
        {
            const char* what;
            juce::int64 lowest, highest;
        };
        // The five header fields, in the order a .kbm file gives them; values[0], the map size, is
        // used for the entry loop below.
        const Field fields[] = {
            { "the size of the map", 0, largestMapSize },
            { "the first key to retune", 0, 127 },
            { "the last key to retune", 0, 127 },
            { "the middle key", 0, 127 },
            { "the reference key", 0, 127 },
        };

        juce::int64 values[5] {};
        for (size_t i = 0; i < 5; ++i)
        {
            if (! reader.next (true, line, lineNumber))
                return reader.endsEarly (juce::String (fields[i].what) + " (is it a Scala .kbm file?)");
            const auto word = firstWord (line);
            if (! readWholeNumber (word, fields[i].lowest, fields[i].highest, values[i]))
                return reader.failAt (lineNumber, quoted (word) + " is not " + fields[i].what + " (a whole number from "
                                                      + juce::String (fields[i].lowest) + " to "
                                                      + juce::String (fields[i].highest) + ")");
        }
        map.firstKey = (int) values[1];
        map.lastKey = (int) values[2];
        map.middleKey = (int) values[3];
        map.referenceKey = (int) values[4];

        if (! reader.next (true, line, lineNumber))
            return reader.endsEarly ("the reference frequency");
        {
            const auto word = firstWord (line);
            // The reference frequency must be unsigned digits with at most one dot and at least
            // one digit.
            const bool numeric = word.containsOnly ("0123456789.") && word.containsAnyOf ("0123456789")
                              && word.indexOfChar ('.') == word.lastIndexOfChar ('.');
            map.referenceHz = numeric ? word.getDoubleValue() : 0.0;
            if (! numeric || map.referenceHz < 1.0 || map.referenceHz > 20000.0)
                return reader.failAt (lineNumber, quoted (word) + " is not a reference frequency from 1 to 20000 Hz");
        }

        if (! reader.next (true, line, lineNumber))
            return reader.endsEarly ("the scale degree of the formal octave");
        {
            const auto word = firstWord (line);
            // 0 is allowed here and means the scale's own period, as degreeOfKey applies it.
            if (! readWholeNumber (word, 0, 1000000, map.octaveDegree))
                return reader.failAt (lineNumber, quoted (word) + " is not a scale degree for the formal octave");
        }

        const auto size = values[0];
        map.entries.clear();
        for (juce::int64 i = 0; i < size; ++i)
        {
            if (! reader.next (true, line, lineNumber))
                return reader.endsEarly ("entry " + juce::String (i + 1) + " of the " + juce::String (size)
                                         + " its size announces");
            const auto word = firstWord (line);
            juce::int64 degree = -1;
            // "x", in either case, marks a silent key; any other word must be a degree.
            if (word.equalsIgnoreCase ("x"))
                degree = -1;
            else if (! readWholeNumber (word, 0, 1000000, degree))
                return reader.failAt (lineNumber, quoted (word) + " is neither a scale degree nor x (a silent key)");
            map.entries.push_back (degree);
        }

        // Lines beyond the announced entries are an error, as they are for the scale.
        if (reader.next (true, line, lineNumber))
            return reader.failAt (lineNumber, quoted (line.trim()) + " is more than the " + juce::String (size)
                                                  + (size == 1 ? " entry" : " entries") + " the map's size announces");
        return juce::Result::ok();
    }

    /** The scale degree a key plays, or false for a silent key. */
    bool degreeOfKey (const KeyboardMap& map, const Scale& scale, int key, double& cents)
    {
        // With no entries the map is linear: key middleKey + n plays scale degree n.
        const juce::int64 offset = key - map.middleKey;
        if (map.entries.empty())
        {
            cents = scale.centsOf (offset);
            return true;
        }

        const auto size = (juce::int64) map.entries.size();
        // This is floor division. With 12 entries, key 57 and middle key 60 give offset -3, which
        // becomes place 9 of pattern -1.
        auto patterns = offset / size;
        auto place = offset % size;
        if (place < 0)
        {
            place += size;
            --patterns;
        }
        const auto degree = map.entries[(size_t) place];
        if (degree < 0)
            return false;
        // Each repeat of the pattern moves by this degree's cents. With 0 that is the scale size,
        // so each repeat moves by one period.
        const auto octaveDegree = map.octaveDegree > 0 ? map.octaveDegree : (juce::int64) scale.cents.size();
        // Degrees above the scale size wrap through centsOf into higher periods.
        cents = scale.centsOf (degree) + (double) patterns * scale.centsOf (octaveDegree);
        return true;
    }
} // namespace

juce::Result KeyboardTuning::fromScala (const juce::String& scaleText, const juce::String& scaleName,
                                        const juce::String& mapText, const juce::String& mapName,
                                        double a4Hz, KeyboardTuning& out)
{
    Scale scale;
    // A bad scale is reported before the map is looked at.
    if (const auto read = readScale (scaleText, scaleName, scale); read.failed())
        return read;

    KeyboardMap map;
    // The clamped A4 is the reference frequency only for the default map; a map read from text
    // replaces it with its own, yet the tuning still records this clamped value.
    const double reference = juce::jlimit (lowestReferenceHz, highestReferenceHz, a4Hz);
    map.referenceHz = reference;
    // Blank map text means the default linear map.
    if (mapText.trim().isNotEmpty())
    {
        if (const auto read = readMap (mapText, mapName, map); read.failed())
            return read;
    }

    double referenceCents = 0.0;
    // Every key is tuned relative to the reference key, so a silent reference key leaves nothing
    // to anchor to.
    if (! degreeOfKey (map, scale, map.referenceKey, referenceCents))
        return juce::Result::fail ("The keyboard map" + (mapName.isNotEmpty() ? " " + quoted (mapName) : juce::String())
                                   + " leaves its reference key " + juce::String (map.referenceKey)
                                   + " silent, so no key can be tuned from it");

    KeyboardTuning tuning;
    for (int key = 0; key < numKeys; ++key)
    {
        double cents = 0.0;
        double hz = 0.0;
        // For a 12-TET scale with the default map, key 69 plays degree 9 (900 cents) and so sounds
        // at referenceHz. Key 72 plays the period (1200 cents): 440 * 2^(300/1200) ≈ 523.25 Hz.
        if (key >= map.firstKey && key <= map.lastKey && degreeOfKey (map, scale, key, cents))
            hz = map.referenceHz * std::pow (2.0, (cents - referenceCents) / 1200.0);
        tuning.frequencies[(size_t) key] = std::isfinite (hz) && hz >= lowestKeyHz && hz <= highestKeyHz ? hz : 0.0;
    }
    tuning.referenceHz = reference;
    // The texts and names are kept so that getDisplayName and operator== can use them.
    tuning.scaleText = scaleText;
    tuning.scaleName = scaleName;
    // Whitespace-only map text is stored as empty, and its name is dropped with it.
    tuning.mapText = mapText.trim().isNotEmpty() ? mapText : juce::String();
    tuning.mapName = tuning.mapText.isNotEmpty() ? mapName : juce::String();
    // out is written only on success; every failure leaves it as it was.
    out = std::move (tuning);
    return juce::Result::ok();
}

bool KeyboardTuning::textFromBytes (const void* data, size_t size, juce::String& text)
{
    auto* bytes = static_cast<const char*> (data);
    // A leading UTF-8 byte order mark is dropped before the text is checked.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // Empty input succeeds with empty text; readScale then reports it as an empty scale.
    if (size == 0)
    {
        text = {};
        return true;
    }
    // The input is rejected if it holds a NUL byte, is not valid UTF-8, or has more bytes than an
    // int can count.
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (bytes, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return false;
    text = juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));
    return true;
}

juce::String KeyboardTuning::getDisplayName() const
{
    // With no scale this is equal temperament. Trailing zeros and then a trailing point are
    // trimmed from the reference, so 432.50 shows as 432.5.
    if (scaleText.isEmpty())
        return "12-TET, A4 = " + juce::String (referenceHz, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " Hz";
    // The map's name is appended only when a map was read.
    return mapName.isEmpty() ? scaleName : scaleName + " / " + mapName;
}

bool KeyboardTuning::operator== (const KeyboardTuning& other) const noexcept
{
    // Texts and names are compared as well, so equal frequency tables from different files are
    // unequal.
    return referenceHz == other.referenceHz && frequencies == other.frequencies && scaleText == other.scaleText
        && mapText == other.mapText && scaleName == other.scaleName && mapName == other.mapName;
}

} // namespace corvane
