/*
 * Counts, per thread and only while a ScopedRealtimeCheck is open, the calls an audio thread must
 * not make. Each replaced entry point reports through note, which keeps the first six calls with a
 * backtrace in thread_local records and counts the rest. On glibc without a sanitizer, the C
 * allocator, pthread and semaphore waits and stdio writers are replaced too, and each forwards to
 * glibc's own definition. Under a sanitizer, its malloc and free hooks are used instead. Mutexes
 * escape counting in three ways: by address in the allowed table (which a plug-in can fill through
 * the exported learn function), inside a ScopedFrameworkLocks, or inside a ScopedHostLocks when
 * the caller is the program itself. The inside flag keeps the checker's own work from being
 * counted or re-entering note.
 */
#include "RealtimeChecker.h"

#include "dsp/AlignedMemory.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define CORVANE_CHECKER_SANITIZED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define CORVANE_CHECKER_SANITIZED 1
 #endif
#endif
#ifndef CORVANE_CHECKER_SANITIZED
 #define CORVANE_CHECKER_SANITIZED 0
#endif

// With glibc the test binary replaces the C allocator, the waits and stdio's writers
// itself; under a sanitizer, whose runtime owns those, it listens to the runtime's
// allocation hooks instead.
#if defined (__linux__) && defined (__GLIBC__) && ! CORVANE_CHECKER_SANITIZED
 #define CORVANE_CHECKER_INTERPOSES 1
 #include <dlfcn.h>
 #include <execinfo.h>
 #include <pthread.h>
 #include <semaphore.h>
#else
 #define CORVANE_CHECKER_INTERPOSES 0
#endif

namespace
{
    // Only this many calls keep a name and backtrace; later ones only raise the count.
    constexpr int maxRecords = 6;
    constexpr int maxFrames = 24;

    // One counted call: its name and up to maxFrames return addresses, depth being how many were
    // filled (0 where no backtrace is taken).
    struct Record
    {
        const char* what;
        void* frames[maxFrames];
        int depth;
    };

    // Plain data only: reading these never allocates, whatever the thread.
    thread_local bool checking = false;
    // Set while the checker itself runs, so allocations or locks made by backtrace, dlsym or
    // formatting are neither counted nor recursed into.
    thread_local bool inside = false;
    // Calls counted since the scope opened; may exceed maxRecords.
    thread_local long seen = 0;
    // Nesting depth of ScopedFrameworkLocks; while nonzero, no mutex lock counts.
    thread_local int frameworkLocks = 0;
    // True on this thread between the plug-in's learn calls with 1 and 0; every mutex locked
    // meanwhile is added to allowed.
    [[maybe_unused]] thread_local bool learningLocks = false;
    [[maybe_unused]] thread_local int hostLocksAllowed = 0;
    thread_local Record records[maxRecords];
    // Shared by all threads: set by learnFrameworkLocksOfNextPlugin, cleared when a plug-in ends
    // its learning.
    std::atomic<bool> learnArmed { false };

    constexpr int maxAllowed = 128;
    // Allowed mutex addresses, null marking an empty slot; atomic so the audio thread can scan
    // while another thread adds.
    std::atomic<const void*> allowed[maxAllowed] {};

    // Scans all 128 slots with relaxed loads, taking no lock and allocating nothing.
    [[maybe_unused]] bool isAllowed (const void* mutex) noexcept
    {
        for (auto& a : allowed)
            if (a.load (std::memory_order_relaxed) == mutex)
                return true;
        return false;
    }

    /** Counts one call if this thread is being checked (and is not inside the checker). */
    void note (const char* what) noexcept
    {
        // Outside a scope, or when re-entered from the checker's own work, the call is ignored.
        if (! checking || inside)
            return;
        inside = true;
        // The seventh call (seen == 6) keeps no record but is still counted.
        if (seen < maxRecords)
        {
            auto& r = records[seen];
            r.what = what;
           #if CORVANE_CHECKER_INTERPOSES
            r.depth = backtrace (r.frames, maxFrames);
           #else
            r.depth = 0;
           #endif
        }
        ++seen;
        inside = false;
    }

