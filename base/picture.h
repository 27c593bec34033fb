#pragma once
// A picture read from a file, as the maps and height fields use it: its size, its palette (none
// for a true-colour or grey picture) and its rows, the first row being the top of the picture.
// The picture readers fill it; the scene owns it and only reads it while rendering. Each kind
// keeps its pixels at its own depth, so a picture takes the bytes its pixels need and no more.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Palette_Entry {
    int16_t Entry_Red = 0, Entry_Green = 0, Entry_Blue = 0;  // the file's bytes, 0 to 255
    int16_t Entry_Alpha = 0;  // 0 when read; the scene's ALPHA sets it
};

struct Picture {
    double Picture_Width = 0, Picture_Height = 0;  // the pixel size as doubles
    int16_t Pixel_Width = 0, Pixel_Height = 0;
    // Palette_Size entries; Palette_Size 0 means a true-colour or grey picture.
    int16_t Palette_Size = 0;
    std::vector<Palette_Entry> Palette;
    // Pixel_Height rows in the one of these that the picture's kind fills, the others empty:
    // a palette picture keeps one index per pixel, a true-colour picture its red, green and blue
    // bytes, a grey picture (PNG) its samples, a byte each (8 bits and fewer) or 16 bits each. A
    // row a file left short is shorter, and a row it never reached is empty.
    std::vector<std::vector<uint8_t>> Index_Rows;
    std::vector<std::vector<uint8_t>> Colour_Rows;
    std::vector<std::vector<uint8_t>> Grey_Rows;
    std::vector<std::vector<uint16_t>> Wide_Grey_Rows;

    bool Is_Palette() const { return Palette_Size != 0; }
    bool Is_Grey() const { return !Grey_Rows.empty() || !Wide_Grey_Rows.empty(); }

    // The red, green and blue bytes of a true-colour or grey pixel, 0 where the file left none:
    // a 16-bit grey sample v as the nearest byte, (255 v + 32767) / 65535.
    void Colour_Bytes(int row, int column, uint8_t bytes[3]) const;
    // A grey pixel's sample in 256ths of a byte step (an 8-bit g as 256 g, a 16-bit sample as it
    // is), 0 where the file left none.
    uint32_t Grey_Sample(int row, int column) const;
};

namespace picture_detail {
// The entry at a row and column, or null where the rows hold none.
template <class T>
inline const T* Entry(const std::vector<std::vector<T>>& rows, int row, size_t at) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
    const std::vector<T>& entries = rows[static_cast<size_t>(row)];
    return at < entries.size() ? &entries[at] : nullptr;
}
}  // namespace picture_detail

inline void Picture::Colour_Bytes(int row, int column, uint8_t bytes[3]) const {
    bytes[0] = bytes[1] = bytes[2] = 0;
    if (column < 0) return;
    const size_t x = static_cast<size_t>(column);
    if (!Colour_Rows.empty()) {
        const uint8_t* pixel = picture_detail::Entry(Colour_Rows, row, 3 * x + 2);
        if (pixel != nullptr) {
            bytes[0] = pixel[-2];
            bytes[1] = pixel[-1];
            bytes[2] = pixel[0];
        }
    } else if (const uint8_t* grey = picture_detail::Entry(Grey_Rows, row, x)) {
        bytes[0] = bytes[1] = bytes[2] = *grey;
    } else if (const uint16_t* wide = picture_detail::Entry(Wide_Grey_Rows, row, x)) {
        bytes[0] = bytes[1] = bytes[2] = static_cast<uint8_t>((*wide * 255u + 32767) / 65535);
    }
}

inline uint32_t Picture::Grey_Sample(int row, int column) const {
    if (column < 0) return 0;
    const size_t x = static_cast<size_t>(column);
    if (const uint8_t* grey = picture_detail::Entry(Grey_Rows, row, x)) return *grey * 256u;
    if (const uint16_t* wide = picture_detail::Entry(Wide_Grey_Rows, row, x)) return *wide;
    return 0;
}
