// The factory presets built in and published as programs; MIDI bank select and
// program change.

#include "PresetTestFolder.h"
#include "TestHelpers.h"

#include "presets/BuiltInFactoryFiles.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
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

    juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (5, number, value); }
    juce::MidiMessage pc (int n) { return juce::MidiMessage::programChange (5, n); }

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
    // A: the program change at the start of the MIDI, the message thread never running
    // during the render. B: the preset chosen before playing. Same seed, same notes.
    PresetTestFolder folder;
    const int program = 20;
    const std::vector<TimedEvent> notes { noteOn (700, 48), noteOn (900, 55), noteOff (20000, 48), noteOff (21000, 55) };

    auto a = processorIn (folder);
    auto b = processorIn (folder);
    a->seedNoiseGenerators (7);
    b->seedNoiseGenerators (7);
    b->setCurrentProgram (program);

    auto withChange = notes;
    withChange.insert (withChange.begin(), { 0, pc (program) });
    const auto outA = render (*a, 32768, withChange);
    const auto outB = render (*b, 32768, notes);

    ASSERT_GT (peakOf (outB), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32768; ++i)
            ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    EXPECT_EQ (valuesOf (*a), valuesOf (*b));
    EXPECT_EQ (a->getCurrentProgram(), program);

    // The message thread only names it.
    a->getProgramSelector().applyPending();
    EXPECT_EQ (a->presetLibrary.current.name, b->presetLibrary.current.name);
}

TEST (Programs, EveryFormOfBankSelectReachesOneNumbering)
{
    PresetTestFolder folder;
    const auto rootPreset = PresetTestFolder::payload (133, 10);
    const auto subPreset = PresetTestFolder::payload (133, 40);
    PresetTestFolder::write (folder.userRoot().getChildFile ("Mine.corvanepreset"), PresetTestFolder::withHeader (rootPreset));
    PresetTestFolder::write (folder.userRoot().getChildFile ("Sub/01_Deep.corvanepreset"), PresetTestFolder::withHeader (subPreset));
    auto p = processorIn (folder);
    const auto& programs = p->getFactoryPrograms();
    const int factoryBanks = programs.numBanks();
    ASSERT_GE (factoryBanks, 4);
    ASSERT_GT (programs.size(), 21);
    // The manager's list: the factory banks, then "Sub", then "User Presets".
    ASSERT_EQ (p->presetLibrary.banks[(size_t) factoryBanks].name, "Sub");
    ASSERT_EQ (p->presetLibrary.banks[(size_t) factoryBanks + 1].name, "User Presets");

    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> messages;
        std::array<float, numSynthParameters> expected;
    };
    const auto inBank = [&programs] (int bank, int preset) { return programs[programs.programIn (bank, preset)].values; };
    const Case cases[] = {
        { "program change alone: counted over every factory bank", { pc (21) }, programs[21].values },
        { "CC 0 = 0, CC 32 = 0 (a DAW's plain program change): the same", { cc (0, 0), cc (32, 0), pc (8) }, programs[8].values },
        { "CC 0 alone (a keyboard's bank select)", { cc (0, 3), pc (1) }, inBank (3, 1) },
        { "CC 0 then CC 32 = 0 (a DAW's recording of it)", { cc (0, 2), cc (32, 0), pc (2) }, inBank (2, 2) },
        { "CC 0 = 0 then CC 32 (a DAW's patch-change dialog)", { cc (0, 0), cc (32, 1), pc (3) }, inBank (1, 3) },
        { "the bank stays for later program changes", { pc (0) }, inBank (1, 0) },
        { "bank 0 is the first bank, and counts on past it", { cc (0, 0), pc (0) }, programs[0].values },
        { "user banks in the manager's order: a sub-folder", { cc (0, factoryBanks), pc (0) }, valuesOfPayload (subPreset) },
        { "then User Presets itself, from a DAW's dialog", { cc (0, 0), cc (32, factoryBanks + 1), pc (0) }, valuesOfPayload (rootPreset) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<TimedEvent> events;
        for (const auto& m : c.messages)
            events.push_back ({ (int) events.size() * 10, m });
        render (*p, 512, events);
        p->getProgramSelector().applyPending(); // user presets are read on the message thread
        EXPECT_EQ (valuesOf (*p), c.expected);
    }

    // Nothing there: a bank past the last (also as CC 0 × 128 + CC 32), a preset past a
    // bank's end, a program past the factory presets: the sound stays.
    const auto before = valuesOf (*p);
    render (*p, 2048, { { 0, cc (0, 100) }, { 1, pc (0) }, { 600, cc (0, 1) }, { 601, cc (32, 1) }, { 602, pc (0) },
                        { 1200, cc (0, 1) }, { 1201, pc (100) }, { 1800, cc (0, 0) }, { 1801, pc (programs.size()) } });
    p->getProgramSelector().applyPending();
    EXPECT_EQ (valuesOf (*p), before);
}

