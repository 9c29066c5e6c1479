#!/usr/bin/env bash
# Builds the game for the browser into build-web/: our page (index.html, app.js, the web app
# manifest with its icons, the offline service worker) and Emscripten's battle.js, battle.wasm
# and battle.data (the bundled font). Serve the folder over http and open index.html.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh" web
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # acorn, for Emscripten's optimised output
obj=build-web-obj
if [[ ! -f "$obj/build.ninja" ]]; then
  emcmake cmake -S . -B "$obj" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel "$@" >/dev/null
fi
cmake --build "$obj"
out=build-web
mkdir -p "$out/icons"
cp "$obj/battle.js" "$obj/battle.wasm" "$obj/battle.data" "$out/"
page=src/backends/web/page
cp "$page/index.html" "$page/app.js" "$page/manifest.webmanifest" "$out/"
# The home-screen icons, drawn by a small host program.
if [[ ! -x "$obj/make_icons" || src/backends/web/tools/make_icons.cpp -nt "$obj/make_icons" ]]; then
  g++ -O1 -std=c++20 -o "$obj/make_icons" src/backends/web/tools/make_icons.cpp
fi
"$obj/make_icons" "$out/icons"
# The service worker names its cache after the build, so a new build replaces the old files.
version=$(cat "$out"/battle.js "$out"/battle.wasm "$out"/battle.data "$out"/index.html "$out"/app.js | sha256sum | cut -c1-16)
sed "s/@BUILD@/$version/" "$page/sw.js" >"$out/sw.js"
echo "build-web: the page is in $out/ (build $version)"
