// Keyboard tuning: twelve equal steps from any A4, and Scala scales (.scl) laid over the
// keys by keyboard maps (.kbm). Every key's frequency is checked against the pitch a tuner
// would expect, within 0.05 cent; malformed files are refused with the line at fault and
// leave the tuning as it was.

#include "synth/KeyboardTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace corvane::test
{

namespace
{
    double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }

    /** Every key against the expected frequency (0: a silent key). */
    void expectKeys (const KeyboardTuning& tuning, const std::function<double (int)>& expected, const char* what)
    {
        // Each key from 0 to numKeys - 1 is checked, so a tuning that leaves even one key wrong or
        // one silent key sounding fails here.
        for (int key = 0; key < KeyboardTuning::numKeys; ++key)
        {
            const double want = expected (key);
            const double got = tuning.frequencyOf (key);
            // An expected 0 means the key must be exactly silent, so it is compared exactly and
            // skips the cents check, where log2 of zero would give minus infinity.
            if (want == 0.0)
            {
                EXPECT_EQ (got, 0.0) << what << ": key " << key << " should be silent";
                continue;
            }
            // ASSERT returns from this helper only, so the cents check is never reached for a
            // silent key and the calling test goes on with its next case.
            ASSERT_GT (got, 0.0) << what << ": key " << key << " is silent, expected " << want << " Hz";
            // A tolerance of 0.05 cent is a ratio of about 1.0000289: at 440 Hz that is roughly
            // 0.0127 Hz either way.
            EXPECT_NEAR (centsBetween (got, want), 0.0, 0.05) << what << ": key " << key << " plays " << got
                                                               << " Hz, expected " << want << " Hz";
        }
    }

    /** Keys whose pitch no oscillator could play (beyond 100 kHz) are silent. */
    double playable (double hz) { return hz >= 1.0e-3 && hz <= 1.0e5 ? hz : 0.0; }

    // The reference key plays referenceHz and each key away from it moves one step of
    // 2^(1/stepsPerOctave): key 81 at 440 Hz, key 69, 12 steps gives 880 Hz, and key 100 with 31
    // steps also gives 880 Hz.
    double equalSteps (int key, double referenceHz, int referenceKey, double stepsPerOctave)
    {
        return referenceHz * std::pow (2.0, (key - referenceKey) / stepsPerOctave);
    }

    // Builds a Scala text of a comment line, the description, the count and then the pitches, so
    // any number of equal steps can be tested without a file.
    juce::String edoScale (int steps)
    {
        juce::String text = "! " + juce::String (steps) + "-edo.scl\n!\n" + juce::String (steps) + " equal steps\n "
                          + juce::String (steps) + "\n!\n";
        // The unison is left out, as in Scala: steps - 1 cent values written with six decimal
        // places, plus the closing 2/1, make exactly the announced count; for 12 that is 100 up to
        // 1100 cents, then 2/1.
        for (int i = 1; i < steps; ++i)
            text << " " << juce::String (1200.0 * i / steps, 6) << "\n";
        return text + " 2/1\n";
    }

    // Just intonation, major: the white keys' ratios from C.
    const double justMajor[] = { 1.0, 9.0 / 8.0, 5.0 / 4.0, 4.0 / 3.0, 3.0 / 2.0, 5.0 / 3.0, 15.0 / 8.0 };
    // No leading comment here, so the first line is the description; seven pitches follow, the
    // last (2/1) being the period.
    const char* const justScale = "! just.scl\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

    /** A 7-note scale over the white keys from C (keys 60 + 12 n), the black keys silent:
        key 69 (A, degree 5) at the given frequency. */
    double justOnWhiteKeys (int key, double a4Hz)
    {
        // Semitone within the octave from C to scale degree, -1 for a black key that must stay
        // silent.
        static const int degreeOfSemitone[12] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
        // floor keeps keys below 60 right: key 59 gives octave -1 and semitone 11, degree 6, so it
        // plays c4 * 15/8 / 2.
        const int octave = (int) std::floor ((key - 60) / 12.0);
        const int degree = degreeOfSemitone[key - 60 - 12 * octave];
        if (degree < 0)
            return 0.0;
        // A is degree 5 (5/3), so at 440 Hz C4 is 440 / (5/3) = 264 Hz.
        const double c4 = a4Hz / justMajor[5];
        return c4 * justMajor[degree] * std::pow (2.0, octave);
    }
} // namespace

TEST (KeyboardTuning, EqualTemperamentAtAnyA4AndItsName)
{
    for (const double a4 : { 440.0, 442.0, 415.0 })
    {
        const auto tuning = KeyboardTuning::equalTemperament (a4);
        expectKeys (tuning, [a4] (int key) { return equalSteps (key, a4, 69, 12.0); }, "equal temperament");
        // Only 440 Hz counts as standard; 442 and 415 give the same step pattern but are not
        // standard.
        EXPECT_EQ (tuning.isStandard(), a4 == 440.0);
    }
    EXPECT_EQ (KeyboardTuning::equalTemperament (442.0).getDisplayName(), "12-TET, A4 = 442 Hz");
    // A reference of 1000 Hz is held to highestReferenceHz rather than refused.
    EXPECT_EQ (KeyboardTuning::equalTemperament (1000.0).getReferenceHz(), KeyboardTuning::highestReferenceHz);
}

