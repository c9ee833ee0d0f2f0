#!/usr/bin/env bash
# The Standalone program as a new user meets it, on a small virtual screen (800 x 600)
# with a dummy JACK server, driven with real X input (xdotool):
#  - a stored zoom of "200", then "300", and a window last left at x = -66: the window
#    comes up on the screen at the largest size that fits (75 %), and its zoom list
#    offers only that size;
#  - clicking a key of the on-screen keyboard sounds, and so does a letter key while
#    the keyboard has the focus (the output is recorded with jack_rec);
#  - the audio/MIDI settings list the JACK MIDI input with its state.
# Screenshots go to the folder given.
#   standalone-window-test.sh <Standalone program> <corvane_window_test> <screenshot folder>
set -u
app="$1"
helper="$2"
shots="$3"
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool import jackd jack_rec jack_lsp jack_midiseq jack_connect sox convert

start_xvfb 800x600x24
screen_w=800 screen_h=600
private_home
start_dummy_jack "corvane-window-$$"
app_pid="" win=""

# start_app: runs the Standalone and waits until its window shows, its outputs are
# connected and it has settled at its zoom; sets app_pid and win.
start_app() {
  start_standalone "$app"
  wait_for_settled_window || fail "the window did not settle"
}

# geometry: X Y WIDTH HEIGHT of the window
geometry() { window_geometry; }

# pixel X Y: the colour of a screen pixel as rrggbb
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}

# The window's logical layout (units of the window at 100 %): a one-unit border, the
# 26-unit title bar, the 1024 x 335 face, the 64-unit keyboard below it.
scale=0.75
at() { # at UNITS-X UNITS-Y: the screen point of a point of the window
  read -r wx wy _ _ <<<"$(geometry)"
  awk -v x="$1" -v y="$2" -v wx="$wx" -v wy="$wy" -v s="$scale" 'BEGIN { printf "%d %d", wx + x * s, wy + y * s }'
}
click_at() {
  read -r px py <<<"$(at "$1" "$2")"
  xdotool mousemove --sync "$px" "$py" click 1
}

for stored in 200 300; do
  "$helper" --store-zoom "$settings" "$stored" || { echo "FAIL could not write the settings file"; exit 1; }
  # where the window was last left: partly off the left edge, as a 200 % window on a
  # 1920-pixel screen leaves it
  cat >"$HOME/.config/Ostrevall/Corvane/Standalone Audio.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="-66"/>
  <VALUE name="windowY" val="40"/>
</PROPERTIES>
EOF
  start_app
  read -r x y w h <<<"$(geometry)"
  echo "stored zoom $stored: the window is ${w} x ${h} at ($x, $y)"
  if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_w ] && [ $((y + h)) -le $screen_h ]; then
    ok "stored $stored: the whole window is on the 800 x 600 screen"
  else
    fail "stored $stored: the window ($w x $h at $x, $y) leaves the 800 x 600 screen"
  fi
  # 1026 x 426 units at 75 %
  [ "$w" -le 780 ] && [ "$w" -ge 760 ] || fail "stored $stored: the window is not at 75 % (width $w)"
  import -window root "$shots/standalone_800x600_zoom$stored.png"

  # the zoom icon at (7, 7) of the face opens the list, which offers 75 % alone
  zoom_shot() { read -r x y _ _ <<<"$(geometry)"; import -window root -crop "70x50+$((x + 4))+$((y + 24))" +repage "$shots/$1.png"; }
  zoom_shot standalone_zoom_closed
  click_at $((1 + 7 + 8)) $((27 + 7 + 8))
  wait_for_change zoom_shot standalone_zoom_open standalone_zoom_closed || fail "stored $stored: the zoom list did not open"
  import -window root "$shots/standalone_800x600_zoom${stored}_list.png"
  first=$(pixel $(at $((1 + 7 + 4)) $((27 + 7 + 13))))
  second=$(pixel $(at $((1 + 7 + 4)) $((27 + 7 + 26 + 13))))
  echo "zoom list: first row $first, below it $second"
  case "$first" in \#2[0-9A-Fa-f]2[0-9A-Fa-f]2[0-9A-Fa-f]|\#1*|\#0*) ok "stored $stored: the list shows its one size" ;;
                   *) fail "stored $stored: no list at the zoom icon ($first)" ;; esac
  case "$second" in \#2[0-9A-Fa-f]2[0-9A-Fa-f]2[0-9A-Fa-f]|\#1*|\#0*) fail "stored $stored: the list offers a second size that does not fit ($second)" ;;
                    *) ok "stored $stored: no size below 75% (the face shows there: $second)" ;; esac
  xdotool key Escape
  wait_for_change zoom_shot standalone_zoom_now standalone_zoom_open 30 || fail "stored $stored: the zoom list did not close"
  [ "$stored" = 300 ] || quit_app
done

