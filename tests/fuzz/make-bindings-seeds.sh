#!/usr/bin/env bash
# Writes the state fuzzer's seeds that carry a MIDI bindings chunk after a host record
# (corpus/state/host-1*-bindings-*): each is the seed host-141-identity (or host-133)
# followed by a chunk, good or broken. The chunk: "CvCC", version, entry size, a
# little-endian 16-bit count, then per entry the controller and the row.
#   tests/fuzz/make-bindings-seeds.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/corpus/state"
seed() { # seed NAME BASE BYTES (printf escapes)
  { cat "$2"; printf "$3"; } >"$1"
}
h='CvCC'
seed host-141-bindings-two                          host-141-identity "${h}\x01\x02\x02\x00\x4a\x1d\x01\x00"
seed host-141-bindings-wide-entries                 host-141-identity "${h}\x01\x04\x02\x00\x4a\x1d\x00\x00\x07\x14\x00\x00"
seed host-141-bindings-unlearnable-and-missing-row  host-141-identity "${h}\x01\x02\x04\x00\x40\x03\x00\x01\x4a\xc8\x0b\x0c"
seed host-141-bindings-same-row-twice               host-141-identity "${h}\x01\x02\x02\x00\x4a\x1d\x4b\x1d"
seed host-141-bindings-hostile-count                host-141-identity "${h}\x01\x02\xff\xff\x4a\x1d\x01\x00\x02\x03"
seed host-141-bindings-cut-short                    host-141-identity "${h}\x01\x02\x01\x00\x4a"
seed host-141-bindings-header-only                  host-141-identity "${h}\x01"
seed host-141-bindings-future-version               host-141-identity "${h}\x09\x02\x01\x00\x4a\x1d"
seed host-141-bindings-entry-size-one               host-141-identity "${h}\x01\x01\x03\x00\x05\x06\x07"
seed host-141-bindings-not-a-chunk                  host-141-identity "XXXX\x01\x02\x01\x00\x4a\x1d"
seed host-133-bindings-after-short-record           host-133          "${h}\x01\x02\x01\x00\x4a\x1d"
