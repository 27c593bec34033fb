// GIF pictures (GIF87a and GIF89a): a header with the global colour table, then blocks, of which
// the first image is read; extensions before it are skipped. Numbers are little-endian. The
// pixels are LZW codes of growing width packed least significant bit first into sub-blocks of
// at most 255 bytes. A GIF is always a palette picture.
// Cases the format leaves open get a fixed answer here:
//   - a file without a global colour table is refused, like one without an image, or with an
//     image 0 pixels (or more than 32767) wide or high, or with an initial code size outside 2
//     to 9 ("Invalid GIF file format");
//   - an image with a colour table of its own uses it instead of the global one; an interlaced
//     image has its rows put back in picture order;
//   - the decoder's line is as wide as the picture, whatever its width;
//   - pixels decoded past the last row are dropped; an empty sub-block met before the end code
//     ends the pixels as the end code would; rows the data does not reach stay empty and a row
//     it leaves part-way is shorter (the picture records hold such rows as they are);
//   - a code beyond the next free table slot (a bad code) is decoded as the code of that slot
//     would be, so the table never refers to entries not yet made.

#include <cstdint>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"

namespace {

const char* const END_OF_FILE = "Premature End Of File reading GIF image\n";
const char* const NO_MEMORY = "Cannot allocate memory for picture\n";
constexpr int MAX_CODES = 4096;  // codes are at most 12 bits wide

// A colour table of 2^(1 + bits) entries.
std::vector<Palette_Entry> Read_Colour_Table(Picture_Input& input, int bits) {
    std::vector<Palette_Entry> table;
    Allocate(table, size_t{1} << (bits + 1), "Cannot allocate GIF Colour Map\n");
    for (Palette_Entry& entry : table) {
        entry.Entry_Red = input.Byte();
        entry.Entry_Green = input.Byte();
        entry.Entry_Blue = input.Byte();
        entry.Entry_Alpha = 0;
    }
    return table;
}

// Bits of the image data, taken from one sub-block after the other.
class Code_Reader {
  public:
    explicit Code_Reader(Picture_Input& input) : input_(input) {}

    // The next code of width bits, or false when the data ended with an empty sub-block.
    bool Next(int width, int& code) {
        while (bits_held_ < width) {
            if (at_ == size_) {
                // A sub-block comes in whole: its size byte, then that many bytes.
                size_ = input_.Byte();
                at_ = 0;
                if (size_ == 0) return false;
                input_.Read(block_, size_);
            }
            held_ |= static_cast<uint32_t>(block_[at_++]) << bits_held_;
            bits_held_ += 8;
        }
        code = static_cast<int>(held_ & ((1u << width) - 1));
        held_ >>= width;
        bits_held_ -= width;
        return true;
    }

  private:
    Picture_Input& input_;
    uint8_t block_[255];
    int size_ = 0, at_ = 0;
    uint32_t held_ = 0;
    int bits_held_ = 0;
};

// Takes the decoded pixels line by line into the picture's rows, in file order or, for an
// interlaced image, rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then 1, 3, 5 ...
class Row_Filler {
  public:
    Row_Filler(Picture& picture, bool interlaced)
        : picture_(picture), interlaced_(interlaced), width_(picture.Pixel_Width) {
        Allocate(line_, width_, "Cannot allocate space for GIF decoder line\n");
    }

    void Pixel(int value) {
        line_[count_++] = static_cast<uint16_t>(value);
        if (count_ == width_) Pass_Line();
    }

    // What is left at the end of the data, as a shorter row.
    void Finish() {
        if (count_ > 0) Pass_Line();
    }

  private:
    void Pass_Line() {
        const int row = Next_Row();
        if (row >= 0) {
            std::vector<uint8_t>& target = picture_.Index_Rows[row];
            Allocate(target, count_, NO_MEMORY);
            for (size_t x = 0; x < count_; ++x) {
                if (line_[x] >= picture_.Palette.size()) {
                    Picture_Error("Error - GIF Image Map Colour out of range\n");
                }
                target[x] = static_cast<uint8_t>(line_[x]);
            }
        }
        count_ = 0;
    }

    // The row the next line goes to, or -1 once every row has had its line.
    int Next_Row() {
        const int height = picture_.Pixel_Height;
        if (!interlaced_) return lines_ < height ? lines_++ : -1;
        static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        while (pass_ < 4) {
            if (pass_row_ < 0) pass_row_ = starts[pass_];
            if (pass_row_ < height) {
                const int row = pass_row_;
                pass_row_ += steps[pass_];
                return row;
            }
            ++pass_;
            pass_row_ = -1;
        }
        return -1;
    }

