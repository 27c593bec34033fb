// The GIF reader on files built byte by byte: signatures, colour tables, blocks, the LZW decoder
// on code streams traced by hand, interlace, and every message.

#include "tests/imagefiles/picture_test_support.h"

namespace {

using namespace picture_test;

Outcome Read_Gif(const Bytes& bytes) {
    return Read_Bytes(Read_Gif_Picture, bytes);
}

std::string Invalid(const Outcome& outcome) {
    return "Invalid GIF file format: " + outcome.Path + "\n";
}

std::vector<Rgb> Colours(int count) {
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i) colours.push_back({i, 100 + i, 255 - i});
    return colours;
}

// The index rows of a palette picture.
std::vector<std::vector<int>> Rows_Of(const Picture& picture) {
    std::vector<std::vector<int>> rows;
    for (const std::vector<uint8_t>& row : picture.Index_Rows)
        rows.emplace_back(row.begin(), row.end());
    return rows;
}

TEST(Gif_Picture, SignaturesWithTwoDigitsAndALetterPass) {
    const std::vector<int> pixels = {1, 0, 3, 2, 2, 1};
    const struct {
        const char* Signature;
        bool Passes;
    } cases[] = {
        {"GIF87a", true},  {"GIF89a", true},  {"GIF00A", true},  {"GIF99z", true},
        {"GIF8xa", false}, {"GIFx9a", false}, {"GIF89@", false}, {"GIF89{", false},
        {"GIX89a", false}, {"gif89a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Signature);
        Outcome outcome = Read_Gif(Flat_Gif(c.Signature, 1, Colours(4), 3, 2, pixels, 2));
        if (!c.Passes) {
            Expect_Error(outcome, Invalid(outcome));
            continue;
        }
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        Expect_Shape(outcome.Result, 3, 2, true);
        EXPECT_EQ(outcome.Result.Palette_Size, 4);
        EXPECT_EQ(Rows_Of(outcome.Result), (std::vector<std::vector<int>>{{1, 0, 3}, {2, 2, 1}}));
        EXPECT_EQ(Colour_At(outcome.Result, 2, 0), (Rgb{3, 103, 252}));
    }
}

// A 16-colour table holds indices 0 to 15; codes of 5 bits can say 16.
TEST(Gif_Picture, APixelBeyondTheColourTableIsRefused) {
    Outcome fifteen = Read_Gif(Flat_Gif("GIF89a", 3, Colours(16), 2, 1, {15, 0}, 5));
    ASSERT_TRUE(fifteen.Read) << fifteen.Error.Text;
    EXPECT_EQ(fifteen.Result.Palette_Size, 16);
    EXPECT_EQ(Rows_Of(fifteen.Result), (std::vector<std::vector<int>>{{15, 0}}));
    Expect_Error(Read_Gif(Flat_Gif("GIF89a", 3, Colours(16), 2, 1, {16, 0}, 5)),
                 "Error - GIF Image Map Colour out of range\n");
}

// Code size 2 (clear 4, end 5, first entry 6, codes of 3 bits), traced by hand:
//   4 clear | 1 -> "1" | 6, the entry about to be made -> "1" + "1", entry 6 = "11" |
//   7, again the next entry -> "11" + "1", entry 7 = "111"; the entries now reach 8, codes
//   grow to 4 bits | 2 -> "2", entry 8 = "1112" | 8 -> "1112", entry 9 = "21" | 5 end.
// 11 pixels fill rows of 4; the last row keeps the 3 that are left.
TEST(Gif_Picture, LzwCodesGrowAndNameTheEntryAboutToBeMade) {
    std::vector<Code> codes = {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}, {8, 4}, {5, 4}};
    Bytes file = Gif_Start("GIF87a", 1, Colours(4));
    Append(file, Image_Descriptor(4, 3));
    file.push_back(2);
    Append(file, Packed_Codes(codes));
    file.push_back(';');
    Outcome outcome = Read_Gif(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 4, 3, true);
    EXPECT_EQ(Rows_Of(outcome.Result),
              (std::vector<std::vector<int>>{{1, 1, 1, 1}, {1, 1, 2, 1}, {1, 1, 2}}));
}

