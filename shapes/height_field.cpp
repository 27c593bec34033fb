// The height field: its box, the walk over the grid cells under the ray with fixed-point errors,
// the two triangles of each cell, and the normal of the triangle a hit was found on.

#include "shapes/height_field.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "base/fatal_error.h"
#include "textures/maps.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double DEPTH_TOLERANCE = 0.001;  // nearer hits are the surface the ray starts on
constexpr double MAX_DEPTH = 1e7;
constexpr double PARALLEL = 0.001;  // a direction component this small counts as parallel
// The walk keeps its errors as whole numbers in steps of 1/10000 of a cell.
constexpr double FIXED_POINT = 10000;
constexpr double POT_FRACTION = 256;
constexpr double GREY_FRACTION = 256;  // grey samples are kept in 256ths of a level
// A hit this little below the water level still counts, so terrain lying exactly at the level
// is not lost to rounding.
constexpr double WATER_SLACK = 0.001;

constexpr int FIRST_TRIANGLE = 1, SECOND_TRIANGLE = 2;  // Hit_Data::Part; 0 is unknown

inline bool Debugging(const Render_Context& context) {
    return context.Debugging();
}

inline double Water_Level(const Height_Field& field) {
    return field.Box_Distances[WATER_LEVEL_FACE];
}

// The index byte at a row and column of the picture; 0 where the file left the row short.
inline double Index_At(const Map_Record& picture, int row, int column) {
    if (row < 0 || static_cast<size_t>(row) >= picture.Index_Rows.size()) return 0;
    const auto& bytes = picture.Index_Rows[static_cast<size_t>(row)];
    if (column < 0 || static_cast<size_t>(column) >= bytes.size()) return 0;
    return bytes[static_cast<size_t>(column)];
}

// The grey sample at a row and column of a grey picture, in 256ths; 0 where there is none. Kept
// out of line: inlined, its two kinds of rows made Vertex_Height larger and every kind of field
// slower by about 1%.
[[gnu::noinline]] double Grey_At(const Map_Record& picture, int row, int column) {
    return picture.Grey_Sample(row, column);
}

// The height of the grid point (x, z): z = 0 is the bottom row of the picture, and rows run up
// the picture as z grows. Points off the grid are at height 0.
double Vertex_Height(int x, int z, const Height_Field& field, Render_Context& context) {
    double height = 0;
    const int row = field.Grid_Height - 1 - z;
    if (x >= 0 && x < field.Grid_Width && row >= 0 && row < field.Grid_Height &&
        field.Picture != nullptr) {
        if (field.File_Kind == GIF_HEIGHTS)
            height = Index_At(*field.Picture, row, x);
        else if (field.File_Kind == POT_HEIGHTS)
            height = Index_At(*field.Picture, row, x) +
                     Index_At(*field.Picture, row, x + field.Grid_Width) / POT_FRACTION;
        else if (field.File_Kind == PNG_HEIGHTS)
            height = field.Picture->Is_Palette() ? Index_At(*field.Picture, row, x)
                                                 : Grey_At(*field.Picture, row, x) / GREY_FRACTION;
    }
    if (Debugging(context)) context.Messages.Print("Returning vertex height as %f", height);
    return height;
}

// The corners A, B, C of one of the cell's triangles. The first has its right angle at (ix, iz),
// the second at (ix + 1, iz + 1); together they cover the cell, meeting on its diagonal.
void Triangle_Corners(const Height_Field& field, int ix, int iz, int part, Vector corners[3],
                      Render_Context& context) {
    if (part == FIRST_TRIANGLE) {
        corners[0] = {double(ix), Vertex_Height(ix, iz, field, context), double(iz)};
        corners[1] = {double(ix + 1), Vertex_Height(ix + 1, iz, field, context), double(iz)};
        corners[2] = {double(ix), Vertex_Height(ix, iz + 1, field, context), double(iz + 1)};
    } else {
        corners[0] = {double(ix + 1), Vertex_Height(ix + 1, iz + 1, field, context),
                      double(iz + 1)};
        corners[1] = {double(ix), Vertex_Height(ix, iz + 1, field, context), double(iz + 1)};
        corners[2] = {double(ix + 1), Vertex_Height(ix + 1, iz, field, context), double(iz)};
    }
}

// The ray in the field's own space, its direction of unit length.
struct Object_Ray {
    Vector Origin, Direction;
};

inline bool In_Range(double c, double low, double high) {
    return c >= low && c < high;
}

