#pragma once

// Which wide (AVX2, AVX-512) paths a test must run. The code under test decides for
// itself whether a path is supported; a test that simply skipped what the code calls
// unsupported would pass, testing nothing, the day that decision broke. So the
// processor's features are read here independently (from the kernel's list where there
// is one), and a path this processor has but the code refuses fails the test; a path
// truly missing is named in the output as skipped, with the reason.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace corvane::test
{

enum class WideSet
{
    avx2,   // eight lanes
    avx512  // sixteen lanes: F, DQ and VL
};

inline const char* nameOf (WideSet set) { return set == WideSet::avx2 ? "AVX2" : "AVX-512"; }

/** True when the build carries code for the wide sets at all (x86-64, GCC or Clang). */
constexpr bool buildHasWideCode()
{
   #if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
    return true;
   #else
    return false;
   #endif
}

/** The processor's flags as the kernel lists them ("" where there is no such list). */
inline const std::string& kernelCpuFlags()
{
    static const std::string flags = []
    {
        std::ifstream in ("/proc/cpuinfo");
        for (std::string line; std::getline (in, line);)
            if (line.rfind ("flags", 0) == 0)
                return " " + line.substr (line.find (':') + 1) + " ";
        return std::string();
    }();
    return flags;
}

inline bool processorHas (WideSet set)
{
    const auto& flags = kernelCpuFlags();
    const auto has = [&] (const char* f) { return flags.find (" " + std::string (f) + " ") != std::string::npos; };
    if (! flags.empty())
        return set == WideSet::avx2 ? has ("avx2") : has ("avx512f") && has ("avx512dq") && has ("avx512vl");

   #if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
    __builtin_cpu_init();
    return set == WideSet::avx2 ? __builtin_cpu_supports ("avx2")
                                : __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                                      && __builtin_cpu_supports ("avx512vl");
   #else
    return false;
   #endif
}

/** Whether a wide path the code reports as `supported` (or not) is to be run. Fails the
    test when the processor has the set and the build its code but the path is refused;
    writes a skip with its reason when the set is truly missing. */
inline bool mustRunWide (WideSet set, bool supported, const std::string& what)
{
    std::string missing;
    if (! buildHasWideCode())
        missing = "this build has no x86-64 wide code";
    else if (! processorHas (set))
        missing = std::string ("this processor has no ") + nameOf (set);

    if (missing.empty())
    {
        EXPECT_TRUE (supported) << what << " reports " << nameOf (set)
                                << " unsupported on a processor that has it: the path would go untested";
        return supported;
    }

    EXPECT_FALSE (supported) << what << " claims " << nameOf (set) << " where " << missing;
    // Not gtest's own "skipped" line: CTest would take the whole test for skipped.
    std::cout << "[ NOT RUN  ] " << what << " (" << nameOf (set) << "): " << missing << std::endl;
    ::testing::Test::RecordProperty ("skipped " + what, missing);
    return false;
}

} // namespace corvane::test
