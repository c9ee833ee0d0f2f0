#!/usr/bin/env bash
# Cross-builds Corvane for another platform on this Debian x86-64 machine and runs the
# unit tests there:
#   scripts/cross.sh arm64     Linux arm64 (aarch64) into build/arm64, tests under qemu-user
#   scripts/cross.sh windows   Windows x64 (MinGW-w64) into build/windows, tests under Wine
# The build-time generators (pictures, drive curves, factory presets) are never
# cross-built: they come from the native build in build/host-tools, so every platform
# embeds the same bytes. Installs the Debian packages it needs; a failing test fails it.
#   CORVANE_CROSS_INSTALL_ONLY=1   install the packages (and the MinGW image libraries) only
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-}"
case "$target" in
  arm64|windows) ;;
  *) echo "usage: scripts/cross.sh arm64|windows" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "cross: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

"$root/scripts/setup.sh"

# ---- packages -----------------------------------------------------------------------
install_arm64() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "cross: adding the arm64 architecture to dpkg"
    $SUDO dpkg --add-architecture arm64
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
  # The libraries scripts/setup.sh installs for the native build, in their arm64 form.
  apt_install crossbuild-essential-arm64 qemu-user \
    libgtest-dev:arm64 zlib1g-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64 \
    libasound2-dev:arm64 libjack-jackd2-dev:arm64 libcurl4-openssl-dev:arm64 \
    libxcursor-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 \
    libpng-dev:arm64 libjpeg-dev:arm64 libc6:arm64
  # For a corvane_bench cross-built to count its instructions under qemu (bench/instructions.sh).
  apt_install libbenchmark-dev:arm64
}

# Debian's source archive, for apt-get source: a deb-src twin of every Debian entry
# already configured (the same mirrors), written once.
add_debian_sources() {
  local list=/etc/apt/sources.list.d/corvane-debian-src.sources
  [ -f "$list" ] && return 0
  local found=0 f tmp
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian-archive-keyring' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"; echo >>"$tmp"; found=1
  done
  if [ -f /etc/apt/sources.list ] && grep -Eq '^deb[[:space:]]' /etc/apt/sources.list; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -i debian \
      | sed -E 's/^deb([[:space:]])/deb-src\1/' >"${list%.sources}.list"
    found=1
  fi
  if [ "$found" = 0 ]; then
    rm -f "$tmp"
    echo "cross: no Debian archive entry in /etc/apt to derive a deb-src entry from" >&2
    exit 1
  fi
  if [ -s "$tmp" ]; then $SUDO cp "$tmp" "$list"; fi
  rm -f "$tmp"
  echo "cross: added Debian's source archive (deb-src) for apt-get source"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
}

install_windows() {
  apt_install g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools \
    libz-mingw-w64-dev wine wine64 dpkg-dev nasm
}

# libpng and libjpeg for MinGW: Debian ships them for Linux only, so they are built here
# from Debian's source packages, static, into build/windows-deps (once).
fetch_source() {
  local package="$1" version
  if apt-get source -qq "$package" >/dev/null 2>&1; then return 0; fi
  # The newest version may be missing from the mirror: take the newest one it has.
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
    if apt-get source -qq "$package=$version" >/dev/null 2>&1; then return 0; fi
  done
  echo "cross: cannot fetch the source package $package" >&2
  exit 1
}

build_mingw_image_libraries() {
  local deps="$root/build/windows-deps" prefix="$root/build/windows-deps/prefix"
  if [ -f "$prefix/built.stamp" ]; then return 0; fi
  add_debian_sources
  rm -rf "$deps"
  mkdir -p "$deps/src"
  (cd "$deps/src" && fetch_source libjpeg-turbo && fetch_source libpng1.6)
  local jpeg png
  jpeg="$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)"
  png="$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)"
  # JUCE includes jpeglib.h inside a namespace of its own, after windows.h has declared
  # a global 'boolean': the library's own typedef must then not be skipped.
  sed -i -e '/#ifndef __RPCNDR_H__/{N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)/\1/;}' \
         "$jpeg/win/jconfig.h.in"
  sed -i -e '/^typedef unsigned char boolean;$/{n;/^#endif$/d;}' "$jpeg/win/jconfig.h.in"
  grep -q '__RPCNDR_H__' "$jpeg/win/jconfig.h.in" && { echo "cross: could not adjust jconfig.h.in" >&2; exit 1; }
  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_TOOLCHAIN_FILE="$root/scripts/toolchains/x86_64-w64-mingw32.cmake"
                -DCMAKE_INSTALL_PREFIX="$prefix" -DCORVANE_MINGW_PREFIX="$prefix")
  cmake -S "$jpeg" -B "$deps/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  nice -n 10 cmake --build "$deps/jpeg" --parallel 2 >/dev/null
  cmake --install "$deps/jpeg" >/dev/null
  # JUCE reads libjpeg's internal header too, which Debian's libjpeg-dev installs as well.
  cp "$jpeg/jpegint.h" "$prefix/include/"
  cmake -S "$png" -B "$deps/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF >/dev/null
  nice -n 10 cmake --build "$deps/png" --parallel 2 >/dev/null
  cmake --install "$deps/png" >/dev/null
  touch "$prefix/built.stamp"
  echo "cross: built libjpeg-turbo and libpng for MinGW into $prefix"
}

