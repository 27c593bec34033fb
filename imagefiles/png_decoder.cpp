// Our own PNG reader: the chunks read and checked (CRC of every chunk, the header's kinds), the
// image data inflated by zlib a row at a time, each row unfiltered and its pixels put straight
// into the picture's rows, pass by pass for an interlaced file. What it makes of each kind is
// what the libpng reader makes (imagefiles/picture_png.cpp), and so are its checks before any
// memory is taken: the sides at most 32767, the image data no more than deflate could hold in a
// file of that size, the pixels within the limit on a picture's memory.

#include "imagefiles/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/picture.h"
#include "imagefiles/picture_input.h"

namespace {

const char* const NO_MEMORY = "Cannot allocate memory for picture\n";
constexpr uint32_t LARGEST_SIDE = 32767;  // the picture record's sizes are 16-bit signed
// Deflate turns at most about 1032 bytes into one; a file claiming more pixels than it could
// hold at that rate is refused before any memory is taken for them (as the libpng reader does).
constexpr uint64_t MOST_EXPANSION = 1100;
constexpr uint64_t EXPANSION_SLACK = 1 << 16;
constexpr uint32_t LARGEST_CHUNK = 0x7FFFFFFF;

constexpr uint32_t Chunk_Name(const char name[5]) {
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
           static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}
constexpr uint32_t IHDR = Chunk_Name("IHDR");
constexpr uint32_t PLTE = Chunk_Name("PLTE");
constexpr uint32_t IDAT = Chunk_Name("IDAT");
constexpr uint32_t IEND = Chunk_Name("IEND");

constexpr int PALETTE = 3;
constexpr int COLOUR_BIT = 2;
constexpr int ALPHA_BIT = 4;

// Where each of the seven passes of an interlaced picture starts and how far apart its pixels
// lie, across and down.
struct Pass {
    uint32_t X0, Y0, Dx, Dy;
};
constexpr Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass WHOLE = {0, 0, 1, 1};

// Pixels of a pass along a side of size pixels.
uint32_t Pass_Size(uint32_t size, uint32_t start, uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// The file's chunks and the zlib stream of its image data, read as they are needed. Every
// failure, an early end of the file included, ends the run as an invalid file.
class Png_Reader {
  public:
    Png_Reader(std::FILE* file, const std::string& name)
        : input_(file, "Invalid PNG file " + name + "\n"),
          invalid_("Invalid PNG file " + name + "\n") {}
    ~Png_Reader() {
        if (inflating_) inflateEnd(&stream_);
    }
    Png_Reader(const Png_Reader&) = delete;
    Png_Reader& operator=(const Png_Reader&) = delete;

    [[noreturn]] void Invalid() const { Picture_Error(invalid_); }

    // The eight bytes every PNG file starts with.
    void Signature() {
        static constexpr uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        uint8_t bytes[8];
        input_.Read(bytes, 8);
        if (std::memcmp(bytes, SIGNATURE, 8) != 0) Invalid();
    }

    // The next chunk's length and name, its data then to be read; the name's four bytes must be
    // letters.
    void Next_Chunk() {
        length_ = input_.Big_32();
        uint8_t name[4];
        input_.Read(name, 4);
        if (length_ > LARGEST_CHUNK) Invalid();
        for (uint8_t letter : name) {
            if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) Invalid();
        }
        name_ = static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
                static_cast<uint32_t>(name[2]) << 8 | name[3];
        crc_ = crc32(0, name, 4);
        left_ = length_;
    }
    uint32_t Name() const { return name_; }
    uint32_t Length() const { return length_; }
    // Ancillary chunks (a lower-case first letter) may be dropped; critical ones may not.
    bool Critical() const { return (name_ & 0x20000000) == 0; }

    // count bytes of the chunk's data.
    void Data(uint8_t* bytes, uint32_t count) {
        if (count > left_) Invalid();
        input_.Read(bytes, count);
        crc_ = crc32(crc_, bytes, count);
        left_ -= count;
    }
    // The rest of the chunk's data and its CRC. False when the CRC is wrong: a critical chunk is
    // then refused, an ancillary one to be dropped.
    bool Finish_Chunk() {
        uint8_t part[4096];
        while (left_ > 0) Data(part, std::min<uint32_t>(left_, sizeof part));
        const uint32_t stored = input_.Big_32();
        if (stored == crc_) return true;
        if (Critical()) Invalid();
        return false;
    }

    // From the first IDAT chunk on (its header read): count bytes of the inflated image data,
    // reading further IDAT chunks as the stream needs them.
    void Inflate(uint8_t* bytes, size_t count) {
        if (!inflating_) {
            if (inflateInit(&stream_) != Z_OK) Picture_Error(NO_MEMORY);
            inflating_ = true;
        }
        stream_.next_out = bytes;
        while (count > 0) {
            if (ended_) Invalid();
            if (stream_.avail_in == 0) Feed();
            const uInt part = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
            stream_.avail_out = part;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            count -= part - stream_.avail_out;
            if (result == Z_STREAM_END) {
                ended_ = true;
            } else if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) {
                Invalid();
            }
        }
    }

