#include "ProgramSelector.h"

#include "plugin/CorvaneAudioProcessor.h"

namespace corvane
{

ProgramSelector::ProgramSelector (CorvaneAudioProcessor& p, const FactoryPrograms& table)
    : processor (p), programs (table)
{
    noteMessageThread();
    startTimer (pollMs);
}

ProgramSelector::~ProgramSelector()
{
    stopTimer();
}

juce::String ProgramSelector::getProgramName (int index, bool withBank) const
{
    if (index < 0 || index >= programs.size())
        return programs.size() == 0 ? processor.getName() : juce::String();

    const auto& program = programs[index];
    return withBank ? program.bankName + ": " + program.presetName : program.presetName;
}

uint32_t ProgramSelector::post (int bankPlusOne, int preset) noexcept
{
    auto old = request.load (std::memory_order_relaxed);
    uint32_t sequence;
    do
    {
        sequence = sequenceOf (old) + 1;
        if (sequence == 0)
            sequence = 1; // 0 stands for "none"
    } while (! request.compare_exchange_weak (old, pack (sequence, bankPlusOne, preset), std::memory_order_release,
                                              std::memory_order_relaxed));

    const int program = factoryProgramOf (bankPlusOne, preset);
    if (program >= 0)
        current.store (program, std::memory_order_relaxed);
    return sequence;
}

int ProgramSelector::factoryProgramOf (int bankPlusOne, int preset) const noexcept
{
    if (bankPlusOne == 0)
        return preset < programs.size() ? preset : -1;
    return programs.programIn (bankPlusOne - 1, preset);
}

void ProgramSelector::setCurrentProgram (int index)
{
    if (index < 0 || index >= programs.size())
        return;

    post (0, index);

    // The framework's own question takes a lock; the thread's id, kept by the timer, does not.
    if (juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed))
        applyPending();
}

void ProgramSelector::noteMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

void ProgramSelector::beginBlock (const juce::MidiBuffer& midi, ParameterReader& reader) noexcept
{
    const auto play = [this, &reader] (uint64_t choice)
    {
        const int program = factoryProgramOf (bankPlusOneOf (choice), presetOf (choice));
        if (program >= 0)
        {
            reader.setOverride (programs[program].values.data());
            playingSequence = sequenceOf (choice);
        }
    };

    // A choice made on another thread since the last block.
    const auto posted = request.load (std::memory_order_acquire);
    if (sequenceOf (posted) != seenSequence)
    {
        seenSequence = sequenceOf (posted);
        play (posted);
    }

    for (const auto event : midi)
    {
        if (event.numBytes < 2)
            continue;

        const auto status = event.data[0] & 0xF0;
        if (status == 0xB0 && event.numBytes >= 3 && (event.data[1] == 0 || event.data[1] == 32))
        {
            if (event.data[1] == 0)
            {
                bankMsb = event.data[2];
                bankLsb = -1;
            }
            else
            {
                bankLsb = event.data[2];
            }
            bankSelected = true;
        }
        else if (status == 0xC0)
        {
            const int bank = bankLsb >= 0 ? bankMsb * 128 + bankLsb : bankMsb;
            const int bankPlusOne = bankSelected ? bank + 1 : 0;
            const auto sequence = post (bankPlusOne, event.data[1]);
            seenSequence = sequence;
            play (pack (sequence, bankPlusOne, event.data[1]));
        }
    }

    // Loaded (or dropped by a host restore): the parameters speak for themselves again.
    if (reader.hasOverride()
        && (int32_t) (doneSequence.load (std::memory_order_acquire) - playingSequence) >= 0)
    {
        reader.setOverride (nullptr);
        playingSequence = 0;
    }
}

void ProgramSelector::dropPending() noexcept
{
    doneSequence.store (sequenceOf (request.load (std::memory_order_acquire)), std::memory_order_release);
}

void ProgramSelector::stateRestored (bool identityValid, int bankNameHash, int presetNameHash) noexcept
{
    dropPending();

    if (identityValid)
        if (const int program = programs.find (bankNameHash, presetNameHash); program >= 0)
            current.store (program, std::memory_order_relaxed);
}

void ProgramSelector::applyPending()
{
    const auto choice = request.load (std::memory_order_acquire);
    const auto sequence = sequenceOf (choice);
    if (sequence == doneSequence.load (std::memory_order_acquire))
        return;

    load (choice);
    doneSequence.store (sequence, std::memory_order_release);
}

void ProgramSelector::load (uint64_t choice)
{
    auto& library = processor.presetLibrary;
    const int preset = presetOf (choice);
    const int program = factoryProgramOf (bankPlusOneOf (choice), preset);

    std::unique_ptr<juce::MemoryBlock> payload;
    int bankIndex = -1;

    if (program >= 0)
    {
        payload = std::make_unique<juce::MemoryBlock> (programs[program].payload);
    }
    else if (bankPlusOneOf (choice) > programs.numBanks())
    {
        // After the factory banks: "User Presets" itself, then its sub-folders (which the
        // library lists before it).
        int factoryBanks = 0;
        while (factoryBanks < (int) library.banks.size() && ! library.banks[(size_t) factoryBanks].isUser)
            ++factoryBanks;

        const int userBank = bankPlusOneOf (choice) - 1 - programs.numBanks();
        const int last = (int) library.banks.size() - 1;
        bankIndex = userBank == 0 ? last : factoryBanks + userBank - 1;
        if (bankIndex >= factoryBanks && bankIndex <= last && (userBank == 0 || bankIndex < last))
            payload = library.loadPresetPayload (bankIndex, preset);
    }

    if (payload == nullptr)
        return; // nothing there: the sound stays

    processor.history.recordAsOneStep ([&] { processor.readState (payload->getData(), (int) payload->getSize(), true); });

    if (program >= 0)
        library.selectByName (programs[program].bankName, programs[program].presetName);
    else
        library.setCurrent (bankIndex, preset);

    // The window shows the preset (readState's broadcast arrives after this).
    processor.sendChangeMessage();
    tellHost();
}

void ProgramSelector::tellHost()
{
    // A VST3 wrapper on Linux runs this on a message thread of its own, not the host's:
    // the program parameter's update would reach the host as a restart request from the
    // wrong thread, which VST3 forbids. There the host learns the program when it asks.
   #if JUCE_LINUX || JUCE_BSD
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
        return;
   #endif
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void ProgramSelector::timerCallback()
{
    noteMessageThread();
    applyPending();

    // The preset manager (or an undo) may have made a factory preset current: the host's
    // program follows it.
    const auto identity = processor.presetLibrary.currentIdentity();
    if (identity.valid == lastValid && identity.bankNameHash == lastBankHash && identity.presetNameHash == lastPresetHash)
        return;

    lastValid = identity.valid;
    lastBankHash = identity.bankNameHash;
    lastPresetHash = identity.presetNameHash;

    const int program = identity.valid ? programs.find (identity.bankNameHash, identity.presetNameHash) : -1;
    if (program >= 0 && program != getCurrentProgram())
    {
        current.store (program, std::memory_order_relaxed);
        tellHost();
    }
}

} // namespace corvane
