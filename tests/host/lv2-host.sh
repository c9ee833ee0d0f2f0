#!/usr/bin/env bash
# The LV2 bundle as LV2 tools and a real LV2 host see it:
#  1. its Turtle files validate against LV2's own schemas (sord_validate);
#  2. lv2info describes the plug-in;
#  3. jalv runs it under a JACK server with the dummy backend, a JACK MIDI
#     sequencer plays notes into it, and jack_rec records its output to a WAV
#     file whose level is checked.
# Every process started here is stopped by its own id when the script ends.
set -u
bundle="$(cd "$1" && pwd)"
uri="$2"
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# 1. Validation against LV2's own schema bundles only, the ones the lv2-dev package
# installs. Plug-ins installed on this machine bring Turtle of their own, with faults
# that are not ours. The framework's generator writes a few statements the schemas do
# not describe (doap properties on the plug-in, the UI's extension data, the program
# property of its preset); those are listed here and nothing else may fail.
schema_ttl=()
while IFS= read -r ttl; do schema_ttl+=("$ttl"); done < <(dpkg -L lv2-dev 2>/dev/null | grep -E '^/usr/lib/lv2/.*\.ttl$' | sort)
[ ${#schema_ttl[@]} -gt 0 ] || fail "no LV2 schema bundles from lv2-dev under /usr/lib/lv2"
sord_validate "${schema_ttl[@]}" "$bundle"/*.ttl >"$work/validate" 2>&1
awk '/^(error|warning):/ { if (rec != "") print rec; rec = $0; next } { rec = rec " " $0 } END { if (rec != "") print rec }' \
  "$work/validate" | sed 's/[[:space:]]\+/ /g' >"$work/findings"
grep -v -E 'doap#(maintainer|release)|corvane:UI .*#(extensionData|optionalFeature)|corvane:Program' \
  "$work/findings" >"$work/unexpected"
if [ -s "$work/unexpected" ]; then
  fail "sord_validate:"; cat "$work/unexpected"
fi
grep -q "^Found" "$work/validate" || fail "sord_validate gave no summary"

# The thirty parameters appear in the bundle in table order.
expected_ids="0vox1level 1vox1octave 2vox1type 3vox2level 4vox2octave 5vox2type 6vox3level 7vox3octave 8vox3type 9vox4level 10vox4octave 11vox4type 12attack 13decay 14sustain 15release 16chorusmode 17phaserrate 18phasermode 19reverbamount 20outputlevel 21vox1semi 22vox1finetune 23vox2semi 24vox2finetune 25vox3semi 26vox3finetune 27vox4semi 28vox4finetune 29driveamount"
want=$(for id in $expected_ids; do echo "plug:_${id:1}"; done)
got=$(grep -E '^plug:_' "$bundle/dsp.ttl")
[ "$want" = "$got" ] || fail "parameter properties in dsp.ttl are not the thirty in table order"

# 2. lv2info. The LV2 tools and jalv search LV2_PATH alone: a private folder holding
# the bundle under test and the LV2 vocabularies (from lv2-dev, so that classes resolve),
# never /usr/lib/lv2 or ~/.lv2, where an installed Corvane would be found first.
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
for vocabulary in $(printf '%s\n' "${schema_ttl[@]}" | xargs -n1 dirname | sort -u); do
  [ -e "$work/lv2/$(basename "$vocabulary")" ] || ln -s "$vocabulary" "$work/lv2/$(basename "$vocabulary")"
done
export LV2_PATH="$work/lv2"
declaring=$(grep -l "<$uri>" "$work"/lv2/*/manifest.ttl 2>/dev/null | wc -l)
[ "$declaring" -eq 1 ] || fail "$declaring bundles on the private LV2_PATH declare $uri"
lv2info "$uri" >"$work/info" 2>&1 || fail "lv2info exit status"
loaded=$(sed -n 's|^[[:space:]]*Bundle:[[:space:]]*file://||p' "$work/info" | head -1)
[ -n "$loaded" ] && loaded=$(cd "${loaded%/}" 2>/dev/null && pwd -P)
echo "LV2: the host finds $uri in $loaded"
[ "$loaded" = "$(cd "$bundle" && pwd -P)" ] || fail "lv2info describes the bundle at '$loaded', not the one under test ($bundle)"
grep -q "Name: *Corvane$" "$work/info" || fail "lv2info: name"
grep -q "Class: *Instrument Plugin" "$work/info" || fail "lv2info: class"
grep -q "Author: *Ostrevall" "$work/info" || fail "lv2info: author"
grep -q "Author Email: *mailto:support@ostrevall.example$" "$work/info" || fail "lv2info: author e-mail"
# The factory presets, each a pset:Preset labelled "Bank: Preset", as many as the sources hold.
sources="$(dirname "${BASH_SOURCE[0]}")/../../presets/factory"
want_presets=$(cat "$sources"/*.txt | grep -c '^\[')
got_presets=$(grep -c 'a pset:Preset' "$bundle/manifest.ttl")
[ "$got_presets" -eq "$want_presets" ] || fail "manifest.ttl lists $got_presets presets, the sources $want_presets"
grep -q 'rdfs:label "Organ: Chorale"' "$bundle/manifest.ttl" || fail "no preset labelled \"Organ: Chorale\""
grep -q "Has latency: *yes" "$work/info" || fail "lv2info: latency port"
grep -q "Textures: Shimmer" "$work/info" || fail "lv2info: the presets"
[ "$(grep -c 'AudioPort' "$work/info")" -eq 2 ] || fail "lv2info: two audio ports"
[ "$failures" -eq 0 ] || { cat "$work/info"; }

# 3. jalv under jackd (dummy backend), a private server name so parallel runs never meet.
export JACK_DEFAULT_SERVER="corvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
export HOME="$work"
# No window is opened: with DISPLAY unset the plug-in's framework would open ":0", which
# may be a window test's virtual X server that stops while jalv still uses it.
export DISPLAY=:65535
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { fail "jackd did not start"; cat "$work/jackd.log"; exit 1; }

mkfifo "$work/jalv-in"
stdbuf -oL jalv -n corvane -x "$uri" <"$work/jalv-in" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/jalv-in" # keeps jalv's console input open
# (until its MIDI input and both outputs are registered: they come one by one)
for _ in $(seq 200); do
  ports=$(jack_lsp 2>/dev/null | grep '^corvane:')
  echo "$ports" | grep -q ':in$' && [ "$(echo "$ports" | grep -cE ':audio_out_[12]$')" -eq 2 ] && break
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.1
done
midi_in=$(echo "$ports" | grep -m1 ':in$')
outs=$(echo "$ports" | grep -E ':audio_out_[12]$')
if [ -z "$midi_in" ] || [ "$(echo "$outs" | wc -l)" -ne 2 ]; then
  fail "jalv ports: $(echo $ports)"; cat "$work/jalv.log"; exit 1
fi

# jalv lists the presets by their labels and applies one through the plug-in's state
# (its console output line-buffered, so the list can be read while it runs).
echo "presets" >&3
for _ in $(seq 50); do grep -q "Leads: Sine Solo" "$work/jalv.log" && break; sleep 0.1; done
grep -q "Leads: Sine Solo" "$work/jalv.log" || fail "jalv does not list the presets"
preset_uri=$(grep -o '[^ ]*preset[0-9]*' "$work/jalv.log" | grep -m1 "^$uri")
if [ -n "$preset_uri" ]; then
  echo "preset $preset_uri" >&3
  echo "jalv applied $(grep -m1 -F "$preset_uri " "$work/jalv.log")"
else
  fail "no preset address in jalv's list"
fi

play_and_record "$midi_in" 3 $outs && echo "jalv recording: $recorded"
kill -0 "${pids[1]}" 2>/dev/null || { fail "jalv died"; cat "$work/jalv.log"; }
# The plug-in writes its framework's assertions to standard error. The LV2 wrapper's
# note that a parameter ID needed '_' for Turtle is expected (the IDs begin with the
# row number; hosts' saved automation refers to them).
asserted=$(grep "JUCE Assertion failure" "$work/jalv.log" | grep -v "juce_LV2_Client.cpp:132" || true)
[ -z "$asserted" ] || { fail "the plug-in asserted in jalv"; echo "$asserted"; }

[ "$failures" -eq 0 ] && echo "LV2 host checks passed"
[ "$failures" -eq 0 ]
