#!/usr/bin/env bash
# The browser build played in Chromium as on a phone (tests/web/run.mjs): builds the page,
# starts the leaderboard server serving the page beside the board, and checks the menu,
# a whole battle by touch, finger-sized tap targets either way up, the saved game after a
# reload, the entry and the typed name on the server, a second player, sharing, links, quitting,
# sound on the first tap, the board kept in the browser on plain static hosting, an offline
# start, and a clean console. The screenshots are taken in a scratch folder and thrown away.
# Usage: scripts/test-web.sh [--docs]   (--docs also copies the screenshots into docs/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
docs=0
[[ "${1:-}" == "--docs" ]] && docs=1
scripts/deps.sh test-web
if ! command -v npm >/dev/null; then
  sudo_=""; [[ $(id -u) -ne 0 ]] && sudo_="sudo"
  $sudo_ apt-get install -y -q --no-install-recommends npm
fi
bash scripts/build-web.sh
[[ -x build/battle-leaderboard ]] || scripts/build.sh
(cd tests/web && npm ci --no-audit --no-fund --silent)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# One server on one loopback port hosts the page and its leaderboard.
build/battle-leaderboard --listen 127.0.0.1:0 --sqlite "$work/board.sqlite" --web build-web >"$work/board.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on' "$work/board.log" && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/board.log")
[[ -n "$port" ]] || { echo "web: the leaderboard server did not start" >&2; cat "$work/board.log" >&2; exit 1; }
mkdir -p "$work/shots"
node tests/web/run.mjs "http://127.0.0.1:$port" "http://127.0.0.1:$port" "$work/shots" build-web
if [[ $docs -eq 1 ]]; then
  cp "$work"/shots/*.png docs/
  echo "web: screenshots copied into docs/"
fi
