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
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool import compare jackd jack_lsp
face_layout "${CORVANE_WINDOW_TOOL:?the window test program is not named}"

start_xvfb 1280x800x24
private_home
start_dummy_jack "corvane-learn-$$"
start_standalone "$app"
wait_for_settled_window || fail "the window did not settle"

# the drive slider, where the face puts it (the window at 100 %)
read -r drive_x drive_y drive_w drive_h <<<"$(control_on_screen "Drive Amount")"
slider_shot() { import -window root -crop "${drive_w}x${drive_h}+${drive_x}+${drive_y}" +repage "$shots/$1.png"; }
cc() { "$send" "Corvane MIDI:midi_in" 5 74 "$@" || fail "sending controller 74 $*"; }
# the open menu is a window of its own: seen as a change of the screen larger than the
# slider itself (which may look different while it learns) could make
menu_shot() { import -window root "$shots/$1.png"; }
menu_shown() { menu_shot learn_menu_now; shots_differ learn_menu_closed learn_menu_now 3000; }
menu_item() { # menu_item N: right-click the drive slider and choose the menu's Nth item
  xdotool mousemove --sync $((drive_x + drive_w / 2)) $((drive_y + drive_h / 2))
  menu_shot learn_menu_closed
  xdotool click 3
  wait_until 50 menu_shown || fail "the slider's menu did not open"
  cp "$shots/learn_menu_now.png" "$shots/learn_menu_open.png"
  xdotool mousemove --sync $((drive_x - 300)) $((drive_y - 200))
  local keys=()
  for _ in $(seq "$1"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
  wait_until 50 eval '! menu_shown' || fail "the slider's menu did not close"
}

# Unbound, the controller moves nothing: the whole time-out passes without a change.
slider_shot learn_unbound_0
cc 127
wait_for_change slider_shot learn_unbound_127 learn_unbound_0 30 \
  && fail "an unbound controller moved the drive slider" || ok "controller 74 moves nothing while unbound"
cc 0

menu_item 2 # Type a value..., Learn MIDI controller
import -window root "$shots/learn_armed.png"
cc 100 # learned: moves nothing yet
cc 127
if wait_for_change slider_shot learn_bound_127 learn_unbound_0; then
  ok "after Learn MIDI controller, controller 74 at 127 moves the drive slider"
  settle_shot slider_shot learn_bound_127 || fail "the drive slider did not come to rest at 127"
else
  fail "the learned controller at 127 does not move the drive slider"
fi
import -window root "$shots/learn_bound.png"
cc 0
if wait_for_change slider_shot learn_bound_0 learn_bound_127; then
  ok "and at 0 moves it back"
  settle_shot slider_shot learn_bound_0 || fail "the drive slider did not come to rest at 0"
else
  fail "the learned controller at 0 does not move the drive slider back"
fi

menu_item 4 # Type a value..., Learn MIDI controller, Forget CC 74, Save as default bindings
menu_item 3 # ..., Forget CC 74, Remove CC 74 from the default bindings, Save as default bindings
cc 127
# A move of the thumb changes hundreds of pixels; the track's shading may differ in a few
# once the menu has been open over it, which is no move.
wait_for_change slider_shot learn_forgotten_127 learn_bound_0 30 40 \
  && fail "a forgotten controller still moves the drive slider" || ok "after Forget CC 74 the controller moves nothing"

# the close button (the Standalone keeps its state, bindings included, for the next start;
# an interrupt quits without saving it)
read -r wx wy ww _ <<<"$(window_geometry)"
xdotool mousemove --sync $((wx + ww - 17)) $((wy + 13)) click 1
if ! wait_until 100 eval '! kill -0 "$app_pid" 2>/dev/null'; then
  fail "the close button did not quit the Standalone"
  quit_app
fi
wait "$app_pid" 2>/dev/null
check_app_log
start_standalone "$app"
wait_for_settled_window || fail "the window did not settle after the restart"
read -r drive_x drive_y drive_w drive_h <<<"$(control_on_screen "Drive Amount")"
cc 0
slider_shot learn_restarted_0
cc 127
wait_for_change slider_shot learn_restarted_127 learn_restarted_0 30 \
  && fail "after a restart the forgotten CC 74 (a default binding) moves the drive slider again" \
  || ok "a binding forgotten in the session stays forgotten after a restart, over the defaults"
quit_app
check_app_log
[ "$failures" -eq 0 ] && echo "PASS a control learns a controller through its menu and follows it"
[ "$failures" -eq 0 ]
