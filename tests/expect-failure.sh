#!/usr/bin/env bash
# Runs a command that must fail, and passes only when it does (a non-zero exit status)
# with every given text in its output, so a check that cannot fail is seen as broken.
#   expect-failure.sh TEXT [TEXT ...] -- COMMAND [ARGS ...]
set -u
texts=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do texts+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: expect-failure.sh TEXT... -- COMMAND [ARGS...]" >&2; exit 2; }

output=$("$@" 2>&1)
status=$?
if [ $status -eq 0 ]; then
  echo "FAIL the command passed, and it must fail: $*"; echo "$output" | tail -40; exit 1
fi
for text in "${texts[@]}"; do
  if ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL the command failed (status $status) but without \"$text\": $*"; echo "$output" | tail -40; exit 1
  fi
done
echo "failed as it must (status $status), saying: ${texts[*]}"
