// IFF ILBM pictures: a FORM of type ILBM holding a bitmap header (BMHD), an optional palette
// (CMAP), an optional view mode (CAMG) and the pixels (BODY), as bit planes stored row by row,
// plain or packed with ByteRun1. Numbers are big-endian. Three kinds of picture come out:
//   - a palette picture, for a file with a CMAP that is neither HAM nor 24 planes deep;
//   - a HAM picture (view mode bit 11), as true colour: each pixel either takes a base colour
//     from the palette or changes one component of the colour of the pixel to its left;
//   - a 24-plane picture, as true colour: red in planes 0 to 7, green in 8 to 15, blue in 16 to
//     23, least significant bit first, the way every tool that writes such files stores them.
// Cases the format leaves open get a fixed answer here:
//   - a picture without a BMHD, 0 pixels wide or high, wider or higher than 32767, with no
//     planes or more than 24, or packed by any method but ByteRun1 is refused ("Invalid IFF
//     file"), as is a picture of 1 to 23 planes that is neither HAM nor has a palette;
//   - a 24-plane picture is true colour even when the file also has a CMAP (which it ignores);
//   - a HAM base colour the CMAP does not hold is black, and so is every base colour (and the
//     colour each row starts from) of a HAM picture without a CMAP; operations above 3, which
//     only pictures of 7 or more planes can hold, leave the colour as it is;
//   - a ByteRun1 run that goes past the end of its plane row is cut there: the rest of the run
//     is read and dropped;
//   - with masking 1 a mask plane follows the picture's planes in each row; it is read and
//     dropped;
//   - a palette holds at most 256 entries (a palette index is one byte); later CMAP entries are
//     read and dropped, and Palette_Size is the number of entries actually held.

#include <cstdint>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"

