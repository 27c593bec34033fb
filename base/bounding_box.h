#pragma once
// An axis-aligned box, for the bounds of shapes and objects.

#include "base/vector.h"

struct Bounding_Box {
    Vector Lower{0, 0, 0};
    Vector Upper{0, 0, 0};
};

// The smallest box holding both.
inline Bounding_Box Box_Union(const Bounding_Box& a, const Bounding_Box& b) {
    Bounding_Box box;
    box.Lower = {a.Lower.x < b.Lower.x ? a.Lower.x : b.Lower.x,
                 a.Lower.y < b.Lower.y ? a.Lower.y : b.Lower.y,
                 a.Lower.z < b.Lower.z ? a.Lower.z : b.Lower.z};
    box.Upper = {a.Upper.x > b.Upper.x ? a.Upper.x : b.Upper.x,
                 a.Upper.y > b.Upper.y ? a.Upper.y : b.Upper.y,
                 a.Upper.z > b.Upper.z ? a.Upper.z : b.Upper.z};
    return box;
}

// The part both hold; it may be empty (some Lower above its Upper).
inline Bounding_Box Box_Intersection(const Bounding_Box& a, const Bounding_Box& b) {
    Bounding_Box box;
    box.Lower = {a.Lower.x > b.Lower.x ? a.Lower.x : b.Lower.x,
                 a.Lower.y > b.Lower.y ? a.Lower.y : b.Lower.y,
                 a.Lower.z > b.Lower.z ? a.Lower.z : b.Lower.z};
    box.Upper = {a.Upper.x < b.Upper.x ? a.Upper.x : b.Upper.x,
                 a.Upper.y < b.Upper.y ? a.Upper.y : b.Upper.y,
                 a.Upper.z < b.Upper.z ? a.Upper.z : b.Upper.z};
    return box;
}
