// Headroom on real music: every factory preset plays the densest minute of each piece of
// a game soundtrack (Debian's planetblupi-music-midi: General MIDI files of up to ten
// minutes and a dozen notes at once, every channel played by the one instrument), and the
// output limiter may take at most 3 dB off it. The ten-note chord of the level tests is a
// fixed shape; real pieces stack their notes and beat their partials against each other
// in ways no single chord shows (a tune doubled on several channels starts its voices in
// phase), and a limiter working harder than that is heard. The peaks are taken before the
// limiter, so a preset that got louder shows here at once.
//
// Every piece takes about 100 s of one core a bank (10 min for the six), too long for each
// run of the suite: that test is disabled and run by hand (tools/soundtrack-headroom.sh,
// or --gtest_also_run_disabled_tests). The suite plays each preset that once made the
// limiter take more than 3 dB on the piece that drove it hardest: the six of the Keys
// bank, whose struck sounds stack their attacks highest (Tine Piano up to 11.5 dB on
// music009), Pluck Bass (4.6 dB on music005), Chorus Bass (3.8 dB on music009), Bell
// Cluster (5.0 dB on music009) and Glitter Pluck (3.9 dB on music009), each of them since
// revoiced.

#include "PresetTestFolder.h"
#include "RenderLoop.h"
#include "TestHelpers.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "plugin/FactoryPresetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace corvane
{
namespace
{

using testing::PresetTestFolder;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double windowSeconds = 60.0;
constexpr double maxReductionDb = 3.0;

juce::File soundtrackFolder() { return juce::File (CORVANE_SOUNDTRACK_DIR); }

/** The channel messages of a piece, all tracks merged, timed in seconds. */
juce::MidiMessageSequence loadPiece (const juce::File& file)
{
    juce::MidiMessageSequence merged;
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getTimeFormat() <= 0)
        return merged;
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);
    merged.sort();
    merged.updateMatchedPairs();
    return merged;
}

/** The start of the minute with the most note-ons. */
double densestMinute (const juce::MidiMessageSequence& piece)
{
    std::vector<double> onsets;
    for (auto* e : piece)
        if (e->message.isNoteOn())
            onsets.push_back (e->message.getTimeStamp());

    double best = 0.0;
    size_t most = 0, first = 0;
    for (size_t last = 0; last < onsets.size(); ++last)
    {
        while (onsets[last] - onsets[first] > windowSeconds)
            ++first;
        if (last - first + 1 > most)
        {
            most = last - first + 1;
            best = onsets[first];
        }
    }
    return best;
}

struct MinuteFigures
{
    double peakDb = -999.0;     // the engine's peak, before the output limiter
    double reductionDb = 0.0;   // the limiter's deepest gain reduction
};

/** Plays the messages of [from, from + 60 s) (a note's off where it falls, all notes off
    at the end) and two seconds more. */
MinuteFigures playMinute (CorvaneAudioProcessor& player, const juce::MidiMessageSequence& piece, double from)
{
    const auto total = (int64_t) ((windowSeconds + 2.0) * sampleRate);
    test::renderInBlocks (player, sampleRate, blockSize, total,
        test::PieceStretch (piece, from, windowSeconds, sampleRate),
        [] (const juce::AudioBuffer<float>&, int64_t, int) {});

    MinuteFigures figures;
    const float peak = player.getOutputPeak();
    figures.peakDb = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -999.0;
    const float gain = player.getLowestLimiterGain();
    figures.reductionDb = gain >= 1.0f ? 0.0 : gain > 0.0f ? -20.0 * std::log10 ((double) gain) : 999.0;
    return figures;
}

