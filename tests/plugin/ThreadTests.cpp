// The host's audio thread renders while another thread (a host's state or
// automation thread) sets parameters, saves and restores state as fast as it can.
// Run under ThreadSanitizer in CI (scripts/test.sh --tsan): no data race may show.

#include "PresetTestFolder.h"
#include "plugin/PlayingSettingsChunk.h"
#include "TestHelpers.h"

#include "ThreadedTests.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace corvane;
using namespace corvane::test;

namespace
{
    // How long each race runs: longer under the sanitizers, which slow every thread down.
#if CORVANE_TESTS_SANITIZED
    constexpr auto duration = std::chrono::seconds (4);
#else
    constexpr auto duration = std::chrono::seconds (1);
#endif

    /** A race runs for the duration above and then on until every thread has done its
        share (on a busy machine or under an emulator a second holds only a few audio
        blocks), for at most a minute: a thread still short of its share then is starved. */
    struct Race
    {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

        bool goesOn (bool everyThreadHasDoneItsShare) const
        {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            return elapsed < duration || (! everyThreadHasDoneItsShare && elapsed < std::chrono::minutes (1));
        }
    };
}

CORVANE_THREADED_TEST (Threads, RenderWhileAnotherThreadSetsParametersAndState)
{
    auto p = makeProcessor (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 }, stateCalls { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            if (n % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (n / 20) % 40, (juce::uint8) 100), n % 256);
            if (n % 20 == 10)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (n / 20) % 40), 0);
            buffer.clear();
            p->processBlock (buffer, midi);
            midi.clear();
            if (! allFinite (buffer))
                finite = false;
            p->readAndResetOutputPeak();
            ++n;
            blocks.store (n);
        }
    });

    std::thread host ([&]
    {
        juce::Random random (7);
        juce::MemoryBlock saved;
        while (! stop.load())
        {
            for (int i = 0; i < 10; ++i)
                setNormalised (*p, random.nextInt (numSynthParameters), random.nextFloat());

            juce::MemoryBlock state;
            p->getStateInformation (state);
            if (random.nextBool())
                saved = state;
            p->setStateInformation (saved.getData(), (int) saved.getSize());
            ++stateCalls;
        }
    });

    const Race race;
    while (race.goesOn (blocks.load() > 10 && stateCalls.load() > 10))
    {
        // The message thread reads what an editor would read.
        p->getOutputPeak();
        for (int row = 0; row < numSynthParameters; ++row)
            p->getParameterValue (row);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    audio.join();
    host.join();

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (stateCalls.load(), 10);
}

// A host saves (and now and then restores) state on its own thread while the window
// loads presets, rescans and restores on the message thread. Every saved record
// carries either no identity or the two name hashes of one listed preset, never a
// bank of one and a name of another, and the library's record is only ever touched
// on the message thread.
CORVANE_THREADED_TEST (Threads, StateSavedWhileTheWindowLoadsPresetsCarriesOneWholeIdentity)
{
    corvane::testing::PresetTestFolder dirs;
    const char* files[][2] = { { "01_Keys", "01_Tines" }, { "01_Keys", "02_Reed" }, { "02_Pads", "01_Warm" }, { "02_Pads", "02_Glass Choir" } };
    for (const auto& f : files)
        corvane::testing::PresetTestFolder::write (dirs.factoryRoot().getChildFile (f[0]).getChildFile (juce::String (f[1]) + ".corvanepreset"),
                                                   corvane::testing::PresetTestFolder::payload (84));

    CorvaneAudioProcessor p (dirs.roots);
    auto& library = p.presetLibrary;
    ASSERT_EQ (library.banks.size(), 3u);

    std::set<std::pair<int, int>> identities;
    for (const auto& bank : library.banks)
        for (const auto& preset : bank.presets)
            identities.insert ({ bank.name.hashCode(), preset.name.hashCode() });
    ASSERT_EQ (identities.size(), 4u);

    ASSERT_TRUE (library.setCurrent (1, 1));
    juce::MemoryBlock glassChoir;
    p.getStateInformation (glassChoir);
    ASSERT_EQ (glassChoir.getSize(), (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, withIdentity { 0 }, torn { 0 }, badSize { 0 };

    std::thread host ([&]
    {
        int n = 0;
        while (! stop.load())
        {
            juce::MemoryBlock whole;
            p.getStateInformation (whole);

            // After a restore the session keeps its playing settings in a chunk after the
            // record: the record is what comes before a whole chunk that ends the state.
            auto size = whole.getSize();
            bool chunkFollows = false;
            for (const size_t record : { (size_t) CorvaneAudioProcessor::stateRecordSize,
                                         (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset })
            {
                const auto* after = static_cast<const char*> (whole.getData()) + record;
                if (whole.getSize() > record && PlayingSettingsChunk::starts (after, whole.getSize() - record)
                    && PlayingSettingsChunk::taggedChunkSize (after, whole.getSize() - record) == whole.getSize() - record)
                {
                    size = record;
                    chunkFollows = true;
                }
            }
            const juce::MemoryBlock state (whole.getData(), size);

            if (state.getSize() == (size_t) CorvaneAudioProcessor::stateRecordSizeWithPreset)
            {
                juce::MemoryInputStream in (state, false);
                in.setPosition (97);
                const int bank = in.readInt();
                const int preset = in.readInt();
                // before a chunk, a record carries the blank identity when no preset is current
                const bool blank = chunkFollows && bank == 0 && preset == 0;
                if (! blank && identities.count ({ bank, preset }) == 0)
                    ++torn;
                ++withIdentity;
            }
            else if (state.getSize() != (size_t) CorvaneAudioProcessor::stateRecordSize)
            {
                ++badSize;
            }

            if (++n % 16 == 0)
                p.setStateInformation (glassChoir.getData(), (int) glassChoir.getSize());
            ++saves;
        }
    });

    // The message thread: what loading with the arrows, the list, a rescan on opening
    // the manager and an import do to the current-preset record.
    const Race race;
    int step = 0;
    while (race.goesOn (saves.load() > 10 && withIdentity.load() > 0 && step > 10))
    {
        const int bank = step % 2, preset = (step / 2) % 2;
        library.setCurrent (bank, preset);
        if (step % 5 == 0)
            library.selectByName ("Pads", "Warm");
        if (step % 11 == 0)
            library.rescanKeepingCurrent();
        if (step % 13 == 0)
            library.markCurrentUnlisted ("Imported");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // delivers the host's restores
        ++step;
    }
    stop = true;
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (badSize.load(), 0);
    EXPECT_GT (saves.load(), 10);
    EXPECT_GT (withIdentity.load(), 0);
    EXPECT_GT (step, 10);

    // A restore's identity is taken at once and resolved on the message thread.
    library.markCurrentUnlisted ("Imported");
    std::thread restore ([&] { p.setStateInformation (glassChoir.getData(), (int) glassChoir.getSize()); });
    restore.join();
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (saved.getSize(), glassChoir.getSize()) << "saved before the message thread ran";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (library.current.valid);
    EXPECT_EQ (library.current.name, "Glass Choir");
}
