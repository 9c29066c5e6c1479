#!/usr/bin/env bash
# The battle lab beyond the unit tests:
# 1. under ThreadSanitizer: engines fighting on four threads at once must share no mutable
#    state, and their results must equal a one-thread run (builds only what the check needs
#    into build-tsan/);
# 2. its HTML report opened in Chromium with the network blocked (tests/lab/report.mjs): no
#    console error, no request leaving the page, a heatmap cell per match-up with its win rate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# BATTLE_JOBS sets how many compile jobs the thread-check build runs (all cores by default).
jobs="${BATTLE_JOBS:-$(nproc)}"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTLE_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF > /dev/null
cmake --build build-tsan -j"$jobs" --target lab_thread_check
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/lab_thread_check

scripts/deps.sh test-lab
if ! command -v npm >/dev/null; then
  sudo_=""; [[ $(id -u) -ne 0 ]] && sudo_="sudo"
  $sudo_ apt-get install -y -q --no-install-recommends npm
fi
[[ -x build/battle-lab ]] || { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null &&
  cmake --build build -j"$jobs" --target battle-lab; }
[[ -d tests/web/node_modules/playwright-core ]] || (cd tests/web && npm ci --no-audit --no-fund --silent)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/battle-lab matrix --by type --race-a WoodElf --race-b Barbarian --gold 450 --seeds 0..7 --max-seconds 120 \
  --html "$work/type.html" --json "$work/type.json" > /dev/null
node tests/lab/report.mjs "$work/type.html" "$work/type.json"
build/battle-lab matrix --by race --army Spear,Archer --seeds 0..5 --max-seconds 120 \
  --html "$work/race.html" --json "$work/race.json" > /dev/null
node tests/lab/report.mjs "$work/race.html" "$work/race.json"
echo "lab: thread check and report in the browser passed"
