#!/usr/bin/env bash
# Command-line checks of corvane-render: bad input gives one error line on
# stderr, exit status 2 and no output file; good input writes a WAV.
set -u
render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# Preset folders of this run only, so the checks never touch the machine's own.
folders=(--user-data "$work/user" --common-data "$work/common")

expect_failure() {
  local name="$1"; shift
  local out="$work/$name.wav"
  "$render" "${folders[@]}" "$@" --out "$out" >"$work/stdout" 2>"$work/stderr"
  local rc=$?
  local lines
  # Debug builds of the framework announce its version on stderr at start-up.
  lines=$(grep -v -c '^JUCE v' "$work/stderr")
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 1 ] || [ -e "$out" ] || ls "$work" | grep -q "^$name.*\.wav"; then
    echo "FAIL $name: rc=$rc, stderr lines=$lines, output left: $(ls "$work" | grep "^$name" | tr '\n' ' ')"
    cat "$work/stderr"
    failures=$((failures + 1))
  fi
}

printf 'MThd\0\0\0\6\0\1\0\1' >"$work/truncated.mid"
printf 'this is not midi' >"$work/text.mid"

expect_failure missing-midi --midi "$work/nothing.mid"
expect_failure truncated-midi --midi "$work/truncated.mid"
expect_failure text-midi --midi "$work/text.mid"
expect_failure unknown-option --loud
expect_failure low-rate --rate 8000
expect_failure high-rate --rate 1e6
expect_failure bad-rate --rate fast
grep -q "sample rate is not a number: fast" "$work/stderr" || { echo "FAIL bad-rate text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
expect_failure fractional-rate --rate 44100.5
grep -q "whole number" "$work/stderr" || { echo "FAIL fractional-rate text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
expect_failure bad-seed --seed 1.5
expect_failure negative-seed --seed -1
expect_failure unknown-phrase --phrase overture
expect_failure midi-and-phrase --phrase level --midi "$work/text.mid"
expect_failure plot-into-folder --plot "$work"
expect_failure zero-block --block 0
expect_failure huge-block --block 100000
expect_failure fractional-block --block 1.5
expect_failure negative-tail --tail -1

# The playing settings: ranges, and Scala files that are missing, unreadable as a scale, or
# a keyboard map without its scale. The error names the file.
expect_failure steep-bend --bend-up 25
expect_failure negative-bend --bend-down -1
expect_failure deep-vibrato --wheel-vibrato 101
expect_failure bad-aftertouch-vibrato --aftertouch-vibrato deep
expect_failure loud-velocity --velocity 150
expect_failure low-a4 --a4 100
expect_failure missing-scale --scl "$work/nothing.scl"
grep -q "nothing.scl" "$work/stderr" || { echo "FAIL missing-scale text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
printf '! broken.scl\nnot a count\n' >"$work/broken.scl"
expect_failure broken-scale --scl "$work/broken.scl"
grep -q "broken.scl" "$work/stderr" || { echo "FAIL broken-scale text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
printf '! binary.scl\n\377\376\n1\n2/1\n' >"$work/binary.scl"
expect_failure binary-scale --scl "$work/binary.scl"
grep -q "not a text file" "$work/stderr" || { echo "FAIL binary-scale text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
expect_failure map-without-scale --kbm "$work/any.kbm"

# Preset files go through the preset library's check: a legacy file must be
# exactly 84 bytes, a file with the magic word needs a payload and its own length.
head -c 85 /dev/zero >"$work/long.corvanepreset"
printf 'rtsOxmvQ\0\0\0\1\20\0\0\0' >"$work/empty-magic.corvanepreset"
head -c 84 /dev/zero >"$work/legacy.corvanepreset"
expect_failure missing-preset --preset "$work/nothing.corvanepreset"
expect_failure long-preset --preset "$work/long.corvanepreset"
expect_failure empty-magic-preset --preset "$work/empty-magic.corvanepreset"
expect_failure preset-folder --preset "$work"

# An output path in a folder that does not exist.
"$render" "${folders[@]}" --out "$work/no/such/folder/x.wav" >/dev/null 2>"$work/stderr"
rc=$?
if [ "$rc" -ne 2 ] || [ "$(grep -v -c '^JUCE v' "$work/stderr")" -ne 1 ]; then
  echo "FAIL unwritable-output: rc=$rc"; failures=$((failures + 1))
fi

# An unwritable folder (skipped as root, who may write anywhere).
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/locked" && chmod 500 "$work/locked"
  "$render" "${folders[@]}" --out "$work/locked/x.wav" >/dev/null 2>&1
  rc=$?
  if [ "$rc" -ne 2 ] || [ -n "$(ls -A "$work/locked")" ]; then
    echo "FAIL locked-output: rc=$rc"; failures=$((failures + 1))
  fi
fi

# A legacy preset file renders.
"$render" "${folders[@]}" --preset "$work/legacy.corvanepreset" --out "$work/legacy.wav" --tail 0 >/dev/null 2>&1
rc=$?
if [ "$rc" -ne 0 ] || [ ! -s "$work/legacy.wav" ]; then
  echo "FAIL legacy-preset: rc=$rc"; failures=$((failures + 1))
fi

# A missing factory folder is named as it is looked for, below the company and product folders.
"$render" "${folders[@]}" --list-presets >"$work/list" 2>/dev/null
if ! grep -q "^factory presets: $work/common/Ostrevall/Corvane/Factory Presets  (missing)" "$work/list"; then
  echo "FAIL missing-factory-folder:"; cat "$work/list"; failures=$((failures + 1))
fi

# The listing shows the banks and presets found, with their folders.
mkdir -p "$work/common/Ostrevall/Corvane/Factory Presets/01_Organ"
cp "$work/legacy.corvanepreset" "$work/common/Ostrevall/Corvane/Factory Presets/01_Organ/01_Chorale.corvanepreset"
"$render" "${folders[@]}" --list-presets >"$work/list" 2>/dev/null
rc=$?
if [ "$rc" -ne 0 ] || ! grep -q "factory bank \"Organ\": $work/common/Ostrevall/Corvane/Factory Presets/01_Organ" "$work/list" \
   || ! grep -q "^  Chorale .*01_Chorale.corvanepreset" "$work/list" || ! grep -q "user bank \"User Presets\"" "$work/list"; then
  echo "FAIL list-presets: rc=$rc"; cat "$work/list"; failures=$((failures + 1))
fi

# A file with the preset extension that is not a preset (84 bytes of text) is not listed
# but named under "skipped" with the reason.
organ="$work/common/Ostrevall/Corvane/Factory Presets/01_Organ"
printf 'x%.0s' {1..84} >"$organ/02_Notes.corvanepreset"
"$render" "${folders[@]}" --list-presets >"$work/list" 2>/dev/null
rc=$?
if [ "$rc" -ne 0 ] || grep -q "^  Notes " "$work/list" || ! grep -q "^skipped:" "$work/list" \
   || ! grep -q "^  $organ/02_Notes.corvanepreset: not a Corvane preset (its Vox 1 Level is out of range)" "$work/list"; then
  echo "FAIL list-presets-skipped: rc=$rc"; cat "$work/list"; failures=$((failures + 1))
fi
rm "$organ/02_Notes.corvanepreset"

# A WAV file is only written under a name that says so.
for name in x.mp3 x.wav.flac x; do
  "$render" "${folders[@]}" --tail 0 --out "$work/$name" >/dev/null 2>"$work/stderr"
  rc=$?
  if [ "$rc" -ne 2 ] || [ -e "$work/$name" ] || ! grep -q "must end in .wav" "$work/stderr"; then
    echo "FAIL out-$name: rc=$rc"; cat "$work/stderr"; failures=$((failures + 1))
  fi
done
"$render" "${folders[@]}" --tail 0 --phrase chord --out "$work/upper.WAV" >/dev/null 2>&1 \
  || { echo "FAIL out-upper-case"; failures=$((failures + 1)); }

# --preset takes a name from the list as well as a file: "Chorale", "Organ/Chorale";
# an unknown name says where the names are.
mkdir -p "$work/user/Ostrevall/Corvane/User Presets"
for i in $(seq 21); do printf '\0\0\200\77'; done >"$work/user/Ostrevall/Corvane/User Presets/Loud.corvanepreset"
cp "$work/legacy.corvanepreset" "$work/user/Ostrevall/Corvane/User Presets/Chorale.corvanepreset"
for name in Loud "User Presets/Loud" loud "Organ/Chorale"; do
  "$render" "${folders[@]}" --preset "$name" --phrase chord --tail 0 --out "$work/by-name.wav" >"$work/summary" 2>"$work/stderr"
  rc=$?
  if [ "$rc" -ne 0 ] || [ ! -s "$work/by-name.wav" ]; then
    echo "FAIL preset-by-name $name: rc=$rc"; cat "$work/stderr"; failures=$((failures + 1))
  fi
  rm -f "$work/by-name.wav"
done
expect_failure preset-twice --preset Chorale
grep -q 'more than one preset is called "Chorale" (Organ/Chorale, User Presets/Chorale)' "$work/stderr" \
  || { echo "FAIL preset-twice text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
expect_failure preset-unknown --preset Nowhere
grep -q 'no preset file or preset named "Nowhere" (use --list-presets to see the names)' "$work/stderr" \
  || { echo "FAIL preset-unknown text: $(cat "$work/stderr")"; failures=$((failures + 1)); }
rm "$work/user/Ostrevall/Corvane/User Presets/Loud.corvanepreset" "$work/user/Ostrevall/Corvane/User Presets/Chorale.corvanepreset"

# The demo renders, mono and short-blocked too.
"$render" "${folders[@]}" --out "$work/demo.wav" --rate 44100 --block 333 --mono --tail 0.5 >"$work/summary" 2>/dev/null
rc=$?
if [ "$rc" -ne 0 ] || [ ! -s "$work/demo.wav" ] || ! grep -q "peak .* dBFS, RMS .* dBFS, .*x realtime" "$work/summary"; then
  echo "FAIL demo: rc=$rc"; cat "$work/summary"; failures=$((failures + 1))
fi
if "$render" --help | grep -q -- "--midi"; then :; else echo "FAIL help"; failures=$((failures + 1)); fi

# A loud preset (every row at its maximum: four sine Vox two octaves up, Output Level 1.5)
# on the ten-note chord would clip; the output's limiter holds it just under -1 dBFS (its
# estimate of the peaks between the samples keeps a few hundredths of a decibel in hand),
# so the summary names no clipped samples. --normalize then has nearly nothing to do;
# --plot draws a PNG beside it.
for i in $(seq 21); do printf '\0\0\200\77'; done >"$work/loud.corvanepreset" # 1.0f, little-endian
"$render" "${folders[@]}" --preset "$work/loud.corvanepreset" --phrase chord --tail 0.2 --out "$work/loud.wav" >"$work/summary" 2>/dev/null
rc=$?
loud_peak="$(sed -n 's/.*, peak \(-\{0,1\}[0-9.]*\) dBFS, RMS.*/\1/p' "$work/summary")"
if [ "$rc" -ne 0 ] || [ ! -s "$work/loud.wav" ] || [ -z "$loud_peak" ] \
   || ! awk -v p="$loud_peak" 'BEGIN { exit !(p >= -1.2 && p <= -1.0) }' || grep -q clipped "$work/summary"; then
  echo "FAIL limited: rc=$rc, peak ${loud_peak:-none} dBFS (wanted -1.2 to -1.0)"; cat "$work/summary"; failures=$((failures + 1))
fi
"$render" "${folders[@]}" --preset "$work/loud.corvanepreset" --phrase chord --tail 0.2 --normalize --plot "$work/loud.png" \
  --out "$work/loud.wav" >"$work/summary" 2>/dev/null
rc=$?
if [ "$rc" -ne 0 ] || ! grep -q "peak -1.0 dBFS, RMS .*, normalized by [-+]\?[0-9.]* dB" "$work/summary" || grep -q clipped "$work/summary" \
   || [ "$(head -c 8 "$work/loud.png" | od -An -tx1 | tr -d ' ')" != "89504e470d0a1a0a" ]; then
  echo "FAIL normalize/plot: rc=$rc"; cat "$work/summary"; failures=$((failures + 1))
fi

# A program change in the MIDI file plays as that preset chosen with --preset: program 20
# is the third of the fourth factory bank, Leads. One note from 0.25 s; the two renders
# agree to the bit. Empty folders: the factory banks built into the plug-in.
track() { printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0'"$1$2"; }
notes='\060\220\074\144\140\200\074\100\0\377\057\0'
track '\017' '\0\300\024'"$notes" >"$work/program-change.mid"
track '\014' "$notes" >"$work/no-change.mid"
folders=(--user-data "$work/pc-user" --common-data "$work/pc-common")
"$render" "${folders[@]}" --seed 3 --tail 0.5 --midi "$work/program-change.mid" --out "$work/pc-a.wav" >/dev/null 2>&1
"$render" "${folders[@]}" --seed 3 --tail 0.5 --midi "$work/no-change.mid" --preset "Leads/Plasma Scream" \
  --out "$work/pc-b.wav" >/dev/null 2>&1
"$render" "${folders[@]}" --seed 3 --tail 0.5 --midi "$work/no-change.mid" --out "$work/pc-none.wav" >/dev/null 2>&1
if [ ! -s "$work/pc-a.wav" ] || ! cmp -s "$work/pc-a.wav" "$work/pc-b.wav" || cmp -s "$work/pc-a.wav" "$work/pc-none.wav"; then
  echo "FAIL program change in the MIDI file"; failures=$((failures + 1))
fi

# Every way a keyboard or a DAW sends a bank reaches the same sound, "Sine Solo" (the fourth
# of bank 3, Leads; program 21 counted over every bank): program change 21 alone, or after
# CC 0 = 0 and CC 32 = 0; program change 3 after CC 0 = 3 alone, after CC 0 = 3 and
# CC 32 = 0, and after CC 0 = 0 and CC 32 = 3. Each render is the preset chosen with
# --preset, to the bit.
"$render" "${folders[@]}" --seed 3 --tail 0.5 --midi "$work/no-change.mid" --preset "Leads/Sine Solo" \
  --out "$work/bank-expected.wav" >/dev/null 2>&1
bank_forms=(
  'alone|\017|\0\300\025'
  'cc0-0-cc32-0|\027|\0\260\000\000\0\260\040\000\0\300\025'
  'cc0-3|\023|\0\260\000\003\0\300\003'
  'cc0-3-cc32-0|\027|\0\260\000\003\0\260\040\000\0\300\003'
  'cc0-0-cc32-3|\027|\0\260\000\000\0\260\040\003\0\300\003'
)
for form in "${bank_forms[@]}"; do
  IFS='|' read -r name length events <<<"$form"
  track "$length" "$events$notes" >"$work/bank-$name.mid"
  "$render" "${folders[@]}" --seed 3 --tail 0.5 --midi "$work/bank-$name.mid" --out "$work/bank-$name.wav" >/dev/null 2>&1
  if [ ! -s "$work/bank-$name.wav" ] || ! cmp -s "$work/bank-$name.wav" "$work/bank-expected.wav"; then
    echo "FAIL bank select form $name"; failures=$((failures + 1))
  fi
done

# The file lines up with the MIDI: the renderer leaves out the processor's latency (the
# output limiter's millisecond of look-ahead and the oversampling filters), as a host that
# compensates it would. Sine Voxes with the shortest attack and no effect that delays,
# struck at 0.25 s: the first sample that is not zero comes within a few samples after
# 11025 (it would come 45 samples later uncompensated).
{ for i in $(seq 12); do printf '\0\0\200\77'; done          # Vox rows at their maximum: sines, two octaves up
  printf '\0\0\0\0'                                          # the shortest attack
  for i in $(seq 3); do printf '\0\0\200\77'; done          # decay, sustain, release
  for i in $(seq 4); do printf '\0\0\0\0'; done             # no chorus, phaser or reverb: nothing that delays
  printf '\232\231\231\76'; } >"$work/sharp.corvanepreset"  # Output Level 0.3: nowhere near the limiter
folders=(--user-data "$work/lat-user" --common-data "$work/lat-common")
"$render" "${folders[@]}" --preset "$work/sharp.corvanepreset" --rate 44100 --tail 0.1 --midi "$work/no-change.mid" \
  --out "$work/aligned.wav" >/dev/null 2>&1
onset=$(sox "$work/aligned.wav" -t dat - 2>/dev/null | awk '!/^;/ { if ($2 != 0) { print n; exit } n++ }')
if [ -z "$onset" ] || [ "$onset" -lt 11020 ] || [ "$onset" -gt 11045 ]; then
  echo "FAIL latency compensation: the note starts at sample ${onset:-none}, not at 11025"; failures=$((failures + 1))
fi

# A seed makes the render repeatable to the bit; without one the oscillators' noise differs.
# (From empty folders the start-up sound is the built-in "Chorale": its Tube Vox jitters.)
folders=(--user-data "$work/seed-user" --common-data "$work/seed-common")
for run in a b; do
  "$render" "${folders[@]}" --seed 12345 --tail 0 --out "$work/seeded-$run.wav" >/dev/null 2>&1
  "$render" "${folders[@]}" --tail 0 --out "$work/free-$run.wav" >/dev/null 2>&1
done
if ! cmp -s "$work/seeded-a.wav" "$work/seeded-b.wav" || cmp -s "$work/free-a.wav" "$work/free-b.wav"; then
  echo "FAIL seed"; failures=$((failures + 1))
fi

# The playing settings reach the engine: their defaults given on the command line render
# the same file as none, A4 at 442 Hz another one.
"$render" "${folders[@]}" --seed 12345 --tail 0 --bend-up 2 --bend-down 2 --wheel-vibrato 50 \
  --aftertouch-vibrato 0 --velocity 0 --a4 440 --out "$work/playing-defaults.wav" >/dev/null 2>&1
"$render" "${folders[@]}" --seed 12345 --tail 0 --a4 442 --out "$work/playing-442.wav" >/dev/null 2>&1
if ! cmp -s "$work/seeded-a.wav" "$work/playing-defaults.wav" || [ ! -s "$work/playing-442.wav" ] \
   || cmp -s "$work/seeded-a.wav" "$work/playing-442.wav"; then
  echo "FAIL playing settings"; failures=$((failures + 1))
fi

# CORVANE_VOICE_PATH picks how the voices are computed; the choice is said once on stderr,
# and a path this processor lacks (or an unknown name) falls back to the best available.
for value in reference avx512 unknown; do
  CORVANE_VOICE_PATH=$value "$render" "${folders[@]}" --seed 12345 --tail 0 --out "$work/path-$value.wav" \
    >/dev/null 2>"$work/stderr"
  rc=$?
  said=$(grep -c '^Corvane: .*voice path' "$work/stderr")
  if [ "$rc" -ne 0 ] || [ "$said" -ne 1 ] || { [ "$value" = reference ] && ! grep -qx 'Corvane: voice path reference' "$work/stderr"; }; then
    echo "FAIL voice-path $value: rc=$rc"; cat "$work/stderr"; failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all renderer checks passed"
