// Sphere and plane: hit tests with their tolerances and counters, inside tests, normals, and the
// copy, move and inversion operations. What every kind does (hit points and normals of worked
// rays, moving with the ray, inverting, deep copies) is in the table of shape_kinds_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/hit_tests.h"
#include "tests/support/expect_fatal.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

struct Sphere_Case {
    const char* Name;
    Vector Center;
    double Radius;
    Vector Origin, Direction;
    std::vector<double> Depths;
    uint32_t Succeeded;  // one test is counted in every case
};

class Sphere_Hits : public ::testing::TestWithParam<Sphere_Case> {};

TEST_P(Sphere_Hits, FollowTheTolerances) {
    const Sphere_Case& c = GetParam();
    Records records;
    Render render;
    Sphere* sphere = Make_Sphere(c.Center, c.Radius);
    Object* object = records.Keep(Make_Object(sphere));
    bool collected = false;
    auto hits = Collect_Hits(sphere, Make_Ray(c.Origin, c.Direction), render.context, &collected);
    Expect_Depths_Near(Depths(hits), c.Depths);
    EXPECT_EQ(collected, !c.Depths.empty());
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 1u);
    EXPECT_EQ(render.context.Stats.Sphere_Succeeded, c.Succeeded);
    for (const Intersection& hit : hits) {
        EXPECT_EQ(hit.Shape, sphere);
        EXPECT_EQ(hit.Object, object);
    }
}

// For a ray from o along unit d: OC = centre - o, tc = OC . d, h2 = tc^2 + r^2 - OC . OC, and the
// depths are tc + sqrt(h2) and tc - sqrt(h2).
INSTANTIATE_TEST_SUITE_P(
    Cases, Sphere_Hits,
    ::testing::Values(
        // tc = 5, h2 = 25 + 1 - 25 = 1.
        Sphere_Case{"Through", {0, 0, 0}, 1, {0, 0, -5}, {0, 0, 1}, {4, 6}, 1},
        // tc = 0, h2 = 1: t1 = 1, t2 = -1 is dropped.
        Sphere_Case{"FromTheCentre", {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 1}, {1}, 1},
        // On the surface: tc = 1, h2 = 1, t2 = 0 is below the tolerance.
        Sphere_Case{"FromTheSurface", {0, 0, 0}, 1, {0, 0, -1}, {0, 0, 1}, {2}, 1},
        // y = 0.9996: h2 = 1 - 0.9996^2 = 0.0008 < 0.001 although the ray does cross.
        Sphere_Case{"Grazing", {0, 0, 0}, 1, {0, 0.9996, -5}, {0, 0, 1}, {}, 0},
        // y = 0.999: h2 = 0.002 is enough.
        Sphere_Case{"NearlyGrazing",
                    {0, 0, 0},
                    1,
                    {0, 0.999, -5},
                    {0, 0, 1},
                    {5 - std::sqrt(1 - 0.999 * 0.999), 5 + std::sqrt(1 - 0.999 * 0.999)},
                    1},
        // tc = -5 with the origin outside.
        Sphere_Case{"Behind", {0, 0, -5}, 1, {0, 0, 0}, {0, 0, 1}, {}, 0},
        // Both depths beyond 10000000.
        Sphere_Case{"TooFar", {0, 0, 2e7}, 1, {0, 0, 0}, {0, 0, 1}, {}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Sphere_Inside_Case {
    Vector Point;
    bool Inverted;
    bool Inside;
};

class Sphere_Inside : public ::testing::TestWithParam<Sphere_Inside_Case> {};

// Radius 2 at (1, 0, 0).
TEST_P(Sphere_Inside, ComparesTheSquaredDistanceWithASlack) {
    const Sphere_Inside_Case& c = GetParam();
    Render render;
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({1, 0, 0}, 2));
    if (c.Inverted) Invert(sphere);
    EXPECT_EQ(Inside(c.Point, sphere, render.context), c.Inside);
}

INSTANTIATE_TEST_SUITE_P(Points, Sphere_Inside,
                         ::testing::Values(Sphere_Inside_Case{{1, 0, 0}, false, true},
                                           Sphere_Inside_Case{{2.9, 0, 0}, false, true},
                                           Sphere_Inside_Case{
                                               {3, 0, 0}, false, true},  // 4 - 4 < 0.001
                                           Sphere_Inside_Case{{3.1, 0, 0}, false, false},
                                           Sphere_Inside_Case{{1, 0, 0}, true, false},
                                           Sphere_Inside_Case{{3, 0, 0}, true, false},
                                           Sphere_Inside_Case{{3.1, 0, 0}, true, true}));

TEST(Sphere, NormalPointsOutwardWhateverTheInversion) {
    Render render;
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({1, 0, 0}, 2));
    Vector normal;
    Normal(normal, sphere, {1, 0, 2}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 0, 1, 0);
    Invert(sphere);
    Normal(normal, sphere, {3, 0, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 1, 0, 0, 0);
    Invert(sphere);
    EXPECT_EQ(sphere->Inverted, 0);
}

TEST(Sphere, UnevenScalingEndsTheRun) {
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({0, 0, 0}, 1));
    for (Vector factors : {Vector{2, 2, 3}, Vector{2, 3, 2}, Vector{3, 2, 2}}) {
        test_support::Expect_Fatal([&] { Scale(sphere, factors); },
                                   "Error - you cannot scale a sphere unevenly\n");
    }
    EXPECT_EQ(sphere->Radius, 1);
}

TEST(Sphere, EvenScalingScalesCentreAndRadiusTogether) {
    Render render;
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({1, 0, 0}, 1));
    Scale(sphere, {2, 2, 2});
    EXPECT_VECTOR_NEAR(sphere->Center, 2, 0, 0, 0);
    EXPECT_EQ(sphere->Radius, 2);
    EXPECT_EQ(sphere->Radius_Squared, 4);
    EXPECT_EQ(sphere->Inverse_Radius, 0.5);
    // A negative factor gives a negative radius, and the normal then points inward.
    Scale(sphere, {-1, -1, -1});
    EXPECT_EQ(sphere->Radius, -2);
    EXPECT_EQ(sphere->Radius_Squared, 4);
    Vector normal;
    Normal(normal, sphere, {-4, 0, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 1, 0, 0, 0);
}

TEST(Sphere, TranslateAndRotateMoveTheCentre) {
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({1, 0, 0}, 1));
    Translate(sphere, {1, 2, 3});
    EXPECT_VECTOR_NEAR(sphere->Center, 2, 2, 3, 0);
    Rotate(sphere, {0, 0, 90});  // x turns towards y: (2, 2, 3) -> (-2, 2, 3)
    EXPECT_VECTOR_NEAR(sphere->Center, -2, 2, 3, 1e-12);
    EXPECT_EQ(sphere->Radius, 1);
}

