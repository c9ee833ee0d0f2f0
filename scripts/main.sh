#!/usr/bin/env bash
# The main job: set up, build the plug-ins, install them for the current user
# (scripts/install-user-copies.sh; not where the corvane package is installed) and
# render the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# The plug-ins, the desktop entry and the factory banks for this user, unless the corvane
# Debian package is installed: then the package's are what hosts load, and the script
# says so (and how to remove user copies left from before).
"$root/scripts/install-user-copies.sh" "$build"
if dpkg-query -W -f='${Status}' corvane 2>/dev/null | grep -q "install ok installed"; then
  echo "Factory presets: the package's, /usr/share/corvane/Factory Presets (linked from /opt/Ostrevall/Corvane)"
elif [ -x "$root/scripts/install-presets.sh" ]; then
  "$root/scripts/install-presets.sh" "$build"
fi

mkdir -p "$root/out"
"$build/tools/corvane-render" --out "$root/out/corvane-demo.wav"