namespace {

const char* const INVALID = "Invalid IFF file\n";
const char* const NO_MEMORY = "Cannot allocate memory for picture\n";

constexpr uint32_t HAM_MODE = 0x800;
constexpr int MAX_PLANES = 24;
constexpr size_t MAX_PALETTE = 256;

struct Bitmap_Header {
    bool Seen = false;
    uint16_t Width = 0, Height = 0;
    int Planes = 0;
    int Masking = 0;
    int Compression = 0;
};

// Two characters name a chunk: the last two of its identifier.
bool Named(const uint8_t id[4], const char* last_two) {
    return id[2] == last_two[0] && id[3] == last_two[1];
}

// The bytes of a chunk the reader has not used, and its pad byte when its size is odd.
void Skip_Rest(Picture_Input& input, uint32_t size, uint32_t used) {
    input.Skip(static_cast<uint64_t>(size - used) + (size & 1));
}

Bitmap_Header Read_Bitmap_Header(Picture_Input& input, uint32_t size) {
    if (size < 20) Picture_Error(INVALID);
    Bitmap_Header header;
    header.Seen = true;
    header.Width = input.Big_16();
    header.Height = input.Big_16();
    input.Skip(4);  // x and y
    header.Planes = input.Byte();
    header.Masking = input.Byte();
    header.Compression = input.Byte();
    input.Skip(9);  // pad, transparent colour, aspect, page width and height
    Skip_Rest(input, size, 20);
    return header;
}

std::vector<Palette_Entry> Read_Colour_Map(Picture_Input& input, uint32_t size) {
    uint32_t count = size / 3;
    std::vector<Palette_Entry> palette;
    Allocate(palette, count < MAX_PALETTE ? count : MAX_PALETTE,
             "Cannot allocate memory for IFF colour map\n");
    for (Palette_Entry& entry : palette) {
        entry.Entry_Red = input.Byte();
        entry.Entry_Green = input.Byte();
        entry.Entry_Blue = input.Byte();
        entry.Entry_Alpha = 0;
    }
    Skip_Rest(input, size, static_cast<uint32_t>(3 * palette.size()));
    return palette;
}

// One plane row of bytes: as they stand, or unpacked from ByteRun1. Control byte n: 0 to 127
// copies the next n + 1 bytes, 129 to 255 repeats the next byte 257 - n times, 128 is nothing.
void Read_Plane_Row(Picture_Input& input, bool packed, std::vector<uint8_t>& row) {
    if (!packed) {
        input.Read(row.data(), row.size());
        return;
    }
    size_t filled = 0;
    while (filled < row.size()) {
        int control = input.Byte();
        if (control < 128) {
            for (int count = control + 1; count > 0; --count) {
                uint8_t byte = input.Byte();
                if (filled < row.size()) row[filled++] = byte;
            }
        } else if (control > 128) {
            uint8_t byte = input.Byte();
            for (int count = 257 - control; count > 0 && filled < row.size(); --count) {
                row[filled++] = byte;
            }
        }
    }
}

// The colour a HAM base entry stands for: the palette's, or black where it has none.
void Base_Colour(const std::vector<Palette_Entry>& palette, uint32_t index, int colour[3]) {
    if (index < palette.size()) {
        colour[0] = palette[index].Entry_Red;
        colour[1] = palette[index].Entry_Green;
        colour[2] = palette[index].Entry_Blue;
    } else {
        colour[0] = colour[1] = colour[2] = 0;
    }
}

void Decode_Body(Picture_Input& input, const Bitmap_Header& header, bool has_colour_map,
                 const std::vector<Palette_Entry>& palette, bool ham, Picture& picture,
                 const std::string& name) {
    if (!header.Seen || header.Width == 0 || header.Height == 0 || header.Width > 32767 ||
        header.Height > 32767 || header.Planes == 0 || header.Planes > MAX_PLANES ||
        header.Compression > 1) {
        Picture_Error(INVALID);
    }
    const bool deep = !ham && header.Planes == MAX_PLANES;
    const bool indexed = has_colour_map && !ham && !deep;
    if (!ham && !deep && !indexed) Picture_Error(INVALID);

    const int width = header.Width, height = header.Height;
    Check_Picture_Size(name, width, height, indexed ? 1 : 3);
    picture.Pixel_Width = static_cast<int16_t>(width);
    picture.Pixel_Height = static_cast<int16_t>(height);
    picture.Picture_Width = width;
    picture.Picture_Height = height;
    if (indexed) {
        picture.Palette_Size = static_cast<int16_t>(palette.size());
        picture.Palette = palette;
        Allocate(picture.Index_Rows, height, NO_MEMORY);
    } else {
        picture.Palette_Size = 0;
        Allocate(picture.Colour_Rows, height, NO_MEMORY);
    }

    // A plane row is padded to a whole number of 16-bit words: 100 pixels take 14 bytes, of
    // which the first 13 hold pixels.
    const size_t row_bytes = (static_cast<size_t>(width) + 15) / 16 * 2;
    const int stored_planes = header.Planes + (header.Masking == 1 ? 1 : 0);
    std::vector<std::vector<uint8_t>> planes(stored_planes);
    for (std::vector<uint8_t>& plane : planes) {
        Allocate(plane, row_bytes, "Cannot allocate memory for row bytes\n");
    }
    int start[3];  // the colour every HAM row starts from
    Base_Colour(palette, 0, start);

    for (int y = 0; y < height; ++y) {
        uint8_t* index_row = nullptr;
        uint8_t* colour_row = nullptr;
        if (indexed) {
            Allocate(picture.Index_Rows[y], width, NO_MEMORY);
            index_row = picture.Index_Rows[y].data();
        } else {
            Allocate(picture.Colour_Rows[y], 3 * static_cast<size_t>(width), NO_MEMORY);
            colour_row = picture.Colour_Rows[y].data();
        }
        for (std::vector<uint8_t>& plane : planes) {
            Read_Plane_Row(input, header.Compression == 1, plane);
        }
        int colour[3] = {start[0], start[1], start[2]};
        for (int x = 0; x < width; ++x) {
            const int byte = x >> 3;
            const int bit = 7 - (x & 7);
            uint32_t value = 0;
            for (int plane = header.Planes - 1; plane >= 0; --plane) {
                value = value << 1 | ((planes[plane][byte] >> bit) & 1);
            }
            if (indexed) {
                if (value >= picture.Palette.size()) {
                    Picture_Error("Error - IFF Image Map Colour out of range\n");
                }
                index_row[x] = static_cast<uint8_t>(value);
                continue;
            }
            if (ham) {
                const uint32_t operation = value >> 4;
                const int level = static_cast<int>(value & 15) * 17;
                switch (operation) {
                    case 0:
                        Base_Colour(palette, value & 15, colour);
                        break;
                    case 1:
                        colour[2] = level;
                        break;
                    case 2:
                        colour[0] = level;
                        break;
                    case 3:
                        colour[1] = level;
                        break;
                    default:
                        break;
                }
            } else {
                colour[0] = static_cast<int>(value & 0xFF);
                colour[1] = static_cast<int>((value >> 8) & 0xFF);
                colour[2] = static_cast<int>((value >> 16) & 0xFF);
            }
            for (int channel = 0; channel < 3; ++channel) {
                colour_row[3 * x + channel] = static_cast<uint8_t>(colour[channel]);
            }
        }
    }
}

}  // namespace

void Read_Iff_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    Picture_Input input(file, INVALID);
    Bitmap_Header header;
    std::vector<Palette_Entry> palette;
    bool has_colour_map = false;
    uint32_t view_mode = 0;
    Picture result;
    for (;;) {
        uint8_t id[4];
        input.Read(id, 4);
        const uint32_t size = input.Big_32();
        if (Named(id, "RM")) {
            // FORM: its type must be ILBM; the chunks inside it are read by this same loop.
            uint8_t type[4];
            input.Read(type, 4);
            if (type[0] != 'I' || type[1] != 'L' || type[2] != 'B' || type[3] != 'M') {
                Picture_Error(INVALID);
            }
        } else if (Named(id, "HD")) {
            header = Read_Bitmap_Header(input, size);
        } else if (Named(id, "MG")) {
            if (size < 4) Picture_Error(INVALID);
            view_mode = input.Big_32();
            Skip_Rest(input, size, 4);
        } else if (Named(id, "AP")) {
            palette = Read_Colour_Map(input, size);
            has_colour_map = true;
        } else if (Named(id, "DY")) {
            Decode_Body(input, header, has_colour_map, palette, (view_mode & HAM_MODE) != 0, result,
                        name);
            break;
        } else {
            Skip_Rest(input, size, 0);
        }
    }
    picture = std::move(result);
}

void Read_Iff_Picture(Picture& picture, const std::string& name, const Library_Path& library) {
    std::string refusal;
    std::FILE* file = Open_On_Library_Path(library, name, "rb", &refusal);
    if (file == nullptr)
        Picture_Error(With_Refusal("Cannot open IFF file " + name + "\n", refusal));
    Read_Iff_Stream(picture, file, name);
}
