#!/usr/bin/env bash
# Runs the real-window test program on a virtual X server of its own.
#   window-test.sh <corvane_window_test> <screenshot folder>
set -u
program="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../host/processes.sh"

for tool in Xvfb xdotool import xdpyinfo xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup.sh"; exit 1; }
done

# The screen is wide enough for the window at 200 %; -noreset keeps the atoms made
# below when the last client goes.
start_xvfb 2200x900x24 -noreset -dpi 96

# No window manager runs here, so nobody has made the window-manager atoms the framework
# looks up (and then uses unchecked): make each by naming it in a property of the root.
atoms=(WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING
       _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE _NET_WM_STATE_HIDDEN
       _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_WM_ALLOWED_ACTIONS _NET_FRAME_EXTENTS _MOTIF_WM_HINTS
       _NET_WM_ACTION_RESIZE _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_FULLSCREEN
       _NET_WM_ICON _NET_WM_PID _NET_WM_NAME)
for i in "${!atoms[@]}"; do
  xprop -root -f "CORVANE_TEST_ATOM_$i" 32a -set "CORVANE_TEST_ATOM_$i" "${atoms[i]}" \
    || { echo "FAIL could not make the atom ${atoms[i]}"; exit 1; }
done

mkdir -p "$shots"
# the per-user folders (presets, settings) go to the scratch folder
HOME="$work" XDG_CONFIG_HOME="$work/config" "$program" "$shots" "$work/data" &
app=$!
pids+=($app)
wait $app
exit $?
