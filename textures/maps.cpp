// Picture maps: the projection of a texture-space point onto the picture with its four mapping
// types, the pixel lookup with its interpolations, and the image, bump, gouge and material maps
// built on them.

#include "textures/maps.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/fatal_error.h"
#include "textures/noise.h"
#include "textures/texture.h"
#include "textures/texture_context.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;
// Rows run downwards in the picture and upwards in texture space; the flip keeps a point at a
// whole number of rows inside the row above it rather than on its border.
constexpr double ROW_NUDGE = 0.001;
// Below this squared distance the nearest pixel alone decides a distance-weighted blend: its
// weight 1 / d would no longer be a finite number.
constexpr double NEAREST_ONLY = 1e-300;
// Brightness of a picture colour as a bump height. The weights are the program's own (0.229 for
// red, where the usual luma weight is 0.299); they sum to 0.93, so white is 0.93 high.
constexpr double RED_WEIGHT = 0.229, GREEN_WEIGHT = 0.587, BLUE_WEIGHT = 0.114;
// A normal this close to the y axis has no tangent across it; the frame is then built on x.
constexpr double FRAME_LIMIT = 1e-9;

inline bool Debugging(const Texture_Context& context) {
    return context.Debugging();
}

// A whole number for the trace lines: truncated, 0 for what is no number at all.
inline int Whole(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return static_cast<int>(value);
}

// Wraps a coordinate once into [0, size): a coordinate below 0 gets size added, one at or above
// size gets it subtracted. A coordinate a hair below 0 (say -1e-17) gives exactly size when size
// is added, the sum being rounded; it lies in the last pixel, so it is kept just below size rather
// than left on the far edge, outside the picture.
inline double Wrap_Once(double c, double size) {
    if (c < 0) {
        c += size;
        if (c >= size) c = std::nextafter(size, 0.0);
    } else if (c >= size) {
        c -= size;
    }
    return c;
}

// The column or row of a wrapped coordinate, kept inside [0, size - 1] whatever it was given.
inline int Pixel_Index(double c, int size) {
    if (!(c >= 1)) return 0;  // below 1, and what is no number
    if (c >= size) return size > 0 ? size - 1 : 0;
    return static_cast<int>(c);
}

// The byte at a row and column; 0 where a file left the row short or missing.
inline uint8_t Byte_At(const std::vector<std::vector<uint8_t>>& rows, int row, int column) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return 0;
    const std::vector<uint8_t>& bytes = rows[static_cast<size_t>(row)];
    if (column < 0 || static_cast<size_t>(column) >= bytes.size()) return 0;
    return bytes[static_cast<size_t>(column)];
}

// Rounding can carry a cosine or sine a hair past 1; the arc functions would then give no number.
inline double Clamp_Unit(double value) {
    return value > 1 ? 1 : (value < -1 ? -1 : value);
}

// The angle about the y axis from +x (0) through +z (pi/2), 0 to 2 pi, of a point at distance r
// (not 0) from the axis.
double Angle_About_Y(double x, double z, double r) {
    if (z == 0) return x > 0 ? 0 : PI;
    double angle = std::acos(Clamp_Unit(x / r));
    if (z < 0) angle = TWO_PI - angle;
    return angle;
}

// Each axis whose map-vector component is not 0 drives x (positive component) or y (negative)
// from that coordinate; a later axis overwrites an earlier one of the same output. With the
// default (1, -1, 0), (0.25, 0.5, z) on a 4 x 2 picture gives x = 1 and y = 1.
bool Planar_Map(const Vector& point, const Map_Record& map, double& x, double& y) {
    const double coordinates[3] = {point.x, point.y, point.z};
    const double axes[3] = {map.Map_Vector.x, map.Map_Vector.y, map.Map_Vector.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (axes[axis] == 0) continue;
        const double c = coordinates[axis];
        if (map.Map_Once && (c < 0 || c > 1)) return false;
        if (axes[axis] > 0)
            x = std::fmod(c * map.Picture_Width, map.Picture_Width);
        else
            y = std::fmod(c * map.Picture_Height, map.Picture_Height);
    }
    return true;
}

// Longitude about the y axis across the picture, latitude up it: (1, 0, 0) is at x = 0 and half
// way up, (0, 0, 1) a quarter of the way across. The poles are at x = 0.
bool Spherical_Map(Vector point, const Map_Record& map, double& x, double& y) {
    const double length = Vector_Length(point);
    if (length == 0) return false;
    point = Vector_Scale(point, 1 / length);
    const double v = std::asin(Clamp_Unit(point.y)) / PI + 0.5;
    const double r = std::sqrt(point.x * point.x + point.z * point.z);
    const double u = r == 0 ? 0 : Angle_About_Y(point.x, point.z, r) / TWO_PI;
    x = u * map.Picture_Width;
    y = v * map.Picture_Height;
    return true;
}

