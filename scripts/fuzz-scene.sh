#!/usr/bin/env bash
# Fuzzes the reading of scene files with libFuzzer under the address and undefined-behaviour
# sanitizers, for a bounded time. Usage: scripts/fuzz-scene.sh [seconds] (default 60).
#
# The target reads the tokens of each input to its end, or parses the whole scene once
# scene/parser.h exists (FUZZ_TOKENIZER_ONLY=1 keeps to the tokens), and renders a scene that
# parses as an 8 x 6 picture once the line renderer exists (FUZZ_PARSER_ONLY=1 keeps to the
# parse). It starts from the scenes in tests/scene/fuzz_corpus/, which stay as they are, and from
# scenes nested to the parser's limit and beyond, made here (inputs of up to 256 KB, enough for
# tens of thousands of levels); the corpus it grows, the binary and any findings go to FUZZ_DIR
# (default build-fuzz/). The run's working directory holds the corpus's include files (*.inc), so
# INCLUDE directives find something. Exits non-zero on a finding: a crash, a hang, a sanitizer
# report, or a run out of memory, with the input saved under FUZZ_DIR/findings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${FUZZ_DIR:-$root/build-fuzz}
seeds=$root/tests/scene/fuzz_corpus
mkdir -p "$work/corpus" "$work/findings" "$work/run" "$work/deep"
work=$(cd "$work" && pwd)

sources=("$root/scene/tokenizer.cpp" "$root/scene/keywords.cpp" "$root"/base/*.cpp)
defines=()
if [[ -f $root/scene/parser.h && ${FUZZ_TOKENIZER_ONLY:-0} != 1 ]]; then
    echo "Fuzzing the parser and the tokenizer"
    # Everything the scene library links, except the sources already listed.
    for dir in scene shapes trace textures imagefiles; do
        for source in "$root/$dir"/*.cpp; do
            case $source in
                "$root/scene/tokenizer.cpp" | "$root/scene/keywords.cpp") ;;
                *) sources+=("$source") ;;
            esac
        done
    done
    defines+=(-DHALVO_FUZZ_PARSER)
    if [[ -f $root/driver/line_renderer.h && ${FUZZ_PARSER_ONLY:-0} != 1 ]]; then
        echo "... and rendering what parses"
        sources+=("$root/driver/line_renderer.cpp" "$root/driver/line_pool.cpp")
        defines+=(-DHALVO_FUZZ_RENDER -pthread)
    fi
else
    echo "Fuzzing the tokenizer"
fi

# A dictionary of every keyword, so that mutations reach the grammar quickly.
grep -o '{[A-Z_0-9]*_TOKEN, "[A-Z_0-9]*"}' "$root/scene/keywords.cpp" |
    sed 's/.*, \("[A-Z_0-9]*"\)}/\1/' > "$work/keywords.dict"
printf '"INCLUDE \\"part.inc\\""\n"CASE_SENSITIVE_NO"\n"CASE_SENSITIVE_YES"\n"/*"\n"*/"\n"//"\n' \
    >> "$work/keywords.dict"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "${defines[@]}" "${sources[@]}" "$root/tests/scene/fuzz_scene.cpp" \
    -lpng -lz -o "$work/fuzz_scene"

# Nesting at the limit and far past it: the text of `count` repeats of a word.
repeat() { printf -- "$1%.0s" $(seq "$2"); }
ball='SPHERE <0 0 0> 1 END_SPHERE '
{ printf 'OBJECT '; repeat 'UNION ' 3998; printf '%s' "$ball"; repeat 'END_UNION ' 3998
  printf 'END_OBJECT\n'; } > "$work/deep/unions_at_limit.dat"
{ printf 'OBJECT '; repeat 'UNION ' 50000; } > "$work/deep/unions_unclosed.dat"
{ repeat 'COMPOSITE ' 3998; printf 'OBJECT %sEND_OBJECT ' "$ball"; repeat 'END_COMPOSITE ' 3998
  printf '\n'; } > "$work/deep/composites_at_limit.dat"
{ printf 'OBJECT %sTEXTURE ' "$ball"; repeat 'CHECKER_TEXTURE TEXTURE ' 3998; printf 'COLOUR RED 1 '
  repeat 'END_TEXTURE TILE2 END_CHECKER_TEXTURE ' 3998; printf 'END_TEXTURE END_OBJECT\n'
} > "$work/deep/tiles_at_limit.dat"
{ printf 'OBJECT %sTEXTURE ' "$ball"; repeat 'CHECKER_TEXTURE TEXTURE ' 10000; } \
    > "$work/deep/tiles_unclosed.dat"

cp "$seeds"/*.inc "$work/run/"
cd "$work/run"
# Standard output and the error stream of the program are closed (-close_fd_mask=3): every run
# writes a line feed at the end of its scene and the messages of its errors. libFuzzer and the
# sanitizers keep reporting on the error stream.
# The time is spent in runs of at most a minute, each going on from the corpus grown so far.
left=$seconds
while ((left > 0)); do
    chunk=$((left < 60 ? left : 60))
    left=$((left - chunk))
    status=0
    "$work/fuzz_scene" -max_total_time="$chunk" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
        -close_fd_mask=3 -print_final_stats=1 -dict="$work/keywords.dict" \
        -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" "$work/deep" ||
        status=$?
    if ((status != 0)); then
        echo "Finding saved under $work/findings/" >&2
        exit "$status"
    fi
done
echo "No findings in $seconds s; corpus: $(find "$work/corpus" -type f | wc -l) inputs"
