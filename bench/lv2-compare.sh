#!/usr/bin/env bash
# Corvane's LV2 beside other LV2 instruments from Debian, in one interleaved run: each round
# runs every plug-in once (Corvane once per voice path), in an order that rotates from round
# to round, so that a busy machine's load falls on all alike. Each run is one lv2-compare
# process: 48 kHz, 512-sample blocks, 25 notes held from C2 to C6 (every second key), CPU
# time of the run() calls. Corvane runs at its heaviest setting: every Vox at full level,
# the four shapes mixed (Transistor, Tube, Plasma, Sine), Chorus Mode 3, Phaser Mode 2,
# Drive 1, Reverb 1 (and Sustain 1, as in corvane_bench); the others at their defaults,
# except that Calf Organ's polyphony (16 unless set) is raised to hold the 25 notes.
# ZynAddSubFX's default part holds 15 notes and offers no control to raise it.
#
#   bench/lv2-compare.sh [ROUNDS [BLOCKS [BLOCK_SIZE]]]
#                        (5 rounds of 1000 timed blocks of 512 samples unless told)
#
# Installs what it needs with apt-get, builds Corvane's LV2 and the harness in
# CORVANE_BUILD_DIR (build/release unless told) and loads the bundle from that build tree.
# CORVANE_VOICE_PATHS lists the voice paths to run ("avx512 avx2 reference" unless told).
# Prints every round, then each plug-in's median and range and Corvane's ratio to each
# other instrument, round by round.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"
rounds="${1:-5}"
blocks="${2:-1000}"
block_size="${3:-512}"
voice_paths=(${CORVANE_VOICE_PATHS:-avx512 avx2 reference})

