#include "IdleTicker.h"

#include <algorithm>

namespace corvane
{

IdleTicker::~IdleTicker()
{
    stopTimer();
}

void IdleTicker::add (Client& client, int periodMilliseconds)
{
    const int ticks = juce::jmax (1, (periodMilliseconds + tickMilliseconds / 2) / tickMilliseconds);
    const juce::ScopedLock sl (lock);
    entries.push_back ({ &client, ticks, ticks });
    if (! isTimerRunning())
        startTimer (tickMilliseconds);
}

void IdleTicker::remove (Client& client)
{
    // The lock is held for the whole of a tick: taking it here waits for a tick that is
    // calling this client on the message thread, and on the message thread itself (a
    // client's work deleting an instance) it is taken again.
    const juce::ScopedLock sl (lock);
    for (auto& entry : entries)
        if (entry.client == &client)
            entry.client = nullptr;

    if (! ticking)
        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.client == nullptr; }),
                       entries.end());

    if (entries.empty() || std::none_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.client != nullptr; }))
        stopTimer();
}

int IdleTicker::numClients() const
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.client != nullptr; });
}

void IdleTicker::timerCallback()
{
    const juce::ScopedLock sl (lock);
    if (ticking)
        return; // a client's work ran a modal loop: this tick comes again

    ticking = true;
    // by index: a client's work may add instances (and their entries) meanwhile
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].client == nullptr || --entries[i].ticksLeft > 0)
            continue;
        entries[i].ticksLeft = entries[i].ticksPerCall;
        entries[i].client->idleTick();
    }
    ticking = false;

    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.client == nullptr; }),
                   entries.end());
}

} // namespace corvane
