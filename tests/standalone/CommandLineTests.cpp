// The Standalone's command line, read before anything needs a display: --help and
// --version answer and end the program, anything else is refused in one line.

#include "standalone/CommandLine.h"

#include <gtest/gtest.h>

namespace corvane::test
{

TEST (StandaloneCommandLine, HelpAndVersionAnswerAndOtherArgumentsAreRefused)
{
    using Action = CommandLine::Action;
    const struct
    {
        juce::StringArray arguments;
        Action action;
        int status;
        const char* printed;  // the start of what goes to standard output
        const char* refusal;  // the error line, empty when none
    } cases[] = {
        { {}, Action::run, 0, "", "" },
        { { "--help" }, Action::exitNow, 0, "Usage: corvane [--help | --version]\n", "" },
        { { "-h" }, Action::exitNow, 0, "Usage: corvane", "" },
        { { "--version" }, Action::exitNow, 0, "Corvane 9.8.7\n", "" },
        { { "--bogus", "--help" }, Action::exitNow, 0, "Usage: corvane", "" },
        { { "--bogus" }, Action::exitNow, 2, "", "corvane: unknown argument '--bogus' (corvane --help lists the options)" },
        { { "song.mid" }, Action::exitNow, 2, "", "corvane: unknown argument 'song.mid' (corvane --help lists the options)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto answer = CommandLine::read (c.arguments, "9.8.7");
        EXPECT_EQ (answer.action, c.action);
        EXPECT_EQ (answer.exitStatus, c.status);
        EXPECT_TRUE (answer.standardOutput.startsWith (c.printed)) << answer.standardOutput;
        EXPECT_EQ (answer.standardOutput.isEmpty(), juce::String (c.printed).isEmpty());
        EXPECT_EQ (answer.errorLine, c.refusal);
        EXPECT_FALSE (answer.errorLine.containsChar ('\n'));
    }

    // the help names both options and the version it belongs to
    const auto help = CommandLine::usage ("9.8.7");
    for (auto* word : { "--help", "--version", "Corvane 9.8.7", "Corvane MIDI:midi_in", "User Presets" })
        EXPECT_TRUE (help.contains (word)) << word;
}

} // namespace corvane::test
