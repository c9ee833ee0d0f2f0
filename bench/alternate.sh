#!/usr/bin/env bash
# Runs two builds of corvane_bench in alternating rounds (before, after, before, ...)
# and prints each round's realtime figure per benchmark, so that a busy machine's
# load falls on both alike. Extra arguments go to both (e.g. --benchmark_filter=...).
#
#   bench/alternate.sh BEFORE_BENCH AFTER_BENCH ROUNDS [benchmark options]
set -euo pipefail
before="$1"; after="$2"; rounds="$3"; shift 3

for r in $(seq "$rounds"); do
  echo "round $r, load $(cut -d' ' -f1 /proc/loadavg)"
  for side in before after; do
    bin="$before"; [ "$side" = after ] && bin="$after"
    "$bin" "$@" 2>/dev/null | awk -v side="$side" '/realtime=/ {
        split ($1, n, "/"); v = ""
        for (i = 1; i <= NF; ++i) if ($i ~ /^realtime=/) { v = $i; sub ("realtime=", "", v); sub ("/s", "", v) }
        scale = 1; if (v ~ /k$/) scale = 1000; if (v ~ /M$/) scale = 1000000
        printf "  %-6s %-40s %8.1fx\n", side, n[1], v * scale }'
  done
done
