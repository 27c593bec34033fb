// The plane 0.6 x + 0.8 y = 2: Normal (0.6, 0.8, 0), Distance -2. A ray from o along unit d meets
// it at t = -(N . o - 2) / (N . d) unless |N . d| < 0.001 or t <= 0.001; Normal is (0.6, 0.8, 0)
// everywhere, and the inside is where N . P - 2 <= 0.001.

#include "shapes/plane.h"
#include "tests/shapes/shape_rows.h"

namespace {

using namespace scene_test;

Shape_Row Plane_Row() {
    Shape_Row row;
    row.Name = "Plane";
    row.Make = [] { return Make_Plane({0.6, 0.8, 0}, -2); };
    const Vector normal{0.6, 0.8, 0};
    row.Rays = {
        // N . o - 2 = 4 - 2 = 2, N . d = -0.8: t = 2.5, at (0, 2.5, 0).
        {"Down", {0, 5, 0}, {0, -1, 0}, {2.5}, {normal}},
        // From below: N . o - 2 = -2, N . d = 0.6: t = 10 / 3, at (10 / 3, 0, 0).
        {"FromBelow", {0, 0, 0}, {1, 0, 0}, {2 / 0.6}, {normal}},
        // Against the normal from (6, 8, 1): N . o - 2 = 8, N . d = -1: t = 8, at (1.2, 1.6, 1).
        {"AgainstTheNormal", {6, 8, 1}, {-0.6, -0.8, 0}, {8}, {normal}},
        // N . d = 0.48 - 0.48 = 0.
        {"Parallel", {0, 0, 0}, {0.8, -0.6, 0}, {}, {}},
        // t = 2 / -0.8 < 0.
        {"AwayFromIt", {0, 5, 0}, {0, 1, 0}, {}, {}},
    };
    // N . P - 2 = -2 and -0.4 inside; 2 and 0.4 outside.
    row.Inside = {{0, 0, 0}, {0, 2, 7}};
    row.Outside = {{0, 5, 0}, {4, 0, -3}};
    row.Make_Random = [](Seeded& random) {
        // A normal of length 0.5 to 2 (the scene stores it as written) through a point of the
        // cube.
        Vector normal = Vector_Scale(random.Direction(), random.Uniform(0.5, 2));
        return Make_Plane(normal, -Dot(normal, random.Point(-3, 3)));
    };
    return row;
}

const Shape_Row_Registration registration(Plane_Row());

}  // namespace
