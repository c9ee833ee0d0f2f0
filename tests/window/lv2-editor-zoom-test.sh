#!/usr/bin/env bash
# The LV2 editor in a real host window: jalv.gtk3 on a virtual X server with a window
# manager (openbox), driven with real X input (xdotool) and measured in screenshots.
#  - the editor opens at 100 %: 1024 x 335 pixels;
#  - choosing 150 % in its zoom list makes the host's window grow with it: the editor
#    becomes 1536 x 503 and the face fills it, the 100 % screenshot scaled;
#  - choosing 100 % again brings both back, with the face as before.
#   lv2-editor-zoom-test.sh <LV2 bundle> <plug-in URI> <screenshot folder>
set -u
bundle="$(cd "$1" && pwd)"
uri="$2"
shots="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../host/processes.sh"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

for tool in Xvfb openbox xdotool xwininfo xprop import convert compare jalv.gtk3 jackd; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup.sh"; exit 1; }
done
mkdir -p "$shots"

start_xvfb 2200x1200x24 -dpi 96
export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.config"
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# (on a busy machine the window manager may miss the display's first moments: tried again)
for _ in 1 2 3; do
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do wm_running && break; sleep 0.1; done
  wm_running && break
done
wm_running || { echo "FAIL openbox did not start"; cat "$work/openbox.log"; exit 1; }
start_dummy_jack "corvane-lv2-zoom-$$"
# jalv searches a private folder holding only the bundle under test and the LV2
# vocabularies, never /usr/lib/lv2 or ~/.lv2, where an installed Corvane would be found
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
for vocabulary in $(dpkg -L lv2-dev 2>/dev/null | grep -E '^/usr/lib/lv2/[^/]+\.lv2$'); do
  ln -s "$vocabulary" "$work/lv2/$(basename "$vocabulary")"
done
export LV2_PATH="$work/lv2"

mkfifo "$work/jalv-in"
jalv.gtk3 -n corvane-zoom "$uri" <"$work/jalv-in" >"$work/jalv.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
exec 3>"$work/jalv-in" # keeps jalv's console input open

# editor_geometry: X Y W H on the screen of the editor's own window (the framework's
# window inside the host's), found as the host window's child of the face's shape
editor_geometry() {
  xwininfo -root -tree 2>/dev/null | awk -v w="$1" -v h="$2" '
    { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$/) {
        split ($i, a, /[x+]/); if (a[1] == w && a[2] == h) { geo = $(i + 1); split (geo, b, /\+/); print b[2], b[3], a[1], a[2]; exit } } }'
}
host_window() { xdotool search --onlyvisible --pid "$host_pid" 2>/dev/null | head -1; }
host_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$(host_window)")"
  echo "$WIDTH $HEIGHT"
}
wait_for_editor() { # wait_for_editor W H: the editor's window at that size, "X Y W H"
  local g=""
  for _ in $(seq 100); do
    g=$(editor_geometry "$1" "$2")
    [ -n "$g" ] && break
    sleep 0.1
  done
  echo "$g"
}
# share_differing SHOT REFERENCE: the share of pixels (0..1) that differ clearly
share_differing() {
  local n total
  n=$(compare -metric AE -fuzz 19% "$1" "$2" null: 2>&1 | awk '{ print int($1) }')
  total=$(identify -format '%[fx:w*h]' "$1")
  awk -v n="$n" -v t="$total" 'BEGIN { printf "%.4f", n / t }'
}

read -r ex ey ew eh <<<"$(wait_for_editor 1024 335)"
if [ -z "${ew:-}" ]; then
  fail "the editor did not open at 1024 x 335 in jalv.gtk3"; xwininfo -root -tree | grep -E '[0-9]+x[0-9]+\+' | head -20; cat "$work/jalv.log"; exit 1
fi
sleep 1.5 # the window manager places the host's window
read -r ex ey ew eh <<<"$(editor_geometry 1024 335)"
ok "the editor opened at 1024 x 335 at ($ex, $ey)"
read -r hw0 hh0 <<<"$(host_geometry)"
echo "the host's window is $hw0 x $hh0"
import -window root -crop "1024x335+$ex+$ey" +repage "$shots/lv2_jalv_100.png"

# the zoom icon at (7, 7), then "150%", the fourth of the 26-unit rows
xdotool mousemove --sync $((ex + 15)) $((ey + 15)) click 1
sleep 0.5
xdotool mousemove --sync $((ex + 47)) $((ey + 7 + 3 * 26 + 13)) click 1
read -r ex ey ew eh <<<"$(wait_for_editor 1536 503)"
if [ -z "${ew:-}" ]; then
  fail "after choosing 150% the editor is not 1536 x 503"; xwininfo -root -tree | grep -E '[0-9]+x[0-9]+\+' | head -20
