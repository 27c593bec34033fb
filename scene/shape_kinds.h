#pragma once
// The one table of shape kinds: a row per kind says how the scene language names it (its keyword,
// its END keyword, what a DECLARE of it records), how its statement is read, its operations, how
// its primary-ray terms are filled in before the first ray, and the box it fits in. Adding a kind
// is its file pair under shapes/, its parse function and its row here.

#include "base/bounding_box.h"
#include "base/vector.h"

struct Methods;
struct Object;
struct Parser;
struct Shape;
struct Frame;

struct Shape_Kind_Row {
    int Keyword;                // the token that opens the statement
    int End_Keyword;            // the token that closes it
    int Declared_As;            // the Constant_Kind a DECLARE of it records
    // Reads the statement from after its keyword up to its END keyword. Every primitive it makes
    // reports owner (null for a declared shape or a composite's bounds and clips).
    Shape* (*Parse)(Parser& parser, Object* owner);
    const struct Methods* Methods;  // null while the kind cannot be read yet
    // Fills the terms of the hit test that depend only on the primary ray's origin; null when the
    // kind has none.
    void (*Fill_Primary_Cache)(Shape& shape, const Vector& origin);
    // The box that holds the shape; false when it has no finite one (planes, inverted shapes).
    bool (*Bounds)(const Shape& shape, Bounding_Box& box);
};

// The row whose statement the token opens, or null.
const Shape_Kind_Row* Shape_Row_For_Keyword(int token);
// The row of a record's kind (a CSG record by its current table), or null.
const Shape_Kind_Row* Shape_Row_For(const Shape& shape);

// The shape's box through its row; false when it has none.
bool Shape_Bounds(const Shape& shape, Bounding_Box& box);
