#!/usr/bin/env bash
# Renders every factory preset with two builds of corvane-render (the same seed,
# phrase and options) and prints how far apart they are: for each preset the level of
# the difference relative to the first render (RMS against RMS, in dB) and its peak
# in dBFS, then the worst of each. Exits with status 1 when a preset differs by more
# than the limit (default -100 dB, relative RMS).
#
#   tools/compare-factory-renders.sh BEFORE_RENDER AFTER_RENDER "FACTORY_PRESET_FOLDER" [LIMIT_DB]
#
# The folder is <build>/factory-presets/Factory Presets. CORVANE_VOICE_PATH, when set,
# is passed to both renders.
set -euo pipefail
before="$1"; after="$2"; folder="$3"; limit="${4:--100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

level() { sox "$1" -n stats 2>&1 | awk -v what="$2" '$0 ~ "^" what " dB" { print $NF; exit }'; }

worstRel=-999; worstPeak=-999; failed=0; count=0
while IFS= read -r -d '' preset; do
  name="$(basename "$(dirname "$preset")")/$(basename "$preset" .corvanepreset)"
  for phrase in level chord; do
    "$before" --user-data "$work/u" --common-data "$work/c" --preset "$preset" --phrase "$phrase" --seed 7 \
      --tail 1 --out "$work/a.wav" >/dev/null 2>&1
    "$after" --user-data "$work/u" --common-data "$work/c" --preset "$preset" --phrase "$phrase" --seed 7 \
      --tail 1 --out "$work/b.wav" >/dev/null 2>&1
    sox -m -v 1 "$work/a.wav" -v -1 "$work/b.wav" -b 32 -e floating-point "$work/d.wav"
    rms=$(level "$work/a.wav" "RMS lev"); drms=$(level "$work/d.wav" "RMS lev"); dpk=$(level "$work/d.wav" "Pk lev")
    rel=$(awk -v d="$drms" -v s="$rms" 'BEGIN { if (d == "-inf") print -999; else printf "%.1f", d - s }')
    dpk=$([ "$dpk" = "-inf" ] && echo -999 || echo "$dpk")
    printf '%-40s %-6s difference %7s dB (RMS, relative), peak %7s dBFS\n' "$name" "$phrase" "$rel" "$dpk"
    worstRel=$(awk -v a="$worstRel" -v b="$rel" 'BEGIN { print (b > a) ? b : a }')
    worstPeak=$(awk -v a="$worstPeak" -v b="$dpk" 'BEGIN { print (b > a) ? b : a }')
    if awk -v r="$rel" -v l="$limit" 'BEGIN { exit !(r > l) }'; then failed=$((failed + 1)); fi
    count=$((count + 1))
  done
done < <(find "$folder" -name '*.corvanepreset' -print0 | sort -z)

echo "renders compared: $count; worst difference $worstRel dB (RMS, relative), worst peak $worstPeak dBFS; limit $limit dB"
[ "$failed" -eq 0 ]
