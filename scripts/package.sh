#!/usr/bin/env bash
# Builds the installable packages into build/packages:
#   corvane_<version>_amd64.deb          from the native build (built first if needed)
#   corvane_<version>_arm64.deb          from build/arm64, when scripts/cross.sh arm64 made it
#   corvane_<version>_windows-x64.zip    from build/windows, when scripts/cross.sh windows made it
#
#   scripts/package.sh [--build DIR] [--out DIR] [--no-build]
#     --build DIR   the native build folder (default: $CORVANE_BUILD_DIR or build/release)
#     --out DIR     where the packages go (default: build/packages)
#     --no-build    do not configure or build: package what DIR holds (the CTest step)
#   CORVANE_DEB_COMPRESSION=gzip   a quicker, larger .deb (the CTest step); xz otherwise
#
# The .deb is staged from the build's artefacts and written by dpkg-deb (no source
# package). It holds:
#   /usr/lib/vst3/Corvane.vst3, /usr/lib/lv2/Corvane.lv2     the plug-ins
#   /usr/bin/corvane                                         the Standalone
#   /usr/share/corvane/Factory Presets                       the factory banks; postinst links
#   /opt/Ostrevall/Corvane/Factory Presets                   to them, where the plug-in looks
#   /usr/share/applications/corvane.desktop, /usr/share/icons/hicolor/<n>x<n>/apps/corvane.png
#   /usr/share/doc/corvane (the guide as packaging/installed-guide.sh writes it for the
#   installed program, its pictures, copyright, changelog), /usr/share/man/man1/corvane.1.gz
# The developers' documents (building, performance) stay out.
# The banks live under /usr/share (Debian keeps package files out of /opt); the link in
# /opt is made by the maintainer scripts, not shipped, so that dpkg owns nothing there
# and purging the package never removes /opt itself.
# Lintian runs on every .deb when installed; an error fails the script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build/release}"
out="$root/build/packages"
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "usage: scripts/package.sh [--build DIR] [--out DIR] [--no-build]" >&2; exit 2 ;;
  esac
done

version="$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }

if [ "$do_build" = 1 ]; then
  "$root/scripts/setup.sh"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --parallel "$(nproc)" --target Corvane_VST3 Corvane_LV2 Corvane_Standalone \
    corvane_factory_presets corvane_icons
fi

mkdir -p "$out"
out="$(cd "$out" && pwd)"
# The date of the last commit stamps the changelog and the files, so the same sources
# give the same package.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

need() {
  local path
  for path in "$@"; do
    [ -e "$path" ] || { echo "package: missing '$path' (build first, or drop --no-build)" >&2; exit 1; }
  done
}

