#!/usr/bin/env bash
# MIDI learn in the Standalone, with real X input (xdotool) and a dummy JACK server:
#  - controller 74 sent into the JACK MIDI input moves nothing while unbound;
#  - the drive slider's menu (right-click, "Learn MIDI controller"), then controller 74
#    on channel 5: bound; 74 at 127 and at 0 move the slider's thumb;
#  - "Save as default bindings", then "Forget CC 74": the controller moves nothing again;
#  - quit and start again: the session's own (empty) bindings win over the defaults, and
#    CC 74 still moves nothing.
# The thumb is seen in screenshots of the slider. Screenshots go to the folder given.
#   standalone-midi-learn-test.sh <Standalone program> <corvane_jack_cc_send> <screenshot folder>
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
start_dummy_jack "corvane-learn-$$"
start_standalone "$app"
sleep 1.5 # the zoom settles

# The window at 100 %: a one-unit border and the 26-unit title bar above the face. The
# drive slider is at (831, 288, 73, 20) of the face.
eval "$(xdotool getwindowgeometry --shell "$win")"
drive_x=$((X + 1 + 831)) drive_y=$((Y + 27 + 288))
slider_shot() { import -window root -crop "73x20+${drive_x}+${drive_y}" +repage "$shots/$1.png"; }
differs() { # differs A B: the two slider shots differ in more than a few pixels
  local n
  n=$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 | cut -d' ' -f1)
  [ "${n%.*}" -gt 8 ]
}
cc() { "$send" "Corvane MIDI:midi_in" 5 74 "$@" || fail "sending controller 74 $*"; sleep 0.6; }
menu_item() { # menu_item N: right-click the drive slider and choose the menu's Nth item
  xdotool mousemove --sync $((drive_x + 36)) $((drive_y + 10)) click 3
  sleep 0.6
  xdotool mousemove --sync $((drive_x - 300)) $((drive_y - 200))
  local keys=()
  for _ in $(seq "$1"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
  sleep 0.5
}

cc 127
slider_shot learn_unbound_127
cc 0
slider_shot learn_unbound_0
differs learn_unbound_127 learn_unbound_0 && fail "an unbound controller moved the drive slider" \
  || ok "controller 74 moves nothing while unbound"

menu_item 2 # Type a value..., Learn MIDI controller
import -window root "$shots/learn_armed.png"
cc 100 # learned: moves nothing yet
cc 127
slider_shot learn_bound_127
import -window root "$shots/learn_bound.png"
cc 0
slider_shot learn_bound_0
if differs learn_bound_127 learn_bound_0; then
  ok "after Learn MIDI controller, controller 74 moves the drive slider"
else
  fail "the learned controller does not move the drive slider"
fi

menu_item 4 # Type a value..., Learn MIDI controller, Forget CC 74, Save as default bindings
menu_item 3 # ..., Forget CC 74, Remove CC 74 from the default bindings, Save as default bindings
cc 127
slider_shot learn_forgotten_127
differs learn_forgotten_127 learn_bound_0 && fail "a forgotten controller still moves the drive slider" \
  || ok "after Forget CC 74 the controller moves nothing"

quit_app() {
  kill -INT "$app_pid"
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$app_pid" 2>/dev/null
}
# the close button (the Standalone keeps its state, bindings included, for the next start)
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --sync $((X + WIDTH - 17)) $((Y + 13)) click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { fail "the close button did not quit the Standalone"; quit_app; }
wait "$app_pid" 2>/dev/null
start_standalone "$app"
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$win")"
drive_x=$((X + 1 + 831)) drive_y=$((Y + 27 + 288))
cc 0
slider_shot learn_restarted_0
cc 127
slider_shot learn_restarted_127
differs learn_restarted_0 learn_restarted_127 && fail "after a restart the forgotten CC 74 (a default binding) moves the drive slider again" \
  || ok "a binding forgotten in the session stays forgotten after a restart, over the defaults"
quit_app
[ "$failures" -eq 0 ] && echo "PASS a control learns a controller through its menu and follows it"
[ "$failures" -eq 0 ]