// The angle about the y axis across the picture; the picture repeats once per unit of y.
bool Cylindrical_Map(const Vector& point, const Map_Record& map, double& x, double& y) {
    if (map.Map_Once && (point.y < 0 || point.y > 1)) return false;
    y = std::fmod(point.y * map.Picture_Height, map.Picture_Height);
    const double length = Vector_Length(point);
    if (length == 0) return false;
    const double px = point.x / length, pz = point.z / length;
    const double r = std::sqrt(px * px + pz * pz);
    if (r == 0) return false;
    x = Angle_About_Y(px, pz, r) / TWO_PI * map.Picture_Width;
    return true;
}

// The angle about the y axis across the picture, the angle round the tube up it: 0 on the inner
// equator, a half on the outer one, three quarters on top. A point on the ring itself has no angle
// round the tube; it takes 0, as the inner equator does.
bool Torus_Map(const Vector& point, const Map_Record& map, double& x, double& y) {
    const double major_radius = map.Map_Vector.x;
    const double r = std::sqrt(point.x * point.x + point.z * point.z);
    if (r == 0) return false;
    const double u = Angle_About_Y(point.x, point.z, r);
    const double q = r - major_radius;
    const double d = std::sqrt(q * q + point.y * point.y);
    double v = 0;
    if (d != 0) {
        v = std::acos(Clamp_Unit(-q / d));
        if (point.y > 0) v = TWO_PI - v;
    }
    x = u / TWO_PI * map.Picture_Width;
    y = v / TWO_PI * map.Picture_Height;
    return true;
}

// One pixel read into a colour of its own.
struct Sample {
    struct Colour Colour;
    int16_t Index = 0;
};

inline void Read_Sample(const Map_Record& map, double x, double y, Sample& sample,
                        Texture_Context& context) {
    Pixel_Lookup(map, x, y, sample.Colour, sample.Index, context);
}

// Adds the weighted blend of the four samples' red, green and blue to colour (alpha stays as the
// caller had it) and gives the same blend of their indices, plus 0.5, truncated.
void Blend(const Sample (&samples)[4], const double (&weights)[4], double total, Colour& colour,
           int16_t& index) {
    double red = 0, green = 0, blue = 0, blended_index = 0;
    for (int k = 0; k < 4; ++k) {
        red += samples[k].Colour.red * weights[k];
        green += samples[k].Colour.green * weights[k];
        blue += samples[k].Colour.blue * weights[k];
        blended_index += samples[k].Index * weights[k];
    }
    colour.red += red / total;
    colour.green += green / total;
    colour.blue += blue / total;
    index = static_cast<int16_t>(std::trunc(blended_index / total + 0.5));
}

// Bilinear: at (ix + fx, iy + fy) the pixels (ix + 1, iy), (ix, iy), (ix + 1, iy - 1), (ix, iy - 1)
// weighted fx fy, (1 - fx) fy, fx (1 - fy), (1 - fx)(1 - fy); a whole-number point takes
// (ix, iy - 1) alone.
void Bilinear_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                     Texture_Context& context) {
    const double ix = std::trunc(x), iy = std::trunc(y);
    const double fx = x - ix, fy = y - iy;
    Sample samples[4];
    Read_Sample(map, ix + 1, iy, samples[0], context);
    Read_Sample(map, ix, iy, samples[1], context);
    Read_Sample(map, ix + 1, iy - 1, samples[2], context);
    Read_Sample(map, ix, iy - 1, samples[3], context);
    const double weights[4] = {fx * fy, (1 - fx) * fy, fx * (1 - fy), (1 - fx) * (1 - fy)};
    Blend(samples, weights, 1, colour, index);
}

// Distance-weighted: the pixels (ix, iy - 1), (ix + 1, iy - 1), (ix, iy), (ix + 1, iy), each
// weighted by the inverse of its squared distance (fx, fy), (1 - fx, fy), (fx, 1 - fy),
// (1 - fx, 1 - fy); a whole-number point takes (ix, iy - 1) alone.
void Distance_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                     Texture_Context& context) {
    const double ix = std::trunc(x), iy = std::trunc(y);
    const double fx = x - ix, fy = y - iy;
    Sample samples[4];
    Read_Sample(map, ix, iy - 1, samples[0], context);
    Read_Sample(map, ix + 1, iy - 1, samples[1], context);
    Read_Sample(map, ix, iy, samples[2], context);
    Read_Sample(map, ix + 1, iy, samples[3], context);
    const double d0 = fx * fx + fy * fy;
    if (d0 < NEAREST_ONLY) {
        const double weights[4] = {1, 0, 0, 0};
        Blend(samples, weights, 1, colour, index);
        return;
    }
    const double gx = 1 - fx, gy = 1 - fy;
    const double weights[4] = {1 / d0, 1 / (gx * gx + fy * fy), 1 / (fx * fx + gy * gy),
                               1 / (gx * gx + gy * gy)};
    Blend(samples, weights, weights[0] + weights[1] + weights[2] + weights[3], colour, index);
}

