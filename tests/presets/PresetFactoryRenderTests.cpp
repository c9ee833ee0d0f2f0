#include "PresetTestFolder.h"
#include "RenderLoop.h"
#include "TestHelpers.h"
#include "plugin/CorvaneAudioProcessor.h"
#include "dsp/LoudnessMeter.h"
#include "plugin/FactoryPresetWriter.h"
#include "tools/ReferencePhrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace corvane
{
namespace
{

using testing::PresetTestFolder;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

struct RenderResult
{
    double peak = 0.0;        // the engine's own, before the output limiter
    float limiterGain = 1.0f; // the limiter's lowest gain: 1 when it never worked
    bool finite = true;
    double tailPeak = 0.0; // over the last half second
    double lufs = LoudnessMeter::silenceLufs;
};

/** How long a preset may ring after its last note-off: its release, then the
    reverb's decay time (2 + 8 x Reverb Amount seconds, the time its tail takes to
    fall by 60 dB) when the reverb is in, and a second to spare. */
double ringSeconds (const FactoryPresetSource::Preset& preset)
{
    const double amount = preset.plain[param::reverbAmount];
    return preset.plain[param::release] + (amount > 0.0 ? 2.0 + 8.0 * amount : 0.0) + 1.0;
}

/** Plays notes (as a host would, in blocks) and then silence for ring seconds;
    measures peak, loudness and the last half second. */
template <size_t N>
RenderResult renderPhrase (CorvaneAudioProcessor& processor, const reference::PhraseNote (&notes)[N], double ring)
{
    struct Event { int64_t sample; int note; bool on; };
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        events.push_back ({ (int64_t) std::llround (n.start * sampleRate), n.note, true });
        events.push_back ({ (int64_t) std::llround ((n.start + n.length) * sampleRate), n.note, false });
    }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });

    const auto total = (int64_t) ((reference::endOf (notes) + ring) * sampleRate);
    const auto tailStart = total - (int64_t) (0.5 * sampleRate);

    LoudnessMeter meter (sampleRate, 2);
    RenderResult result;
    size_t next = 0;

    test::renderInBlocks (processor, sampleRate, blockSize, total,
        [&] (juce::MidiBuffer& midi, int64_t pos, int n)
        {
            for (; next < events.size() && events[next].sample < pos + n; ++next)
            {
                const auto& e = events[next];
                midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) reference::referenceVelocity)
                                    : juce::MidiMessage::noteOff (1, e.note),
                               (int) (e.sample - pos));
            }
        },
        [&] (const juce::AudioBuffer<float>& buffer, int64_t pos, int n)
        {
            meter.process (buffer.getArrayOfReadPointers(), n);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* d = buffer.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    const double a = std::abs ((double) d[i]);
                    result.finite = result.finite && std::isfinite (d[i]);
                    if (pos + i >= tailStart)
                        result.tailPeak = std::max (result.tailPeak, a);
                }
            }
        });

    result.lufs = meter.getIntegratedLufs();
    // The limiter would hide a preset that got louder: take the peak before it, and note
    // whether it had to work at all.
    result.peak = processor.getOutputPeak();
    result.limiterGain = processor.getLowestLimiterGain();
    return result;
}

double toDb (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : -999.0; }

juce::File factorySourceFolder() { return juce::File (CORVANE_FACTORY_SOURCE_DIR); }

