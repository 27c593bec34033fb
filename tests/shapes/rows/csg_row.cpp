// The lower half of the sphere of radius 5 about the origin, less the unit sphere about
// (4, -3, 0): the intersection of A (that sphere), the plane y = 0 (inside below it) and C (the
// unit sphere, inverted). A hit of one member is kept where it lies inside the other two; its
// normal is its member's (a sphere's (P - centre) / radius whatever its inversion, the plane's
// (0, 1, 0)).

#include "shapes/csg.h"
#include "tests/shapes/shape_rows.h"

#include <cmath>

namespace {

using namespace scene_test;

Shape* Random_Member(Seeded& random, int depth);

// A union or intersection of two or three members, some of them CSG records themselves.
CSG_Shape* Random_Csg(Seeded& random, int depth) {
    CSG_Shape* csg = random.Uniform(0, 1) < 0.5 ? New_CSG_Union() : New_CSG_Intersection();
    int members = random.Uniform(0, 1) < 0.5 ? 2 : 3;
    for (int i = 0; i < members; ++i) {
        Shape* member = Random_Member(random, depth + 1);
        if (random.Uniform(0, 1) < 0.25) Invert(member);  // a difference
        member->Next = csg->Children;
        csg->Children = member;
    }
    return csg;
}

Shape* Random_Member(Seeded& random, int depth) {
    double pick = random.Uniform(0, 1);
    if (depth < 2 && pick < 0.3) return Random_Csg(random, depth);
    if (pick < 0.75) return Make_Sphere(random.Point(-3, 3), random.Uniform(0.5, 3));
    Vector normal = random.Direction();
    return Make_Plane(normal, -Dot(normal, random.Point(-3, 3)));
}

Shape_Row Csg_Row() {
    Shape_Row row;
    row.Name = "Csg";
    row.Make = [] {
        Sphere* c = Make_Sphere({4, -3, 0}, 1);
        Invert(c);
        return Make_Csg(CSG_INTERSECTION_KIND,
                        {c, Make_Plane({0, 1, 0}, 0), Make_Sphere({0, 0, 0}, 5)});
    };
    const double root_24 = std::sqrt(24.0);
    row.Rays = {
        // Along y = -3: A at x = -4 and 4 (depths 6 and 14), C at x = 3 and 5 (13 and 15), the
        // plane parallel. x = -4 is kept; x = 4 is C's centre, outside the inverted C; x = 3 lies
        // in A (9 + 9 < 25); x = 5 does not (25 + 9 > 25).
        {"ThroughTheHollow", {-10, -3, 0}, {1, 0, 0}, {6, 13}, {{-0.8, -0.6, 0}, {-1, 0, 0}}},
        // Down the y axis: A at y = 5 and -5 (depths 5 and 15), the plane at 10, C missed (4 off
        // the line). y = 5 is above the plane; the plane's hit at the origin and A's at y = -5
        // are inside the others.
        {"DownThroughTheCut", {0, 10, 0}, {0, -1, 0}, {10, 15}, {{0, 1, 0}, {0, -1, 0}}},
        // From inside along z: A's far side at sqrt(25 - 1) (its near side is behind), the plane
        // parallel, C behind (tc = 0).
        {"FromInside", {0, -1, 0}, {0, 0, 1}, {root_24}, {{0, -0.2, root_24 / 5}}},
        // Up and away: everything behind.
        {"Away", {0, 10, 0}, {0, 1, 0}, {}, {}},
    };
    // (0, -1, 0) and (-3, -3, 0) are in A, below the plane and outside C; (0, 1, 0) is above the
    // plane, (4, -3, 0) is C's centre, (0, -6, 0) is outside A.
    row.Inside = {{0, -1, 0}, {-3, -3, 0}};
    row.Outside = {{0, 1, 0}, {4, -3, 0}, {4.5, -3, 0}, {0, -6, 0}};
    row.Make_Random = [](Seeded& random) { return Random_Csg(random, 0); };
    row.Scales_Unevenly = false;  // its spheres would end the run
    return row;
}

const Shape_Row_Registration registration(Csg_Row());

}  // namespace
