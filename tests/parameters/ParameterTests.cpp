/*
 * Checks the parameters a host sees and how their values turn into text and sound: the thirty rows
 * with their IDs, names and defaults, the texts shown for given values, and the values read from
 * typed texts with the note shown when a text is refused or limited. plainValue, which turns a
 * normalised value into the engine's value, is the yardstick most cases compare against, and
 * synthParameterTable supplies the names. Further tests tie the Phaser Rate's range and its LFO to
 * that value, require the audio thread's reader to match getValue to the bit, fix half-even
 * rounding, and show program calls out of range changing nothing. Tests that need a processor
 * build their own.
 */
#include "TestHelpers.h"

#include "plugin/CorvaneAudioProcessor.h"
#include "parameters/ParameterReader.h"
#include "parameters/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
using namespace corvane::test;

TEST (Parameters, HostSeesThirtyParametersInTableOrder)
{
    CorvaneAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 30);

    // Each ID is the row number followed by the name in lower case without spaces; the controller
    // bindings' settings text uses the same IDs.
    const char* ids[30] = { "0vox1level", "1vox1octave", "2vox1type", "3vox2level", "4vox2octave", "5vox2type",
                            "6vox3level", "7vox3octave", "8vox3type", "9vox4level", "10vox4octave", "11vox4type",
                            "12attack", "13decay", "14sustain", "15release", "16chorusmode", "17phaserrate",
                            "18phasermode", "19reverbamount", "20outputlevel", "21vox1semi", "22vox1finetune",
                            "23vox2semi", "24vox2finetune", "25vox3semi", "26vox3finetune", "27vox4semi",
                            "28vox4finetune", "29driveamount" };

    for (int i = 0; i < 30; ++i)
    {
        // getParameterID belongs to HostedAudioProcessorParameter, so each parameter is cast to
        // it; the assertion stops at the first that is not one.
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
        EXPECT_EQ (params[i]->getName (100), synthParameterTable[i].name);
        EXPECT_EQ (params[i]->getLabel(), "");
        EXPECT_TRUE (params[i]->isAutomatable());
        EXPECT_FLOAT_EQ (params[i]->getDefaultValue(), defaultNormalised (i)) << ids[i];
        // Only parameters that are RangedAudioParameter are checked for version hint 1.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
        {
            EXPECT_EQ (ranged->getVersionHint(), 1);
        }
    }
}

TEST (Parameters, HostTextsSayWhatTheEngineDoes)
{
    // What a host shows, read from the processor's own parameter objects.
    CorvaneAudioProcessor p;
    struct Case { int row; float v; const char* text; };
    // The gains in these comments and in PlainValueRules fit v² for a voice level and 1.5 v² for
    // Output Level: 0.5 gives 0.25, 20 log10 0.25 being about -12.0 dB, and 1.5 × 0.25 = 0.375,
    // about -8.5 dB. The fine tune's plain value is 2v - 1, so 0.675 gives 0.35, shown as +35 ct.
    const Case cases[] = {
        { param::vox1Level, 0.0f, "-inf dB" },    { param::vox1Level, 0.5f, "-12.0 dB" },  // gain 0.25
        { param::vox4Level, 1.0f, "0.0 dB" },      { param::outputLevel, 1.0f, "+3.5 dB" },  // gain 1.5
        { param::outputLevel, 0.5f, "-8.5 dB" },   { param::outputLevel, 0.0f, "-inf dB" },  // gain 0.375
        { param::vox1Octave, 0.0f, "-1 oct" },     { param::vox2Octave, 1.0f / 3.0f, "0 oct" },
        { param::vox3Octave, 1.0f, "+2 oct" },
        { param::vox1Type, 0.0f, "Transistor" },   { param::vox2Type, 1.0f / 3.0f, "Tube" },
        { param::vox3Type, 2.0f / 3.0f, "Plasma" }, { param::vox4Type, 1.0f, "Sine" },
        { param::attack, 0.0f, "10 ms" },          { param::attack, 1.0f, "2.00 s" },
        { param::decay, 0.0f, "4.9 ms" },          { param::release, 1.0f, "4.00 s" },
        { param::sustain, 0.75f, "75 %" },         { param::reverbAmount, 0.25f, "25 %" },
        { param::driveAmount, 1.0f, "100 %" },
        { param::chorusMode, 0.0f, "0" },          { param::chorusMode, 1.0f / 3.0f, "I" },
        { param::chorusMode, 1.0f, "III" },
        { param::phaserRate, 0.0f, "0.020 Hz" },   { param::phaserRate, 0.5f, "0.519 Hz" },  // 0.02 + 7.98 / 16
        { param::phaserRate, 1.0f, "8.00 Hz" },
        { param::phaserMode, 0.0f, "Off" },        { param::phaserMode, 0.5f, "A" },
        { param::phaserMode, 1.0f, "B" },
        { param::vox1Semi, 0.0f, "-11 st" },       { param::vox2Semi, 0.5f, "0 st" },
        { param::vox4Semi, 1.0f, "+11 st" },
        // the fine tune's +/-1 is one semitone either way (a factor of 2^(1/12))
        { param::vox1FineTune, 0.0f, "-100 ct" },  { param::vox2FineTune, 0.675f, "+35 ct" },
        { param::vox4FineTune, 1.0f, "+100 ct" },
    };
    // 1024 is a limit long enough that no text here is cut.
    for (const auto& c : cases)
        EXPECT_EQ (p.getParameterAt (c.row)->getText (c.v, 1024), c.text) << synthParameterTable[c.row].name << " at " << c.v;

    // hosts may ask for short texts
    EXPECT_EQ (p.getParameterAt (param::vox1Type)->getText (0.0f, 4), "Tran");

    // the Phaser Rate's default is 0.5 Hz as played
    auto* rate = p.getParameterAt (param::phaserRate);
    EXPECT_EQ (rate->getText (rate->getDefaultValue(), 64), "0.500 Hz");
    EXPECT_NEAR (plainValue (param::phaserRate, rate->getDefaultValue()), 0.5f, 1e-5f);
}