TEST(Sphere, CopyIsASeparateRecordWithItsOwnTexture) {
    Records records;
    Texture texture;
    Object owner;
    Sphere* sphere = records.Keep(Make_Sphere({1, 2, 3}, 4));
    sphere->Texture = &texture;
    sphere->Parent = &owner;
    Sphere next;
    sphere->Next = &next;
    Sphere* copy = records.Keep(Copy(sphere));
    sphere->Next = nullptr;
    EXPECT_NE(copy, sphere);
    EXPECT_EQ(copy->Methods, &Sphere_Methods);
    EXPECT_EQ(copy->Kind, SPHERE_KIND);
    EXPECT_EQ(copy->Next, nullptr);
    EXPECT_EQ(copy->Parent, &owner);  // the object's Copy sets the new owner
    EXPECT_EQ(copy->Radius_Squared, 16);
    ASSERT_NE(copy->Texture, nullptr);
    EXPECT_NE(copy->Texture, &texture);
    Translate(copy, {1, 1, 1});
    EXPECT_VECTOR_NEAR(sphere->Center, 1, 2, 3, 0);
}

struct Plane_Case {
    const char* Name;
    Vector Normal;
    double Distance;
    Vector Origin, Direction;
    std::vector<double> Depths;
    uint32_t Succeeded;
};

class Plane_Hits : public ::testing::TestWithParam<Plane_Case> {};