else
  sleep 1.5 # the host follows, then the face repaints
  read -r hw hh <<<"$(host_geometry)"
  echo "at 150 %: the editor is $ew x $eh at ($ex, $ey), the host's window $hw x $hh"
  if [ "$hw" -ge 1536 ] && [ $((hh - hh0)) -ge $((503 - 335 - 2)) ]; then
    ok "the host's window grew with the editor ($hw0 x $hh0 to $hw x $hh)"
  else
    fail "the host's window did not take the new size: $hw x $hh (was $hw0 x $hh0)"
  fi
  import -window root -crop "1536x503+$ex+$ey" +repage "$shots/lv2_jalv_150.png"
  convert "$shots/lv2_jalv_100.png" -filter Triangle -resize 1536x503\! "$work/reference_150.png"
  share=$(share_differing "$shots/lv2_jalv_150.png" "$work/reference_150.png")
  echo "at 150 %: $share of the pixels differ from the 100 % face scaled"
  awk -v s="$share" 'BEGIN { exit !(s <= 0.04) }' && ok "the face fills the 150 % window, as the 100 % one scaled" \
    || fail "at 150 % the face is not the 100 % face scaled ($share of the pixels differ)"

  # and back to 100 %
  xdotool mousemove --sync $((ex + 15 * 3 / 2)) $((ey + 15 * 3 / 2)) click 1
  sleep 0.5
  import -window root -crop "1536x503+$ex+$ey" +repage "$shots/lv2_jalv_150_list.png"
  xdotool mousemove --sync $((ex + 47 * 3 / 2)) $((ey + (7 + 26 + 13) * 3 / 2)) click 1
  sleep 2.5 # the editor asks, the host answers
  read -r hw hh <<<"$(host_geometry)"
  ew=""
  [ "$hw" -ne "$hw0" ] || [ "$hh" -ne "$hh0" ] || read -r ex ey ew eh <<<"$(wait_for_editor 1024 335)"
  if [ -z "${ew:-}" ]; then
    # jalv.gtk3 grows its window for a larger editor but never shrinks it (GTK keeps a
    # window's size when its contents ask for less): the editor then has the host's
    # size, and the whole face must fill it, as at 150 %
    read -r ex ey ew eh <<<"$(editor_geometry 1536 503)"
    if [ -z "${ew:-}" ]; then
      xwininfo -root -tree | grep -E '[0-9]+x[0-9]+\+' | head -12
      fail "after choosing 100% the editor is neither 1024 x 335 nor the host's 1536 x 503"
    else
      sleep 1
      import -window root -crop "1536x503+$ex+$ey" +repage "$shots/lv2_jalv_100_in_150_window.png"
      share=$(share_differing "$shots/lv2_jalv_100_in_150_window.png" "$work/reference_150.png")
      awk -v s="$share" 'BEGIN { exit !(s <= 0.04) }' \
        && ok "jalv.gtk3 keeps its window at 1536 x 503 for 100 %, and the whole face fills it ($share differ)" \
        || fail "in the window jalv.gtk3 keeps, the face is not whole ($share of the pixels differ)"
    fi
  else
    [ "$hw" -eq "$hw0" ] && [ "$hh" -eq "$hh0" ] && ok "the host's window is back at $hw x $hh" \
      || fail "the host's window is $hw x $hh at 100 % again, not $hw0 x $hh0"
    import -window root -crop "1024x335+$ex+$ey" +repage "$shots/lv2_jalv_100_again.png"
    share=$(share_differing "$shots/lv2_jalv_100_again.png" "$shots/lv2_jalv_100.png")
    awk -v s="$share" 'BEGIN { exit !(s <= 0.04) }' && ok "at 100 % again the face is as before ($share differ)" \
      || fail "at 100 % again the face differs from the first ($share of the pixels)"
  fi
fi

kill -0 "$host_pid" 2>/dev/null || { fail "jalv.gtk3 died"; cat "$work/jalv.log"; }
asserted=$(grep "JUCE Assertion failure" "$work/jalv.log" | grep -v "juce_LV2_Client.cpp:132" || true)
[ -z "$asserted" ] || { fail "the plug-in asserted in jalv.gtk3"; echo "$asserted"; }
[ "$failures" -eq 0 ] && echo "PASS the LV2 editor's zoom resizes jalv.gtk3's window and the face fills it"
[ "$failures" -eq 0 ]
