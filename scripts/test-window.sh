#!/usr/bin/env bash
# Window test: under a virtual X server, plays four scripted moments of the game in the
# window (main menu, a set-up with placed soldiers, a fight, a result) plus the menu on a
# phone-shaped 720x1280 window, saves each last frame as PNG with
# `build/battle --script FILE --screenshot OUT.png`, checks that the pictures are not blank
# and differ from each other, measures what the pictures show (build/picture_check: soldiers'
# height and both armies in view clear of the panels, every text's contrast on its plate, other
# scripts' names in real glyphs, whole captions on a phone), checks the fifteen soldiers' figures
# drawn alone (build/figure_check: every two unit types of a race differ in outline, every two
# races of a unit type in colour, every upgrade level shows), checks what the X server shows of
# the played window, then runs the window benchmark briefly.
# Usage: scripts/test-window.sh [--docs]   (--docs also copies the pictures into docs/)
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
frames 40'
printf 'frames 40\n' > "$out/menu.txt"
printf '%s\n' "$buy" > "$out/setup.txt"
printf '%s\nclick btStartBattle\nseconds 2\nclick btMagic\nframes 25\n' "$buy" > "$out/fight.txt"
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

# What the pictures show, measured in them: each check plays the game in the window and draws
# its frames again with parts hidden (the UI, all soldiers but one, a text's characters).
for check in soldiers contrast names labels; do
  screen=1280x1280  # room for the upright phone's 390x844 window too
  [[ $check == labels ]] && screen=2560x2560  # phone screens at 3 pixels a point
  xvfb-run -a -s "-screen 0 ${screen}x24" build/picture_check $check "$out/pictures" > "$out/$check.log" 2>&1 ||
    { grep -v '^\[' "$out/$check.log" >&2; echo "window test: the $check picture check failed" >&2; exit 1; }
  grep -E '^battle at|"WIN"|"LOST"|YOU"|names:|CAVALRY|passed' "$out/$check.log" || true
done

# The figures: each of the fifteen race-and-type soldiers alone through the set-up and the fight
# camera, at 1280x720 and on an upright 390x844 phone.
xvfb-run -a -s "-screen 0 1280x1280x24" build/figure_check "$out/figures" > "$out/figures.log" 2>&1 ||
  { grep -v '^\[' "$out/figures.log" >&2; echo "window test: the figure check failed" >&2; exit 1; }
grep -E '^[0-9]+x[0-9]+ |passed' "$out/figures.log" || true

# Sound: with OpenAL writing what it plays into a WAV file, a 20-against-20 fight is heard and
# never clips; with no device at all the game says so in one line of its log and plays on
# silently.
printf 'frames 30\nclick btStart\nframes 10\ndemo Human Barbarian 20\nseconds 8\n' > "$out/sound.txt"
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$out/fight.wav" > "$out/alsoft.conf"
ALSOFT_CONF="$out/alsoft.conf" ALSOFT_DRIVERS=wave xvfb-run -a -s "-screen 0 1280x720x24" \
  build/battle --script "$out/sound.txt" --window > "$out/sound.log" 2>&1
build/sound_check "$out/fight.wav" 0.99
# The same fight with the player's sound setting off: the listener hears nothing at all.
mkdir -p "$out/muted"
printf 'sound=off\n' > "$out/muted/settings.txt"
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$out/muted.wav" > "$out/alsoft-muted.conf"
ALSOFT_CONF="$out/alsoft-muted.conf" ALSOFT_DRIVERS=wave xvfb-run -a -s "-screen 0 1280x720x24" \
  build/battle --script "$out/sound.txt" --window --data-dir "$out/muted" > "$out/muted.log" 2>&1
muted=$(build/sound_check "$out/muted.wav" 2>&1 || true)  # silence is its failure
if [[ "$muted" != *"peak 0.000" ]]; then
  echo "$muted" >&2
  echo "window test: with sound off the fight should be silent" >&2
  exit 1
fi
ALSOFT_DRIVERS=none xvfb-run -a -s "-screen 0 1280x720x24" \
  build/battle --script "$out/menu.txt" --window --verbose --data-dir "$out/silent" > "$out/silent.log" 2>&1