TEST (KeyboardTuning, ScalaFilesTuneEveryKeyAsScalaDoes)
{
    struct Case
    {
        const char* what;
        juce::String scale, map;
        double a4Hz;
        std::function<double (int)> expected;
    };

    // Each case pairs a scale, an optional map and A4 with a closed form of what every key must
    // play.
    const Case cases[] = {
        { "12-note scale at A4 = 442 Hz", edoScale (12), {}, 442.0,
          [] (int k) { return equalSteps (k, 442.0, 69, 12.0); } },
        { "31 equal steps, A4 at 440 Hz", edoScale (31), {}, 440.0,
          [] (int k) { return equalSteps (k, 440.0, 69, 31.0); } },
        { "just major on the white keys, black keys silent", justScale,
          "! white.kbm\n12\n0\n127\n60\n69\n440.0\n7\n! mapping\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n", 440.0,
          [] (int k) { return justOnWhiteKeys (k, 440.0); } },
        { "a scale of one note (the tritave), keys beyond hearing silent", "Tritave\n1\n3/1\n", {}, 440.0,
          [] (int k) { return playable (440.0 * std::pow (3.0, k - 69)); } },
        { "a scale of no notes: every key the reference", "Unison only\n0\n", {}, 442.0,
          [] (int) { return 442.0; } },
        { "cents and ratios mixed, comments, blank lines, a whole number, words after values, CRLF",
          "! mixed.scl\r\n!\r\nMixed\r\n 4\r\n! between the notes\r\n\r\n 200.0 cents\r\n\t5/4   a third\r\n700.000\r\n\r\n 2\r\n",
          {}, 440.0,
          [] (int k)
          {
              // key 60 is the unison; key 69 (degree 9: two periods and one step, 2600 cents) is 440 Hz
              const double pattern[4] = { 1.0, std::pow (2.0, 200.0 / 1200.0), 5.0 / 4.0, std::pow (2.0, 700.0 / 1200.0) };
              // Key 69 is 9 keys above 60 with four notes a period: two periods (x4) and degree 1
              // (200 cents), so C4 is 440 / (4 * 1.1225), about 98.0 Hz.
              const double c4 = 440.0 / (4.0 * pattern[1]);
              // floor again so keys below 60 fall into negative periods with an index of 0 to 3.
              const int period = (int) std::floor ((k - 60) / 4.0);
              return playable (c4 * pattern[k - 60 - 4 * period] * std::pow (2.0, period));
          } },
        { "an empty description line, two steps an octave", "\n2\n600.0\n2/1\n", {}, 440.0,
          [] (int k) { return playable (equalSteps (k, 440.0, 69, 2.0)); } },
        { "the reference key is not the middle key (linear map)", justScale,
          "0\n0\n127\n62\n64\n300\n0\n", 440.0,
          [] (int k)
          {
              // With a map size of 0 every key moves one degree, counted from key 62: D0 is 300 /
              // (5/4) = 240 Hz, and seven keys make one 2/1 period.
              const double d0 = 300.0 / justMajor[2]; // key 62 is the unison, key 64 (5/4) is 300 Hz
              const int period = (int) std::floor ((k - 62) / 7.0);
              return playable (d0 * justMajor[k - 62 - 7 * period] * std::pow (2.0, period));
          } },
        { "a formal octave other than the map's size, keys outside its range silent", edoScale (12),
          "! seven keys per pattern, the pattern an octave apart\n7\n48\n84\n60\n69\n440\n12\n0\n2\n4\n5\n7\n9\n11\n", 440.0,
          [] (int k)
          {
              // The map retunes keys 48 to 84 only; the keys outside it are silent.
              if (k < 48 || k > 84)
                  return 0.0;
              static const int steps[7] = { 0, 2, 4, 5, 7, 9, 11 };
              // Seven keys per pattern, each pattern twelve scale steps higher: key 69 is pattern
              // 1, index 2, so 12 + 4 = 16 steps.
              const int pattern = (int) std::floor ((k - 60) / 7.0);
              const int semitones = 12 * pattern + steps[k - 60 - 7 * pattern];
              // Key 60 plays step 0, so it is 440 * 2^(-16/12), about 174.6 Hz.
              return 440.0 * std::pow (2.0, (semitones - 16) / 12.0); // key 69 plays step 16
          } },
    };

    for (const auto& c : cases)
    {
        KeyboardTuning tuning;
        // Without a map no map file name is passed, so the default keyboard mapping applies.
        const auto result = KeyboardTuning::fromScala (c.scale, "scale.scl", c.map, c.map.isEmpty() ? "" : "map.kbm",
                                                       c.a4Hz, tuning);
        ASSERT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        expectKeys (tuning, c.expected, c.what);
        // Any tuning read from Scala files is non-standard, even one whose keys match equal
        // temperament.
        EXPECT_FALSE (tuning.isStandard()) << c.what;
        // The scale text is kept as given, CRLF and comments included.
        EXPECT_EQ (tuning.getScaleText(), c.scale) << c.what;
    }
}


