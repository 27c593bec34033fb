// Quadrics: hit tests with their tolerances and counters, the rewriting of the coefficients by
// the transformations, the inside test, the normal, the copy and the primary-ray cache.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/quadric.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

// A x^2 + B y^2 + C z^2 + D x y + E x z + F y z + G x + H y + I z + J.
Quadric* Make_Quadric(Vector square, Vector mixed, Vector linear, double constant) {
    Quadric* quadric = New_Quadric();
    quadric->Square_Terms = square;
    quadric->Mixed_Terms = mixed;
    quadric->Linear_Terms = linear;
    quadric->Constant_Term = constant;
    Set_Has_Square_Terms(*quadric);
    return quadric;
}

Quadric* Unit_Sphere() {
    return Make_Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
}

void Expect_Coefficients(const Quadric& q, Vector square, Vector mixed, Vector linear,
                         double constant, double tolerance = 1e-15) {
    EXPECT_VECTOR_NEAR(q.Square_Terms, square.x, square.y, square.z, tolerance);
    EXPECT_VECTOR_NEAR(q.Mixed_Terms, mixed.x, mixed.y, mixed.z, tolerance);
    EXPECT_VECTOR_NEAR(q.Linear_Terms, linear.x, linear.y, linear.z, tolerance);
    EXPECT_NEAR(q.Constant_Term, constant, tolerance);
}

struct Quadric_Case {
    const char* Name;
    Vector Square, Mixed, Linear;
    double Constant;
    Vector Origin, Direction;
    std::vector<double> Depths;
    uint32_t Succeeded;
};

class Quadric_Hits : public ::testing::TestWithParam<Quadric_Case> {};

TEST_P(Quadric_Hits, SolveTheQuadraticAlongTheRay) {
    const Quadric_Case& c = GetParam();
    Records records;
    Render render;
    Quadric* quadric = Make_Quadric(c.Square, c.Mixed, c.Linear, c.Constant);
    Object* object = Make_Object(quadric);
    bool collected = false;
    auto hits = Collect_Hits(quadric, Make_Ray(c.Origin, c.Direction), render.context, &collected);
    Expect_Depths_Near(Depths(hits), c.Depths);
    EXPECT_EQ(collected, !c.Depths.empty());
    EXPECT_EQ(render.context.Stats.Quadric_Tests, 1u);
    EXPECT_EQ(render.context.Stats.Quadric_Succeeded, c.Succeeded);
    for (const Intersection& hit : hits) {
        EXPECT_EQ(hit.Shape, quadric);
        EXPECT_EQ(hit.Object, object);
    }
}

