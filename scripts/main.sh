#!/usr/bin/env bash
# The main job: set up, build the plug-ins, install them for the current user
# and render the demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

artefacts="$build/Corvane_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Corvane.vst3"
cp -R "$artefacts/VST3/Corvane.vst3" "$HOME/.vst3/"
echo "Installed VST3: $HOME/.vst3/Corvane.vst3"
if [ -d "$artefacts/LV2/Corvane.lv2" ]; then
  mkdir -p "$HOME/.lv2"
  rm -rf "$HOME/.lv2/Corvane.lv2"
  cp -R "$artefacts/LV2/Corvane.lv2" "$HOME/.lv2/"
  echo "Installed LV2:  $HOME/.lv2/Corvane.lv2"
fi
echo "Standalone:     $artefacts/Standalone/Corvane"

# The desktop entry and its icon for this user, starting the built Standalone (the Debian
# package of scripts/package.sh installs the same entry for all users).
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data_home/applications" "$data_home/icons/hicolor"
cp -R "$build/icons/hicolor/." "$data_home/icons/hicolor/"
# Exec names the built Standalone, quoted: inside the quotes ", `, $ and \ take a
# backslash, the file format doubles every backslash once more, and % is written %%.
exec_path="$artefacts/Standalone/Corvane"
exec_path="${exec_path//\\/\\\\\\\\}"
for c in '"' '`' '$'; do exec_path="${exec_path//"$c"/\\\\$c}"; done
exec_path="${exec_path//%/%%}"
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s"\n' "$exec_path" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$root/packaging/corvane.desktop" >"$data_home/applications/corvane.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data_home/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data_home/icons/hicolor" 2>/dev/null || true
echo "Desktop entry:  $data_home/applications/corvane.desktop"

if [ -x "$root/scripts/install-presets.sh" ]; then
  "$root/scripts/install-presets.sh" "$build"
fi

mkdir -p "$root/out"
"$build/tools/corvane-render" --out "$root/out/corvane-demo.wav"
