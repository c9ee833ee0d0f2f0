#!/usr/bin/env bash
# The Standalone program under a private JACK server (dummy backend) on a virtual
# X server: it chooses JACK for its audio, exposes its two output ports and a MIDI
# input port, plays the notes a JACK MIDI sequencer sends it, a recording of its
# output is audible, and it quits cleanly when asked. Every process started here
# is stopped by its own id.
set -u
app="$1"
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

export JACK_DEFAULT_SERVER="corvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
export HOME="$work"
unset XDG_CONFIG_HOME
# A generous client time-out: on a busy machine a slow cycle must not get the
# program thrown off the server.
jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "FAIL jackd did not start"; cat "$work/jackd.log"; exit 1; }

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

outs="" midi_in=""
for _ in $(seq 200); do
  kill -0 $app_pid 2>/dev/null || break
  ports=$(jack_lsp 2>/dev/null)
  outs=$(echo "$ports" | grep -E '^Corvane:out_[12]$')
  midi_in=$(echo "$ports" | grep -m1 -E '^Corvane MIDI:midi_in$')
  # Running once its outputs are connected to the server's playback ports.
  [ "$(echo "$outs" | grep -c .)" -eq 2 ] && [ -n "$midi_in" ] \
    && jack_lsp -c Corvane:out_1 2>/dev/null | grep -q '^ ' && break
  sleep 0.1
done
if [ "$(echo "$outs" | grep -c .)" -ne 2 ] || [ -z "$midi_in" ]; then
  echo "FAIL the Standalone's JACK ports did not appear:"; jack_lsp -c 2>&1; cat "$work/app.log"; exit 1
fi

# A one-second loop of three notes, each held for a quarter of a second.
jack_midiseq seq 48000 0 60 12000 12000 64 12000 24000 67 12000 >"$work/seq.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^seq:out' && break; sleep 0.1; done
jack_connect seq:out "$midi_in" || fail "connecting the sequencer"

jack_rec -f "$work/out.wav" -d 2 -b 16 $outs >"$work/rec.log" 2>&1 &
rec=$!
pids+=($rec)
for _ in $(seq 100); do kill -0 $rec 2>/dev/null || break; sleep 0.1; done
wait $rec 2>/dev/null

if [ ! -s "$work/out.wav" ]; then
  fail "no recording"; cat "$work/rec.log"
else
  sox "$work/out.wav" -n stat >"$work/stat" 2>&1
  peak=$(awk '/Maximum amplitude/ { print $3 }' "$work/stat")
  rms=$(awk '/RMS +amplitude/ { print $3 }' "$work/stat")
  awk -v p="$peak" -v r="$rms" 'BEGIN { exit !(p > 0.01 && p < 1.0 && r > 0.001) }' \
    || { fail "recorded level: peak $peak rms $rms"; jack_lsp -c; cat "$work/app.log" "$work/jackd.log"; }
  echo "Standalone recording under JACK: peak $peak, rms $rms"
fi

kill -0 $app_pid 2>/dev/null || { fail "the Standalone ended on its own"; cat "$work/app.log"; exit 1; }
kill -INT $app_pid
for _ in $(seq 100); do kill -0 $app_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $app_pid 2>/dev/null; then
  fail "the Standalone did not quit within 10 s of the request"
else
  wait $app_pid
  rc=$?
  [ $rc -eq 0 ] || { fail "the Standalone quit with status $rc"; cat "$work/app.log"; }
fi
if grep -q "JUCE Assertion failure" "$work/app.log"; then
  fail "framework assertions while running:"; grep "JUCE Assertion failure" "$work/app.log" | sort | uniq -c
fi

[ "$failures" -eq 0 ] && echo "Standalone under JACK: ports, notes, sound and a clean exit"
[ "$failures" -eq 0 ]
