// The factory presets built in and published as programs; MIDI bank select and
// program change.

#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include "presets/BuiltInFactoryFiles.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::testing;

namespace
{
    std::unique_ptr<CorvaneAudioProcessor> processorIn (const PresetTestFolder& folder)
    {
        auto p = std::make_unique<CorvaneAudioProcessor> (folder.roots);
        p->setPlayConfigDetails (0, 2, 44100.0, 512);
        p->prepareToPlay (44100.0, 512);
        return p;
    }

    std::array<float, numSynthParameters> valuesOf (CorvaneAudioProcessor& p)
    {
        std::array<float, numSynthParameters> v {};
        for (int row = 0; row < numSynthParameters; ++row)
            v[(size_t) row] = p.getParameterValue (row);
        return v;
    }

    /** The values a preset file gives once applied, read through the plug-in itself. */
    std::array<float, numSynthParameters> valuesOfPayload (const juce::MemoryBlock& payload)
    {
        PresetTestFolder folder;
        CorvaneAudioProcessor p (folder.roots);
        p.readState (payload.getData(), (int) payload.getSize(), true);
        return valuesOf (p);
    }
}

TEST (BuiltInFactoryBanks, AreByteForByteTheFilesTheBuildInstalls)
{
    const juce::File installed (CORVANE_BUILT_FACTORY_PRESETS);
    const auto list = builtInFactoryFiles();
    ASSERT_GT (list.count, 0);
    EXPECT_EQ (list.count, installed.getNumberOfChildFiles (juce::File::findFiles, "*.corvanepreset")
                               + [&installed]
                               {
                                   int n = 0;
                                   for (const auto& bank : installed.findChildFiles (juce::File::findDirectories, false))
                                       n += bank.getNumberOfChildFiles (juce::File::findFiles, "*.corvanepreset");
                                   return n;
                               }());

    for (int i = 0; i < list.count; ++i)
    {
        const auto& f = list.files[i];
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (installed.getChildFile (f.bankFolder).getChildFile (f.fileName).loadFileAsData (onDisk)) << f.fileName;
        EXPECT_EQ (onDisk, juce::MemoryBlock (f.data, (size_t) f.size)) << f.bankFolder << "/" << f.fileName;
    }
}

TEST (BuiltInFactoryBanks, ShownWhenNoFactoryFolderIsInstalledAndNeverBesideOne)
{
    PresetTestFolder folder;
    {
        auto p = processorIn (folder);
        const auto& banks = p->presetLibrary.banks;
        const auto& programs = p->getFactoryPrograms();
        ASSERT_EQ ((int) banks.size(), programs.numBanks() + 1);
        EXPECT_EQ (banks.back().name, "User Presets");

        // The start-up sound is the built-in "Chorale", current and listed.
        EXPECT_TRUE (p->presetLibrary.current.valid);
        EXPECT_EQ (p->presetLibrary.current.name, "Chorale");
        EXPECT_EQ (banks[(size_t) p->presetLibrary.current.bankIndex].name, "Organ");

        // Each listed built-in preset loads the bytes of its program.
        int program = 0;
        for (int b = 0; b < programs.numBanks(); ++b)
            for (int i = 0; i < (int) banks[(size_t) b].presets.size(); ++i, ++program)
            {
                EXPECT_EQ (banks[(size_t) b].presets[(size_t) i].name, programs[program].presetName);
                auto payload = p->presetLibrary.loadPresetPayload (b, i);
                ASSERT_NE (payload, nullptr);
                EXPECT_EQ (*payload, programs[program].payload);
            }
        EXPECT_EQ (program, programs.size());
    }

    // An installed factory folder replaces them all.
    PresetTestFolder::write (folder.factoryRoot().getChildFile ("01_Mine/01_Only.corvanepreset"),
                             PresetTestFolder::withHeader (PresetTestFolder::payload (133)));
    auto p = processorIn (folder);
    ASSERT_EQ (p->presetLibrary.banks.size(), 2u);
    EXPECT_EQ (p->presetLibrary.banks[0].name, "Mine");
    EXPECT_FALSE (p->presetLibrary.banks[0].builtIn);
}

TEST (Programs, AreTheFactoryPresetsInThePresetManagersOrderAndNames)
{
    PresetTestFolder folder;
    auto p = processorIn (folder);
    const auto& banks = p->presetLibrary.banks;

    int program = 0;
    for (const auto& bank : banks)
    {
        if (bank.isUser)
            continue;
        for (const auto& preset : bank.presets)
            EXPECT_EQ (p->getProgramName (program++), preset.name);
    }
    EXPECT_EQ (p->getNumPrograms(), program);
    EXPECT_EQ (p->getCurrentProgram(), 0); // "Chorale", the start-up sound
}

TEST (Programs, ChoosingOneLoadsItAsThePresetManagerDoesInOneUndoStep)
{
    PresetTestFolder folder;
    auto p = processorIn (folder);
    const auto& programs = p->getFactoryPrograms();
    const auto before = valuesOf (*p);
    const auto undoSteps = p->history.getNumUndoSteps();

    for (const int program : { 13, programs.size() - 1, 1 })
    {
        SCOPED_TRACE (programs[program].presetName.toStdString());
        p->setCurrentProgram (program); // on the message thread: at once
        EXPECT_EQ (valuesOf (*p), valuesOfPayload (programs[program].payload));
        EXPECT_EQ (valuesOf (*p), programs[program].values);
        EXPECT_EQ (p->getCurrentProgram(), program);
        const auto& current = p->presetLibrary.current;
        EXPECT_TRUE (current.valid);
        EXPECT_EQ (current.name, programs[program].presetName);
        EXPECT_EQ (p->presetLibrary.banks[(size_t) current.bankIndex].name, programs[program].bankName);
    }
    EXPECT_EQ (p->history.getNumUndoSteps(), undoSteps + 3);

    // Undone three times: the start-up sound and its name are back.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (p->history.undo());
    EXPECT_EQ (valuesOf (*p), before);
    EXPECT_EQ (p->presetLibrary.current.name, "Chorale");
}

