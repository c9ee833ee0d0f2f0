#!/usr/bin/env bash
# Builds the .deb from an existing build (scripts/package.sh --no-build) and checks it:
#   - the files a user needs are where hosts, the shell and the desktop look for them;
#   - every factory preset of the build is in it, and the link the plug-in follows in /opt
#     leads to them;
#   - nothing lies outside the expected folders;
#   - the binaries are stripped and the control file names its dependencies;
#   - lintian reports no error; desktop-file-validate accepts the desktop entry;
#   - every icon is a PNG of its folder's size.
#   check-package.sh SOURCE_DIR BUILD_DIR OUT_DIR
set -euo pipefail
src="$1" build="$2" out="$3"
fail() { echo "check-package: $*" >&2; exit 1; }

for tool in dpkg-deb lintian desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

rm -rf "$out"
"$src/scripts/package.sh" --no-build --build "$build" --out "$out"

version="$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
deb="$out/corvane_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

# ---- control ----
[ "$(dpkg-deb -f "$deb" Package)" = corvane ] || fail "wrong Package"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "Architecture is not amd64"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 libfreetype6 libasound2 libpng16-16 libx11-6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -Fxq "$lib" || fail "Depends lacks $lib: $depends"
done

# ---- file list ----
list="$out/contents.txt"
dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sed 's|^\./|/|; s|/$||' >"$list"
expect() { grep -Fxq "$1" "$list" || fail "the package lacks $1"; }
expect "/usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so"
expect "/usr/lib/lv2/Corvane.lv2/manifest.ttl"
expect "/usr/lib/lv2/Corvane.lv2/dsp.ttl"
expect "/usr/lib/lv2/Corvane.lv2/libCorvane.so"
expect "/usr/bin/corvane"
expect "/usr/share/applications/corvane.desktop"
expect "/usr/share/doc/corvane/copyright"
expect "/usr/share/doc/corvane/changelog.gz"
expect "/usr/share/man/man1/corvane.1.gz"
for md in "$src"/docs/*.md; do
  [ -f "$md" ] && expect "/usr/share/doc/corvane/$(basename "$md")"
done
for size in 16 32 48 64 128 256; do
  expect "/usr/share/icons/hicolor/${size}x${size}/apps/corvane.png"
done
# the link where the plug-in looks is made by postinst and taken away by postrm
control="$out/control"
dpkg-deb -e "$deb" "$control"
grep -Fq 'ln -sfn "/usr/share/corvane/Factory Presets" "$link"' "$control/postinst" \
  || fail "postinst does not link /usr/share/corvane/Factory Presets"
grep -Fq 'link="/opt/Ostrevall/Corvane/Factory Presets"' "$control/postinst" || fail "postinst links the wrong place"
grep -Fq 'rm -f "$link"' "$control/postrm" || fail "postrm leaves the link in /opt"
# every factory preset the build made
count=0
while IFS= read -r -d '' preset; do
  rel="${preset#"$build/factory-presets/Factory Presets/"}"
  expect "/usr/share/corvane/Factory Presets/$rel"
  count=$((count + 1))
done < <(find "$build/factory-presets/Factory Presets" -name '*.corvanepreset' -print0)
[ "$count" -gt 0 ] || fail "the build holds no factory presets"
# nothing outside the expected places
stray="$(grep -Ev '^/(usr(/bin(/corvane)?|/lib(/vst3(/Corvane\.vst3.*)?|/lv2(/Corvane\.lv2.*)?)?|/share(/corvane.*|/applications(/corvane\.desktop)?|/icons(/hicolor.*)?|/doc(/corvane.*)?|/man(/man1(/corvane\.1\.gz)?)?)?)?)?$' "$list" || true)"
[ -z "$stray" ] || fail "unexpected files in the package: $stray"

# ---- contents ----
x="$out/extracted"
dpkg-deb -x "$deb" "$x"
[ "$(find "$x/usr/share/corvane/Factory Presets" -name '*.corvanepreset' | wc -l)" -eq "$count" ] \
  || fail "the package holds other presets than the build"
for binary in "$x/usr/bin/corvane" "$x/usr/lib/lv2/Corvane.lv2/libCorvane.so" \
              "$x/usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so"; do
  file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped"
done
[ -x "$x/usr/bin/corvane" ] || fail "/usr/bin/corvane is not executable"
grep -q '^Exec=corvane$' "$x/usr/share/applications/corvane.desktop" || fail "the desktop entry does not run corvane"
grep -q '^Icon=corvane$' "$x/usr/share/applications/corvane.desktop" || fail "the desktop entry has no corvane icon"
desktop-file-validate "$x/usr/share/applications/corvane.desktop" || fail "desktop-file-validate refused the desktop entry"
for icon in "$x"/usr/share/icons/hicolor/*/apps/corvane.png; do
  size="$(basename "$(dirname "$(dirname "$icon")")")"
  described="$(file -b "$icon")"
  grep -q "^PNG image data, ${size/x/ x }, 8-bit/color RGBA" <<<"$described" || fail "$icon: $described"
done

# ---- lintian ----
report="$out/corvane_${version}_amd64.lintian.txt"
# written by package.sh, which runs lintian on every package it makes
[ -f "$report" ] || fail "no lintian report $report"
if grep -q '^E:' "$report"; then
  cat "$report" >&2
  fail "lintian reports errors"
fi
grep -E '^[WI]:' "$report" || true
echo "check-package: $deb passes ($count factory presets, $(wc -l <"$list") entries)"