# ---- packages: the harness's library, and the instruments to measure against. The
# per-voice peers (synthv1, Foo YC20) are required; the organs and ZynAddSubFX give
# context and are left out where the distribution lacks them.
required=(liblilv-dev lilv-utils synthv1-lv2 foo-yc20)
optional=(setbfree calf-plugins zynaddsubfx-lv2)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${required[@]}" "${optional[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  to_install=()
  for p in "${missing[@]}"; do
    if [[ " ${optional[*]} " == *" $p "* ]] && ! apt-cache show "$p" >/dev/null 2>&1; then
      echo "lv2-compare: no package $p in this distribution; measuring without it"
    else
      to_install+=("$p")
    fi
  done
  if [ ${#to_install[@]} -gt 0 ]; then
    echo "lv2-compare: installing ${to_install[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${to_install[@]}" >/dev/null
  fi
fi

# ---- build
"$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
else
  cmake -S "$root" -B "$build" >/dev/null # finds lilv in a folder configured before it was installed
fi
cmake --build "$build" --parallel "$(nproc)" --target Corvane_LV2 lv2-compare
harness="$build/bench/lv2-compare"
bundles="$build/Corvane_artefacts/Release/LV2"
if [ ! -x "$harness" ] || [ ! -f "$bundles/Corvane.lv2/manifest.ttl" ]; then
  echo "lv2-compare: the build left no $harness or no $bundles/Corvane.lv2" >&2
  exit 1
fi
# Only the build tree's Corvane and the system's plug-ins: a copy installed in ~/.lv2 (from
# another tree) must not stand in for this one.
export LV2_PATH="$bundles:/usr/lib/lv2"

corvane_uri="https://ostrevall.example/plugins/corvane"
corvane_settings=(
  "Vox 1 Level=1" "Vox 2 Level=1" "Vox 3 Level=1" "Vox 4 Level=1"
  "Vox 1 Type=0" "Vox 2 Type=1" "Vox 3 Type=2" "Vox 4 Type=3"
  "Chorus Mode=3" "Phaser Mode=2" "Drive Amount=1" "Reverb Amount=1" "Sustain=1")

# name, package, URI, settings
peers=(
  "synthv1|synthv1-lv2|http://synthv1.sourceforge.net/lv2|"
  "FooYC20|foo-yc20|http://studionumbersix.com/foo/lv2/yc20|"
  "setBfree|setbfree|http://gareus.org/oss/lv2/b_synth|"
  "CalfOrgan|calf-plugins|http://calf.sourceforge.net/plugins/Organ|polyphony=25"
  "ZynAddSubFX|zynaddsubfx-lv2|http://zynaddsubfx.sourceforge.net|")

names=()
declare -A uri_of path_of settings_of
for path in "${voice_paths[@]}"; do
  names+=("corvane-$path"); uri_of["corvane-$path"]="$corvane_uri"; path_of["corvane-$path"]="$path"
done
peer_names=()
for entry in "${peers[@]}"; do
  IFS='|' read -r name package uri settings <<<"$entry"
  if installed "$package"; then
    names+=("$name"); peer_names+=("$name"); uri_of["$name"]="$uri"; settings_of["$name"]="$settings"
  fi
done

results="$(mktemp)"
log="$(mktemp)"
trap 'rm -f "$results" "$log"' EXIT

run_one() # name round
{
  local name="$1" round="$2" line
  local args=(--blocks "$blocks" --block "$block_size" "${uri_of[$name]}")
  if [ -n "${path_of[$name]:-}" ]; then
    line="$(CORVANE_VOICE_PATH="${path_of[$name]}" "$harness" "${args[@]}" "${corvane_settings[@]}" 2>"$log")" \
      || { grep "^lv2-compare:" "$log" >&2 || cat "$log" >&2; exit 1; }
    # The plug-in names the path it runs, and says so when it falls back to another.
    [ "$round" -gt 1 ] || grep "^Corvane: voice path" "$log" | sed 's/^/  /'
  else
    read -r -a settings <<<"${settings_of[$name]}"
    line="$("$harness" "${args[@]}" "${settings[@]}" 2>"$log")" || { grep "^lv2-compare:" "$log" >&2 || cat "$log" >&2; exit 1; }
  fi
  line="$(grep "^realtime=" <<<"$line")"
  local realtime peak
  realtime="$(sed 's/^realtime=\([^ ]*\).*/\1/' <<<"$line")"
  peak="$(sed 's/.*peak_dbfs=\([^ ]*\).*/\1/' <<<"$line")"
  printf "%s\t%s\t%s\t%s\n" "$round" "$name" "$realtime" "$peak" >>"$results"
  printf "  %-18s %7.2fx realtime, peak %5s dBFS\n" "$name" "$realtime" "$peak"
}

echo "lv2-compare: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, ${rounds} rounds of ${blocks} blocks of ${block_size} samples"
echo "uptime at the start: $(uptime)"
count=${#names[@]}
for round in $(seq "$rounds"); do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in $(seq 0 $((count - 1))); do
    run_one "${names[$(( (i + round - 1) % count ))]}" "$round"
  done
done
echo "uptime at the end: $(uptime)"

# ---- summary: medians and ranges, then Corvane's ratio to each other instrument per round
awk -F'\t' -v corvane="${names[*]:0:${#voice_paths[@]}}" -v peers="${peer_names[*]}" '
  function median_of(v, n,   i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function median(name,   n, i, v) {
    n = count[name]
    for (i = 1; i <= n; ++i) v[i] = value[name, i]
    return median_of(v, n)
  }
  {
    round = $1; name = $2
    value[name, ++count[name]] = $3; at[name, round] = $3
    if (!(name in lo) || $3 < lo[name]) lo[name] = $3
    if (!(name in hi) || $3 > hi[name]) hi[name] = $3
    if (round > rounds) rounds = round
  }
  END {
    nc = split(corvane, cs, " "); np = split(peers, ps, " ")
    print ""
    print "| plug-in | median realtime | range |"
    print "|---|---|---|"
    for (i = 1; i <= nc; ++i) printf "| %s | %.1fx | %.1fx to %.1fx |\n", cs[i], median(cs[i]), lo[cs[i]], hi[cs[i]]
    for (i = 1; i <= np; ++i) printf "| %s | %.1fx | %.1fx to %.1fx |\n", ps[i], median(ps[i]), lo[ps[i]], hi[ps[i]]
    print ""
    printf "| Corvane / peer: median (rounds 1 to %d) |", rounds
    for (i = 1; i <= np; ++i) printf " %s |", ps[i]
    printf "\n|---|"
    for (i = 1; i <= np; ++i) printf "---|"
    print ""
    for (i = 1; i <= nc; ++i) {
      printf "| %s |", cs[i]
      for (j = 1; j <= np; ++j) {
        list = ""
        for (r = 1; r <= rounds; ++r) {
          ratio[r] = at[cs[i], r] / at[ps[j], r]
          list = list (r > 1 ? ", " : "") sprintf("%.2f", ratio[r])
        }
        printf " %.2f (%s) |", median_of(ratio, rounds), list
      }
      print ""
    }
  }' "$results"