# record SECONDS: records the outputs into $work/rec.wav; sets "level" (peak rms)
record() {
  rm -f "$work/rec.wav"
  jack_rec -f "$work/rec.wav" -d "$1" -b 16 Corvane:out_1 Corvane:out_2 >"$work/rec.log" 2>&1 &
  rec_pid=$!
  pids+=($rec_pid)
  # recording once the recorder's inputs are connected to the outputs
  wait_for_recorder || fail "the recorder did not connect"
}
level_of_recording() {
  for _ in $(seq 100); do kill -0 "$rec_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$rec_pid" 2>/dev/null
  sox "$work/rec.wav" -n stat >"$work/stat" 2>&1
  awk '/Maximum amplitude/ { p = $3 } /RMS +amplitude/ { r = $3 } END { print p, r }' "$work/stat"
}
wait_for_silence() {
  for _ in $(seq 12); do
    record 1
    read -r peak _ <<<"$(level_of_recording)"
    awk -v p="$peak" 'BEGIN { exit !(p < 0.001) }' && return 0
  done
  return 1
}
audible() { awk -v p="$1" -v r="$2" 'BEGIN { exit !(p > 0.01 && p < 1.0 && r > 0.001) }'; }

wait_for_silence && ok "silence before any key" || fail "the Standalone is not silent before any key is played"

# middle C on the keyboard: the keyboard starts with the B (note 35) below C2, whose
# label stays clear of the 14-unit scroll button over that B, with 24-unit white keys;
# middle C (note 60) is 15 white keys on
read -r kx ky <<<"$(at $((1 + 15 * 24 + 12)) $((27 + 335 + 52)))"
record 3
xdotool mousemove --sync "$kx" "$ky" mousedown 1
sleep 1 # the note is held for a second
import -window root "$shots/standalone_key_clicked.png"
xdotool mouseup 1
read -r peak rms <<<"$(level_of_recording)"
echo "clicking middle C: peak $peak, rms $rms"
audible "$peak" "$rms" && ok "clicking a key of the on-screen keyboard sounds" || fail "clicking a key gave no sound (peak $peak, rms $rms)"

wait_for_silence || fail "the note did not end"
# the click gave the keyboard the focus: the letter keys play
xdotool windowfocus --sync "$win"
record 3
xdotool keydown h
sleep 1 # the note is held for a second
import -window root "$shots/standalone_letter_key.png"
xdotool keyup h
read -r peak rms <<<"$(level_of_recording)"
echo "pressing H (A above middle C): peak $peak, rms $rms"
audible "$peak" "$rms" && ok "a letter key plays while the keyboard has the focus" || fail "the letter key gave no sound (peak $peak, rms $rms)"

# X moves the computer keys an octave up: the marked octave moves right
keyboard_shot() { read -r x y w h <<<"$(geometry)"; import -window root -crop "${w}x$((h * 64 / 427))+${x}+$((y + h - h * 64 / 427))" +repage "$shots/$1.png"; }
keyboard_shot standalone_octave_before
xdotool key x
wait_for_change keyboard_shot standalone_octave_up standalone_octave_before || fail "X did not move the marked octave"
import -window root "$shots/standalone_octave_up.png"

# the audio/MIDI settings: the options button in the title bar, its first item; a
# sequencer is connected to the JACK MIDI input first, so that its state names it
# (it holds C4, note 72, for nearly all of each two-second loop)
jack_midiseq seq 96000 0 72 94000 >"$work/seq.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^seq:out' && break; sleep 0.1; done
jack_connect seq:out "Corvane MIDI:midi_in" || fail "connecting a sequencer to the JACK MIDI input"
# the keyboard shows the notes of every source: the sequencer's C4 (22 white keys on),
# from the loop's next turn (its first note went out before the connection)
c4_down() { key=$(pixel $(at $((1 + 22 * 24 + 10)) $((27 + 335 + 52)))); [ -n "$key" ] && [ $((16#${key:1:2})) -lt 192 ]; }
wait_until 60 c4_down
import -window root "$shots/standalone_jack_note_shown.png"
if [ $((16#${key:1:2})) -lt 192 ]; then ok "the keyboard shows the note arriving at the JACK MIDI input ($key)"
else fail "the sequencer's note does not show on the keyboard ($key)"; fi
options_shot() { read -r x y _ _ <<<"$(geometry)"; import -window root -crop "200x60+$((x + 20))+$((y + 14))" +repage "$shots/$1.png"; }
options_shot standalone_options_closed
click_at 38 13
wait_for_change options_shot standalone_options_open standalone_options_closed || fail "the options menu did not open"
xdotool key Down Return
settings_window() { settings_win=$(xdotool search --onlyvisible --name 'Audio/MIDI Settings' 2>/dev/null | head -1); [ -n "$settings_win" ]; }
wait_until 100 settings_window
if [ -n "$settings_win" ]; then
  ok "Options > Audio/MIDI Settings... opens the settings"
  import -window root "$shots/standalone_settings_jack_midi.png"
  xdotool windowfocus --sync "$settings_win" key Escape
else
  fail "the audio/MIDI settings did not open"
  import -window root "$shots/standalone_settings_missing.png"
fi
jack_lsp 2>/dev/null | grep -q '^Corvane MIDI:midi_in$' && ok "the JACK MIDI input is open" || fail "no JACK MIDI input"

quit_app
check_app_log
[ "$failures" -eq 0 ] && echo "PASS the Standalone fits a small screen and plays from its keyboard"
[ "$failures" -eq 0 ]
