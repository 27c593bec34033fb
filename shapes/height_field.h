#pragma once
// Height field: a landscape made from a picture. Each pixel's palette index (or, for a POT
// picture, a pair of pixels: whole part and 256ths; for a grey PNG, its grey level) is the height
// of one point of a grid, and each
// square of the grid is covered by two flat triangles. In its own space the grid spans x from 0
// to Grid_Width and z from 0 to Grid_Height, with heights from 0 to 256 up y; a transformation
// places it in the scene. Nothing below the water level is part of it.

#include <cstdint>

#include "base/bounding_box.h"
#include "trace/scene_model.h"

struct Map_Record;

constexpr int16_t GIF_HEIGHTS = 0;  // one palette index per height
constexpr int16_t POT_HEIGHTS = 1;  // the left half the whole part, the right half the 256ths
// A palette PNG's indices as GIF heights; a grey PNG's samples in 256ths (Grey_Sample), so a 16-bit
// grey picture has 65,536 levels from 0 to 255 + 255/256.
constexpr int16_t PNG_HEIGHTS = 2;
constexpr double HEIGHT_FIELD_TOP = 256;
constexpr int WATER_LEVEL_FACE = 3;  // the box face y = water level

struct Height_Field : Shape {
    Transformation* Transform = nullptr;  // object to world space; none acts as the identity
    int16_t File_Kind = GIF_HEIGHTS;
    // The outward normals of the box's faces n, with the constants d of the planes n . p + d = 0.
    // The fourth face's constant is the water level.
    Vector Box_Normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    double Box_Distances[6] = {1, 0, 1, 0, 1, 0};
    int16_t Grid_Width = 1;               // height samples along x
    int16_t Grid_Height = 1;              // height samples along z
    const Map_Record* Picture = nullptr;  // shared by copies; a palette or (PNG) grey picture
};

extern const struct Methods Height_Field_Methods;

// A record with the defaults above; "Cannot allocate shape" when memory runs out.
Height_Field* New_Height_Field();
// Sizes the grid and the box from the picture (a POT picture's width is halved) and puts the
// water level at 0.
void Set_Height_Field_Picture(Height_Field& field, const Map_Record* picture);
// The water level: nothing below it is hit.
inline void Set_Water_Level(Height_Field& field, double level) {
    field.Box_Distances[WATER_LEVEL_FACE] = level;
}
// The box that holds the field in world space: its own box, x from 0 to Grid_Width, y from the
// water level to 256, z from 0 to Grid_Height, through the transformation.
Bounding_Box Height_Field_Box(const Height_Field& field);
