#!/usr/bin/env bash
# Short fuzz run of the save-file reader: builds the libFuzzer target with clang (address and
# undefined-behaviour checks) into build-fuzz/ and runs it from the seed files in
# tests/fuzz/corpus/. A crash, a hang, a leak or a runaway allocation fails the test command
# and leaves the input in build-fuzz/ (add it to tests/platform/storage/nrbf_test.cpp as a damaged stream).
# FUZZ_SECONDS sets the length of the run (default 25).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build-fuzz
exe="$out/nrbf_fuzz"
sources=(tests/fuzz/nrbf_fuzz.cc src/platform/storage/nrbf.cpp src/platform/storage/nrbf_writer.cpp
         src/save/save_codec.cpp src/save/game_data.cpp)
mkdir -p "$out/corpus"
if [[ ! -x "$exe" ]] || [[ -n "$(find "${sources[@]}" src/platform/storage/nrbf*.h src/save/*.h -newer "$exe")" ]]; then
  echo "fuzz: building $exe"
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc "${sources[@]}" -o "$exe"
fi
# The working corpus grows in build-fuzz/; the seeds in the repository stay as they are.
cp tests/fuzz/corpus/* "$out/corpus/"
"$exe" -max_total_time="${FUZZ_SECONDS:-25}" -timeout=5 -rss_limit_mb=1024 -max_len=16384 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log" || {
  tail -n 60 "$out/fuzz.log"
  echo "fuzz: the save-file reader failed; the input is in $out/"
  exit 1
}
grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$out/fuzz.log" || true
echo "fuzz: no failures"
