#!/usr/bin/env bash
# The browser build played in Chromium as on a phone (tests/web/run.mjs): builds the page,
# starts a leaderboard server and a loopback server for the page's files, and checks the menu,
# a whole battle by touch, the saved game after a reload, the entry on the server, a second
# player, landscape, and a clean console. Screenshots go to docs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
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
build/battle-leaderboard --listen 127.0.0.1:0 --sqlite "$work/board.sqlite" >"$work/board.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on' "$work/board.log" && break; sleep 0.1; done
board_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/board.log")
[[ -n "$board_port" ]] || { echo "web: the leaderboard server did not start" >&2; cat "$work/board.log" >&2; exit 1; }
node tests/web/serve.mjs build-web "$board_port" >"$work/page.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on' "$work/page.log" && break; sleep 0.1; done
page_port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/page.log")
[[ -n "$page_port" ]] || { echo "web: the page server did not start" >&2; exit 1; }
node tests/web/run.mjs "http://127.0.0.1:$page_port" "http://127.0.0.1:$board_port" docs