TEST_P(Plane_Hits, FollowTheTolerances) {
    const Plane_Case& c = GetParam();
    Records records;
    Render render;
    Plane* plane = Make_Plane(c.Normal, c.Distance);
    Object* object = records.Keep(Make_Object(plane));
    bool collected = false;
    auto hits = Collect_Hits(plane, Make_Ray(c.Origin, c.Direction), render.context, &collected);
    Expect_Depths_Near(Depths(hits), c.Depths);
    EXPECT_EQ(collected, !c.Depths.empty());
    EXPECT_EQ(render.context.Stats.Plane_Tests, 1u);
    EXPECT_EQ(render.context.Stats.Plane_Succeeded, c.Succeeded);
    for (const Intersection& hit : hits) {
        EXPECT_EQ(hit.Shape, plane);
        EXPECT_EQ(hit.Object, object);
    }
}

// t = -(N . o + Distance) / (N . d).
INSTANTIATE_TEST_SUITE_P(
    Cases, Plane_Hits,
    ::testing::Values(
        Plane_Case{"Down", {0, 1, 0}, 0, {0, 1, 0}, {0, -1, 0}, {1}, 1},
        Plane_Case{"Parallel", {0, 1, 0}, 0, {0, 1, 0}, {1, 0, 0}, {}, 0},
        // N . d = 0.0009 counts as parallel.
        Plane_Case{"NearlyParallel", {0, 1, 0}, 0, {0, 1, 0}, {1, 0.0009, 0}, {}, 0},
        Plane_Case{"Behind", {0, 1, 0}, 0, {0, 1, 0}, {0, 1, 0}, {}, 0},
        Plane_Case{"TooNear", {0, 1, 0}, 0, {0, 0.0005, 0}, {0, -1, 0}, {}, 0},
        // t = 0.001 passes the test (and is counted) but is not kept, which needs t > 0.001.
        Plane_Case{"AtTheTolerance", {0, 1, 0}, 0, {0, 0.001, 0}, {0, -1, 0}, {}, 1},
        Plane_Case{"TooFar", {0, 1, 0}, 2e7, {0, 0, 0}, {0, -1, 0}, {}, 0},
        // The plane y = 3 stored as Distance -3, met from below at an angle: t = 3 / 0.6 = 5.
        Plane_Case{"Slanted", {0, 1, 0}, -3, {0, 0, 0}, {0.8, 0.6, 0}, {3 / 0.6}, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Plane_Inside_Case {
    Vector Point;
    bool Inverted;
    bool Inside;
};

class Plane_Inside : public ::testing::TestWithParam<Plane_Inside_Case> {};

// The plane y = 0; inside is below it, within a slack of 0.001.
TEST_P(Plane_Inside, IsTheHalfSpaceTheNormalPointsAwayFrom) {
    const Plane_Inside_Case& c = GetParam();
    Render render;
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, 0));
    if (c.Inverted) Invert(plane);
    EXPECT_EQ(Inside(c.Point, plane, render.context), c.Inside);
}

INSTANTIATE_TEST_SUITE_P(Points, Plane_Inside,
                         ::testing::Values(Plane_Inside_Case{{0, -1, 0}, false, true},
                                           Plane_Inside_Case{{0, 1, 0}, false, false},
                                           Plane_Inside_Case{{5, 0.001, 5}, false, true},
                                           Plane_Inside_Case{{5, 0.0011, 5}, false, false},
                                           Plane_Inside_Case{{0, 1, 0}, true, true},
                                           Plane_Inside_Case{{0, -1, 0}, true, false}));

TEST(Plane, NormalIsTheStoredNormalEverywhere) {
    Render render;
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 2, 0}, -3));
    Vector normal;
    Normal(normal, plane, {7, 8, 9}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 2, 0, 0);
}

TEST(Plane, InvertNegatesNormalAndDistance) {
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, -1));
    Invert(plane);
    EXPECT_VECTOR_NEAR(plane->Normal, 0, -1, 0, 0);
    EXPECT_EQ(plane->Distance, 1);
}

// The plane y = 1 (Distance -1) scaled by (1, 2, 1): the normal (0, 1/2, 0) has length 1/2, so
// it becomes (0, 1, 0) and Distance -1 / (1/2) = -2: the plane y = 2.
TEST(Plane, ScaleNormalisesAndRescalesTheDistance) {
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, -1));
    Scale(plane, {1, 2, 1});
    EXPECT_VECTOR_NEAR(plane->Normal, 0, 1, 0, 0);
    EXPECT_EQ(plane->Distance, -2);
    // An unnormalised normal as written in the scene is normalised by scaling: (0, 2, 0) with
    // Distance -4 is the plane y = 2 again.
    Plane* written = records.Keep(Make_Plane({0, 2, 0}, -4));
    Scale(written, {1, 1, 1});
    EXPECT_VECTOR_NEAR(written->Normal, 0, 1, 0, 0);
    EXPECT_EQ(written->Distance, -2);
}

