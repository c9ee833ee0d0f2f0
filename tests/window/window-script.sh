# Sourced by the window test scripts, after they have read their arguments: the
# scratch folder and process clean-up (processes.sh), the counters, the tool check, a
# private home, waiting for conditions, and where the face puts its controls.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
#   require_tools Xvfb xdotool import ...
#   private_home          # HOME in the scratch folder; sets "settings"
#
# Nothing here sleeps for a fixed time to let something happen: each wait polls its
# condition and gives up after a time-out generous enough for a loaded machine.
source "$(dirname "${BASH_SOURCE[0]}")/../host/processes.sh"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

# require_tools TOOL...: ends the script with a failure when a tool is missing
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup.sh"; exit 1; }
  done
  [ -z "${shots:-}" ] || mkdir -p "$shots"
}

# private_home: the per-user folders (settings, presets) in the scratch folder; sets
# "settings" to the program's settings file there
private_home() {
  export HOME="$work/home"
  unset XDG_CONFIG_HOME
  mkdir -p "$HOME/.config"
  settings="$HOME/.config/Ostrevall/Corvane/Corvane.settings"
}

# wait_until TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds (status 0) or TENTHS tenths have passed (status 1)
wait_until() {
  local tenths="$1" i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# wait_for_log PATTERN [TENTHS]: the program's log ($work/app.log) has a line matching
# the extended regular expression PATTERN (100 tenths unless told)
wait_for_log() {
  wait_until "${2:-100}" grep -qE "$1" "$work/app.log"
}

# window_geometry: X Y WIDTH HEIGHT of the window "win"
window_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# wait_for_settled_window [TENTHS]: the window "win" has kept its place and size over
# five polls in a row (the Standalone fits its zoom to the screen once it shows)
wait_for_settled_window() {
  local last="" now same=0 i
  for ((i = 0; i < ${1:-100}; i++)); do
    now=$(window_geometry)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 5 ] && return 0
    else
      same=0 last="$now"
    fi
    sleep 0.1
  done
  echo "   the window did not settle: it was last $now"
  return 1
}

# pictures_differ FILE-A FILE-B [PIXELS]: two pictures differ in more than PIXELS
# pixels (8 unless told)
pictures_differ() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)
  [ -n "$n" ] && [ "${n%.*}" -gt "${3:-8}" ] 2>/dev/null
}

# shots_differ A B [PIXELS]: the screenshots $shots/A.png and $shots/B.png differ
shots_differ() { pictures_differ "$shots/$1.png" "$shots/$2.png" "${3:-8}"; }

# wait_for_new_picture TAKE FILE BEFORE [TENTHS]: runs "TAKE FILE" (a command that writes
# a picture there) until the picture differs from the file BEFORE (30 tenths unless told)
wait_for_new_picture() {
  local take="$1" file="$2" before="$3" tenths="${4:-30}" i
  for ((i = 0; i <= tenths; i += 2)); do
    $take "$file"
    pictures_differ "$before" "$file" && return 0
    sleep 0.2
  done
  return 1
}

# wait_for_still_picture TAKE FILE [TENTHS]: runs "TAKE FILE" until two pictures in a
# row, half a second apart, are the same (anything fading has faded; 50 tenths unless told)
wait_for_still_picture() {
  local take="$1" file="$2" tenths="${3:-50}" i
  $take "$file.previous.png"
  for ((i = 0; i <= tenths; i += 5)); do
    sleep 0.5
    $take "$file"
    pictures_differ "$file.previous.png" "$file" 0 || { rm -f "$file.previous.png"; return 0; }
    cp "$file" "$file.previous.png"
  done
  rm -f "$file.previous.png"
  return 1
}

# wait_for_recorder: jack_rec ("jackrec") is connected to the Standalone's outputs
wait_for_recorder() {
  wait_until 50 eval 'jack_lsp -c Corvane:out_2 2>/dev/null | grep -q "^ *jackrec:"'
}