    Picture& picture_;
    const bool interlaced_;
    const size_t width_;
    std::vector<uint16_t> line_;
    size_t count_ = 0;
    int lines_ = 0;
    int pass_ = 0, pass_row_ = -1;
};

// Variable-width LZW: codes below clear are pixels, clear resets the table, end ends the data,
// and every code after the first adds an entry: the previous code's string plus the first
// pixel of this one.
void Gif_Decoder(Picture_Input& input, int code_size, Row_Filler& filler) {
    const int clear = 1 << code_size, end = clear + 1, first_slot = clear + 2;
    std::vector<uint8_t> stack(MAX_CODES), suffix(MAX_CODES);
    std::vector<uint16_t> prefix(MAX_CODES);
    int width = code_size + 1, limit = 1 << width, slot = first_slot;
    int old_code = 0, first_pixel = 0;
    Code_Reader reader(input);
    int code = 0;
    while (reader.Next(width, code) && code != end) {
        if (code == clear) {
            width = code_size + 1;
            limit = 1 << width;
            slot = first_slot;
            bool more;
            while ((more = reader.Next(width, code)) && code == clear) {
            }
            if (!more || code == end) break;
            if (code >= slot) code = 0;
            filler.Pixel(code);
            old_code = first_pixel = code;
            continue;
        }
        int depth = 0;
        int chain = code;
        int made = code;  // the code this one stands for in the table
        if (code >= slot) {
            // The code about to be made: the previous string plus its own first pixel.
            made = slot;
            stack[depth++] = static_cast<uint8_t>(first_pixel);
            chain = old_code;
        }
        // Every entry refers to an older one, so the chain ends at a pixel within 4096 steps.
        while (chain >= first_slot && depth < MAX_CODES - 1) {
            stack[depth++] = suffix[chain];
            chain = prefix[chain];
        }
        stack[depth++] = static_cast<uint8_t>(chain);
        if (slot < limit) {
            first_pixel = chain;
            suffix[slot] = static_cast<uint8_t>(chain);
            prefix[slot] = static_cast<uint16_t>(old_code);
            ++slot;
            old_code = made;
        }
        if (slot >= limit && width < 12) {
            limit <<= 1;
            ++width;
        }
        while (depth > 0) filler.Pixel(stack[--depth]);
    }
    filler.Finish();
}

}  // namespace

void Read_Gif_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    Picture_Input input(file, END_OF_FILE);
    const std::string invalid = "Invalid GIF file format: " + name + "\n";
    uint8_t header[13];
    input.Read(header, sizeof header);
    auto digit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F' || !digit(header[3]) ||
        !digit(header[4]) || header[5] < 'A' || header[5] > 'z') {
        Picture_Error(invalid);
    }
    const uint8_t flags = header[10];
    if ((flags & 0x80) == 0) Picture_Error(invalid);
    std::vector<Palette_Entry> palette = Read_Colour_Table(input, flags & 7);

    for (;;) {
        const uint8_t block = input.Byte();
        if (block == '!') {
            input.Byte();  // the extension's label
            for (uint8_t size = input.Byte(); size != 0; size = input.Byte()) input.Skip(size);
            continue;
        }
        if (block != ',') break;  // the trailer ';', or anything else: no image
        uint8_t descriptor[9];
        input.Read(descriptor, sizeof descriptor);
        const int width = descriptor[4] | descriptor[5] << 8;
        const int height = descriptor[6] | descriptor[7] << 8;
        const uint8_t image_flags = descriptor[8];
        if (width == 0 || height == 0 || width > 32767 || height > 32767) Picture_Error(invalid);
        if (image_flags & 0x80) palette = Read_Colour_Table(input, image_flags & 7);
        const int code_size = input.Byte();
        if (code_size < 2 || code_size > 9) Picture_Error(invalid);
        Check_Picture_Size(name, width, height, 1);

        Picture result;
        result.Pixel_Width = static_cast<int16_t>(width);
        result.Pixel_Height = static_cast<int16_t>(height);
        result.Picture_Width = width;
        result.Picture_Height = height;
        result.Palette_Size = static_cast<int16_t>(palette.size());
        result.Palette = std::move(palette);
        Allocate(result.Index_Rows, height, NO_MEMORY);
        Row_Filler filler(result, (image_flags & 0x40) != 0);
        Gif_Decoder(input, code_size, filler);
        picture = std::move(result);
        return;
    }
    Picture_Error(invalid);
}

void Read_Gif_Picture(Picture& picture, const std::string& name, const Library_Path& library) {
    std::string refusal;
    std::FILE* file = Open_On_Library_Path(library, name, "rb", &refusal);
    if (file == nullptr)
        Picture_Error(With_Refusal("Cannot open GIF file " + name + "\n", refusal));
    Read_Gif_Stream(picture, file, name);
}