// A unit vector along v, or fallback when v has no direction to give.
inline Vector Normalise_Or(const Vector& v, const Vector& fallback) {
    const double length = Vector_Length(v);
    if (!(length > 0) || !std::isfinite(length)) return fallback;
    return Vector_Scale(v, 1 / length);
}

// The normal of the picture's height surface at the point, in the picture's own frame (y up, x
// across, z down the picture): from the heights at (x, y), (x - 1, y + 1) and (x + 1, y + 1).
// False where a picture shown once does not reach.
bool Height_Slope(const Vector& point, const Texture* layer, Vector& slope,
                  Texture_Context& context) {
    const Map_Record* map = layer->Bump_Map;
    if (map == nullptr) return false;
    double x = 0, y = 0;
    if (Project_To_Picture(point, layer, *map, x, y, context)) return false;

    const double width = map->Pixel_Width, height = map->Pixel_Height;
    const double x2 = Wrap_Once(x - 1, width), y2 = Wrap_Once(y + 1, height);
    const double x3 = Wrap_Once(x + 1, width), y3 = y2;
    Sample samples[3];
    Picture_Lookup(*map, x, y, samples[0].Colour, samples[0].Index, context);
    Picture_Lookup(*map, x2, y2, samples[1].Colour, samples[1].Index, context);
    Picture_Lookup(*map, x3, y3, samples[2].Colour, samples[2].Index, context);
    if (Debugging(context))
        context.Messages.Print("Bump Map %g %g %g xcoor %lf ycoor %lf\n", point.x, point.y, point.z,
                               x3, y3);

    const bool by_index = map->Is_Palette() && map->Use_Colour == 0;
    double h[3];
    for (int k = 0; k < 3; ++k) {
        const Colour& c = samples[k].Colour;
        const double value =
            by_index ? samples[k].Index
                     : RED_WEIGHT * c.red + GREEN_WEIGHT * c.green + BLUE_WEIGHT * c.blue;
        h[k] = layer->Bump_Amount * value;
    }
    // The points (0, h1, 0), (0, h2, 1), (1, h3, 1); the normal of their plane, (h2 - h3, 1,
    // h1 - h2) before it is made unit, is (0, 1, 0) where the heights are all alike.
    const Vector a{0, h[0], 0}, b{0, h[1], 1}, c{1, h[2], 1};
    const Vector u = Vector_Sub(a, b), v = Vector_Sub(c, b);
    slope = Normalise(Cross(v, u));
    return true;
}

}  // namespace

void Pixel_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                  Texture_Context& context) {
    x = Wrap_Once(x, map.Pixel_Width);
    y = Wrap_Once(y, map.Pixel_Height);
    const int column = Pixel_Index(x, map.Pixel_Width), row = Pixel_Index(y, map.Pixel_Height);
    if (map.Is_Palette()) {
        index = Byte_At(map.Index_Rows, row, column);
        if (static_cast<size_t>(index) < map.Palette.size()) {
            const Palette_Entry& entry = map.Palette[static_cast<size_t>(index)];
            colour.red += entry.Entry_Red / 255.0;
            colour.green += entry.Entry_Green / 255.0;
            colour.blue += entry.Entry_Blue / 255.0;
            colour.alpha += entry.Entry_Alpha / 255.0;
        }
    } else {
        index = -1;
        uint8_t bytes[3];
        map.Colour_Bytes(row, column, bytes);
        colour.red += bytes[0] / 255.0;
        colour.green += bytes[1] / 255.0;
        colour.blue += bytes[2] / 255.0;
    }
    if (Debugging(context))
        context.Messages.Print("\n no_interpolation index %d xc %d yc %d \n", index, column, row);
}

void Picture_Lookup(const Map_Record& map, double x, double y, Colour& colour, int16_t& index,
                    Texture_Context& context) {
    switch (map.Interpolation) {
        case BILINEAR_INTERPOLATION:
            Bilinear_Lookup(map, x, y, colour, index, context);
            break;
        case DISTANCE_INTERPOLATION:
            Distance_Lookup(map, x, y, colour, index, context);
            break;
        default:
            Pixel_Lookup(map, x, y, colour, index, context);
            break;
    }
}

