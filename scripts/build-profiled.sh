#!/usr/bin/env bash
# Builds the fight's code guided by a profile into build-profiled/ (Release): first with
# counters, then a training run of the battle lab's fights (every unit type against every
# other, mixed armies of every race against every race, and two match-ups of armies of 80 and
# 120 a side, a few seeds each), then again from the counts. The fights give the same bits as
# in any other build; they run faster.
# Usage: scripts/build-profiled.sh [-DOPTION=VALUE ...] [TARGET ...]
#   Targets default to the lab (build-profiled/battle-lab); with -DBATTLE_BUILD_TESTS=ON the
#   benchmarks and tests can be built too. Needs GCC and the packages scripts/deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-profiled
settings=()
targets=()
for a in "$@"; do
  if [[ "$a" == -D* ]]; then settings+=("$a"); else targets+=(--target "$a"); fi
done
[[ ${#targets[@]} -eq 0 ]] && targets=(--target battle-lab)
profile="$root/$out/profile"

# The counts of an earlier training belong to the code as it was then: always train afresh.
rm -rf "$profile"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBATTLE_PROFILE=generate \
  "-DBATTLE_PROFILE_DIR=$profile" "${settings[@]}" > /dev/null
cmake --build "$out" --target battle-lab

echo "build-profiled: training on the lab's fights"
lab="$out/battle-lab"
for pair in Human:Barbarian WoodElf:Human Barbarian:WoodElf; do
  "$lab" matrix --by type --race-a "${pair%%:*}" --race-b "${pair##*:}" --gold 3000 --seeds 1..3 \
    --threads 0 > /dev/null
done
"$lab" matrix --by race --army 'Spear*3,Sword*3,Archer*3,Wizard*2,Cavalry*2' --seeds 1..4 --threads 0 \
  > /dev/null
# Armies beyond the grid, whose searches and moves take the ground grid's ways.
"$lab" match Barbarian:Spear*40,Sword*30,Archer*30,Wizard*10,Cavalry*10 \
  Human:Spear*30,Sword*40,Archer*30,Wizard*10,Cavalry*10 --seeds 1..2 --threads 0 > /dev/null
"$lab" match WoodElf:Spear*20,Sword*20,Archer*20,Wizard*10,Cavalry*10 \
  Barbarian:Spear*30,Sword*20,Archer*20,Cavalry*10 --seeds 1..2 --threads 0 > /dev/null
if ! compgen -G "$profile/*.gcda" > /dev/null; then
  echo "build-profiled: the training run left no counts in $profile" >&2
  exit 1
fi

cmake -S . -B "$out" -DBATTLE_PROFILE=use > /dev/null
cmake --build "$out" "${targets[@]}"
