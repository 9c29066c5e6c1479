#!/usr/bin/env bash
# Figures of the browser build in headless Chromium (tests/web/bench.mjs): download size,
# time to the first menu frame, the game's work per frame in a played 20-against-20 fight with magic
# strikes at 390x844 and 1280x720, with the CPU throttled 4x and without.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh test-web
bash scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
log=$(mktemp)
node tests/web/serve.mjs build-web 9 >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q '^listening on' "$log" && break; sleep 0.1; done
port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$log")
node tests/web/bench.mjs "http://127.0.0.1:$port" build-web
