// The IFF ILBM reader on files built byte by byte: palette, HAM and 24-plane pictures, plain and
// ByteRun1 rows, the chunks around them, and every message.

#include "tests/imagefiles/picture_test_support.h"

namespace {

using namespace picture_test;

constexpr uint32_t HAM = 0x800;

Outcome Read_Iff(const Bytes& bytes) {
    return Read_Bytes(Read_Iff_Picture, bytes);
}

std::vector<Rgb> Grey_Ramp(int count) {
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i) colours.push_back({i * 8, 255 - i * 8, i});
    return colours;
}

// Index at (x, y) of the test pictures: every pixel of a row differs from its neighbours, and
// rows differ.
uint32_t Pattern(int x, int y, int colours) {
    return static_cast<uint32_t>((x * 7 + y * 3 + x / 5) % colours);
}

TEST(Iff_Picture, FivePlanesWithThirtyTwoColoursIsAPalettePicture) {
    std::vector<Rgb> colours = Grey_Ramp(32);
    auto pattern = [](int x, int y) { return Pattern(x, y, 32); };
    Outcome outcome = Read_Iff(
        Ilbm({Bmhd(21, 3, 5), Cmap(colours), Chunk("BODY", Planar_Rows(21, 3, 5, pattern))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    const Picture& picture = outcome.Result;
    Expect_Shape(picture, 21, 3, true);
    EXPECT_EQ(picture.Palette_Size, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(picture.Palette[i].Entry_Red, colours[i].Red);
        EXPECT_EQ(picture.Palette[i].Entry_Green, colours[i].Green);
        EXPECT_EQ(picture.Palette[i].Entry_Blue, colours[i].Blue);
    }
    for (int y = 0; y < 3; ++y) {
        ASSERT_EQ(picture.Index_Rows[y].size(), 21u);
        for (int x = 0; x < 21; ++x) EXPECT_EQ(picture.Index_Rows[y][x], pattern(x, y)) << x;
    }
}

// The same bits with the HAM view mode: now each value is an operation (top bit) and a level
// (low four bits). Worked by hand from the pattern for row 0: values 0, 7, 14, 21, 28, 4, 11 ...
// value 7 (operation 0) is base colour 7; 21 (operation 1, level 5) sets blue to 5 x 17.
TEST(Iff_Picture, FivePlanesWithTheHamModeIsTrueColour) {
    std::vector<Rgb> colours = Grey_Ramp(32);
    auto pattern = [](int x, int y) { return Pattern(x, y, 32); };
    Outcome outcome = Read_Iff(Ilbm(
        {Bmhd(21, 3, 5), Camg(HAM), Cmap(colours), Chunk("BODY", Planar_Rows(21, 3, 5, pattern))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    const Picture& picture = outcome.Result;
    Expect_Shape(picture, 21, 3, false);
    EXPECT_EQ(Colour_At(picture, 0, 0), colours[0]);
    EXPECT_EQ(Colour_At(picture, 1, 0), colours[7]);
    EXPECT_EQ(Colour_At(picture, 2, 0), colours[14]);
    EXPECT_EQ(Colour_At(picture, 3, 0), (Rgb{colours[14].Red, colours[14].Green, 85}));
    EXPECT_EQ(Colour_At(picture, 4, 0), (Rgb{colours[14].Red, colours[14].Green, 12 * 17}));
}

// Operation 2 sets red, 3 green, 1 blue, each to its level times 17, keeping the other two from
// the pixel to the left; a row starts from palette entry 0. Six planes: values are operation x
// 16 + level.
TEST(Iff_Picture, HamOperationsChangeOneComponentOfTheLeftPixel) {
    std::vector<Rgb> colours = {{1, 2, 3}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    const std::vector<std::vector<uint32_t>> values = {
        {0 * 16 + 3, 2 * 16 + 15, 3 * 16 + 1, 1 * 16 + 0, 0 * 16 + 1},
        {2 * 16 + 15, 1 * 16 + 2, 0 * 16 + 12, 3 * 16 + 8, 0 * 16 + 0},
    };
    const std::vector<std::vector<Rgb>> expected = {
        {{70, 80, 90}, {255, 80, 90}, {255, 17, 90}, {255, 17, 0}, {10, 20, 30}},
        // Entry 12 is not in the palette: black.
        {{255, 2, 3}, {255, 2, 34}, {0, 0, 0}, {0, 136, 0}, {1, 2, 3}},
    };
    auto value = [&](int x, int y) { return values[y][x]; };
    Outcome outcome = Read_Iff(Ilbm(
        {Bmhd(5, 2, 6), Cmap(colours), Camg(HAM), Chunk("BODY", Planar_Rows(5, 2, 6, value))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 5, 2, false);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Colour_At(outcome.Result, x, y), expected[y][x]);
    }
}

// Without a palette a HAM picture's base colours, and the colour its rows start from, are black.
TEST(Iff_Picture, HamWithoutAPaletteStartsFromBlack) {
    const std::vector<uint32_t> values = {2 * 16 + 15, 0 * 16 + 5, 3 * 16 + 4};
    auto value = [&](int x, int) { return values[x]; };
    Outcome outcome =
        Read_Iff(Ilbm({Bmhd(3, 1, 6), Camg(HAM), Chunk("BODY", Planar_Rows(3, 1, 6, value))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 3, 1, false);
    EXPECT_EQ(Colour_At(outcome.Result, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(Colour_At(outcome.Result, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(Colour_At(outcome.Result, 2, 0), (Rgb{0, 68, 0}));
}

// 24 planes: red in planes 0 to 7, green in 8 to 15, blue in 16 to 23, lowest bit first; a
// CMAP beside them is ignored.
TEST(Iff_Picture, TwentyFourPlanesHoldRedGreenBlueFromPlaneZero) {
    auto value = [](int x, int y) {
        uint32_t red = 0x12 + x, green = 0x80 + y, blue = 0xF0 - x;
        return red | green << 8 | blue << 16;
    };
    for (bool with_cmap : {false, true}) {
        std::vector<Bytes> chunks = {Bmhd(9, 2, 24)};
        if (with_cmap) chunks.push_back(Cmap(Grey_Ramp(4)));
        chunks.push_back(Chunk("BODY", Planar_Rows(9, 2, 24, value)));
        Outcome outcome = Read_Iff(Ilbm(chunks));
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        Expect_Shape(outcome.Result, 9, 2, false);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(Colour_At(outcome.Result, x, y), (Rgb{0x12 + x, 0x80 + y, 0xF0 - x}))
                    << "cmap " << with_cmap;
            }
        }
    }
}

// 100 pixels take 13 bytes of a 14-byte plane row; the 14th, all ones here, holds no pixel, and
// the next row starts after it.
TEST(Iff_Picture, PlaneRowsArePaddedToWholeWords) {
    ASSERT_EQ(Row_Bytes(100), 14);
    auto value = [](int x, int y) { return static_cast<uint32_t>((x + y) % 3 == 0); };
    Bytes body = Planar_Rows(100, 3, 1, value);
    ASSERT_EQ(body.size(), 3u * 14u);
    ASSERT_EQ(body[13], 0xFF);
    Outcome outcome =
        Read_Iff(Ilbm({Bmhd(100, 3, 1), Cmap({{0, 0, 0}, {255, 255, 255}}), Chunk("BODY", body)}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 100, 3, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 100; ++x) {
            EXPECT_EQ(outcome.Result.Index_Rows[y][x], value(x, y)) << x << ", " << y;
        }
    }
}

// ByteRun1, one plane of 20 pixels (4 bytes a row), 3 rows, worked by hand:
//   row 0: 01 AA 55 (copy 2), 80 (nothing), FD 0F (repeat 4 times: 2 fit, the rest is dropped)
//   row 1: 04 33 34 35 36 37 (copy 5: 4 fit, 37 is dropped)
//   row 2: FD 5A (repeat 4 times), so row 2 starts right after the cut runs
// With width 20 the bits of bytes 0 and 1 and the top half of byte 2 are pixels.
TEST(Iff_Picture, ByteRun1RowsAndRunsCutAtTheRowEnd) {
    Bytes body = {0x01, 0xAA, 0x55, 0x80, 0xFD, 0x0F, 0x04,
                  0x33, 0x34, 0x35, 0x36, 0x37, 0xFD, 0x5A};
    Outcome outcome = Read_Iff(
        Ilbm({Bmhd(20, 3, 1, 1), Cmap({{0, 0, 0}, {255, 255, 255}}), Chunk("BODY", body)}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 20, 3, true);
    const uint8_t rows[3][3] = {{0xAA, 0x55, 0x0F}, {0x33, 0x34, 0x35}, {0x5A, 0x5A, 0x5A}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 20; ++x) {
            int bit = (rows[y][x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(outcome.Result.Index_Rows[y][x], bit) << x << ", " << y;
        }
    }
}

// Masking 1 puts a mask plane after the planes of every row; it holds no colour.
TEST(Iff_Picture, AMaskPlaneIsPassedOver) {
    auto value = [](int x, int y) { return static_cast<uint32_t>((x * 3 + y) % 4); };
    Bytes body;
    Bytes planes = Planar_Rows(10, 2, 2, value);
    for (int y = 0; y < 2; ++y) {
        body.insert(body.end(), planes.begin() + y * 4, planes.begin() + y * 4 + 4);
        body.push_back(0xFF);  // the mask row
        body.push_back(0x0F);
    }
    Outcome outcome =
        Read_Iff(Ilbm({Bmhd(10, 2, 2, 0, 1), Cmap(Grey_Ramp(4)), Chunk("BODY", body)}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(outcome.Result.Index_Rows[y][x], value(x, y));
    }
}

// Chunks the reader does not use are passed over, with their pad byte when their size is odd;
// a CMAP of 10 bytes holds 3 colours and one byte left over; a CAMG without the HAM bit changes
// nothing; a chunk is known by the last two letters of its name.
TEST(Iff_Picture, OtherChunksOddSizesAndLeftoversArePassedOver) {
    Bytes cmap = {9, 8, 7, 6, 5, 4, 3, 2, 1, 99};
    auto value = [](int x, int) { return static_cast<uint32_t>(x % 3); };
    Outcome outcome =
        Read_Iff(Ilbm({Chunk("ANNO", {'h', 'i', '!'}), Bmhd(5, 1, 2), Chunk("GRAB", {0, 1, 0, 2}),
                       Chunk("CMAP", cmap), Camg(0x8004), Chunk("DPI ", {1}),
                       Chunk("XXDY", Planar_Rows(5, 1, 2, value))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 5, 1, true);
    EXPECT_EQ(outcome.Result.Palette_Size, 3);
    EXPECT_EQ(Colour_At(outcome.Result, 0, 0), (Rgb{9, 8, 7}));
    EXPECT_EQ(Colour_At(outcome.Result, 1, 0), (Rgb{6, 5, 4}));
    EXPECT_EQ(Colour_At(outcome.Result, 2, 0), (Rgb{3, 2, 1}));
    EXPECT_EQ(Colour_At(outcome.Result, 3, 0), (Rgb{9, 8, 7}));
}

// A palette index is one byte: of a CMAP longer than 256 colours the first 256 are kept.
TEST(Iff_Picture, APaletteKeepsAtMost256Colours) {
    std::vector<Rgb> colours;
    for (int i = 0; i < 300; ++i) colours.push_back({i % 256, i / 256, 7});
    auto value = [](int x, int) { return static_cast<uint32_t>(x == 0 ? 255 : 1); };
    Outcome outcome =
        Read_Iff(Ilbm({Bmhd(2, 1, 8), Cmap(colours), Chunk("BODY", Planar_Rows(2, 1, 8, value))}));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    EXPECT_EQ(outcome.Result.Palette_Size, 256);
    EXPECT_EQ(Colour_At(outcome.Result, 0, 0), (Rgb{255, 0, 7}));
}

TEST(Iff_Picture, Errors) {
    auto zero = [](int, int) { return 0u; };
    auto three = [](int x, int) { return x == 2 ? 3u : 1u; };
    Bytes body = Chunk("BODY", Planar_Rows(4, 2, 2, zero));
    Bytes cmap = Cmap(Grey_Ramp(3));
    Bytes not_ilbm = Ilbm({Bmhd(4, 2, 2), cmap, body});
    not_ilbm[11] = 'X';  // "ILBX"
    Bytes short_bmhd = Chunk("BMHD", Bytes(18, 1));
    const std::string invalid = "Invalid IFF file\n";
    struct Case {
        const char* Name;
        Bytes File;
        std::string Message;
    } cases[] = {
        {"form type not ILBM", not_ilbm, invalid},
        {"no bitmap header", Ilbm({cmap, body}), invalid},
        {"bitmap header too short", Ilbm({short_bmhd, cmap, body}), invalid},
        {"zero width", Ilbm({Bmhd(0, 2, 2), cmap, body}), invalid},
        {"zero height", Ilbm({Bmhd(4, 0, 2), cmap, body}), invalid},
        {"width over 32767", Ilbm({Bmhd(40000, 2, 2), cmap, body}), invalid},
        {"no planes", Ilbm({Bmhd(4, 2, 0), cmap, body}), invalid},
        {"25 planes", Ilbm({Bmhd(4, 2, 25), cmap, body}), invalid},
        {"unknown compression", Ilbm({Bmhd(4, 2, 2, 2), cmap, body}), invalid},
        {"colours but no palette", Ilbm({Bmhd(4, 2, 2), body}), invalid},
        {"short CAMG", Ilbm({Bmhd(4, 2, 2), Chunk("CAMG", {0, 8}), cmap, body}), invalid},
        {"no body", Ilbm({Bmhd(4, 2, 2), cmap}), invalid},
        {"body cut short", Ilbm({Bmhd(4, 3, 2), cmap, body}), invalid},
        {"index not in the palette",
         Ilbm({Bmhd(4, 1, 2), cmap, Chunk("BODY", Planar_Rows(4, 1, 2, three))}),
         "Error - IFF Image Map Colour out of range\n"},
        {"empty palette",
         Ilbm({Bmhd(4, 1, 2), Chunk("CMAP", {}), Chunk("BODY", Planar_Rows(4, 1, 2, zero))}),
         "Error - IFF Image Map Colour out of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Expect_Error(Read_Iff(c.File), c.Message);
    }
    Expect_Error(Read_Path(Read_Iff_Picture, "no/such/picture.iff"),
                 "Cannot open IFF file no/such/picture.iff\n");
}

// A file cut anywhere before the end of its BODY is refused with the one message, never read
// past its end (the sanitizer build checks that too). Every chunk of these files has an even
// size and the BODY ends with its last pixel, so every byte is needed.
TEST(Iff_Picture, EveryCutOfAFileIsRefused) {
    auto value = [](int x, int y) { return static_cast<uint32_t>((x + 2 * y) % 4); };
    // Two rows of two planes of 2 bytes, packed: 01 5A A5 | FF 33 | 80 80 01 0F F0 | FE 99.
    Bytes packed = {0x01, 0x5A, 0xA5, 0xFF, 0x33, 0x80, 0x80, 0x01, 0x0F, 0xF0, 0xFE, 0x99};
    const Bytes files[] = {
        Ilbm({Bmhd(9, 2, 2), Camg(0), Cmap(Grey_Ramp(4)),
              Chunk("BODY", Planar_Rows(9, 2, 2, value))}),
        Ilbm({Bmhd(16, 2, 2, 1), Cmap(Grey_Ramp(4)), Chunk("BODY", packed)}),
        Ilbm({Bmhd(4, 2, 6), Camg(HAM), Cmap(Grey_Ramp(16)),
              Chunk("BODY", Planar_Rows(4, 2, 6, value))}),
    };
    for (const Bytes& file : files) {
        ASSERT_TRUE(Read_Iff(file).Read);
        for (size_t cut = 0; cut < file.size(); ++cut) {
            SCOPED_TRACE(cut);
            Expect_Error(Read_Iff(Bytes(file.begin(), file.begin() + static_cast<long>(cut))),
                         "Invalid IFF file\n");
        }
    }
}

}  // namespace
