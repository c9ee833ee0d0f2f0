#!/usr/bin/env bash
# Corvane's output limiter beside x42's dpl (Debian's x42-plugins) and Calf's limiter
# (calf-plugins) on the same signals, at the same ceiling (-1 dB) and release: the densest
# minute of planetblupi's music009 on Tine Piano (played with Corvane's own limiter out),
# E1 alone and E1 with B1 over the ceiling, and a bright C7 to C8 chord at 44.1 kHz.
# Prints one table.
#
#   bench/limiter-compare.sh [PRESET [PIECE FROM_SECONDS]]   ("Tine Piano" music009 382)
#
# Installs what it needs with apt-get and builds the harness (bench/LimiterCompare.cpp)
# in CORVANE_BUILD_DIR (build/release unless told).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"

need=()
for package in liblilv-dev x42-plugins calf-plugins planetblupi-music-midi; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
if [ "${#need[@]}" -gt 0 ]; then
  apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 --target limiter-compare >/dev/null
"$build/bench/limiter-compare" "$root/presets/factory" /usr/share/planetblupi/music "$@"
