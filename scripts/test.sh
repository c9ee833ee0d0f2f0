#!/usr/bin/env bash
# Set up, build everything (with the framework's assertions kept active and
# reported as test failures) and run every test.
#   scripts/test.sh             optimised build in build/tests
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build (clang) in build/asan
#   scripts/test.sh --tsan      ThreadSanitizer build in build/tsan; runs the tests that start threads (label "threads")
#   scripts/test.sh --fuzz      the libFuzzer targets, built in the same build/asan; runs each for a bounded time
set -euo pipefail
ctest_args=()
# A test that skips fails the run unless tests/skips/allowed-skips.txt names it for this
# environment (the test programs check their own skips, CTest's are checked below).
export CORVANE_SKIP_ENVIRONMENT=optimised
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"

if [ "${1:-}" = "--tsan" ]; then
  build="${CORVANE_BUILD_DIR:-$root/build/tsan}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DCORVANE_SANITIZE=thread -DCORVANE_ASSERTIONS=ON -DCORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target corvane_tests
  # Every test that starts threads of its own (labelled "threads"). A reported race
  # fails its test (exit status 66).
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  ctest_args=(-L threads --no-tests=error)
  CORVANE_SKIP_ENVIRONMENT=threads
elif [ "${1:-}" = "--fuzz" ]; then
  exec "$root/tests/fuzz/run-fuzzers.sh" "${CORVANE_BUILD_DIR:-$root/build/asan}"
elif [ "${1:-}" = "--sanitize" ]; then
  # The same build as the fuzz targets': the shared code is compiled once for both.
  build="${CORVANE_BUILD_DIR:-$root/build/asan}"
  "$root/scripts/configure-sanitizers.sh" "$build"
  # The plug-in binaries are not built here: tests labelled "host" load them and run
  # only in the optimised build.
  cmake --build "$build" --parallel "$(nproc)" --target corvane_tests corvane-render
  ctest_args=(-LE host)
  CORVANE_SKIP_ENVIRONMENT=sanitizers
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan-suppressions.txt:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build="${CORVANE_BUILD_DIR:-$root/build/tests}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_ASSERTIONS=ON >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
fi

export CORVANE_ALLOWED_SKIPS="$root/tests/skips/allowed-skips.txt"
cd "$build"
ctest --output-on-failure --timeout 900 -j 2 --output-junit "$build/ctest-results.xml" "${ctest_args[@]}"
"$root/tests/skips/check-skips.sh" "$build/ctest-results.xml" "$CORVANE_ALLOWED_SKIPS" "$CORVANE_SKIP_ENVIRONMENT"
