// PNG pictures, decoded by libpng: every colour type and bit depth, interlaced or not. A palette
// PNG is a palette picture, so gouge and material maps can use its indices; grey, grey with
// alpha, RGB and RGBA pictures are true-colour pictures. Cases the format leaves to the reader
// get a fixed answer here:
//   - alpha (an alpha channel or a tRNS chunk) is dropped: the palette entries' Entry_Alpha stay 0
//     for the scene's ALPHA to set, as with every other reader;
//   - gamma and colour-space chunks are not applied: the bytes are the file's samples;
//   - a 16-bit sample v becomes the nearest byte, (255 v + 32767) / 65535; grey samples of 1, 2
//     or 4 bits are scaled to bytes (a 1-bit 1 is 255, a 4-bit v is 17 v);
//   - a grey picture keeps its samples as they are: bytes, or 16-bit samples, from which a height
//     field takes its 65,536 levels;
//   - the rows are decoded straight into the picture record, which is refused first when its
//     pixels would pass the limit on a picture's memory (Check_Picture_Size);
//   - a picture wider or higher than 32767, a file that ends early (IEND included) or fails a
//     check of the format is "Invalid PNG file"; a palette index outside the palette is
//     "Error - PNG Image Map Colour out of range".

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"

namespace {

const char* const NO_MEMORY = "Cannot allocate memory for picture\n";
constexpr uint32_t LARGEST_SIDE = 32767;  // the picture record's sizes are 16-bit signed
// Deflate turns at most about 1032 bytes into one; a file claiming more pixels than it could
// hold at that rate is refused before any memory is taken for them.
constexpr uint64_t MOST_EXPANSION = 1100;
constexpr uint64_t EXPANSION_SLACK = 1 << 16;

// Everything the decoding needs, kept outside the function that calls setjmp: libpng ends on an
// error with a longjmp back there, which must not skip any destructor, and values changed after
// setjmp must still be right after the jump.
struct Png_Decoding {
    std::FILE* File = nullptr;
    long File_Size = -1;  // -1 when the stream cannot tell
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    uint32_t Width = 0, Height = 0;
    int Bit_Depth = 0, Colour_Type = 0;
    size_t Row_Bytes = 0;  // after the transformations
    Picture Result;        // the rows are decoded straight into it
    std::vector<png_bytep> Row_Pointers;
    bool Out_Of_Memory = false;
    bool Too_Large = false;  // its pixels would pass the limit on a picture's memory

