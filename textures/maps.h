#pragma once
// Textures whose values come from a picture file: image, bump, gouge and material maps. All four
// share one record, the picture with the settings that say how a point of texture space lands on
// it, and one projection from a point to picture coordinates.

#include <cstdint>

#include "base/picture.h"
#include "base/vector.h"

struct Texture_Context;
struct Texture;

// How a point of texture space is carried onto the picture. Every other value acts as planar.
enum Map_Type_Kind : int16_t {
    PLANAR_MAP = 0,       // the picture lies in the plane the map vector picks, repeated
    SPHERICAL_MAP = 1,    // wrapped round the origin: longitude across, latitude up
    CYLINDRICAL_MAP = 2,  // wrapped round the y axis, repeated along it
    TORUS_MAP = 5,        // wrapped round a ring about the y axis
};

// How the colour between pixel centres is found. Every other value reads the one pixel, as 0.
enum Interpolation_Kind : int16_t {
    NO_INTERPOLATION = 0,
    BILINEAR_INTERPOLATION = 2,
    DISTANCE_INTERPOLATION = 4,  // the four pixels around, weighted by inverse squared distance
};

// The picture (filled by the picture readers) and the mapping settings (filled by the scene's map
// block). Made while the scene is read, shared by texture copies, only read while rendering.
struct Map_Record : Picture {
    int16_t Map_Type = PLANAR_MAP;
    int16_t Interpolation = NO_INTERPOLATION;
    int16_t Map_Once = 0;    // 1: the picture is shown once rather than repeated
    int16_t Use_Colour = 1;  // bump heights from the colours (1) or the palette indices (0)
    // Planar: a positive component drives x across the picture, a negative one y up it, from
    // that coordinate of the point. Torus: x is the radius of the ring.
    Vector Map_Vector{1, -1, 0};
};

// Picture coordinates (x across, y down from the top row, each in [0, size)) of a texture-space
// point: 1 where a picture shown once does not reach, 0 when x and y were produced. A point the
// mapping carries off the picture even after it is wrapped once ends the run with "Picture index
// out of range" on standard output, after the outputs are shut down.
int Project_To_Picture(Vector point, const Texture* layer, const Map_Record& map, double& x,
                       double& y, Texture_Context& context);
// Adds the picture's colour at (x, y) to colour, blended by the map's interpolation, and gives the
// pixel's palette index (-1 for a true-colour pixel without interpolation).
void Picture_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                    Texture_Context& context);
// The one pixel at (x, y), each wrapped once into the picture: its colour over 255 is added to
// colour (alpha too from a palette entry), and its index given (-1 for a true-colour picture).
void Pixel_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                  Texture_Context& context);

// The colour of an image-map layer at a point already in the layer's texture space: the picture's
// colour is added to result, or result becomes (1, 1, 1, 1) where a picture shown once does not
// reach, so the layer beneath shows through.
void Image_Map_Colour(Colour& result, const Texture* layer, const Vector& point,
                      Texture_Context& context);

// Bend the unit normal by the slope of the picture's heights (brightness, or palette index with
// USE_INDEX) around the texture-space point, scaled by the layer's Bump_Amount. A bump map tilts
// the normal along the slope, a gouge map the other way, so the same picture raises or cuts in.
// Where a picture shown once does not reach, the normal is left alone.
void Bump_Map_Normal(const Vector& point, const Texture* layer, Vector& normal,
                     Texture_Context& context);
void Gouge_Map_Normal(const Vector& point, const Texture* layer, Vector& normal,
                      Texture_Context& context);

// The texture of a material map's list that applies at the world-space point, chosen by the
// palette index (or the red byte of a true-colour picture) there, taken modulo the number of
// materials; it replaces the material map layer in the shading. Null when the map holds no
// material (the scene language refuses such a map).
const Texture* Select_Material(const Vector& point, const Texture* layer, Texture_Context& context);
