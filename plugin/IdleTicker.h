#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace corvane
{

/** The one message-thread timer of every instance in the process.

    Each instance has message-thread work to look for at a steady pace (a program change
    the audio thread made, a learned controller's move to tell the host). A timer of its
    own for each would wake the message thread once per instance per period, so an idle
    song of many instances would pay for every one of them; here they share one timer,
    held by a juce::SharedResourcePointer, and the message thread wakes at one pace however
    many instances there are. Each client is called at its own period, a whole number of
    ticks.

    add and remove may come from any thread but the audio thread (a host may build and
    delete an instance on a thread of its own); a client removed while its tick runs on the
    message thread is waited for, so that no tick ever reaches a client that is gone. */
class IdleTicker : private juce::Timer
{
public:
    /** The pace of the shared timer; every client's period is a whole number of ticks. */
    static constexpr int tickMilliseconds = 5;

    struct Client
    {
        virtual ~Client() = default;
        /** Message thread: the client's periodic work. */
        virtual void idleTick() = 0;
    };

    IdleTicker() = default;
    ~IdleTicker() override;

    /** Calls the client every periodMilliseconds (rounded to whole ticks, at least one)
        from now on; the timer runs while any client is registered. */
    void add (Client&, int periodMilliseconds);
    /** No tick reaches the client after this returns. */
    void remove (Client&);

    int numClients() const;

private:
    void timerCallback() override;

    struct Entry
    {
        Client* client = nullptr;
        int ticksPerCall = 1;
        int ticksLeft = 1;
    };

    juce::CriticalSection lock;
    std::vector<Entry> entries; // a removed client's entry is emptied while a tick runs
    bool ticking = false;

    JUCE_DECLARE_NON_COPYABLE (IdleTicker)
};

} // namespace corvane