    ~Png_Decoding() {
        if (Png != nullptr) png_destroy_read_struct(&Png, &Info, nullptr);
        if (File != nullptr) std::fclose(File);
    }
};

// libpng's messages are not ours: a failure is reported once, by the caller, as an invalid file.
void Png_Error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Png_Warning(png_structp, png_const_charp) {}

// Rows of the decoded width for one kind of picture, and a pointer to each for libpng.
template <class T>
void Make_Rows(Png_Decoding& decoding, std::vector<std::vector<T>>& rows) {
    rows.assign(decoding.Height, {});
    for (uint32_t y = 0; y < decoding.Height; ++y) {
        rows[y].assign(decoding.Row_Bytes / sizeof(T), 0);
        decoding.Row_Pointers[y] = reinterpret_cast<png_bytep>(rows[y].data());
    }
}

// The record's rows, at the picture's own depth, for libpng to decode into; false when memory is
// short. Called between libpng's calls, so an exception never crosses them.
bool Make_Room(Png_Decoding& decoding) {
    Picture& picture = decoding.Result;
    try {
        decoding.Row_Pointers.assign(decoding.Height, nullptr);
        if (decoding.Colour_Type == PNG_COLOR_TYPE_PALETTE) {
            Make_Rows(decoding, picture.Index_Rows);
        } else if ((decoding.Colour_Type & PNG_COLOR_MASK_COLOR) == 0) {
            if (decoding.Bit_Depth == 16) {
                Make_Rows(decoding, picture.Wide_Grey_Rows);
            } else {
                Make_Rows(decoding, picture.Grey_Rows);
            }
        } else {
            Make_Rows(decoding, picture.Colour_Rows);
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// The whole picture into the record's rows, in picture order: one index per pixel, red, green
// and blue bytes, or the grey samples at their own depth (8 bits, or 16 bits as the file's
// big-endian bytes). False when libpng found the file wanting, the picture passes the limit,
// or memory was short.
bool Decode(Png_Decoding& decoding, uint64_t limit) {
    if (setjmp(png_jmpbuf(decoding.Png))) return false;
    png_structp png = decoding.Png;
    png_infop info = decoding.Info;
    png_init_io(png, decoding.File);
    png_set_user_limits(png, LARGEST_SIDE, LARGEST_SIDE);
    png_read_info(png, info);
    decoding.Width = png_get_image_width(png, info);
    decoding.Height = png_get_image_height(png, info);
    decoding.Bit_Depth = png_get_bit_depth(png, info);
    decoding.Colour_Type = png_get_color_type(png, info);
    const uint64_t stored =
        (static_cast<uint64_t>(png_get_rowbytes(png, info)) + 1) * decoding.Height;
    if (decoding.File_Size >= 0 &&
        stored > MOST_EXPANSION * static_cast<uint64_t>(decoding.File_Size) + EXPANSION_SLACK) {
        return false;
    }
    if (decoding.Colour_Type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
    } else if ((decoding.Colour_Type & PNG_COLOR_MASK_COLOR) == 0) {
        if (decoding.Bit_Depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    } else {
        png_set_scale_16(png);
    }
    if (decoding.Colour_Type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    decoding.Row_Bytes = png_get_rowbytes(png, info);
    decoding.Bit_Depth = png_get_bit_depth(png, info);
    if (static_cast<uint64_t>(decoding.Row_Bytes) * decoding.Height > limit) {
        decoding.Too_Large = true;
        return false;
    }
    if (!Make_Room(decoding)) {
        decoding.Out_Of_Memory = true;
        return false;
    }
    png_read_image(png, decoding.Row_Pointers.data());
    png_read_end(png, nullptr);
    return true;
}

// The rest of the picture record once its rows are decoded.
void Fill_Picture(Picture& result, Png_Decoding& decoding, const std::string& name) {
    const size_t width = decoding.Width, height = decoding.Height;
    result.Pixel_Width = static_cast<int16_t>(width);
    result.Pixel_Height = static_cast<int16_t>(height);
    result.Picture_Width = static_cast<double>(width);
    result.Picture_Height = static_cast<double>(height);
    if (decoding.Colour_Type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(decoding.Png, decoding.Info, &colours, &count) == 0 || count <= 0) {
            Picture_Error("Invalid PNG file " + name + "\n");
        }
        Allocate(result.Palette, static_cast<size_t>(count), NO_MEMORY);
        for (int i = 0; i < count; ++i) {
            result.Palette[i].Entry_Red = colours[i].red;
            result.Palette[i].Entry_Green = colours[i].green;
            result.Palette[i].Entry_Blue = colours[i].blue;
            result.Palette[i].Entry_Alpha = 0;
        }
        result.Palette_Size = static_cast<int16_t>(count);
        for (const std::vector<uint8_t>& row : result.Index_Rows) {
            for (uint8_t index : row) {
                if (index >= count) Picture_Error("Error - PNG Image Map Colour out of range\n");
            }
        }
        return;
    }
    result.Palette_Size = 0;
    // 16-bit samples came as the file's big-endian byte pairs: each becomes its value in place.
    for (std::vector<uint16_t>& row : result.Wide_Grey_Rows) {
        for (uint16_t& sample : row) {
            uint8_t bytes[2];
            std::memcpy(bytes, &sample, 2);
            sample = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        }
    }
}

}  // namespace

void Read_Png_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    Png_Decoding decoding;
    decoding.File = file;
    const uint64_t limit = Picture_Limit();
    if (std::fseek(file, 0, SEEK_END) == 0) decoding.File_Size = std::ftell(file);
    std::rewind(file);
    decoding.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_Error, Png_Warning);
    if (decoding.Png != nullptr) decoding.Info = png_create_info_struct(decoding.Png);
    if (decoding.Info == nullptr) Picture_Error(NO_MEMORY);
    if (!Decode(decoding, limit)) {
        if (decoding.Too_Large) {
            Check_Picture_Size(name, static_cast<int>(decoding.Width),
                               static_cast<int>(decoding.Height),
                               static_cast<int>(decoding.Row_Bytes / decoding.Width));
        }
        Picture_Error(decoding.Out_Of_Memory ? NO_MEMORY : "Invalid PNG file " + name + "\n");
    }
    Fill_Picture(decoding.Result, decoding, name);
    picture = std::move(decoding.Result);
}

void Read_Png_Picture(Picture& picture, const std::string& name, const Library_Path& library) {
    std::string refusal;
    std::FILE* file = Open_On_Library_Path(library, name, "rb", &refusal);
    if (file == nullptr)
        Picture_Error(With_Refusal("Cannot open PNG file " + name + "\n", refusal));
    Read_Png_Stream(picture, file, name);
}
