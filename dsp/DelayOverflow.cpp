/*
 * Counts, on the audio thread, delays asked beyond a line's capacity and modulated reads outside
 * the circle, with only atomic stores and counters, and turns them into warning text when
 * takeWarning is called. note keeps only the latest request; its release increment pairs with
 * takeWarning's acquire load.
 */
#include "DelayOverflow.h"

#include <cstdio>

namespace corvane
{

void DelayOverflow::note (Float4 requested, int capacity) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        lastRequest[lane].store (requested[lane], std::memory_order_relaxed);
    lastCapacity.store (capacity, std::memory_order_relaxed);
    overflows.fetch_add (1, std::memory_order_release);
}

void DelayOverflow::noteOutOfRange (int lanesBelow, int lanesAbove) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
    {
        // One count per set lane bit: a mask of 0b0101 adds two.
        if (lanesBelow & (1 << lane))
            readsBelow.fetch_add (1, std::memory_order_relaxed);
        if (lanesAbove & (1 << lane))
            readsAbove.fetch_add (1, std::memory_order_relaxed);
    }
}

std::string DelayOverflow::takeWarning()
{
    std::string text;
    const long all = overflows.load (std::memory_order_acquire);
    // Exchange marks the current total as reported; e.g. all 7 after 4 reported gives fresh 3, "
    // (3 times)".
    const long fresh = all - overflowsReported.exchange (all);
    if (fresh > 0)
    {
        char line[200];
        std::snprintf (line, sizeof (line), "Warning! Delay line overflow: (%.8f, %.8f, %.8f, %.8f) max: %d",
                       (double) lastRequest[0].load(), (double) lastRequest[1].load(), (double) lastRequest[2].load(),
                       (double) lastRequest[3].load(), lastCapacity.load());
        text += line;
        if (fresh > 1)
            text += " (" + std::to_string (fresh) + " times)";
        text += "\n";
    }
    // Reading and zeroing in one exchange keeps a read counted meanwhile for the next call.
    if (const long below = readsBelow.exchange (0); below > 0)
        text += "Offset index is less than zero!" + (below > 1 ? " (" + std::to_string (below) + " times)" : std::string()) + "\n";
    if (const long above = readsAbove.exchange (0); above > 0)
        text += "Offset index is out of range!" + (above > 1 ? " (" + std::to_string (above) + " times)" : std::string()) + "\n";
    return text;
}

long DelayOverflow::total() const noexcept { return overflows.load (std::memory_order_relaxed); }

} // namespace corvane
