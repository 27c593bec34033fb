#pragma once
// A picture read from a file, as the maps and height fields use it: its size, its palette (none
// for a true-colour picture) and its rows, the first row being the top of the picture. The
// picture readers fill it; the scene owns it and only reads it while rendering.

#include <cstdint>
#include <vector>

struct Palette_Entry {
    int16_t Entry_Red = 0, Entry_Green = 0, Entry_Blue = 0;  // the file's bytes, 0 to 255
    int16_t Entry_Alpha = 0;  // 0 when read; the scene's ALPHA sets it
};

struct Picture {
    double Picture_Width = 0, Picture_Height = 0;  // the pixel size as doubles
    int16_t Pixel_Width = 0, Pixel_Height = 0;
    // Palette_Size entries; Palette_Size 0 means a true-colour picture.
    int16_t Palette_Size = 0;
    std::vector<Palette_Entry> Palette;
    // Pixel_Height rows of Pixel_Width entries each. A palette picture keeps one index per pixel
    // in Index_Rows; a true-colour picture keeps red, green and blue bytes in the three others.
    // A row a file left short is shorter, and a row it never reached is empty.
    std::vector<std::vector<uint8_t>> Index_Rows;
    std::vector<std::vector<uint8_t>> Red_Rows, Green_Rows, Blue_Rows;
    // Grey pictures that keep their samples at full precision (PNG) hold them here as well, in
    // 256ths of a byte step: an 8-bit grey g is g x 256, a 16-bit grey sample its own value. A
    // height field reads its heights from these; every other picture leaves them empty.
    std::vector<std::vector<uint16_t>> Grey_Rows;

    bool Is_Palette() const { return Palette_Size != 0; }
};