    // After the last row: the rest of the image data and the chunks after it, up to and
    // including IEND. What the stream holds beyond the picture is dropped.
    void Read_To_End() {
        if (in_image_data_) {
            Finish_Chunk();
            for (Next_Chunk(); name_ == IDAT; Next_Chunk()) Finish_Chunk();
        }
        for (;; Next_Chunk()) {
            if (name_ == IEND) {
                Finish_Chunk();
                return;
            }
            if (Critical() && name_ != PLTE && name_ != IDAT) Invalid();
            Finish_Chunk();
        }
    }

    // Marks the current chunk (an IDAT) as the first of the image data.
    void Start_Image_Data() { in_image_data_ = true; }

  private:
    // The next piece of image data for zlib: more of this IDAT chunk, or of the next one.
    void Feed() {
        while (left_ == 0) {
            Finish_Chunk();
            Next_Chunk();
            // The image data ended before the picture did.
            if (name_ != IDAT) Invalid();
        }
        const uint32_t part = std::min<uint32_t>(left_, sizeof buffer_);
        Data(buffer_, part);
        stream_.next_in = buffer_;
        stream_.avail_in = part;
    }

    Picture_Input input_;
    std::string invalid_;
    uint32_t name_ = 0, length_ = 0, left_ = 0;
    uLong crc_ = 0;
    z_stream stream_ = {};
    bool inflating_ = false, ended_ = false, in_image_data_ = false;
    uint8_t buffer_[32768];
};

struct Png_Header {
    uint32_t Width = 0, Height = 0;
    int Bit_Depth = 0, Colour_Type = 0;
    bool Interlaced = false;
    int Channels() const {
        static constexpr int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        return channels[Colour_Type];
    }
    // The bytes of a row of width pixels as the file stores it (without its filter byte).
    uint64_t Row_Bytes(uint32_t width) const {
        return (static_cast<uint64_t>(width) * Channels() * Bit_Depth + 7) / 8;
    }
    bool Grey() const { return (Colour_Type & COLOUR_BIT) == 0; }
    // Bytes a pixel takes in the picture: a palette index or a grey sample of up to 8 bits, a
    // 16-bit grey sample, or red, green and blue bytes.
    int Picture_Bytes() const {
        if (Colour_Type == PALETTE) return 1;
        if (Grey()) return Bit_Depth == 16 ? 2 : 1;
        return 3;
    }
};

