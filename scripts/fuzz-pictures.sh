#!/usr/bin/env bash
# Fuzzes the picture readers (IFF ILBM, GIF, dump, PNG) and the read-back of PNG output files
# (png-resume) with libFuzzer under the address and undefined-behaviour sanitizers, for a bounded
# time each. Usage: scripts/fuzz-pictures.sh [seconds per reader] (default 60) [readers...]
# (default: iff gif dump png png-resume), each on FUZZ_WORKERS processes at once (default 1).
#
# Each reader starts from a few pictures that netpbm writes (when it is installed, see
# scripts/install-deps) and from small hand-made files. The fuzzers are built by
# scripts/fuzz-build; the corpora they grow and any findings go to FUZZ_DIR (default
# build-fuzz-pictures/). Exits non-zero on a finding: a
# crash, a hang, a sanitizer report, a leak, a picture that breaks its own record's promises, or
# a run out of memory, with the input saved under FUZZ_DIR/findings/<reader>/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
readers=("$@")
if ((${#readers[@]} == 0)); then readers=(iff gif dump png png-resume); fi
work=${FUZZ_DIR:-$root/build-fuzz-pictures}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Seeds: a small picture of few colours and one of many, through every writer that makes the
# reader's format.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds/iff" "$seeds/gif" "$seeds/dump" "$seeds/png" "$seeds/png-resume"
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
# PNG output files laid out as a render writes them: text chunks, one IDAT chunk per row ending
# in a sync flush (the last in the end of the stream), then IEND; and the same file cut short.
import zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for name, w, h in (("small", 5, 4), ("wide", 40, 3)):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    for key, text in ((b"Software", b"halvo"), (b"Start line", b"2"), (b"Picture height", b"9")):
        out += chunk(b"tEXt", key + b"\0" + text)
    z = zlib.compressobj(6)
    for y in range(h):
        row = bytes([y % 5]) + bytes((x * 7 + y * 29) % 256 for x in range(3 * w))
        last = y == h - 1
        out += chunk(b"IDAT", z.compress(row) + z.flush(zlib.Z_FINISH if last else zlib.Z_SYNC_FLUSH))
    whole = out + chunk(b"IEND", b"")
    open(seeds + "/png-resume/%s.png" % name, "wb").write(whole)
    open(seeds + "/png-resume/%s-cut.png" % name, "wb").write(whole[: len(whole) * 2 // 3])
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
if command -v pnmtopng >/dev/null; then
    for picture in few many; do
        pnmtopng "$seeds/$picture.ppm" > "$seeds/png/$picture.png" 2>/dev/null
        pnmtopng -force -interlace "$seeds/$picture.ppm" > "$seeds/png/$picture-interlaced.png" 2>/dev/null
        pnmtopng -force "$seeds/$picture.ppm" > "$seeds/png-resume/$picture.png" 2>/dev/null
        ppmtopgm "$seeds/$picture.ppm" | pnmtopng > "$seeds/png/$picture-grey.png" 2>/dev/null
        ppmtopgm "$seeds/$picture.ppm" | pamdepth 65535 | pnmtopng -force \
            > "$seeds/png/$picture-grey16.png" 2>/dev/null
    done
fi
# Never an empty corpus: a header alone for each format.
printf 'FORM\0\0\0\x04ILBM' > "$seeds/iff/form.iff"
printf 'GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff;' > "$seeds/gif/header.gif"
printf '\x89PNG\r\n\x1a\n' > "$seeds/png/signature.png"

targets=()
for reader in "${readers[@]}"; do
    case $reader in
        iff | gif | dump | png | png-resume) targets+=("fuzz_picture_$reader") ;;
        *) echo "unknown reader: $reader (iff, gif, dump, png or png-resume)" >&2; exit 2 ;;
    esac
done
"$root/scripts/fuzz-build" "${targets[@]}"
. "$root/scripts/fuzz-common.sh"

for reader in "${readers[@]}"; do
    mkdir -p "$work/run/$reader"
    (cd "$work/run/$reader" &&
        fuzz_run "$reader" "${FUZZ_BUILD:-$root/build-fuzz}/fuzz/fuzz_picture_$reader" "$seconds" \
            "$work/corpus/$reader" "$work/findings/$reader" -timeout=10 -rss_limit_mb=2048 \
            -max_len=8192 "$seeds/$reader")
done
