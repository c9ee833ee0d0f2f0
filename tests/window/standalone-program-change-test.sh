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
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool import compare jackd jack_lsp
face_layout "${CORVANE_WINDOW_TOOL:?the window test program is not named}"

start_xvfb 1280x800x24
private_home
start_dummy_jack "corvane-programs-$$"
start_standalone "$app"
wait_for_settled_window || fail "the window did not settle"

# the preset bar, where the face puts it (the window at 100 %)
read -r bar_x bar_y bar_w bar_h <<<"$(control_on_screen "Preset")"
bar_shot() { xdotool mousemove --sync 5 5; import -window root -crop "${bar_w}x${bar_h}+${bar_x}+${bar_y}" +repage "$shots/$1.png"; }
send() { "$send" "Corvane MIDI:midi_in" 1 "$@" || fail "sending $*"; }

bar_shot programs_start
send program 20
wait_for_change bar_shot programs_20 programs_start && ok "program change 20 shows another preset" \
  || fail "program change 20 left the preset bar as it was"

send 0 1
send program 2
wait_for_change bar_shot programs_bank1_2 programs_20 && ok "bank select 1 and program change 2 show another preset" \
  || fail "bank select 1 and program change 2 left the preset bar as it was"

send 0 0
send program 0
# back at start-up's picture: wait for the bar to match it again
if wait_until 50 eval 'bar_shot programs_back; ! shots_differ programs_start programs_back'; then
  ok "bank 0, program 0 brings back \"Chorale\", unmodified"
else
  fail "bank 0, program 0 does not show \"Chorale\" as at start-up"
fi

quit_app
check_app_log

[ "$failures" -eq 0 ] && echo "Standalone program changes: the preset bar follows bank select and program change"
[ "$failures" -eq 0 ]
