#!/usr/bin/env bash
# Instructions per call of a function while a benchmark runs, counted by callgrind:
# repeatable on a busy machine, where times are not. callgrind emulates no AVX-512:
# under it the widest voice path is AVX2.
#
#   bench/instructions.sh BENCH BENCHMARK_REGEX FUNCTION_REGEX
#   e.g. bench/instructions.sh build/release/bench/corvane_bench 'poly25_heavyEffects_avx2/' 'CorvaneAudioProcessor::processBlock'
#
# Prints the function's inclusive instructions, its calls and their ratio.
set -euo pipefail
bench="$1"; filter="$2"; function="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$bench" --benchmark_filter="$filter" >"$work/log" 2>&1
callgrind_annotate --tree=caller --inclusive=yes "$work/cg.out" 2>/dev/null | awk -v f="$function" '
  { lines[NR] = $0 }
  END {
    # The line of the function itself ("*") carries its inclusive total, the caller lines ("<")
    # above it the call counts.
    for (i = 1; i <= NR; ++i)
      if (lines[i] ~ /\* / && lines[i] ~ f) {
        t = lines[i]; sub (/^ */, "", t); split (t, a, " "); gsub (",", "", a[1]); total += a[1]
        name = lines[i]; sub (/^.*\* +/, "", name)
        for (j = i - 1; j > 0 && lines[j] ~ /< /; --j)
          if (match (lines[j], /\(([0-9,]+)x\)/)) { c = substr (lines[j], RSTART + 1, RLENGTH - 3); gsub (",", "", c); calls += c }
        break
      }
    if (total == 0) { print "function not found: " f; exit 1 }
    printf "%s\n  %.0f instructions in %d calls: %.0f per call\n", name, total, calls, total / (calls > 0 ? calls : 1)
  }'
