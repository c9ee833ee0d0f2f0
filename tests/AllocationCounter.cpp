/*
 * Replaces the global operator new and delete families so that tests can count how many heap
 * allocations the current thread makes while a ScopedAllocationCounter is alive. The plain and
 * nothrow forms go through allocate over malloc, and the aligned forms go through allocateAligned
 * over corvane::alignedAllocate. Each delete form frees with the function that matches its
 * allocation. The flag and the count are thread_local, so only allocations on the thread that
 * built the counter are counted.
 */
#include "AllocationCounter.h"

#include "dsp/AlignedMemory.h"

#include <cstdlib>
#include <new>

namespace
{
    // Per thread, so allocations made on other threads while a test counts never reach this
    // thread's count.
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;
        // A zero-byte request asks malloc for one byte, so operator new still returns a usable
        // non-null pointer where malloc(0) may return null.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++allocations;
        // The alignment comes first here, then the size.
        if (void* p = corvane::alignedAllocate (static_cast<std::size_t> (alignment), size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn the bad_alloc into a null return, as their noexcept signatures require.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// Aligned blocks came from alignedAllocate, so they must go back through alignedFree rather than
// std::free.
void operator delete (void* p, std::align_val_t) noexcept { corvane::alignedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { corvane::alignedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { corvane::alignedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { corvane::alignedFree (p); }

namespace corvane::test
{

// The count restarts at zero, so count() shows only the allocations made since this construction.
// A nested counter resets the outer one's count, and its destructor turns counting off for both.
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

// This counts allocation calls, not bytes.
long ScopedAllocationCounter::count() const { return allocations; }

} // namespace corvane::test
