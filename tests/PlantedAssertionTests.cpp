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