// Clear codes in a row count as one; a code after a clear that is no pixel counts as 0; a code
// past the next entry is read as the next entry would be, and the decoding goes on from that
// entry. Traced by hand: 4 4 clear | 7, no entry yet -> 0 | 7, past entry 6 -> "0" + "0",
// entry 6 | 7, now the next entry -> "00" + "0", entry 7; codes grow to 4 bits | 5 end.
TEST(Gif_Picture, RepeatedClearsAndBadCodesGiveDefinedPixels) {
    std::vector<Code> codes = {{4, 3}, {4, 3}, {7, 3}, {7, 3}, {7, 3}, {5, 4}};
    Bytes file = Gif_Start("GIF87a", 1, Colours(4));
    Append(file, Image_Descriptor(6, 1));
    file.push_back(2);
    Append(file, Packed_Codes(codes));
    file.push_back(';');
    Outcome outcome = Read_Gif(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    EXPECT_EQ(Rows_Of(outcome.Result), (std::vector<std::vector<int>>{{0, 0, 0, 0, 0, 0}}));
}

// Extensions before the image (a graphic control block and a comment of two sub-blocks) are
// passed over; sub-blocks of any size carry the codes.
TEST(Gif_Picture, ExtensionsAreSkippedAndSubBlocksJoined) {
    std::vector<int> pixels;
    for (int i = 0; i < 5 * 7; ++i) pixels.push_back((i * 5 + i / 7) % 8);
    Bytes file = Gif_Start("GIF89a", 2, Colours(8));
    Append(file, {'!', 0xF9, 4, 0, 0, 0, 0, 0});
    Append(file, {'!', 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0});
    Append(file, Image_Descriptor(5, 7));
    file.push_back(3);
    Append(file, Packed_Codes(Flat_Codes(pixels, 3), 3));
    file.push_back(';');
    Outcome outcome = Read_Gif(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 5, 7, true);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(outcome.Result.Index_Rows[y][x], pixels[y * 5 + x]);
    }
}

// An image's own colour table replaces the global one; an interlaced image stores rows 0, 8,
// then 4, then 2, 6, then 1, 3, 5, 7, 9 (here each row is filled with its own number).
TEST(Gif_Picture, LocalColourTableAndInterlace) {
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    std::vector<int> pixels;
    for (int row : order) pixels.insert(pixels.end(), {row, row, row});
    std::vector<Rgb> local;
    for (int i = 0; i < 16; ++i) local.push_back({200 - i, i * 3, 77});
    Bytes file = Gif_Start("GIF89a", 1, Colours(4));
    Append(file, Image_Descriptor(3, 10, 0x80 | 0x40 | 3));
    for (const Rgb& colour : local) {
        Append(file, {static_cast<uint8_t>(colour.Red), static_cast<uint8_t>(colour.Green),
                      static_cast<uint8_t>(colour.Blue)});
    }
    file.push_back(4);
    Append(file, Packed_Codes(Flat_Codes(pixels, 4)));
    file.push_back(';');
    Outcome outcome = Read_Gif(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 3, 10, true);
    EXPECT_EQ(outcome.Result.Palette_Size, 16);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Colour_At(outcome.Result, x, y), local[y]) << y;
    }
}

// Data that ends early leaves the rest of the picture empty: an empty sub-block before the end
// code ends the pixels; the row reached part-way is shorter. Pixels past the last row are
// dropped.
TEST(Gif_Picture, PixelsShortOfOrBeyondThePicture) {
    std::vector<int> five = {1, 2, 3, 1, 2};
    std::vector<Code> codes = Flat_Codes(five, 2);
    codes.pop_back();  // no end code: the data ends with its empty sub-block
    Bytes file = Gif_Start("GIF87a", 1, Colours(4));
    Append(file, Image_Descriptor(3, 4));
    file.push_back(2);
    Append(file, Packed_Codes(codes));
    file.push_back(';');
    Outcome early = Read_Gif(file);
    ASSERT_TRUE(early.Read) << early.Error.Text;
    Expect_Shape(early.Result, 3, 4, true);
    EXPECT_EQ(Rows_Of(early.Result), (std::vector<std::vector<int>>{{1, 2, 3}, {1, 2}, {}, {}}));

    Outcome beyond = Read_Gif(Flat_Gif("GIF87a", 1, Colours(4), 2, 2, {1, 2, 3, 1, 2, 3, 3}, 2));
    ASSERT_TRUE(beyond.Read) << beyond.Error.Text;
    EXPECT_EQ(Rows_Of(beyond.Result), (std::vector<std::vector<int>>{{1, 2}, {3, 1}}));
}

