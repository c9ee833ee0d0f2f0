/*
 * Records the user's parameter changes as undoable steps and plays them back. Gesture callbacks
 * collect each touched parameter's value at its begin in openGestures; when the last open gesture
 * ends, the changed values become one step. recordAsOneStep and recordRun take a snapshot before
 * and after a load instead. push stores each step in undoSteps, with labels on both sides, up to
 * maxSteps, and empties redoSteps. undo and redo move entries between the two deques through
 * moveLastStep, which sets the values and hands back the label. A clear asked for off the message
 * thread waits in an atomic flag until the next call on the message thread.
 */
#include "ParameterHistory.h"

namespace corvane
{

namespace
{
    // When no MessageManager exists this is false, so gestures and clears then take the paths
    // meant for other threads.
    bool onMessageThread()
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }
}

ParameterHistory::~ParameterHistory()
{
    // A clear still queued must not reach handleAsyncUpdate once this object is gone.
    cancelPendingUpdate();
    for (auto* p : parameters)
        p->removeListener (this);
}

void ParameterHistory::attach (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    // The old list is detached first, so attaching twice never listens twice, and indices refer
    // only to the new list.
    for (auto* p : parameters)
        p->removeListener (this);
    parameters = params;
    for (auto* p : parameters)
        p->addListener (this);
}

void ParameterHistory::parameterGestureChanged (int index, bool starting)
{
    // Gestures come from the window, on the message thread; anything else (or the
    // history's own undo and redo) is not a user's step.
    if (! onMessageThread() || applying || ! juce::isPositiveAndBelow (index, parameters.size()))
        return;

    // A clear that was requested earlier happens now, before this gesture, so it cannot wipe the
    // step this gesture is about to make.
    applyPendingClear();
    const float now = parameters[index]->getValue();

    if (starting)
    {
        // try_emplace keeps the value from the first begin when the same parameter begins again,
        // and depth counts the nested begins.
        auto [it, isNew] = openGestures.try_emplace (index, OpenGesture { now, 0 });
        ++it->second.depth;
        return;
    }

    auto it = openGestures.find (index);
    if (it == openGestures.end())
        return; // an end without a begin (say, the window opened mid-gesture)
    if (--it->second.depth > 0)
        return;

    for (const auto& [i, open] : openGestures)
        if (open.depth > 0)
            return; // part of a larger gesture still in progress

    // For example, if A moves from 0.2 to 0.6 while B's overlapping gesture leaves B unchanged,
    // the step holds only A; a step with no changes is dropped by push.
    Step step;
    for (const auto& [i, open] : openGestures)
    {
        const float after = parameters[i]->getValue();
        if (after != open.before)
            step.push_back ({ i, open.before, after });
    }
    openGestures.clear();
    // A gesture does not move the label, so the label now stands for the state before the step.
    push (std::move (step), labelNow());
}

std::vector<float> ParameterHistory::snapshot() const
{
    std::vector<float> values;
    values.reserve ((size_t) parameters.size());
    for (auto* p : parameters)
        values.push_back (p->getValue());
    return values;
}

void ParameterHistory::recordAsOneStep (const std::function<void()>& change)
{
    jassert (onMessageThread());
    applyPendingClear();

    const auto before = snapshot();
    // The label is taken before change runs, because a preset load makes a new label current.
    const auto labelBefore = labelNow();
    {
        // While applying is set, the gestures that change itself fires are ignored, so they do not
        // become extra steps.
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }
    const auto after = snapshot();

    Step step;
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i] != before[i])
            step.push_back ({ (int) i, before[i], after[i] });
    push (std::move (step), labelBefore);
}

void ParameterHistory::recordRun (const float* valuesBefore, const std::function<void()>& change)
{
    jassert (onMessageThread());
    applyPendingClear();

    auto before = snapshot();
    // valuesBefore must hold at least one float for every attached parameter.
    if (valuesBefore != nullptr)
        std::copy (valuesBefore, valuesBefore + before.size(), before.begin());
    const auto labelBefore = labelNow();
    {
        const juce::ScopedValueSetter<bool> quiet (applying, true);
        change();
    }
    const auto after = snapshot();

    // Only a run left open by the last recordRun grows. Any push, undo or redo closes it.
    if (runOpen && ! undoSteps.empty())
    {
        // The run grows: each parameter keeps the value it had before the run's first load.
        auto& entry = undoSteps.back();
        for (size_t i = 0; i < after.size(); ++i)
        {
            auto known = std::find_if (entry.changes.begin(), entry.changes.end(),
                                       [i] (const Change& c) { return c.index == (int) i; });
            // A parameter already in the run keeps its first before value. For example, loads that
            // move parameter 3 from 0.1 to 0.4 and then to 0.9 leave one change, 0.1 to 0.9.
            if (known != entry.changes.end())
                known->after = after[i];
            else if (after[i] != before[i])
                entry.changes.push_back ({ (int) i, before[i], after[i] });
        }
        entry.after = labelNow();
        notify();
        return;
    }

    Step step;
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i] != before[i])
            step.push_back ({ (int) i, before[i], after[i] });
    // A load that changed nothing opens no run, so the next load starts its own step.
    if (step.empty())
        return;
    push (std::move (step), labelBefore);
    // This is set after push, because push itself closes any run.
    runOpen = true;
}

