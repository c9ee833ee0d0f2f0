// Assertions planted on purpose, to prove that the test program turns a framework
// assertion into a failure on the tests' own thread and on any other. They are disabled
// in the ordinary run; the CTest entry AssertionsFailTheTests runs them and passes only
// when both fail with the assertion's message, in every build that runs it.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <thread>

TEST (PlantedAssertion, DISABLED_OnTheTestsThread)
{
    jassertfalse;
}

TEST (PlantedAssertion, DISABLED_OnAnotherThread)
{
    std::thread other ([] { jassertfalse; });
    other.join();
}

// A skip planted on purpose: with the list of allowed skips in force (as in CI) a test
// that skips and is not on the list fails the run; the CTest entry UnlistedSkipFailsTheTests
// runs it and passes only when it does.
TEST (PlantedSkip, DISABLED_NotOnTheList)
{
    GTEST_SKIP() << "planted";
}
