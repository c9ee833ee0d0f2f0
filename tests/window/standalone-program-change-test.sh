#!/usr/bin/env bash
# Program change and bank select in the Standalone, sent into its JACK MIDI input, seen in
# the preset bar (real window, dummy JACK server; the factory banks installed or built in):
#  - program change 20 replaces "Chorale" in the bar;
#  - bank select 1 (Keys) and program change 2 show another preset again;
#  - bank select 0 and program change 0 bring back "Chorale" exactly as at start-up
#    (same picture: its name, without the modified mark).
# Screenshots go to the folder given.
#   standalone-program-change-test.sh <Standalone program> <corvane_jack_cc_send> <screenshot folder>
set -u
app="$1"
send="$2"
shots="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../host/processes.sh"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

for tool in Xvfb xdotool import compare jackd jack_lsp; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup.sh"; exit 1; }
done
mkdir -p "$shots"

start_xvfb 1280x800x24
export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.config"
start_dummy_jack "corvane-programs-$$"
start_standalone "$app"
sleep 1.5 # the zoom settles

# The window at 100 %: a one-unit border and the 26-unit title bar above the face. The
# preset bar is at (530, 289, 230, 30) of the face.
eval "$(xdotool getwindowgeometry --shell "$win")"
bar_x=$((X + 1 + 530)) bar_y=$((Y + 27 + 289))
bar_shot() { xdotool mousemove --sync 5 5; import -window root -crop "230x30+${bar_x}+${bar_y}" +repage "$shots/$1.png"; }
differs() { # differs A B: the two shots differ in more than a few pixels
  local n
  n=$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -gt 8 ]
}
send() { "$send" "Corvane MIDI:midi_in" 1 "$@" || fail "sending $*"; sleep 0.6; }

bar_shot programs_start
send program 20
bar_shot programs_20
differs programs_start programs_20 && ok "program change 20 shows another preset" \
  || fail "program change 20 left the preset bar as it was"

send 0 1
send program 2
bar_shot programs_bank1_2
differs programs_20 programs_bank1_2 && ok "bank select 1 and program change 2 show another preset" \
  || fail "bank select 1 and program change 2 left the preset bar as it was"

send 0 0
send program 0
bar_shot programs_back
differs programs_start programs_back && fail "bank 0, program 0 does not show \"Chorale\" as at start-up" \
  || ok "bank 0, program 0 brings back \"Chorale\", unmodified"

kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the Standalone did not quit"
if grep -q "JUCE Assertion failure" "$work/app.log"; then
  fail "framework assertions while running:"; grep "JUCE Assertion failure" "$work/app.log" | sort | uniq -c
fi

[ "$failures" -eq 0 ] && echo "Standalone program changes: the preset bar follows bank select and program change"
[ "$failures" -eq 0 ]