int Project_To_Picture(Vector point, const Texture* layer, const Map_Record& map, double& x,
                       double& y, Texture_Context& context) {
    x = 0;
    y = 0;
    if (layer != nullptr && layer->Turbulence_Amount != 0)
        point =
            Vector_Add(point, Vector_Scale(DTurbulence(point, context), layer->Turbulence_Amount));

    bool reached;
    switch (map.Map_Type) {
        case SPHERICAL_MAP:
            reached = Spherical_Map(point, map, x, y);
            break;
        case CYLINDRICAL_MAP:
            reached = Cylindrical_Map(point, map, x, y);
            break;
        case TORUS_MAP:
            reached = Torus_Map(point, map, x, y);
            break;
        default:
            reached = Planar_Map(point, map, x, y);
            break;
    }
    if (!reached) return 1;

    y = map.Pixel_Height - (y + ROW_NUDGE);
    x = Wrap_Once(x, map.Pixel_Width);
    y = Wrap_Once(y, map.Pixel_Height);
    if (Debugging(context))
        context.Messages.Print("\nmap %g %g %g xcoor %d ycoor %d ih %d iw %d\n", point.x, point.y,
                               point.z, Whole(x), Whole(y), map.Pixel_Height, map.Pixel_Width);
    // Written so that a coordinate that is no number (an empty picture, a point at infinity)
    // fails the test as well.
    if (!(x >= 0 && x < map.Pixel_Width && y >= 0 && y < map.Pixel_Height))
        throw Fatal_Error{"\nPicture index out of range\n", Message_Stream::Output, 1, true};
    return 0;
}

void Image_Map_Colour(Colour& result, const Texture* layer, const Vector& point,
                      Texture_Context& context) {
    const Map_Record* map = layer->Image_Map;
    if (map == nullptr) return;
    double x = 0, y = 0;
    if (Project_To_Picture(point, layer, *map, x, y, context)) {
        result = Colour{1, 1, 1, 1};
        return;
    }
    int16_t index = 0;
    Picture_Lookup(*map, x, y, result, index, context);
}

// The slope normal is turned into the surface's frame: x along T = N x (0, 1, 0), y along N,
// z along B = T x N. A normal along the y axis has no such T; it is then taken as exactly up or
// down, with T along x.
void Bump_Map_Normal(const Vector& point, const Texture* layer, Vector& normal,
                     Texture_Context& context) {
    Vector slope;
    if (!Height_Slope(point, layer, slope, context)) return;
    Vector n = normal;
    Vector tangent = Cross(n, Vector{0, 1, 0});
    if (Vector_Length(tangent) < FRAME_LIMIT) {
        n = std::fabs(n.y - 1) < 0.001 ? Vector{0, 1, 0} : Vector{0, -1, 0};
        tangent = Vector{1, 0, 0};
    } else {
        tangent = Normalise(tangent);
    }
    const Vector binormal = Normalise_Or(Cross(tangent, n), Vector{0, 0, 1});
    const Vector bent =
        Vector_Add(Vector_Add(Vector_Scale(tangent, slope.x), Vector_Scale(n, slope.y)),
                   Vector_Scale(binormal, slope.z));
    normal = Normalise_Or(bent, normal);
}

// The slope is laid onto the normal as a change from straight up, and the normal is then mirrored
// about the original: g = unit(slope + N - (0, 1, 0)), normal = unit(2 N - g). Where that change
// cancels the normal exactly there is no direction to take, and the normal is left alone.
void Gouge_Map_Normal(const Vector& point, const Texture* layer, Vector& normal,
                      Texture_Context& context) {
    Vector slope;
    if (!Height_Slope(point, layer, slope, context)) return;
    const Vector g = Vector_Sub(Vector_Add(slope, normal), Vector{0, 1, 0});
    const double length = Vector_Length(g);
    if (!(length > 0) || !std::isfinite(length)) return;
    normal = Normalise_Or(Vector_Sub(Vector_Scale(normal, 2), Vector_Scale(g, 1 / length)), normal);
}

const Texture* Select_Material(const Vector& point, const Texture* layer,
                               Texture_Context& context) {
    const Texture* material = layer->Next_Material;
    if (material == nullptr) return nullptr;
    Vector p = point;
    if (layer->Transform != nullptr) Inverse_Transform_Point(p, p, *layer->Transform);

    long index = 0;
    const Map_Record* map = layer->Material_Map;
    double x = 0, y = 0;
    if (map != nullptr && !Project_To_Picture(p, layer, *map, x, y, context)) {
        Colour colour;
        int16_t palette_index = 0;
        Picture_Lookup(*map, x, y, colour, palette_index, context);
        if (map->Is_Palette())
            index = palette_index;
        else
            index = Whole(colour.red * 255);
    }
    if (index < 0) index = 0;
    // An index above the count wraps round the list; one equal to it runs off the end and stays
    // on the last material.
    const long count = layer->Material_Count;
    if (count > 0 && index > count) index %= count;
    for (long k = 0; k < index && material->Next_Material != nullptr; ++k)
        material = material->Next_Material;
    return material;
}
