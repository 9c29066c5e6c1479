#!/usr/bin/env bash
# Sets up and runs the whole test suite: unit and end-to-end tests, a short fuzz run,
# and one quick pass of the benchmarks (from the profile-guided build, scripts/build-profiled.sh).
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
# The benchmarks' quick pass, from the profile-guided build of the fight's code: the build
# the speed figures are taken with. Its unit and end-to-end tests run first (the recorded
# fights must end bit for bit as in the plain build; the other store's tests are not built).
scripts/build-profiled.sh -DBATTLE_BUILD_TESTS=ON battle battle-lab battle_tests battle_bench
ctest --test-dir build-profiled --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$'
build-profiled/battle_bench --benchmark_min_time=0.01
echo "all tests passed"
