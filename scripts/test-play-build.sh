#!/usr/bin/env bash
# Play build check: configures and builds the game as the play command does (tests off) in a
# private mount namespace where every file of the test-only packages (scripts/deps/test*.txt,
# less what the packages of scripts/deps/build.txt depend on) is hidden, so it fails when the
# play build needs anything that the play command does not install. Needs root (unshare -m);
# skipped, saying so, otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [[ $(id -u) -ne 0 ]] || ! command -v unshare > /dev/null; then
  echo "play build check: skipped (hiding the test packages needs root and unshare -m)"
  exit 0
fi

packages() { grep -h -v -e '^#' -e '^[[:space:]]*$' "$@" | awk '{print $1}'; }

# What play installs, with everything it depends on (alternatives and all), stays visible.
declare -A keep=()
queue=($(packages scripts/deps/build.txt))
while [[ ${#queue[@]} -gt 0 ]]; do
  p=${queue[-1]}
  unset 'queue[-1]'
  [[ -n "${keep[$p]:-}" ]] && continue
  keep[$p]=1
  deps=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$p" 2> /dev/null || true)
  for d in $(tr ',|' '\n\n' <<< "$deps" | sed -e 's/(.*)//' -e 's/:any//' | awk 'NF {print $1}'); do
    [[ -z "${keep[$d]:-}" ]] && queue+=("$d")
  done
done
hidden=()
for p in $(packages scripts/deps/test*.txt | sort -u); do
  [[ -n "${keep[$p]:-}" ]] && continue
  dpkg-query -W "$p" > /dev/null 2>&1 && hidden+=("$p")
done
echo "play build check: hiding the files of ${hidden[*]:-nothing}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upper" "$work/overlay" "$work/build"
for p in "${hidden[@]}"; do dpkg -L "$p"; done | grep '^/usr/' | sort -u > "$work/files"

# Inside the namespace /usr is an overlay whose hidden files are deleted; the machine's own
# /usr is untouched.
cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
work=$1
mount --make-rprivate /
mount -t overlay overlay -o "lowerdir=/usr,upperdir=$work/upper,workdir=$work/overlay" /usr
while read -r f; do
  if [[ -L "$f" || -f "$f" ]]; then printf '%s\0' "$f"; fi
done < "$work/files" | xargs -0 -r rm -f
cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTLE_BUILD_TESTS=OFF > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; echo "play build check: the play build does not configure with only its own packages" >&2; exit 1; }
cmake --build "$work/build" --target battle > "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; echo "play build check: the game does not build with only its own packages" >&2; exit 1; }
"$work/build/battle" --help > /dev/null
INSIDE
unshare -m bash "$work/inside.sh" "$work"
echo "play build check passed: $(grep -c '' "$work/files") files of test packages hidden"
