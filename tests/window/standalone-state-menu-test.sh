#!/usr/bin/env bash
# The Standalone's Options menu keeps the user's work (real window, real X input, dummy
# JACK server), seen in screenshots of the face:
#  - "Save current state...": after its file dialog closes, the face shows no trace of it;
#  - "Load a saved state..." brings the saved sound back (the drive slider where it was
#    saved), again with no trace of the dialog, and Ctrl+Z brings back the sound before;
#  - "Reset to default state" brings the start-up sound, and Ctrl+Z the sound before.
# Screenshots go to the folder given.
#   standalone-state-menu-test.sh <Standalone program> <screenshot folder>
set -u
app="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool import compare convert jackd jack_lsp

start_xvfb 1280x800x24
private_home
mkdir -p "$work/states"
start_dummy_jack "corvane-state-menu-$$"
start_standalone "$app"
wait_for_settled_window || fail "the window did not settle"

# The window at 100 %: a one-unit border and the 26-unit title bar above the 1024 x 335
# face. The drive slider is at (831, 288, 73, 20) of the face; the Options button at
# (8, 6, 60, 18) of the window.
read -r X Y _ _ <<<"$(window_geometry)"
face_x=$((X + face_left)) face_y=$((Y + face_top))
drive_x=$((face_x + 831)) drive_y=$((face_y + 288))
# face_shot NAME: the face, with the preset bar blacked out (its undo arrows light up
# once there is something to undo, which is no part of the sound)
face_shot() {
  xdotool mousemove --sync 5 5
  sleep 2
  import -window root -crop "1024x335+${face_x}+${face_y}" +repage "$work/shot.png"
  convert "$work/shot.png" -fill black -draw "rectangle 520,280 820,335" "$shots/$1.png"
}
# undo: Ctrl+Z, with the window given the keys again (a closed dialog leaves them nowhere)
undo() { xdotool mousemove --sync $((X + 500)) $((Y + 13)) click 1; sleep 0.3; xdotool key ctrl+z; }
pixels_apart() { compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
# the sound is told by the drive slider, the one control these steps move; the phaser's
# light and the meter flicker on their own, so the face is compared with some slack
# (a dialog's remains cover thousands of pixels)
drive_of() { convert "$shots/$1.png" -crop "73x20+831+288" +repage "$work/$1_drive.png"; }
same() { drive_of "$1"; drive_of "$2"; [ "$(compare -metric AE "$work/$1_drive.png" "$work/$2_drive.png" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1)" -le 8 ]; }
clean() { [ "$(pixels_apart "$1" "$2")" -le 400 ]; }

# options_item N: the Options menu's Nth item (1 Audio/MIDI Settings..., 2 Save current
# state..., 3 Load a saved state..., 4 Reset to default state)
options_item() {
  xdotool mousemove --sync $((X + 38)) $((Y + 13)) click 1
  sleep 0.6
  local keys=()
  for _ in $(seq "$1"); do keys+=(Down); done
  xdotool key --delay 100 "${keys[@]}" Return
  sleep 0.6
}
# in_dialog TITLE PATH: types the path into the file dialog of that title and confirms
dialog_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
in_dialog() {
  local dialog=""
  wait_until 50 dialog_shown "$1" && dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$dialog" ] || { fail "the \"$1\" dialog did not open"; import -window root "$shots/state_no_dialog.png"; return 1; }
  sleep 0.5
  import -window root "$shots/state_dialog_open.png"
  # the file name box, along the dialog's foot
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D_/')"
  xdotool mousemove --sync $((D_X + D_WIDTH / 2)) $((D_Y + D_HEIGHT - 62)) click 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  # a typed path first takes the dialog into its folder; Return again chooses the file
  sleep 0.8
  if dialog_shown "$1"; then
    xdotool key Return
  fi
  wait_until 50 eval '! dialog_shown "$1"' || fail "the \"$1\" dialog did not close"
  sleep 0.6 # what the dialog covered is painted again
}
# the drive slider's thumb dragged from the left end (a new sound)
drive_to() {
  xdotool mousemove --sync $((drive_x + 8)) $((drive_y + 10)) mousedown 1
  xdotool mousemove --sync $((drive_x + $1)) $((drive_y + 10))
  xdotool mousemove --sync $((drive_x + $1 + 1)) $((drive_y + 10)) mouseup 1
  sleep 0.4
}

face_shot state_start
drive_to 60
face_shot state_saved
same state_start state_saved && fail "the click did not move the drive slider"

options_item 2
in_dialog "Save current state" "$work/states/song.state"
face_shot state_after_save
[ -s "$work/states/song.state" ] && ok "Save current state... wrote the state" || fail "no state file written"
clean state_saved state_after_save && ok "no trace of the save dialog on the face" \
  || fail "the face after the save dialog differs in $(pixels_apart state_saved state_after_save) pixels"

drive_to 30
face_shot state_changed
options_item 3
in_dialog "Load a saved state" "$work/states/song.state"
face_shot state_loaded
same state_saved state_loaded && clean state_saved state_loaded && ok "Load a saved state... brings the saved sound back, with no trace of the dialog" \
  || fail "the face after loading differs from the saved one in $(pixels_apart state_saved state_loaded) pixels"

undo
face_shot state_load_undone
same state_changed state_load_undone && ok "Ctrl+Z after the load brings back the sound before it" \
  || fail "Ctrl+Z after the load: $(pixels_apart state_changed state_load_undone) pixels from the sound before"

options_item 4
face_shot state_reset
same state_start state_reset && ok "Reset to default state brings the start-up sound" \
  || fail "the reset face differs from the start-up one in $(pixels_apart state_start state_reset) pixels"
undo
face_shot state_reset_undone
same state_changed state_reset_undone && ok "Ctrl+Z after the reset brings back the sound before it" \
  || fail "Ctrl+Z after the reset: $(pixels_apart state_changed state_reset_undone) pixels from the sound before"

quit_app
check_app_log
[ "$failures" -eq 0 ] && echo "PASS the Standalone's state menu keeps the sound undoable and the face clean"
[ "$failures" -eq 0 ]
