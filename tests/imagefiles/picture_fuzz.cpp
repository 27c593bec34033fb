// A libFuzzer target: any bytes as a picture file, held in memory, read by the reader that
// HALVO_FUZZ_READER names (0 IFF, 1 GIF, 2 dump, 3 PNG). Built by scripts/fuzz-build. A run that
// ends with a fatal error of the program is a normal end; a crash, a hang, a sanitizer report, a
// leak, or a picture that does not hold what its size and kind promise is a finding.
// HALVO_FUZZ_READER 4 takes the bytes as a PNG output file to resume instead: whatever it holds,
// the lines read back are numbered in order, and once rewritten and finished the file reads back
// whole. The two PNG fuzzers set right the CRCs of the chunks of most mutated inputs (a custom
// mutator), which would otherwise nearly all fail the CRC check and never reach the decoder.

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/picture.h"
#include "imagefiles/output_handle.h"
#include "imagefiles/picture_input.h"

#ifndef HALVO_FUZZ_READER
#define HALVO_FUZZ_READER 0
#endif

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Rows no longer than the picture is wide, as many rows as it is high, indices inside the
// palette, and exactly one kind of rows for a picture that has no palette: colour rows of whole
// pixels of three bytes, or grey rows of bytes or of 16-bit samples.
void Check(const Picture& picture) {
    const size_t width = static_cast<size_t>(picture.Pixel_Width);
    const size_t height = static_cast<size_t>(picture.Pixel_Height);
    Require(picture.Pixel_Width > 0 && picture.Pixel_Height > 0);
    Require(picture.Picture_Width == picture.Pixel_Width);
    Require(picture.Picture_Height == picture.Pixel_Height);
    Require(picture.Palette_Size >= 0 && picture.Palette.size() == size_t(picture.Palette_Size));
    if (picture.Is_Palette()) {
        Require(picture.Index_Rows.size() == height && picture.Colour_Rows.empty() &&
                !picture.Is_Grey());
        for (const std::vector<uint8_t>& row : picture.Index_Rows) {
            Require(row.size() <= width);
            for (uint8_t index : row) Require(index < picture.Palette.size());
        }
        return;
    }
    Require(picture.Index_Rows.empty());
    const int kinds =
        !picture.Colour_Rows.empty() + !picture.Grey_Rows.empty() + !picture.Wide_Grey_Rows.empty();
    Require(kinds == 1);
    for (const std::vector<uint8_t>& row : picture.Colour_Rows)
        Require(row.size() % 3 == 0 && row.size() <= 3 * width);
    for (const std::vector<uint8_t>& row : picture.Grey_Rows) Require(row.size() <= width);
    for (const std::vector<uint16_t>& row : picture.Wide_Grey_Rows) Require(row.size() <= width);
    Require(picture.Colour_Rows.empty() || picture.Colour_Rows.size() == height);
    Require(picture.Grey_Rows.empty() || picture.Grey_Rows.size() == height);
    Require(picture.Wide_Grey_Rows.empty() || picture.Wide_Grey_Rows.size() == height);
    // A grey pixel's colour is its sample's nearest byte, the same in all three.
    for (size_t y = 0; y < picture.Wide_Grey_Rows.size(); ++y) {
        for (size_t x = 0; x < picture.Wide_Grey_Rows[y].size(); ++x) {
            uint8_t bytes[3];
            picture.Colour_Bytes(static_cast<int>(y), static_cast<int>(x), bytes);
            const uint32_t sample = picture.Wide_Grey_Rows[y][x];
            Require(bytes[0] == bytes[1] && bytes[1] == bytes[2]);
            Require(bytes[0] == (sample * 255 + 32767) / 65535);
            Require(picture.Grey_Sample(static_cast<int>(y), static_cast<int>(x)) == sample);
        }
    }
}

// Reads the lines back as a resume would; returns how many came, or -1 when the file did not
// open.
int Read_Back(Output_Handle* handle, const std::string& path, int16_t& width) {
    int16_t height = 10;
    if (Open_Output(handle, path, width, height, 0, OPEN_READ) != 1) return -1;
    Require(width >= 1 && height >= 1);
    std::vector<Colour> line(static_cast<size_t>(width));
    int number = -1, count = 0, result;
    while ((result = Read_Line(handle, line.data(), number)) == 1) {
        Require(number == handle->Start_Line + count);
        ++count;
    }
    Require(result == 0 || result == -1);
    Close_Output(handle);
    return count;
}

void Resume_Png(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/halvo-fuzz-" + std::to_string(getpid()) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Output_Handle* handle = Create_Png_Handle(0, 10);
    int16_t width = 4;
    const int read = Read_Back(handle, path, width);
    // The rows the header promises; an opened file holds its header at bytes 16 to 23.
    const uint32_t rows = read < 0 ? 0
                                   : static_cast<uint32_t>(data[20]) << 24 | data[21] << 16 |
                                         data[22] << 8 | data[23];
    int16_t height = 10;
    if (read >= 0 && uint64_t{rows} * static_cast<uint64_t>(width) <= (1u << 16) &&
        Open_Output(handle, path, width, height, 0, OPEN_APPEND) == 1) {
        std::vector<Colour> line(static_cast<size_t>(width));
        for (int y = handle->Start_Line + read; y < handle->Start_Line + static_cast<int>(rows);
             ++y) {
            Require(Write_Line(handle, line.data(), y));
        }
        Require(Close_Output(handle));
        Require(Read_Back(handle, path, width) == static_cast<int>(rows));
    }
    Free_Output_Handle(handle);
    std::remove(path.c_str());
}

#if HALVO_FUZZ_READER >= 3
// Sets the CRC of every whole chunk after the signature to what its type and data give, so that
// a mutation inside a chunk reaches the decoder instead of failing the CRC check.
void Mend_Chunk_Crcs(uint8_t* data, size_t size) {
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                                data[at + 2] << 8 | data[at + 3];
        if (length > size - at - 12) return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0L, data + at + 4, length + 4));
        for (int k = 0; k < 4; ++k)
            data[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + size_t{length};
    }
}
#endif

}  // namespace

#if HALVO_FUZZ_READER >= 3
// PNG inputs: libFuzzer's own mutation, then every chunk's CRC set right, but for one mutation in
// eight, which keeps the CRC check itself fuzzed.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if (size >= 8 && seed % 8 != 0) Mend_Chunk_Crcs(data, size);
    return size;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if HALVO_FUZZ_READER == 4
    Resume_Png(data, size);
    return 0;
#endif
    std::vector<uint8_t> copy(data, data + size);
    std::FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
    if (file == nullptr) return 0;
    Picture picture;
    try {
#if HALVO_FUZZ_READER == 0
        Read_Iff_Stream(picture, file, "fuzz.iff");
#elif HALVO_FUZZ_READER == 1
        Read_Gif_Stream(picture, file, "fuzz.gif");
#elif HALVO_FUZZ_READER == 2
        Read_Dump_Stream(picture, file, "fuzz.dis");
#else
        Read_Png_Stream(picture, file, "fuzz.png");
#endif
    } catch (const Fatal_Error&) {
        return 0;  // the program's own end of a run: its message, then exit status 1
    }
    Check(picture);
    return 0;
}
