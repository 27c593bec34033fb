# Shared by the fuzz scripts (sourced, not run): runs one libFuzzer program for a bounded time on
# several processes and counts what they executed.
#
#   fuzz_run NAME BINARY SECONDS CORPUS FINDINGS [libFuzzer arguments and seed folders...]
#
# runs BINARY from the current folder in rounds of at most FUZZ_CHUNK seconds (default 60), each
# going on from the corpus grown so far, on FUZZ_WORKERS processes at once (default 1; libFuzzer's
# -jobs and -workers), which share the corpus. Each process writes its texts to fuzz-N.log in the
# current folder. Exits with the fuzzer's status on a finding (a crash, a hang, a sanitizer
# report, a leak, a run out of memory), printing that process's log; the input that failed is
# saved in FINDINGS. Otherwise prints "NAME: N executions in S s on W processes, no findings;
# corpus: C inputs".

fuzz_run() {
    local name=$1 binary=$2 seconds=$3 corpus=$4 findings=$5
    shift 5
    local workers=${FUZZ_WORKERS:-1} chunk=${FUZZ_CHUNK:-60}
    local left=$seconds executions=0 status log count
    mkdir -p "$corpus" "$findings"
    while ((left > 0)); do
        local round=$((left < chunk ? left : chunk))
        left=$((left - round))
        rm -f fuzz-*.log
        status=0
        "$binary" -jobs="$workers" -workers="$workers" -max_total_time="$round" \
            -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$@" \
            >/dev/null 2>&1 || status=$?
        for log in fuzz-*.log; do
            [[ -f $log ]] || continue
            count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
            executions=$((executions + ${count:-0}))
        done
        if ((status != 0)); then
            for log in fuzz-*.log; do
                if grep -qE '^(==[0-9]+==ERROR|SUMMARY|.*deadly signal|.*-timeout|.*out-of-memory)' \
                    "$log"; then
                    tail -60 "$log" >&2
                fi
            done
            echo "$name: finding saved under $findings/ after $executions executions" \
                "(the round that found it not counted)" >&2
            return "$status"
        fi
    done
    echo "$name: $executions executions in $seconds s on $workers processes, no findings;" \
        "corpus: $(find "$corpus" -type f | wc -l) inputs"
}