// The depths where the ray crosses the box's faces, tried in the order of the faces, at most
// two. A ray that starts inside crosses only one, and then walks from its origin (t2 = 0).
bool Box_Hits(const Height_Field& field, const Object_Ray& ray, double& t1, double& t2) {
    const double width = field.Grid_Width, height = field.Grid_Height, water = Water_Level(field);
    double depths[2];
    int found = 0;
    for (int face = 0; face < 6 && found < 2; ++face) {
        const Vector& normal = field.Box_Normals[face];
        const double along = Dot(normal, ray.Direction);
        if (along >= -PARALLEL && along <= PARALLEL) continue;
        const double t = -(field.Box_Distances[face] + Dot(normal, ray.Origin)) / along;
        if (!(t > DEPTH_TOLERANCE && t < MAX_DEPTH)) continue;
        const Vector p = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, t));
        bool on_face;
        switch (face / 2) {
            case 0:
                on_face = In_Range(p.y, water, HEIGHT_FIELD_TOP) && In_Range(p.z, 0, height);
                break;
            case 1:
                on_face = In_Range(p.x, 0, width) && In_Range(p.z, 0, height);
                break;
            default:
                on_face = In_Range(p.x, 0, width) && In_Range(p.y, water, HEIGHT_FIELD_TOP);
                break;
        }
        if (on_face) depths[found++] = t;
    }
    if (found == 2) {
        t1 = depths[0];
        t2 = depths[1];
        return true;
    }
    const Vector& o = ray.Origin;
    if (found == 1 && In_Range(o.x, 0, width) && In_Range(o.y, water, HEIGHT_FIELD_TOP) &&
        In_Range(o.z, 0, height)) {
        t1 = depths[0];
        t2 = 0;
        return true;
    }
    return false;
}

// The ray's hit on one triangle, above the water level.
bool Triangle_Hit(const Height_Field& field, const Vector corners[3], int ix, int iz, int part,
                  const Object_Ray& ray, double& depth) {
    const Vector& a = corners[0];
    const Vector normal = Cross(Vector_Sub(corners[2], a), Vector_Sub(corners[1], a));
    const double along = Dot(normal, ray.Direction);
    if (along >= -PARALLEL && along <= PARALLEL) return false;
    const double t = -(Dot(normal, ray.Origin) - Dot(normal, a)) / along;
    if (!(t > DEPTH_TOLERANCE && t < MAX_DEPTH)) return false;
    const double u = ray.Origin.x + t * ray.Direction.x - ix;
    const double v = ray.Origin.z + t * ray.Direction.z - iz;
    const bool inside =
        part == FIRST_TRIANGLE ? u >= 0 && v >= 0 && u + v <= 1 : u <= 1 && v <= 1 && u + v >= 1;
    if (!inside) return false;
    // The walk may look at a cell whose triangle dips below the water; that part is not there.
    if (ray.Origin.y + t * ray.Direction.y < Water_Level(field) - WATER_SLACK) return false;
    depth = t;
    return true;
}

// The nearer of the hits on the cell's two triangles, with the triangle hit. A triangle wholly
// below y_low or above y_high, the heights the ray can have over this step, is not tried. Cells
// off the grid have no triangles: the field ends at its box.
bool Cell_Hit(int ix, int iz, const Object_Ray& ray, const Height_Field& field, double y_low,
              double y_high, double& depth, int& part, Render_Context& context) {
    if (ix < 0 || ix >= field.Grid_Width || iz < 0 || iz >= field.Grid_Height) return false;
    bool found = false;
    for (int triangle : {FIRST_TRIANGLE, SECOND_TRIANGLE}) {
        Vector corners[3];
        Triangle_Corners(field, ix, iz, triangle, corners, context);
        const double highest = std::fmax(corners[0].y, std::fmax(corners[1].y, corners[2].y));
        const double lowest = std::fmin(corners[0].y, std::fmin(corners[1].y, corners[2].y));
        if (highest < y_low || lowest > y_high) continue;
        double t;
        if (Triangle_Hit(field, corners, ix, iz, triangle, ray, t) && (!found || t < depth)) {
            depth = t;
            part = triangle;
            found = true;
        }
    }
    return found;
}

