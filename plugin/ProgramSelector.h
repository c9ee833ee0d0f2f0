#pragma once

#include "plugin/IdleTicker.h"
#include "presets/FactoryPrograms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace corvane
{

class CorvaneAudioProcessor;

/** The factory presets as the host's programs, and MIDI bank select and program change.

    A program change in the MIDI is carried out by the audio thread at its position in the
    block: the processor renders up to it, this class writes the program's values into the
    parameters (lock-free stores of values read once at start-up), and the rest of the
    block is rendered with them. What the engine plays therefore never depends on when the
    message thread runs. The message thread then only mirrors it: the preset bar names the
    preset, the host and the window hear of the new values, and the undo history keeps one
    step for a whole run of program changes from the MIDI (see applyPending).

    A host's choice (its program menu or parameter, an LV2 preset) is loaded at once when
    it comes on the message thread, as one undo step, like a load in the preset manager;
    from any other thread it is posted, and the message thread loads it.

    A host restore wins over every choice made before it: it moves a generation counter
    that every choice carries, and it waits for a load already writing to finish, so that
    no earlier choice can land after (or into) the restored values. A host may also hand
    back, after the restore, the values a load told it before: for a short while after a
    restore such an echo is refused (see parameterValueChanged).

    Numbering (bankNumber): bank select picks a bank of the preset manager's list, program
    change the preset in it; bank 0, and no bank select at all, count the factory presets
    bank by bank, so program n of bank 0 is the n-th factory preset. */
class ProgramSelector : private IdleTicker::Client,
                        private juce::AudioProcessorParameter::Listener
{
public:
    ProgramSelector (CorvaneAudioProcessor&, const FactoryPrograms&);
    ~ProgramSelector() override;

    /** Once the processor's parameters exist: watches them for a host's late echo of a
        load's values (see parameterValueChanged). */
    void attach();

    int getNumPrograms() const noexcept { return juce::jmax (1, programs.size()); }
    /** The preset's name as the preset manager shows it; for an LV2 host, whose preset
        list has no banks, the bank's name in front ("Organ: Chorale"). */
    juce::String getProgramName (int index, bool withBank) const;

    /** Any thread, never blocking. The program of the current preset (or the last one
        chosen, when the sound is not a factory program). */
    int getCurrentProgram() const noexcept { return current.load (std::memory_order_relaxed); }

    /** Any thread: loads the factory program; at once on the message thread. */
    void setCurrentProgram (int index);

    /** The bank a bank select names, from the last CC 0 (msb) and CC 32 (lsb, 0 when none
        came after the CC 0): a keyboard that sends only CC 0 and a DAW that records it with
        CC 32 = 0 reach bank msb; a DAW that sends CC 0 = 0 and the bank in CC 32 reaches bank
        lsb; with both non-zero the bank is msb × 128 + lsb. */
    static int bankNumber (int msb, int lsb) noexcept
    {
        return lsb == 0 ? msb : msb == 0 ? lsb : msb * 128 + lsb;
    }

    //==============================================================================
    // Audio thread.

    /** True for a program change, where the processor splits its block. */
    static bool isProgramChange (const uint8_t* data, int numBytes) noexcept
    {
        return numBytes >= 2 && (data[0] & 0xF0) == 0xC0;
    }

    /** One MIDI event, in order: a bank select is noted; a program change of a factory
        program writes its values into the parameters now and returns true. A program
        change into a bank read from disk (user presets, an installed extra bank) is
        handed to the message thread. No allocation, no lock. */
    bool handleMidi (const uint8_t* data, int numBytes) noexcept;

    //==============================================================================
    // Message thread (the shared ticker's work; a program without a message loop calls it
    // between blocks): mirrors what the audio thread loaded, loads choices handed over.
    void applyPending();

    //==============================================================================
    // Host restores, on any thread.

    /** From its construction to its end, a restore is in progress: every choice made
        before it is void, and none is loaded until it ends. */
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (ProgramSelector& s) : selector (s) { selector.beginRestore(); }
        ~ScopedRestore() { selector.endRestore(); }

    private:
        ProgramSelector& selector;
        JUCE_DECLARE_NON_COPYABLE (ScopedRestore)
    };

    /** Around a preset's load (the window, the start-up sound, a user preset by bank
        select): a restore that begins meanwhile waits for it, and a load that would start
        while a restore is in progress is not made (allowed() is false): the restore wins. */
    class ScopedPresetLoad
    {
    public:
        explicit ScopedPresetLoad (ProgramSelector& s) noexcept : selector (s)
        {
            selector.writers.fetch_add (1, std::memory_order_seq_cst);
            valid = (selector.generation.load (std::memory_order_seq_cst) & 1) == 0;
        }
        ~ScopedPresetLoad() { selector.writers.fetch_sub (1, std::memory_order_seq_cst); }
        bool allowed() const noexcept { return valid; }

    private:
        ProgramSelector& selector;
        bool valid = false;
        JUCE_DECLARE_NON_COPYABLE (ScopedPresetLoad)
    };

    /** Inside a ScopedRestore, for each value the restore sets (any thread). */
    void restoringValue (int row, float value) noexcept
    {
        if (juce::isPositiveAndBelow (row, numSynthParameters))
            restoredValues[(size_t) row].store (value, std::memory_order_relaxed);
    }

    /** Inside a ScopedRestore, once the restored values are set: a host's echo of a load
        made before the restore that came in while the restore was writing is replaced by
        the restored value, and from here on such echoes are refused (parameterValueChanged). */
    void restoreWritten() noexcept;

    /** After a ScopedRestore that only voided the choices before it, once the new sound
        (the start-up sound) is in place: echoes are refused for its values. */
    void soundReplaced() noexcept;

    /** After a restore (or the start-up sound), with its values in place: the restored
        preset's program becomes the current one. */
    void stateRestored (bool identityValid, int bankNameHash, int presetNameHash) noexcept;

    /** How long after a restore a host's echo of a load made before it is refused. A
        VST3 host keeps the values a plug-in tells it (a load's report) and hands them
        back with a later block, or through its controller on a timer of its own (60 Hz
        in JUCE's host); either may come after a restore that followed the report. */
    static constexpr juce::uint32 echoWindowMs = 500;

    /** How often the message thread looks for work. The Standalone with its window open
        and no notes measured 1.5 % of a core without the timer, 2.1 to 2.3 % at 5 ms and 3.2
        to 3.9 % at 2 ms; the sound never waits for it. */
    static constexpr int pollMs = 5;

private:
    void beginRestore() noexcept;
    void endRestore() noexcept;

    /** While it lives, a restore that begins waits for it before it writes. valid() says
        whether no restore has begun since the choice was made (with generation `madeIn`);
        still() asks again, for work done step by step. */
    class ScopedWrite
    {
    public:
        ScopedWrite (ProgramSelector& s, uint32_t madeInGeneration) noexcept : selector (s), madeIn (madeInGeneration)
        {
            selector.writers.fetch_add (1, std::memory_order_seq_cst);
            ok = still();
        }
        ~ScopedWrite() { selector.writers.fetch_sub (1, std::memory_order_seq_cst); }
        bool valid() const noexcept { return ok; }
        bool still() const noexcept { return selector.generation.load (std::memory_order_seq_cst) == madeIn; }

    private:
        ProgramSelector& selector;
        const uint32_t madeIn;
        bool ok = false;
        JUCE_DECLARE_NON_COPYABLE (ScopedWrite)
    };

    /** Writes a factory program's values into the parameters unless a restore has begun
        since the choice was made (with generation `madeIn`). Any thread; true if written. */
    bool writeProgram (int program, uint32_t madeIn) noexcept;
    /** The values themselves, inside a valid ScopedWrite. */
    void writeValues (int program) noexcept;
    bool isPlayable (int program) const noexcept
    {
        return program >= 0 && program < programs.size() && programs[program].playable;
    }

    // A choice handed over: made in generation (high 32 bits), bank + 1 (for a host's
    // program, 1 and the program's number in place of the preset), preset; 0 is none.
    static uint64_t pack (uint32_t generation, int bankPlusOne, int preset) noexcept
    {
        return ((uint64_t) generation << 32) | ((uint64_t) (bankPlusOne & 0xffff) << 16) | (uint64_t) (preset & 0xffff);
    }
    static uint32_t generationOf (uint64_t r) noexcept { return (uint32_t) (r >> 32); }
    static int bankPlusOneOf (uint64_t r) noexcept { return (int) ((r >> 16) & 0xffff); }
    static int presetOf (uint64_t r) noexcept { return (int) (r & 0xffff); }

    void loadHostChoice (int program, uint32_t madeIn);
    void loadFromDisk (int bank, int preset, uint32_t madeIn);
    void mirrorAudioLoads();
    /** Tells the host the current program changed (where that is allowed). */
    void tellHost();
    /** Tells the host and the window every parameter's value (set without telling), as
        part of a load's write: a restore that begins meanwhile stops it, so that no host
        hears a value of the load after the restored ones (a host keeps what it hears for
        its next block, which would play it over the restored sound). */
    void reportValues (const ScopedWrite&);
    void idleTick() override;
    /** Any thread (a host's automation reaches the parameters on its audio thread). Within
        echoWindowMs of a restore, a value that is what a load made before the restore
        reported, and not the restored value, is the host's echo of that report: the
        restored value is put back before anything plays it, and the message thread
        tells the host the restored value again. No allocation, no lock. */
    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int, bool) override {}
    /** Once a restore's values are set: they are what echoes are refused for, when a load
        was told to the host shortly before the restore began. */
    void armEchoGuard() noexcept;
    /** A load after the restore is newer than the restore: nothing is refused for it. */
    void disarmEchoGuard() noexcept { echoGuardUntil.store (0, std::memory_order_release); }
    /** The message thread tells the host a value: kept as a possible echo. */
    void tellValue (juce::AudioProcessorParameter&);
    /** Keeps the message thread's id, when called there. */
    void noteMessageThread();

    CorvaneAudioProcessor& processor;
    const FactoryPrograms& programs;
    juce::SharedResourcePointer<IdleTicker> ticker;

    // Even while no restore is in progress; each restore moves it on twice.
    std::atomic<uint32_t> generation { 0 };
    // Loads writing values at this moment (a restore waits for them).
    std::atomic<int> writers { 0 };

    std::atomic<int> current { 0 };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<uint64_t> hostChoice { 0 };
    std::atomic<uint64_t> diskChoice { 0 };

    // From the audio thread's loads to the message thread's mirror: how many it made, the
    // last one's program and generation, and the values before the first load the mirror
    // has not taken yet (written only while every earlier load has been taken).
    std::atomic<uint32_t> audioLoads { 0 }, mirroredLoads { 0 };
    std::atomic<int> lastAudioProgram { -1 };
    std::atomic<uint32_t> lastAudioGeneration { 0 };
    std::array<float, numSynthParameters> valuesBeforeRun {};

    // Echo guard, per row: the last value told to the host (the message thread writes
    // it), whether one was, the value told before the last restore began (NaN: none) and
    // the value that restore set; when the last value was told, whether one was told
    // shortly before the restore, until when echoes are refused (0: not armed), and the
    // rows whose echo was refused (the message thread tells the host again).
    std::array<std::atomic<float>, numSynthParameters> toldValues {};
    std::array<std::atomic<bool>, numSynthParameters> told {};
    std::array<std::atomic<float>, numSynthParameters> echoValues {};
    std::array<std::atomic<float>, numSynthParameters> restoredValues {};
    std::atomic<juce::uint32> lastToldAt { 0 };
    std::atomic<bool> echoesPossible { false };
    std::atomic<juce::uint32> echoGuardUntil { 0 };
    std::atomic<uint64_t> echoesRefused { 0 };

    // Audio thread only: the bank select in force.
    int bankMsb = 0, bankLsb = 0;

    // Message thread only: the preset identity last matched against the programs.
    int lastBankHash = 0, lastPresetHash = 0;
    bool lastValid = false;

    JUCE_DECLARE_NON_COPYABLE (ProgramSelector)
};

} // namespace corvane