TEST(Plane, TranslateAndRotateMoveThePlane) {
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, 0));
    Translate(plane, {5, 3, 5});  // y = 3
    EXPECT_EQ(plane->Distance, -3);
    Rotate(plane, {0, 0, 90});  // y turns towards -x
    EXPECT_VECTOR_NEAR(plane->Normal, -1, 0, 0, 1e-12);
    EXPECT_EQ(plane->Distance, -3);
}

TEST(Plane, CopyIsASeparateRecord) {
    Records records;
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, -1));
    Plane* copy = records.Keep(Copy(plane));
    EXPECT_NE(copy, plane);
    EXPECT_EQ(copy->Kind, PLANE_KIND);
    EXPECT_EQ(copy->Next, nullptr);
    EXPECT_EQ(copy->Texture, nullptr);
    Translate(copy, {0, 1, 0});
    EXPECT_EQ(copy->Distance, -2);
    EXPECT_EQ(plane->Distance, -1);
}

}  // namespace

namespace {

// A plane's crossing against the quotient worked out in full: whatever the signs and magnitudes
// (a crossing behind, a zero or tiny numerator, numbers that are not finite), the answer and the
// depth are those of numerator / denominator held to [0.001, 1e7], for a plane y = 0 and a unit
// direction whose y is the denominator.
TEST(Plane_Depth_Test, AgreesWithTheFullQuotient) {
    const double inf = HUGE_VAL, nan = std::nan("");
    const struct {
        double Numerator, Denominator;
        bool Hit;
        double Depth;  // when Hit
    } cases[] = {
        {5, 0.5, true, 10},         {-5, -0.5, true, 10},    {5, -0.5, false, 0},
        {-5, 0.5, false, 0},        {0.0, 0.5, false, 0},    {-0.0, -0.5, false, 0},
        {0.0005, 0.5, true, 0.001}, {0.0004, 0.5, false, 0}, {1e-300, 0.25, false, 0},
        {5e6, 0.5, true, 1e7},      {5.1e6, 0.5, false, 0},  {inf, 0.5, false, 0},
        {-inf, -0.5, false, 0},     {nan, 0.5, false, 0},    {-nan, -0.5, false, 0},
        {5, 0.0009, false, 0},      {-5, -1, true, 5},
    };
    for (const auto& c : cases) {
        const double across = std::sqrt(1 - c.Denominator * c.Denominator);
        const Vector direction{across, c.Denominator, 0};
        double depth = -1;
        const bool hit = Plane_Depth(c.Numerator, Vector{0, 1, 0}, direction, depth);
        EXPECT_EQ(hit, c.Hit) << c.Numerator << " / " << c.Denominator;
        if (hit && c.Hit) {
            EXPECT_EQ(depth, c.Depth) << c.Numerator << " / " << c.Denominator;
        }
    }
}

}  // namespace

