#pragma once

// What every test program installs around its run (the unit tests' and the host
// tests'): framework assertions become test failures, and a skipped test fails the run
// unless the list of allowed skips names it.
//
// The list is read when CORVANE_ALLOWED_SKIPS names it (scripts/test.sh does, so CI
// never skips a test unnoticed): tests/skips/allowed-skips.txt, one skip a line,
//
//     <environment> <Suite.Test, '*' wildcards allowed> <why>
//
// where the environment is the one named by CORVANE_SKIP_ENVIRONMENT ("optimised",
// "sanitizers", "threads", "arm64", "windows") or "any". Without CORVANE_ALLOWED_SKIPS
// skips are only reported, as GoogleTest reports them.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::test
{

/** Turns the framework's logged assertions into failures of the running test. */
class FailingLogger : public juce::Logger
{
protected:
    void logMessage (const juce::String& message) override
    {
        if (message.containsIgnoreCase ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

/** The allowed skips for one environment, from the list's text. */
struct AllowedSkips
{
    std::vector<juce::String> patterns;

    static AllowedSkips parse (const juce::String& text, const juce::String& environment)
    {
        AllowedSkips allowed;
        for (auto line : juce::StringArray::fromLines (text))
        {
            line = line.trim();
            if (line.isEmpty() || line.startsWithChar ('#'))
                continue;
            const auto env = line.upToFirstOccurrenceOf (" ", false, false);
            const auto pattern = line.fromFirstOccurrenceOf (" ", false, false).trimStart().upToFirstOccurrenceOf (" ", false, false);
            if (pattern.isNotEmpty() && (env == "any" || env == environment))
                allowed.patterns.push_back (pattern);
        }
        return allowed;
    }

    bool allows (const juce::String& testName) const
    {
        for (const auto& p : patterns)
            if (testName.matchesWildcard (p, false))
                return true;
        return false;
    }
};

/** Fails a test that skips when a list of allowed skips is in force and does not name it. */
class SkipWatch : public ::testing::EmptyTestEventListener
{
public:
    /** Reads the list named by CORVANE_ALLOWED_SKIPS; none when it is unset. */
    SkipWatch()
    {
        const auto* listPath = std::getenv ("CORVANE_ALLOWED_SKIPS");
        if (listPath == nullptr || *listPath == 0)
            return;
        const juce::File list (juce::File::getCurrentWorkingDirectory().getChildFile (listPath));
        const auto* env = std::getenv ("CORVANE_SKIP_ENVIRONMENT");
        enforced = true;
        if (! list.exists())
            unreadable = list.getFullPathName();
        allowed = AllowedSkips::parse (list.loadFileAsString(), env != nullptr ? env : "optimised");
    }

    void OnTestStart (const ::testing::TestInfo&) override
    {
        if (unreadable.isNotEmpty())
            ADD_FAILURE() << "the list of allowed skips cannot be read: " << unreadable;
    }

    void OnTestEnd (const ::testing::TestInfo& info) override
    {
        if (! enforced || ! info.result()->Skipped())
            return;
        const juce::String name = juce::String (info.test_suite_name()) + "." + info.name();
        if (! allowed.allows (name))
        {
            unlisted.add (name);
            std::printf ("FAIL %s skipped, and the list of allowed skips (CORVANE_ALLOWED_SKIPS) does not name it\n",
                         name.toRawUTF8());
        }
    }

    /** The run's status, made a failure when an unlisted test skipped. */
    int resultWith (int runResult) const
    {
        if (! unlisted.isEmpty())
        {
            std::printf ("FAIL unlisted skips: %s\n", unlisted.joinIntoString (", ").toRawUTF8());
            return runResult == 0 ? 1 : runResult;
        }
        return runResult;
    }

private:
    bool enforced = false;
    juce::String unreadable;
    AllowedSkips allowed;
    juce::StringArray unlisted;
};

} // namespace corvane::test