inline int Sign(double value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

inline bool Finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What the walk found: the depth along the world ray, the cell and the triangle.
struct Field_Hit {
    double Depth = 0;
    int Cell_X = 0, Cell_Z = 0, Part = 0;
};

// The nearest hit along the ray, found by walking the cells under the part of the ray inside the
// box, from the cell of its first point to the cell of its last. Along the axis the segment runs
// further in (the major axis) the walk takes one cell a step; along the other a fixed-point error
// says when to move over, and both neighbours are tried then, so no cell the ray crosses is
// skipped. The steps are counted from the cells the two end points lie in, so the cell holding
// the end point is reached, and there are never more than the grid is long.
bool Height_Field_Hit(const Ray& world_ray, const Height_Field& field, Field_Hit& result,
                      Render_Context& context) {
    ++context.Stats.Height_Field_Tests;
    Object_Ray ray{world_ray.Origin, Vector_Add(world_ray.Origin, world_ray.Direction)};
    if (field.Transform != nullptr) {
        Inverse_Transform_Point(ray.Origin, ray.Origin, *field.Transform);
        Inverse_Transform_Point(ray.Direction, ray.Direction, *field.Transform);
    }
    ray.Direction = Vector_Sub(ray.Direction, ray.Origin);
    const double length = Vector_Length(ray.Direction);
    ray.Direction = Vector_Scale(ray.Direction, 1 / length);

    double t1, t2;
    if (!Box_Hits(field, ray, t1, t2)) return false;
    const Vector start = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, std::fmin(t1, t2)));
    const Vector end = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, std::fmax(t1, t2)));
    if (!Finite(start) || !Finite(end)) return false;

    int ix = static_cast<int>(start.x), iz = static_cast<int>(start.z);
    const double dx = end.x - start.x, dz = end.z - start.z;
    const int step_x = Sign(dx), step_z = Sign(dz);
    const int32_t adx = std::abs(static_cast<int32_t>(FIXED_POINT * dx));
    const int32_t adz = std::abs(static_cast<int32_t>(FIXED_POINT * dz));
    const int32_t most = adx > adz ? adx : adz;
    const double fx = dx >= 0 ? start.x - ix : ix + 1 - start.x;
    const double fz = dz >= 0 ? start.z - iz : iz + 1 - start.z;
    int32_t err_x = static_cast<int32_t>(fx * most);
    int32_t err_z = static_cast<int32_t>(fz * most);

    const bool x_major = adx >= adz;
    int steps = x_major ? std::abs(static_cast<int>(end.x) - ix) + 1
                        : std::abs(static_cast<int>(end.z) - iz) + 1;
    const int longest =
        (field.Grid_Width > field.Grid_Height ? field.Grid_Width : field.Grid_Height) + 2;
    if (steps > longest) steps = longest;

    const double slope =
        x_major ? ray.Direction.y / ray.Direction.x : ray.Direction.y / ray.Direction.z;
    double y_low = start.y - std::fabs(slope), y_high = start.y + std::fabs(slope);
    double depth = 0;
    int part = 0;
    auto hit_at = [&](int cx, int cz) {
        if (!Cell_Hit(cx, cz, ray, field, y_low, y_high, depth, part, context)) return false;
        result.Cell_X = cx;
        result.Cell_Z = cz;
        return true;
    };

    bool found = false;
    for (int step = 0; step < steps && !found; ++step) {
        if (hit_at(ix, iz)) {
            found = true;
            break;
        }
        if (x_major) {
            err_z += adz;
            if (err_z >= adx) {
                err_z -= adx;
                if (hit_at(ix, iz + step_z) || hit_at(ix + step_x, iz)) {
                    found = true;
                    break;
                }
                iz += step_z;
            }
            ix += step_x;
        } else {
            err_x += adx;
            if (err_x >= adz) {
                err_x -= adz;
                if (hit_at(ix + step_x, iz) || hit_at(ix, iz + step_z)) {
                    found = true;
                    break;
                }
                ix += step_x;
            }
            iz += step_z;
        }
        y_low += slope;
        y_high += slope;
    }
    if (!found) return false;
    result.Depth = depth / length;
    result.Part = part;
    ++context.Stats.Height_Field_Succeeded;
    return true;
}

bool Height_Field_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                        Render_Context& context) {
    const Height_Field* field = static_cast<const Height_Field*>(record);
    Field_Hit found;
    if (!Height_Field_Hit(ray, *field, found, context)) return false;
    Intersection hit;
    hit.Depth = found.Depth;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, found.Depth));
    hit.Object = field->Parent;
    hit.Shape = field;
    hit.Data.Cell = found.Cell_Z * field->Grid_Width + found.Cell_X;
    hit.Data.Part = found.Part;
    Queue_Insert(queue, hit);
    return true;
}

// A height field is a surface, not a solid.
bool Height_Field_Inside(const Vector&, const Record_Header*, Render_Context&) {
    return false;
}

