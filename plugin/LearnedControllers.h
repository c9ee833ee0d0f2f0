#pragma once

#include "parameters/ControllerBindings.h"
#include "parameters/ParameterHistory.h"
#include "plugin/IdleTicker.h"
#include "plugin/LeftOutNote.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace corvane
{

/** MIDI learn for a processor: its controller bindings, the audio thread's use of them,
    learning, and what the host and the window are told.

    On the audio thread a bound controller sets its parameter at once, with the
    parameter's own lock-free setValue, so the block being rendered already plays it and
    an offline render is the same every time. The host and the window learn of it from
    the message thread (update, on the shared ticker): a change gesture that opens at the first
    move and ends after gestureEndMilliseconds without one, with the value reported as a
    normal parameter change, so a host records it like a knob turned in the window. Such
    gestures are no undo steps (a hardware controller is not the window).

    Controllers give way to other writers: while the host's automation, the window or a
    preset is changing a parameter (a change seen within othersWritingSeconds), a bound
    controller leaves it alone; it takes over once the other writer has been still that
    long.

    Learning: the window arms a row; the audio thread notes the next learnable controller
    it sees (on any channel), and a controller that cannot be learned; update binds the
    one or reports the other, and learning stays armed until a controller is learned or
    learning is cancelled.

    A session keeps its own bindings once the musician has changed them (learned, bound
    or forgotten) or a host state has brought some: its host state then carries them,
    even none, so that a session whose bindings were all forgotten reopens with none
    rather than with the defaults. */
class LearnedControllers : public juce::ChangeBroadcaster,
                           private IdleTicker::Client
{
public:
    LearnedControllers (juce::AudioProcessor& processor, ParameterHistory& history);
    ~LearnedControllers() override;

    static constexpr double othersWritingSeconds = 0.25;
    static constexpr int gestureEndMilliseconds = 300;
    static constexpr int updateMilliseconds = 20;

    const ControllerBindings& getBindings() const noexcept { return bindings; }

    //==============================================================================
    // Audio thread.

    /** The rate the controllers' timing is counted at (prepareToPlay). */
    void prepare (double sampleRate) noexcept;
    /** Applies the block's bound controllers to their parameters and notes a controller
        for learning. No allocation, no lock. */
    void process (const juce::MidiBuffer& midi, int numSamples) noexcept
    {
        processEvents (midi.cbegin(), midi.cend());
        advance (numSamples);
    }
    /** The same for the events from first to last (a part of the block, rendered before
        a program change in it); advance then counts the whole block. */
    void processEvents (juce::MidiBufferIterator first, juce::MidiBufferIterator last) noexcept;
    void advance (int numSamples) noexcept { clock += juce::jmax (0, numSamples); }
    /** A program change on the audio thread has just set the parameters: the bound rows'
        new values are no other writer's, so the controllers go on moving them. */
    void acceptCurrentValues() noexcept;

    //==============================================================================
    // Message thread. Every change of the bindings sends a change message.

    /** The next learnable controller moved binds to row (replacing what either had). */
    void startLearning (int row);
    void cancelLearning();
    /** The row waiting for a controller, or -1. */
    int getLearningRow() const noexcept { return learningRow.load(); }

    bool bind (int controller, int row);
    bool forget (int row);

    /** What the last round of learning came to, for the window to say. */
    struct LearnOutcome
    {
        enum class Kind { none, learned, refused };
        Kind kind = Kind::none;
        int controller = -1;
        int row = -1;         // the row learning was armed for
        int takenFromRow = -1; // learned: the row the controller moved before, or -1
        int replacedController = -1; // learned: the row's former controller, or -1
    };
    /** The outcome since the last call (kind none when there is nothing new). */
    LearnOutcome takeLearnOutcome();
    /** The outcome in the window's words: "Learned CC 74 (it no longer moves Reverb
        Amount)", "CC 64 is not learned: the sustain pedal cannot be learned. Move another
        controller." Empty for none. */
    static juce::String describe (const LearnOutcome&);

    /** Completes learning, tells the host and the window of controller moves, ends the
        gestures of controllers that have been still for gestureEndMilliseconds by the
        clock given (juce::Time::getMillisecondCounter for the timer). The timer's work;
        public for tests, which give the time. */
    void update (juce::uint32 nowMilliseconds);

    //==============================================================================
    // Stored forms.

    /** True when the host's state must carry a bindings chunk: the session has bindings,
        or has its own set of none (see the class note). */
    bool carriesBindings() const { return sessionOwnsBindings.load() || ! bindings.isEmpty(); }
    /** Appends the bindings chunk (nothing unless carriesBindings; a chunk of no entries
        for a session whose bindings were all forgotten). */
    void appendToState (juce::MemoryOutputStream&) const;
    /** Reads the bytes after a host record: a bindings chunk (even one of no entries)
        replaces the bindings, and what it could not use is kept as a note; anything else
        leaves them as they are. Any thread but the audio thread. */
    void restoreFromState (const void* data, size_t size);

    /** Takes the bindings from the settings file (a new instance's start). */
    void loadDefaults (juce::PropertiesFile& settings);
    /** Stores the present bindings as the defaults; false if the file could not be saved. */
    bool saveDefaults (juce::PropertiesFile& settings) const;

    /** What the last restore or load had to drop, in plain words, until taken (the window
        shows it); empty when nothing was dropped. */
    juce::String takeNote();
    bool hasNote() const;

private:
    /** The ticker's call: update, when the audio thread has news or a gesture is open
        (an idle instance costs its tick a load and a test). */
    void idleTick() override;
    void keepNote (const juce::String& source, const juce::StringArray& dropped);
    juce::AudioProcessorParameter* parameterAt (int row) const noexcept;

    juce::AudioProcessor& processor;
    ParameterHistory& history;
    ControllerBindings bindings;

    std::atomic<int> learningRow { -1 };
    std::atomic<int> heardController { -1 };
    std::atomic<int> refusedController { -1 };
    std::atomic<bool> sessionOwnsBindings { false };
    LearnOutcome outcome;

    // audio thread: the value each bound row had after its last change, and when (in
    // samples since the start) another writer last changed it
    std::array<float, numSynthParameters> lastSeen {};
    std::array<int64_t, numSynthParameters> othersWroteAt {};
    int64_t clock = 0;
    int64_t othersWritingSamples = 11025;

    // from the audio thread to update: rows a controller moved
    std::array<std::atomic<bool>, numSynthParameters> moved {};

    // from the audio thread to idleTick: a row moved, or a controller was heard learning
    std::atomic<bool> audioNews { false };

    // update's open gestures and when each row last moved
    std::array<bool, numSynthParameters> gestureOpen {};
    bool anyGestureOpen = false;
    std::array<juce::uint32, numSynthParameters> lastMoveMs {};

    LeftOutNote note;

    juce::SharedResourcePointer<IdleTicker> ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnedControllers)
};

} // namespace corvane