void ParameterHistory::push (Step step, LabelPtr before)
{
    if (step.empty())
        return;

    runOpen = false;

    // The step starts from the state the last step led to: one label for both.
    if (! undoSteps.empty())
        undoSteps.back().after = before;

    // Until the history leaves the new state, its label is whatever is current then.
    auto after = labelNow();
    undoSteps.push_back ({ std::move (step), std::move (before), std::move (after) });
    // Beyond 100 steps the oldest are dropped, one at a time.
    while (undoSteps.size() > maxSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    notify();
}

void ParameterHistory::apply (const Step& step, bool forwards)
{
    // Values set here fire gestures of their own, and these must not be recorded.
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    const auto set = [this, forwards] (const Change& c)
    {
        auto* p = parameters[c.index];
        p->beginChangeGesture();
        p->setValueNotifyingHost (forwards ? c.after : c.before);
        p->endChangeGesture();
    };

    // An undo walks the changes in reverse, the mirror of a redo's order.
    if (forwards)
        for (const auto& c : step)
            set (c);
    else
        for (auto c = step.rbegin(); c != step.rend(); ++c)
            set (*c);
}

bool ParameterHistory::canUndo()
{
    // A clear requested from another thread takes effect before the answer is given.
    applyPendingClear();
    return ! undoSteps.empty();
}

bool ParameterHistory::canRedo()
{
    applyPendingClear();
    return ! redoSteps.empty();
}

bool ParameterHistory::undo()
{
    jassert (onMessageThread());
    if (! canUndo())
        return false;

    // Closing the run makes the next MIDI load a new step, rather than one merged into a step that
    // was just undone.
    runOpen = false;
    moveLastStep (undoSteps, redoSteps, false);
    return true;
}

bool ParameterHistory::redo()
{
    jassert (onMessageThread());
    if (! canRedo())
        return false;

    runOpen = false;
    moveLastStep (redoSteps, undoSteps, true);
    return true;
}

void ParameterHistory::keepCurrentLabel()
{
    // Without a labeller, steps keep the labels they were recorded with.
    if (labeller == nullptr)
        return;

    const auto now = labeller->currentLabel();
    // The present state lies between the last undo entry and the last redo entry, so both get its
    // current label.
    if (! undoSteps.empty())
        undoSteps.back().after = now;
    if (! redoSteps.empty())
        redoSteps.back().before = now;
}

void ParameterHistory::moveLastStep (std::deque<Entry>& from, std::deque<Entry>& to, bool forwards)
{
    // Labels are refreshed before the state is left, so a preset saved under a new name since the
    // step is what a return to this state shows.
    keepCurrentLabel();

    auto entry = std::move (from.back());
    from.pop_back();
    apply (entry.changes, forwards);

    const auto& label = forwards ? entry.after : entry.before;
    // A step recorded without a labeller has null labels, and these are not restored.
    if (labeller != nullptr && label != nullptr)
        labeller->restoreLabel (label);

    to.push_back (std::move (entry));
    notify();

    // The list is copied and each entry checked again, so a listener may remove itself or another
    // listener during historyApplied.
    const auto toTell = listeners;
    for (auto* l : toTell)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->historyApplied();
}

void ParameterHistory::clear()
{
    // The flag is reset, so a queued async update does not clear a second time.
    clearRequested = false;
    runOpen = false;
    const bool hadSteps = ! undoSteps.empty() || ! redoSteps.empty();
    undoSteps.clear();
    redoSteps.clear();
    // A gesture end that arrives after this finds no begin and is ignored.
    openGestures.clear();
    if (hadSteps)
        notify();
}

void ParameterHistory::requestClear()
{
    if (onMessageThread())
    {
        clear();
        return;
    }
    // Off the message thread, only the atomic flag is touched. Every message-thread entry point
    // and the async callback apply it before using the deques.
    clearRequested = true;
    triggerAsyncUpdate();
}

void ParameterHistory::applyPendingClear()
{
    // exchange makes each request clear once, whichever path sees it first.
    if (clearRequested.exchange (false))
        clear();
}

void ParameterHistory::handleAsyncUpdate()
{
    applyPendingClear();
}

void ParameterHistory::addListener (Listener* l)
{
    // Null and duplicate listeners are ignored, so each listener is told once.
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void ParameterHistory::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

void ParameterHistory::notify()
{
    // a listener may go while it is told (a window closing)
    const auto toTell = listeners;
    for (auto* l : toTell)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->historyChanged();
}

} // namespace corvane
