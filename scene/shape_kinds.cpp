#include "scene/shape_kinds.h"

#include <cmath>

#include "scene/parser_internal.h"
#include "shapes/bicubic_patch.h"
#include "shapes/csg.h"
#include "shapes/height_field.h"
#include "shapes/plane.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "textures/texture.h"

namespace {

// A CSG record's box from its members': a union needs every member's, an intersection any one.
bool Csg_Bounds(const Shape& shape, Bounding_Box& box) {
    const auto& csg = static_cast<const CSG_Shape&>(shape);
    const bool is_union = csg.Methods == &CSG_Union_Methods;
    bool found = false;
    for (const Shape* member = csg.Children; member != nullptr; member = member->Next) {
        Bounding_Box member_box;
        if (!Shape_Bounds(*member, member_box)) {
            if (is_union) return false;
            continue;
        }
        if (!found) {
            box = member_box;
        } else {
            box = is_union ? Box_Union(box, member_box) : Box_Intersection(box, member_box);
        }
        found = true;
    }
    return found;
}

bool Sphere_Bounds(const Shape& shape, Bounding_Box& box) {
    const auto& sphere = static_cast<const Sphere&>(shape);
    if (sphere.Inverted) return false;
    const double r = std::fabs(sphere.Radius);
    box.Lower = {sphere.Center.x - r, sphere.Center.y - r, sphere.Center.z - r};
    box.Upper = {sphere.Center.x + r, sphere.Center.y + r, sphere.Center.z + r};
    return true;
}

bool Height_Field_Bounds(const Shape& shape, Bounding_Box& box) {
    box = Height_Field_Box(static_cast<const Height_Field&>(shape));
    return true;
}

void Fill_Triangle_Cache(Shape& shape, const Vector& origin) {
    Cache_Triangle_Primary(static_cast<Triangle&>(shape), origin);
}

// The kinds in the order the scene language lists them.
const Shape_Kind_Row rows[] = {
    {SPHERE_TOKEN, END_SPHERE_TOKEN, SPHERE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Sphere(); }, &Sphere_Methods,
     [](Shape& shape, const Vector& origin) {
         Cache_Sphere_Primary(static_cast<Sphere&>(shape), origin);
     },
     Sphere_Bounds},
    {PLANE_TOKEN, END_PLANE_TOKEN, PLANE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Plane(); }, &Plane_Methods,
     [](Shape& shape, const Vector& origin) {
         Cache_Plane_Primary(static_cast<Plane&>(shape), origin);
     },
     nullptr},
    {TRIANGLE_TOKEN, END_TRIANGLE_TOKEN, TRIANGLE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Triangle(); }, &Triangle_Methods,
     Fill_Triangle_Cache, Triangle_Bounds},
    {SMOOTH_TRIANGLE_TOKEN, END_SMOOTH_TRIANGLE_TOKEN, SMOOTH_TRIANGLE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Smooth_Triangle(); },
     &Smooth_Triangle_Methods, Fill_Triangle_Cache, Triangle_Bounds},
    {QUADRIC_TOKEN, END_QUADRIC_TOKEN, QUADRIC_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Quadric(); }, &Quadric_Methods,
     [](Shape& shape, const Vector& origin) {
         Cache_Quadric_Primary(static_cast<Quadric&>(shape), origin);
     },
     nullptr},
    // The three polynomial statements make one kind; any of their END keywords closes any of them.
    {CUBIC_TOKEN, END_CUBIC_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(3); }, &Poly_Methods,
     nullptr, nullptr},
    {QUARTIC_TOKEN, END_QUARTIC_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(4); }, &Poly_Methods,
     nullptr, nullptr},
    {POLY_TOKEN, END_POLY_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(0); }, &Poly_Methods,
     nullptr, nullptr},
    {BICUBIC_PATCH_TOKEN, END_BICUBIC_TOKEN, BICUBIC_PATCH_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Bicubic_Patch(); },
     &Bicubic_Patch_Methods, nullptr, Bicubic_Patch_Bounds},
    {HEIGHT_FIELD_TOKEN, END_HEIGHT_FIELD_TOKEN, HEIGHT_FIELD_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Height_Field(); },
     &Height_Field_Methods, nullptr, Height_Field_Bounds},
    // The constructive statements give their members the owner themselves. Any of the three END
    // keywords closes any of the three statements.
    {UNION_TOKEN, END_UNION_TOKEN, UNION_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         return parser.Parse_Csg(UNION_CONSTANT, owner);
     },
     &CSG_Union_Methods, nullptr, Csg_Bounds},
    {INTERSECTION_TOKEN, END_INTERSECTION_TOKEN, INTERSECTION_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         return parser.Parse_Csg(INTERSECTION_CONSTANT, owner);
     },
     &CSG_Intersection_Methods, nullptr, Csg_Bounds},
    {DIFFERENCE_TOKEN, END_DIFFERENCE_TOKEN, DIFFERENCE_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         return parser.Parse_Csg(DIFFERENCE_CONSTANT, owner);
     },
     &CSG_Intersection_Methods, nullptr, Csg_Bounds},
};

}  // namespace

const Shape_Kind_Row* Shape_Row_For_Keyword(int token) {
    for (const Shape_Kind_Row& row : rows) {
        if (row.Keyword == token) return &row;
    }
    return nullptr;
}

bool Is_Shape_Keyword(int kind) {
    return Shape_Row_For_Keyword(kind) != nullptr;
}

const Shape_Kind_Row* Shape_Row_For(const Shape& shape) {
    for (const Shape_Kind_Row& row : rows) {
        if (row.Methods == shape.Methods) return &row;
    }
    return nullptr;
}

bool Shape_Bounds(const Shape& shape, Bounding_Box& box) {
    const Shape_Kind_Row* row = Shape_Row_For(shape);
    return row != nullptr && row->Bounds != nullptr && row->Bounds(shape, box);
}
