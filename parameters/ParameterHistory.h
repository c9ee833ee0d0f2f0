#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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

    Each step also keeps a label of what the window showed with the sound on either side
    of it (which preset it was): undo and redo hand it back with the sound, so the name
    shown always belongs to the sound heard. A state's label is the one in force when the
    history leaves that state (by a new step, an undo or a redo), so a preset made current
    after its load (or saved under a new name) is what an undo back to it shows.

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

    /** What goes with a sound besides the parameters (which preset it is); opaque here. */
    struct Label
    {
        virtual ~Label() = default;
    };
    using LabelPtr = std::shared_ptr<const Label>;

    /** Where labels come from and go back to (the processor, through its preset library). */
    struct Labeller
    {
        virtual ~Labeller() = default;
        /** The label of the sound as it is now. */
        virtual LabelPtr currentLabel() = 0;
        /** Makes a label current again, after its sound has been brought back. */
        virtual void restoreLabel (const LabelPtr&) = 0;
    };

    /** Sets (or, with null, removes) the labeller; steps made without one carry no labels. */
    void setLabeller (Labeller* l) noexcept { labeller = l; }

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

    /** Records a load the MIDI drove (a program change): change makes it (or, when
        valuesBefore is given, the values have already changed from those and change only
        moves what goes with them, such as the preset's name). A run of such loads with no
        other step, undo or redo between them is one step, so a track that sends program
        changes over and over leaves the user's own steps as they were, and one undo brings
        back the sound from before the run. */
    void recordRun (const float* valuesBefore, const std::function<void()>& change);

    /** Runs change (the gesture calls of a MIDI controller's move) without making it a
        step or part of one. Message thread. */
    void runUnrecorded (const std::function<void()>& change)
    {
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }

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
        /** After an undo or a redo, once the sound and its label are back. */
        virtual void historyApplied() {}
    };
    void addListener (Listener* l);
    void removeListener (Listener* l);

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;
    void handleAsyncUpdate() override;

    struct Entry
    {
        Step changes;
        LabelPtr before, after;
    };

    void push (Step step, LabelPtr before);
    void apply (const Step& step, bool forwards);
    /** Applies the last step of one list (forwards for a redo) and moves it to the other. */
    void moveLastStep (std::deque<Entry>& from, std::deque<Entry>& to, bool forwards);
    /** The present state is being left: its label, as it is now, goes to both steps beside it. */
    void keepCurrentLabel();
    LabelPtr labelNow() { return labeller != nullptr ? labeller->currentLabel() : nullptr; }
    void applyPendingClear();
    void notify();
    std::vector<float> snapshot() const;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::deque<Entry> undoSteps, redoSteps;
    Labeller* labeller = nullptr;

    // The gestures in progress: the value each parameter had at its begin and how many
    // of its gestures are open. The step is taken when the last one ends.
    struct OpenGesture
    {
        float before;
        int depth;
    };
    std::map<int, OpenGesture> openGestures;

    bool applying = false; // undo, redo or a recorded change is setting values
    bool runOpen = false;  // the last step is a run of MIDI loads that may grow
    std::atomic<bool> clearRequested { false };
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ParameterHistory)
};

} // namespace corvane
