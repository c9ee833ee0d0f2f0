#!/usr/bin/env bash
# The Standalone program on a 3840 x 2160 screen at 192 dpi, with a dummy JACK server
# and no stored zoom: whichever way the desktop says so (the screen's resolution,
# Xft.dpi among the X resources, GDK_SCALE), the window opens at 200 %, twice the
# pixels of its 1026 x 427 units, whole on the screen. On an ordinary 96 dpi screen it
# opens at 100 %.
#   standalone-hidpi-test.sh <Standalone program> <screenshot folder>
set -u
app="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool xprop import jackd jack_lsp
start_dummy_jack "corvane-hidpi-$$"
frame_w=1026 frame_h=427

# try WHAT DPI PERCENT [VAR=VALUE...]: a fresh screen at DPI and a fresh user; the
# Standalone (run with the variables given) must open at PERCENT
try() {
  local what="$1" dpi="$2" percent="$3"
  shift 3
  local xvfb_pid
  start_xvfb 3840x2160x24 -dpi "$dpi" -noreset # the X resources stay when xprop goes
  xvfb_pid=${pids[${#pids[@]} - 1]}
  [ "$what" = "Xft.dpi 192" ] && xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192"
  export HOME="$work/home-$dpi-${what// /_}"
  mkdir -p "$HOME/.config"
  local var
  for var in "$@"; do export "$var"; done
  start_standalone "$app"
  for var in "$@"; do unset "${var%%=*}"; done
  wait_for_settled_window || fail "$what: the window did not settle"
  local X Y WIDTH HEIGHT want_w want_h
  read -r X Y WIDTH HEIGHT <<<"$(window_geometry)"
  want_w=$((frame_w * percent / 100)) want_h=$((frame_h * percent / 100))
  echo "$what: the window is $WIDTH x $HEIGHT at ($X, $Y)"
  if [ $((WIDTH - want_w)) -ge -3 ] && [ $((WIDTH - want_w)) -le 3 ] && [ $((HEIGHT - want_h)) -ge -3 ] && [ $((HEIGHT - want_h)) -le 3 ]; then
    ok "$what: the window opens at $percent % ($WIDTH x $HEIGHT)"
  else
    fail "$what: the window is $WIDTH x $HEIGHT, not $want_w x $want_h ($percent %)"
  fi
  if [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 3840 ] && [ $((Y + HEIGHT)) -le 2160 ]; then
    ok "$what: the whole window is on the screen"
  else
    fail "$what: the window leaves the screen"
  fi
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/standalone_3840x2160_${what// /_}.png"
  quit_app
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
}

try "Xvfb -dpi 192" 192 200
try "Xft.dpi 192" 96 200
try "GDK_SCALE 2" 96 200 GDK_SCALE=2
try "an ordinary screen" 96 100

check_app_log
[ "$failures" -eq 0 ] && echo "PASS the Standalone opens at the desktop's scale"
[ "$failures" -eq 0 ]