TEST (Programs, TakeEffectAtTheirPositionWhateverTheMessageThreadDoes)
{
    // A program change at sample 100; 10 ms later the host's automation moves the output
    // level (at the next block) and a learned controller moves Vox 1's level. Rendered
    // while the message thread runs freely and while it is stalled for the whole render:
    // the same bits, with the automation and the controller heard from where they come.
    PresetTestFolder folder;
    constexpr int block = 64, length = 8192, change = 100, later = change + 441;
    constexpr int automationAt = (later + block - 1) / block * block;
    constexpr int program = 18; // "Sync Saw": heard at once

    const auto play = [&] (bool stallMessageThread, bool automate, bool controller, int stallMs = 0)
    {
        auto p = processorIn (folder);
        p->seedNoiseGenerators (3);
        // the output limiter's look-ahead delays every sample alike: positions are read
        // where the engine makes them
        p->setOutputLimiterEnabled (false);
        EXPECT_TRUE (p->learnedControllers.bind (20, param::level (0)));

        juce::AudioBuffer<float> out (2, length);
        std::atomic<bool> playing { true };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int pos = 0; pos < length; pos += block)
            {
                midi.clear();
                if (pos == 0)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                }
                if (change >= pos && change < pos + block)
                    midi.addEvent (juce::MidiMessage::programChange (1, program), change - pos);
                if (controller && later >= pos && later < pos + block)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 30), later - pos);
                if (automate && pos == automationAt)
                    p->getParameterAt (param::outputLevel)->setValueNotifyingHost (0.3f);
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, pos, buffer, ch, 0, block);
            }
            playing = false;
        });

        if (stallMessageThread)
            std::this_thread::sleep_for (std::chrono::milliseconds (stallMs));
        else
            while (playing)
                p->getProgramSelector().applyPending();
        audio.join();

        p->getProgramSelector().applyPending();
        EXPECT_EQ (p->getCurrentProgram(), program);
        EXPECT_EQ (p->presetLibrary.current.name, p->getFactoryPrograms()[program].presetName);
        if (controller)
        {
            EXPECT_EQ (p->getParameterValue (param::level (0)), ControllerBindings::normalisedFor (param::level (0), 30));
        }
        return out;
    };

    const auto firstDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        return -1;
    };

    const auto running = play (false, true, true);
    const auto stalled = play (true, true, true, 500);
    ASSERT_GT (peakOf (running), 0.01f);
    EXPECT_EQ (firstDifference (running, stalled), -1);

    // The program is heard from its sample on, not from its block's start.
    const auto without = [&]
    {
        auto p = processorIn (folder);
        p->seedNoiseGenerators (3);
        p->setOutputLimiterEnabled (false);
        return render (*p, length, { noteOn (0, 48), noteOn (0, 60) }, block);
    }();
    const int programHeard = firstDifference (without, play (true, false, false));
    EXPECT_GE (programHeard, change);
    EXPECT_LT (programHeard, change + 8);

    // Automation from its block, the controller from its own (learned controllers act at
    // the start of the block that brings them).
    const int automationHeard = firstDifference (play (true, false, true), play (true, true, true));
    EXPECT_GE (automationHeard, automationAt);
    EXPECT_LT (automationHeard, automationAt + 8);
    const int controllerHeard = firstDifference (play (true, false, false), play (true, false, true));
    EXPECT_GE (controllerHeard, later / block * block);
    EXPECT_LT (controllerHeard, later / block * block + 8);
}

