#!/usr/bin/env bash
# Runs a command with the all-users application-data folder (/opt on Linux, where
# the plug-in looks for its factory banks) replaced by a scratch folder, inside a
# private mount namespace: the command's plug-ins see exactly the factory banks
# given here, or none, whatever this machine has installed, and nothing outside
# the command sees the change. The plug-in itself has no way to be pointed
# elsewhere.
#
#   with-preset-folders.sh none|FACTORY_PRESETS_DIR command [args...]
#
# FACTORY_PRESETS_DIR (the build's "Factory Presets" folder) is copied to
# <scratch>/Ostrevall/Corvane/Factory Presets. The command learns which case it
# runs in from CORVANE_HOST_TEST_FACTORY_BANKS ("none" or "installed").
# Exit status 77 (skipped) when this machine cannot make a private mount
# namespace (no user namespaces for an unprivileged user).
set -u
banks="$1"
shift
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

common="$work/common"
mkdir -p "$common"
if [ "$banks" = none ]; then
  export CORVANE_HOST_TEST_FACTORY_BANKS=none
else
  if [ ! -d "$banks" ]; then echo "FAIL no factory banks in '$banks'"; exit 1; fi
  mkdir -p "$common/Ostrevall/Corvane"
  cp -R "$banks" "$common/Ostrevall/Corvane/Factory Presets"
  chmod -R a+rX "$common"
  export CORVANE_HOST_TEST_FACTORY_BANKS=installed
fi

if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
if [ ! -d /opt ] || ! "${namespace[@]}" true 2>/dev/null; then
  echo "SKIP this machine cannot give the test a private /opt (no mount namespace)"
  exit 77
fi

"${namespace[@]}" bash -c 'mount --bind "$1" /opt && shift && "$@"' with-preset-folders "$common" "$@"
