#!/usr/bin/env bash
# scripts/install-user-copies.sh (main.sh's install for the current user) with and
# without the corvane package installed, in a scratch home with a stand-in build and a
# stand-in dpkg-query:
#   - no package: the plug-ins, the desktop entry and the icons are copied;
#   - the package installed: nothing is copied, the output names the package's plug-ins,
#     and user copies left from before are named with the command that removes them;
#   - the package installed and CORVANE_USER_COPIES=1: copied, with the same warning.
#   user-copies-test.sh SOURCE_DIR
set -u
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

build="$work/build"
artefacts="$build/Corvane_artefacts/Release"
mkdir -p "$artefacts/VST3/Corvane.vst3/Contents" "$artefacts/LV2/Corvane.lv2" "$artefacts/Standalone" \
         "$build/icons/hicolor/48x48/apps" "$work/bin"
echo new >"$artefacts/VST3/Corvane.vst3/Contents/build"
echo new >"$artefacts/LV2/Corvane.lv2/build"
touch "$artefacts/Standalone/Corvane" "$build/icons/hicolor/48x48/apps/corvane.png"
# dpkg-query as dpkg answers for an installed package, or for one it does not know
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
[ -n "${FAKE_CORVANE_VERSION:-}" ] || { echo "dpkg-query: no packages found matching corvane" >&2; exit 1; }
printf 'install ok installed\t%s\n' "$FAKE_CORVANE_VERSION"
FAKE
chmod +x "$work/bin/dpkg-query"

# run NAME [VAR=VALUE...]: the script in the home NAME-home (made when missing), its
# output in $work/NAME.txt, its exit status in $status
run() {
  local name="$1"
  shift
  export HOME="$work/$name-home"
  mkdir -p "$HOME"
  env -u XDG_DATA_HOME PATH="$work/bin:$PATH" "$@" "$src/scripts/install-user-copies.sh" "$build" >"$work/$name.txt" 2>&1
  status=$?
  echo "   [$name] $(tr '\n' ' ' <"$work/$name.txt")"
}

run none
[ "$status" = 0 ] && [ -f "$HOME/.vst3/Corvane.vst3/Contents/build" ] && [ -f "$HOME/.lv2/Corvane.lv2/build" ] \
  && [ -f "$HOME/.local/share/applications/corvane.desktop" ] && [ -f "$HOME/.local/share/icons/hicolor/48x48/apps/corvane.png" ] \
  && ok "without the package the plug-ins, desktop entry and icon are copied" \
  || fail "without the package: status $status, copies missing"

# the package installed, with copies left from an earlier run
mkdir -p "$work/installed-home/.lv2/Corvane.lv2" "$work/installed-home/.vst3/Corvane.vst3"
echo old >"$work/installed-home/.lv2/Corvane.lv2/build"
run installed FAKE_CORVANE_VERSION=1.2.3
[ "$status" = 0 ] || fail "with the package installed the script failed ($status)"
[ "$(cat "$HOME/.lv2/Corvane.lv2/build")" = old ] && [ ! -e "$HOME/.vst3/Corvane.vst3/Contents" ] \
  && [ ! -e "$HOME/.local/share/applications/corvane.desktop" ] \
  && ok "with the package installed nothing is copied" || fail "with the package installed the script copied"
grep -q "corvane package 1.2.3 is installed" "$work/installed.txt" && grep -q "/usr/lib/vst3/Corvane.vst3" "$work/installed.txt" \
  && grep -q "/usr/lib/lv2/Corvane.lv2" "$work/installed.txt" \
  && ok "it names the package and the plug-ins hosts load" || fail "it does not say the package's plug-ins are loaded"
grep -qF "rm -r '$HOME/.vst3/Corvane.vst3' '$HOME/.lv2/Corvane.lv2'" "$work/installed.txt" \
  && ok "the earlier copies are named with the command that removes them" || fail "the earlier copies are not named for removal"

run asked FAKE_CORVANE_VERSION=1.2.3 CORVANE_USER_COPIES=1
[ "$status" = 0 ] && [ -f "$HOME/.lv2/Corvane.lv2/build" ] && grep -q "in place of those of the corvane package 1.2.3" "$work/asked.txt" \
  && ok "CORVANE_USER_COPIES=1 copies, and says hosts load them in place of the package's" \
  || fail "CORVANE_USER_COPIES=1: status $status"

rm -rf "$artefacts/VST3"
run nobuild
[ "$status" = 1 ] && [ "$(wc -l <"$work/nobuild.txt")" = 1 ] && ok "a build without plug-ins: one error line, status 1" \
  || fail "a build without plug-ins: status $status: $(cat "$work/nobuild.txt")"

[ "$failures" -eq 0 ] && echo "PASS main.sh's copies follow the package"
[ "$failures" -eq 0 ]
