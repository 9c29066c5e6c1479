#!/usr/bin/env bash
# Times the play command on a fresh machine: a minimal Debian bookworm made with debootstrap in
# a throwaway folder, a clean clone of this repository's last commit copied in, and inside it
# `bash scripts/play.sh --help` (no display there, so play falls back to the headless game,
# which prints its options and ends: the game has started). Prints when each step of play was
# reached and the total. A one-off measurement, not part of the test command. Needs root,
# debootstrap and the network to Debian's mirror; removes the fresh machine afterwards.
# Usage: scripts/time-fresh-play.sh [--jobs N] [--mirror URL]   (N: build jobs, default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=3
mirror=http://deb.debian.org/debian
while [[ $# -gt 0 ]]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --mirror) mirror=$2; shift 2 ;;
    *) echo "usage: scripts/time-fresh-play.sh [--jobs N] [--mirror URL]" >&2; exit 2 ;;
  esac
done
if [[ $(id -u) -ne 0 ]] || ! command -v debootstrap > /dev/null; then
  echo "time-fresh-play: needs root and debootstrap (apt-get install debootstrap)" >&2
  exit 1
fi

machine=$(mktemp -d /tmp/fresh-play.XXXXXX)
cleanup() {
  for m in dev/pts dev proc sys; do
    mountpoint -q "$machine/$m" && umount -l "$machine/$m"
  done
  rm -rf --one-file-system "$machine"
}
trap cleanup EXIT

t0=$(date +%s.%N)
debootstrap --variant=minbase bookworm "$machine" "$mirror" > "$machine.debootstrap.log" 2>&1 ||
  { tail -n 20 "$machine.debootstrap.log" >&2; rm -f "$machine.debootstrap.log"; echo "time-fresh-play: debootstrap failed" >&2; exit 1; }
rm -f "$machine.debootstrap.log"
t1=$(date +%s.%N)
printf 'fresh machine: minimal bookworm made in %.0f s (%s)\n' "$(awk "BEGIN{print $t1 - $t0}")" "$(du -shx "$machine" | cut -f1)"

# The repository as a new player gets it: a clean clone of the last commit, nothing built.
git clone -q --no-local "$root" "$machine/root/game"
rm -rf "$machine/root/game/.git"
cp /etc/resolv.conf "$machine/etc/resolv.conf"
mount -t proc proc "$machine/proc"
mount -t sysfs sys "$machine/sys"
mount --bind /dev "$machine/dev"
mount --bind /dev/pts "$machine/dev/pts"

# Each line of play's output is stamped with the seconds since the command started.
chroot "$machine" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL="$jobs" /bin/bash -c '
    cd /root/game
    start=$(date +%s%N)
    stamp() { while IFS= read -r line; do printf "%7.1f s  %s\n" "$((($(date +%s%N) - start) / 1000000))e-3" "$line"; done; }
    set -o pipefail
    bash scripts/play.sh --help 2>&1 | stamp > /root/play.log
    status=$?
    end=$(date +%s%N)
    echo "play exit status $status; total $(( (end - start) / 1000000 )) ms" >> /root/play.log
    exit $status' || { cat "$machine/root/play.log" >&2; echo "time-fresh-play: the play command failed" >&2; exit 1; }

log=$machine/root/play.log
grep -m1 'installing:' "$log" | cut -c1-200
grep -E 'newly installed|Need to get|Fetched' "$log" || true
grep -m1 -E 'Setting up' "$log" || true
grep -m1 -E '^ *[0-9.]+ s  -- The CXX compiler' "$log" || true
grep -m1 -E '\[1/[0-9]+\]' "$log" || true
grep -E '\[[0-9]+/[0-9]+\] Linking CXX executable battle$' "$log" || true
grep -m1 -E 'Usage|usage|Options|OPTIONS' "$log" || true
tail -n 1 "$log"
echo "packages installed: $(chroot "$machine" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'), machine now $(du -shx "$machine" | cut -f1)"
echo "build jobs: $jobs on $(nproc) cores"
