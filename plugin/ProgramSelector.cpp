#include "ProgramSelector.h"

#include "plugin/CorvaneAudioProcessor.h"

#include <thread>

namespace corvane
{

ProgramSelector::ProgramSelector (CorvaneAudioProcessor& p, const FactoryPrograms& table)
    : processor (p), programs (table)
{
    // Tools without a message loop (command-line renders) call applyPending themselves.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        noteMessageThread();
        ticker->add (*this, pollMs);
    }
}

void ProgramSelector::noteMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

ProgramSelector::~ProgramSelector()
{
    ticker->remove (*this);
}

juce::String ProgramSelector::getProgramName (int index, bool withBank) const
{
    if (index < 0 || index >= programs.size())
        return programs.size() == 0 ? processor.getName() : juce::String();

    const auto& program = programs[index];
    return withBank ? program.bankName + ": " + program.presetName : program.presetName;
}

//==============================================================================
void ProgramSelector::beginRestore() noexcept
{
    // Odd from here to endRestore: every choice made before is void, and none made now
    // is loaded. A load that was already writing is let finish before the restore writes
    // (both sides announce themselves before they look at the other, so one of them
    // always sees the other).
    generation.fetch_add (1, std::memory_order_seq_cst);

    // A load writes thirty values; a restore made from inside one (a host answering a
    // parameter change with a restore on the same thread) must not wait for itself.
    const auto start = juce::Time::getMillisecondCounter();
    while (writers.load (std::memory_order_seq_cst) > 0 && juce::Time::getMillisecondCounter() - start < 200)
        std::this_thread::yield();
}

void ProgramSelector::endRestore() noexcept
{
    generation.fetch_add (1, std::memory_order_seq_cst);
}

bool ProgramSelector::writeProgram (int program, uint32_t madeIn) noexcept
{
    if (program < 0 || program >= programs.size() || ! programs[program].playable)
        return false;

    writers.fetch_add (1, std::memory_order_seq_cst);
    const bool valid = generation.load (std::memory_order_seq_cst) == madeIn;
    if (valid)
    {
        // Exactly as a preset load sets them (readState), so that both sound the same to
        // the bit: the stored normalised values, rows 0 to 20 only where they differ and
        // the rows after the reserved bytes always.
        const auto& values = programs[program].normalised;
        const auto& parameters = processor.getParameters();
        for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
        {
            auto* parameter = parameters.getUnchecked (row);
            if (row >= param::vox1Semi || parameter->getValue() != values[(size_t) row])
                parameter->setValue (values[(size_t) row]);
        }
        current.store (program, std::memory_order_relaxed);
    }
    writers.fetch_sub (1, std::memory_order_seq_cst);
    return valid;
}

//==============================================================================
void ProgramSelector::setCurrentProgram (int index)
{
    if (index < 0 || index >= programs.size())
        return;

    const auto madeIn = generation.load (std::memory_order_seq_cst);
    if ((madeIn & 1) != 0)
        return; // made while a restore is in progress: the restore wins

    // The framework's own question takes a lock; the thread's id, kept by the ticker, does not.
    if (juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed))
    {
        hostChoice.store (0, std::memory_order_relaxed); // superseded
        loadHostChoice (index, madeIn);
        return;
    }

    hostChoice.store (pack (madeIn, 1, index), std::memory_order_release); // never 0
    current.store (index, std::memory_order_relaxed);
}

void ProgramSelector::loadHostChoice (int program, uint32_t madeIn)
{
    auto& library = processor.presetLibrary;
    bool written = false;
    processor.history.recordAsOneStep ([&]
    {
        written = writeProgram (program, madeIn);
        if (written)
        {
            library.selectByName (programs[program].bankName, programs[program].presetName);
            reportValues();
        }
    });

    if (written)
    {
        processor.sendChangeMessage(); // the window shows the preset and its values
        tellHost();
    }
}

