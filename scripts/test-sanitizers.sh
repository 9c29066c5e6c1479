#!/usr/bin/env bash
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/, so that reading freed memory, overflows and undefined behaviour fail the test
# command instead of passing by luck. The benchmarks and the window's tools are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-asan
if [[ ! -f "$out/build.ninja" ]]; then
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$out" --target battle battle_tests battle_tests_amazon
# Leaks of the run time at exit (curl, fontconfig) are not the game's: only memory errors fail.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$out" --output-on-failure -j"$(nproc)"
echo "sanitizers: no failures"
