#!/usr/bin/env bash
# Fuzzes resuming an aborted trace with libFuzzer under the address and undefined-behaviour
# sanitizers, for a bounded time. Usage: scripts/fuzz-resume.sh [seconds] (default 60).
#
# The target (tests/driver/resume_fuzz.cpp) takes each input as the output file of an aborted
# trace, in the format its first byte chooses (Targa, dump, raw planes or PNG), and resumes it
# through the run sequence on a small
# scene. Besides crashes and sanitizer reports, a file refused but changed, or a file resumed that
# does not end a whole picture of the size its header gives, is a finding. It starts from the
# files in tests/driver/resume_fuzz_corpus/, which stay as they are; the corpus it grows, the
# binary and any findings go to FUZZ_DIR (default build-fuzz-resume/). Exits non-zero on a finding,
# with the input saved under FUZZ_DIR/findings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${FUZZ_DIR:-$root/build-fuzz-resume}
seeds=$root/tests/driver/resume_fuzz_corpus
mkdir -p "$work/corpus" "$work/findings" "$work/run"
work=$(cd "$work" && pwd)

# Everything the program is made of but its main, with the screen modelled and no window.
sources=()
for dir in base textures trace shapes scene imagefiles display driver; do
    for source in "$root/$dir"/*.cpp; do
        case $source in
            "$root/driver/main.cpp" | "$root/display/sdl_window.cpp") ;;
            *) sources+=("$source") ;;
        esac
    done
done

clang++ -std=c++17 -g -O1 -pthread -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$root" "${sources[@]}" "$root/tests/driver/resume_fuzz.cpp" \
    -lpng -lz -o "$work/fuzz_resume"

# The files resumed are written in the run's working directory.
cd "$work/run"
left=$seconds
while ((left > 0)); do
    chunk=$((left < 60 ? left : 60))
    left=$((left - chunk))
    status=0
    "$work/fuzz_resume" -max_total_time="$chunk" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/findings/" \
        "$work/corpus" "$seeds" ||
        status=$?
    if ((status != 0)); then
        echo "Finding saved under $work/findings/" >&2
        exit "$status"
    fi
done
echo "No findings in $seconds s; corpus: $(find "$work/corpus" -type f | wc -l) inputs"
