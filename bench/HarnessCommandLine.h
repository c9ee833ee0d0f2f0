#pragma once

// What the benchmark harnesses (lv2-compare, vst3-blocks) share of their command lines:
// one error line that names the program, and the reading of a whole-number option.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace harness
{
    /** The name each error line starts with; the program sets it first thing. */
    inline const char* programName = "harness";

    /** One error line and exit status 1. Whatever the program has loaded is left as it
        is: taking it down from here could fail in turn and hide the message. */
    [[noreturn]] inline void fail (const std::string& message)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "%s: %s\n", programName, message.c_str());
        std::fflush (stderr);
        std::_Exit (1);
    }

    inline int parseWhole (const char* option, const char* text, int minimum, int maximum)
    {
        char* end = nullptr;
        const long value = std::strtol (text, &end, 10);
        if (end == text || *end != '\0' || value < minimum || value > maximum)
            fail (std::string (option) + " takes a whole number from " + std::to_string (minimum) + " to "
                  + std::to_string (maximum) + ", not '" + text + "'");
        return (int) value;
    }
}
