// A libFuzzer target: any bytes as a picture file, held in memory, read by the reader that
// HALVO_FUZZ_READER names (0 IFF, 1 GIF, 2 dump). Built by scripts/fuzz-pictures.sh. A run that
// ends with a fatal error of the program is a normal end; a crash, a hang, a sanitizer report,
// a leak, or a picture that does not hold what its size and kind promise is a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/fatal_error.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"

#ifndef HALVO_FUZZ_READER
#define HALVO_FUZZ_READER 0
#endif

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Rows no longer than the picture is wide, as many rows as it is high, indices inside the
// palette, and the three colour rows of a pixel row alike.
void Check(const Picture& picture) {
    const size_t width = static_cast<size_t>(picture.Pixel_Width);
    const size_t height = static_cast<size_t>(picture.Pixel_Height);
    Require(picture.Pixel_Width > 0 && picture.Pixel_Height > 0);
    Require(picture.Picture_Width == picture.Pixel_Width);
    Require(picture.Picture_Height == picture.Pixel_Height);
    Require(picture.Palette_Size >= 0 && picture.Palette.size() == size_t(picture.Palette_Size));
    if (picture.Is_Palette()) {
        Require(picture.Index_Rows.size() == height && picture.Red_Rows.empty());
        for (const std::vector<uint8_t>& row : picture.Index_Rows) {
            Require(row.size() <= width);
            for (uint8_t index : row) Require(index < picture.Palette.size());
        }
        return;
    }
    Require(picture.Index_Rows.empty() && picture.Red_Rows.size() == height &&
            picture.Green_Rows.size() == height && picture.Blue_Rows.size() == height);
    for (size_t y = 0; y < height; ++y) {
        Require(picture.Red_Rows[y].size() <= width);
        Require(picture.Green_Rows[y].size() == picture.Red_Rows[y].size());
        Require(picture.Blue_Rows[y].size() == picture.Red_Rows[y].size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    std::FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
    if (file == nullptr) return 0;
    Picture picture;
    try {
#if HALVO_FUZZ_READER == 0
        Read_Iff_Stream(picture, file);
#elif HALVO_FUZZ_READER == 1
        Read_Gif_Stream(picture, file, "fuzz.gif");
#else
        Read_Dump_Stream(picture, file, "fuzz.dis");
#endif
    } catch (const Fatal_Error&) {
        return 0;  // the program's own end of a run: its message, then exit status 1
    }
    Check(picture);
    return 0;
}
