#!/usr/bin/env bash
# Runs the host tests' command with private folders: the all-users application-data
# folder (/opt on Linux, where the plug-in looks for its factory banks) replaced by a
# scratch folder holding exactly the factory banks given here, or none, and the
# machine's plug-in folders (/usr/lib/lv2, /usr/lib/vst3, their /usr/local and lib64
# kin) hidden, so that an installed Corvane is never found beside the build under test.
#
#   with-preset-folders.sh none|FACTORY_PRESETS_DIR command [args...]
#
# FACTORY_PRESETS_DIR (the build's "Factory Presets" folder) is copied to
# <scratch>/Ostrevall/Corvane/Factory Presets. The command learns which case it runs in
# from CORVANE_HOST_TEST_FACTORY_BANKS ("none" or "installed").
#
# Where the machine can make a private mount namespace (as root, or with user
# namespaces) the folders are bind-mounted over, and nothing outside the command sees
# the change. Where it cannot, the test builds' plug-in is told the scratch folder by
# CORVANE_TEST_ALL_USERS_FOLDER (test builds only read it), and the plug-in folders stay
# as they are: the host tests then fail if they find a second Corvane there.
set -u
banks="$1"
shift
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

common="$work/common"
mkdir -p "$common" "$work/empty"
if [ "$banks" = none ]; then
  export CORVANE_HOST_TEST_FACTORY_BANKS=none
else
  if [ ! -d "$banks" ]; then echo "FAIL no factory banks in '$banks'"; exit 1; fi
  mkdir -p "$common/Ostrevall/Corvane"
  cp -R "$banks" "$common/Ostrevall/Corvane/Factory Presets"
  export CORVANE_HOST_TEST_FACTORY_BANKS=installed
fi
chmod -R a+rX "$work"

if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
if [ -z "${CORVANE_TEST_NO_NAMESPACE:-}" ] && [ -d /opt ] && "${namespace[@]}" true 2>/dev/null; then
  echo "private folders: a mount namespace with $common as /opt and the system plug-in folders hidden"
  "${namespace[@]}" bash -c '
    common="$1" empty="$2"; shift 2
    mount --bind "$common" /opt || exit 1
    for d in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib64/lv2 /usr/local/lib64/lv2 /usr/lib/vst3 /usr/local/lib/vst3; do
      [ -d "$d" ] || continue
      mount --bind "$empty" "$d" || exit 1
    done
    "$@"' with-preset-folders "$common" "$work/empty" "$@"
else
  echo "private folders: no mount namespace here; the plug-in is told the all-users folder $common," \
       "and the system plug-in folders stay in view"
  export CORVANE_TEST_ALL_USERS_FOLDER="$common"
  "$@"
fi
