#pragma once

#include <cstddef>
#include <cstdlib>
#if defined (_WIN32)
 #include <malloc.h>
#endif

namespace corvane
{

/** Aligned blocks from the C runtime. Windows' runtime has no std::aligned_alloc (its
    free cannot release an over-aligned block), so there the pair is _aligned_malloc and
    _aligned_free. The size is rounded up to a multiple of the alignment, as the C
    standard asks of aligned_alloc. Returns nullptr when the memory is not there. */
inline void* alignedAllocate (std::size_t alignment, std::size_t size) noexcept
{
    const std::size_t rounded = ((size == 0 ? 1 : size) + alignment - 1) / alignment * alignment;
   #if defined (_WIN32)
    return _aligned_malloc (rounded, alignment);
   #else
    return std::aligned_alloc (alignment, rounded);
   #endif
}

/** Releases a block from alignedAllocate (nullptr is allowed). */
inline void alignedFree (void* p) noexcept
{
   #if defined (_WIN32)
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}

} // namespace corvane
