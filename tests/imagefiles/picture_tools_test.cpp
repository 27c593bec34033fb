// Outside judges of the picture readers: netpbm and ImageMagick write ILBM and GIF files of
// pictures made here, netpbm's own decoders (ilbmtoppm, giftopnm) turn them back into PPM, and
// every pixel we read must match theirs, and the picture we started from where the format keeps
// it exactly.

#include <functional>

#include "tests/imagefiles/picture_test_support.h"

namespace {

using namespace picture_test;
using test_support::Temporary_Directory;

struct Source {
    int Width, Height;
    std::vector<Rgb> Pixels;
    Rgb At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// A picture of at most colours distinct colours (0: any colour), pixels drawn at random.
Source Make_Source(int width, int height, int colours, uint32_t seed) {
    Sequence random(seed);
    std::vector<Rgb> palette;
    for (int i = 0; i < colours; ++i) {
        // Distinct: the index is spread over the three components.
        palette.push_back({(i * 37 + random.Next(2)) % 256, (i * 11) % 251, 255 - i});
    }
    Source source{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        if (colours > 0) {
            // Runs of one colour now and then, so that packing has something to pack.
            if (i > 0 && random.Next(3) == 0) {
                source.Pixels.push_back(source.Pixels.back());
            } else {
                source.Pixels.push_back(palette[random.Next(colours)]);
            }
        } else {
            source.Pixels.push_back({random.Next(256), random.Next(256), random.Next(256)});
        }
    }
    return source;
}

void Write_Ppm(const std::string& path, const Source& source) {
    std::string text =
        "P6\n" + std::to_string(source.Width) + " " + std::to_string(source.Height) + "\n255\n";
    for (const Rgb& pixel : source.Pixels) {
        text += static_cast<char>(pixel.Red);
        text += static_cast<char>(pixel.Green);
        text += static_cast<char>(pixel.Blue);
    }
    test_support::Write_File(path, text);
}

Pnm Decode_With(const std::string& command) {
    Pnm pnm;
    EXPECT_TRUE(Parse_Ppm(Shell(command), pnm)) << command;
    return pnm;
}

void Expect_Source_Pixels(const Picture& picture, const Source& source, const std::string& what) {
    Pnm pnm;
    pnm.Width = source.Width;
    pnm.Height = source.Height;
    pnm.Pixels = source.Pixels;
    Expect_Same_Pixels(picture, pnm, what + ", against the picture written");
}

Bytes File_Bytes(const std::string& path) {
    std::string text = test_support::Read_File(path);
    return Bytes(text.begin(), text.end());
}

// ---- ILBM

struct Iff_Case {
    const char* Name;
    int Width, Height, Colours;
    const char* Options;
    int Planes;  // 0: as many as the colours need
    int Compression;
    bool Ham;
};

// The chunk named id of a FORM ILBM, found by walking the chunks; empty when there is none.
Bytes Iff_Chunk(const Bytes& file, const std::string& id) {
    size_t at = 12;
    while (at + 8 <= file.size()) {
        size_t size = static_cast<size_t>(file[at + 4]) << 24 | file[at + 5] << 16 |
                      file[at + 6] << 8 | file[at + 7];
        if (std::string(file.begin() + static_cast<long>(at),
                        file.begin() + static_cast<long>(at + 4)) == id) {
            return Bytes(file.begin() + static_cast<long>(at + 8),
                         file.begin() + static_cast<long>(std::min(file.size(), at + 8 + size)));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(Picture_Tools, IlbmFilesOfPpmtoilbmReadAsIlbmtoppmReadsThem) {
    std::string missing = Missing_Tool({"ppmtoilbm", "ilbmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    const Iff_Case cases[] = {
        {"6 colours, packed", 37, 5, 6, "", 3, 1, false},
        {"20 colours, 100 wide, plain", 100, 7, 20, "-nocompress", 5, 0, false},
        {"20 colours, 100 wide, packed", 100, 7, 20, "", 5, 1, false},
        {"2 colours, plain", 17, 3, 2, "-nocompress", 1, 0, false},
        {"256 colours, packed", 61, 13, 256, "-maxplanes 8", 8, 1, false},
        {"24 planes, packed", 33, 9, 0, "-24force", 24, 1, false},
        {"24 planes, plain", 33, 9, 0, "-24force -nocompress", 24, 0, false},
        {"24 planes of few colours, packed", 70, 4, 3, "-24force", 24, 1, false},
        {"HAM, packed", 40, 6, 0, "-ham6", 6, 1, true},
        {"HAM, plain", 41, 5, 0, "-ham6 -nocompress", 6, 0, true},
    };
    uint32_t seed = 1;
    for (const Iff_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temporary_Directory directory;
        Source source = Make_Source(c.Width, c.Height, c.Colours, ++seed);
        Write_Ppm(directory.File("in.ppm"), source);
        std::string iff = directory.File("picture.iff");
        Shell("ppmtoilbm " + std::string(c.Options) + " " + directory.File("in.ppm") + " > " + iff +
              " 2>/dev/null");
        // The file is of the kind the case is about.
        Bytes file = File_Bytes(iff);
        Bytes header = Iff_Chunk(file, "BMHD");
        ASSERT_EQ(header.size(), 20u);
        EXPECT_EQ(header[8], c.Planes);
        EXPECT_EQ(header[10], c.Compression);
        Bytes view = Iff_Chunk(file, "CAMG");
        EXPECT_EQ(view.size() == 4 && (view[2] & 0x08) != 0, c.Ham);

        Outcome outcome = Read_Path(Read_Iff_Picture, iff);
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        const bool palette = c.Planes <= 8 && !c.Ham;
        Expect_Shape(outcome.Result, c.Width, c.Height, palette);
        Pnm judge = Decode_With("ilbmtoppm " + iff + " 2>/dev/null");
        if (!c.Ham) {
            Expect_Same_Pixels(outcome.Result, judge, "ilbmtoppm");
            Expect_Source_Pixels(outcome.Result, source, c.Name);
            continue;
        }
        // ilbmtoppm sets the top four bits of a component a HAM pixel changes and keeps the
        // low four; we make the component its 4-bit value times 17. ppmtoilbm's HAM palette is
        // grey levels that are multiples of 17, so every component we read must be the tool's
        // top four bits times 17.
        for (uint8_t byte : Iff_Chunk(file, "CMAP")) ASSERT_EQ(byte % 17, 0);
        for (Rgb& pixel : judge.Pixels) {
            pixel = {(pixel.Red >> 4) * 17, (pixel.Green >> 4) * 17, (pixel.Blue >> 4) * 17};
        }
        Expect_Same_Pixels(outcome.Result, judge, "ilbmtoppm, by the 4-bit rule");
    }
}

// ilbmtoppm also judges hand-made files of the kinds ppmtoilbm does not write: a mask plane
// after the colour planes of each row.
TEST(Picture_Tools, IlbmtoppmAgreesOnAMaskPlane) {
    std::string missing = Missing_Tool({"ilbmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    const int width = 19, height = 4;
    auto value = [](int x, int y) { return static_cast<uint32_t>((x * 5 + y * 3) % 8); };
    Bytes planes = Planar_Rows(width, height, 3, value);
    Bytes body;
    const long row = Row_Bytes(width);
    for (int y = 0; y < height; ++y) {
        body.insert(body.end(), planes.begin() + 3 * row * y, planes.begin() + 3 * row * (y + 1));
        Append(body, Bytes(row, static_cast<uint8_t>(y % 2 ? 0xF0 : 0x0F)));  // the mask
    }
    std::vector<Rgb> colours;
    for (int i = 0; i < 8; ++i) colours.push_back({i * 30, 200 - i * 20, 9 * i});
    Temporary_Directory directory;
    std::string iff = directory.File("masked.iff");
    Bytes file = Ilbm({Bmhd(width, height, 3, 0, 1), Cmap(colours), Chunk("BODY", body)});
    test_support::Write_File(iff, std::string(file.begin(), file.end()));
    Outcome outcome = Read_Path(Read_Iff_Picture, iff);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Same_Pixels(outcome.Result, Decode_With("ilbmtoppm " + iff + " 2>/dev/null"),
                       "ilbmtoppm");
}

// ---- GIF

struct Gif_Case {
    const char* Name;
    int Width, Height, Colours;
    const char* Command;  // IN and OUT stand for the file names
    const char* Signature;
    bool Interlaced;
};

// The flags byte of the first image descriptor, after the global table and any extensions.
int Image_Flags(const Bytes& file) {
    size_t at = 13;
    if (file.size() > 10 && (file[10] & 0x80)) at += 3u << ((file[10] & 7) + 1);
    while (at < file.size() && file[at] == '!') {
        at += 2;
        while (at < file.size() && file[at] != 0) at += file[at] + 1;
        ++at;
    }
    if (at + 9 >= file.size() || file[at] != ',') return -1;
    return file[at + 9];
}

void Check_Gif_Cases(const std::vector<Gif_Case>& cases) {
    uint32_t seed = 100;
    for (const Gif_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temporary_Directory directory;
        Source source = Make_Source(c.Width, c.Height, c.Colours, ++seed);
        std::string in = directory.File("in.ppm"), gif = directory.File("picture.gif");
        Write_Ppm(in, source);
        Shell(Fill_Placeholders(c.Command, {{"IN", in}, {"OUT", gif}}) + " 2>/dev/null");
        Bytes file = File_Bytes(gif);
        ASSERT_GE(file.size(), 13u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), c.Signature);
        EXPECT_EQ((Image_Flags(file) & 0x40) != 0, c.Interlaced);

        Outcome outcome = Read_Path(Read_Gif_Picture, gif);
        ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
        Expect_Shape(outcome.Result, c.Width, c.Height, true);
        Expect_Same_Pixels(outcome.Result,
                           Decode_With("giftopnm " + gif + " 2>/dev/null | ppmtoppm"), "giftopnm");
        Expect_Source_Pixels(outcome.Result, source, c.Name);
    }
}

TEST(Picture_Tools, GifFilesOfPamtogifReadAsGiftopnmReadsThem) {
    std::string missing = Missing_Tool({"pamtogif", "giftopnm", "ppmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    Check_Gif_Cases({
        {"16 colours", 50, 20, 16, "pamtogif IN > OUT", "GIF87a", false},
        {"one pixel", 1, 1, 1, "pamtogif IN > OUT", "GIF87a", false},
        {"2 colours, with a comment", 31, 7, 2, "pamtogif -comment 'made here' IN > OUT", "GIF89a",
         false},
        {"interlaced", 23, 17, 6, "pamtogif -interlace IN > OUT", "GIF87a", true},
        // Enough pixels of 256 colours to fill the code table, so clear codes follow.
        {"256 colours", 200, 150, 256, "pamtogif IN > OUT", "GIF87a", false},
        {"wider than 2049", 3000, 3, 256, "pamtogif IN > OUT", "GIF87a", false},
    });
}

TEST(Picture_Tools, GifFilesOfImageMagickReadAsGiftopnmReadsThem) {
    std::string missing = Missing_Tool({"convert", "giftopnm", "ppmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    Check_Gif_Cases({
        {"64 colours", 45, 31, 64, "convert IN GIF:OUT", "GIF89a", false},
        {"200 colours, interlaced", 90, 41, 200, "convert IN -interlace GIF GIF:OUT", "GIF89a",
         true},
        {"3 colours", 9, 9, 3, "convert IN GIF:OUT", "GIF89a", false},
    });
}

// A GIF whose image brings its own colour table, made from one of pamtogif's by moving the
// global table behind the image descriptor and leaving black in its place.
TEST(Picture_Tools, GiftopnmAgreesOnALocalColourTable) {
    std::string missing = Missing_Tool({"pamtogif", "giftopnm", "ppmtoppm"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is missing; " << INSTALL_HINT;
    Temporary_Directory directory;
    Source source = Make_Source(27, 11, 12, 7);
    std::string in = directory.File("in.ppm"), gif = directory.File("global.gif");
    Write_Ppm(in, source);
    Shell("pamtogif " + in + " > " + gif + " 2>/dev/null");
    Bytes file = File_Bytes(gif);
    ASSERT_TRUE(file.size() > 13 && (file[10] & 0x80));
    const int bits = file[10] & 7;
    const size_t table = 3u << (bits + 1);
    const size_t image = 13 + table;
    ASSERT_EQ(file[image], ',');  // pamtogif writes no extension without a comment
    Bytes local(file.begin(), file.begin() + 13);
    Append(local, Bytes(table, 0));
    local.insert(local.end(), file.begin() + static_cast<long>(image),
                 file.begin() + static_cast<long>(image + 9));
    local.push_back(static_cast<uint8_t>(file[image + 9] | 0x80 | bits));
    local.insert(local.end(), file.begin() + 13, file.begin() + static_cast<long>(13 + table));
    local.insert(local.end(), file.begin() + static_cast<long>(image + 10), file.end());
    std::string moved = directory.File("local.gif");
    test_support::Write_File(moved, std::string(local.begin(), local.end()));

    Outcome outcome = Read_Path(Read_Gif_Picture, moved);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Same_Pixels(outcome.Result, Decode_With("giftopnm " + moved + " 2>/dev/null | ppmtoppm"),
                       "giftopnm");
    Expect_Source_Pixels(outcome.Result, source, "local colour table");
}

}  // namespace
