#pragma once
// An axis-aligned box, for the bounds of shapes and objects.

#include <cmath>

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

// The box of all space, and the empty box (every Lower above its Upper), which unions and
// intersections start from.
inline Bounding_Box Everything_Box() {
    Bounding_Box box;
    box.Lower = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    box.Upper = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    return box;
}
inline Bounding_Box Empty_Box() {
    Bounding_Box box;
    box.Lower = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    box.Upper = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    return box;
}

// True when every side is a finite number.
inline bool Is_Finite(const Bounding_Box& box) {
    return std::isfinite(box.Lower.x) && std::isfinite(box.Lower.y) && std::isfinite(box.Lower.z) &&
           std::isfinite(box.Upper.x) && std::isfinite(box.Upper.y) && std::isfinite(box.Upper.z);
}
// True when the box holds no point (or a side is not a number).
inline bool Is_Empty(const Bounding_Box& box) {
    return !(box.Lower.x <= box.Upper.x && box.Lower.y <= box.Upper.y &&
             box.Lower.z <= box.Upper.z);
}

// The cube reaching reach from centre along every axis: centre - reach to centre + reach.
inline Bounding_Box Box_Around(const Vector& centre, double reach) {
    Bounding_Box box;
    box.Lower = {centre.x - reach, centre.y - reach, centre.z - reach};
    box.Upper = {centre.x + reach, centre.y + reach, centre.z + reach};
    return box;
}

// The box grown by by on every side.
inline Bounding_Box Widened(Bounding_Box box, double by) {
    box.Lower = {box.Lower.x - by, box.Lower.y - by, box.Lower.z - by};
    box.Upper = {box.Upper.x + by, box.Upper.y + by, box.Upper.z + by};
    return box;
}
