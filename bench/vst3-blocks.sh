#!/usr/bin/env bash
# What short blocks cost Corvane per sample, measured through its VST3 as a DAW runs it:
# vst3-blocks loads the build tree's Corvane.vst3 and runs two instances, one in 32-sample
# blocks and one in 512-sample blocks (unless told), at 48 kHz in stereo and at the heaviest
# setting (every Vox at full level, the four shapes mixed, Chorus Mode III, Phaser Mode B,
# Drive 1, Reverb 1, Sustain 1), with 25 notes held from C2 upward (every second key).
# --host picks how the bundle is hosted: juce (the default) through the framework's VST3
# hosting, which looks over all of the plug-in's 2111 parameters for changes before every
# block; sdk through the VST3 interfaces alone, handing each block only the parameters that
# changed, as a host written to them does. After about 2 s of audio each, every round times
# S seconds of audio (10 unless told) on each instance, the order swapped round to round.
# Only the process calls are timed, by the calling thread's CPU clock (and the process's,
# which also counts the plug-in's own threads); the host's side of each call counts, since
# a DAW pays it too. Each round prints both instances' realtime figures (seconds of audio
# per second of CPU time) and the ratio small / large, which is the short blocks' per-sample
# rate as a share of the long blocks'; the end prints medians and ranges, and a key=value
# line that names the host.
#
#   bench/vst3-blocks.sh [--host juce|sdk] [--rounds N] [--seconds S] [--small 32] [--large 512]
#                        [PATH_TO_Corvane.vst3]
#                        (the framework's hosting, 5 rounds of 10 s, 32 against 512, the build
#                        tree's bundle unless told)
#
# Builds the plug-in and the harness in CORVANE_BUILD_DIR (build/release unless told).
# CORVANE_VOICE_PATH (reference, avx2 or avx512) picks the plug-in's voice path, as always;
# it is passed on untouched, and the plug-in names the path it runs on stderr.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"

"$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target vst3-blocks
harness="$build/bench/vst3-blocks"
if [ ! -x "$harness" ]; then
  echo "vst3-blocks: the build left no $harness" >&2
  exit 1
fi

echo "vst3-blocks: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$harness" "$@"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
