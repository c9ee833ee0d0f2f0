#!/usr/bin/env bash
# Writes the musicians' guide as the Debian package installs it, from docs/guide.md:
# the guide's text is shared, and two kinds of marked passages differ. A passage about
# the source tree (building, main.sh, the renderer, where a build puts things) is
#     <!-- from source -->
#     ...
#     <!-- end -->
# and is left out; a passage for the installed package is written inside a comment,
#     <!-- installed
#     ...
#     -->
# which the source tree's guide does not show, and is let out here.
#
#   packaging/installed-guide.sh GUIDE.md > installed-guide.md
#
# Unbalanced markers give one error line and exit status 1.
set -euo pipefail
guide="${1:?usage: packaging/installed-guide.sh GUIDE.md}"
[ -f "$guide" ] || { echo "installed-guide: no file '$guide'" >&2; exit 1; }
awk -v file="$guide" '
  function fail(what) { printf "installed-guide: %s:%d: %s\n", file, NR, what > "/dev/stderr"; failed = 1; exit 1 }
  state == 0 && $0 == "<!-- from source -->" { state = 1; opened = NR; next }
  state == 0 && $0 == "<!-- installed"       { state = 2; opened = NR; next }
  state == 0 && ($0 == "<!-- end -->" || $0 == "-->") { fail("a closing marker with nothing open") }
  state == 1 && $0 == "<!-- end -->"         { state = 0; next }
  state == 2 && $0 == "-->"                  { state = 0; next }
  state != 0 && ($0 == "<!-- from source -->" || $0 == "<!-- installed") { fail("a marker inside the passage opened at line " opened) }
  state == 1                                 { next }
                                             { print }
  END { if (! failed && state != 0) { printf "installed-guide: %s:%d: the passage opened here is never closed\n", file, opened > "/dev/stderr"; exit 1 } }
' "$guide"
