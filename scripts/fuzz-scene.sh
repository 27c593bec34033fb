#!/usr/bin/env bash
# Fuzzes the reading of scene files with libFuzzer under the address and undefined-behaviour
# sanitizers, for a bounded time. Usage: scripts/fuzz-scene.sh [seconds] (default 60).
#
# The target parses the whole scene and renders a scene that parses as an 8 x 6 picture
# (fuzz_render; FUZZ_PARSER_ONLY=1 keeps to the parse, fuzz_scene). It starts from the scenes in
# tests/scene/fuzz_corpus/, which stay as they are, and from scenes nested to the parser's limit
# and beyond, made here (inputs of up to 256 KB, enough for tens of thousands of levels). The
# binary is built by scripts/fuzz-build; the corpus it grows and any findings go to FUZZ_DIR
# (default build-fuzz-render/, or build-fuzz-scene/ for the parse alone), on FUZZ_WORKERS
# processes at once (default 1). The run's working directory holds the corpus's include files
# (*.inc), so INCLUDE directives find something. Exits non-zero on a finding: a crash, a hang, a
# sanitizer report, or a run out of memory, with the input saved under FUZZ_DIR/findings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${FUZZ_DIR:-$root/build-fuzz-$( [[ ${FUZZ_PARSER_ONLY:-0} == 1 ]] && echo scene || echo render)}
seeds=$root/tests/scene/fuzz_corpus
mkdir -p "$work/corpus" "$work/findings" "$work/run" "$work/deep"
work=$(cd "$work" && pwd)

# FUZZ_PARSER_ONLY=1 keeps to the parse (fuzz_scene); otherwise scenes that parse are rendered
# too (fuzz_render).
target=fuzz_render
if [[ ${FUZZ_PARSER_ONLY:-0} == 1 ]]; then target=fuzz_scene; fi
"$root/scripts/fuzz-build" "$target"
. "$root/scripts/fuzz-common.sh"

# A dictionary of every keyword, so that mutations reach the grammar quickly.
grep -o '{[A-Z_0-9]*_TOKEN, "[A-Z_0-9]*"}' "$root/scene/keywords.cpp" |
    sed 's/.*, \("[A-Z_0-9]*"\)}/\1/' > "$work/keywords.dict"
printf '"INCLUDE \\"part.inc\\""\n"CASE_SENSITIVE_NO"\n"CASE_SENSITIVE_YES"\n"/*"\n"*/"\n"//"\n' \
    >> "$work/keywords.dict"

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
fuzz_run "${target#fuzz_}" "${FUZZ_BUILD:-$root/build-fuzz}/fuzz/$target" "$seconds" \
    "$work/corpus" "$work/findings" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
    -close_fd_mask=3 -dict="$work/keywords.dict" "$seeds" "$work/deep"
