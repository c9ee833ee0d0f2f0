#pragma once

// What an idle message loop costs: how often the message thread wakes and how much CPU
// time it and the whole process use, measured while the loop runs as a host's does
// (blocking until a message comes, not polling).

#include <juce_events/juce_events.h>

#include <algorithm>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <time.h>

namespace juce
{
// The framework's own step of its Linux message loop: dispatches what is pending, or
// sleeps until something comes (as the host's loop does).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::test
{

struct IdleCost
{
    double wakeUpsPerSecond = 0;       // the message thread's voluntary context switches
    double threadMsPerSecond = 0;      // the message thread's CPU time
    double processMsPerSecond = 0;     // every thread's CPU time (the timer thread's too)
};

/** Runs the message loop for the time given (after letting what is already pending
    settle) and says what it cost. Message thread only. */
inline IdleCost measureIdle (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->runDispatchLoopUntil (200); // pending start-up work out of the way

    const auto threadCpuMs = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    };
    const auto processCpuMs = []
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    };
    const auto switches = []
    {
        rusage r {};
        getrusage (RUSAGE_THREAD, &r);
        return (double) r.ru_nvcsw;
    };

    // the loop blocks until a message comes: a message of our own ends it on time
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });

    const auto switches0 = switches();
    const auto thread0 = threadCpuMs();
    const auto process0 = processCpuMs();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    return { (switches() - switches0) / seconds,
             (threadCpuMs() - thread0) / seconds,
             (processCpuMs() - process0) / seconds };
}

/** The least of several measurements, each figure apart: another program's work can only
    add to what a measurement sees, so the least is the nearest to the loop's own cost. */
inline IdleCost measureIdleLeast (int milliseconds, int rounds)
{
    auto least = measureIdle (milliseconds);
    for (int i = 1; i < rounds; ++i)
    {
        const auto c = measureIdle (milliseconds);
        least.wakeUpsPerSecond = std::min (least.wakeUpsPerSecond, c.wakeUpsPerSecond);
        least.threadMsPerSecond = std::min (least.threadMsPerSecond, c.threadMsPerSecond);
        least.processMsPerSecond = std::min (least.processMsPerSecond, c.processMsPerSecond);
    }
    return least;
}

inline juce::String describe (const IdleCost& c)
{
    return juce::String (c.wakeUpsPerSecond, 0) + " wake-ups/s, message thread "
         + juce::String (c.threadMsPerSecond, 2) + " ms/s, process " + juce::String (c.processMsPerSecond, 2) + " ms/s";
}

} // namespace corvane::test
#endif
