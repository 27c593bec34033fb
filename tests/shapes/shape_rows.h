#pragma once
// The table of shape kinds. Every kind is one row: how to make a small instance, rays through it
// with the depths and normals worked out by hand, points inside and outside it, and how to draw
// instances at random. tests/shapes/shape_kinds_test.cpp runs every row through the Methods
// wrappers, and checks on every row what any kind must do: the hand-worked rays and points; a
// shape moved together with a ray meets it at the moved points, with the moved normals; Invert
// exchanges inside and outside; a Copy shares no record with its source, and an object's Copy
// none with the object; every hit and every inside point lies in the boxes the kind gives.
//
// A new kind joins with one file of its own, tests/shapes/rows/<kind>_row.cpp, which the build
// picks up; nothing else changes:
//
//     #include "shapes/quadric.h"
//     #include "tests/shapes/shape_rows.h"
//
//     namespace {
//     using namespace scene_test;
//
//     // <the instance, and how its numbers were worked out>
//     Shape_Row Quadric_Row() {
//         Shape_Row row;
//         row.Name = "Quadric";
//         row.Make = [] { return Make_My_Quadric(); };  // made in the test's arena
//         row.Rays = {{"Through", {0, 0, -5}, {0, 0, 1}, {4, 6}, {{0, 0, -1}, {0, 0, 1}}}};
//         row.Inside = {{0, 0, 0}};
//         row.Outside = {{0, 0, 3}};
//         row.Make_Random = [](Seeded& random) { return ...; };
//         row.Has_Inside = true;       // false for a kind whose Inside is always false
//         row.Scales_Unevenly = true;  // false where uneven scaling ends the run
//         return row;
//     }
//
//     const Shape_Row_Registration registration(Quadric_Row());
//     }  // namespace

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "tests/trace/scene_test_support.h"

// A ray of a row and what the row's instance does with it, worked out by hand.
struct Row_Ray {
    const char* Name;
    Vector Origin, Direction;     // the direction is normalised before use
    std::vector<double> Depths;   // every hit, nearest first, along the unit direction
    std::vector<Vector> Normals;  // Normal at each hit, as the kind gives it (not normalised)
};

struct Shape_Row {
    const char* Name = "";  // letters only: it names the tests of the row
    // The small instance the rays and points are worked out for, made in the current arena.
    std::function<Shape*()> Make;
    std::vector<Row_Ray> Rays;
    // Points at least 0.01 away from the surface, inside and outside the instance.
    std::vector<Vector> Inside, Outside;
    // An instance drawn at random whose surface passes through the cube [-3, 3]^3, so rays aimed
    // at points of the cube meet it often (a hit for one ray in twelve at least, over all
    // trials); made in the current arena.
    std::function<Shape*(scene_test::Seeded&)> Make_Random;
    // false: Inside is false everywhere, inverted or not, and the normal may point to either side
    bool Has_Inside = true;
    bool Scales_Unevenly = true;  // false: only even factors are tried
};

inline void PrintTo(const Shape_Row& row, std::ostream* os) {
    *os << row.Name;
}

// The rows registered so far, in the order their files were linked.
inline std::vector<Shape_Row>& Shape_Rows() {
    static std::vector<Shape_Row> rows;
    return rows;
}

// Defined at namespace scope in a row's file, adds the row before the tests are listed.
struct Shape_Row_Registration {
    explicit Shape_Row_Registration(Shape_Row row) { Shape_Rows().push_back(std::move(row)); }
};
