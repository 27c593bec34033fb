#!/usr/bin/env bash
# Fuzzes resuming an aborted trace with libFuzzer under the address and undefined-behaviour
# sanitizers, for a bounded time. Usage: scripts/fuzz-resume.sh [seconds] (default 60).
#
# The target (tests/driver/resume_fuzz.cpp) takes each input as the output file of an aborted
# trace, in the format its first byte chooses (Targa, dump, raw planes or PNG), and resumes it
# through the run sequence on a small scene. Besides crashes and sanitizer reports, a file refused
# but changed, or a file resumed that does not end a whole picture of the size its header gives,
# is a finding. It starts from the
# files in tests/driver/resume_fuzz_corpus/, which stay as they are. The binary is built by
# scripts/fuzz-build; the corpus it grows and any findings go to FUZZ_DIR (default
# build-fuzz-resume/), on FUZZ_WORKERS processes at once (default 1), each resuming its files in a
# folder of its own. Exits non-zero on a finding, with the input saved under FUZZ_DIR/findings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${FUZZ_DIR:-$root/build-fuzz-resume}
seeds=$root/tests/driver/resume_fuzz_corpus
mkdir -p "$work/corpus" "$work/findings" "$work/run"
work=$(cd "$work" && pwd)

"$root/scripts/fuzz-build" fuzz_resume
. "$root/scripts/fuzz-common.sh"

# Each process resumes its files in a folder of its own inside the run's working directory.
cd "$work/run"
fuzz_run resume "${FUZZ_BUILD:-$root/build-fuzz}/fuzz/fuzz_resume" "$seconds" "$work/corpus" \
    "$work/findings" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -close_fd_mask=3 "$seeds"
