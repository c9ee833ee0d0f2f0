#!/usr/bin/env bash
# Installs a build's plug-ins for the current user (run by main.sh): the VST3 into
# ~/.vst3, the LV2 into ~/.lv2, and the Standalone's desktop entry and icon into
# ~/.local/share (or $XDG_DATA_HOME). Hosts load those copies before the system's, so
# when the corvane Debian package is installed the copies would hide the package's
# plug-ins: then nothing is copied (unless CORVANE_USER_COPIES=1), and the script says
# which copy hosts load and how to remove user copies left from before.
#
#   scripts/install-user-copies.sh BUILD_DIR
#
# Exit status 0 when it copied or, with the package installed, explained; 1 when the
# build lacks its plug-ins.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
artefacts="$build/Corvane_artefacts/Release"
vst3_copy="$HOME/.vst3/Corvane.vst3"
lv2_copy="$HOME/.lv2/Corvane.lv2"

[ -d "$artefacts/VST3/Corvane.vst3" ] || { echo "install-user-copies: no VST3 in '$artefacts' (build first)" >&2; exit 1; }

# the version of the corvane package when it is installed, empty otherwise
package="$(dpkg-query -W -f='${Status}\t${Version}\n' corvane 2>/dev/null | awk -F'\t' '$1 == "install ok installed" { print $2 }' || true)"

if [ -n "$package" ] && [ "${CORVANE_USER_COPIES:-0}" != 1 ]; then
  echo "The corvane package $package is installed: hosts load its plug-ins,"
  echo "  /usr/lib/vst3/Corvane.vst3 and /usr/lib/lv2/Corvane.lv2, and the desktop starts /usr/bin/corvane."
  echo "This build's plug-ins were not copied into ~/.vst3 and ~/.lv2 (CORVANE_USER_COPIES=1 copies"
  echo "  them; hosts then load them in place of the package's)."
  old=()
  for copy in "$vst3_copy" "$lv2_copy"; do
    [ -e "$copy" ] && old+=("$copy")
  done
  if [ ${#old[@]} -gt 0 ]; then
    echo "Hosts load these earlier copies in place of the package's: ${old[*]}"
    printf '  remove them to use the package:  rm -r'
    printf " '%s'" "${old[@]}"
    echo
  fi
  echo "Standalone of this build: $artefacts/Standalone/Corvane"
  exit 0
fi

mkdir -p "$HOME/.vst3"
rm -rf "$vst3_copy"
cp -R "$artefacts/VST3/Corvane.vst3" "$HOME/.vst3/"
echo "Installed VST3: $vst3_copy"
if [ -d "$artefacts/LV2/Corvane.lv2" ]; then
  mkdir -p "$HOME/.lv2"
  rm -rf "$lv2_copy"
  cp -R "$artefacts/LV2/Corvane.lv2" "$HOME/.lv2/"
  echo "Installed LV2:  $lv2_copy"
fi
echo "Standalone:     $artefacts/Standalone/Corvane"
if [ -n "$package" ]; then
  echo "Hosts load these copies in place of those of the corvane package $package (/usr/lib/vst3, /usr/lib/lv2);"
  echo "  to use the package's again:  rm -r '$vst3_copy' '$lv2_copy'"
fi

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
