# Sourced by the host test scripts: a scratch folder, and the processes a script
# starts (append each pid to "pids"), all stopped by their own ids, newest
# first, and the folder removed, however the script ends.
work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb [SCREEN [XVFB-OPTION...]]: a virtual X server of the script's own,
# exported as DISPLAY. Xvfb picks a free display itself and tells its number, so
# tests that start servers at the same time never race for one. SCREEN defaults to
# 1280x800x24.
start_xvfb() {
  local screen="${1:-1280x800x24}" display="" attempt
  shift $(( $# > 0 ? 1 : 0 ))
  # (a server that cannot start, as when another takes the display it chose at the same
  # moment, is tried again)
  for attempt in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp "$@" 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    local xvfb=$!
    pids+=($xvfb)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; kill -0 $xvfb 2>/dev/null || break; sleep 0.1; done
    display=$(head -1 "$work/display" 2>/dev/null)
    if [ -n "$display" ]; then
      export DISPLAY=":$display"
      for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    fi
    echo "   Xvfb did not start (attempt $attempt):"; cat "$work/xvfb.log"
    kill $xvfb 2>/dev/null
  done
  echo "FAIL Xvfb did not start"
  exit 1
}

# play_and_record MIDI-IN SECONDS PORT...: a JACK MIDI sequencer loops three notes
# (a quarter of a second each, one second in all) into MIDI-IN while the ports are
# recorded for SECONDS into $work/out.wav. Succeeds when the recording is audible and
# unclipped, with its levels in "recorded"; otherwise calls the script's fail.
play_and_record() {
  local midi_in="$1" seconds="$2"
  shift 2
  jack_midiseq seq 48000 0 60 12000 12000 64 12000 24000 67 12000 >"$work/seq.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^seq:out' && break; sleep 0.1; done
  jack_connect seq:out "$midi_in" || fail "connecting the sequencer"

  jack_rec -f "$work/out.wav" -d "$seconds" -b 16 "$@" >"$work/rec.log" 2>&1 &
  local rec=$!
  pids+=($rec)
  for _ in $(seq $((seconds * 50))); do kill -0 $rec 2>/dev/null || break; sleep 0.1; done
  wait $rec 2>/dev/null

  if [ ! -s "$work/out.wav" ]; then
    fail "no recording"; cat "$work/rec.log"; return 1
  fi
  sox "$work/out.wav" -n stat >"$work/stat" 2>&1
  local peak rms
  peak=$(awk '/Maximum amplitude/ { print $3 }' "$work/stat")
  rms=$(awk '/RMS +amplitude/ { print $3 }' "$work/stat")
  recorded="peak $peak, rms $rms"
  awk -v p="$peak" -v r="$rms" 'BEGIN { exit !(p > 0.01 && p < 1.0 && r > 0.001) }' \
    || { fail "recorded level: $recorded"; cat "$work/stat"; return 1; }
}

# start_dummy_jack NAME: a JACK server of the script's own on the dummy driver (48 kHz,
# 1024-sample periods), exported as JACK_DEFAULT_SERVER. A generous client time-out: on
# a busy machine a slow cycle must not get the program thrown off the server.
start_dummy_jack() {
  export JACK_DEFAULT_SERVER="$1"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
  jack_lsp >/dev/null 2>&1 || { echo "FAIL jackd did not start"; cat "$work/jackd.log"; exit 1; }
}

# start_standalone APP [TENTHS]: runs the Standalone and waits (TENTHS tenths of a
# second at most, 300 unless told) until its window shows and its outputs are connected;
# sets app_pid and win.
start_standalone() {
  echo "Standalone: running $1"
  "$1" >>"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=""
  for _ in $(seq "${2:-300}"); do
    kill -0 "$app_pid" 2>/dev/null || break
    win=$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -1)
    [ -n "$win" ] && jack_lsp -c Corvane:out_1 2>/dev/null | grep -q '^ ' && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "FAIL the Standalone window did not appear"; cat "$work/app.log"; exit 1; }
}