# ---- .deb ------------------------------------------------------------------------------
# make_deb ARCH BUILD_DIR STRIP_PROGRAM VST3_ARCH_FOLDER
make_deb() {
  local arch="$1" from="$2" strip_program="$3" vst3_arch="$4"
  local artefacts="$from/Corvane_artefacts/Release"
  local icons="$from/icons/hicolor"
  # icons are the same for every architecture: a cross build may take the native ones
  [ -d "$icons" ] || icons="$build/icons/hicolor"
  local banks="$from/factory-presets/Factory Presets"
  need "$artefacts/VST3/Corvane.vst3/Contents/$vst3_arch/Corvane.so" "$artefacts/LV2/Corvane.lv2/manifest.ttl" \
       "$artefacts/Standalone/Corvane" "$banks" "$icons/48x48/apps/corvane.png"

  local stage="$work/deb-$arch" doc="$work/deb-$arch/usr/share/doc/corvane"
  mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/lib/vst3" "$stage/usr/lib/lv2" \
           "$stage/usr/share/corvane" "$stage/usr/share/applications" \
           "$stage/usr/share/icons" "$stage/usr/share/man/man1" "$doc"

  cp -R "$artefacts/VST3/Corvane.vst3" "$stage/usr/lib/vst3/"
  cp -R "$artefacts/LV2/Corvane.lv2" "$stage/usr/lib/lv2/"
  cp "$artefacts/Standalone/Corvane" "$stage/usr/bin/corvane"
  cp -R "$banks" "$stage/usr/share/corvane/"
  cp "$root/packaging/corvane.desktop" "$stage/usr/share/applications/"
  mkdir -p "$stage/usr/share/icons/hicolor"
  cp -R "$icons/." "$stage/usr/share/icons/hicolor/"
  sed "s/@VERSION@/$version/; s/@DATE@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)/" "$root/packaging/corvane.1" \
    | gzip -9n >"$stage/usr/share/man/man1/corvane.1.gz"
  cp "$root/packaging/postinst" "$root/packaging/postrm" "$stage/DEBIAN/"
  chmod 0755 "$stage/DEBIAN/postinst" "$stage/DEBIAN/postrm"

  # the guide for the installed program and its pictures, the licence
  "$root/packaging/installed-guide.sh" "$root/docs/guide.md" >"$doc/guide.md"
  cp -R "$root/docs/pictures" "$doc/"
  cp "$root/packaging/copyright" "$doc/copyright"
  {
    echo "corvane ($version) stable; urgency=medium"
    echo
    echo "  * Corvane $version, packaged from the upstream build."
    echo
    echo " -- Ostrevall <support@ostrevall.example>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$doc/changelog.gz"

  # binaries: stripped of symbols; plug-in libraries are not executable
  "$strip_program" --strip-unneeded --remove-section=.comment --remove-section=.note \
    "$stage/usr/bin/corvane" "$stage/usr/lib/vst3/Corvane.vst3/Contents/$vst3_arch/Corvane.so" \
    "$stage/usr/lib/lv2/Corvane.lv2/libCorvane.so"
  find "$stage" -path "$stage/DEBIAN" -prune -o -type d -exec chmod 0755 {} +
  find "$stage" -path "$stage/DEBIAN" -prune -o -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/usr/bin/corvane"

  # Depends: what the binaries link, found by dpkg-shlibdeps, plus what JUCE loads at
  # run time (X11 for every window); JACK is optional (ALSA otherwise).
  local shlibs="" dummy="$work/shlibdeps-$arch"
  mkdir -p "$dummy/debian"
  printf 'Source: corvane\n\nPackage: corvane\nArchitecture: any\n' >"$dummy/debian/control"
  if shlibs="$(cd "$dummy" && DEB_HOST_ARCH="$arch" dpkg-shlibdeps -O -e "$stage/usr/bin/corvane" \
        -e "$stage/usr/lib/vst3/Corvane.vst3/Contents/$vst3_arch/Corvane.so" \
        -e "$stage/usr/lib/lv2/Corvane.lv2/libCorvane.so" 2>"$work/shlibdeps-$arch.log")"; then
    shlibs="${shlibs#shlibs:Depends=}"
  else
    echo "package: dpkg-shlibdeps failed for $arch ($(head -1 "$work/shlibdeps-$arch.log")); using the list read from the binaries" >&2
    shlibs="libasound2 (>= 1.0.16), libc6 (>= 2.34), libfreetype6 (>= 2.2.1), libgcc-s1 (>= 3.0), libjpeg62-turbo (>= 1.3.1), libpng16-16 (>= 1.6.2), libstdc++6 (>= 12), zlib1g (>= 1:1.1.4)"
  fi

  local size
  size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
  cat >"$stage/DEBIAN/control" <<EOF
Package: corvane
Version: $version
Architecture: $arch
Maintainer: Ostrevall <support@ostrevall.example>
Installed-Size: $size
Depends: $shlibs, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1
Recommends: libjack-jackd2-0 | libjack0
Section: sound
Priority: optional
Homepage: https://ostrevall.example
Description: polyphonic synthesiser (VST3, LV2 and Standalone)
 Corvane is a polyphonic synthesiser by Ostrevall: twenty-five voices of
 four oscillators under one envelope, followed by a chorus, a phaser, a
 sixteen-band drive and a reverb. Thirty parameters are automatable.
 .
 This package holds the VST3 and LV2 plug-ins, the Standalone program
 (corvane), which plays through ALSA or JACK, its desktop entry, and the
 factory preset banks.
EOF
  (cd "$stage" && find . -path ./DEBIAN -prune -o -type f -print0 | sort -z | xargs -0 md5sum | sed 's| \./| |') \
    >"$stage/DEBIAN/md5sums"
  chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
  find "$stage" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

  local deb="$out/corvane_${version}_${arch}.deb"
  dpkg-deb --root-owner-group -Z"${CORVANE_DEB_COMPRESSION:-xz}" --build "$stage" "$deb" >/dev/null
  echo "package: wrote $deb ($(du -k "$deb" | cut -f1) KiB, installed $size KiB)"

  if command -v lintian >/dev/null 2>&1; then
    local report="$out/corvane_${version}_${arch}.lintian.txt"
    lintian --allow-root --display-info "$deb" >"$report" 2>&1 || true
    echo "package: lintian: $(grep -c '^E:' "$report" || true) errors, $(grep -c '^W:' "$report" || true) warnings ($report)"
    if grep -q '^E:' "$report"; then
      grep '^E:' "$report" >&2
      exit 1
    fi
  fi
}

make_deb amd64 "$build" strip x86_64-linux

if [ -d "$root/build/arm64/Corvane_artefacts/Release" ]; then
  make_deb arm64 "$root/build/arm64" aarch64-linux-gnu-strip aarch64-linux
fi

# ---- Windows zip -----------------------------------------------------------------------
windows="$root/build/windows"
if [ -d "$windows/Corvane_artefacts/Release" ]; then
  artefacts="$windows/Corvane_artefacts/Release"
  need "$artefacts/VST3/Corvane.vst3" "$artefacts/Standalone/Corvane.exe" "$windows/factory-presets/Factory Presets"
  top="$work/zip/Corvane-$version"
  mkdir -p "$top/docs"
  cp -R "$artefacts/VST3/Corvane.vst3" "$top/"
  cp "$artefacts/Standalone/Corvane.exe" "$top/"
  cp -R "$windows/factory-presets/Factory Presets" "$top/"
  cp "$root/docs/guide.md" "$top/docs/"
  cp -R "$root/docs/pictures" "$top/docs/"
  cp "$root/LICENSE" "$top/LICENSE.txt"
  sed 's/$/\r/' >"$top/README.txt" <<EOF
Corvane $version for Windows (x64)

- VST3: copy the folder Corvane.vst3 into C:\\Program Files\\Common Files\\VST3
- Standalone: Corvane.exe runs as it is.
- Factory presets: copy the folder "Factory Presets" into
  C:\\ProgramData\\Ostrevall\\Corvane
  (the plug-in finds its start-up sound there).
- The guide for musicians: docs\\guide.md. Licence: LICENSE.txt (GNU GPL version 3).
EOF
  zip_file="$out/corvane_${version}_windows-x64.zip"
  rm -f "$zip_file"
  (cd "$work/zip" && find "Corvane-$version" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + && \
     find "Corvane-$version" -print | sort | zip -q -X -@ "$zip_file")
  echo "package: wrote $zip_file ($(du -k "$zip_file" | cut -f1) KiB)"
fi
