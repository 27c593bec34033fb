#pragma once
// Helpers of the picture-reader tests: picture files built byte by byte from the formats'
// layouts (IFF chunks and bit planes, GIF blocks with LZW codes packed by hand), a reader run on
// bytes written to a file that reports the fatal error it ended with, pixel colours of a
// picture whatever its kind, and the outside tools (netpbm, ImageMagick) with a PNM parser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/picture.h"
#include "imagefiles/picture_readers.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/find_program.h"
#include "tests/support/run_program.h"

namespace picture_test {

using Bytes = std::vector<uint8_t>;
using Reader = void (*)(Picture&, const std::string&, const Library_Path&);

inline void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}
inline void Append_Text(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
inline void Big_16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}
inline void Big_32(Bytes& bytes, uint32_t value) {
    Big_16(bytes, static_cast<int>(value >> 16));
    Big_16(bytes, static_cast<int>(value & 0xFFFF));
}
inline void Little_16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// What a reader did with a file: the picture, or the fatal error it ended the run with.
struct Outcome {
    bool Read = false;
    Picture Result;
    Fatal_Error Error;
    std::string Path;  // the file read
};

inline Outcome Read_Path(Reader reader, const std::string& path,
                         const std::vector<std::string>& library_paths = {}) {
    Outcome outcome;
    outcome.Path = path;
    const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] {
        reader(outcome.Result, path, library_paths);
        outcome.Read = true;
    });
    if (error) outcome.Error = *error;
    return outcome;
}

inline Outcome Read_Bytes(Reader reader, const Bytes& bytes, const std::string& file = "p") {
    test_support::Temporary_Directory directory;
    std::string path = directory.File(file);
    test_support::Write_File(path, std::string(bytes.begin(), bytes.end()));
    return Read_Path(reader, path);
}

// Every reader error shuts the outputs down and ends the run with status 1 on the error stream.
inline void Expect_Error(const Outcome& outcome, const std::string& text) {
    ASSERT_FALSE(outcome.Read) << "expected the error " << text;
    EXPECT_EQ(outcome.Error.Text, text);
    EXPECT_EQ(outcome.Error.Stream, Message_Stream::Error);
    EXPECT_EQ(outcome.Error.Status, 1);
    EXPECT_TRUE(outcome.Error.Shut_Down);
}