TEST (KeyboardTuning, MalformedFilesAreRefusedNamingFileAndLineAndChangeNothing)
{
    // A valid scale, so that in the map cases only the map can be at fault.
    const juce::String goodScale = "Good\n2\n700.0\n2/1\n";
    struct Case
    {
        const char* what;
        juce::String scale, map;
        // A part of the message is enough: it is matched with contains, not compared whole.
        const char* expectedFragment; // the file, the line and what is wrong
    };

    const Case cases[] = {
        { "a word for a pitch", "! foo\nFoo\n3\n200.0\n\nabc\n2/1\n", {},
          "Line 6 of the scale \"bad.scl\": \"abc\" is neither a ratio nor cents" },
        { "a negative ratio", "Foo\n1\n-3/2\n", {}, "Line 3 of the scale \"bad.scl\": \"-3/2\" is a negative ratio" },
        { "a zero denominator", "Foo\n2\n3/0\n2/1\n", {}, "Line 3 of the scale \"bad.scl\": \"3/0\" divides by zero" },
        { "a zero ratio", "Foo\n1\n0/5\n", {}, "Line 3 of the scale \"bad.scl\": \"0/5\" is a ratio of zero" },
        { "two points in cents", "Foo\n1\n12.00.0\n", {}, "Line 3 of the scale \"bad.scl\": \"12.00.0\" is neither" },
        { "a ratio past 32 bits", "Foo\n1\n4294967296/1\n", {}, "Line 3 of the scale \"bad.scl\": \"4294967296/1\" has a number too large" },
        { "cents far out of range", "Foo\n1\n99999.0\n", {}, "Line 3 of the scale \"bad.scl\": \"99999.0\" is more than sixteen octaves" },
        { "a count that is no number", "Foo\ntwelve\n", {}, "Line 2 of the scale \"bad.scl\": \"twelve\" is not a number of notes" },
        { "a negative count", "Foo\n-3\n", {}, "Line 2 of the scale \"bad.scl\": \"-3\" is not a number of notes" },
        { "fewer pitches than the count", "Foo\n3\n100.0\n! last\n2/1\n", {},
          "The scale \"bad.scl\" ends at line 5 without the pitch of note 3 of the 3 it announces" },
        { "more pitches than the count", "Foo\n1\n2/1\n3/1\n", {},
          "Line 4 of the scale \"bad.scl\": \"3/1\" is more than the 1 note the scale announces" },
        { "no count at all", "! only comments\nFoo\n", {}, "The scale \"bad.scl\" ends at line 2 without its number of notes" },
        { "a map key out of range", goodScale, "0\n0\n200\n60\n69\n440\n0\n",
          "Line 3 of the keyboard map \"bad.kbm\": \"200\" is not the last key to retune" },
        { "a map frequency that is no number", goodScale, "! map\n0\n0\n127\n60\n69\nA440\n0\n",
          "Line 7 of the keyboard map \"bad.kbm\": \"A440\" is not a reference frequency" },
        { "a map entry that is neither degree nor x", goodScale, "2\n0\n127\n60\n69\n440\n2\n0\ny\n",
          "Line 9 of the keyboard map \"bad.kbm\": \"y\" is neither a scale degree nor x" },
        { "a map missing an entry", goodScale, "3\n0\n127\n60\n69\n440\n2\n0\n1\n",
          "The keyboard map \"bad.kbm\" ends at line 9 without entry 3 of the 3 its size announces" },
        { "a map with more entries than its size", goodScale, "1\n0\n127\n60\n69\n440\n2\n0\n1\n",
          "Line 9 of the keyboard map \"bad.kbm\": \"1\" is more than the 1 entry" },
        { "a map without its formal octave", goodScale, "0\n0\n127\n60\n69\n440\n",
          "The keyboard map \"bad.kbm\" ends at line 6 without the scale degree of the formal octave" },
        { "a map whose reference key is silent", goodScale, "2\n0\n127\n60\n69\n440\n2\n0\nx\n",
          "The keyboard map \"bad.kbm\" leaves its reference key 69 silent" },
    };

    // 415 Hz rather than the default, so a failed read that reset the tuning to a fresh one would
    // show as a change.
    const auto before = KeyboardTuning::equalTemperament (415.0);
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so one case's failure cannot leak into the next.
        auto tuning = before;
        const auto result = KeyboardTuning::fromScala (c.scale, "bad.scl", c.map, "bad.kbm", 440.0, tuning);
        ASSERT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedFragment))
            << c.what << ": " << result.getErrorMessage() << "\n  expected: " << c.expectedFragment;
        EXPECT_TRUE (tuning == before) << c.what << " changed the tuning";
    }

    KeyboardTuning tuning;
    // An empty scale with no map is refused with the whole message fixed, the file name quoted.
    EXPECT_EQ (KeyboardTuning::fromScala ({}, "empty.scl", {}, {}, 440.0, tuning).getErrorMessage(),
               "The scale \"empty.scl\" is empty (is it a Scala .scl file?)");
}

} // namespace corvane::test
