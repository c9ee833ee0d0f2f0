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

start_xvfb

export HOME="$work"
unset XDG_CONFIG_HOME
start_dummy_jack "corvane-test-$$"

echo "Standalone: running $app"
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

if play_and_record "$midi_in" 2 $outs; then
  echo "Standalone recording under JACK: $recorded"
else
  jack_lsp -c; cat "$work/app.log" "$work/jackd.log"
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
