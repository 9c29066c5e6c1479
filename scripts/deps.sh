#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/<group>.txt, only those missing.
# Usage: scripts/deps.sh build [test ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=()
for group in "$@"; do
  while read -r pkg _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      want+=("$pkg")
    fi
  done < "$here/deps/$group.txt"
done
[[ ${#want[@]} -eq 0 ]] && exit 0
echo "installing: ${want[*]}"
sudo_=""
[[ $(id -u) -ne 0 ]] && sudo_="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_ apt-get update -q || true
$sudo_ apt-get install -y -q --no-install-recommends "${want[@]}"
