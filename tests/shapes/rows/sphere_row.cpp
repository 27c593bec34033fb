// The sphere of radius 2 about (1, 2, 3). For a ray from o along unit d: OC = centre - o,
// tc = OC . d, h2 = tc^2 + 4 - OC . OC, depths tc -/+ sqrt(h2) (those below 0.001 dropped), and
// the normal at P is (P - centre) / 2.

#include "shapes/sphere.h"
#include "tests/shapes/shape_rows.h"

namespace {

using namespace scene_test;

Shape_Row Sphere_Row() {
    Shape_Row row;
    row.Name = "Sphere";
    row.Make = [] { return Make_Sphere({1, 2, 3}, 2); };
    row.Rays = {
        // OC = (0, 0, 10), tc = 10, h2 = 100 + 4 - 100 = 4: depths 8 and 12, at (1, 2, 1) and
        // (1, 2, 5).
        {"Through", {1, 2, -7}, {0, 0, 1}, {8, 12}, {{0, 0, -1}, {0, 0, 1}}},
        // From (-2, -2, 3) along (0.6, 0.8, 0): OC = (3, 4, 0), tc = 5, h2 = 25 + 4 - 25 = 4:
        // depths 3 and 7, at (-0.2, 0.4, 3) and (2.2, 3.6, 3).
        {"Slanted", {-2, -2, 3}, {3, 4, 0}, {3, 7}, {{-0.6, -0.8, 0}, {0.6, 0.8, 0}}},
        // 1.2 off the centre: OC = (6, 0, -1.2), tc = 6, h2 = 36 + 4 - 37.44 = 2.56, sqrt 1.6:
        // depths 4.4 and 7.6, at x = -0.6 and 2.6.
        {"OffCentre", {-5, 2, 4.2}, {1, 0, 0}, {4.4, 7.6}, {{-0.8, 0, 0.6}, {0.8, 0, 0.6}}},
        // From the centre: tc = 0, h2 = 4, the depth -2 is dropped.
        {"FromTheCentre", {1, 2, 3}, {0, 1, 0}, {2}, {{0, 1, 0}}},
        // 2.5 off the centre: h2 = 4 - 6.25 < 0.
        {"Beside", {1, 4.5, -7}, {0, 0, 1}, {}, {}},
        // tc = -5: the sphere lies behind the origin.
        {"Behind", {1, 2, 8}, {0, 0, 1}, {}, {}},
    };
    // Squared distances 0, 3.61 and 3.61 against 4; 4.41, 9 and 25 outside.
    row.Inside = {{1, 2, 3}, {2.9, 2, 3}, {1, 2, 1.1}};
    row.Outside = {{1, 2, 5.1}, {4, 2, 3}, {-2, -2, 3}};
    row.Make_Random = [](Seeded& random) {
        Vector centre = random.Point(-3, 3);
        return Make_Sphere(centre, random.Uniform(0.5, 3));
    };
    row.Scales_Unevenly = false;  // the run ends: tests/shapes/sphere_plane_test.cpp
    return row;
}

const Shape_Row_Registration registration(Sphere_Row());

}  // namespace
