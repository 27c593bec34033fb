// The margins of the acceleration's boxes: how the builder's rules widen what each kind gives,
// what they learn of the scene's scale, the box a ray must meet to pass an entry's bounds, and,
// on seeded scenes far from the origin and near it, that the margin holds every hit the shapes'
// own tests report for rays starting within the safe extent.

#include "accel/box_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

constexpr double INF = HUGE_VAL;

bool Holds(const Bounding_Box& box, const Vector& p) {
    return p.x >= box.Lower.x && p.x <= box.Upper.x && p.y >= box.Lower.y && p.y <= box.Upper.y &&
           p.z >= box.Lower.z && p.z <= box.Upper.z;
}

// A sphere of radius 2 about (10, -20, 5): its box widened by the margin 0.5; a triangle's by a
// hundredth of its largest side, 0.002 and the margin; a box that is not finite holds nothing
// certain, and is not taken into the scale, which is the largest finite coordinate seen.
TEST(Box_Maker, WidensEachKindsBoxAndLearnsTheScale) {
    Records records;
    Box_Maker maker(0.5);
    Expect_Box(Bounds(Make_Sphere({10, -20, 5}, 2), maker), {7.5, -22.5, 2.5}, {12.5, -17.5, 7.5});
    EXPECT_EQ(maker.Scale(), 22);
    Bounding_Box triangle;
    triangle.Lower = {0, 0, 0};
    triangle.Upper = {30, 1, 2};
    const double by = 0.01 * 30 + 0.002 + 0.5;
    Expect_Box(maker.Approximate(triangle), {-by, -by, -by}, {30 + by, 1 + by, 2 + by});
    EXPECT_EQ(maker.Scale(), 30);
    triangle.Upper.y = INF;
    Expect_Box(maker.Approximate(triangle), {-INF, -INF, -INF}, {INF, INF, INF});
    EXPECT_EQ(maker.Scale(), 30);
    // A plane across y: the slab at y = 40 notes only that coordinate.
    Expect_Box(Bounds(Make_Plane({0, 1, 0}, -40), maker), {-INF, 39.5, -INF}, {INF, 40.5, INF});
    EXPECT_EQ(maker.Scale(), 40);
    EXPECT_EQ(maker.Depth, 0);
}

// To pass a bound a ray must meet its surface or start inside it; to pass every bound, all of
// them. A sphere of radius 3 about the origin (inside reaching sqrt(9.001)) and the half-space
// z <= 1: the cube of the sphere, cut at z = 1.001 (and widened by the margin 0.25).
TEST(Box_Maker, ReachOfAnEntryIsWhereEveryBoundCanBeMetOrStartedIn) {
    Records records;
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Bounds = Shape_List({Make_Sphere({0, 0, 0}, 3), Make_Plane({0, 0, 1}, -1)});
    Box_Maker maker(0.25);
    const double r = std::sqrt(9.001) + 0.25;
    Expect_Box(maker.Reach(object), {-r, -r, -r}, {r, r, 1.001 + 0.25}, 1e-15);
    // An entry without bounds can be reached from anywhere.
    object->Bounds = nullptr;
    Expect_Box(maker.Reach(object), {-INF, -INF, -INF}, {INF, INF, INF});
}

// The margin the builder takes, 2e-6 of the scene's scale, holds every hit a sphere's own test
// reports for rays starting anywhere within the safe extent (4 x the scale on every axis), also
// for small spheres far from the origin, where the rounding of the test is largest, and for rays
// along the axes, whose hits lie on the box's faces but for that rounding.
TEST(Box_Maker, MarginHoldsEveryHitOfRaysWithinTheSafeExtent) {
    Seeded random(29);
    int hits = 0;
    for (const double scale : {1.0, 1e3, 1e6}) {
        Records records;
        Render render;
        std::vector<Sphere*> spheres;
        Box_Maker scout(0);
        for (int i = 0; i < 40; ++i) {
            const double radius = scale * random.Uniform(1e-4, 0.05);
            spheres.push_back(Make_Sphere(random.Point(-scale, scale), radius));
            Bounds(spheres.back(), scout);
        }
        const double s = std::max(1.0, scout.Scale());
        Box_Maker maker(RELATIVE_MARGIN * s);
        for (const Sphere* sphere : spheres) {
            const Bounding_Box box = Bounds(sphere, maker);
            for (int n = 0; n < 25; ++n) {
                const Vector origin = random.Point(-SAFE_FACTOR * s, SAFE_FACTOR * s);
                const Vector aim = Vector_Add(
                    sphere->Center, Vector_Scale(random.Direction(), sphere->Radius * 0.999));
                const Ray ray = Make_Ray(origin, Vector_Sub(aim, origin));
                for (const Intersection& hit : Collect_Hits(sphere, ray, render.context)) {
                    ++hits;
                    EXPECT_TRUE(Holds(box, hit.Point)) << "scale " << scale;
                }
            }
            const Vector axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (const Vector& axis : axes)
                for (const double side : {-1.0, 1.0}) {
                    const Vector along = Vector_Scale(axis, side);
                    const Vector origin =
                        Vector_Sub(sphere->Center, Vector_Scale(along, random.Uniform(1.5, 3) * s));
                    const Ray ray = Make_Ray(origin, along);
                    for (const Intersection& hit : Collect_Hits(sphere, ray, render.context)) {
                        ++hits;
                        EXPECT_TRUE(Holds(box, hit.Point)) << "scale " << scale;
                    }
                }
        }
    }
    EXPECT_GT(hits, 3000);
}

}  // namespace
