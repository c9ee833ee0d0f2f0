#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <algorithm>
#include <vector>

namespace corvane
{

/** The window's undo and redo: a history of the user's changes to the parameters.

    A step is one gesture (from its begin to its end, with every parameter whose gesture
    overlapped it) or one preset load. It is recorded from the parameters' gesture
    callbacks, comparing each parameter's value at the begin with its value at the end,
    so the controls need not know about it; changes without a gesture (host automation)
    are not recorded. Undo and redo set the values through setValueNotifyingHost, each
    framed in a gesture, so hosts record them; they create no history of their own.

    Owned by the processor, so it outlives every window. Message thread only, apart from
    requestClear, which a host state restore may call on any thread. */
class ParameterHistory : private juce::AudioProcessorParameter::Listener,
                         private juce::AsyncUpdater
{
public:
    static constexpr size_t maxSteps = 100;

    struct Change
    {
        int index;
        float before, after;
    };
    using Step = std::vector<Change>;

    ParameterHistory() = default;
    ~ParameterHistory() override;

    /** Starts listening to the parameters' gestures (the list's order gives the indices). */
    void attach (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    bool canUndo();
    bool canRedo();
    /** Sets the parameters of the last step back; false when there is none. */
    bool undo();
    /** Sets the parameters of the last undone step again; false when there is none. */
    bool redo();

    /** Runs change (a preset load) and records what it changed as one step. */
    void recordAsOneStep (const std::function<void()>& change);

    /** Forgets every step. Message thread. */
    void clear();
    /** Forgets every step, from any thread: at once on the message thread, otherwise
        before the history is next used there. */
    void requestClear();

    size_t getNumUndoSteps() { applyPendingClear(); return undoSteps.size(); }
    size_t getNumRedoSteps() { applyPendingClear(); return redoSteps.size(); }

    /** Told (on the message thread) whenever the steps change. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void historyChanged() = 0;
    };
    void addListener (Listener* l);
    void removeListener (Listener* l);

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;
    void handleAsyncUpdate() override;

    void push (Step step);
    void apply (const Step& step, bool forwards);
    /** Applies the last step of one list (forwards for a redo) and moves it to the other. */
    void moveLastStep (std::deque<Step>& from, std::deque<Step>& to, bool forwards);
    void applyPendingClear();
    void notify();
    std::vector<float> snapshot() const;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::deque<Step> undoSteps, redoSteps;

    // The gestures in progress: the value each parameter had at its begin and how many
    // of its gestures are open. The step is taken when the last one ends.
    struct OpenGesture
    {
        float before;
        int depth;
    };
    std::map<int, OpenGesture> openGestures;

    bool applying = false; // undo, redo or a recorded change is setting values
    std::atomic<bool> clearRequested { false };
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ParameterHistory)
};

} // namespace corvane
