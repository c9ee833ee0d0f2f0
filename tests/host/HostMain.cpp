// Runs the host-side tests inside one JUCE environment, as a host application
// would: the main thread is the message thread. HOME (and XDG_CONFIG_HOME below
// it) points at an empty folder for the run, so the plug-in's per-user folders and
// the LV2 search path (~/.lv2) never see an installed copy of the plug-in or the
// user's own presets. The all-users folder is the machine's, unless the run is
// started through with-preset-folders.sh, which replaces it.

#include "TestRunGuards.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    /** The loaded plug-in has its own copy of the framework, which writes its assertions
        to standard error, past the logger above. Standard error goes to a file for the
        run; after each test what was written is passed on, and an assertion in it fails
        that test. */
    class PluginAssertionWatch : public ::testing::EmptyTestEventListener
    {
    public:
        PluginAssertionWatch()
        {
            std::fflush (stderr);
            realStderr = dup (2);
            captured = std::tmpfile();
            if (realStderr >= 0 && captured != nullptr)
                dup2 (fileno (captured), 2);
        }

        ~PluginAssertionWatch() override
        {
            passOn();
            if (realStderr >= 0)
            {
                dup2 (realStderr, 2);
                close (realStderr);
            }
            if (captured != nullptr)
                std::fclose (captured);
        }

        void OnTestEnd (const ::testing::TestInfo& test) override
        {
            if (hasAssertion (passOn()))
            {
                asserted = true;
                const std::string line = "FAIL " + std::string (test.test_suite_name()) + "." + test.name()
                                       + ": the loaded plug-in asserted (above)\n";
                if (realStderr >= 0)
                    (void) ! write (realStderr, line.data(), line.size());
            }
        }

        bool pluginAsserted() const { return asserted; }

        /** True when the text holds an assertion other than the LV2 wrapper's note that
            a parameter ID needed changing for Turtle: ours begin with the row number,
            which a Turtle name cannot, so the wrapper writes '_' in its place, as it is
            meant to; the IDs stay, since hosts' saved automation refers to them. */
        static bool hasAssertion (const std::string& text)
        {
            const std::string marker = "JUCE Assertion failure";
            for (auto at = text.find (marker); at != std::string::npos; at = text.find (marker, at + 1))
            {
                const auto end = text.find ('\n', at);
                const auto line = text.substr (at, end == std::string::npos ? std::string::npos : end - at);
                if (line.find ("juce_LV2_Client.cpp:132") == std::string::npos)
                    return true;
            }
            return false;
        }

    private:
        /** Copies what was written since the last call to the real standard error. */
        std::string passOn()
        {
            if (captured == nullptr || realStderr < 0)
                return {};
            std::fflush (stderr);
            std::string text;
            char chunk[4096];
            for (ssize_t n; (n = pread (fileno (captured), chunk, sizeof (chunk), (off_t) (readFrom + (long) text.size()))) > 0;)
                text.append (chunk, (size_t) n);
            readFrom += (long) text.size();
            if (! text.empty())
                (void) ! write (realStderr, text.data(), text.size());
            return text;
        }

        int realStderr = -1;
        std::FILE* captured = nullptr;
        long readFrom = 0;
        bool asserted = false;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    char homeTemplate[] = "/tmp/corvane-host-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);
    if (home == nullptr)
        return 2;
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    // No window is opened here. Without a display the framework would try ":0", and an
    // X server that something else on this machine starts and stops there would come
    // and go under the run: name one that does not exist.
    setenv ("DISPLAY", ":65535", 1);

    auto* watch = new PluginAssertionWatch();
    ::testing::UnitTest::GetInstance()->listeners().Append (watch); // the listener list owns it
    auto* skips = new corvane::test::SkipWatch();
    ::testing::UnitTest::GetInstance()->listeners().Append (skips);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        corvane::test::FailingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger (nullptr);
    }
    if (watch->pluginAsserted() && result == 0)
        result = 1;

    juce::File (home).deleteRecursively();
    return skips->resultWith (result);
}