/** The bank sources' folder names ("01_Organ", ...), one test per bank. */
std::vector<std::string> factoryBankFolders()
{
    std::vector<std::string> names;
    for (const auto& f : factorySourceFolder().findChildFiles (juce::File::findFiles, false, "*.txt"))
        names.push_back (f.getFileNameWithoutExtension().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

class FactoryBankRenderTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FactoryBankRenderTest, EveryPresetSitsAtTheBanksLevelWithHeadroomAndFallsSilent)
{
    std::vector<FactoryPresetSource::Bank> banks;
    const auto parsed = FactoryPresetSource::parseFolder (factorySourceFolder(), banks);
    ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();

    const auto found = std::find_if (banks.begin(), banks.end(),
                                     [] (const auto& b) { return b.folderName.toStdString() == GetParam(); });
    ASSERT_NE (found, banks.end());
    const std::vector<FactoryPresetSource::Bank> bank { *found };

    // Build the files as the build does, then load each through the library.
    PresetTestFolder dirs;
    const auto empty = PresetFolderRoots::under (dirs.base.getChildFile ("empty"));
    {
        CorvaneAudioProcessor maker (empty);
        const auto written = FactoryPresetWriter::writeBanks (maker, bank, dirs.factoryRoot());
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
    }

    PresetLibrary library (dirs.roots);
    library.rescan();
    ASSERT_EQ (library.banks.size(), 2u);
    ASSERT_EQ (library.banks[0].presets.size(), bank[0].presets.size());

    // Under the sanitizers and under emulation rendering is many times slower: there
    // two presets of each bank take the whole path through the checkers, and the
    // optimised native build renders them all.
    const int rendered = test::longRendersCutShort() ? std::min (2, (int) bank[0].presets.size())
                                               : (int) bank[0].presets.size();

    // The bank's level table: loudness on the level phrase (and its distance from
    // the banks' common target), peaks on that phrase and on the ten-note chord.
    std::printf ("  %-30s %8s %7s %12s %11s %10s\n", "preset", "LUFS", "LU off", "phrase peak", "chord peak", "tail");
    for (int p = 0; p < rendered; ++p)
    {
        const auto& source = bank[0].presets[(size_t) p];
        const auto label = library.banks[0].name + " / " + library.banks[0].presets[(size_t) p].name;

        auto payload = library.loadPresetPayload (0, p);
        ASSERT_NE (payload, nullptr) << label;
        ASSERT_EQ (payload->getSize(), 133u) << label;

        const auto play = [&] (const auto& notes, double ring)
        {
            CorvaneAudioProcessor player (empty);
            player.readState (payload->getData(), (int) payload->getSize(), true);
            return renderPhrase (player, notes, ring);
        };

        const auto r = play (reference::levelPhrase, ringSeconds (source));
        const auto chord = play (reference::headroomChord, 1.0);

        EXPECT_TRUE (r.finite && chord.finite) << label;
        EXPECT_NEAR (r.lufs, reference::targetLufs, reference::toleranceLu) << label << ": loudness on the level phrase";
        EXPECT_LE (toDb (chord.peak), reference::maxChordPeakDb) << label << ": peak of the ten-note chord";
        EXPECT_EQ (r.limiterGain, 1.0f) << label << " leans on the output limiter on the level phrase";
        EXPECT_EQ (chord.limiterGain, 1.0f) << label << " leans on the output limiter on the ten-note chord";
        EXPECT_LT (toDb (r.tailPeak), -80.0) << label << " still sounds after its release and reverb tail";
        std::printf ("  %-30s %8.1f %+7.1f %7.1f dBFS %6.1f dBFS %10.1f\n", label.toRawUTF8(), r.lufs,
                     r.lufs - reference::targetLufs, toDb (r.peak), toDb (chord.peak), toDb (r.tailPeak));
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryBanks, FactoryBankRenderTest, ::testing::ValuesIn (factoryBankFolders()),
                          [] (const auto& info) { return "Bank" + info.param; });

TEST (FactoryPresetRenderTest, BuiltFilesAreWhatASaveWrites)
{
    PresetTestFolder dirs;
    CorvaneAudioProcessor processor (dirs.roots);
    const auto preset = [] {
        FactoryPresetSource::Bank bank;
        (void) FactoryPresetSource::parseBank ("01_Organ", "[01_Chorale]\nVox 2 Type = Tube\nVox 3 Semi = 4\nDrive Amount = 0.3", bank);
        return bank.presets.at (0);
    }();

    const auto written = FactoryPresetWriter::writeBanks (processor, { { "01_Organ", { preset } } }, dirs.factoryRoot());
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    auto& library = processor.presetLibrary;
    library.rescan();
    ASSERT_TRUE (library.savePreset (FactoryPresetWriter::payload (processor, preset), "Chorale", (int) library.banks.size() - 1));

    juce::MemoryBlock built, saved;
    ASSERT_TRUE (dirs.factoryRoot().getChildFile ("01_Organ/01_Chorale.corvanepreset").loadFileAsData (built));
    ASSERT_TRUE (dirs.userRoot().getChildFile ("Chorale.corvanepreset").loadFileAsData (saved));
    EXPECT_EQ (built.getSize(), 149u);
    EXPECT_EQ (built, saved);
}

} // namespace
} // namespace corvane