# ---- the native generators ----------------------------------------------------------
# CORVANE_HOST_BUILD names a native build to take them from (an existing build/tests or
# build/release will do); by default build/host-tools is made with just these targets.
host="${CORVANE_HOST_BUILD:-$root/build/host-tools}"
build_host_tools() {
  if [ ! -f "$host/build.ninja" ]; then
    cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF >/dev/null
  fi
  echo "cross: building the native generators in $host"
  nice -n 10 cmake --build "$host" --parallel 2 --target corvane_artwork corvane_drive_curves \
        corvane-make-presets corvane-resource-digest corvane_factory_presets
}

# ---- a virtual X server -------------------------------------------------------------
# Editors are created by the tests (and Wine draws every window) on a private X server.
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "${WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT
start_display() {
  local fifo
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r number <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$number"
}

# ---- configure, build, test ----------------------------------------------------------
configure_and_build() {
  local toolchain="$1"; shift
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_ASSERTIONS=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/scripts/toolchains/$toolchain" \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
        -DCORVANE_HOST_TOOLS="$host" -DCORVANE_BUILD_BENCH=OFF "$@" >/dev/null
  echo "cross: building $target in $build"
  nice -n 10 cmake --build "$build" --parallel 2
  # The factory banks come from the same native program: the files are the same.
  if ! diff -r "$host/factory-presets/Factory Presets" "$build/factory-presets/Factory Presets" >/dev/null; then
    echo "cross: the factory presets differ from the native build's" >&2
    exit 1
  fi
  echo "cross: factory presets equal to the native build's"
}

summary=""
# With CORVANE_SKIP_ENVIRONMENT set, a test that skips fails the run unless
# tests/skips/allowed-skips.txt names it for that environment, as in scripts/test.sh.
run_tests() {
  cd "$build"
  local junit=()
  if [ -n "${CORVANE_SKIP_ENVIRONMENT:-}" ]; then
    export CORVANE_ALLOWED_SKIPS="$root/tests/skips/allowed-skips.txt"
    junit=(--output-junit "$build/ctest-results.xml")
  fi
  # The last line is CTest's summary; a failing test fails the script.
  ctest --timeout 3600 "${junit[@]}" "$@" 2>&1 | tee "$build/ctest.log" | grep -E --line-buffered '^ *[0-9]+/[0-9]+ Test|tests passed|Failed|\*\*\*' || true
  grep -q '100% tests passed' "$build/ctest.log" || {
    sed -n '/The following tests/,$p' "$build/ctest.log" >&2
    echo "cross: $target tests failed (log: $build/ctest.log)" >&2
    exit 1
  }
  if [ -n "${CORVANE_SKIP_ENVIRONMENT:-}" ] \
     && ! "$root/tests/skips/check-skips.sh" "$build/ctest-results.xml" "$CORVANE_ALLOWED_SKIPS" "$CORVANE_SKIP_ENVIRONMENT"; then
    echo "cross: $target skipped tests that may not skip there (log: $build/ctest.log)" >&2
    exit 1
  fi
  summary="$(grep -E 'tests passed' "$build/ctest.log")"
  cd "$root"
}

# The Windows Standalone under Wine: its window must open; a screenshot is left in
# build/windows/screenshots/standalone-wine.png to look at.
standalone_window() {
  local exe="$build/Corvane_artefacts/Release/Standalone/Corvane.exe"
  local shot="$build/screenshots/standalone-wine.png"
  mkdir -p "$build/screenshots"
  rm -f "$shot"
  wine "$exe" >"$build/screenshots/standalone-wine.log" 2>&1 &
  local wine_pid=$! window="" i
  for i in $(seq 1 120); do
    window="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    wineserver -k || true
    echo "cross: the Standalone's window did not open under Wine" >&2
    exit 1
  fi
  sleep 5 # let it paint
  import -window root "$shot"
  wineserver -k || true
  wait "$wine_pid" 2>/dev/null || true
  echo "cross: the Standalone's window opened under Wine: $shot"
}

start=$(date +%s)
case "$target" in
  arm64)
    build="$root/build/arm64"
    install_arm64
    build_host_tools
    start_display
    configure_and_build aarch64-linux-gnu.cmake
    echo "cross: running the tests under qemu-user"
    # Under emulation the long render and soak cases run shortened (the full ones run in
    # the native build); every case still runs.
    # A test that runs this test program again (as a user without some capability) starts
    # it through the emulator as well.
    CORVANE_TESTS_EMULATED=1 CORVANE_TEST_EMULATOR="qemu-aarch64 -L /" CORVANE_SKIP_ENVIRONMENT=arm64 run_tests -j 2
    ;;
  windows)
    build="$root/build/windows"
    install_windows
    build_mingw_image_libraries
    build_host_tools
    start_display
    export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "cross: creating a private Wine prefix in $WINEPREFIX"
      mkdir -p "$build"
      wineboot -i >/dev/null 2>&1
      # A crashing test ends at once instead of waiting in Wine's debugger.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
      wineserver -w
    fi
    configure_and_build x86_64-w64-mingw32.cmake -DCORVANE_MINGW_PREFIX="$root/build/windows-deps/prefix"
    standalone_window
    echo "cross: running the tests under Wine"
    # Wine's recycle bin is the freedesktop.org trash of the Unix user: the presets the
    # tests delete go to one of the build's own.
    XDG_DATA_HOME="$build/xdg-data" run_tests -j 2
    ;;
esac
echo "cross: $target done in $(( $(date +%s) - start )) s; CTest's summary:"
echo "$summary"