   #if CORVANE_CHECKER_INTERPOSES
    // The unwinder backtrace() uses is loaded (and allocates) on first use: once here,
    // before any check.
    [[maybe_unused]] const int warmedUp = []
    {
        void* frames[2];
        return backtrace (frames, 2);
    }();
   #endif
}

//==============================================================================
// operator new and delete, every form.
#if CORVANE_CHECKER_INTERPOSES
extern "C"
{
    // glibc's internal allocator entry points, called directly so that forwarding does not pass
    // through the replaced malloc and be noted twice.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
}
 #define CORVANE_RAW_MALLOC __libc_malloc
 #define CORVANE_RAW_FREE __libc_free
#else
 #define CORVANE_RAW_MALLOC std::malloc
 #define CORVANE_RAW_FREE std::free
#endif

namespace
{
    // A zero size is raised to 1 so that new still returns a distinct non-null pointer. A failed
    // malloc throws bad_alloc, which the nothrow forms turn into nullptr.
    void* allocate (std::size_t size, const char* what)
    {
        note (what);
        if (void* p = CORVANE_RAW_MALLOC (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // With glibc a zero size asks memalign for one alignment's worth; a null result from either
    // path throws bad_alloc.
    void* allocateAligned (std::size_t size, std::align_val_t alignment, const char* what)
    {
        note (what);
        const auto a = static_cast<std::size_t> (alignment);
       #if CORVANE_CHECKER_INTERPOSES
        void* p = __libc_memalign (a, size == 0 ? a : size);
       #else
        void* p = corvane::alignedAllocate (a, size);
       #endif
        if (p != nullptr)
            return p;
        throw std::bad_alloc();
    }

    // Deleting null is neither counted nor passed on.
    void release (void* p, const char* what) noexcept
    {
        if (p == nullptr)
            return;
        note (what);
        CORVANE_RAW_FREE (p);
    }

    // Aligned blocks go back to the same allocator family that handed them out.
    void releaseAligned (void* p, const char* what) noexcept
    {
        if (p == nullptr)
            return;
        note (what);
       #if CORVANE_CHECKER_INTERPOSES
        __libc_free (p);
       #else
        corvane::alignedFree (p);
       #endif
    }
}

// Each form passes its own name so the report shows exactly which one was called.
void* operator new (std::size_t size) { return allocate (size, "operator new"); }
void* operator new[] (std::size_t size) { return allocate (size, "operator new[]"); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size, "operator new (nothrow)"); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size, "operator new[] (nothrow)"); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, "operator new (aligned)"); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, "operator new[] (aligned)"); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a, "operator new (aligned, nothrow)"); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a, "operator new[] (aligned, nothrow)"); } catch (...) { return nullptr; }
}
// The size given to sized deletes is ignored; every plain form frees through release.
void operator delete (void* p) noexcept { release (p, "operator delete"); }
void operator delete[] (void* p) noexcept { release (p, "operator delete[]"); }
void operator delete (void* p, std::size_t) noexcept { release (p, "operator delete"); }
void operator delete[] (void* p, std::size_t) noexcept { release (p, "operator delete[]"); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p, "operator delete"); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p, "operator delete[]"); }
void operator delete (void* p, std::align_val_t) noexcept { releaseAligned (p, "operator delete (aligned)"); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseAligned (p, "operator delete[] (aligned)"); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p, "operator delete (aligned)"); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p, "operator delete[] (aligned)"); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (p, "operator delete (aligned)"); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (p, "operator delete[] (aligned)"); }

