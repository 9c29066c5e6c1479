#!/usr/bin/env bash
# Checks that the engine layer and the game compile with Emscripten's C++ library, so the
# browser build needs no rewrite. The window, the desktop-only stores (SQLite, curl) and the
# server are not part of the browser build and are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/nlohmann "$inc/nlohmann"  # header-only; nothing else of the host's headers
ln -s /usr/include/CLI "$inc/CLI"  # the command line's parser, header-only too
mapfile -t files < <(ls src/platform/*/*.cpp src/backends/headless/*.cpp src/combat/*.cpp src/battle/*.cpp src/menus/*.cpp src/save/*.cpp \
  src/leaderboard/*.cpp src/ads/*.cpp src/effects/*.cpp src/content/*.cpp src/app/*.cpp |
  grep -v -E 'database_sqlite|database_remote|_main\.cpp$')
export inc
if ! printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'em++ -std=c++20 -fsyntax-only -Wno-deprecated-experimental-coroutine -Isrc -I"$inc" "{}" ||
     { echo "wasm: {} does not compile for the browser" >&2; exit 1; }'; then
  exit 1
fi
echo "wasm: ${#files[@]} files compile with Emscripten's C++ library"