struct Rgb {
    int Red = -1, Green = -1, Blue = -1;
    bool operator==(const Rgb& other) const {
        return Red == other.Red && Green == other.Green && Blue == other.Blue;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
    return out << "(" << rgb.Red << ", " << rgb.Green << ", " << rgb.Blue << ")";
}

// The colour of a pixel: its palette entry's, or its three bytes. A pixel a row does not hold
// (or an index outside the palette) gives (-1, -1, -1), which no expected colour matches.
inline Rgb Colour_At(const Picture& picture, int x, int y) {
    if (picture.Is_Palette()) {
        if (y >= static_cast<int>(picture.Index_Rows.size())) return {};
        const std::vector<uint8_t>& row = picture.Index_Rows[y];
        if (x >= static_cast<int>(row.size())) return {};
        int index = row[x];
        if (index >= static_cast<int>(picture.Palette.size())) return {};
        const Palette_Entry& entry = picture.Palette[index];
        return {entry.Entry_Red, entry.Entry_Green, entry.Entry_Blue};
    }
    if (!picture.Colour_Rows.empty()) {
        if (y >= static_cast<int>(picture.Colour_Rows.size())) return {};
        const std::vector<uint8_t>& row = picture.Colour_Rows[y];
        if (3 * x + 2 >= static_cast<int>(row.size())) return {};
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    // A grey pixel as a grey colour: a 16-bit sample v as the nearest byte to 255 v / 65535.
    int grey = -1;
    if (y < static_cast<int>(picture.Grey_Rows.size()) &&
        x < static_cast<int>(picture.Grey_Rows[y].size())) {
        grey = picture.Grey_Rows[y][x];
    } else if (y < static_cast<int>(picture.Wide_Grey_Rows.size()) &&
               x < static_cast<int>(picture.Wide_Grey_Rows[y].size())) {
        grey = static_cast<int>(std::lround(picture.Wide_Grey_Rows[y][x] * 255.0 / 65535.0));
    }
    if (grey < 0) return {};
    return {grey, grey, grey};
}

// The picture's record must hold what its size and kind promise.
inline void Expect_Shape(const Picture& picture, int width, int height, bool palette) {
    EXPECT_EQ(picture.Pixel_Width, width);
    EXPECT_EQ(picture.Pixel_Height, height);
    EXPECT_EQ(picture.Picture_Width, width);
    EXPECT_EQ(picture.Picture_Height, height);
    EXPECT_EQ(picture.Is_Palette(), palette);
    EXPECT_EQ(static_cast<int>(picture.Palette.size()), picture.Palette_Size);
    if (palette) {
        EXPECT_EQ(static_cast<int>(picture.Index_Rows.size()), height);
        EXPECT_TRUE(picture.Colour_Rows.empty() && !picture.Is_Grey());
        for (const Palette_Entry& entry : picture.Palette) EXPECT_EQ(entry.Entry_Alpha, 0);
    } else {
        // Exactly one kind of rows: colour, grey bytes or 16-bit grey samples.
        EXPECT_TRUE(picture.Index_Rows.empty());
        const size_t kinds[] = {picture.Colour_Rows.size(), picture.Grey_Rows.size(),
                                picture.Wide_Grey_Rows.size()};
        int filled = 0;
        for (size_t rows : kinds) {
            if (rows == 0) continue;
            ++filled;
            EXPECT_EQ(static_cast<int>(rows), height);
        }
        EXPECT_EQ(filled, 1);
    }
}

// ---- IFF ILBM, built from its layout: chunks of a 4-byte name, a big-endian size, the bytes and
// a pad byte when the size is odd.

inline Bytes Chunk(const std::string& id, const Bytes& body) {
    Bytes bytes;
    Append_Text(bytes, id);
    Big_32(bytes, static_cast<uint32_t>(body.size()));
    Append(bytes, body);
    if (body.size() % 2 == 1) bytes.push_back(0);
    return bytes;
}

// The FORM of type ILBM around the chunks given.
inline Bytes Ilbm(const std::vector<Bytes>& chunks) {
    Bytes inside;
    Append_Text(inside, "ILBM");
    for (const Bytes& chunk : chunks) Append(inside, chunk);
    return Chunk("FORM", inside);
}

inline Bytes Bmhd(int width, int height, int planes, int compression = 0, int masking = 0) {
    Bytes body;
    Big_16(body, width);
    Big_16(body, height);
    Big_16(body, 0);  // x
    Big_16(body, 0);  // y
    body.push_back(static_cast<uint8_t>(planes));
    body.push_back(static_cast<uint8_t>(masking));
    body.push_back(static_cast<uint8_t>(compression));
    body.push_back(0);   // pad
    Big_16(body, 0);     // transparent colour
    body.push_back(10);  // aspect
    body.push_back(11);
    Big_16(body, width);  // page size
    Big_16(body, height);
    return Chunk("BMHD", body);
}

inline Bytes Cmap(const std::vector<Rgb>& colours) {
    Bytes body;
    for (const Rgb& colour : colours) {
        body.push_back(static_cast<uint8_t>(colour.Red));
        body.push_back(static_cast<uint8_t>(colour.Green));
        body.push_back(static_cast<uint8_t>(colour.Blue));
    }
    return Chunk("CMAP", body);
}

inline Bytes Camg(uint32_t mode) {
    Bytes body;
    Big_32(body, mode);
    return Chunk("CAMG", body);
}

// Bytes in one plane row: whole 16-bit words.
inline int Row_Bytes(int width) {
    return (width + 15) / 16 * 2;
}

// Unpacked bit planes: for each row, for each plane p, the row's bit p of every pixel value,
// pixel x at bit 7 - x % 8 of byte x / 8. Bits past the width are set, to show if a reader
// takes them for pixels.
inline Bytes Planar_Rows(int width, int height, int planes,
                         const std::function<uint32_t(int, int)>& value) {
    Bytes body;
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            Bytes row(Row_Bytes(width), 0);
            for (int x = 0; x < Row_Bytes(width) * 8; ++x) {
                bool bit = x >= width || ((value(x, y) >> plane) & 1) != 0;
                if (bit) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            Append(body, row);
        }
    }
    return body;
}

// ---- GIF, built from its layout.

// Header, logical screen descriptor and global colour table of 2^(bits + 1) entries (the
// colours given, then black).
inline Bytes Gif_Start(const std::string& signature, int bits, const std::vector<Rgb>& colours,
                       bool global_table = true) {
    Bytes bytes;
    Append_Text(bytes, signature);
    Little_16(bytes, 1);  // screen size: not used
    Little_16(bytes, 1);
    bytes.push_back(static_cast<uint8_t>((global_table ? 0x80 : 0) | 0x70 | bits));
    bytes.push_back(0);  // background
    bytes.push_back(0);  // aspect
    if (global_table) {
        for (int entry = 0; entry < (1 << (bits + 1)); ++entry) {
            Rgb colour = entry < static_cast<int>(colours.size()) ? colours[entry] : Rgb{0, 0, 0};
            bytes.push_back(static_cast<uint8_t>(colour.Red));
            bytes.push_back(static_cast<uint8_t>(colour.Green));
            bytes.push_back(static_cast<uint8_t>(colour.Blue));
        }
    }
    return bytes;
}

inline Bytes Image_Descriptor(int width, int height, uint8_t flags = 0) {
    Bytes bytes = {','};
    Little_16(bytes, 0);
    Little_16(bytes, 0);
    Little_16(bytes, width);
    Little_16(bytes, height);
    bytes.push_back(flags);
    return bytes;
}

struct Code {
    int Value, Width;
};

// Codes packed least significant bit first, in sub-blocks of at most block_size bytes, then
// the empty sub-block that ends the data.
inline Bytes Packed_Codes(const std::vector<Code>& codes, size_t block_size = 255) {
    Bytes packed;
    uint32_t held = 0;
    int bits = 0;
    for (const Code& code : codes) {
        held |= static_cast<uint32_t>(code.Value) << bits;
        bits += code.Width;
        while (bits >= 8) {
            packed.push_back(static_cast<uint8_t>(held & 0xFF));
            held >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) packed.push_back(static_cast<uint8_t>(held & 0xFF));
    Bytes blocks;
    for (size_t at = 0; at < packed.size(); at += block_size) {
        size_t size = std::min(block_size, packed.size() - at);
        blocks.push_back(static_cast<uint8_t>(size));
        blocks.insert(blocks.end(), packed.begin() + static_cast<long>(at),
                      packed.begin() + static_cast<long>(at + size));
    }
    blocks.push_back(0);
    return blocks;
}

// The pixels as codes of their own that never let the code width grow: after a clear code each
// code but the first makes a table entry, and the width grows once the entries reach
// 2^(size + 1), so a clear code goes in before every 2^size - 2 pixels. Ends with the end code.
inline std::vector<Code> Flat_Codes(const std::vector<int>& pixels, int code_size) {
    const int clear = 1 << code_size, width = code_size + 1;
    std::vector<Code> codes;
    for (size_t at = 0; at < pixels.size(); ++at) {
        if (at % static_cast<size_t>(clear - 2) == 0) codes.push_back({clear, width});
        codes.push_back({pixels[at], width});
    }
    codes.push_back({clear + 1, width});
    return codes;
}

// A whole GIF of one image whose pixels are coded flat.
inline Bytes Flat_Gif(const std::string& signature, int bits, const std::vector<Rgb>& colours,
                      int width, int height, const std::vector<int>& pixels, int code_size,
                      uint8_t image_flags = 0) {
    Bytes bytes = Gif_Start(signature, bits, colours);
    Append(bytes, Image_Descriptor(width, height, image_flags));
    bytes.push_back(static_cast<uint8_t>(code_size));
    Append(bytes, Packed_Codes(Flat_Codes(pixels, code_size)));
    bytes.push_back(';');
    return bytes;
}

// A small generator of the tests' own, so the pictures made are the same on every run.
class Sequence {
  public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    int Next(int below) {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) % static_cast<uint32_t>(below));
    }

