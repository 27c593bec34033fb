#pragma once
// Small pictures built in memory for the map tests, and a texture context with the noise tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/render_settings.h"
#include "textures/maps.h"
#include "textures/noise.h"
#include "textures/texture_context.h"

using Byte_Rows = std::vector<std::vector<uint8_t>>;

inline void Set_Size(Map_Record& map, int width, int height) {
    map.Pixel_Width = static_cast<int16_t>(width);
    map.Pixel_Height = static_cast<int16_t>(height);
    map.Picture_Width = width;
    map.Picture_Height = height;
}

// A palette picture: rows of indices, top row first, and the palette's colours.
inline Map_Record Palette_Picture(const Byte_Rows& rows,
                                  const std::vector<Palette_Entry>& palette) {
    Map_Record map;
    Set_Size(map, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    map.Index_Rows = rows;
    map.Palette = palette;
    map.Palette_Size = static_cast<int16_t>(palette.size());
    return map;
}

// A true-colour picture from its three planes, top row first; a row holds the pixels all three
// planes reach.
inline Map_Record Rgb_Picture(const Byte_Rows& red, const Byte_Rows& green, const Byte_Rows& blue) {
    Map_Record map;
    Set_Size(map, static_cast<int>(red.front().size()), static_cast<int>(red.size()));
    for (size_t y = 0; y < red.size(); ++y) {
        std::vector<uint8_t> row;
        const size_t pixels = std::min({red[y].size(), green[y].size(), blue[y].size()});
        for (size_t x = 0; x < pixels; ++x)
            row.insert(row.end(), {red[y][x], green[y][x], blue[y][x]});
        map.Colour_Rows.push_back(row);
    }
    return map;
}

inline Palette_Entry Entry(int red, int green, int blue, int alpha = 0) {
    Palette_Entry entry;
    entry.Entry_Red = static_cast<int16_t>(red);
    entry.Entry_Green = static_cast<int16_t>(green);
    entry.Entry_Blue = static_cast<int16_t>(blue);
    entry.Entry_Alpha = static_cast<int16_t>(alpha);
    return entry;
}

// A grey ramp palette: entry i is (i, i, i).
inline std::vector<Palette_Entry> Grey_Palette(int size) {
    std::vector<Palette_Entry> palette;
    for (int i = 0; i < size; ++i) palette.push_back(Entry(i, i, i));
    return palette;
}

inline Render_Settings Debug_Settings() {
    Render_Settings settings;
    settings.Debug = true;
    return settings;
}

class Map_Test : public ::testing::Test {
  protected:
    Texture_Context context{Noise_Setup(), Render_Settings{}};
};

#define EXPECT_VECTOR_NEAR(expected, actual, tolerance) \
    do {                                                \
        const Vector e_ = (expected), a_ = (actual);    \
        EXPECT_NEAR(e_.x, a_.x, tolerance);             \
        EXPECT_NEAR(e_.y, a_.y, tolerance);             \
        EXPECT_NEAR(e_.z, a_.z, tolerance);             \
    } while (0)