// The depths each colour type allows.
bool Valid_Kind(int colour_type, int depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case PALETTE:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case COLOUR_BIT:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

Png_Header Read_Header(Png_Reader& reader) {
    reader.Next_Chunk();
    if (reader.Name() != IHDR || reader.Length() != 13) reader.Invalid();
    uint8_t bytes[13];
    reader.Data(bytes, 13);
    reader.Finish_Chunk();
    Png_Header header;
    auto big = [&](int at) {
        return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
               static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    header.Width = big(0);
    header.Height = big(4);
    header.Bit_Depth = bytes[8];
    header.Colour_Type = bytes[9];
    if (header.Width == 0 || header.Height == 0 || header.Width > LARGEST_SIDE ||
        header.Height > LARGEST_SIDE || !Valid_Kind(header.Colour_Type, header.Bit_Depth) ||
        bytes[10] != 0 || bytes[11] != 0 || bytes[12] > 1) {
        reader.Invalid();
    }
    header.Interlaced = bytes[12] == 1;
    return header;
}

// The chunks between the header and the image data; the palette kept (read for a palette
// picture, where it must come before the image data; a colour picture's suggested palette is
// not used).
void Read_To_Image_Data(Png_Reader& reader, const Png_Header& header,
                        std::vector<Palette_Entry>& palette) {
    bool have_palette = false;
    for (reader.Next_Chunk(); reader.Name() != IDAT; reader.Next_Chunk()) {
        if (reader.Name() == PLTE) {
            if (have_palette || reader.Length() % 3 != 0 || reader.Length() == 0 ||
                reader.Length() > 3 * 256) {
                if (header.Colour_Type == PALETTE) reader.Invalid();
            } else if (header.Colour_Type == PALETTE) {
                // A palette longer than the depth can index keeps the entries it can.
                const uint32_t count =
                    std::min<uint32_t>(reader.Length() / 3, 1u << header.Bit_Depth);
                uint8_t entry[3];
                for (uint32_t i = 0; i < reader.Length() / 3; ++i) {
                    reader.Data(entry, 3);
                    if (i >= count) continue;
                    Palette_Entry colour;
                    colour.Entry_Red = entry[0];
                    colour.Entry_Green = entry[1];
                    colour.Entry_Blue = entry[2];
                    palette.push_back(colour);
                }
            }
            have_palette = true;
        } else if (reader.Name() == IHDR || reader.Name() == IEND || reader.Critical()) {
            reader.Invalid();
        }
        if (!reader.Finish_Chunk() && reader.Name() == PLTE) have_palette = false;
    }
    if (header.Colour_Type == PALETTE && palette.empty()) reader.Invalid();
    reader.Start_Image_Data();
}

// Undoes the row's filter, given the row above in the same pass (zeros for its first row) and
// the bytes a whole pixel takes (at least 1).
void Unfilter(int filter, uint8_t* row, const uint8_t* above, size_t count, size_t pixel,
              const Png_Reader& reader) {
    switch (filter) {
        case 0:
            return;
        case 1:
            for (size_t i = pixel; i < count; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - pixel]);
            return;
        case 2:
            for (size_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
            return;
        case 3:
            for (size_t i = 0; i < count; ++i) {
                const int left = i >= pixel ? row[i - pixel] : 0;
                row[i] = static_cast<uint8_t>(row[i] + ((left + above[i]) >> 1));
            }
            return;
        case 4:
            for (size_t i = 0; i < count; ++i) {
                const int a = i >= pixel ? row[i - pixel] : 0;
                const int b = above[i];
                const int c = i >= pixel ? above[i - pixel] : 0;
                const int p = a + b - c;
                const int pa = p > a ? p - a : a - p;
                const int pb = p > b ? p - b : b - p;
                const int pc = p > c ? p - c : c - p;
                const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                row[i] = static_cast<uint8_t>(row[i] + predicted);
            }
            return;
        default:
            reader.Invalid();
    }
}

// Sample i of the row, of depth bits (samples of fewer than 8 bits are packed from the high
// bits of each byte; 16-bit ones are big-endian).
uint32_t Sample(const uint8_t* row, size_t i, int depth) {
    switch (depth) {
        case 16:
            return static_cast<uint32_t>(row[2 * i]) << 8 | row[2 * i + 1];
        case 8:
            return row[i];
        default: {
            const size_t bit = i * static_cast<size_t>(depth);
            const int shift = 8 - depth - static_cast<int>(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << depth) - 1);
        }
    }
}

// A grey sample of fewer than 8 bits as a byte: a 1-bit 1 is 255, a 2-bit v is 85 v, a 4-bit
// v is 17 v.
uint8_t Grey_Byte(uint32_t sample, int depth) {
    return static_cast<uint8_t>(sample * (255u / ((1u << depth) - 1)));
}

// A 16-bit colour sample v as the nearest byte, (255 v + 32767) / 65535.
uint8_t Nearest_Byte(uint32_t sample) {
    return static_cast<uint8_t>((sample * 255u + 32767u) / 65535u);
}

// The rows of the picture's kind, every one of the picture's width, for the pixels to go into.
void Make_Rows(Picture& picture, const Png_Header& header) {
    const size_t width = header.Width, height = header.Height;
    if (header.Colour_Type == PALETTE) {
        picture.Index_Rows.assign(height, std::vector<uint8_t>(width, 0));
    } else if (header.Grey() && header.Bit_Depth == 16) {
        picture.Wide_Grey_Rows.assign(height, std::vector<uint16_t>(width, 0));
    } else if (header.Grey()) {
        picture.Grey_Rows.assign(height, std::vector<uint8_t>(width, 0));
    } else {
        picture.Colour_Rows.assign(height, std::vector<uint8_t>(3 * width, 0));
    }
}

// The pixels of one unfiltered row of a pass into the picture: the first channel for an index
// or a grey sample (alpha dropped), the first three for colour.
void Place_Row(Picture& picture, const Png_Header& header, const uint8_t* row, uint32_t y,
               const Pass& pass, uint32_t pixels) {
    const int depth = header.Bit_Depth;
    const size_t channels = static_cast<size_t>(header.Channels());
    for (uint32_t i = 0; i < pixels; ++i) {
        const size_t x = pass.X0 + static_cast<size_t>(i) * pass.Dx;
        const size_t first = i * channels;
        if (header.Colour_Type == PALETTE) {
            picture.Index_Rows[y][x] = static_cast<uint8_t>(Sample(row, first, depth));
        } else if (header.Grey()) {
            const uint32_t sample = Sample(row, first, depth);
            if (depth == 16) {
                picture.Wide_Grey_Rows[y][x] = static_cast<uint16_t>(sample);
            } else {
                picture.Grey_Rows[y][x] =
                    depth == 8 ? static_cast<uint8_t>(sample) : Grey_Byte(sample, depth);
            }
        } else {
            uint8_t* pixel = &picture.Colour_Rows[y][3 * x];
            for (size_t c = 0; c < 3; ++c) {
                const uint32_t sample = Sample(row, first + c, depth);
                pixel[c] = depth == 16 ? Nearest_Byte(sample) : static_cast<uint8_t>(sample);
            }
        }
    }
}

// Every row of every pass, inflated, unfiltered and placed.
void Decode_Rows(Png_Reader& reader, Picture& picture, const Png_Header& header) {
    const size_t pixel =
        std::max<size_t>(1, static_cast<size_t>(header.Channels() * header.Bit_Depth) / 8);
    const size_t widest = static_cast<size_t>(header.Row_Bytes(header.Width));
    std::vector<uint8_t> above(widest), row(widest + 1);
    const Pass* passes = header.Interlaced ? ADAM7 : &WHOLE;
    const int pass_count = header.Interlaced ? 7 : 1;
    for (int p = 0; p < pass_count; ++p) {
        const Pass& pass = passes[p];
        const uint32_t across = Pass_Size(header.Width, pass.X0, pass.Dx);
        const uint32_t down = Pass_Size(header.Height, pass.Y0, pass.Dy);
        // A pass without pixels has no rows at all, not even their filter bytes.
        if (across == 0 || down == 0) continue;
        const size_t count = static_cast<size_t>(header.Row_Bytes(across));
        std::fill(above.begin(), above.end(), 0);
        for (uint32_t r = 0; r < down; ++r) {
            reader.Inflate(row.data(), count + 1);
            Unfilter(row[0], row.data() + 1, above.data(), count, pixel, reader);
            Place_Row(picture, header, row.data() + 1, pass.Y0 + r * pass.Dy, pass, across);
            std::copy(row.begin() + 1, row.begin() + 1 + static_cast<std::ptrdiff_t>(count),
                      above.begin());
        }
    }
}

}  // namespace