TEST (Programs, AHostRestoreIsNeverOverwrittenByAProgramChosenBeforeIt)
{
    PresetTestFolder folder;
    auto p = processorIn (folder);
    setNormalised (*p, 0, 0.321f);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto session = valuesOf (*p);
    const int programs = p->getNumPrograms();

    // A thousand times, with random timing: a host thread chooses a program (as a VST3
    // host's program parameter or an LV2 preset does) or the audio thread plays a program
    // change, and then restores the saved state, while the message thread loads whatever
    // it is handed. The restore wins every time.
    std::mt19937 random (0x535d005);
    for (int round = 0; round < 1000; ++round)
    {
        const int program = (int) (random() % (uint32_t) programs);
        const int spins = (int) (random() % 2000);
        const bool fromMidi = random() % 2 == 0;

        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            if (fromMidi)
                render (*p, 64, { { (int) (random() % 64u), pc (program) } }, 64);
            else
                p->setCurrentProgram (program);
            for (volatile int i = 0; i < spins; ++i) {}
            p->setStateInformation (saved.getData(), (int) saved.getSize());
            done = true;
        });
        while (! done)
            p->getProgramSelector().applyPending();
        host.join();
        p->getProgramSelector().applyPending();
        render (*p, 64, {}, 64);

        ASSERT_EQ (valuesOf (*p), session) << "round " << round << ", program " << program << (fromMidi ? " from MIDI" : "");
    }

    // A choice after the restore is loaded as usual.
    render (*p, 64, { { 3, pc (9) } }, 64);
    EXPECT_EQ (valuesOf (*p), p->getFactoryPrograms()[9].values);
}

TEST (Programs, AHostsEchoOfALoadToldBeforeARestoreNeverPlaysOverIt)
{
    // A VST3 host keeps the values a load told it and hands them back later, with a block
    // of its own or from its controller's timer; either can come after a restore the host
    // made in between. Here the host hands back every value it was told, at once.
    PresetTestFolder folder;
    auto p = processorIn (folder);
    setNormalised (*p, 0, 0.321f);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    const auto session = valuesOf (*p);
    const auto& parameters = p->getParameters();
    const auto& programs = p->getFactoryPrograms();
    const int program = 13;
    const auto& told = programs[program].values;
    ASSERT_NE (told, session);

    const auto echo = [&]
    {
        for (int row = 0; row < numSynthParameters; ++row)
            parameters[row]->setValueNotifyingHost (told[(size_t) row]);
    };

    p->setCurrentProgram (program); // on the message thread: loaded and told to the host
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    echo();
    EXPECT_EQ (valuesOf (*p), session) << "the echo of the load played over the restore";

    // A value the host was not told is its own (automation): it plays.
    parameters[0]->setValueNotifyingHost (0.5f);
    EXPECT_EQ (p->getParameterValue (0), 0.5f);

    // A program chosen after the restore is newer than it: loaded, and the host may set
    // the same values again.
    p->setCurrentProgram (program);
    echo();
    EXPECT_EQ (valuesOf (*p), told);

    // A restore long after the last load: what the host sends is its own, even a value
    // it was once told.
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    echo();
    EXPECT_EQ (valuesOf (*p), session);
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) ProgramSelector::echoWindowMs + 100));
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    echo();
    EXPECT_EQ (valuesOf (*p), told);
}

