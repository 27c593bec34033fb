// Our own PNG reader (imagefiles/png_decoder.h) against libpng's (Read_Png_Stream): files of
// every colour type, depth, filter and interlacing that netpbm and ImageMagick write, and the
// same files with a byte damaged here and there, must give both the same picture or the same
// message. (The PNG picture suite also runs against our reader on its own, as Own_Png.*.)

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "imagefiles/picture_input.h"
#include "imagefiles/png_decoder.h"
#include "tests/imagefiles/picture_test_support.h"

namespace {

using namespace picture_test;
using test_support::Temporary_Directory;

constexpr int GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6;

// A netpbm picture of random samples up to maxval: PPM (three a pixel) or PGM (one); with
// colours not 0, a PPM of that many distinct colours.
std::string Random_Netpbm(int width, int height, int channels, int maxval, int colours,
                          uint32_t seed) {
    Sequence random(seed);
    std::string text = (channels == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
    for (int i = 0; i < width * height; ++i) {
        const int colour = colours > 0 ? random.Next(colours) : 0;
        for (int channel = 0; channel < channels; ++channel) {
            const int sample =
                colours > 0 ? (colour * (channel * 67 + 29) + 13) % 256 : random.Next(maxval + 1);
            if (maxval > 255) text += static_cast<char>(sample >> 8);
            text += static_cast<char>(sample & 0xFF);
        }
    }
    return text;
}

using Stream_Reader = void (*)(Picture&, std::FILE*, const std::string&);

// What a reader made of the file's bytes: the picture, or the error it ended the run with.
struct Result {
    std::optional<Picture> Read;
    std::string Error;
};

Result Read_With(Stream_Reader reader, const Bytes& bytes) {
    Temporary_Directory directory;
    const std::string path = directory.File("p.png");
    test_support::Write_File(path, std::string(bytes.begin(), bytes.end()));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    Result result;
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return result;
    }
    Picture picture;
    const std::optional<Fatal_Error> error =
        test_support::Fatal_Of([&] { reader(picture, file, "p.png"); });
    if (error) {
        result.Error = error->Text;
    } else {
        result.Read = std::move(picture);
    }
    return result;
}

void Expect_Same_Picture(const Picture& ours, const Picture& theirs) {
    EXPECT_EQ(ours.Pixel_Width, theirs.Pixel_Width);
    EXPECT_EQ(ours.Pixel_Height, theirs.Pixel_Height);
    EXPECT_EQ(ours.Picture_Width, theirs.Picture_Width);
    EXPECT_EQ(ours.Picture_Height, theirs.Picture_Height);
    EXPECT_EQ(ours.Palette_Size, theirs.Palette_Size);
    ASSERT_EQ(ours.Palette.size(), theirs.Palette.size());
    for (size_t i = 0; i < ours.Palette.size(); ++i) {
        EXPECT_EQ(ours.Palette[i].Entry_Red, theirs.Palette[i].Entry_Red) << i;
        EXPECT_EQ(ours.Palette[i].Entry_Green, theirs.Palette[i].Entry_Green) << i;
        EXPECT_EQ(ours.Palette[i].Entry_Blue, theirs.Palette[i].Entry_Blue) << i;
        EXPECT_EQ(ours.Palette[i].Entry_Alpha, theirs.Palette[i].Entry_Alpha) << i;
    }
    EXPECT_TRUE(ours.Index_Rows == theirs.Index_Rows);
    EXPECT_TRUE(ours.Colour_Rows == theirs.Colour_Rows);
    EXPECT_TRUE(ours.Grey_Rows == theirs.Grey_Rows);
    EXPECT_TRUE(ours.Wide_Grey_Rows == theirs.Wide_Grey_Rows);
}

// Both readers on the same bytes: the same picture, or the same message.
void Expect_Same_Outcome(const Bytes& bytes) {
    const Result ours = Read_With(Decode_Png_Stream, bytes);
    const Result theirs = Read_With(Read_Png_Stream, bytes);
    ASSERT_EQ(ours.Read.has_value(), theirs.Read.has_value())
        << "ours: " << ours.Error << "libpng's: " << theirs.Error;
    if (ours.Read) {
        Expect_Same_Picture(*ours.Read, *theirs.Read);
    } else {
        EXPECT_EQ(ours.Error, theirs.Error);
    }
}

struct Tool_Case {
    const char* Name;
    int Width, Height, Channels, Maxval, Colours;
    const char* Command;         // IN and OUT stand for the file names, ALPHA for a grey picture
    int Depth, Type, Interlace;  // what the file must be, from its header
};

// The file a tool makes of random samples, checked to be of the kind the case is about.
Bytes Tool_File(const Tool_Case& c, uint32_t seed) {
    Temporary_Directory directory;
    const std::string in = directory.File("in.pnm"), out = directory.File("out.png"),
                      alpha = directory.File("alpha.pgm");
    test_support::Write_File(
        in, Random_Netpbm(c.Width, c.Height, c.Channels, c.Maxval, c.Colours, seed));
    test_support::Write_File(alpha, Random_Netpbm(c.Width, c.Height, 1, 255, 0, seed + 1));
    Shell(Fill_Placeholders(c.Command, {{"IN", in}, {"OUT", out}, {"ALPHA", alpha}}) +
          " 2>/dev/null");
    const std::string text = test_support::Read_File(out);
    Bytes bytes(text.begin(), text.end());
    EXPECT_GE(bytes.size(), 33u);
    if (bytes.size() >= 33) {
        EXPECT_EQ(bytes[24], c.Depth);
        EXPECT_EQ(bytes[25], c.Type);
        EXPECT_EQ(bytes[28], c.Interlace);
    }
    return bytes;
}

const Tool_Case tool_cases[] = {
    {"grey, 1 bit", 37, 9, 1, 1, 0, "pnmtopng IN > OUT", 1, GREY, 0},
    {"grey, 2 bits, interlaced", 23, 11, 1, 3, 0, "pnmtopng -interlace IN > OUT", 2, GREY, 1},
    {"grey, 4 bits", 19, 7, 1, 15, 0, "pnmtopng IN > OUT", 4, GREY, 0},
    {"grey", 33, 9, 1, 255, 0, "pnmtopng IN > OUT", 8, GREY, 0},
    {"grey, 16 bits, interlaced", 31, 8, 1, 65535, 0, "pnmtopng -interlace IN > OUT", 16, GREY, 1},
    {"grey and alpha", 15, 4, 1, 255, 0, "pnmtopng -force -alpha=ALPHA IN > OUT", 8, GREY_ALPHA, 0},
    {"grey and alpha, 16 bits, interlaced", 13, 10, 1, 65535, 0,
     "pnmtopng -force -interlace -alpha=ALPHA IN > OUT", 16, GREY_ALPHA, 1},
    {"palette, 1 bit", 21, 5, 3, 255, 2, "pnmtopng IN > OUT", 1, PALETTE, 0},
    {"palette, 2 bits, interlaced", 21, 6, 3, 255, 4, "pnmtopng -interlace IN > OUT", 2, PALETTE,
     1},
    {"palette, 4 bits", 17, 5, 3, 255, 13, "pnmtopng IN > OUT", 4, PALETTE, 0},
    {"palette of 200", 45, 31, 3, 255, 200, "pnmtopng IN > OUT", 8, PALETTE, 0},
    {"RGB, interlaced", 29, 13, 3, 255, 0, "pnmtopng -interlace IN > OUT", 8, RGB, 1},
    {"RGB, 16 bits", 9, 7, 3, 65535, 0, "pnmtopng IN > OUT", 16, RGB, 0},
    {"RGBA", 17, 6, 3, 255, 0, "pnmtopng -force -alpha=ALPHA IN > OUT", 8, RGBA, 0},
    {"RGBA, 16 bits, interlaced", 11, 9, 3, 65535, 0,
     "pnmtopng -force -interlace -alpha=ALPHA IN > OUT", 16, RGBA, 1},
    // ImageMagick's filters one by one (0 none, 1 sub, 2 up, 3 average, 4 Paeth) and chosen
    // row by row (5).
    {"RGB, filter none", 40, 21, 3, 255, 0, "convert IN -define png:compression-filter=0 PNG24:OUT",
     8, RGB, 0},
    {"RGB, filter sub", 40, 21, 3, 255, 0, "convert IN -define png:compression-filter=1 PNG24:OUT",
     8, RGB, 0},
    {"RGB, filter up", 40, 21, 3, 255, 0, "convert IN -define png:compression-filter=2 PNG24:OUT",
     8, RGB, 0},
    {"RGB, filter average", 40, 21, 3, 255, 0,
     "convert IN -define png:compression-filter=3 PNG24:OUT", 8, RGB, 0},
    {"RGB, filter Paeth", 40, 21, 3, 255, 0,
     "convert IN -define png:compression-filter=4 PNG24:OUT", 8, RGB, 0},
    {"RGBA, 16 bits, filters by row, interlaced", 27, 19, 3, 65535, 0,
     "convert IN -alpha set -interlace PNG -define png:compression-filter=5 PNG64:OUT", 16, RGBA,
     1},
    {"palette, Paeth", 45, 31, 3, 255, 0, "convert IN -define png:compression-filter=4 PNG8:OUT", 8,
     PALETTE, 0},
};

TEST(Png_Decoder, FilesOfEveryKindReadAsLibpngReadsThem) {
    const std::string missing = Missing_Tool({"pnmtopng", "convert"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    uint32_t seed = 70;
    for (const Tool_Case& c : tool_cases) {
        SCOPED_TRACE(c.Name);
        const Bytes bytes = Tool_File(c, seed += 2);
        const Result ours = Read_With(Decode_Png_Stream, bytes);
        ASSERT_TRUE(ours.Read.has_value()) << ours.Error;
        Expect_Same_Outcome(bytes);
    }
}

// A byte changed anywhere in the chunk names, lengths, header, palette or image data: the CRC
// of a critical chunk fails (or the header no longer holds), and both refuse the file; in an
// ancillary chunk both drop the chunk. Each position of a small file, and every 37th of a larger.
TEST(Png_Decoder, DamagedFilesGetTheSameAnswer) {
    const std::string missing = Missing_Tool({"pnmtopng", "convert"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    const Tool_Case small = {"palette, 2 bits",   6, 3,       3, 255, 4,
                             "pnmtopng IN > OUT", 2, PALETTE, 0};
    const Tool_Case large = {"RGBA, interlaced",
                             23,
                             17,
                             3,
                             255,
                             0,
                             "convert IN -alpha set -interlace PNG PNG32:OUT",
                             8,
                             RGBA,
                             1};
    for (const Tool_Case* c : {&small, &large}) {
        const Bytes bytes = Tool_File(*c, 5);
        const size_t step = c == &small ? 1 : 37;
        for (size_t at = 8; at < bytes.size(); at += step) {
            SCOPED_TRACE(std::string(c->Name) + ", byte " + std::to_string(at) + " changed");
            Bytes damaged = bytes;
            damaged[at] ^= 0x5A;
            Expect_Same_Outcome(damaged);
        }
        for (size_t size = 0; size < bytes.size(); size += step) {
            SCOPED_TRACE(std::string(c->Name) + ", cut to " + std::to_string(size) + " bytes");
            Expect_Same_Outcome(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)));
        }
    }
}

}  // namespace
