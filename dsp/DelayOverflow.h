#pragma once

#include "Float4.h"

#include <atomic>
#include <string>

namespace corvane
{

/** Delay lines asked for more than they hold, and modulated reads that fell outside
    their circle. These happen on the audio thread, which must not write anything: there
    they are only counted (with the last request kept), and the warning is written by
    whoever calls takeWarning off the audio thread. Each processor keeps its own record
    and hands it to its delay lines (reportOverflowsTo), so one instance's warnings are
    never printed or cleared by another's. */
class DelayOverflow
{
public:
    /** A delay (lane 0 of `requested`) beyond a line of `capacity` samples. */
    void note (Float4 requested, int capacity) noexcept;
    /** Lanes of a modulated read (bit masks) found below or above the circle. */
    void noteOutOfRange (int lanesBelow, int lanesAbove) noexcept;

    /** The warnings for what was counted since the last call, one line each ending in a
        newline ("Warning! Delay line overflow: (a, b, c, d) max: n" for the last overflow,
        with the count when there were more); empty when there was nothing. */
    std::string takeWarning();

    /** Overflows counted since this record was made. */
    long total() const noexcept;

private:
    std::atomic<long> overflows { 0 }, overflowsReported { 0 };
    std::atomic<long> readsBelow { 0 }, readsAbove { 0 };
    std::atomic<float> lastRequest[4] {};
    std::atomic<int> lastCapacity { 0 };
};

} // namespace corvane
