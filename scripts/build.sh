#!/usr/bin/env bash
# Configures (CMake + Ninja) into build/ and builds.
# Usage: scripts/build.sh [-DOPTION=VALUE ...] [TARGET ...]
#   -D settings configure build/ (again, when it exists); without any, an existing build/ keeps
#   its settings. Targets limit what is built (default: everything the settings turn on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
settings=()
targets=()
for a in "$@"; do
  if [[ "$a" == -D* ]]; then settings+=("$a"); else targets+=(--target "$a"); fi
done
if [[ ! -f build/build.ninja || ${#settings[@]} -gt 0 ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${settings[@]}"
fi
cmake --build build "${targets[@]}"