void Decode_Png_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    long file_size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) file_size = std::ftell(file);
    std::rewind(file);
    Png_Reader reader(file, name);
    reader.Signature();
    const Png_Header header = Read_Header(reader);
    Picture result;
    Read_To_Image_Data(reader, header, result.Palette);
    const uint64_t stored = (header.Row_Bytes(header.Width) + 1) * header.Height;
    if (file_size >= 0 &&
        stored > MOST_EXPANSION * static_cast<uint64_t>(file_size) + EXPANSION_SLACK) {
        reader.Invalid();
    }
    Check_Picture_Size(name, static_cast<int>(header.Width), static_cast<int>(header.Height),
                       header.Picture_Bytes());
    try {
        Make_Rows(result, header);
    } catch (const std::bad_alloc&) {
        Picture_Error(NO_MEMORY);
    } catch (const std::length_error&) {
        Picture_Error(NO_MEMORY);
    }
    Decode_Rows(reader, result, header);
    reader.Read_To_End();

    result.Pixel_Width = static_cast<int16_t>(header.Width);
    result.Pixel_Height = static_cast<int16_t>(header.Height);
    result.Picture_Width = static_cast<double>(header.Width);
    result.Picture_Height = static_cast<double>(header.Height);
    result.Palette_Size = static_cast<int16_t>(result.Palette.size());
    for (const std::vector<uint8_t>& row : result.Index_Rows) {
        for (uint8_t index : row) {
            if (index >= result.Palette.size())
                Picture_Error("Error - PNG Image Map Colour out of range\n");
        }
    }
    picture = std::move(result);
}
