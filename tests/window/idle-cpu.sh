#!/usr/bin/env bash
# Measures the Standalone's processor time with its window open and no notes, on a
# virtual X server, over a number of seconds (20 unless given). Not part of the test
# run (it takes its time); prints the share of one core.
#   idle-cpu.sh <Standalone program> [seconds]
set -u
app="$1"
seconds="${2:-20}"
source "$(dirname "${BASH_SOURCE[0]}")/../host/processes.sh"

start_xvfb

HOME="$work" XDG_CONFIG_HOME="$work/config" "$app" >"$work/app.log" 2>&1 &
pid=$!
pids+=($pid)

for _ in $(seq 300); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Corvane"' && break
  sleep 0.1
done
sleep 3 # let start-up work settle

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks $pid); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks $pid); s1=$(date +%s.%N)
kill -0 $pid 2>/dev/null || { echo "FAIL the Standalone ended"; cat "$work/app.log"; exit 1; }
awk -v t=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" \
  'BEGIN { printf "idle CPU with the window open: %.2f %% of one core over %.1f s\n", 100 * t / hz / (b - a), b - a }'