# wait_for_change SHOT-COMMAND NAME BEFORE [TENTHS [PIXELS]]: takes the shot NAME with
# SHOT-COMMAND until it differs from the shot BEFORE in more than PIXELS pixels (8) (50 tenths unless told); the
# status says whether it came to differ. For a check that something does NOT change,
# this is the wait: it gives the program the whole time-out to show a change.
wait_for_change() {
  local take="$1" name="$2" before="$3" tenths="${4:-50}" pixels="${5:-8}" i
  for ((i = 0; i <= tenths; i += 2)); do
    "$take" "$name"
    shots_differ "$before" "$name" "$pixels" && return 0
    sleep 0.2
  done
  return 1
}

# settle_shot TAKE NAME [TENTHS]: once a move has shown, runs "TAKE NAME" until two pictures
# in a row are the same (30 tenths unless told), so that NAME is where the move came to rest
# and not a picture taken on its way there
settle_shot() {
  local take="$1" name="$2" tenths="${3:-30}" i
  "$take" "$name"
  for ((i = 0; i <= tenths; i += 2)); do
    sleep 0.2
    "$take" "$name.next"
    if ! shots_differ "$name" "$name.next" 0; then
      rm -f "$shots/$name.next.png"
      return 0
    fi
    mv "$shots/$name.next.png" "$shots/$name.png"
  done
  return 1
}

# face_layout TOOL: reads the face's layout from corvane_window_test --layout into
# $work/layout ("x y w h<TAB>title", units of the face at 100 %)
face_layout() {
  "$1" --layout >"$work/layout" 2>"$work/layout.err" && [ -s "$work/layout" ] \
    || { echo "FAIL could not read the face's layout from $1"; cat "$work/layout.err"; exit 1; }
}

# control TITLE [NTH]: "x y w h" of the NTH (first unless told) control titled TITLE,
# in units of the face at 100 %; ends the script when the face has no such control
control() {
  local found
  found=$(awk -F'\t' -v t="$1" -v n="${2:-1}" '$2 == t && ++seen == n { print $1; exit }' "$work/layout")
  [ -n "$found" ] || { echo "FAIL the face has no control titled \"$1\""; exit 1; }
  echo "$found"
}

# The Standalone's window around the face, in units of the window at 100 %: a one-unit
# border and the 26-unit title bar above the face.
face_left=1 face_top=27

# on_screen UNITS-X UNITS-Y [SCALE]: the screen pixel of a point of the Standalone's
# face (units of the face at 100 %) in the window "win" at SCALE (1 unless told)
on_screen() {
  local wx wy
  read -r wx wy _ _ <<<"$(window_geometry)"
  awk -v x="$1" -v y="$2" -v wx="$wx" -v wy="$wy" -v fl="$face_left" -v ft="$face_top" -v s="${3:-1}" \
    'BEGIN { printf "%d %d", wx + (fl + x) * s + 0.5, wy + (ft + y) * s + 0.5 }'
}

# control_on_screen TITLE [SCALE]: "x y w h" of a control of the Standalone's face in
# screen pixels
control_on_screen() {
  local x y w h px py
  read -r x y w h <<<"$(control "$1")"
  read -r px py <<<"$(on_screen "$x" "$y" "${2:-1}")"
  awk -v px="$px" -v py="$py" -v w="$w" -v h="$h" -v s="${2:-1}" 'BEGIN { printf "%d %d %d %d", px, py, w * s + 0.5, h * s + 0.5 }'
}

# quit_app: interrupts the Standalone ("app_pid") and waits for it to end
quit_app() {
  kill -INT "$app_pid"
  wait_until 100 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "the Standalone did not quit within 10 s"
  wait "$app_pid" 2>/dev/null
}

# check_app_log: fails for every framework assertion in the program's log
check_app_log() {
  if grep -q "JUCE Assertion failure" "$work/app.log"; then
    fail "framework assertions while running:"; grep "JUCE Assertion failure" "$work/app.log" | sort | uniq -c
  fi
}