// For origin o and direction d: a = f2(d), b = the cross terms, c = f(o); t = (-b +- sqrt(b^2 -
// 4ac)) / 2a.
INSTANTIATE_TEST_SUITE_P(
    Cases, Quadric_Hits,
    ::testing::Values(
        // x^2 + y^2 + z^2 - 1 from (0, 0, -5): a = 1, b = -10, c = 24: t = 4 and 6.
        Quadric_Case{"Sphere", {1, 1, 1}, {}, {}, -1, {0, 0, -5}, {0, 0, 1}, {4, 6}, 1},
        // From the centre: c = -1, t = 1 and -1, which is dropped.
        Quadric_Case{"FromTheCentre", {1, 1, 1}, {}, {}, -1, {0, 0, 0}, {0, 0, 1}, {1}, 1},
        // y = 0 written as a quadric (only H = 1): a = 0, b = -1, c = 1: t = -c / b = 1.
        Quadric_Case{"PlaneAsQuadric", {0, 0, 0}, {}, {0, 1, 0}, 0, {0, 1, 0}, {0, -1, 0}, {1}, 1},
        // The same plane and a ray parallel to it: b = 0.
        Quadric_Case{
            "ParallelToThePlane", {0, 0, 0}, {}, {0, 1, 0}, 0, {0, 1, 0}, {1, 0, 0}, {}, 0},
        // Passing 2 from the centre: b^2 - 4ac = 100 - 4 x 28 < 0.
        Quadric_Case{"Miss", {1, 1, 1}, {}, {}, -1, {0, 2, -5}, {0, 0, 1}, {}, 0},
        // The cylinder x^2 + y^2 = 1 about z and a ray across it at y = 0.6: x = +-0.8.
        Quadric_Case{"Cylinder", {1, 1, 0}, {}, {}, -1, {-5, 0.6, 3}, {1, 0, 0}, {4.2, 5.8}, 1},
        // The saddle z = x y (D = 1, I = -1) along the line x = y = t, z = 1 from the origin
        // side: t^2 - 1 = 0 at t = 1 (the other root, -1, lies behind). Direction (1, 1, 0)
        // normalised, so the depth is sqrt 2.
        Quadric_Case{"Saddle",
                     {0, 0, 0},
                     {1, 0, 0},
                     {0, 0, -1},
                     0,
                     {0, 0, 1},
                     {1, 1, 0},
                     {std::sqrt(2.0)},
                     1},
        // The saddle y = x z (E = 1, H = -1). From (0, 1, 0) along (1, 0, 1) normalised, the
        // points (s, 1, s) meet it at s^2 = 1: depth sqrt 2 (a holds the x z term).
        Quadric_Case{"SaddleXZ",
                     {0, 0, 0},
                     {0, 1, 0},
                     {0, -1, 0},
                     0,
                     {0, 1, 0},
                     {1, 0, 1},
                     {std::sqrt(2.0)},
                     1},
        // From (2, 1, 0) along z: 2t - 1 = 0 at t = 0.5 (a = 0; b holds the x z term, 2).
        Quadric_Case{
            "SaddleXZAcross", {0, 0, 0}, {0, 1, 0}, {0, -1, 0}, 0, {2, 1, 0}, {0, 0, 1}, {0.5}, 1},
        // From (1, 2, 1) down y: 1 - (2 - t) = 0 at t = 1 (c holds the x z term, 1).
        Quadric_Case{"SaddleXZFromAbove",
                     {0, 0, 0},
                     {0, 1, 0},
                     {0, -1, 0},
                     0,
                     {1, 2, 1},
                     {0, -1, 0},
                     {1},
                     1},
        // The saddle x = y z (F = 1, G = -1), the same three ways: (1, s, s) at s = 1, depth
        // sqrt 2; from (1, 2, 0) along z, 2t - 1 at 0.5; from (2, 1, 1) along -x, 1 - (2 - t) at 1.
        Quadric_Case{"SaddleYZ",
                     {0, 0, 0},
                     {0, 0, 1},
                     {-1, 0, 0},
                     0,
                     {1, 0, 0},
                     {0, 1, 1},
                     {std::sqrt(2.0)},
                     1},
        Quadric_Case{
            "SaddleYZAcross", {0, 0, 0}, {0, 0, 1}, {-1, 0, 0}, 0, {1, 2, 0}, {0, 0, 1}, {0.5}, 1},
        Quadric_Case{"SaddleYZFromTheSide",
                     {0, 0, 0},
                     {0, 0, 1},
                     {-1, 0, 0},
                     0,
                     {2, 1, 1},
                     {-1, 0, 0},
                     {1},
                     1},
        // Both depths beyond 10000000.
        Quadric_Case{"TooFar", {1, 1, 1}, {}, {0, 0, -4e7}, 4e14 - 1, {0, 0, 0}, {0, 0, 1}, {}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Quadric, HasSquareTermsFromTheFirstSixCoefficients) {
    Records records;
    EXPECT_EQ(Make_Quadric({0, 0, 0}, {0, 0, 0}, {1, 2, 3}, 4)->Has_Square_Terms, 0);
    EXPECT_EQ(Make_Quadric({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0)->Has_Square_Terms, 1);
    EXPECT_EQ(Make_Quadric({0, -2, 0}, {0, 0, 0}, {0, 0, 0}, 0)->Has_Square_Terms, 1);
}

// Each transformation carries the surface: Q' = inverse x Q x inverse^T.
TEST(Quadric, TransformationsRewriteTheCoefficients) {
    Records records;
    // The cylinder x^2 + y^2 = 1 stretched by 2 along x: x^2 / 4 + y^2 = 1.
    Quadric* cylinder = Make_Quadric({1, 1, 0}, {}, {}, -1);
    Scale(cylinder, {2, 1, 1});
    Expect_Coefficients(*cylinder, {0.25, 1, 0}, {0, 0, 0}, {0, 0, 0}, -1);

    // The unit sphere moved to (1, 2, 3): (x-1)^2 + (y-2)^2 + (z-3)^2 - 1.
    Quadric* sphere = Unit_Sphere();
    Translate(sphere, {1, 2, 3});
    Expect_Coefficients(*sphere, {1, 1, 1}, {0, 0, 0}, {-2, -4, -6}, 13);

    // The same cylinder turned 90 degrees about x: its axis z goes to y, x^2 + z^2 = 1.
    Quadric* turned = Make_Quadric({1, 1, 0}, {}, {}, -1);
    Rotate(turned, {90, 0, 0});
    Expect_Coefficients(*turned, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, -1);

    // The plane z = x y moved by (1, 0, 0): z = (x - 1) y, so D = 1, F = 0, H = -1, I = -1.
    Quadric* saddle = Make_Quadric({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 0);
    Translate(saddle, {1, 0, 0});
    Expect_Coefficients(*saddle, {0, 0, 0}, {1, 0, 0}, {0, -1, -1}, 0);
}

// A moved quadric is hit where the moved ray hits the original.
TEST(Quadric, MovedSurfaceIsHitWhereTheOriginalWas) {
    Records records;
    Render render;
    Seeded random(7);
    for (int n = 0; n < 50; ++n) {
        Quadric* original = Make_Quadric({1, 0.5, -0.25}, {0.1, 0.2, 0.3}, {0, 0, 0}, -1);
        Quadric* moved = Copy(original);
        const Vector angles = random.Point(-180, 180), offset = random.Point(-3, 3);
        Rotate(moved, angles);
        Translate(moved, offset);
        const Vector origin = random.Point(-4, 4);
        const Vector direction = random.Direction();
        Ray ray = Make_Ray(origin, direction), moved_ray;
        Transformation rotation;
        Make_Rotation(rotation, angles);
        Transform_Point(moved_ray.Origin, origin, rotation);
        moved_ray.Origin = Vector_Add(moved_ray.Origin, offset);
        Transform_Point(moved_ray.Direction, direction, rotation);
        auto a = Depths(Collect_Hits(original, ray, render.context));
        auto b = Depths(Collect_Hits(moved, moved_ray, render.context));
        Expect_Depths_Near(b, a, 1e-8);
    }
}

TEST(Quadric, InsideIsBelowTheSlackAndInverseSwapsIt) {
    Records records;
    Render render;
    Quadric* sphere = Unit_Sphere();
    EXPECT_TRUE(Inside({0, 0, 0}, sphere, render.context));
    EXPECT_TRUE(Inside({1.0004, 0, 0}, sphere, render.context));  // f = 0.0008
    EXPECT_FALSE(Inside({2, 0, 0}, sphere, render.context));
    Invert(sphere);
    Expect_Coefficients(*sphere, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, 1);
    EXPECT_FALSE(Inside({0, 0, 0}, sphere, render.context));
    EXPECT_TRUE(Inside({2, 0, 0}, sphere, render.context));
}

// The gradient (2A x + D y + E z + G, 2B y + D x + F z + H, 2C z + E x + F y + I), made unit.
// Each saddle's point has three different coordinates, so a term read at the wrong one shows.
TEST(Quadric, NormalIsTheUnitGradient) {
    Records records;
    Render render;
    const double r6 = std::sqrt(6.0);
    const struct {
        const char* Name;
        Quadric* Surface;
        Vector Point, Expected;
        double Tolerance;
    } cases[] = {
        {"sphere", Unit_Sphere(), {0, 0, -1}, {0, 0, -1}, 0},
        // z = x y: gradient (y, x, -1) at (2, 1, 5) is (1, 2, -1) / sqrt 6.
        {"x y saddle",
         Make_Quadric({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 0),
         {2, 1, 5},
         {1 / r6, 2 / r6, -1 / r6},
         1e-15},
        // y = x z: gradient (z, -1, x) at (1, 5, 2) is (2, -1, 1) / sqrt 6.
        {"x z saddle",
         Make_Quadric({0, 0, 0}, {0, 1, 0}, {0, -1, 0}, 0),
         {1, 5, 2},
         {2 / r6, -1 / r6, 1 / r6},
         1e-15},
        // x = y z: gradient (-1, z, y) at (7, 1, 2) is (-1, 2, 1) / sqrt 6.
        {"y z saddle",
         Make_Quadric({0, 0, 0}, {0, 0, 1}, {-1, 0, 0}, 0),
         {7, 1, 2},
         {-1 / r6, 2 / r6, 1 / r6},
         1e-15},
        // Every term at once, at (1, 2, 3): A..C = 1, 2, 3, D..F = 4, 5, 6, G..I = 7, 8, 9:
        // (2 + 8 + 15 + 7, 8 + 4 + 18 + 8, 18 + 5 + 12 + 9) = (32, 38, 44), of length sqrt 4404.
        {"every term",
         Make_Quadric({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 10),
         {1, 2, 3},
         {32 / std::sqrt(4404.0), 38 / std::sqrt(4404.0), 44 / std::sqrt(4404.0)},
         1e-15},
        // The cone x^2 + y^2 - z^2 at its apex, where the gradient vanishes.
        {"cone apex", Make_Quadric({1, 1, -1}, {}, {}, 0), {0, 0, 0}, {1, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Vector normal;
        Normal(normal, c.Surface, c.Point, Hit_Data{}, render.context);
        EXPECT_VECTOR_NEAR(normal, c.Expected.x, c.Expected.y, c.Expected.z, c.Tolerance);
    }
}

TEST(Quadric, CopyIsDeep) {
    Records records;
    Quadric* source = Unit_Sphere();
    source->Texture = New_Texture();
    source->Texture->Constant = 0;
    Quadric* copy = Copy(source);
    EXPECT_NE(copy->Texture, source->Texture);
    EXPECT_EQ(copy->Has_Square_Terms, 1);
    Translate(copy, {1, 0, 0});
    Expect_Coefficients(*source, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    Expect_Coefficients(*copy, {1, 1, 1}, {0, 0, 0}, {-2, 0, 0}, 0);
}

// The primary ray reads the constant part from the cache; other rays from the same point work it
// out, with the same result.
TEST(Quadric, PrimaryCacheGivesTheSameHits) {
    Records records;
    Render render;
    Quadric* quadric = Make_Quadric({1, 2, 0.5}, {0.3, 0, 0.1}, {0.2, 0, 0}, -2);
    const Vector origin = {0.3, -0.2, -6};
    Cache_Quadric_Primary(*quadric, origin);
    EXPECT_EQ(quadric->Primary_Cached, 1);
    Ray primary = Make_Ray(origin, {0.05, 0.02, 1});
    Ray other = primary;
    render.context.Primary_Ray = &primary;
    auto cached = Depths(Collect_Hits(quadric, primary, render.context));
    auto computed = Depths(Collect_Hits(quadric, other, render.context));
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached, computed);
    // Moving the quadric drops the cache.
    Translate(quadric, {0, 0, 1});
    EXPECT_EQ(quadric->Primary_Cached, 0);
}

}  // namespace
