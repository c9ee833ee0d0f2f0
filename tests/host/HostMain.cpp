// Runs the host-side tests inside one JUCE environment, as a host application
// would: the main thread is the message thread. HOME (and XDG_CONFIG_HOME below
// it) points at an empty folder for the run, so the plug-in's per-user folders and
// the LV2 search path (~/.lv2) never see an installed copy of the plug-in or the
// user's own presets. The all-users folder is the machine's, unless the run is
// started through with-preset-folders.sh, which replaces it.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
    class FailingLogger : public juce::Logger
    {
    protected:
        void logMessage (const juce::String& message) override
        {
            if (message.containsIgnoreCase ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
        }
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

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        FailingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        result = RUN_ALL_TESTS();
        juce::Logger::setCurrentLogger (nullptr);
    }

    juce::File (home).deleteRecursively();
    return result;
}