// The decoder's line is as wide as the picture, far beyond 2049 pixels.
TEST(Gif_Picture, AWidePictureIsReadWhole) {
    const int width = 3001, height = 2;
    std::vector<int> pixels;
    for (int i = 0; i < width * height; ++i) pixels.push_back((i * i + i / 3) % 4);
    Outcome outcome = Read_Gif(Flat_Gif("GIF87a", 1, Colours(4), width, height, pixels, 2));
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, width, height, true);
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(outcome.Result.Index_Rows[y].size(), static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(outcome.Result.Index_Rows[y][x], pixels[y * width + x]) << x << ", " << y;
        }
    }
}

TEST(Gif_Picture, Errors) {
    std::vector<int> pixels = {1, 0, 1, 0};
    Bytes good = Flat_Gif("GIF87a", 1, Colours(4), 2, 2, pixels, 2);
    auto with_image = [&](const Bytes& descriptor, int code_size) {
        Bytes file = Gif_Start("GIF87a", 1, Colours(4));
        Append(file, descriptor);
        file.push_back(static_cast<uint8_t>(code_size));
        Append(file, Packed_Codes(Flat_Codes(pixels, 2)));
        file.push_back(';');
        return file;
    };
    Bytes no_table = Gif_Start("GIF87a", 1, {}, false);
    Append(no_table, Image_Descriptor(2, 2));
    no_table.push_back(2);
    Append(no_table, Packed_Codes(Flat_Codes(pixels, 2)));
    Bytes only_trailer = Gif_Start("GIF89a", 1, Colours(4));
    only_trailer.push_back(';');
    Bytes other_block = Gif_Start("GIF89a", 1, Colours(4));
    Append(other_block, {'!', 1, 0, 'x'});
    const struct {
        const char* Name;
        Bytes File;
    } invalid[] = {
        {"no global colour table", no_table},
        {"no image", only_trailer},
        {"a block that is no image", other_block},
        {"zero width", with_image(Image_Descriptor(0, 2), 2)},
        {"zero height", with_image(Image_Descriptor(2, 0), 2)},
        {"width over 32767", with_image(Image_Descriptor(40000, 2), 2)},
        {"code size 1", with_image(Image_Descriptor(2, 2), 1)},
        {"code size 10", with_image(Image_Descriptor(2, 2), 10)},
    };
    ASSERT_TRUE(Read_Gif(good).Read);
    ASSERT_TRUE(Read_Gif(with_image(Image_Descriptor(2, 2), 2)).Read);
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.Name);
        Outcome outcome = Read_Gif(c.File);
        Expect_Error(outcome, Invalid(outcome));
    }
    Expect_Error(Read_Path(Read_Gif_Picture, "no/such/picture.gif"),
                 "Cannot open GIF file no/such/picture.gif\n");
}

// Everything up to the sub-block that holds the end code is needed; a file cut anywhere before
// its end is refused, never read past; the empty sub-block and the trailer after it are not
// read.
TEST(Gif_Picture, EveryCutBeforeTheEndCodeIsRefused) {
    std::vector<int> pixels;
    for (int i = 0; i < 6 * 5; ++i) pixels.push_back((i * 3 + i / 6) % 8);
    Bytes file = Gif_Start("GIF89a", 2, Colours(8));
    Append(file, {'!', 0xFE, 2, 'h', 'i', 0});
    Append(file, Image_Descriptor(6, 5, 0x80 | 2));
    Append(file, Bytes(24, 9));  // a local table of 8 colours
    file.push_back(3);
    Append(file, Packed_Codes(Flat_Codes(pixels, 3), 4));
    file.push_back(';');
    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        Outcome outcome = Read_Gif(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        if (cut < file.size() - 2) {
            Expect_Error(outcome, "Premature End Of File reading GIF image\n");
        } else {
            EXPECT_TRUE(outcome.Read) << outcome.Error.Text;
        }
    }
}

}  // namespace
