#!/usr/bin/env bash
# Where a benchmark's time goes: runs it under callgrind and prints the functions with the
# most instructions, self and inclusive, each per call of the per-block function (one
# processBlock unless told) and as a share of it. Instruction counts repeat exactly on a
# busy machine, where times do not. callgrind emulates no AVX-512: under it the widest
# voice path is AVX2.
#
#   bench/profile.sh BENCH BENCHMARK_REGEX [TOP [PER_CALL_FUNCTION_REGEX]]
#   e.g. bench/profile.sh build/release/bench/corvane_bench 'poly25_heavyEffects_reference/' 12
#
# CORVANE_PROFILE_OUT=FILE keeps callgrind's output for callgrind_annotate or kcachegrind;
# CORVANE_PROFILE_FROM=FILE prints the tables of such a file again without running.
set -euo pipefail
bench="$1"; filter="$2"; top="${3:-10}"; per="${4:-CorvaneAudioProcessor::processBlock[(]}"
command -v valgrind >/dev/null || { echo "profile.sh: valgrind is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="${CORVANE_PROFILE_OUT:-$work/cg.out}"

if [ -n "${CORVANE_PROFILE_FROM:-}" ]; then
  out="$CORVANE_PROFILE_FROM" # an earlier run's output, printed again
else
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" --benchmark_filter="$filter" >"$work/log" 2>&1 \
    || { tail -n 20 "$work/log" >&2; echo "profile.sh: the benchmark failed under callgrind" >&2; exit 1; }
fi
callgrind_annotate --inclusive=yes "$out" >"$work/inclusive" 2>/dev/null
callgrind_annotate "$out" >"$work/self" 2>/dev/null
callgrind_annotate --tree=caller --inclusive=yes "$out" >"$work/tree" 2>/dev/null

# the per-block function's inclusive total and how often it was called
calls="$(awk -v f="$per" '
  { lines[NR] = $0 }
  END {
    for (i = 1; i <= NR; ++i)
      if (lines[i] ~ /\* / && lines[i] ~ f) {
        for (j = i - 1; j > 0 && lines[j] ~ /< /; --j)
          if (match (lines[j], /\(([0-9,]+)x\)/)) { c = substr (lines[j], RSTART + 1, RLENGTH - 3); gsub (",", "", c); calls += c }
        break
      }
    print calls + 0
  }' "$work/tree")"
block="$(awk -v f="$per" '$0 ~ f { t = $1; gsub (",", "", t); print t; exit }' "$work/inclusive")"
if [ -z "$block" ] || [ "$calls" -eq 0 ]; then
  echo "profile.sh: no call of $per ran (filter matched nothing?)" >&2; exit 1
fi

# Functions from the benchmark's own setup (the drive's curve tables, the decompressor) and
# the run-time's frames above the per-block function are left out: only what runs inside it.
table() {
  awk -v calls="$calls" -v block="$block" -v top="$top" -v per="$per" '
    /^-+$/ { ++rule; next }
    rule >= 3 && $1 ~ /^[0-9,]+$/ {
      n = $1; gsub (",", "", n); n += 0
      name = $0; sub (/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", name); sub (/ \[.*$/, "", name); sub (/^[^:]*:/, "", name)
      if (name ~ /Benchmark|benchmark::|libc_start|below main|^main$|^0x|run\(benchmark|inflate|GZIP|adler|Curves|Constructor|CorvaneAudioProcessor::CorvaneAudioProcessor|MultibandDrive::MultibandDrive|memset|_dl_|do_lookup/) next
      if (n > block) next
      if (name ~ per) next
      sub (/\(.*$/, "", name)
      printf "| `%s` | %\047d | %.1f %% |\n", name, n / calls, 100.0 * n / block
      if (++shown >= top) exit
    }' "$1"
}
awk -v f="$filter" -v c="$calls" -v p="$per" -v b="$block" 'BEGIN { printf "%s: %d calls of %s, %\047d instructions a call\n\n", f, c, p, b / c }'
printf '| function (self) | instructions a call | share |\n|---|---|---|\n'; table "$work/self"
printf '\n| function (inclusive) | instructions a call | share |\n|---|---|---|\n'; table "$work/inclusive"
