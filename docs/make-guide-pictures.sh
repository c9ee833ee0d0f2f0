#!/usr/bin/env bash
# Makes the pictures of the user guide (docs/guide.md) from the real Standalone window:
# runs the program on a virtual X server (Xvfb) with a dummy JACK server, takes a
# screenshot of the whole window, crops each panel, opens the preset manager (a click
# on the preset name), the zoom list (a click on the zoom icon) and the playing menu (a
# click on the keyboard icon under it) and photographs them.
#
#   docs/make-guide-pictures.sh [STANDALONE] [FACTORY_PRESETS_DIR]
#
# STANDALONE defaults to build/tests/Corvane_artefacts/Release/Standalone/Corvane,
# FACTORY_PRESETS_DIR to build/tests/factory-presets/"Factory Presets" (next to the
# program's build). The pictures go to docs/pictures/, or to the folder named by
# CORVANE_GUIDE_PICTURES (tests/window/guide-pictures-test.sh makes them there and
# compares them with the committed ones). The program runs with a private
# home folder (its settings and user presets are made fresh and thrown away) and sees
# the build's factory banks in place of /opt, inside a private mount namespace, as the
# tests do; nothing of yours is read or written. Xvfb, JACK and the program are stopped,
# by their own process ids, however the script ends.
# Needs xvfb, x11-utils, xdotool, imagemagick and jackd2 (scripts/setup.sh installs them).
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"

if [ "${1:-}" = --inside ]; then
  shift
  inside=1
else
  inside=0
fi
app="$(realpath -m "${1:-$top/build/tests/Corvane_artefacts/Release/Standalone/Corvane}")"
build_dir="$(dirname "$(dirname "$(dirname "$(dirname "$app")")")")"
banks="${2:-$build_dir/factory-presets/Factory Presets}"
out="${CORVANE_GUIDE_PICTURES:-$here/pictures}"

if [ "$inside" -eq 0 ]; then
  [ -x "$app" ] || { echo "no Standalone program at '$app' (build it, or name it)"; exit 1; }
  for tool in Xvfb xdpyinfo xwininfo xdotool import convert jackd jack_lsp; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh"; exit 1; }
  done
  if [ -d "$banks" ]; then
    # the factory banks of the build in place of /opt, seen only by this run
    bash "$top/tests/host/with-preset-folders.sh" "$banks" bash "$here/make-guide-pictures.sh" --inside "$app" "$banks"
    rc=$?
    [ "$rc" -ne 77 ] && exit "$rc"
    echo "(no private mount namespace here: the pictures show the factory banks installed on this machine, if any)"
  else
    echo "(no factory banks at '$banks': the pictures show those installed on this machine, if any)"
  fi
  exec bash "$here/make-guide-pictures.sh" --inside "$app" "$banks"
fi

# --- inside: everything below runs with its own scratch folder and clean-up
source "$top/tests/host/processes.sh"
mkdir -p "$out"

start_xvfb 2200x1000x24 # wide enough for every zoom size to be offered

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

start_dummy_jack "corvane-guide-$$"

start_standalone "$app" 600
sleep 3 # the zoom settles and the first frames are painted

eval "$(xdotool getwindowgeometry --shell "$win")"
# The window in units of 100 %: a one-unit border, the 26-unit title bar, the
# 1024 x 335 face, the 64-unit on-screen keyboard, a one-unit border: 1026 units wide.
scale=$(awk -v w="$WIDTH" 'BEGIN { printf "%.4f", w / 1026 }')
echo "window ${WIDTH} x ${HEIGHT} at ($X, $Y), scale $scale"
face_x=1 face_y=27

# px UNITS: a length in screen pixels
px() { awk -v u="$1" -v s="$scale" 'BEGIN { printf "%d", u * s + 0.5 }'; }
# shot NAME: the whole screen into $work/NAME.png
shot() { import -window root "$work/$1.png"; }
# crop SHOT NAME X Y W H: a rectangle of the face (units) from a screenshot
crop() {
  local x y w h
  x=$((X + $(px $((face_x + $3)))))
  y=$((Y + $(px $((face_y + $4)))))
  w=$(px "$5") h=$(px "$6")
  convert "$work/$1.png" -crop "${w}x${h}+${x}+${y}" +repage -strip "$out/$2.png" || exit 1
  echo "  $out/$2.png (${w} x ${h})"
}
# click_face X Y: a click at a point of the face (units)
click_face() {
  xdotool mousemove --sync $((X + $(px $((face_x + $1))))) $((Y + $(px $((face_y + $2))))) click 1
}

# park the pointer away from the window, so no read-out or hover shows
xdotool mousemove --sync 2190 990
sleep 0.5
shot main
# the whole window, title bar and keyboard included
convert "$work/main.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out/window.png" || exit 1
echo "  $out/window.png (${WIDTH} x ${HEIGHT})"
crop main vox 0 0 128 335          # the first of the four Vox panels
crop main vox-all 0 0 512 335      # all four
crop main envelope 512 0 410 138
crop main effects 512 138 410 137  # chorus, phaser, reverb
crop main drive 817 275 105 60
crop main output 922 0 102 335     # output fader and meter
crop main preset-bar 512 272 305 63
convert "$work/main.png" -crop "${WIDTH}x$(px 64)+${X}+$((Y + $(px $((face_y + 335)))))" +repage -strip "$out/keyboard.png" || exit 1
echo "  $out/keyboard.png"

# the preset manager: a click on the preset name
click_face $((530 + 115)) $((289 + 15))
sleep 2
xdotool mousemove --sync 2190 990
sleep 0.5
shot manager
crop manager preset-manager 530 0 392 335
xdotool key Escape
sleep 1
# the manager closes with Escape; if it is still open, a click on the name closes it
shot after-manager
click_away=$(compare -metric AE "$work/main.png" "$work/after-manager.png" null: 2>&1 | awk '{ print int($1) }')
if [ "${click_away:-0}" -gt 2000 ]; then
  click_face $((530 + 115)) $((289 + 15))
  sleep 1
fi

# red_at SHOT X Y: the red component (0 to 255) of a point of the face (units)
red_at() {
  local colour
  colour=$(convert "$work/$1.png" -crop "1x1+$((X + $(px $((face_x + $2)))))+$((Y + $(px $((face_y + $3)))))" -depth 8 txt:- 2>/dev/null \
    | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
  [ -n "$colour" ] && echo $((16#${colour:1:2}))
}

# the zoom list: a click on the zoom icon at (7, 7); the list is dark, one 26-unit row
# a size, and this screen takes all six (75 % to 200 %): if the sixth row is not there
# yet, the list is opened again
for attempt in 1 2 3; do
  click_face 15 15
  sleep 1.5
  xdotool mousemove --sync 2190 990
  sleep 0.5
  shot zoom
  sixth=$(red_at zoom 12 $((7 + 5 * 26 + 13)))
  [ "${sixth:-255}" -lt 96 ] && break
  echo "(the zoom list shows fewer than six sizes; opening it again)"
  xdotool key Escape
  sleep 1
done
crop zoom zoom-list 0 0 128 176
xdotool key Escape
sleep 0.5

# the playing menu: a click on the keyboard icon under the zoom icon, at (7, 23)
click_face 15 31
sleep 1.5
xdotool mousemove --sync 2190 990
sleep 0.5
shot playing
crop playing playing-menu 0 0 305 335
xdotool key Escape
sleep 0.5

kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
echo "pictures in $out"
