// The limit on a picture's memory, the same for every reader: a picture whose pixels, held at
// their own depth, would take more than the limit is refused with a message naming its size,
// before anything is read past its header; one exactly at the limit is read.
//
// With HALVO_PICTURE_LIMIT=1 the limit is 1 MB, 1,048,576 bytes. A palette or 8-bit grey pixel
// takes a byte, a 16-bit grey sample two, a true-colour pixel three: 1024 x 1024 palette pixels
// take 1,048,576 bytes (read), 1025 x 1024 take 1,049,600 (refused); 512 x 1024 16-bit samples
// take 1,048,576, 513 x 1024 1,050,624; true-colour 512 x 682 pixels take 1,047,552, 512 x 683
// 1,049,088.

#include <cstdlib>
#include <string>

#include "tests/imagefiles/picture_test_support.h"
#include "tests/support/png_bytes.h"

namespace {

using namespace picture_test;

// A dump header alone: a picture of that size with no line recorded yet.
Bytes Dump_Header(int width, int height) {
    Bytes bytes;
    Little_16(bytes, width);
    Little_16(bytes, height);
    return bytes;
}

// A GIF of that size whose data ends at once: every row stays empty.
Bytes Empty_Gif(int width, int height) {
    return Flat_Gif("GIF87a", 1, {{0, 0, 0}, {255, 255, 255}}, width, height, {}, 2);
}

// An ILBM body of one or 24 planes (24 is true colour), all pixels 0.
Bytes Plain_Ilbm(int width, int height, int planes) {
    Bytes rows(static_cast<size_t>(Row_Bytes(width)) * height * planes, 0);
    if (planes == 1)
        return Ilbm({Bmhd(width, height, 1), Cmap({{0, 0, 0}, {9, 9, 9}}), Chunk("BODY", rows)});
    return Ilbm({Bmhd(width, height, planes), Chunk("BODY", rows)});
}

// A PNG of the colour type and depth given, its samples all 0, stored without compression.
Bytes Plain_Png(int width, int height, int depth, int colour_type) {
    const int channels = colour_type == 2 ? 3 : 1;
    const size_t row = static_cast<size_t>(width) * channels * depth / 8;
    Bytes scanlines((row + 1) * height, 0);
    std::vector<png_bytes::Bytes> chunks;
    if (colour_type == 3) chunks.push_back(png_bytes::Chunk("PLTE", {0, 0, 0, 9, 9, 9}));
    return png_bytes::Png_File(width, height, depth, colour_type, scanlines, chunks);
}

class Picture_Limit : public ::testing::Test {
  protected:
    void SetUp() override { setenv("HALVO_PICTURE_LIMIT", "1", 1); }
    void TearDown() override { unsetenv("HALVO_PICTURE_LIMIT"); }
};

TEST_F(Picture_Limit, EveryReaderRefusesAPicturePastTheLimitByItsSize) {
    const struct {
        const char* name;
        Reader reader;
        Bytes file;
        int width, height;
        bool palette;
        const char* bytes;  // what its pixels take, when that is past the limit
    } cases[] = {
        {"GIF at the limit", Read_Gif_Picture, Empty_Gif(1024, 1024), 1024, 1024, true, nullptr},
        {"GIF past it", Read_Gif_Picture, Empty_Gif(1025, 1024), 1025, 1024, true, "1049600"},
        {"dump at the limit", Read_Dump_Picture, Dump_Header(512, 682), 512, 682, false, nullptr},
        {"dump past it", Read_Dump_Picture, Dump_Header(512, 683), 512, 683, false, "1049088"},
        {"IFF palette at the limit", Read_Iff_Picture, Plain_Ilbm(1024, 1024, 1), 1024, 1024, true,
         nullptr},
        {"IFF palette past it", Read_Iff_Picture, Plain_Ilbm(1025, 1024, 1), 1025, 1024, true,
         "1049600"},
        {"IFF 24 planes at the limit", Read_Iff_Picture, Plain_Ilbm(512, 682, 24), 512, 682, false,
         nullptr},
        {"IFF 24 planes past it", Read_Iff_Picture, Plain_Ilbm(512, 683, 24), 512, 683, false,
         "1049088"},
        {"PNG 8-bit grey at the limit", Read_Png_Picture, Plain_Png(1024, 1024, 8, 0), 1024, 1024,
         false, nullptr},
        {"PNG 8-bit grey past it", Read_Png_Picture, Plain_Png(1025, 1024, 8, 0), 1025, 1024, false,
         "1049600"},
        {"PNG 4-bit grey past it", Read_Png_Picture, Plain_Png(1025, 1024, 4, 0), 1025, 1024, false,
         "1049600"},
        {"PNG 16-bit grey at the limit", Read_Png_Picture, Plain_Png(512, 1024, 16, 0), 512, 1024,
         false, nullptr},
        {"PNG 16-bit grey past it", Read_Png_Picture, Plain_Png(513, 1024, 16, 0), 513, 1024, false,
         "1050624"},
        {"PNG palette past it", Read_Png_Picture, Plain_Png(1025, 1024, 8, 3), 1025, 1024, true,
         "1049600"},
        {"PNG colour at the limit", Read_Png_Picture, Plain_Png(512, 682, 8, 2), 512, 682, false,
         nullptr},
        {"PNG 16-bit colour past it", Read_Png_Picture, Plain_Png(512, 683, 16, 2), 512, 683, false,
         "1049088"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Read_Bytes(c.reader, c.file);
        if (c.bytes == nullptr) {
            ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
            Expect_Shape(outcome.Result, c.width, c.height, c.palette);
            continue;
        }
        Expect_Error(outcome, "Picture " + outcome.Path + " of " + std::to_string(c.width) + " x " +
                                  std::to_string(c.height) + " pixels takes " + c.bytes +
                                  " bytes, more than the limit of 1 MB (HALVO_PICTURE_LIMIT "
                                  "sets it)\n");
    }
}

// The variable raises the limit in megabytes; a value that is not a whole number of at least 1
// is refused by name rather than taken as no limit at all.
TEST_F(Picture_Limit, TheVariableSetsTheLimitInMegabytes) {
    const Bytes gif = Empty_Gif(1025, 1024);
    setenv("HALVO_PICTURE_LIMIT", "2", 1);
    const Outcome raised = Read_Bytes(Read_Gif_Picture, gif);
    EXPECT_TRUE(raised.Read) << raised.Error.Text;
    for (const char* value : {"", "0", "-1", "1.5", "1M", " 1", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        setenv("HALVO_PICTURE_LIMIT", value, 1);
        Expect_Error(
            Read_Bytes(Read_Gif_Picture, gif),
            std::string("HALVO_PICTURE_LIMIT must be a whole number of megabytes, not \"") + value +
                "\"\n");
    }
    // Unset, the limit is 1 GB: 32767 x 32767 palette pixels take 1,073,676,289 bytes, within it;
    // as many true-colour pixels take three times as much.
    unsetenv("HALVO_PICTURE_LIMIT");
    EXPECT_TRUE(Read_Bytes(Read_Dump_Picture, Dump_Header(18918, 18918)).Read);
    const Outcome largest = Read_Bytes(Read_Dump_Picture, Dump_Header(32767, 32767));
    Expect_Error(largest,
                 "Picture " + largest.Path +
                     " of 32767 x 32767 pixels takes 3221028867 bytes, more than the limit of "
                     "1024 MB (HALVO_PICTURE_LIMIT sets it)\n");
}

}  // namespace