// The normal of the triangle the hit was found on, its corners carried into the world, so it
// stays right under any transformation; a flat field's normal points up. A hit that did not come
// from this field's walk names no triangle: the one under the point is taken then.
void Height_Field_Normal(Vector& result, const Record_Header* record, const Vector& point,
                         const Hit_Data& data, Render_Context& context) {
    const Height_Field* field = static_cast<const Height_Field*>(record);
    const int width = field->Grid_Width;
    int ix, iz, part;
    if ((data.Part == FIRST_TRIANGLE || data.Part == SECOND_TRIANGLE) && width > 0 &&
        data.Cell >= 0 && data.Cell < width * field->Grid_Height) {
        ix = data.Cell % width;
        iz = data.Cell / width;
        part = data.Part;
    } else {
        Vector p = point;
        if (field->Transform != nullptr) Inverse_Transform_Point(p, p, *field->Transform);
        if (!(std::fabs(p.x) < 1e9 && std::fabs(p.z) < 1e9)) {
            result = Vector{0, 1, 0};
            return;
        }
        ix = static_cast<int>(p.x);
        iz = static_cast<int>(p.z);
        part = (p.x - ix) + (p.z - iz) <= 1 ? FIRST_TRIANGLE : SECOND_TRIANGLE;
    }
    Vector corners[3];
    Triangle_Corners(*field, ix, iz, part, corners, context);
    if (field->Transform != nullptr)
        for (Vector& corner : corners) Transform_Point(corner, corner, *field->Transform);
    result =
        Normalise(Cross(Vector_Sub(corners[2], corners[0]), Vector_Sub(corners[1], corners[0])));
}

// The copy has its own transformation and textures; the picture is shared.
Record_Header* Height_Field_Copy(const Record_Header* record) {
    const Height_Field* source = static_cast<const Height_Field*>(record);
    Height_Field* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    if (source->Transform != nullptr)
        copy->Transform = Copy_Record(*source->Transform, "Cannot allocate transformation");
    if (source->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// The field keeps the product of its moves and carries its grid through it.
void Height_Field_Transform(Record_Header* record, const Transform_Step& step) {
    Height_Field* field = static_cast<Height_Field*>(record);
    if (field->Transform == nullptr) field->Transform = New_Transformation();
    Compose_Transformation(*field->Transform, step.Matrix);
    Transform_Textures(&field->Texture, step.Matrix);
}

// With no inside there is nothing to exchange.
void Height_Field_Invert(Record_Header*) {}

Bounding_Box Height_Field_Bounds(const Record_Header* record, Box_Rules& rules) {
    return rules.Approximate(Height_Field_Box(*static_cast<const Height_Field*>(record)));
}

}  // namespace

const Methods Height_Field_Methods = {
    Generic_Nearest_Intersection,
    Height_Field_Collect_Intersections,
    Height_Field_Inside,
    Height_Field_Normal,
    Height_Field_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Height_Field_Invert,
    Height_Field_Bounds,
    nullptr,
    nullptr,
    nullptr,
    Height_Field_Transform,
};

Height_Field* New_Height_Field() {
    Height_Field* field = New_Record<Height_Field>("Cannot allocate shape");
    field->Methods = &Height_Field_Methods;
    field->Kind = HEIGHT_FIELD_KIND;
    return field;
}

void Set_Height_Field_Picture(Height_Field& field, const Map_Record* picture) {
    field.Picture = picture;
    int width = picture->Pixel_Width;
    if (field.File_Kind == POT_HEIGHTS) width /= 2;
    field.Grid_Width = static_cast<int16_t>(width);
    field.Grid_Height = picture->Pixel_Height;
    field.Box_Distances[0] = -field.Grid_Width;
    field.Box_Distances[2] = -HEIGHT_FIELD_TOP;
    field.Box_Distances[WATER_LEVEL_FACE] = 0;
    field.Box_Distances[4] = -field.Grid_Height;
}

Bounding_Box Height_Field_Box(const Height_Field& field) {
    const double low[3] = {0, Water_Level(field), 0};
    const double high[3] = {double(field.Grid_Width), HEIGHT_FIELD_TOP, double(field.Grid_Height)};
    Bounding_Box box;
    for (int corner = 0; corner < 8; ++corner) {
        Vector p{corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                 corner & 4 ? high[2] : low[2]};
        if (field.Transform != nullptr) Transform_Point(p, p, *field.Transform);
        if (corner == 0) {
            box.Lower = box.Upper = p;
            continue;
        }
        box.Lower = {std::fmin(box.Lower.x, p.x), std::fmin(box.Lower.y, p.y),
                     std::fmin(box.Lower.z, p.z)};
        box.Upper = {std::fmax(box.Upper.x, p.x), std::fmax(box.Upper.y, p.y),
                     std::fmax(box.Upper.z, p.z)};
    }
    return box;
}
