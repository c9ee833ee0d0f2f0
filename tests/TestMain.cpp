// Runs every test inside one JUCE environment and turns framework assertions
// into test failures, so misuse of the framework shows up as a red test.

#include "presets/PresetFolders.h"
#include "settings/CorvaneSettings.h"
#include "settings/DesktopScale.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestHelpers.h"
#include "TestRunGuards.h"
#include "ThreadedTests.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#if defined (_WIN32)
 #include <fcntl.h>
 #include <io.h>
 #include <cstdio>
 #include <windows.h>
#endif

namespace corvane::test
{
bool runningUnderWine()
{
   #if defined (_WIN32)
    // Wine's ntdll exports its version; Windows' does not.
    if (auto ntdll = GetModuleHandleA ("ntdll.dll"))
        return GetProcAddress (ntdll, "wine_get_version") != nullptr;
   #endif
    return false;
}
} // namespace corvane::test

int main (int argc, char** argv)
{
   #if defined (_WIN32)
    // Plain "\n" line ends, as elsewhere: CTest reads the test list from this output.
    _setmode (_fileno (stdout), _O_BINARY);
   #endif
    // The tests that start threads of their own, for CTest's label "threads".
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--list_threaded_tests") == 0)
        {
            for (const auto& name : corvane::test::threadedTestNames())
                std::cout << name << "\n";
            return 0;
        }
    }

    ::testing::InitGoogleTest (&argc, argv);
    auto* skips = new corvane::test::SkipWatch();
    ::testing::UnitTest::GetInstance()->listeners().Append (skips); // the listener list owns it

    juce::ScopedJuceInitialiser_GUI juce;
    corvane::test::FailingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    // Processors built without folders of their own read and create preset
    // folders here, never in the machine's real ones (where installed factory
    // presets would also change their start-up sound).
    const auto presetFolders = corvane::PresetFolderRoots::newScratchFolder ("corvane-tests-presets");
    corvane::PresetFolderRoots::replaceForProcess (corvane::PresetFolderRoots::under (presetFolders));
    // Deleted presets go to a trash of the tests' own, not the user's.
    (void) presetFolders.getChildFile ("data").createDirectory();
   #if ! defined (_WIN32)
    setenv ("XDG_DATA_HOME", presetFolders.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
   #endif
    // The zoom offers the sizes that fit the screen: no screen here, whatever the machine
    // has, so that every size is offered (tests that need a screen give one).
    corvane::CorvaneSettings::replaceUsableAreaForProcess (juce::Rectangle<int>());
    // and the windows open at the desktop scale of an ordinary screen, whatever this one's
    corvane::DesktopScale::replaceForProcess (1.0f);

    const int result = RUN_ALL_TESTS();

    corvane::PresetFolderRoots::restoreSystemForProcess();
    (void) presetFolders.deleteRecursively();

    juce::Logger::setCurrentLogger (nullptr);
    return skips->resultWith (result);
}
