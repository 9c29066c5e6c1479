#!/usr/bin/env bash
# Builds the game for the browser into build-web/: our page (index.html, app.js, the web app
# manifest with its icons, the offline service worker) and Emscripten's battle.js, battle.wasm
# and battle.data (the bundled font). Serve the folder over http and open index.html.
#
# The game's files carry a hash of their content in their names (battle.<hash>.wasm), so that
# a server may let browsers keep them for good; index.html, sw.js, the manifest and the icons
# keep their names and are checked again by their validator. Every file worth it also lies
# beside itself compressed (NAME.br, NAME.gz) for a server to send as it is.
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
rm -rf "$out"
mkdir -p "$out/icons"
page=src/backends/web/page
# NAME.EXT -> NAME.<16 hex digits of its content's hash>.EXT, copied into $out; prints the new name.
hashed() {
  local src=$1 base ext h
  base=$(basename "$src")
  ext=${base##*.}
  h=$(sha256sum "$src" | cut -c1-16)
  cp "$src" "$out/${base%.*}.$h.$ext"
  echo "${base%.*}.$h.$ext"
}
wasm=$(hashed "$obj/battle.wasm")
data=$(hashed "$obj/battle.data")
js=$(hashed "$obj/battle.js")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed -e "s/@BATTLE_WASM@/$wasm/" -e "s/@BATTLE_DATA@/$data/" "$page/app.js" >"$tmp/app.js"
app=$(hashed "$tmp/app.js")
sed -e "s/@APP_JS@/$app/" -e "s/@BATTLE_JS@/$js/" "$page/index.html" >"$out/index.html"
cp "$page/manifest.webmanifest" "$out/"
# The home-screen icons, drawn by a small host program.
if [[ ! -x "$obj/make_icons" || src/backends/web/tools/make_icons.cpp -nt "$obj/make_icons" ]]; then
  g++ -O1 -std=c++20 -o "$obj/make_icons" src/backends/web/tools/make_icons.cpp
fi
"$obj/make_icons" "$out/icons"
# The service worker names its cache after the build and lists the build's files, so a new
# build fills a new cache with only what changed and drops the old one.
version=$(cat "$out/index.html" "$out/$app" "$out/$js" "$out/$wasm" "$out/$data" | sha256sum | cut -c1-16)
files="'./', './index.html', './$app', './$js', './$wasm', './$data', './manifest.webmanifest', './icons/icon-192.png', './icons/icon-512.png'"
sed -e "s/@BUILD@/$version/" -e "s#@FILES@#$files#" "$page/sw.js" >"$out/sw.js"
# Precompressed copies, made once here rather than at every request: Brotli at its best
# setting and gzip (zopfli's smaller gzip when it is installed). Pictures are compressed already.
for f in "$out"/*.html "$out"/*.js "$out"/*.wasm "$out"/*.data "$out"/*.webmanifest; do
  brotli -f -q 11 -o "$f.br" "$f"
  if command -v zopfli >/dev/null; then zopfli --i5 -c "$f" >"$f.gz"; else gzip -9 -n -c "$f" >"$f.gz"; fi
  touch -r "$f" "$f.br" "$f.gz"
done
echo "build-web: the page is in $out/ (build $version)"
