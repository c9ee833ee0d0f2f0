#!/usr/bin/env bash
# Builds the .deb from an existing build (scripts/package.sh --no-build) and checks it:
#   - the files a user needs are where hosts, the shell and the desktop look for them;
#   - every factory preset of the build is in it, and the link the plug-in follows in /opt
#     leads to them;
#   - nothing lies outside the expected folders;
#   - the binaries are stripped and the control file names its dependencies;
#   - lintian reports no error; desktop-file-validate accepts the desktop entry;
#   - every icon is a PNG of its folder's size;
#   - the documents are the users': the guide speaks of the installed program and paths
#     (its links and pictures resolve), the developers' documents stay out, the man page
#     has a date and the options;
#   - `corvane --help` and `--version` print and exit without a display, and anything
#     else is refused in one line;
#   - postinst names a user's own copies in ~/.lv2 and ~/.vst3, which hosts load first
#     (run in a private mount namespace with a passwd file and /opt of its own).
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
expect "/usr/share/doc/corvane/guide.md"
for picture in "$src"/docs/pictures/*.png; do
  expect "/usr/share/doc/corvane/pictures/$(basename "$picture")"
done
for developers in building.md performance.md README.md; do
  ! grep -q "/$developers\$" "$list" || fail "the package holds the developers' $developers"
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

# ---- documents ----
guide="$x/usr/share/doc/corvane/guide.md"
# what only the source tree has: its scripts, build folders and the renderer
for word in main.sh scripts/ build/ corvane-render make-guide-pictures '<!--' '-->'; do
  if grep -nF -- "$word" "$guide" >&2; then fail "the packaged guide speaks of '$word' (above)"; fi
done
for word in /usr/lib/vst3/Corvane.vst3 /usr/lib/lv2/Corvane.lv2 /usr/bin/corvane "corvane --help" \
            "Standalone Audio.settings" "/usr/share/corvane/Factory Presets"; do
  grep -qF -- "$word" "$guide" || fail "the packaged guide never names $word"
done
# every link inside the guide leads to one of its headings (as the usual renderers name
# them), every picture is in the package
anchors="$(sed -n 's/^#\{1,6\} //p' "$guide" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g')"
while IFS= read -r link; do
  grep -Fxq -- "$link" <<<"$anchors" || fail "the packaged guide links to #$link, which is no heading of it"
done < <(grep -o '](#[^)]*)' "$guide" | sed 's/^](#//; s/)$//' | sort -u)
while IFS= read -r picture; do
  [ -f "$x/usr/share/doc/corvane/$picture" ] || fail "the packaged guide shows $picture, which the package lacks"
done < <(grep -o '](pictures/[^)]*)' "$guide" | sed 's/^](//; s/)$//' | sort -u)
# the man page: a date, the options
man="$(gzip -dc "$x/usr/share/man/man1/corvane.1.gz")"
grep -Eq '^\.TH CORVANE 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}" "Corvane '"$version"'"' <<<"$man" || fail "the man page's .TH has no date or version: $(head -1 <<<"$man")"
grep -q '^\.SH OPTIONS' <<<"$man" || fail "the man page has no OPTIONS"
for option in '\-\-help' '\-\-version'; do
  grep -qF -- "$option" <<<"$man" || fail "the man page does not list $option"
done
warnings="$(gzip -dc "$x/usr/share/man/man1/corvane.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)"
[ -z "$warnings" ] || fail "man reports: $warnings"

# ---- the program's own answers, with no display ----
program="$x/usr/bin/corvane"
answer() { # answer ARGS...: stdout to $work_out, stderr to $work_err, the status echoed
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$out/no-home" timeout 20 "$program" "$@" >"$out/answer.out" 2>"$out/answer.err" || rc=$?
  echo "$rc"
}
rc="$(answer --help)"
[ "$rc" = 0 ] || fail "corvane --help without a display ended with status $rc: $(head -3 "$out/answer.err")"
head -1 "$out/answer.out" | grep -q '^Usage: corvane ' || fail "corvane --help printed no usage: $(head -3 "$out/answer.out")"
grep -q -- '--version' "$out/answer.out" || fail "corvane --help does not list --version"
rc="$(answer --version)"
[ "$rc" = 0 ] && [ "$(cat "$out/answer.out")" = "Corvane $version" ] \
  || fail "corvane --version: status $rc, printed '$(cat "$out/answer.out")'"
rc="$(answer --no-such-option)"
[ "$rc" = 2 ] && [ "$(wc -l <"$out/answer.err")" = 1 ] && grep -q "no-such-option" "$out/answer.err" \
  || fail "corvane --no-such-option: status $rc, said: $(cat "$out/answer.err")"
[ ! -e "$out/no-home" ] || fail "corvane --help wrote into its home folder"

# ---- postinst and a user's own copies ----
# In a private mount namespace: a passwd file naming two users (one with copies in both
# folders, one with none) and an empty /opt; postinst configure must name each copy
# with the command that removes it, link the banks in /opt, and say nothing else.
if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
if "${namespace[@]}" true 2>/dev/null && [ -d /opt ]; then
  fake="$out/postinst"
  mkdir -p "$fake/opt" "$fake/home/ann/.lv2/Corvane.lv2" "$fake/home/ann/.vst3/Corvane.vst3" "$fake/home/bo/.lv2"
  printf 'root:x:0:0:root:%s/root:/bin/sh\nann:x:1000:1000::%s/home/ann:/bin/sh\nbo:x:1001:1001::%s/home/bo:/bin/sh\ndaemon:x:1:1::%s/home/ann:/usr/sbin/nologin\n' \
    "$fake" "$fake" "$fake" "$fake" >"$fake/passwd"
  "${namespace[@]}" sh -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /opt && sh "$3" configure && readlink "/opt/Ostrevall/Corvane/Factory Presets"' \
    postinst "$fake/passwd" "$fake/opt" "$control/postinst" >"$fake/out" 2>"$fake/err" || fail "postinst configure failed: $(cat "$fake/err")"
  [ "$(cat "$fake/out")" = "/usr/share/corvane/Factory Presets" ] || fail "postinst did not link the banks: $(cat "$fake/out")"
  for copy in "$fake/home/ann/.lv2/Corvane.lv2" "$fake/home/ann/.vst3/Corvane.vst3"; do
    grep -F "hosts run by ann load $copy" "$fake/err" | grep -qF "rm -r '$copy'" || fail "postinst did not name $copy: $(cat "$fake/err")"
  done
  [ "$(wc -l <"$fake/err")" = 2 ] || fail "postinst said more than the two copies (daemon users and bo have none of their own): $(cat "$fake/err")"
else
  echo "check-package: (no private mount namespace here: postinst's warning about user copies is not run)"
fi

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