TEST (Programs, MidiProgramChangeSoundsExactlyLikeLoadingThePreset)
{
    // A: the program change in the MIDI stream, loaded between blocks as the renderer
    // does. B: the preset chosen before playing. Same seed, same notes.
    PresetTestFolder folder;
    const int program = 20;
    const std::vector<TimedEvent> notes { noteOn (700, 48), noteOn (900, 55), noteOff (20000, 48), noteOff (21000, 55) };

    auto a = processorIn (folder);
    auto b = processorIn (folder);
    a->seedNoiseGenerators (7);
    b->seedNoiseGenerators (7);
    b->setCurrentProgram (program);

    auto withChange = notes;
    withChange.push_back ({ 100, juce::MidiMessage::programChange (1, program) });
    juce::AudioBuffer<float> outA (2, 32768), outB (2, 32768), block (2, 512);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < 32768; pos += 512)
    {
        for (auto* p : { a.get(), b.get() })
        {
            midi.clear();
            for (const auto& e : (p == a.get() ? withChange : notes))
                if (e.sample >= pos && e.sample < pos + 512)
                    midi.addEvent (e.message, e.sample - pos);
            p->processBlock (block, midi);
            p->getProgramSelector().applyPending();
            (p == a.get() ? outA : outB).copyFrom (0, pos, block, 0, 0, 512);
            (p == a.get() ? outA : outB).copyFrom (1, pos, block, 1, 0, 512);
        }
    }

    ASSERT_GT (peakOf (outB), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32768; ++i)
            ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    EXPECT_EQ (valuesOf (*a), valuesOf (*b));
    EXPECT_EQ (a->getCurrentProgram(), program);
    EXPECT_EQ (a->presetLibrary.current.name, b->presetLibrary.current.name);
}

TEST (Programs, BankSelectChoosesTheBankAndProgramChangeThePresetInIt)
{
    PresetTestFolder folder;
    const auto rootPreset = PresetTestFolder::payload (133, 10);
    const auto subPreset = PresetTestFolder::payload (133, 40);
    PresetTestFolder::write (folder.userRoot().getChildFile ("Mine.corvanepreset"), PresetTestFolder::withHeader (rootPreset));
    PresetTestFolder::write (folder.userRoot().getChildFile ("Sub/01_Deep.corvanepreset"), PresetTestFolder::withHeader (subPreset));
    auto p = processorIn (folder);
    const auto& programs = p->getFactoryPrograms();
    const int factoryBanks = programs.numBanks();

    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> messages;
        std::array<float, numSynthParameters> expected;
    };
    const auto cc = [] (int number, int value) { return juce::MidiMessage::controllerEvent (5, number, value); };
    const auto pc = [] (int n) { return juce::MidiMessage::programChange (5, n); };
    const Case cases[] = {
        { "no bank select: counted over every bank", { pc (8) }, programs[8].values },
        { "CC 0 alone", { cc (0, 2), pc (1) }, programs[programs.programIn (2, 1)].values },
        { "CC 0 then CC 32", { cc (0, 0), cc (32, 1), pc (3) }, programs[programs.programIn (1, 3)].values },
        { "the bank select stays for later changes", { pc (0) }, programs[programs.programIn (1, 0)].values },
        { "User Presets after the factory banks", { cc (0, factoryBanks), pc (0) }, valuesOfPayload (rootPreset) },
        { "then its sub-folders", { cc (0, factoryBanks + 1), pc (0) }, valuesOfPayload (subPreset) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<TimedEvent> events;
        for (const auto& m : c.messages)
            events.push_back ({ (int) events.size() * 10, m });
        render (*p, 512, events);
        p->getProgramSelector().applyPending();
        EXPECT_EQ (valuesOf (*p), c.expected);
    }

    // Nothing there (a bank past the last, a preset past a bank's end): the sound stays.
    const auto before = valuesOf (*p);
    render (*p, 1024, { { 0, cc (0, 100) }, { 1, pc (0) }, { 600, cc (0, 0) }, { 601, pc (100) } });
    p->getProgramSelector().applyPending();
    EXPECT_EQ (valuesOf (*p), before);
}

TEST (Programs, AHostRestoreIsNeverOverwrittenByAProgramChosenBeforeIt)
{
    PresetTestFolder folder;
    auto p = processorIn (folder);
    setNormalised (*p, 0, 0.321f);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto session = valuesOf (*p);

    // Chosen on the audio thread (a host's program parameter), not yet loaded...
    std::thread audio ([&p] { p->setCurrentProgram (9); });
    audio.join();
    render (*p, 512, { { 0, juce::MidiMessage::programChange (1, 11) } });

    // ...then the session is restored: it sounds as saved, now and after the loader ran.
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    p->getProgramSelector().applyPending();
    render (*p, 512, {});
    EXPECT_EQ (valuesOf (*p), session);
    EXPECT_EQ (p->getCurrentProgram(), 0); // the saved preset identity: "Chorale"
}
