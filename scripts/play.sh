#!/usr/bin/env bash
# Sets up and plays the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build
"$root/scripts/build.sh"
exec "$root/build/battle" "$@"