for log in "$out/silent.log" "$out/silent/battle.log"; do
  if [[ $(grep -c "No sound device" "$log") -ne 1 ]]; then
    cat "$log" >&2
    echo "window test: without a sound device the game should say so exactly once in $log" >&2
    exit 1
  fi
done
# Without --verbose the terminal shows no information lines; the log file still has them.
ALSOFT_DRIVERS=none xvfb-run -a -s "-screen 0 1280x720x24" \
  build/battle --script "$out/menu.txt" --window --data-dir "$out/quiet" > "$out/quiet.log" 2>&1
if grep -q "^\[info\]" "$out/quiet.log" || ! grep -q "No sound device" "$out/quiet/battle.log"; then
  echo "window test: information lines belong in the log file, not on the terminal" >&2
  exit 1
fi

# Input: the real game in the window, driven by the X server's own mouse and keyboard. A
# click on an empty spot of the menu does nothing; Escape asks whether to quit, and a click on
# the question's Yes ends the game cleanly.
cat > "$out/input.sh" <<'INPUT'
set -u
build/battle --data-dir "$1/player" > "$1/input.log" 2>&1 &
pid=$!
xdotool search --sync --name Battle > /dev/null
sleep 2
xdotool mousemove 505 445 click 1
sleep 1
kill -0 $pid 2> /dev/null || { echo "window test: a click on the menu's empty middle ended the game" >&2; exit 1; }
xdotool key Escape
# The question fades in: click its Yes until the game has gone (a slow machine takes longer).
for _ in $(seq 20); do
  sleep 0.5
  kill -0 $pid 2> /dev/null || break
  xdotool mousemove 505 445 click 1
done
sleep 0.5
if kill -0 $pid 2> /dev/null; then
  kill $pid
  echo "window test: Escape and Yes did not quit the game" >&2
  exit 1
fi
wait $pid
INPUT
ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x720x24" bash "$out/input.sh" "$out"
[[ -f "$out/player/gmd.dat" ]] || { echo "window test: the played game left no saved game" >&2; exit 1; }

# The played window on the screen: the idle menu is drawn again only where it changes and only
# that part goes up, so the X server's own copy of the screen (Xvfb -fbdir) must show the
# game's picture everywhere but the turning model, and keep changing. A copy of the screen
# can catch the server in the middle of drawing a frame, so three pairs are taken a second
# apart and one of them must show it; a window that never shows the game's frames fails all.
mkdir -p "$out/fb"
cat > "$out/live.sh" <<'LIVE'
set -u
build/battle --data-dir "$1/live" > "$1/live.log" 2>&1 &
pid=$!
xdotool search --sync --name Battle > /dev/null
sleep 3
for pair in 1 2 3; do
  cp "$1/fb/Xvfb_screen0" "$1/first-$pair.xwd"
  sleep 0.5
  cp "$1/fb/Xvfb_screen0" "$1/second-$pair.xwd"
  sleep 0.5
done
kill $pid
wait $pid 2> /dev/null || true
LIVE
ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x720x24 -fbdir $out/fb" bash "$out/live.sh" "$out"
shown=0
for pair in 1 2 3; do
  if build/screenshot_check --screen "$out/menu.png" "$out/first-$pair.xwd" "$out/second-$pair.xwd"; then
    shown=1
    break
  fi
done
[[ $shown -eq 1 ]] ||
  { echo "window test: the played window does not show the game's frames as drawn" >&2; exit 1; }

if [[ $docs -eq 1 ]]; then
  for s in menu setup fight result; do cp "$out/$s.png" "docs/screen-$s.png"; done
  cp "$out/pictures/soldiers-fight-2s-field.png" docs/check-fight-field.png
  cp "$out/pictures/names-leaderboard.png" docs/check-leaderboard-names.png
  cp "$out/pictures/labels-844x390-bar.png" docs/check-phone-captions.png
  echo "window test: pictures copied into docs/"
fi

xvfb-run -a -s "-screen 0 1280x720x24" build/window_bench --seconds 5
echo "window test passed"
