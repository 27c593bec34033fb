#!/bin/sh
# Fuzzes dat2hlv's converter with libFuzzer under the address and undefined-behaviour sanitizers.
# Needs clang++ (libFuzzer comes with it); the normal build does not build the fuzzer.
#
#   scripts/fuzz-dat2hlv.sh [SECONDS]     default 60 seconds
#
# FUZZ_DIR (default build-fuzz-dat2hlv at the top of the tree) receives the fuzzer and its corpus;
# the corpus is seeded with the converter's test scene, and any input that fails is written there
# as crash-* for replaying with "$FUZZ_DIR/dat2hlv_fuzz crash-...".
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir=${FUZZ_DIR:-$root/build-fuzz-dat2hlv}
mkdir -p "$dir/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" "$root/convert/convert.cpp" "$root/tests/convert/dat2hlv_fuzz.cpp" \
    -o "$dir/dat2hlv_fuzz"

cd "$dir"
# The fuzzer's own messages go to the error stream; the converter's go to memory.
exec ./dat2hlv_fuzz -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$dir/" \
    corpus "$root/tests/convert/fixtures"
