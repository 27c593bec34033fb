/*
 * Holds the constant table that leads from a shape keyword to its END keyword, its declared kind
 * and the parser member that reads it. A lookup by token yields a row, whose Parse function then
 * continues after the keyword. The rows for primitives drop the owner they are handed, while the
 * three constructive rows pass it on to Parse_Csg.
 */
#include "scene/shape_kinds.h"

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

// The kinds in the order the scene language lists them.
const Shape_Kind_Row rows[] = {
    {SPHERE_TOKEN, END_SPHERE_TOKEN, SPHERE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Sphere(); }},
    {PLANE_TOKEN, END_PLANE_TOKEN, PLANE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Plane(); }},
    {TRIANGLE_TOKEN, END_TRIANGLE_TOKEN, TRIANGLE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Triangle(); }},
    {SMOOTH_TRIANGLE_TOKEN, END_SMOOTH_TRIANGLE_TOKEN, SMOOTH_TRIANGLE_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Smooth_Triangle(); }},
    {QUADRIC_TOKEN, END_QUADRIC_TOKEN, QUADRIC_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Quadric(); }},
    // The three polynomial statements make one kind; any of their END keywords closes any of them.
    {CUBIC_TOKEN, END_CUBIC_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(3); }},
    {QUARTIC_TOKEN, END_QUARTIC_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(4); }},
    {POLY_TOKEN, END_POLY_TOKEN, POLY_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Poly(0); }},
    {BICUBIC_PATCH_TOKEN, END_BICUBIC_TOKEN, BICUBIC_PATCH_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Bicubic_Patch(); }},
    {HEIGHT_FIELD_TOKEN, END_HEIGHT_FIELD_TOKEN, HEIGHT_FIELD_CONSTANT,
     [](Parser& parser, Object*) -> Shape* { return parser.Parse_Height_Field(); }},
    // The constructive statements give their members the owner themselves. Any of the three END
    // keywords closes any of the three statements.
    {UNION_TOKEN, END_UNION_TOKEN, UNION_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         // Parse_Csg reads all three constructive statements, so the constant is what tells it
         // which one was opened. The owner goes along because the members are read inside that
         // call.
         return parser.Parse_Csg(UNION_CONSTANT, owner);
     }},
    {INTERSECTION_TOKEN, END_INTERSECTION_TOKEN, INTERSECTION_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         return parser.Parse_Csg(INTERSECTION_CONSTANT, owner);
     }},
    {DIFFERENCE_TOKEN, END_DIFFERENCE_TOKEN, DIFFERENCE_CONSTANT,
     [](Parser& parser, Object* owner) -> Shape* {
         return parser.Parse_Csg(DIFFERENCE_CONSTANT, owner);
     }},
};

}  // namespace

// Searches by opening keyword, the column that differs from row to row. Declared_As would not do:
// CUBIC, QUARTIC and POLY all record POLY_CONSTANT, yet their rows call Parse_Poly with 3, 4 and
// 0.
const Shape_Kind_Row* Shape_Row_For_Keyword(int token) {
    for (const Shape_Kind_Row& row : rows) {
        if (row.Keyword == token) return &row;
    }
    // An END keyword also lands here, since only the opening column is compared.
    return nullptr;
}

// Answers from the table itself, so a new row is recognised as a shape statement without a second
// list to keep in step.
bool Is_Shape_Keyword(int kind) {
    return Shape_Row_For_Keyword(kind) != nullptr;
}
