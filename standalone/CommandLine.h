#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The Standalone program's command line, read before any window or device is made,
    so that --help and --version answer on a terminal without a display. */
struct CommandLine
{
    enum class Action { run, exitNow };

    struct Answer
    {
        Action action = Action::run;
        int exitStatus = 0;
        juce::String standardOutput; // printed as it is
        juce::String errorLine;      // one line for standard error, without its newline
    };

    /** What the arguments (without the program's name) ask for: --help (or -h) prints
        the usage, --version the name and version, both exiting with status 0; any
        other argument is refused with one error line and status 2. */
    static Answer read (const juce::StringArray& arguments, const juce::String& version);

    /** The text --help prints. */
    static juce::String usage (const juce::String& version);
};

} // namespace corvane
