#pragma once

#include "parameters/ParameterReader.h"
#include "presets/FactoryPrograms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace corvane
{

class CorvaneAudioProcessor;

/** The factory presets as the host's programs, and MIDI bank select and program change.

    A choice of preset (a host's program, a program change in the MIDI) may come on any
    thread, the audio thread included, where it is only written into a lock-free mailbox.
    The load itself (parameter values, the current preset, one undo step, the host told)
    is done on the message thread: at once when the choice comes there, otherwise by a
    timer every few milliseconds (or by whoever drives the processor without a
    message loop, through applyPending). A factory program reaches the engine sooner
    still: the audio thread plays its pre-read values from the block that brought it
    until the load has set the parameters to the same values.

    Numbering: bank select (CC 0, and CC 32 where sent) picks a bank, the factory banks in
    order and then "User Presets" and its sub-folders; program change then picks the
    preset in that bank. Before any bank select, program change n is program n, counting
    every factory preset bank by bank. */
class ProgramSelector : private juce::Timer
{
public:
    ProgramSelector (CorvaneAudioProcessor&, const FactoryPrograms&);
    ~ProgramSelector() override;

    int getNumPrograms() const noexcept { return juce::jmax (1, programs.size()); }
    /** The preset's name as the preset manager shows it; for an LV2 host, whose preset
        list has no banks, the bank's name in front ("Organ: Chorale"). */
    juce::String getProgramName (int index, bool withBank) const;

    /** Any thread, never blocking. The program of the current preset (or the last one
        chosen, when the sound is not a factory program). */
    int getCurrentProgram() const noexcept { return current.load (std::memory_order_relaxed); }

    /** Any thread: loads the factory program; at once on the message thread. */
    void setCurrentProgram (int index);

    /** Audio thread, at the start of a block: takes note of bank selects and program
        changes in it, and lets `reader` play a factory program chosen since the last block
        until its load is done. */
    void beginBlock (const juce::MidiBuffer& midi, ParameterReader& reader) noexcept;

    /** Message thread: carries out the latest choice not yet loaded. */
    void applyPending();

    /** Any thread: a choice not yet loaded is forgotten. */
    void dropPending() noexcept;

    /** Any thread, when a host restores its state (or the start-up sound is applied): a
        choice not yet loaded is dropped, so that the session sounds as it was saved, and
        the restored preset's program becomes the current one. */
    void stateRestored (bool identityValid, int bankNameHash, int presetNameHash) noexcept;

    /** How often the message thread looks for a choice made on another thread. The
        Standalone with its window open and no notes measured 1.5 % of a core without the
        timer, 2.1 to 2.3 % at 5 ms and 3.2 to 3.9 % at 2 ms; a factory program is heard
        from its block on either way. */
    static constexpr int pollMs = 5;

private:
    // One choice: sequence number (high 32 bits), bank number + 1 (0: a program counted
    // over all factory banks), preset number.
    static uint64_t pack (uint32_t sequence, int bankPlusOne, int preset) noexcept
    {
        return ((uint64_t) sequence << 32) | ((uint64_t) (bankPlusOne & 0xffff) << 16) | (uint64_t) (preset & 0xffff);
    }
    static uint32_t sequenceOf (uint64_t r) noexcept { return (uint32_t) (r >> 32); }
    static int bankPlusOneOf (uint64_t r) noexcept { return (int) ((r >> 16) & 0xffff); }
    static int presetOf (uint64_t r) noexcept { return (int) (r & 0xffff); }

    /** Posts a choice; returns its sequence number. */
    uint32_t post (int bankPlusOne, int preset) noexcept;
    /** The factory program a choice names, or -1 (a user bank, or nothing there). */
    int factoryProgramOf (int bankPlusOne, int preset) const noexcept;
    void load (uint64_t choice);
    /** Tells the host the current program changed (where that is allowed). */
    void tellHost();
    void timerCallback() override;
    /** Keeps the message thread's id, when called there. */
    void noteMessageThread();

    CorvaneAudioProcessor& processor;
    const FactoryPrograms& programs;

    std::atomic<uint64_t> request { 0 };
    std::atomic<uint32_t> doneSequence { 0 }; // the last choice loaded or dropped
    std::atomic<int> current { 0 };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };

    // Audio thread only.
    int bankMsb = 0, bankLsb = -1;
    bool bankSelected = false;
    uint32_t seenSequence = 0;
    uint32_t playingSequence = 0; // the choice whose values the reader plays, or 0

    // Message thread only: the preset identity last matched against the programs.
    int lastBankHash = 0, lastPresetHash = 0;
    bool lastValid = false;

    JUCE_DECLARE_NON_COPYABLE (ProgramSelector)
};

} // namespace corvane
