// The PNG picture reader: hand-made files of every colour type (their bytes follow from the
// format's layout, see tests/support/png_bytes.h) with pixels worked out by hand, files that
// netpbm and ImageMagick write judged by netpbm's own decoder, and broken files of every kind,
// which must end the run with the reader's message.

#include <cstdint>
#include <string>
#include <vector>

#include "imagefiles/picture_readers.h"
#include "tests/imagefiles/picture_test_support.h"
#include "tests/support/png_bytes.h"

namespace {

using namespace picture_test;
using png_bytes::Chunk;
using png_bytes::Png_File;
using test_support::Temporary_Directory;

constexpr int GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6;

// The one PNG row the format stores for each picture row: filter byte 0 (none), then the samples.
Bytes Scanlines(const std::vector<Bytes>& rows) {
    Bytes bytes;
    for (const Bytes& row : rows) {
        bytes.push_back(0);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

Bytes Palette_Chunk(const std::vector<Rgb>& colours) {
    Bytes data;
    for (const Rgb& colour : colours) {
        data.insert(data.end(),
                    {static_cast<uint8_t>(colour.Red), static_cast<uint8_t>(colour.Green),
                     static_cast<uint8_t>(colour.Blue)});
    }
    return Chunk("PLTE", data);
}

TEST(Png_Reader, ChunkSumsAreTheFormatsOwn) {
    // The IEND chunk of every PNG file ends in the CRC AE 42 60 82; Adler-32 of "abc" is
    // 024D0127 (1 + 97 + 98 + 99 = 295 = 0x127; 98 + 196 + 295 = 589 = 0x24D).
    EXPECT_EQ(Chunk("IEND", {}), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    EXPECT_EQ(png_bytes::Adler_32({'a', 'b', 'c'}), 0x024D0127u);
}

// A 2-bit palette picture of three colours, with a tRNS chunk the reader leaves alone: indices
// 0 1 2 / 2 1 0 are the bits 00 01 10 00 and 10 01 00 00.
TEST(Png_Reader, PalettePictureKeepsItsIndices) {
    const std::vector<Rgb> colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    Outcome outcome = Read_Bytes(Read_Png_Picture,
                                 Png_File(3, 2, 2, PALETTE, Scanlines({{0x18}, {0x90}}),
                                          {Palette_Chunk(colours), Chunk("tRNS", {0, 128, 255})}),
                                 "p.png");
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    const Picture& picture = outcome.Result;
    Expect_Shape(picture, 3, 2, true);
    EXPECT_EQ(picture.Palette_Size, 3);
    EXPECT_EQ(picture.Index_Rows, (std::vector<std::vector<uint8_t>>{{0, 1, 2}, {2, 1, 0}}));
    EXPECT_EQ(Colour_At(picture, 2, 0), (Rgb{70, 80, 90}));
    EXPECT_TRUE(picture.Grey_Rows.empty());
}

struct Colour_Case {
    const char* Name;
    uint32_t Width;
    int Depth, Type;
    Bytes Row;  // the one row's samples
    std::vector<Rgb> Colours;
    std::vector<uint16_t> Grey;  // empty: a colour picture
};

TEST(Png_Reader, TrueColourPicturesOfEveryDepth) {
    // 16-bit samples to bytes: (255 v + 32767) / 65535, so 258 -> 1, 32767 -> 127 (127.498),
    // 32768 -> 128 (127.502), 65535 -> 255. Grey is also kept in 256ths: an 8-bit g as 256 g.
    const Colour_Case cases[] = {
        {"grey, 16 bits",
         4,
         16,
         GREY,
         {0x01, 0x02, 0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF},
         {{1, 1, 1}, {127, 127, 127}, {128, 128, 128}, {255, 255, 255}},
         {258, 32767, 32768, 65535}},
        // 1 0 1: a 1-bit 1 is 255
        {"grey, 1 bit",
         3,
         1,
         GREY,
         {0xA0},
         {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}},
         {65280, 0, 65280}},
        // 3 and 15: a 4-bit v is 17 v
        {"grey, 4 bits", 2, 4, GREY, {0x3F}, {{51, 51, 51}, {255, 255, 255}}, {13056, 65280}},
        {"grey, 8 bits", 2, 8, GREY, {0, 200}, {{0, 0, 0}, {200, 200, 200}}, {0, 51200}},
        {"grey and alpha, 8 bits",
         2,
         8,
         GREY_ALPHA,
         {100, 0, 200, 255},
         {{100, 100, 100}, {200, 200, 200}},
         {25600, 51200}},
        {"grey and alpha, 16 bits",
         1,
         16,
         GREY_ALPHA,
         {0x12, 0x34, 0, 9},
         {{18, 18, 18}},
         {0x1234}},
        {"RGB, 16 bits", 1, 16, RGB, {0x01, 0x02, 0x7F, 0xFF, 0x80, 0x00}, {{1, 127, 128}}, {}},
        {"RGB, 8 bits", 2, 8, RGB, {1, 2, 3, 250, 251, 252}, {{1, 2, 3}, {250, 251, 252}}, {}},
        {"RGBA, 8 bits", 2, 8, RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3}, {5, 6, 7}}, {}},
    };
    for (const Colour_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Outcome outcome =
            Read_Bytes(Read_Png_Picture, Png_File(c.Width, 1, c.Depth, c.Type, Scanlines({c.Row})));
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        Expect_Shape(outcome.Result, static_cast<int>(c.Width), 1, false);
        for (uint32_t x = 0; x < c.Width; ++x) {
            EXPECT_EQ(Colour_At(outcome.Result, static_cast<int>(x), 0), c.Colours[x]) << x;
        }
        // A grey picture keeps its samples at their own depth: bytes up to 8 bits, 16 bits else.
        EXPECT_EQ(outcome.Result.Is_Grey(), !c.Grey.empty());
        EXPECT_EQ(outcome.Result.Wide_Grey_Rows.size(), !c.Grey.empty() && c.Depth == 16 ? 1u : 0u);
        EXPECT_EQ(outcome.Result.Grey_Rows.size(), !c.Grey.empty() && c.Depth < 16 ? 1u : 0u);
        for (size_t x = 0; x < c.Grey.size(); ++x) {
            EXPECT_EQ(outcome.Result.Grey_Sample(0, static_cast<int>(x)), c.Grey[x]) << x;
        }
    }
}

// Adam7 on a 3 x 2 picture: pass 1 holds (0, 0), pass 4 (2, 0), pass 6 (1, 0) and pass 7 the
// whole of row 1; passes 2, 3 and 5 reach no pixel and store nothing.
TEST(Png_Reader, InterlacedRowsComeBackInPictureOrder) {
    const Bytes passes = {0, 11, 0, 13, 0, 12, 0, 21, 22, 23};
    Outcome outcome = Read_Bytes(Read_Png_Picture, Png_File(3, 2, 8, GREY, passes, {}, 1));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    EXPECT_EQ(outcome.Result.Grey_Rows,
              (std::vector<std::vector<uint8_t>>{{11, 12, 13}, {21, 22, 23}}));
}

// ---- Bad files: each ends the run with its message, status 1, and never reads what the file
// does not hold (the sanitizer build watches).

const Bytes small_palette_file = Png_File(3, 2, 2, PALETTE, Scanlines({{0x18}, {0x90}}),
                                          {Palette_Chunk({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})});

void Expect_Invalid(const Outcome& outcome) {
    Expect_Error(outcome, "Invalid PNG file " + outcome.Path + "\n");
}

TEST(Png_Reader, BadFilesAreRefused) {
    Expect_Invalid(Read_Bytes(Read_Png_Picture, {}));
    Expect_Invalid(Read_Bytes(Read_Png_Picture, Flat_Gif("GIF89a", 0, {{1, 2, 3}}, 1, 1, {0}, 2)));
    Bytes bad_crc = small_palette_file;
    bad_crc[bad_crc.size() - 20] ^= 1;  // a byte of the IDAT chunk
    Expect_Invalid(Read_Bytes(Read_Png_Picture, bad_crc));
    // wider than the picture record holds
    Expect_Invalid(Read_Bytes(Read_Png_Picture, Png_File(40000, 1, 8, GREY, Bytes(40001, 0))));
    // index 2 of a palette of two
    Expect_Error(Read_Bytes(Read_Png_Picture, Png_File(1, 1, 8, PALETTE, {0, 2},
                                                       {Palette_Chunk({{1, 1, 1}, {2, 2, 2}})})),
                 "Error - PNG Image Map Colour out of range\n");
    // a palette picture without its palette
    Expect_Invalid(Read_Bytes(Read_Png_Picture, Png_File(1, 1, 8, PALETTE, {0, 0})));
    // fewer rows in the data than the header promises
    Expect_Invalid(Read_Bytes(Read_Png_Picture, Png_File(2, 3, 8, GREY, Scanlines({{1, 2}}))));

    Temporary_Directory directory;
    Outcome missing = Read_Path(Read_Png_Picture, "none.png", {directory.Path()});
    Expect_Error(missing, "Cannot open PNG file none.png\n");
}

TEST(Png_Reader, AFileCutAnywhereIsRefused) {
    for (size_t size = 0; size < small_palette_file.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        Bytes cut(small_palette_file.begin(), small_palette_file.begin() + static_cast<long>(size));
        Expect_Invalid(Read_Bytes(Read_Png_Picture, cut));
    }
}

// A file of a few dozen bytes that claims 30000 x 30000 pixels of 16-bit RGBA, interlaced (so
// the whole picture would be decoded at once, 5.4 GB), is refused before that memory is sought:
// deflate makes at most about 1032 bytes of one, and the file cannot hold that picture.
TEST(Png_Reader, AFileTooSmallForItsPixelsIsRefusedBeforeTheyAreAllocated) {
    Bytes file = Png_File(30000, 30000, 16, RGBA, Bytes(9, 0), {}, 1);
    Expect_Invalid(Read_Bytes(Read_Png_Picture, file));
}

// ---- Outside makers and judges: pnmtopng and ImageMagick write the files, pngtopnm decodes
// them, and every pixel we read must match its, and the picture written where the file keeps it.

// A netpbm picture of random samples: PPM (three per pixel) or PGM (one), maxval 255 or 65535;
// a PPM of `colours` distinct colours, none of them grey, when colours is not 0.
struct Source {
    int Width, Height, Channels, Maxval;
    std::vector<int> Samples;
    std::string Netpbm() const {
        std::string text = (Channels == 3 ? "P6\n" : "P5\n") + std::to_string(Width) + " " +
                           std::to_string(Height) + "\n" + std::to_string(Maxval) + "\n";
        for (int sample : Samples) {
            if (Maxval > 255) text += static_cast<char>(sample >> 8);
            text += static_cast<char>(sample & 0xFF);
        }
        return text;
    }
};

Source Make_Source(int width, int height, int channels, int maxval, int colours, uint32_t seed) {
    Sequence random(seed);
    Source source{width, height, channels, maxval, {}};
    for (int i = 0; i < width * height; ++i) {
        const int colour = colours > 0 ? random.Next(colours) : 0;
        for (int channel = 0; channel < channels; ++channel) {
            const int of_colour[3] = {(colour * 37 + 5) % 256, (colour * 11 + 50) % 251,
                                      255 - colour * 3};
            source.Samples.push_back(colours > 0 ? of_colour[channel] : random.Next(maxval + 1));
        }
    }
    return source;
}

struct Tool_Case {
    const char* Name;
    int Width, Height, Channels, Maxval, Colours;
    const char* Command;         // IN and OUT stand for the file names
    int Depth, Type, Interlace;  // what the file must be, from its header
};

void Check_Tool_Cases(const std::vector<Tool_Case>& cases) {
    uint32_t seed = 40;
    for (const Tool_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temporary_Directory directory;
        const Source source =
            Make_Source(c.Width, c.Height, c.Channels, c.Maxval, c.Colours, ++seed);
        const std::string in = directory.File("in.pnm"), png = directory.File("picture.png");
        test_support::Write_File(in, source.Netpbm());
        const std::string alpha = directory.File("alpha.pgm");
        test_support::Write_File(alpha, Make_Source(c.Width, c.Height, 1, 255, 0, seed).Netpbm());
        const std::string command =
            Fill_Placeholders(c.Command, {{"IN", in}, {"OUT", png}, {"ALPHA", alpha}});
        Shell(command + " 2>/dev/null");
        const std::string bytes = test_support::Read_File(png);
        ASSERT_GE(bytes.size(), 33u);
        EXPECT_EQ(static_cast<uint8_t>(bytes[24]), c.Depth);
        EXPECT_EQ(static_cast<uint8_t>(bytes[25]), c.Type);
        EXPECT_EQ(static_cast<uint8_t>(bytes[28]), c.Interlace);

        Outcome outcome = Read_Path(Read_Png_Picture, png);
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        Expect_Shape(outcome.Result, c.Width, c.Height, c.Type == PALETTE);
        Pnm judge;
        ASSERT_TRUE(
            Parse_Ppm(Shell("pngtopnm " + png + " 2>/dev/null | pamdepth 255 | ppmtoppm"), judge));
        Expect_Same_Pixels(outcome.Result, judge, "pngtopnm");
        // Grey pictures keep their samples; every other keeps the bytes written when they were
        // bytes already.
        const bool grey = (c.Type & 2) == 0;
        EXPECT_EQ(outcome.Result.Is_Grey(), grey);
        for (int y = 0; y < c.Height && grey; ++y) {
            for (int x = 0; x < c.Width; ++x) {
                const uint32_t sample = source.Samples[static_cast<size_t>(y * c.Width + x)];
                const uint32_t expected = c.Depth == 16 ? sample : sample * 256;
                ASSERT_EQ(outcome.Result.Grey_Sample(y, x), expected) << x << ", " << y;
            }
        }
    }
}

TEST(Png_Reader, FilesOfPnmtopngReadAsPngtopnmReadsThem) {
    std::string missing = Missing_Tool({"pnmtopng", "pngtopnm", "pamdepth", "ppmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    Check_Tool_Cases({
        {"palette of 20 colours", 37, 11, 3, 255, 20, "pnmtopng IN > OUT", 8, PALETTE, 0},
        {"palette of 4 colours, 2 bits", 21, 5, 3, 255, 4, "pnmtopng IN > OUT", 2, PALETTE, 0},
        {"palette of 2 colours, 1 bit", 21, 5, 3, 255, 2, "pnmtopng IN > OUT", 1, PALETTE, 0},
        {"RGB", 29, 13, 3, 255, 0, "pnmtopng IN > OUT", 8, RGB, 0},
        {"RGB, interlaced", 29, 13, 3, 255, 0, "pnmtopng -interlace IN > OUT", 8, RGB, 1},
        {"RGB, 16 bits", 9, 7, 3, 65535, 0, "pnmtopng IN > OUT", 16, RGB, 0},
        {"RGBA", 17, 6, 3, 255, 0, "pnmtopng -force -alpha=ALPHA IN > OUT", 8, RGBA, 0},
        {"grey", 33, 9, 1, 255, 0, "pnmtopng IN > OUT", 8, GREY, 0},
        {"grey, 16 bits", 31, 8, 1, 65535, 0, "pnmtopng IN > OUT", 16, GREY, 0},
        {"grey, 16 bits, interlaced", 31, 8, 1, 65535, 0, "pnmtopng -interlace IN > OUT", 16, GREY,
         1},
        {"grey and alpha", 15, 4, 1, 255, 0, "pnmtopng -force -alpha=ALPHA IN > OUT", 8, GREY_ALPHA,
         0},
    });
}

TEST(Png_Reader, FilesOfImageMagickReadAsPngtopnmReadsThem) {
    std::string missing = Missing_Tool({"convert", "pngtopnm", "pamdepth", "ppmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    Check_Tool_Cases({
        {"PNG8", 45, 31, 3, 255, 0, "convert IN PNG8:OUT", 8, PALETTE, 0},
        {"PNG24, interlaced", 40, 21, 3, 255, 0, "convert IN -interlace PNG PNG24:OUT", 8, RGB, 1},
        {"PNG32", 13, 12, 3, 255, 0, "convert IN -alpha set PNG32:OUT", 8, RGBA, 0},
        {"PNG48", 11, 5, 3, 65535, 0, "convert IN PNG48:OUT", 16, RGB, 0},
        {"grey, 16 bits", 19, 7, 1, 65535, 0, "convert IN -depth 16 PNG:OUT", 16, GREY, 0},
    });
}

}  // namespace