TEST (Parameters, TypedHostTextsGiveTheEngineValue)
{
    CorvaneAudioProcessor p;
    struct Case { int row; const char* typed; float plain; float tolerance; };
    // A bare level number is read in dB: -6 gives 10^(-6/20), about 0.5012, and +3.5 gives about
    // 1.4962, a little under the 1.5 whose text rounds to +3.5 dB. So "2.5" is 2.5 s for Release,
    // whose maximum is 4 s, while "300" is past Attack's 2 s and so taken as 300 ms. Choices take
    // a name or its prefix in any case ("pl", "b").
    const Case cases[] = {
        { param::vox1Level, "-6 dB", 0.5012f, 1e-4f }, { param::vox1Level, "-6", 0.5012f, 1e-4f },
        { param::vox2Level, "-inf dB", 0.0f, 0.0f },    { param::vox3Level, "+3 dB", 1.0f, 0.0f },   // limited to the range
        { param::outputLevel, "0 dB", 1.0f, 1e-5f },    { param::outputLevel, "+3.5", 1.4962f, 1e-3f },
        { param::attack, "300 ms", 0.3f, 1e-5f },       { param::attack, "1.5 s", 1.5f, 1e-5f },
        { param::attack, "300", 0.3f, 1e-5f },          { param::release, "2.5", 2.5f, 1e-5f },       // bare: s up to the maximum, else ms
        { param::attack, "10 s", 2.0f, 0.0f },          { param::decay, "1 ms", 0.0049f, 0.0f },
        { param::sustain, "40 %", 0.4f, 1e-6f },        { param::reverbAmount, "33", 0.33f, 1e-6f },
        { param::phaserRate, "0.5 Hz", 0.5f, 1e-5f },   { param::phaserRate, "2", 2.0f, 1e-4f },
        { param::phaserRate, "20 Hz", 8.0f, 1e-5f },
        { param::vox1Semi, "+7 st", 7.0f, 0.0f },       { param::vox1Semi, "-3", -3.0f, 0.0f },
        { param::vox2Semi, "+20", 11.0f, 0.0f },
        { param::vox1FineTune, "+35 ct", 0.35f, 1e-5f }, { param::vox1FineTune, "-50", -0.5f, 1e-5f },
        { param::vox1Octave, "+1 oct", 1.0f, 0.0f },    { param::vox1Octave, "-1", -1.0f, 0.0f },
        { param::vox1Type, "tube", 1.0f, 0.0f },        { param::vox1Type, "Sine", 3.0f, 0.0f },
        { param::vox1Type, "pl", 2.0f, 0.0f },          { param::vox1Type, "1", 1.0f, 0.0f },         // the former texts
        { param::chorusMode, "II", 2.0f, 0.0f },        { param::chorusMode, "3", 3.0f, 0.0f },
        { param::phaserMode, "b", 2.0f, 0.0f },         { param::phaserMode, "Off", 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = p.getParameterAt (c.row);
        // The typed value goes through setValue and getValue before it is compared, so whatever
        // the parameter does to a stored value is part of the check.
        parameter->setValue (parameter->getValueForText (c.typed));
        EXPECT_NEAR (plainValue (c.row, parameter->getValue()), c.plain, c.tolerance)
            << synthParameterTable[c.row].name << " typed " << c.typed;
    }

    // a text that holds no value leaves the parameter where it is
    for (int row : { (int) param::vox1Level, (int) param::phaserRate, (int) param::vox1Type, (int) param::attack })
    {
        auto* parameter = p.getParameterAt (row);
        parameter->setValue (0.25f);
        // The value is read back rather than assumed to be 0.25, so the comparison holds whatever
        // the parameter stores.
        const float before = parameter->getValue();
        EXPECT_EQ (parameter->getValueForText ("loud"), before) << synthParameterTable[row].name;
        EXPECT_FALSE (normalisedFromText (row, "").has_value());
    }
}

TEST (Parameters, TypedTextsAreTakenOnlyAsTheValueTheySayAndOtherwiseSayWhy)
{
    // What the window's field and a host's typed entry do with a text: set this plain
    // value, or (rejected) leave the value where it was; the note is what the field says
    // under it ("" when the text is taken as typed).
    const float rejected = std::numeric_limits<float>::quiet_NaN();
    const juce::String levelNote = "Output Level takes a level in dB, for example -6 dB";
    const juce::String outputToMax = "Output Level goes from -inf dB to +3.5 dB: set to +3.5 dB";
    struct Case { int row; const char* typed; float plain; juce::String note; };
    // "0,5" for Output Level is +0.5 dB, 10^(0.5/20), about 1.0593. In the last case the maximum
    // 1.5 is about +3.52 dB, so +3.54 dB is limited to it, yet both show as +3.5 dB.
    const Case cases[] = {
        // a comma is a decimal point
        { param::outputLevel, "0,5", 1.0592537f, "" },
        { param::vox1Level, "-3,5 dB", 0.6683439f, "" },
        { param::attack, "0,25 s", 0.25f, "" },
        { param::phaserRate, "0,5 Hz", 0.5f, "" },
        { param::vox1FineTune, "\xe2\x88\x92" "20 ct", -0.2f, "" }, // with the minus sign U+2212
        // a unit of another kind: the value stays
        { param::outputLevel, "440 Hz", rejected, levelNote },
        { param::attack, "440 Hz", rejected, "Attack takes a time in ms or s, for example 250 ms" },
        { param::sustain, "50 dB", rejected, "Sustain takes a percentage, for example 40 %" },
        { param::vox1Semi, "3 oct", rejected, "Vox 1 Semi takes whole semitones, for example +7 st" },
        // no value, or a number in another notation
        { param::outputLevel, "0x10", rejected, levelNote },
        { param::outputLevel, "abc", rejected, levelNote },
        { param::outputLevel, "", rejected, levelNote },
        { param::outputLevel, "nan", rejected, levelNote },
        { param::outputLevel, "\xc2\xbd", rejected, levelNote }, // one half
        { param::reverbAmount, "12.5.3 %", rejected, "Reverb Amount takes a percentage, for example 40 %" },
        { param::vox1Type, "abc", rejected, "Vox 1 Type takes Transistor, Tube, Plasma or Sine" },
        { param::phaserRate, "fast", rejected, "Phaser Rate takes a rate in Hz, for example 0.5 Hz" },
        // beyond the range: the nearer end, said; "inf" is the loudest, never silence
        { param::outputLevel, "inf", 1.5f, outputToMax },
        { param::outputLevel, "1e9", 1.5f, outputToMax },
        { param::vox1Level, "+inf dB", 1.0f, "Vox 1 Level goes from -inf dB to 0.0 dB: set to 0.0 dB" },
        { param::vox2Level, "-inf dB", 0.0f, "" }, // the level's own lowest text
        { param::attack, "1e9", 2.0f, "Attack goes from 10 ms to 2.00 s: set to 2.00 s" },
        { param::decay, "-5 ms", 0.0049f, "Decay goes from 4.9 ms to 2.00 s: set to 4.9 ms" },
        { param::phaserMode, "7", 2.0f, "Phaser Mode goes from Off to B: set to B" },
        // within the last place of the end's text: no note
        { param::outputLevel, "+3.54 dB", 1.5f, "" },
    };

    CorvaneAudioProcessor p;
    for (const auto& c : cases)
    {
        const auto typed = juce::String::fromUTF8 (c.typed);
        SCOPED_TRACE ((synthParameterTable[c.row].name + juce::String (" typed \"") + typed + "\"").toStdString());

        // readTypedValue gives the window's answer, an optional normalised value and its note, so
        // the host's path below can be compared with it.
        const auto read = readTypedValue (c.row, typed);
        EXPECT_EQ (read.note, c.note);

        auto* parameter = p.getParameterAt (c.row);
        parameter->setValue (0.3f);
        const float before = parameter->getValue();
        const float fromHost = parameter->getValueForText (typed);
        if (std::isnan (c.plain))
        {
            EXPECT_FALSE (read.normalised.has_value());
            // getValueForText must return a float, so on a refused text it hands back the current
            // value.
            EXPECT_EQ (fromHost, before) << "the host's entry keeps the current value";
        }
        else
        {
            ASSERT_TRUE (read.normalised.has_value());
            EXPECT_NEAR (plainValue (c.row, *read.normalised), c.plain, 1e-4f);
            parameter->setValue (fromHost);
            EXPECT_NEAR (plainValue (c.row, parameter->getValue()), c.plain, 1e-4f) << "the host's entry";
        }
    }
}

TEST (Parameters, PhaserRateRangeCarriesTheEngineLawAndKeepsStoredValues)
{
    CorvaneAudioProcessor p;
    auto* rate = dynamic_cast<juce::RangedAudioParameter*> (p.getParameterAt (param::phaserRate));
    ASSERT_NE (rate, nullptr);

    // a host's plain value is the rate the phaser runs at
    for (float v : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
        EXPECT_NEAR (rate->convertFrom0to1 (v), plainValue (param::phaserRate, v), 1e-5f) << v;
    EXPECT_NEAR (rate->convertFrom0to1 (rate->getDefaultValue()), 0.5f, 1e-5f);

    // A normalised value is kept as the former linear range kept it, so stored sessions and
    // presets play as before: the very small ones too, which a plain value in Hz would lose.
    const juce::NormalisableRange<float> former (0.02f, 8.0f);
    for (float v : { 0.0f, 1.0e-3f, 0.01f, 0.04006678f, 0.0602f, 0.333f, 0.5f, 0.9999f, 1.0f })
    {
        rate->setValue (v);
        // EXPECT_EQ demands the exact float a round trip through the former 0.02 to 8 Hz range
        // gives; 1e-3 there stands for 0.02 + 7.98e-3 = 0.02798 Hz.
        EXPECT_EQ (rate->getValue(), former.convertTo0to1 (former.convertFrom0to1 (v))) << v;
        EXPECT_NEAR (rate->getValue(), v, 1e-6f) << v;
    }
}

TEST (Parameters, PhaserLfoTurnsAtTheRateItsTextNames)
{
    for (float v : { 0.5f, 0.8f, 1.0f })
    {
        auto p = makeProcessor();
        // A Phaser Mode of 0.5 is "A" in the texts above, so the phaser runs.
        setNormalised (*p, param::phaserMode, 0.5f);
        setNormalised (*p, param::phaserRate, v);
        const auto text = p->getParameterAt (param::phaserRate)->getText (v, 64);
        ASSERT_TRUE (text.endsWith (" Hz")) << text;

        // count whole turns of the LFO over eight seconds
        const auto& phaser = p->getPhaser();
        // One block is rendered before the first phase is taken, so counting starts after the
        // settings have been through a block.
        render (*p, 512, {});
        double turned = 0.0;
        float last = phaser.getLfoPhase();
        // Time is reckoned at 44100 Hz as the test's own arithmetic does: 8 × 44100 / 512 is
        // 689.06, so 689 blocks cover about 7.999 s.
        const int blocks = (int) (8.0 * 44100.0 / 512.0);
        for (int b = 0; b < blocks; ++b)
        {
            render (*p, 512, {});
            const float now = phaser.getLfoPhase();
            // Adding the table length before fmod unwraps a phase that passed the table's end;
            // this counts right while the LFO moves less than one turn per block, and at 8 Hz it
            // moves about 0.09 turn in 512 samples.
            turned += std::fmod (now - last + phaser.getLfoTableLength(), phaser.getLfoTableLength());
            last = now;
        }
        const double hz = turned / phaser.getLfoTableLength() / (blocks * 512.0 / 44100.0);
        // The tolerance is 0.0005 Hz plus 0.1 % of the rate: at 8 Hz, 0.0085 Hz.
        EXPECT_NEAR (hz, text.getDoubleValue(), 0.0005 + 0.001 * hz) << text;
    }
}

TEST (Parameters, AudioThreadReadsFollowEveryParameterExactly)
{
    // The audio thread's reader converts a stored value only when it has moved: every
    // read must still give what getValue() gives, to the bit, after every kind of change
    // (a host's value, one between two integer steps, out of range, back to an earlier
    // value, the same value again).
    CorvaneAudioProcessor p;
    const auto& params = p.getParameters();
    ParameterReader reader;
    reader.attach (params);

    const float values[] = { 0.0f, 0.37f, 0.37f, 0.5f, 1.0f / 6.0f, 0.999f, 1.0f, 1.5f, -0.25f, 0.37f, 0.0f };
    for (int row = 0; row < params.size(); ++row)
    {
        // EXPECT_EQ compares the floats exactly; this first read is against the value the
        // parameter starts with.
        EXPECT_EQ (reader.read (row), params[row]->getValue()) << "row " << row << " before any change";
        for (float v : values)
        {
            params[row]->setValue (v);
            EXPECT_EQ (reader.read (row), params[row]->getValue()) << "row " << row << " set to " << v;
            // The second read at the same value goes through the path where nothing has moved
            // since the last read.
            EXPECT_EQ (reader.read (row), params[row]->getValue()) << "row " << row << " read again at " << v;
        }
    }
}

TEST (Parameters, PlainValueRules)
{
    struct Case { int row; float v; float expected; float tolerance; };
    // Octave spans -1 to +2, so 0.5 gives -1 + 3 × 0.5 = 0.5 before rounding and 5/6 gives 1.5;
    // Chorus Mode spans 0 to 3 and Phaser Mode 0 to 2, giving 1.5 at 0.5 and 0.5 and 1.5 at 0.25
    // and 0.75.
    const Case cases[] = {
        { param::vox1Semi, 0.5f, 0.0f, 0.0f },
        { param::vox1Octave, 0.5f, 0.0f, 0.0f },          // 0.5 rounds to the even 0
        { param::vox2Octave, 5.0f / 6.0f, 2.0f, 0.0f },   // 1.5 rounds to the even 2
        { param::chorusMode, 0.5f, 2.0f, 0.0f },          // 1.5 rounds to 2
        { param::phaserMode, 0.25f, 0.0f, 0.0f },         // 0.5 rounds to 0
        { param::phaserMode, 0.75f, 2.0f, 0.0f },         // 1.5 rounds to 2
        { param::vox1Level, 0.707f, 0.707f * 0.707f, 1e-6f },
        { param::vox1Level, 1.0f, 1.0f, 0.0f },
        { param::phaserRate, 0.5f, 0.51875f, 1e-6f },
        { param::outputLevel, 1.0f, 1.5f, 0.0f },
        { param::outputLevel, 2.0f / 3.0f, 2.0f / 3.0f, 1e-6f },
        { param::attack, 0.0f, 0.01f, 0.0f },
        { param::decay, 0.0f, 0.0049f, 0.0f },
        { param::sustain, 0.3f, 0.3f, 0.0f },
        { param::vox1FineTune, 0.75f, 0.5f, 1e-6f },
        { param::vox4Semi, 1.0f, 11.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (plainValue (c.row, c.v), c.expected, c.tolerance) << "row " << c.row << " v " << c.v;
}

TEST (Parameters, RoundHalfEven)
{
    // Ties go to the even neighbour on both sides of zero; 2.4999 is no tie and goes to the nearer
    // 2.
    EXPECT_EQ (roundHalfEven (0.5), 0);
    EXPECT_EQ (roundHalfEven (1.5), 2);
    EXPECT_EQ (roundHalfEven (2.5), 2);
    EXPECT_EQ (roundHalfEven (-0.5), 0);
    EXPECT_EQ (roundHalfEven (-1.5), -2);
    EXPECT_EQ (roundHalfEven (2.4999), 2);
    EXPECT_EQ (roundHalfEven (-11.0), -11);
}

TEST (Parameters, ProgramNamesStayAndChoicesOutOfRangeChangeNothing)
{
    CorvaneAudioProcessor p;
    juce::MemoryBlock before;
    // The state written here is the baseline the calls below must leave as it was.
    p.writeState (before, false);
    const auto name = p.getProgramName (0);
    ASSERT_TRUE (name.isNotEmpty());

    // Both indices lie outside 0 to getNumPrograms() - 1 and are ignored, and renaming program 0
    // is ignored too, so its name stays.
    p.setCurrentProgram (-1);
    p.setCurrentProgram (p.getNumPrograms());
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), name);
    // An index past the last program gives an empty name.
    EXPECT_EQ (p.getProgramName (p.getNumPrograms()), "");

    juce::MemoryBlock after;
    p.writeState (after, false);
    EXPECT_EQ (after, before); // no parameter and no current preset changed
    EXPECT_EQ (p.getName(), "Corvane");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
}
