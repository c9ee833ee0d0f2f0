#pragma once

#include "Float4.h"

#include <string>

namespace corvane
{

/** Delay lines asked for more than they hold, and modulated reads that fell outside
    their circle. These happen on the audio thread, which must not write anything: there
    they are only counted (with the last request kept), and the warning is written by
    whoever calls takeWarning off the audio thread. One record serves the whole program. */
class DelayOverflow
{
public:
    /** A delay (lane 0 of `requested`) beyond a line of `capacity` samples. */
    static void note (Float4 requested, int capacity) noexcept;
    /** Lanes of a modulated read (bit masks) found below or above the circle. */
    static void noteOutOfRange (int lanesBelow, int lanesAbove) noexcept;

    /** The warnings for what was counted since the last call, one line each ending in a
        newline ("Warning! Delay line overflow: (a, b, c, d) max: n" for the last overflow,
        with the count when there were more); empty when there was nothing. */
    static std::string takeWarning();

    /** Overflows counted since the program started. */
    static long total() noexcept;
};

} // namespace corvane
