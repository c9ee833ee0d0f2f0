#pragma once

#include <string>

// Watches the current thread, while a scope is open, for what an audio thread must
// never do: any heap call (malloc, calloc, realloc, free, the aligned allocations,
// operator new and delete of every form), any mutex, rwlock, condition or semaphore
// wait, and any write through stdio. The test binary replaces these functions with
// counting ones for this (on Linux; elsewhere only operator new and delete are seen).
//
// Mutexes the audio thread may take (the framework synthesiser's own) are allowed by
// address; taking any other one counts, contended or not.

namespace corvane::test
{

class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck();
    ~ScopedRealtimeCheck();

    /** Calls seen so far in this scope. */
    long count() const;

    /** The first calls seen, by name, each with a backtrace where one can be taken.
        Call after the scope's work is done (it allocates). */
    std::string report() const;

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;
};

/** While one is open on this thread, mutexes taken are the framework's own and allowed
    (for one whose address a test cannot reach, such as a parameter's listener lock, which
    the framework's plug-in wrappers take on the audio thread); heap calls, other waits
    and writes still count. */
class ScopedFrameworkLocks
{
public:
    ScopedFrameworkLocks();
    ~ScopedFrameworkLocks();
    ScopedFrameworkLocks (const ScopedFrameworkLocks&) = delete;
    ScopedFrameworkLocks& operator= (const ScopedFrameworkLocks&) = delete;
};

/** Asks the next plug-in prepared in this process (a test build of ours, which looks
    for the checker by name) to show the checker the locks its framework's wrappers take
    on the audio thread (its callback lock, the processor's and each parameter's
    listener lock, its synthesiser's lock), which are then allowed by address; every
    other lock still counts. */
void learnFrameworkLocksOfNextPlugin();
/** True once the plug-in has shown its locks (or when none was asked for). */
bool frameworkLocksLearned();

/** While one is open on this thread, a mutex taken by the test program's own code (its
    copy of the framework, playing the host) does not count; one taken by a loaded
    plug-in's code still does, unless allowed by address. For hosted tests, whose host
    side is not what is under test. */
class ScopedHostLocks
{
public:
    ScopedHostLocks();
    ~ScopedHostLocks();
    ScopedHostLocks (const ScopedHostLocks&) = delete;
    ScopedHostLocks& operator= (const ScopedHostLocks&) = delete;
};

/** Lets the audio thread take this mutex (a pthread_mutex_t, or a juce::CriticalSection,
    which holds one at its address) without it counting. */
void allowRealtimeLock (const void* mutex);
void clearAllowedRealtimeLocks();

/** What the checker cannot see in this build (empty when it sees every kind of call):
    under the sanitizers their runtime owns the allocator and the locks, so only heap
    calls are seen there. */
const char* realtimeCheckerBlindSpots();

} // namespace corvane::test
