#!/usr/bin/env bash
# The guide's pictures show the window as it is: docs/make-guide-pictures.sh makes them
# again from the built Standalone into a scratch folder, and each must match the one
# committed in docs/pictures in size (within a pixel) and, where both have pixels, in
# all but a small share of them (the phaser's light pulses, a glyph's edge may round
# another way). A picture the script makes that is not committed, or one committed that
# it no longer makes, fails too. After a change to the window, run the script and
# commit the pictures it writes.
#   guide-pictures-test.sh <Standalone program> <FACTORY_PRESETS_DIR> <folder for the pictures that differ>
set -u
app="$1"
banks="$2"
differ="$3"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
committed="$src/docs/pictures"
# the share of a picture's pixels allowed to differ (by more than the fuzz) from the committed one
tolerance=0.01 fuzz=10%
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

for tool in convert compare identify; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: run scripts/setup.sh"; exit 1; }
done
fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT

if ! CORVANE_GUIDE_PICTURES="$fresh" bash "$src/docs/make-guide-pictures.sh" "$app" "$banks" >"$fresh/make.log" 2>&1; then
  cat "$fresh/make.log"
  echo "FAIL docs/make-guide-pictures.sh failed"
  exit 1
fi

for picture in "$committed"/*.png; do
  name="$(basename "$picture")"
  made="$fresh/$name"
  if [ ! -f "$made" ]; then
    fail "$name is in docs/pictures but the script no longer makes it"
    continue
  fi
  read -r cw ch <<<"$(identify -format '%w %h' "$picture")"
  read -r mw mh <<<"$(identify -format '%w %h' "$made")"
  if [ $((cw - mw)) -lt -1 ] || [ $((cw - mw)) -gt 1 ] || [ $((ch - mh)) -lt -1 ] || [ $((ch - mh)) -gt 1 ]; then
    fail "$name: the window gives $mw x $mh, the committed picture is $cw x $ch"
    continue
  fi
  w=$((cw < mw ? cw : mw)) h=$((ch < mh ? ch : mh))
  convert "$picture" -crop "${w}x${h}+0+0" +repage "$fresh/committed.tmp.png"
  convert "$made" -crop "${w}x${h}+0+0" +repage "$fresh/made.tmp.png"
  differing=$(compare -metric AE -fuzz "$fuzz" "$fresh/committed.tmp.png" "$fresh/made.tmp.png" null: 2>&1)
  rm -f "$fresh/committed.tmp.png" "$fresh/made.tmp.png"
  if ! [[ "$differing" =~ ^[0-9]+$ ]]; then
    fail "$name: the pictures could not be compared: $differing"
    continue
  fi
  share=$(awk -v d="$differing" -v n=$((w * h)) 'BEGIN { printf "%.4f", d / n }')
  if awk -v s="$share" -v t="$tolerance" 'BEGIN { exit !(s <= t) }'; then
    ok "$name matches the window ($differing of $((w * h)) pixels differ)"
  else
    fail "$name differs from the window in $differing of $((w * h)) pixels ($share, more than $tolerance)"
    mkdir -p "$differ"
    cp "$made" "$differ/$name"
  fi
done
for made in "$fresh"/*.png; do
  [ -f "$committed/$(basename "$made")" ] || fail "$(basename "$made") is made by the script but not committed in docs/pictures"
done

if [ "$failures" -eq 0 ]; then
  echo "PASS the guide's pictures show the window as it is"
else
  echo "(the pictures that differ, as the window is now, are in $differ; after a change to the"
  echo " window, run docs/make-guide-pictures.sh and commit docs/pictures)"
fi
[ "$failures" -eq 0 ]
