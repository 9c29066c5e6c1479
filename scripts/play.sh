#!/usr/bin/env bash
# Sets up and plays the game in its window. Without a display (no X server to talk to) it
# says so and plays the headless demo battle instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build
# Only the game: a fresh build/ is configured without the tests, whose packages play does not
# install; an existing one keeps its settings.
if [[ -f "$root/build/build.ninja" ]]; then
  "$root/scripts/build.sh" battle
else
  "$root/scripts/build.sh" -DBATTLE_BUILD_TESTS=OFF battle
fi
if [[ -z "${DISPLAY:-}" ]]; then
  echo "play: no display (DISPLAY is not set), so no window: playing the headless demo battle instead" >&2
  exec "$root/build/battle" --demo "$@"
fi
status=0
"$root/build/battle" "$@" || status=$?
if [[ $status -eq 1 ]]; then
  echo "play: the window could not be opened on display '$DISPLAY': playing the headless demo battle instead" >&2
  exec "$root/build/battle" --demo "$@"
fi
exit "$status"
