#!/usr/bin/env bash
# Replays of fights played in the window on the real clock: under a virtual X server each case
# plays a fight through the game's buttons at the real time's pace (`--real-clock`: the frames
# as long as the real time between them), takes its battle code, replays it headless and checks
# the same result, the same survivors with the same energies at the frame the fight was decided,
# and the same code again (the same frame lengths and actions). Then one code is watched in the
# window (`--replay CODE`), which must show the fight at the real time's pace.
# Usage: scripts/test-replay-window.sh   (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export ALSOFT_DRIVERS=null

buy='frames 10
click btStart
frames 5
tap-cell 0 4
tap-cell 2 4
tap-cell 1 3
click btStartBattle'
# name, menu presses before the start, what the player does in the fight
cases=(
  "human_strike_and_offer||seconds 2;click btMagic;seconds 1;click btVideoPanel;seconds 1;click btVideoClose"
  "woodelf_frost|click btNext|seconds 1.5;click btMagic;seconds 6;click btMagic"
  "rewarded_soldier|click btNext|seconds 1;click btVideoPanel;seconds 0.5;click btVideo"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name menu fight <<< "$entry"
  {
    echo "frames 5"
    [[ -n $menu ]] && echo "$menu"
    echo "$buy"
    tr ';' '\n' <<< "$fight"
    echo "until-decided 180"
    echo "dump"
    echo "until-result 10"
    echo "dump"
  } > "$out/$name.txt"
  xvfb-run -a -s "-screen 0 1280x720x24" build/battle --script "$out/$name.txt" --real-clock \
    > "$out/$name.json" 2> "$out/$name.log" || { cat "$out/$name.log" >&2; echo "replay window test: $name failed" >&2; exit 1; }
  code=$(python3 -c 'import json,sys; print([json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")][1]["battleCode"])' "$out/$name.json")
  build/battle --headless --replay "$code" > "$out/$name.replay.json" 2> "$out/$name.replay.log"
  python3 - "$out/$name.json" "$out/$name.replay.json" "$name" <<'PY'
import json, sys
played = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
replay = json.load(open(sys.argv[2]))
name = sys.argv[3]
decided, result = played
code = result["battleCode"]
assert code.startswith("B2-"), f"{name}: no code of the fight as played: {code}"
word = {"Win": "WIN", "Lost": "LOST"}[result["gameState"]]
assert replay["result"] == word, f"{name}: played {word}, replayed {replay['result']}"
side = lambda units: [(u["race"], u["type"], u["energy"], u["position"]) for u in units]
assert side(replay["survivors"]) == side(decided["roster"]), f"{name}: other survivors\n{decided['roster']}\n{replay['survivors']}"
assert replay["battleCode"] == code, f"{name}: the replay left another code"
assert replay["frameLengths"]["runs"] > 1, f"{name}: the real clock's frames all had one length"
print(f"{name}: {word}, {replay['frames']} frames, {replay['seconds']:.2f} s, "
      f"{len(replay['eventsApplied'])} actions replayed, code of {len(code)} characters")
PY
done

# Watched in the window: the fight takes as long to show as it lasted (today's frame cap, no
# faster), and the replay says when it is over.
code=$(build/battle --headless --replay "$code" | python3 -c 'import json,sys; print(json.load(sys.stdin)["battleCode"])')
xvfb-run -a -s "-screen 0 1280x720x24" sh -c "timeout 40 build/battle --replay '$code' --verbose > '$out/watch.log' 2>&1; true"
python3 - "$out/watch.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"Replay over after (\d+) frames: ([\d.]+) s of the fight shown in ([\d.]+) s", text)
assert m, "the watched replay never ended:\n" + text[-2000:]
fight, shown = float(m.group(2)), float(m.group(3))
assert shown >= 0.9 * fight, f"a fight of {fight:.1f} s shown in {shown:.1f} s: faster than real time"
assert shown <= 1.5 * fight + 2, f"a fight of {fight:.1f} s shown in {shown:.1f} s: far slower than real time"
print(f"watched: {fight:.1f} s of the fight shown in {shown:.1f} s")
PY
echo "replay window test passed"