TEST (Programs, ARunOfMidiProgramChangesIsOneUndoStep)
{
    PresetTestFolder folder;
    auto p = processorIn (folder);
    auto& history = p->history;
    const auto start = valuesOf (*p);
    const auto steps = history.getNumUndoSteps();

    // Three edits in the window.
    for (const auto& [row, value] : std::initializer_list<std::pair<int, float>> { { 0, 0.2f }, { 3, 0.4f }, { 12, 0.6f } })
    {
        auto* parameter = p->getParameterAt (row);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
    const auto edited = valuesOf (*p);
    ASSERT_EQ (history.getNumUndoSteps(), steps + 3);

    // A track sends a hundred program changes; the message thread sometimes mirrors one
    // at a time, sometimes several at once.
    const int programs = p->getNumPrograms();
    for (int i = 0; i < 100; ++i)
    {
        render (*p, 64, { { 10, pc ((i * 7 + 1) % programs) } }, 64);
        if (i % 3 != 1)
            p->getProgramSelector().applyPending();
    }
    p->getProgramSelector().applyPending();
    const auto last = valuesOf (*p);
    EXPECT_EQ (last, p->getFactoryPrograms()[(99 * 7 + 1) % programs].values);
    EXPECT_EQ (history.getNumUndoSteps(), steps + 4);

    // One undo brings back the edited sound and its name, three more the start.
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (valuesOf (*p), edited);
    EXPECT_EQ (p->presetLibrary.current.name, "Chorale");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (history.undo());
    EXPECT_EQ (valuesOf (*p), start);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (history.redo());
    EXPECT_EQ (valuesOf (*p), last);

    // A step of the user's own ends the run: the next program change is a step of its own.
    auto* parameter = p->getParameterAt (0);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (0.9f);
    parameter->endChangeGesture();
    render (*p, 64, { { 0, pc (3) } }, 64);
    p->getProgramSelector().applyPending();
    EXPECT_EQ (history.getNumUndoSteps(), steps + 6);
}

TEST (Programs, TheListTheManagerAndTheBarAgreeWhateverFactoryFolderIsInstalled)
{
    const auto installBuiltIn = [] (const PresetTestFolder& folder, const juce::String& leaveOutBank)
    {
        const auto list = builtInFactoryFiles();
        for (int i = 0; i < list.count; ++i)
            if (leaveOutBank != list.files[i].bankFolder)
                PresetTestFolder::write (folder.factoryRoot().getChildFile (list.files[i].bankFolder).getChildFile (list.files[i].fileName),
                                         juce::MemoryBlock (list.files[i].data, (size_t) list.files[i].size));
    };

    struct Variant
    {
        const char* what;
        std::function<void (const PresetTestFolder&)> install;
    };
    const Variant variants[] = {
        { "current", [&] (const PresetTestFolder& f) { installBuiltIn (f, {}); } },
        { "older bytes", [&] (const PresetTestFolder& f)
          {
              installBuiltIn (f, {});
              PresetTestFolder::write (f.factoryRoot().getChildFile ("01_Organ/01_Chorale.corvanepreset"),
                                       PresetTestFolder::withHeader (PresetTestFolder::payload (133, 60)));
          } },
        { "a bank missing", [&] (const PresetTestFolder& f) { installBuiltIn (f, "02_Keys"); } },
        { "an extra bank", [&] (const PresetTestFolder& f)
          {
              installBuiltIn (f, {});
              PresetTestFolder::write (f.factoryRoot().getChildFile ("07_Extra/01_Odd.corvanepreset"),
                                       PresetTestFolder::withHeader (PresetTestFolder::payload (133, 90)));
          } },
        { "none", [] (const PresetTestFolder&) {} },
    };

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.what);
        PresetTestFolder folder;
        variant.install (folder);
        auto p = processorIn (folder);
        const auto& programs = p->getFactoryPrograms();
        const auto& library = p->presetLibrary;
        ASSERT_GT (programs.size(), 0);

        // What the bar names is what the manager would load for it, and what plays.
        const auto agree = [&] (const char* how)
        {
            SCOPED_TRACE (how);
            const auto& current = library.current;
            ASSERT_TRUE (current.valid);
            const int program = p->getCurrentProgram();
            EXPECT_EQ (p->getProgramName (program), current.name);
            EXPECT_EQ (programs[program].bankName, library.banks[(size_t) current.bankIndex].name);
            auto payload = library.loadPresetPayload (current.bankIndex, current.presetIndex);
            ASSERT_NE (payload, nullptr);
            EXPECT_EQ (valuesOf (*p), valuesOfPayload (*payload));
        };

        agree ("start-up");
        const int lastBank = programs.numBanks() - 1;
        render (*p, 512, { { 0, pc (0) } });
        p->getProgramSelector().applyPending();
        agree ("program change 0");
        render (*p, 512, { { 0, cc (0, lastBank) }, { 1, pc (programs.bankSize (lastBank) - 1) } });
        p->getProgramSelector().applyPending();
        agree ("the last bank's last preset");
        render (*p, 512, { { 0, cc (0, 0) }, { 1, pc (programs.size() - 1) } });
        p->getProgramSelector().applyPending();
        agree ("the last program, counted over every bank");
        p->setCurrentProgram (programs.size() / 2);
        agree ("the host's choice");
    }
}
