#!/usr/bin/env bash
# Installs the .deb in a clean Debian 12 chroot with its dependencies from Debian, checks
# that lv2ls lists Corvane and that `corvane --help` and `--version` answer, renders a note through it with jalv (a dummy JACK server,
# jack_midiseq playing middle C, jack_rec recording), then purges it and checks that the
# chroot holds exactly the files it held before. Slow (it bootstraps a chroot): run by
# hand, not by CTest. Needs root (or sudo) for mmdebstrap's root mode and chroot.
#   scripts/test-package-chroot.sh [DEB] [CHROOT_DIR]
# The chroot's package sources are the machine's own (/etc/apt/sources.list.d/*.sources
# or /etc/apt/sources.list), so no archive address is written here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb="$(realpath "${1:-$root/build/packages/corvane_${version}_amd64.deb}")"
dir="${2:-$root/build/package-chroot}"
[ -f "$deb" ] || { echo "chroot-test: no $deb (run scripts/package.sh)" >&2; exit 1; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
for p in mmdebstrap sox; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$p" >/dev/null
done

sources=()
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
  [ -s "$f" ] && grep -qi debian "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "chroot-test: no Debian entry in /etc/apt" >&2; exit 1; }

mkdir -p "$(dirname "$dir")"
dir="$(cd "$(dirname "$dir")" && pwd)/$(basename "$dir")"
# CORVANE_CHROOT_REUSE=1 keeps a chroot this script bootstrapped before (without Corvane)
if [ "${CORVANE_CHROOT_REUSE:-0}" = 1 ] && [ -x "$dir/usr/bin/jalv" ]; then
  echo "chroot-test: reusing $dir"
else
  t0=$(date +%s)
  $SUDO rm -rf "$dir"
  $SUDO mmdebstrap --quiet --variant=apt --include=lilv-utils,jalv,jackd2 bookworm "$dir" "${sources[@]}"
  t1=$(date +%s)
  echo "chroot-test: bootstrapped bookworm in $((t1 - t0)) s ($($SUDO du -sm "$dir" | cut -f1) MiB)"
fi

in_chroot() { $SUDO chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
snapshot() { in_chroot find / -xdev \( -path /proc -o -path /var/tmp -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache/apt -o -path /var/lib/apt/lists -o -path /var/log -o -path /root \) -prune -o -print | sort; }

$SUDO mount -t proc proc "$dir/proc"
trap '$SUDO umount "$dir/proc" 2>/dev/null || true' EXIT

# The dependencies first (from Debian, by name), so that the snapshot taken before the
# package holds them and the comparison after the purge is about the package's own files.
deps="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/|.*//' | tr '\n' ' ')"
t2=$(date +%s)
in_chroot apt-get install -y -q --no-install-recommends $deps >"$dir/../chroot-deps.log" 2>&1 \
  || { tail -20 "$dir/../chroot-deps.log" >&2; exit 1; }
echo "chroot-test: dependencies: $(grep -Eo '[0-9]+ newly installed' "$dir/../chroot-deps.log")"
snapshot >"$dir/../chroot-before.txt"
$SUDO cp "$deb" "$dir/var/tmp/corvane.deb"
in_chroot apt-get install -y -q --no-install-recommends /var/tmp/corvane.deb >"$dir/../chroot-install.log" 2>&1 \
  || { tail -20 "$dir/../chroot-install.log" >&2; exit 1; }
$SUDO rm -f "$dir/var/tmp/corvane.deb"
t3=$(date +%s)
echo "chroot-test: installed (dependencies and package) in $((t3 - t2)) s: $(in_chroot dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KiB' corvane)"

in_chroot lv2ls | grep -i corvane || { echo "chroot-test: lv2ls does not list Corvane" >&2; exit 1; }
in_chroot test -d "/opt/Ostrevall/Corvane/Factory Presets/01_Organ" || { echo "chroot-test: no factory banks in /opt" >&2; exit 1; }
# the program answers on a terminal, without a display
in_chroot timeout 20 corvane --version | grep -q '^Corvane ' || { echo "chroot-test: corvane --version printed no version" >&2; exit 1; }
in_chroot timeout 20 corvane --help | grep -q '^Usage: corvane' || { echo "chroot-test: corvane --help printed no usage" >&2; exit 1; }

# render: a dummy JACK server, jalv hosting the LV2, middle C from jack_midiseq, jack_rec
uri="$(in_chroot lv2ls | grep -i corvane | head -1)"
cat >"$dir/tmp/render.sh" <<SCRIPT
set -e
export JACK_NO_AUDIO_RESERVATION=1
jackd -n corvane-test -d dummy -r 48000 -p 512 >/tmp/jackd.log 2>&1 &
export JACK_DEFAULT_SERVER=corvane-test
sleep 3
(sleep 20 | jalv -n corvane "$uri" >/tmp/jalv.log 2>&1) &
sleep 8
jack_midiseq seq 48000 0 60 36000 >/dev/null 2>&1 &
sleep 2
jack_lsp > /tmp/ports.txt
midi_in=\$(grep -m1 '^corvane:.*[Mm][Ii][Dd][Ii]\|^corvane:.*events\|^corvane:.*in' /tmp/ports.txt || true)
jack_connect seq:out "\$midi_in"
outs=\$(grep '^corvane:.*out' /tmp/ports.txt | grep -vi midi | head -2 | tr '\n' ' ')
jack_rec -f /tmp/render.wav -d 4 \$outs
echo "ports: \$(tr '\n' ' ' </tmp/ports.txt)"
echo "midi in: \$midi_in; audio out: \$outs"
kill %3 %2 %1 2>/dev/null || true
sleep 1
SCRIPT
t4=$(date +%s)
in_chroot bash /tmp/render.sh || { cat "$dir/tmp/jalv.log" "$dir/tmp/jackd.log" >&2; exit 1; }
t5=$(date +%s)
echo "chroot-test: jalv ran Corvane for $((t5 - t4)) s; the recording:"
sox "$dir/tmp/render.wav" -n stat 2>&1 | grep -E 'Length|Maximum amplitude|RMS +amplitude'
peak="$(sox "$dir/tmp/render.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || { echo "chroot-test: the render is silent" >&2; cat "$dir/tmp/jalv.log" >&2; exit 1; }

in_chroot bash -c 'pkill jackd; pkill jalv; true' >/dev/null 2>&1 || true
rm -f "$dir/tmp/render.sh"
t6=$(date +%s)
in_chroot apt-get purge -y -q corvane >"$dir/../chroot-purge.log" 2>&1
t7=$(date +%s)
echo "chroot-test: purged in $((t7 - t6)) s"
snapshot >"$dir/../chroot-after.txt"
if ! diff "$dir/../chroot-before.txt" "$dir/../chroot-after.txt"; then
  echo "chroot-test: the chroot differs after the purge (above)" >&2
  exit 1
fi
echo "chroot-test: nothing left behind ($(wc -l <"$dir/../chroot-before.txt") paths before and after)"