std::vector<std::string> bankFolders()
{
    std::vector<std::string> names;
    for (const auto& f : juce::File (CORVANE_FACTORY_SOURCE_DIR).findChildFiles (juce::File::findFiles, false, "*.txt"))
        names.push_back (f.getFileNameWithoutExtension().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

/** Plays every preset of the bank in `bankFolder` on the densest minute of each piece (or,
    for a preset `onlyOn` names, of that piece alone; a preset it does not name is skipped
    when it is given), expects the limiter to take at most 3 dB, and prints the bank's
    table. */
void expectBankKeepsItsHeadroom (const std::string& bankFolder, const juce::Array<juce::File>& pieces,
                                 const std::map<juce::String, juce::String>* onlyOn = nullptr)
{
    std::vector<FactoryPresetSource::Bank> banks;
    ASSERT_TRUE (FactoryPresetSource::parseFolder (juce::File (CORVANE_FACTORY_SOURCE_DIR), banks).wasOk());
    const auto found = std::find_if (banks.begin(), banks.end(),
                                     [&] (const auto& b) { return b.folderName.toStdString() == bankFolder; });
    ASSERT_NE (found, banks.end()) << bankFolder;

    PresetTestFolder dirs;
    const auto empty = PresetFolderRoots::under (dirs.base.getChildFile ("empty"));
    {
        CorvaneAudioProcessor maker (empty);
        ASSERT_TRUE (FactoryPresetWriter::writeBanks (maker, { *found }, dirs.factoryRoot()).wasOk());
    }
    PresetLibrary library (dirs.roots);
    library.rescan();
    ASSERT_EQ (library.banks.size(), 2u);

    std::vector<std::pair<juce::String, juce::MidiMessageSequence>> minutes;
    for (const auto& file : pieces)
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " (planetblupi-music-midi: scripts/setup.sh installs it)";
        minutes.push_back ({ file.getFileNameWithoutExtension(), loadPiece (file) });
    }
    std::sort (minutes.begin(), minutes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    const int presets = (int) library.banks[0].presets.size();
    std::printf ("  %-30s %16s %21s\n", "preset", "worst reduction", "worst peak before it");
    size_t played = 0;
    for (int p = 0; p < presets; ++p)
    {
        const auto presetName = library.banks[0].presets[(size_t) p].name;
        if (onlyOn != nullptr && onlyOn->count (presetName) == 0)
            continue;
        const auto label = library.banks[0].name + " / " + presetName;
        const auto payload = library.loadPresetPayload (0, p);
        ASSERT_NE (payload, nullptr) << label;

        MinuteFigures worst;
        juce::String worstPiece, loudestPiece;
        double loudest = -999.0;
        for (const auto& [name, piece] : minutes)
        {
            if (onlyOn != nullptr && onlyOn->at (presetName) != name)
                continue;
            ++played;
            ASSERT_GT (piece.getNumEvents(), 0) << name;
            CorvaneAudioProcessor player (empty);
            player.readState (payload->getData(), (int) payload->getSize(), true);
            const auto figures = playMinute (player, piece, densestMinute (piece));
            EXPECT_LE (figures.reductionDb, maxReductionDb)
                << label << " on " << name << " makes the limiter take " << figures.reductionDb << " dB (peak before it "
                << figures.peakDb << " dBFS)";
            if (figures.reductionDb > worst.reductionDb || worstPiece.isEmpty())
                std::tie (worst, worstPiece) = std::make_tuple (figures, name);
            if (figures.peakDb > loudest)
                std::tie (loudest, loudestPiece) = std::make_tuple (figures.peakDb, name);
        }
        std::printf ("  %-30s %6.1f dB (%s) %7.1f dBFS (%s)\n", label.toRawUTF8(), worst.reductionDb, worstPiece.toRawUTF8(),
                     loudest, loudestPiece.toRawUTF8());
    }
    // every preset and piece named was found and played
    if (onlyOn != nullptr)
    {
        EXPECT_EQ (played, onlyOn->size());
    }
}

TEST (SoundtrackHeadroom, EveryRevoicedPresetLeavesTheLimiterAtMostThreeDecibelsOnThePieceThatDrivesItHardest)
{
    // Each preset that once made the limiter take more than 3 dB, on the piece of the ten
    // that took the most off it then and still does
    struct Case
    {
        const char* bank;
        const char* preset;
        const char* piece;
    };
    std::vector<Case> cases {
        { "02_Keys", "Tine Piano", "music009" },
        { "02_Keys", "Harpsi", "music009" },
        { "02_Keys", "Clav Drive", "music007" },
        { "02_Keys", "Mallets", "music009" },
        { "02_Keys", "Music Box", "music009" },
        { "02_Keys", "Electric Grand", "music007" },
        { "05_Basses", "Pluck Bass", "music005" },
        { "05_Basses", "Chorus Bass", "music009" },
        { "06_Textures", "Bell Cluster", "music009" },
        { "06_Textures", "Glitter Pluck", "music009" },
    };
    // Under the sanitizers and under emulation rendering is many times slower: there the
    // hardest case alone takes the whole path.
    if (test::longRendersCutShort())
        cases = { { "02_Keys", "Tine Piano", "music009" } };

    std::map<std::string, std::map<juce::String, juce::String>> byBank;
    for (const auto& c : cases)
        byBank[c.bank][c.preset] = c.piece;
    for (const auto& [bank, hardest] : byBank)
    {
        juce::Array<juce::File> pieces;
        for (const auto& [preset, piece] : hardest)
            pieces.addIfNotAlreadyThere (soundtrackFolder().getChildFile (piece + ".mid"));
        expectBankKeepsItsHeadroom (bank, pieces, &hardest);
    }
}

class SoundtrackHeadroomTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P (SoundtrackHeadroomTest, DISABLED_NoPresetMakesTheLimiterTakeMoreThanThreeDecibelsOnTheDensestMinuteOfEachPiece)
{
    const auto pieces = soundtrackFolder().findChildFiles (juce::File::findFiles, false, "*.mid");
    ASSERT_FALSE (pieces.isEmpty()) << "planetblupi-music-midi is not installed (scripts/setup.sh installs it)";
    expectBankKeepsItsHeadroom (GetParam(), pieces);
}

INSTANTIATE_TEST_SUITE_P (FactoryBanks, SoundtrackHeadroomTest, ::testing::ValuesIn (bankFolders()),
                          [] (const auto& info) { return "Bank" + info.param; });

} // namespace
} // namespace corvane
