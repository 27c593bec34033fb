#!/usr/bin/env bash
# Fuzzes dat2hlv's converter with libFuzzer under the address and undefined-behaviour sanitizers.
# Needs clang++ (libFuzzer comes with it); the normal build does not build the fuzzer.
#
#   scripts/fuzz-dat2hlv.sh [SECONDS]     default 60 seconds; FUZZ_WORKERS processes at once
#
# The fuzzer is built by scripts/fuzz-build; FUZZ_DIR (default build-fuzz-dat2hlv at the top of
# the tree) receives its corpus, seeded with the converter's test scene, and any input that fails
# is written there under findings/ for replaying with "build-fuzz/fuzz/fuzz_dat2hlv FILE".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir=${FUZZ_DIR:-$root/build-fuzz-dat2hlv}
mkdir -p "$dir/run"
dir=$(cd "$dir" && pwd)
"$root/scripts/fuzz-build" fuzz_dat2hlv
. "$root/scripts/fuzz-common.sh"

cd "$dir/run"
# The fuzzer's own messages go to the error stream; the converter's go to memory.
fuzz_run dat2hlv "${FUZZ_BUILD:-$root/build-fuzz}/fuzz/fuzz_dat2hlv" "$seconds" "$dir/corpus" \
    "$dir/findings" -max_len=4096 "$root/tests/convert/fixtures"
