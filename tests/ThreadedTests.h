#pragma once

// Tests that start threads of their own are declared with these in place of TEST and
// TEST_F. They carry the CTest label "threads", which the ThreadSanitizer build runs:
// the test program lists them (corvane_tests --list_threaded_tests) and a CTest include
// file labels them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::test
{

inline std::vector<std::string>& threadedTestNames()
{
    static std::vector<std::string> names;
    return names;
}

inline bool labelThreaded (const char* name)
{
    threadedTestNames().push_back (name);
    return true;
}

} // namespace corvane::test

#define CORVANE_THREADED_TEST(suite, name) \
    [[maybe_unused]] static const bool corvaneThreaded_##suite##_##name = ::corvane::test::labelThreaded (#suite "." #name); \
    TEST (suite, name)

#define CORVANE_THREADED_TEST_F(fixture, name) \
    [[maybe_unused]] static const bool corvaneThreaded_##fixture##_##name = ::corvane::test::labelThreaded (#fixture "." #name); \
    TEST_F (fixture, name)
