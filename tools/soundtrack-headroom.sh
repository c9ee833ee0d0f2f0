#!/usr/bin/env bash
# Every factory preset on the densest minute of each planetblupi piece, every bank: the
# output limiter may take at most 3 dB off any of them (the whole of the soundtrack
# headroom test, which the suite runs only for the presets that once took more, each on
# its hardest piece).
# About 100 s of one core a bank; the banks run two at a time.
#
#   tools/soundtrack-headroom.sh [BUILD_DIR]          (build/tests unless told)
#
# Prints each bank's table (worst reduction and worst peak before the limiter per preset)
# and exits with status 1 when a preset takes more than 3 dB anywhere.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/tests}"
tests="$build/tests/corvane_tests"
[ -x "$tests" ] || { echo "soundtrack-headroom: no test program at $tests (build the corvane_tests target)" >&2; exit 1; }
[ -n "$(ls /usr/share/planetblupi/music/*.mid 2>/dev/null)" ] \
  || { echo "soundtrack-headroom: planetblupi-music-midi is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
banks=$("$tests" --gtest_also_run_disabled_tests --gtest_list_tests \
          --gtest_filter='FactoryBanks/SoundtrackHeadroomTest.*' | awk '/^  / { print $1 }')
[ -n "$banks" ] || { echo "soundtrack-headroom: the test program lists no soundtrack headroom test" >&2; exit 1; }

status=0
printf '%s\n' $banks | xargs -P 2 -I{} sh -c \
  '"$0" --gtest_also_run_disabled_tests --gtest_filter="FactoryBanks/SoundtrackHeadroomTest.{}" > "$1/$(echo {} | tr / _).log" 2>&1' \
  "$tests" "$work" || status=1
for log in "$work"/*.log; do
  grep -E '^  (preset|[^ ].* / )' "$log" | grep -v 'makes the limiter' || true
  grep -E 'makes the limiter take' "$log" || true
done
[ "$status" -eq 0 ] && echo "soundtrack headroom: every preset within 3 dB" || echo "soundtrack headroom: FAILED" >&2
exit "$status"
