#!/usr/bin/env bash
# Window test: under a virtual X server, plays four scripted moments of the game in the
# window (main menu, a set-up with placed soldiers, a fight, a result) plus the menu on a
# phone-shaped 720x1280 window, saves each last frame as PNG with
# `build/battle --script FILE --screenshot OUT.png`, checks that the pictures are not blank
# and differ from each other, then runs the window benchmark briefly.
# Usage: scripts/test-window.sh [--docs]   (--docs also copies the four pictures into docs/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
docs=0
[[ "${1:-}" == "--docs" ]] && docs=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The moments, each a script from a fresh start (same seed, simulated clock: same pictures).
buy='frames 30
click btStart
frames 10
tap-cell 0 0
tap-cell 1 1
tap-cell 2 0
tap-cell 3 2
tap-cell 1 3
frames 40'
printf 'frames 40\n' > "$out/menu.txt"
printf '%s\n' "$buy" > "$out/setup.txt"
printf '%s\nclick btStartBattle\nseconds 4\n' "$buy" > "$out/fight.txt"
printf '%s\nclick btStartBattle\nuntil-result 240\nframes 30\n' "$buy" > "$out/result.txt"

# No sound card on a test machine: OpenAL's null driver still takes the sounds.
export ALSOFT_DRIVERS=null
shoot() {  # name, screen, extra options
  local name=$1 screen=$2
  shift 2
  xvfb-run -a -s "-screen 0 ${screen}x24" build/battle --script "$out/$name.txt" --screenshot "$out/$name.png" "$@" \
    > "$out/$name.log" 2>&1 || { cat "$out/$name.log" >&2; echo "window test: the $name run failed" >&2; exit 1; }
}
shoot menu 1280x720
shoot setup 1280x720
shoot fight 1280x720
shoot result 1280x720
cp "$out/menu.txt" "$out/phone.txt"
shoot phone 1280x1280 --size 720x1280
build/screenshot_check "$out/menu.png" "$out/setup.png" "$out/fight.png" "$out/result.png" "$out/phone.png"

# The sound line is said once, and only when there is no device.
if grep -c "No sound device" "$out/menu.log" | grep -qv '^0$'; then
  echo "window test: a sound device was there, yet the game said there was none" >&2
  exit 1
fi

if [[ $docs -eq 1 ]]; then
  for s in menu setup fight result; do cp "$out/$s.png" "docs/screen-$s.png"; done
  echo "window test: pictures copied into docs/"
fi

xvfb-run -a -s "-screen 0 1280x720x24" build/window_bench --seconds 5
echo "window test passed"
