#!/usr/bin/env bash
# Fuzzes the picture readers (IFF ILBM, GIF, dump) with libFuzzer under the address and
# undefined-behaviour sanitizers, for a bounded time each. Usage: scripts/fuzz-pictures.sh
# [seconds per reader] (default 60) [readers...] (default: iff gif dump).
#
# Each reader starts from a few pictures that netpbm writes (when it is installed, see
# scripts/install-deps) and from small hand-made files; the binaries, the corpora they grow and
# any findings go to FUZZ_DIR (default build-fuzz-pictures/). Exits non-zero on a finding: a
# crash, a hang, a sanitizer report, a leak, a picture that breaks its own record's promises, or
# a run out of memory, with the input saved under FUZZ_DIR/findings/<reader>/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
readers=("$@")
if ((${#readers[@]} == 0)); then readers=(iff gif dump); fi
work=${FUZZ_DIR:-$root/build-fuzz-pictures}
mkdir -p "$work"
work=$(cd "$work" && pwd)

sources=("$root"/imagefiles/picture_*.cpp "$root/base/library_path.cpp")

# Seeds: a small picture of few colours and one of many, through every writer that makes the
# reader's format.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds/iff" "$seeds/gif" "$seeds/dump"
python3 - "$seeds" <<'PY'
import struct, sys
seeds = sys.argv[1]
def ppm(name, w, h, colours):
    pixels = bytearray()
    for i in range(w * h):
        pixels += bytes(colours[(i * 7 + i // w) % len(colours)])
    open(name, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
ppm(seeds + "/few.ppm", 13, 5, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)])
ppm(seeds + "/many.ppm", 21, 6, [(i * 5 % 256, i * 3 % 256, i) for i in range(120)])
# A dump of 3 x 2 pixels, lines written out of order.
dump = struct.pack("<HH", 3, 2)
for line in (1, 0):
    dump += struct.pack("<H", line) + bytes(range(line, line + 9))
open(seeds + "/dump/out_of_order.dis", "wb").write(dump)
PY
if command -v ppmtoilbm >/dev/null; then
    for picture in few many; do
        ppmtoilbm "$seeds/$picture.ppm" > "$seeds/iff/$picture.iff" 2>/dev/null
        ppmtoilbm -nocompress "$seeds/$picture.ppm" > "$seeds/iff/$picture-plain.iff" 2>/dev/null
        ppmtoilbm -24force "$seeds/$picture.ppm" > "$seeds/iff/$picture-24.iff" 2>/dev/null
        ppmtoilbm -ham6 "$seeds/$picture.ppm" > "$seeds/iff/$picture-ham.iff" 2>/dev/null
    done
fi
if command -v pamtogif >/dev/null; then
    for picture in few many; do
        pamtogif "$seeds/$picture.ppm" > "$seeds/gif/$picture.gif" 2>/dev/null
        pamtogif -interlace -comment seed "$seeds/$picture.ppm" \
            > "$seeds/gif/$picture-interlaced.gif" 2>/dev/null
    done
fi
# Never an empty corpus: a header alone for each format.
printf 'FORM\0\0\0\x04ILBM' > "$seeds/iff/form.iff"
printf 'GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff;' > "$seeds/gif/header.gif"

for reader in "${readers[@]}"; do
    case $reader in
        iff) number=0 ;;
        gif) number=1 ;;
        dump) number=2 ;;
        *) echo "unknown reader: $reader (iff, gif or dump)" >&2; exit 2 ;;
    esac
    binary=$work/fuzz_picture_$reader
    echo "Fuzzing the $reader reader for $seconds s"
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root" -DHALVO_FUZZ_READER=$number "${sources[@]}" \
        "$root/tests/imagefiles/picture_fuzz.cpp" -o "$binary"
    mkdir -p "$work/corpus/$reader" "$work/findings/$reader"
    status=0
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/findings/$reader/" \
        "$work/corpus/$reader" "$seeds/$reader" || status=$?
    if ((status != 0)); then
        echo "Finding saved under $work/findings/$reader/" >&2
        exit "$status"
    fi
    echo "No findings for $reader in $seconds s; corpus: $(find "$work/corpus/$reader" -type f | wc -l) inputs"
done
