#!/usr/bin/env bash
# Short fuzz runs of the two readers of outside input: the save-file reader, and the leaderboard
# client's reading of a server's answers. Each libFuzzer target is built with clang (address
# and undefined-behaviour checks) into build-fuzz/ and run from its seed files
# (tests/fuzz/corpus/, tests/fuzz/answer_corpus/). A crash, a hang, a leak or a runaway
# allocation fails the test command and leaves the input in build-fuzz/ (add it to
# tests/platform/storage/nrbf_test.cpp as a damaged stream, or tests/platform/services/database_test.cpp as
# a hostile answer). FUZZ_SECONDS sets the length of the save reader's run (default 25),
# FUZZ_ANSWER_SECONDS the answer reader's (default 15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-fuzz
mkdir -p "$out"

# fuzz NAME SECONDS SEEDS SOURCES... : builds build-fuzz/NAME when a source is newer, then runs it.
fuzz() {
  local name=$1 seconds=$2 seeds=$3
  shift 3
  local exe="$out/$name"
  if [[ ! -x "$exe" ]] || [[ -n "$(find "$@" src/platform/*/*.h src/save/*.h -newer "$exe")" ]]; then
    echo "fuzz: building $exe"
    clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -Isrc "$@" -o "$exe"
  fi
  # The working corpus grows in build-fuzz/; the seeds in the repository stay as they are.
  mkdir -p "$out/$name.corpus"
  cp "$seeds"/* "$out/$name.corpus/"
  "$exe" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=16384 \
    -artifact_prefix="$out/$name-" -print_final_stats=1 "$out/$name.corpus" 2>"$out/$name.log" || {
    tail -n 60 "$out/$name.log"
    echo "fuzz: $name failed; the input is in $out/"
    exit 1
  }
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$out/$name.log" || true
}

fuzz nrbf_fuzz "${FUZZ_SECONDS:-25}" tests/fuzz/corpus \
  tests/fuzz/nrbf_fuzz.cc src/platform/storage/nrbf.cpp src/platform/storage/nrbf_writer.cpp src/save/save_codec.cpp src/save/game_data.cpp
fuzz db_answer_fuzz "${FUZZ_ANSWER_SECONDS:-15}" tests/fuzz/answer_corpus \
  tests/fuzz/db_answer_fuzz.cc src/platform/services/database_json.cpp
echo "fuzz: no failures"
