#!/usr/bin/env bash
# Fails when CTest skipped a test that the list of allowed skips does not name for this
# environment (a test meant to run that did not, whatever the reason).
#   check-skips.sh <CTest JUnit file> <allowed-skips.txt> <environment>
set -u
junit="$1" list="$2" environment="$3"
[ -s "$junit" ] || { echo "FAIL no CTest results in $junit"; exit 1; }
[ -r "$list" ] || { echo "FAIL cannot read the list of allowed skips $list"; exit 1; }

patterns=()
while read -r env pattern _; do
  case "$env" in ''|\#*) continue ;; esac
  [ "$env" = any ] || [ "$env" = "$environment" ] && patterns+=("$pattern")
done <"$list"

# the names of the test cases that hold a <skipped> element
skipped=$(awk '/<testcase / { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7) }
               /<skipped/ { print name }' "$junit")
unlisted=0 allowed=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  listed=0
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is a wildcard on purpose
    [[ "$name" == $p ]] && { listed=1; break; }
  done
  if [ $listed -eq 1 ]; then
    allowed=$((allowed + 1))
  else
    echo "FAIL $name skipped, and $list does not allow it in \"$environment\""
    unlisted=$((unlisted + 1))
  fi
done <<<"$skipped"
echo "skips: $allowed allowed by the list, $unlisted not"
[ $unlisted -eq 0 ]
