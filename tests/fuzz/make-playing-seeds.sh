#!/usr/bin/env bash
# Writes the state fuzzer's seeds that carry the playing settings' chunk after a host
# record (corpus/state/host-141-playing-*): each is the seed host-141-identity (or one of
# the bindings seeds) followed by a chunk, good or broken. The chunk: "CvPS", a
# little-endian 32-bit length of the rest, a version byte, then per field a byte of key
# length, the key, a little-endian 32-bit value length and the value.
#   tests/fuzz/make-playing-seeds.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/corpus/state"

le32() { # the printf escapes of a little-endian 32-bit number
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}
field() { # field KEY VALUE: one field's bytes (printf escapes, in the value too)
  printf '\\x%02x%s%s%s' "${#1}" "$1" "$(le32 "$(printf -- "$2" | wc -c)")" "$2"
}
chunk() { # chunk VERSION FIELDS...: the whole chunk with its length
  local body="" f
  body=$(printf '\\x%02x' "$1"); shift
  for f in "$@"; do body+="$f"; done
  local size
  size=$(printf -- "$body" | wc -c)
  printf 'CvPS%s%s' "$(le32 "$size")" "$body"
}
seed() { # seed NAME BASE BYTES (printf escapes)
  { cat "$2"; printf -- "$3"; } >"$1"
}

scale='Just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n'
map='12\n0\n127\n60\n69\n432.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n'
all=("$(field BendUp 12)" "$(field BendDown 7)" "$(field WheelVibrato 33.2999992)" "$(field AftertouchVibrato 21)"
     "$(field SwellDarkens 1)" "$(field Velocity 0.370000005)" "$(field TuningA4 440)" "$(field TuningScale "$scale")"
     "$(field TuningScaleName just.scl)" "$(field TuningMap "$map")" "$(field TuningMapName white.kbm)")
good=$(chunk 1 "${all[@]}")

seed host-141-playing-all-fields              host-141-identity  "$good"
seed host-141-playing-after-bindings          host-141-bindings-two "$good"
seed host-141-playing-a4-only                 host-141-identity  "$(chunk 1 "$(field TuningA4 442)")"
seed host-141-playing-out-of-range            host-141-identity  "$(chunk 1 "$(field BendUp 99)" "$(field Velocity -2)" "$(field TuningA4 9999)" "$(field SwellDarkens 7)")"
seed host-141-playing-bad-scale               host-141-identity  "$(chunk 1 "$(field TuningScale 'Foo\n3\n1/0\n-3/2\nabc\n')" "$(field TuningMap '0\n0\n300\n')")"
seed host-141-playing-future-version          host-141-identity  "$(chunk 0 "$(field BendUp 3)")"
seed host-141-playing-cut-short               host-141-identity  "$(printf "$good" | head -c 60 | od -An -v -tx1 | tr -d '\n' | sed 's/ /\\x/g')"
seed host-141-playing-hostile-lengths         host-141-identity  "CvPS\xff\xff\xff\x7f\x01\x06BendUp\xff\xff\xff\xff12"
seed host-141-playing-after-unknown-chunk     host-141-identity  "CvZZ$(le32 3)abc$good"
