#!/usr/bin/env bash
# Configures the one sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) that serves both the sanitizer tests and the
# libFuzzer targets: scripts/test.sh --sanitize and --fuzz share it.
#   scripts/configure-sanitizers.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CC=clang CXX=clang++ cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCORVANE_SANITIZE=address,undefined -DCORVANE_ASSERTIONS=ON -DCORVANE_FUZZ=ON -DCORVANE_BUILD_BENCH=OFF >/dev/null