//==============================================================================
bool ProgramSelector::handleMidi (const uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 2)
        return false;

    const auto status = data[0] & 0xF0;
    if (status == 0xB0 && numBytes >= 3)
    {
        if (data[1] == 0)
        {
            bankMsb = data[2] & 0x7F;
            bankLsb = 0; // a CC 32 may follow
        }
        else if (data[1] == 32)
        {
            bankLsb = data[2] & 0x7F;
        }
        return false;
    }

    if (status != 0xC0)
        return false;

    const int preset = data[1] & 0x7F;
    const int bank = bankNumber (bankMsb, bankLsb);
    const auto madeIn = generation.load (std::memory_order_seq_cst);
    if ((madeIn & 1) != 0)
        return false; // a restore is writing its values: it wins

    // Bank 0 counts every factory preset; the factory banks come first in the manager's
    // list, so bank b is the b-th of them. Banks after them (user presets) are read from
    // disk by the message thread.
    const int program = bank == 0 ? (preset < programs.size() ? preset : -1) : programs.programIn (bank, preset);
    if (program < 0)
    {
        if (bank >= programs.numBanks())
            diskChoice.store (pack (madeIn, bank + 1, preset), std::memory_order_release);
        return false;
    }

    // The values before a run of loads the message thread has not mirrored yet.
    const auto loads = audioLoads.load (std::memory_order_relaxed);
    const bool runMirrored = mirroredLoads.load (std::memory_order_acquire) == loads;
    if (runMirrored)
    {
        const auto& parameters = processor.getParameters();
        for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
            valuesBeforeRun[(size_t) row] = parameters.getUnchecked (row)->getValue();
    }

    if (! writeProgram (program, madeIn))
        return false;

    // Later than any choice still waiting for the message thread.
    diskChoice.store (0, std::memory_order_relaxed);
    hostChoice.store (0, std::memory_order_relaxed);
    lastAudioProgram.store (program, std::memory_order_relaxed);
    lastAudioGeneration.store (madeIn, std::memory_order_relaxed);
    audioLoads.store (loads + 1, std::memory_order_release);
    return true;
}

//==============================================================================
void ProgramSelector::applyPending()
{
    mirrorAudioLoads();

    if (const auto choice = hostChoice.exchange (0, std::memory_order_acquire); choice != 0)
        loadHostChoice (presetOf (choice), generationOf (choice));

    if (const auto choice = diskChoice.exchange (0, std::memory_order_acquire); choice != 0)
        loadFromDisk (bankPlusOneOf (choice) - 1, presetOf (choice), generationOf (choice));
}

void ProgramSelector::mirrorAudioLoads()
{
    const auto loads = audioLoads.load (std::memory_order_acquire);
    if (loads == mirroredLoads.load (std::memory_order_relaxed))
        return;

    const int program = lastAudioProgram.load (std::memory_order_relaxed);
    const auto madeIn = lastAudioGeneration.load (std::memory_order_relaxed);
    const auto before = valuesBeforeRun;
    mirroredLoads.store (loads, std::memory_order_release); // the audio thread may note a new run

    // Restored since: the restore has told everyone what it set.
    if (madeIn != generation.load (std::memory_order_seq_cst) || program < 0 || program >= programs.size())
        return;

    auto& library = processor.presetLibrary;
    processor.history.recordRun (before.data(), [&]
    {
        library.selectByName (programs[program].bankName, programs[program].presetName);
        reportValues();
    });
    processor.sendChangeMessage();
    tellHost();
}

void ProgramSelector::loadFromDisk (int bank, int preset, uint32_t madeIn)
{
    auto& library = processor.presetLibrary;
    if (bank < programs.numBanks() || bank >= (int) library.banks.size())
        return; // nothing there: the sound stays

    auto payload = library.loadPresetPayload (bank, preset);
    if (payload == nullptr)
        return;

    bool written = false;
    processor.history.recordRun (nullptr, [&]
    {
        writers.fetch_add (1, std::memory_order_seq_cst);
        written = generation.load (std::memory_order_seq_cst) == madeIn;
        if (written)
            processor.readState (payload->getData(), (int) payload->getSize(), true);
        writers.fetch_sub (1, std::memory_order_seq_cst);

        if (written)
            library.setCurrent (bank, preset);
    });

    if (written)
    {
        processor.sendChangeMessage();
        tellHost();
    }
}

void ProgramSelector::reportValues()
{
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void ProgramSelector::stateRestored (bool identityValid, int bankNameHash, int presetNameHash) noexcept
{
    if (identityValid)
        if (const int program = programs.find (bankNameHash, presetNameHash); program >= 0)
            current.store (program, std::memory_order_relaxed);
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

void ProgramSelector::idleTick()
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
