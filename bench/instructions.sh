#!/usr/bin/env bash
# Instructions per call of a function while a benchmark runs, counted by callgrind:
# repeatable on a busy machine, where times are not. callgrind emulates no AVX-512:
# under it the widest voice path is AVX2.
#
#   bench/instructions.sh BENCH BENCHMARK_REGEX FUNCTION_REGEX
#   e.g. bench/instructions.sh build/release/bench/corvane_bench 'poly25_heavyEffects_avx2/' 'CorvaneAudioProcessor::processBlock'
#
# Prints the function's inclusive instructions, its calls and their ratio.
#
# A corvane_bench cross-built for arm64 runs under qemu-user instead, with the plug-in
# bench/qemu-instructions.c (built here with the host's C compiler): it counts the guest
# instructions of every timed loop, so FUNCTION_REGEX is not used and the figure is per
# iteration of the loop (one processBlock and the loop's own few instructions):
#   bench/instructions.sh build/arm64/bench/corvane_bench 'idle_afterTail/'
#
# Without FUNCTION_REGEX an x86-64 corvane_bench is counted the same way, under
# qemu-x86_64 with the same plug-in: the timed loops alone, which callgrind's per-function
# totals cannot tell apart from the set-up before them (the notes and tails that the
# idle-after-tail scenarios play first), and figures of one shape beside arm64's:
#   CORVANE_VOICE_PATH=reference bench/instructions.sh build/tests/bench/corvane_bench 'idle_afterTail/'
set -euo pipefail
bench="$1"; filter="$2"; function="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

qemu=""
if file -bL "$bench" | grep -q 'ARM aarch64'; then
  qemu=qemu-aarch64
elif [ -z "$function" ]; then
  qemu=qemu-x86_64
fi
if [ -n "$qemu" ]; then
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  cc -shared -fPIC -O2 -o "$work/qemu-instructions.so" "$here/qemu-instructions.c"
  # -D: the plug-in's report goes to a file of its own, apart from the benchmark's output.
  CORVANE_BENCH_MARKS=1 "$qemu" -L / -d plugin -D "$work/counts" -plugin "$work/qemu-instructions.so" \
    "$bench" --benchmark_filter="$filter" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
  awk '/^qemu-instructions:/ {
         if ($5 == 0) { print "no timed loop ran (filter matched nothing?)"; exit 1 }
         printf "timed loops of %s under %s\n  %s instructions in %s iterations: %.0f per iteration\n", f, q, $2, $5, $2 / $5 }' \
      f="$filter" q="$qemu" "$work/counts"
  # The benchmark's own counters (stagesSkipped: how many stages the timed blocks skipped).
  grep -E 'stagesSkipped|realtime=' "$work/log" | sed 's/^/  /' || true
  exit 0
fi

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