//==============================================================================
#if CORVANE_CHECKER_INTERPOSES
// The C allocator: glibc lets a program replace it whole (these forward to its own).
extern "C"
{
    // Each replacement notes its call, then forwards to glibc's internal definition.
    void* malloc (size_t size) { note ("malloc"); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size) { note ("calloc"); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size) { note ("realloc"); return __libc_realloc (p, size); }
    // free (nullptr) passes through uncounted, matching release.
    void free (void* p)
    {
        if (p != nullptr)
            note ("free");
        __libc_free (p);
    }
    void* memalign (size_t a, size_t size) { note ("memalign"); return __libc_memalign (a, size); }
    void* aligned_alloc (size_t a, size_t size) { note ("aligned_alloc"); return __libc_memalign (a, size); }
    void* valloc (size_t size) { note ("valloc"); return __libc_valloc (size); }
    void* pvalloc (size_t size) { note ("pvalloc"); return __libc_pvalloc (size); }
    int posix_memalign (void** out, size_t a, size_t size)
    {
        note ("posix_memalign");
        // The alignment must be a power of two no smaller than a pointer. For example, a = 24
        // gives 24 & 23 = 16, so it is rejected, and *out is left untouched.
        if (a < sizeof (void*) || (a & (a - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign (a, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }
}

namespace
{
    /** The C library's own definition of a function this file replaces. */
    void* next (std::atomic<void*>& cache, const char* name) noexcept
    {
        // On first use the symbol is resolved with inside set, because dlsym may allocate or lock.
        // Acquire and release make the cached pointer safe to use from any thread.
        void* fn = cache.load (std::memory_order_acquire);
        if (fn == nullptr)
        {
            const bool was = inside;
            inside = true;
            fn = dlsym (RTLD_NEXT, name);
            inside = was;
            cache.store (fn, std::memory_order_release);
        }
        return fn;
    }

    // Each use expands a lambda with its own static cache, so each function is resolved once and
    // cast to the type of its own declaration.
    #define CORVANE_NEXT(name) \
        (reinterpret_cast<decltype (&::name)> ([]() noexcept { static std::atomic<void*> cache { nullptr }; return next (cache, #name); }()))
}

namespace
{
    /** True when code at this address belongs to the test program itself (its own copy
        of the framework, as a host's), not to a plug-in it loaded. */
    [[maybe_unused]] bool calledFromThisProgram (const void* code) noexcept
    {
        // The load base of the object containing this function, found once; when it cannot be
        // found, nothing counts as the program's.
        static const void* const programBase = []
        {
            Dl_info self {};
            return dladdr (reinterpret_cast<const void*> (&calledFromThisProgram), &self) != 0 ? self.dli_fbase : nullptr;
        }();
        if (programBase == nullptr)
            return false;

        // dladdr searches the symbol tables: far too slow for every lock of a soak that
        // plays ten minutes in 32-sample blocks. Its answer for each calling address is
        // kept (address and answer in one word, so that a slot is never read half written).
        static std::atomic<uintptr_t> known[1024] {};
        // Direct-mapped cache of 1024 slots, each holding address << 1 with the answer in the low
        // bit. For example, 0x401234 maps to slot (0x10048D % 1024) = 141 and is stored as
        // 0x802469 when ours. A colliding address fails the comparison and just asks dladdr again.
        const auto address = reinterpret_cast<uintptr_t> (code);
        auto& slot = known[(address >> 2) % 1024];
        const uintptr_t seen = slot.load (std::memory_order_relaxed);
        if (seen != 0 && (seen >> 1) == address)
            return (seen & 1) != 0;

        Dl_info info {};
        const bool ours = dladdr (code, &info) != 0 && info.dli_fbase == programBase;
        slot.store ((address << 1) | (ours ? 1u : 0u), std::memory_order_relaxed);
        return ours;
    }
}

// Waits: a mutex that is not allowed counts when taken, contended or not; a condition
// or semaphore wait always counts.
extern "C"
{
    // While learning, the mutex is allowed before the test below, so it never counts.
    // __builtin_return_address (0) is the code that called pthread_mutex_lock.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        if (learningLocks)
            corvane::test::allowRealtimeLock (m);
        if (checking && ! inside && frameworkLocks == 0 && ! isAllowed (m)
            && ! (hostLocksAllowed > 0 && calledFromThisProgram (__builtin_return_address (0))))
            note ("pthread_mutex_lock");
        return CORVANE_NEXT (pthread_mutex_lock) (m);
    }
    // Has no learning and no host exemption, unlike pthread_mutex_lock.
    int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
    {
        if (checking && ! inside && frameworkLocks == 0 && ! isAllowed (m))
            note ("pthread_mutex_timedlock");
        return CORVANE_NEXT (pthread_mutex_timedlock) (m, t);
    }
    // Read-write locks, conditions and semaphores have no exemptions; note still ignores them
    // outside a scope.
    int pthread_rwlock_rdlock (pthread_rwlock_t* l) { note ("pthread_rwlock_rdlock"); return CORVANE_NEXT (pthread_rwlock_rdlock) (l); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l) { note ("pthread_rwlock_wrlock"); return CORVANE_NEXT (pthread_rwlock_wrlock) (l); }
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { note ("pthread_cond_wait"); return CORVANE_NEXT (pthread_cond_wait) (c, m); }
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        note ("pthread_cond_timedwait");
        return CORVANE_NEXT (pthread_cond_timedwait) (c, m, t);
    }
    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
    {
        note ("pthread_cond_clockwait");
        return CORVANE_NEXT (pthread_cond_clockwait) (c, m, clock, t);
    }
    int sem_wait (sem_t* s) { note ("sem_wait"); return CORVANE_NEXT (sem_wait) (s); }
    int sem_timedwait (sem_t* s, const struct timespec* t) { note ("sem_timedwait"); return CORVANE_NEXT (sem_timedwait) (s, t); }
    int sem_clockwait (sem_t* s, clockid_t clock, const struct timespec* t)
    {
        note ("sem_clockwait");
        return CORVANE_NEXT (sem_clockwait) (s, clock, t);
    }

    // stdio's writers (the printf family, and what the compiler turns a plain printf into).
    int vprintf (const char* f, va_list a) { note ("vprintf"); return CORVANE_NEXT (vprintf) (f, a); }
    int vfprintf (FILE* s, const char* f, va_list a) { note ("vfprintf"); return CORVANE_NEXT (vfprintf) (s, f, a); }
    // The forwarded vprintf runs with inside set, so whatever the C library does while formatting
    // adds nothing. One printf makes one record.
    int printf (const char* f, ...)
    {
        note ("printf");
        va_list a;
        va_start (a, f);
        const bool was = inside;
        inside = true;
        const int r = CORVANE_NEXT (vprintf) (f, a);
        inside = was;
        va_end (a);
        return r;
    }
    int fprintf (FILE* s, const char* f, ...)
    {
        note ("fprintf");
        va_list a;
        va_start (a, f);
        const bool was = inside;
        inside = true;
        const int r = CORVANE_NEXT (vfprintf) (s, f, a);
        inside = was;
        va_end (a);
        return r;
    }
    int puts (const char* s) { note ("puts"); return CORVANE_NEXT (puts) (s); }
    int fputs (const char* s, FILE* f) { note ("fputs"); return CORVANE_NEXT (fputs) (s, f); }
    int putchar (int c) { note ("putchar"); return CORVANE_NEXT (putchar) (c); }
    int fputc (int c, FILE* f) { note ("fputc"); return CORVANE_NEXT (fputc) (c, f); }
    size_t fwrite (const void* p, size_t size, size_t n, FILE* f) { note ("fwrite"); return CORVANE_NEXT (fwrite) (p, size, n, f); }
}
#elif CORVANE_CHECKER_SANITIZED
// Captureless lambdas convert to the plain function pointers the runtime expects; they are
// installed during static initialisation.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t), void (*) (const volatile void*));

namespace
{
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, size_t) { note ("malloc (seen by the sanitizer)"); },
        [] (const volatile void* p) { if (p != nullptr) note ("free (seen by the sanitizer)"); });
}
#endif

//==============================================================================
namespace corvane::test
{

// Starts counting on this thread only. Old records are overwritten, not cleared, and only the
// first seen ones are read.
ScopedRealtimeCheck::ScopedRealtimeCheck()
{
    seen = 0;
    inside = false;
    checking = true;
}

// A scope opened inside another resets the count, and closing it ends checking for both.
ScopedRealtimeCheck::~ScopedRealtimeCheck() { checking = false; }

long ScopedRealtimeCheck::count() const { return seen; }

// Checking is paused while the text is built, since the stream and backtrace_symbols allocate,
// then restored. Frame 0 is skipped as it lies in note. With seen = 9, six entries are listed,
// then "...".
std::string ScopedRealtimeCheck::report() const
{
    const bool was = checking;
    checking = false;
    std::ostringstream out;
    out << seen << " call(s) an audio thread must not make";
    for (long i = 0; i < seen && i < maxRecords; ++i)
    {
        const auto& r = records[i];
        out << "\n  " << r.what;
       #if CORVANE_CHECKER_INTERPOSES
        if (char** symbols = backtrace_symbols (r.frames, r.depth))
        {
            for (int f = 1; f < r.depth; ++f)
                out << "\n      " << symbols[f];
            free (symbols);
        }
       #endif
    }
    if (seen > maxRecords)
        out << "\n  ...";
    checking = was;
    return out.str();
}

// Armed for whichever plug-in next makes the learning call with 1.
void learnFrameworkLocksOfNextPlugin() { learnArmed = true; }

ScopedHostLocks::ScopedHostLocks() { ++hostLocksAllowed; }
ScopedHostLocks::~ScopedHostLocks() { --hostLocksAllowed; }
// True also when learning was never asked for.
bool frameworkLocksLearned() { return ! learnArmed.load(); }

ScopedFrameworkLocks::ScopedFrameworkLocks() { ++frameworkLocks; }
ScopedFrameworkLocks::~ScopedFrameworkLocks() { --frameworkLocks; }

// Returns as soon as a slot already holds the mutex; otherwise it claims an empty slot by
// compare-and-swap. It takes no lock and allocates nothing, so it can run from inside
// pthread_mutex_lock. Aborts when all 128 slots hold other addresses.
void allowRealtimeLock (const void* mutex)
{
    for (auto& a : allowed)
    {
        const void* expected = nullptr;
        if (a.load() == mutex || a.compare_exchange_strong (expected, mutex))
            return;
    }
    std::abort();
}

// Empties every slot, so every mutex counts again.
void clearAllowedRealtimeLocks()
{
    for (auto& a : allowed)
        a.store (nullptr);
}

// Chosen at compile time by the same macros that decide what is replaced.
const char* realtimeCheckerBlindSpots()
{
   #if CORVANE_CHECKER_INTERPOSES
    return "";
   #elif CORVANE_CHECKER_SANITIZED
    return "under a sanitizer only heap calls are seen (its runtime owns the locks and stdio)";
   #else
    return "on this platform only operator new and delete are seen";
   #endif
}

} // namespace corvane::test

#if CORVANE_CHECKER_INTERPOSES
// Called by a test build of the plug-in (found by name) around taking each lock its
// framework's wrappers take on the audio thread: 1 before, 0 after. Answers 1 to the
// first call only while a test has asked to learn the next plug-in's locks.
extern "C" __attribute__ ((visibility ("default"))) int corvane_realtime_checker_learn_framework_locks (int on)
{
    // Returns 0 unless a test has armed learning. Otherwise learning starts, but only for the
    // calling thread, since learningLocks is thread_local.
    if (on != 0)
    {
        if (! learnArmed.load())
            return 0;
        learningLocks = true;
        return 1;
    }
    // The closing call disarms learning, so frameworkLocksLearned becomes true and later plug-ins
    // are not asked.
    learningLocks = false;
    learnArmed = false;
    return 1;
}
#endif
