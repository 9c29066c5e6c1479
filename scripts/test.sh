#!/usr/bin/env bash
# Sets up and runs the whole test suite: unit and end-to-end tests, a short fuzz run,
# and one quick pass of the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
groups=(build test)
for extra in scripts/deps/test-*.txt; do
  [[ -f "$extra" ]] && groups+=("$(basename "$extra" .txt)")
done
scripts/deps.sh "${groups[@]}"
# Installed above (scripts/deps/test-save.txt): the save files' .NET peer tests must run, not skip.
export BATTLE_REQUIRE_MONO=1
scripts/build.sh -DBATTLE_BUILD_TESTS=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
for extra in scripts/test-*.sh; do
  [[ -f "$extra" ]] && bash "$extra"
done
build/battle_bench --benchmark_min_time=0.01
echo "all tests passed"
