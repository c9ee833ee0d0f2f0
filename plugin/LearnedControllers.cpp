/*
 * MIDI learn state for one processor, shared between the audio thread and the message thread
 * through atomics. On the audio thread, processEvents first compares each bound row's value with
 * lastSeen to detect other writers and stamps othersWroteAt with the sample clock. It then applies
 * Control Change events to bound parameters, except rows written recently by others, and flags
 * moved and audioNews. On the shared ticker, idleTick runs update only when there is news or an
 * open gesture; update finishes learning from the heard and refused atomics, frames moves in
 * change gestures and reports the values. Every binding change sends a change message, and
 * bindings also travel in host state chunks and as defaults in the settings file.
 */
#include "LearnedControllers.h"

#include "settings/DefaultBindings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace corvane
{

LearnedControllers::LearnedControllers (juce::AudioProcessor& p, ParameterHistory& h)
    : processor (p), history (h)
{
    // NaN means no baseline yet, so the first block after binding records the value instead of
    // counting it as another writer's change.
    lastSeen.fill (std::numeric_limits<float>::quiet_NaN());
    // Half of min keeps clock - othersWroteAt from overflowing; 0 - (min / 2) is about 4.6e18, far
    // past any window, so controllers act at once.
    othersWroteAt.fill (std::numeric_limits<int64_t>::min() / 2);

    // Tools without a message loop (command-line renders) have no host or window to tell.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        ticker->add (*this, updateMilliseconds);
}

LearnedControllers::~LearnedControllers()
{
    // Removing first matters: remove waits for a running tick, so update cannot reopen a gesture
    // while the loop below closes them.
    ticker->remove (*this);
    // A controller that moved within the last moments still has its gesture open:
    // every begin gets its end, even when the plug-in goes away.
    for (int row = 0; row < numSynthParameters; ++row)
        if (gestureOpen[(size_t) row])
            if (auto* p = parameterAt (row))
                p->endChangeGesture();
}

juce::AudioProcessorParameter* LearnedControllers::parameterAt (int row) const noexcept
{
    const auto& parameters = processor.getParameters();
    // A row outside the list, including a negative one, gives null, and every caller skips that
    // row.
    return juce::isPositiveAndBelow (row, parameters.size()) ? parameters.getUnchecked (row) : nullptr;
}

//==============================================================================
void LearnedControllers::prepare (double sampleRate) noexcept
{
    // Example: 0.25 s at 44100 Hz gives ceil(11025) = 11025 samples. The jmax keeps a zero or bad
    // rate from giving an empty window.
    othersWritingSamples = (int64_t) std::ceil (othersWritingSeconds * juce::jmax (1.0, sampleRate));
}

void LearnedControllers::acceptCurrentValues() noexcept
{
    // Only rows that already have a baseline are refreshed. Without this, the program change's
    // values would look like another writer's and hold off the controllers for
    // othersWritingSeconds.
    for (int row = 0; row < numSynthParameters; ++row)
        if (! std::isnan (lastSeen[(size_t) row]))
            if (auto* p = parameterAt (row))
                lastSeen[(size_t) row] = p->getValue();
}

void LearnedControllers::processEvents (juce::MidiBufferIterator first, juce::MidiBufferIterator last) noexcept
{
    // Another writer's change: a bound row whose value is not the one it had after its
    // last change seen here.
    for (int row = 0; row < numSynthParameters; ++row)
    {
        if (bindings.controllerFor (row) < 0)
        {
            // Unbinding clears the baseline, so a later rebind starts fresh rather than seeing a
            // change.
            lastSeen[(size_t) row] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        auto* p = parameterAt (row);
        if (p == nullptr)
            continue;
        const float v = p->getValue();
        if (std::isnan (lastSeen[(size_t) row]))
            lastSeen[(size_t) row] = v; // just bound
        else if (v != lastSeen[(size_t) row])
        {
            lastSeen[(size_t) row] = v;
            // The stamp is the block's start, so the hold-off window is counted from the block
            // where the change was seen.
            othersWroteAt[(size_t) row] = clock;
        }
    }

    const bool learning = learningRow.load (std::memory_order_relaxed) >= 0;

    for (auto it = first; it != last; ++it)
    {
        const auto event = *it;
        // Only Control Change messages (status high nibble 0xB, any channel) with both data bytes
        // present are used.
        if (event.numBytes < 3 || (event.data[0] & 0xF0) != 0xB0)
            continue;

        const int controller = event.data[1] & 0x7F;
        const int controllerValue = event.data[2] & 0x7F;

        if (learning)
        {
            // the first learnable one heard is the one learned; it moves nothing yet. One
            // that cannot be learned is noted for the window to say so, and plays on.
            int none = -1;
            if (ControllerBindings::isLearnable (controller))
            {
                // The compare-exchange keeps only the first controller heard until update takes
                // it. The continue means that controller moves nothing in this block, even if it
                // is already bound.
                heardController.compare_exchange_strong (none, controller);
                audioNews.store (true, std::memory_order_release);
                continue;
            }
            // A refused controller falls through and still moves whatever row it is already bound
            // to.
            refusedController.compare_exchange_strong (none, controller);
            audioNews.store (true, std::memory_order_release);
        }

        const int row = bindings.parameterFor (controller);
        auto* p = parameterAt (row);
        if (p == nullptr)
            continue;

        // Example with a window of 11025: another write stamped at 1000 and an event at clock
        // 5000, position 100, gives 4100, which is less than 11025, so the event is skipped. From
        // sample 12025 on the controller applies again.
        if (clock + event.samplePosition - othersWroteAt[(size_t) row] < othersWritingSamples)
            continue; // the host's automation (or the window) is moving it

        p->setValue (ControllerBindings::normalisedFor (row, controllerValue));
        // Reading back what the parameter now holds makes the controller's own write the baseline,
        // so the next block does not take it for another writer.
        lastSeen[(size_t) row] = p->getValue();
        moved[(size_t) row].store (true, std::memory_order_release);
        audioNews.store (true, std::memory_order_release);
    }
}

//==============================================================================
void LearnedControllers::startLearning (int row)
{
    if (! juce::isPositiveAndBelow (row, numSynthParameters))
        return;
    // Stale heard and refused controllers are cleared before the row is armed, so a controller
    // from an earlier round cannot complete this one.
    heardController.store (-1);
    refusedController.store (-1);
    outcome = {};
    learningRow.store (row);
    sendChangeMessage();
}

void LearnedControllers::cancelLearning()
{
    // A change message goes out only if learning was actually armed.
    if (learningRow.exchange (-1) >= 0)
        sendChangeMessage();
    heardController.store (-1);
    refusedController.store (-1);
}

bool LearnedControllers::bind (int controller, int row)
{
    if (! bindings.bind (controller, row))
        return false;
    // Once set, the host state carries a bindings chunk even if every binding is later forgotten.
    sessionOwnsBindings.store (true);
    sendChangeMessage();
    return true;
}

bool LearnedControllers::forget (int row)
{
    if (! bindings.forget (row))
        return false;
    sessionOwnsBindings.store (true);
    sendChangeMessage();
    return true;
}

LearnedControllers::LearnOutcome LearnedControllers::takeLearnOutcome()
{
    // The exchange clears the outcome, so each outcome is reported once.
    return std::exchange (outcome, LearnOutcome {});
}

juce::String LearnedControllers::describe (const LearnOutcome& o)
{
    const auto nameOf = [] (int row) { return juce::String (synthParameterTable[row].name); };
    switch (o.kind)
    {
        case LearnOutcome::Kind::learned:
        {
            auto text = "Learned " + ControllerBindings::controllerName (o.controller) + " for " + nameOf (o.row);
            juce::StringArray after;
            if (juce::isPositiveAndBelow (o.takenFromRow, numSynthParameters))
                after.add ("it no longer moves " + nameOf (o.takenFromRow));
            if (o.replacedController >= 0)
                after.add (ControllerBindings::controllerName (o.replacedController) + " no longer moves it");
            // Example: "Learned CC 74 for Cutoff (it no longer moves Resonance; CC 1 no longer
            // moves it)".
            return after.isEmpty() ? text : text + " (" + after.joinIntoString ("; ") + ")";
        }
        case LearnOutcome::Kind::refused:
            return ControllerBindings::controllerName (o.controller) + " is not learned: "
                 + ControllerBindings::whyNotLearnable (o.controller) + ". Move another controller.";
        case LearnOutcome::Kind::none:
        default:
            return {};
    }
}

void LearnedControllers::idleTick()
{
    // The exchange clears the news flag. Open gestures keep update running so that they can time
    // out with no news.
    if (audioNews.exchange (false, std::memory_order_acquire) || anyGestureOpen)
        update (juce::Time::getMillisecondCounter());
}

void LearnedControllers::update (juce::uint32 now)
{
    // In the same tick, a heard controller wins over a refused one, and the refused one is
    // dropped.
    if (const int heard = heardController.exchange (-1); heard >= 0)
    {
        const int row = learningRow.exchange (-1);
        refusedController.store (-1);
        // The row is -1 if learning was cancelled after the audio thread heard the controller;
        // then nothing is bound.
        if (row >= 0)
        {
            const int from = bindings.parameterFor (heard);
            const int former = bindings.controllerFor (row);
            // the outcome is in place before bind's change message reaches the window
            outcome = { LearnOutcome::Kind::learned, heard, row, from != row ? from : -1, former != heard ? former : -1 };
            // bind sends its change message only on success; on failure the prepared outcome is
            // withdrawn.
            if (! bind (heard, row))
                outcome = {};
        }
    }
    else if (const int refused = refusedController.exchange (-1); refused >= 0)
    {
        // learning stays armed: the window names the controller and why
        if (const int row = learningRow.load(); row >= 0)
        {
            outcome = { LearnOutcome::Kind::refused, refused, row, -1, -1 };
            sendChangeMessage();
        }
    }

    for (int row = 0; row < numSynthParameters; ++row)
    {
        auto* p = parameterAt (row);
        if (p == nullptr)
            continue;

        if (moved[(size_t) row].exchange (false, std::memory_order_acquire))
        {
            // The value is already set: the host and the window are told of it as of a
            // change made in the window (the gesture frames it for a recording host).
            if (! gestureOpen[(size_t) row])
            {
                gestureOpen[(size_t) row] = true;
                history.runUnrecorded ([p] { p->beginChangeGesture(); });
            }
            // Each tick with a move reports the value again and restarts the gesture's quiet
            // period.
            p->sendValueChangedMessageToListeners (p->getValue());
            lastMoveMs[(size_t) row] = now;
        }
        else if (gestureOpen[(size_t) row] && now - lastMoveMs[(size_t) row] >= (juce::uint32) gestureEndMilliseconds)
        {
            // Example: last move at 1000 ms, so a tick at 1300 ms or later ends the gesture. The
            // unsigned subtraction stays correct across counter wraparound.
            gestureOpen[(size_t) row] = false;
            history.runUnrecorded ([p] { p->endChangeGesture(); });
        }
    }

    // This flag is cached so that idleTick can skip update cheaply.
    anyGestureOpen = std::find (gestureOpen.begin(), gestureOpen.end(), true) != gestureOpen.end();
}

//==============================================================================
void LearnedControllers::appendToState (juce::MemoryOutputStream& out) const
{
    if (carriesBindings())
        ControllerBindings::writeChunk (bindings.list(), out);
}

void LearnedControllers::restoreFromState (const void* data, size_t size)
{
    // Bytes that are not a bindings chunk leave both the bindings and session ownership unchanged.
    if (! ControllerBindings::startsChunk (data, size))
        return;

    const auto read = ControllerBindings::readChunk (data, size);
    bindings.replaceAll (read.bindings);
    sessionOwnsBindings.store (true);
    keepNote ("this session", read.dropped);
    sendChangeMessage();
}

void LearnedControllers::loadDefaults (juce::PropertiesFile& settings)
{
    const auto read = DefaultBindings::read (settings);
    // Unlike restore, this does not set session ownership, so defaults alone go into host state
    // only while they are not empty.
    bindings.replaceAll (read.bindings);
    keepNote ("the settings file's default bindings", read.dropped);
    sendChangeMessage();
}

bool LearnedControllers::saveDefaults (juce::PropertiesFile& settings) const
{
    return DefaultBindings::store (settings, bindings.list());
}

void LearnedControllers::keepNote (const juce::String& source, const juce::StringArray& dropped)
{
    if (dropped.isEmpty())
        return;

    // Example: two bindings dropped from "this session" give "MIDI learn: 2 bindings in this
    // session left out (a; b)."
    const auto text = "MIDI learn: " + juce::String (dropped.size()) + (dropped.size() == 1 ? " binding" : " bindings")
                    + " in " + source + " left out (" + dropped.joinIntoString ("; ") + ").";
    note.add (text);
}

juce::String LearnedControllers::takeNote()
{
    return note.take();
}

bool LearnedControllers::hasNote() const
{
    return note.isPending();
}

} // namespace corvane