namespace {

constexpr double INF = HUGE_VAL;

// A sphere's surface lies within |radius| of its centre, whatever the sign of the radius or the
// inversion; its inside within sqrt(r^2 + 0.001), and an inverted sphere's inside is everywhere.
TEST(Sphere, BoxesHoldTheSurfaceAndTheInside) {
    Records records;
    Plain_Box_Rules rules;
    Sphere* sphere = Make_Sphere({1, 2, 3}, 2);
    Set_Sphere_Radius(*sphere, -2);  // as a scaling by -1 leaves it
    Expect_Box(Bounds(sphere, rules), {-1, 0, 1}, {3, 4, 5});
    const double reach = std::sqrt(4.001);
    Expect_Box(Inside_Bounds(sphere, rules), {1 - reach, 2 - reach, 3 - reach},
               {1 + reach, 2 + reach, 3 + reach});
    Invert(sphere);
    Expect_Box(Bounds(sphere, rules), {-1, 0, 1}, {3, 4, 5});
    Expect_Box(Inside_Bounds(sphere, rules), {-INF, -INF, -INF}, {INF, INF, INF});
    EXPECT_EQ(rules.Exact_Boxes, 3);
    EXPECT_EQ(rules.Approximate_Boxes, 0);
    EXPECT_EQ(rules.Depth, 0);
}

// A plane across one axis lies in the slab where that coordinate is -distance / n, and its
// inside (n . p + distance <= 0.001) reaches (0.001 - distance) / n along it, above or below as n
// points; a slanted plane gives no box at all. The normal is taken as written, not normalised.
TEST(Plane, BoxesAreTheSlabAndTheHalfSpaceAlongItsAxis) {
    Records records;
    const struct {
        const char* Name;
        Vector Normal;
        double Distance;
        Vector Lower, Upper, Inside_Lower, Inside_Upper;
    } cases[] = {
        // 2y - 6 = 0: y = 3; inside y <= 6.001 / 2.
        {"up",
         {0, 2, 0},
         -6,
         {-INF, 3, -INF},
         {INF, 3, INF},
         {-INF, -INF, -INF},
         {INF, 3.0005, INF}},
        // -4z + 8 = 0: z = 2; inside z >= -7.999 / -4.
        {"down",
         {0, 0, -4},
         8,
         {-INF, -INF, 2},
         {INF, INF, 2},
         {-INF, -INF, 1.99975},
         {INF, INF, INF}},
        // x + 0.5 = 0: x = -0.5; inside x <= 0.001 - 0.5.
        {"through x",
         {1, 0, 0},
         0.5,
         {-0.5, -INF, -INF},
         {-0.5, INF, INF},
         {-INF, -INF, -INF},
         {0.001 - 0.5, INF, INF}},
        {"slanted",
         {0.6, 0.8, 0},
         -2,
         {-INF, -INF, -INF},
         {INF, INF, INF},
         {-INF, -INF, -INF},
         {INF, INF, INF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Plain_Box_Rules rules;
        Plane* plane = Make_Plane(c.Normal, c.Distance);
        Expect_Box(Bounds(plane, rules), c.Lower, c.Upper);
        Expect_Box(Inside_Bounds(plane, rules), c.Inside_Lower, c.Inside_Upper);
        EXPECT_EQ(rules.Approximate_Boxes, 0);
    }
}

// The flat form of a sphere or a plane is its own numbers, and so is an object's that holds one
// with neither bounds nor clips; any other record has none.
TEST(Flat_Form, IsThatOfASphereOrAPlaneOrOfAnObjectHoldingOneAlone) {
    Records records;
    Sphere* sphere = Make_Sphere({1, 2, 3}, 4);
    Flat_Numbers numbers;
    ASSERT_TRUE(Flat_Form(sphere, numbers));
    EXPECT_EQ(numbers.Form, Flat_Numbers::SPHERE);
    EXPECT_EQ(numbers.Shape, sphere);
    EXPECT_EQ(numbers.Centre.z, 3);
    EXPECT_EQ(numbers.Radius_Squared, 16);
    EXPECT_EQ(numbers.Inverse_Radius, 0.25);

    Plane* plane = Make_Plane({0, 0, 2}, -1);
    Object* object = records.Keep(Make_Object(plane));
    numbers = Flat_Numbers{};
    ASSERT_TRUE(Flat_Form(object, numbers));
    EXPECT_EQ(numbers.Form, Flat_Numbers::PLANE);
    EXPECT_EQ(numbers.Shape, plane);
    EXPECT_EQ(numbers.Normal.z, 2);
    EXPECT_EQ(numbers.Distance, -1);

    object->Clips = Make_Sphere({0, 0, 0}, 1);
    EXPECT_FALSE(Flat_Form(object, numbers));
    object->Clips = nullptr;
    object->Bounds = Make_Sphere({0, 0, 0}, 1);
    EXPECT_FALSE(Flat_Form(object, numbers));
    EXPECT_FALSE(Flat_Form(Make_Csg(CSG_UNION_KIND, {Make_Sphere({0, 0, 0}, 1)}), numbers));
    EXPECT_FALSE(Flat_Form(records.Keep(Make_Composite({Make_Object(sphere)})), numbers));
}

}  // namespace
