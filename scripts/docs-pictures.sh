#!/usr/bin/env bash
# The pictures of docs/ and the README, made only when asked (no test writes them): the menu, a
# set-up with placed soldiers, a fight with a magic strike, a result and the leaderboard, in
# the desktop window (1280x720) and on phone-sized windows upright (390x844) and on their side
# (844x390), each the last frame of a scripted run (same seed, simulated clock: same pictures).
# Usage: scripts/docs-pictures.sh [FOLDER]   (default docs/; needs build/battle and xvfb-run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dest=${1:-docs}
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

buy='frames 30
click btStart
frames 10
tap-cell 0 0
tap-cell 1 1
tap-cell 2 0
frames 40'
printf 'frames 40\n' > "$work/menu.txt"
printf '%s\n' "$buy" > "$work/setup.txt"
printf '%s\nclick btStartBattle\nseconds 2\nclick btMagic\nframes 25\n' "$buy" > "$work/fight.txt"
printf '%s\nclick btStartBattle\nuntil-result 240\nframes 30\n' "$buy" > "$work/result.txt"
printf 'frames 30\nclick btCup\nframes 40\n' > "$work/leaderboard.txt"

export ALSOFT_DRIVERS=null  # no sound card needed
shoot() {  # moment, picture, window size
  xvfb-run -a -s "-screen 0 1280x1280x24" build/battle --script "$work/$1.txt" --screenshot "$2" --size "$3" \
    > "$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; echo "docs-pictures: the $1 run failed" >&2; exit 1; }
}
for moment in menu setup fight result leaderboard; do
  shoot "$moment" "$dest/screen-$moment.png" 1280x720
  shoot "$moment" "$dest/phone-upright-$moment.png" 390x844
  shoot "$moment" "$dest/phone-sideways-$moment.png" 844x390
done
echo "docs-pictures: 15 pictures in $dest/"
