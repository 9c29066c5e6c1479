#!/usr/bin/env bash
# The battle lab under ThreadSanitizer: engines fighting on four threads at once must share no
# mutable state, and their results must equal a one-thread run. Builds only what the check
# needs into build-tsan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTLE_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
cmake --build build-tsan -j"${BATTLE_JOBS:-3}" --target lab_thread_check
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/lab_thread_check