  private:
    uint32_t state_;
};

// ---- The outside tools.

constexpr const char* INSTALL_HINT = "run scripts/install-deps to install netpbm and imagemagick";

using test_support::Find_On_Path;

// The first of the programs that is missing, or empty when all are there. ImageMagick's convert
// must be the real one: it says so in its version text.
inline std::string Missing_Tool(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        std::string path = Find_On_Path(program);
        if (path.empty()) return program;
        if (program == "convert") {
            test_support::Program_Run run;
            run.Arguments = {"-version"};
            if (test_support::Run_Program(path, run).Out.find("ImageMagick") == std::string::npos) {
                return program;
            }
        }
    }
    return "";
}

// A tool's command line with its placeholders (IN, OUT, ALPHA, ...) replaced by file names, in
// one pass from left to right: a name put in is never searched again, so the random letters of
// a temporary directory ("/tmp/halvo-OUTq") cannot be taken for a placeholder.
inline std::string Fill_Placeholders(
    const std::string& command, const std::vector<std::pair<std::string, std::string>>& names) {
    std::string filled;
    for (size_t at = 0; at < command.size();) {
        bool replaced = false;
        for (const auto& [placeholder, name] : names) {
            if (command.compare(at, placeholder.size(), placeholder) == 0) {
                filled += name;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) filled += command[at++];
    }
    return filled;
}

// Runs a shell command line; its standard output, or a test failure.
inline std::string Shell(const std::string& command) {
    test_support::Program_Run run;
    run.Arguments = {"-c", command};
    test_support::Program_Result result = test_support::Run_Program("/bin/sh", run);
    EXPECT_EQ(result.Exit_Status, 0) << command << "\n" << result.Err;
    return result.Out;
}

// A picture as a netpbm tool decodes it: width, height and colours, each component scaled to
// 0 to 255 from the file's maxval (rounded).
struct Pnm {
    int Width = -1, Height = -1;
    std::vector<Rgb> Pixels;  // top row first
    Rgb At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// A binary PPM ("P6"): width, height and maxval in decimal separated by white space ('#' starts
// a comment to the end of the line), one white-space byte, then one byte per component.
inline bool Parse_Ppm(const std::string& text, Pnm& pnm) {
    if (text.compare(0, 2, "P6") != 0) return false;
    size_t at = 2;
    int maxval = -1;
    int* fields[] = {&pnm.Width, &pnm.Height, &maxval};
    for (int* field : fields) {
        while (at < text.size() &&
               (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
            if (text[at] == '#') at = text.find('\n', at);
            if (at == std::string::npos) return false;
            ++at;
        }
        size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        if (at == digits) return false;
        *field = std::stoi(text.substr(digits, at - digits));
    }
    ++at;
    if (maxval < 1 || maxval > 255) return false;
    size_t count = static_cast<size_t>(pnm.Width) * pnm.Height;
    if (text.size() < at + 3 * count) return false;
    auto scaled = [&](size_t i) {
        return (static_cast<unsigned char>(text[at + i]) * 255 + maxval / 2) / maxval;
    };
    for (size_t i = 0; i < count; ++i) {
        pnm.Pixels.push_back({scaled(3 * i), scaled(3 * i + 1), scaled(3 * i + 2)});
    }
    return true;
}

// Every pixel of our picture against the tool's.
inline void Expect_Same_Pixels(const Picture& picture, const Pnm& pnm, const std::string& what) {
    ASSERT_EQ(picture.Pixel_Width, pnm.Width) << what;
    ASSERT_EQ(picture.Pixel_Height, pnm.Height) << what;
    int wrong = 0;
    for (int y = 0; y < pnm.Height; ++y) {
        for (int x = 0; x < pnm.Width; ++x) {
            if (Colour_At(picture, x, y) == pnm.At(x, y)) continue;
            if (++wrong <= 5) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is "
                              << Colour_At(picture, x, y) << ", the tool has " << pnm.At(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace picture_test
