#include "ProgramSelector.h"

#include "plugin/CorvaneAudioProcessor.h"

#include <limits>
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
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void ProgramSelector::attach()
{
    const auto& parameters = processor.getParameters();
    for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
        parameters.getUnchecked (row)->addListener (this);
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

    // What the host was told until now may come back from it after the restore.
    const auto toldAt = lastToldAt.load (std::memory_order_acquire);
    echoesPossible.store (toldAt != 0 && (int) (juce::Time::getMillisecondCounter() - toldAt) <= (int) echoWindowMs,
                          std::memory_order_relaxed);
    for (size_t row = 0; row < (size_t) numSynthParameters; ++row)
        echoValues[row].store (told[row].load (std::memory_order_acquire) ? toldValues[row].load (std::memory_order_relaxed)
                                                                         : std::numeric_limits<float>::quiet_NaN(),
                               std::memory_order_relaxed);
}

void ProgramSelector::endRestore() noexcept
{
    generation.fetch_add (1, std::memory_order_seq_cst);
}

void ProgramSelector::restoreWritten() noexcept
{
    if (! echoesPossible.load (std::memory_order_relaxed))
    {
        disarmEchoGuard();
        return;
    }

    // Armed before the rows are looked at: an echo that comes after its row was looked
    // at is refused as it comes, one that came before is put right here.
    armEchoGuard();

    // An echo that reached a row after the restore had set it.
    const auto& parameters = processor.getParameters();
    for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
    {
        auto* parameter = parameters.getUnchecked (row);
        const float restored = restoredValues[(size_t) row].load (std::memory_order_relaxed);
        const float now = parameter->getValue();
        if (now != restored && now == echoValues[(size_t) row].load (std::memory_order_relaxed))
        {
            parameter->setValue (restored);
            echoesRefused.fetch_or ((uint64_t) 1 << row, std::memory_order_release);
        }
    }
}

void ProgramSelector::soundReplaced() noexcept
{
    const auto& parameters = processor.getParameters();
    for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
        restoredValues[(size_t) row].store (parameters.getUnchecked (row)->getValue(), std::memory_order_relaxed);
    if (echoesPossible.load (std::memory_order_relaxed))
        armEchoGuard();
    else
        disarmEchoGuard();
}

void ProgramSelector::armEchoGuard() noexcept
{
    // never 0, which means not armed
    echoGuardUntil.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter() + echoWindowMs),
                          std::memory_order_release);
}

void ProgramSelector::parameterValueChanged (int index, float value)
{
    auto until = echoGuardUntil.load (std::memory_order_acquire);
    if (until == 0 || ! juce::isPositiveAndBelow (index, numSynthParameters))
        return;
    if ((int) (juce::Time::getMillisecondCounter() - until) > 0)
    {
        echoGuardUntil.compare_exchange_strong (until, 0, std::memory_order_relaxed);
        return;
    }

    const auto row = (size_t) index;
    const float restored = restoredValues[row].load (std::memory_order_relaxed);
    if (value == restored || value != echoValues[row].load (std::memory_order_relaxed))
        return;

    // Set without telling anyone: this call is the telling of the echo, and the host
    // hears the restored value from the message thread.
    processor.getParameters().getUnchecked (index)->setValue (restored);
    echoesRefused.fetch_or ((uint64_t) 1 << row, std::memory_order_release);
}

void ProgramSelector::tellValue (juce::AudioProcessorParameter& parameter)
{
    const auto value = parameter.getValue();
    if (const int row = parameter.getParameterIndex(); juce::isPositiveAndBelow (row, numSynthParameters))
    {
        toldValues[(size_t) row].store (value, std::memory_order_relaxed);
        told[(size_t) row].store (true, std::memory_order_release);
    }
    lastToldAt.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()), std::memory_order_release);
    parameter.sendValueChangedMessageToListeners (value);
}

bool ProgramSelector::writeProgram (int program, uint32_t madeIn) noexcept
{
    if (! isPlayable (program))
        return false;

    const ScopedWrite write (*this, madeIn);
    if (write.valid())
        writeValues (program);
    return write.valid();
}

void ProgramSelector::writeValues (int program) noexcept
{
    disarmEchoGuard();

    // Exactly as a preset load sets them (readState), so that both sound the same to the
    // bit: the stored normalised values, rows 0 to 20 only where they differ and the rows
    // after the reserved bytes always.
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
    if (! isPlayable (program))
        return;

    auto& library = processor.presetLibrary;
    bool written = false;
    processor.history.recordAsOneStep ([&]
    {
        // The name and the report belong to the write: a restore waits for them all.
        const ScopedWrite write (*this, madeIn);
        if (! write.valid())
            return;
        writeValues (program);
        library.selectByName (programs[program].bankName, programs[program].presetName);
        reportValues (write);
        written = true;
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
    bool reported = false;
    processor.history.recordRun (before.data(), [&]
    {
        const ScopedWrite write (*this, madeIn);
        if (! write.valid())
            return;
        library.selectByName (programs[program].bankName, programs[program].presetName);
        reportValues (write);
        reported = true;
    });
    if (! reported)
        return;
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
        // readState tells the host each value as it sets it, inside the write.
        const ScopedWrite write (*this, madeIn);
        written = write.valid();
        if (written)
        {
            disarmEchoGuard();
            processor.readState (payload->getData(), (int) payload->getSize(), true);
            library.setCurrent (bank, preset);
            // readState told the host every value it changed: the same values, noted
            for (auto* parameter : processor.getParameters())
                if (const int row = parameter->getParameterIndex(); juce::isPositiveAndBelow (row, numSynthParameters))
                {
                    toldValues[(size_t) row].store (parameter->getValue(), std::memory_order_relaxed);
                    told[(size_t) row].store (true, std::memory_order_release);
                }
            lastToldAt.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()), std::memory_order_release);
        }
    });

    if (written)
    {
        processor.sendChangeMessage();
        tellHost();
    }
}

void ProgramSelector::reportValues (const ScopedWrite& write)
{
    for (auto* parameter : processor.getParameters())
    {
        if (! write.still())
            return; // a restore has begun: it tells the host its own values
        tellValue (*parameter);
    }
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

    // The host handed back a load's value after a restore: it hears the restored one.
    if (const auto rows = echoesRefused.exchange (0, std::memory_order_acquire); rows != 0)
    {
        const auto& parameters = processor.getParameters();
        for (int row = 0; row < numSynthParameters && row < parameters.size(); ++row)
            if ((rows >> row) & 1)
                tellValue (*parameters.getUnchecked (row));
    }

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
