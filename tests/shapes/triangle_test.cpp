// Flat and smooth triangles: the plane and edge tests with their tolerances, the projection axis
// and vertex order Compute_Triangle chooses, degenerate triangles, the interpolated normal, and
// the copy, move and inversion operations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/triangle.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

Triangle* Make_Triangle(Vector p1, Vector p2, Vector p3) {
    Triangle* triangle = New_Triangle();
    triangle->P1 = p1;
    triangle->P2 = p2;
    triangle->P3 = p3;
    EXPECT_TRUE(Compute_Triangle(*triangle));
    return triangle;
}

Smooth_Triangle* Make_Smooth(Vector p1, Vector n1, Vector p2, Vector n2, Vector p3, Vector n3) {
    Smooth_Triangle* triangle = New_Smooth_Triangle();
    triangle->P1 = p1;
    triangle->P2 = p2;
    triangle->P3 = p3;
    triangle->N1 = Normalise(n1);
    triangle->N2 = Normalise(n2);
    triangle->N3 = Normalise(n3);
    EXPECT_TRUE(Compute_Triangle(*triangle));
    return triangle;
}

// The corner of the first quadrant: (0, 0, 0), (1, 0, 0), (0, 1, 0).
Triangle* Corner() {
    return Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
}

// True if a ray from origin along direction hits the triangle, at the expected depth.
bool Hits(const Triangle* triangle, Vector origin, Vector direction, Render_Context& context,
          double expected_depth = -1) {
    auto hits = Collect_Hits(triangle, Make_Ray(origin, direction), context);
    if (hits.empty()) return false;
    EXPECT_EQ(hits.size(), 1u);
    if (expected_depth >= 0) {
        EXPECT_NEAR(hits[0].Depth, expected_depth, 1e-12);
    }
    return true;
}

struct Triangle_Case {
    const char* Name;
    Vector Origin, Direction;
    bool Hit;           // by the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0)
    bool Inverted_Hit;  // by the same triangle inverted
};

class Triangle_Hits : public ::testing::TestWithParam<Triangle_Case> {};

TEST_P(Triangle_Hits, PlaneThenEdges) {
    const Triangle_Case& c = GetParam();
    Records records;
    Render render;
    Triangle* triangle = Corner();
    Object* object = Make_Object(triangle);
    auto hits = Collect_Hits(triangle, Make_Ray(c.Origin, c.Direction), render.context);
    ASSERT_EQ(hits.size(), c.Hit ? 1u : 0u);
    if (c.Hit) {
        EXPECT_EQ(hits[0].Object, object);
        EXPECT_EQ(hits[0].Shape, triangle);
        EXPECT_NEAR(hits[0].Point.z, 0, 1e-15);
    }
    EXPECT_EQ(render.context.Stats.Triangle_Tests, 1u);
    EXPECT_EQ(render.context.Stats.Triangle_Succeeded, c.Hit ? 1u : 0u);
    Invert(triangle);
    EXPECT_EQ(Hits(triangle, c.Origin, c.Direction, render.context), c.Inverted_Hit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Triangle_Hits,
    ::testing::Values(
        Triangle_Case{"Inside", {0.25, 0.25, -1}, {0, 0, 1}, true, false},
        Triangle_Case{"Outside", {1, 1, -1}, {0, 0, 1}, false, true},
        Triangle_Case{"FromBehind", {0.25, 0.25, 1}, {0, 0, -1}, true, false},
        Triangle_Case{"BeyondAnEdge", {-0.1, 0.5, -1}, {0, 0, 1}, false, true},
        // On the long edge both sides of the edge test are equal: not outside.
        Triangle_Case{"OnTheLongEdge", {0.5, 0.5, -1}, {0, 0, 1}, true, false},
        Triangle_Case{"AtAVertex", {1, 0, -1}, {0, 0, 1}, true, false},
        // A ray in the triangle's plane, and one so nearly in it that the denominator
        // is below 0.001: both miss, inverted or not.
        Triangle_Case{"InThePlane", {-1, 0.25, 0}, {1, 0, 0}, false, false},
        Triangle_Case{"NearlyInThePlane", {-1, 0.25, -0.0005}, {1, 0, 0.0009}, false, false},
        // Twice that slope, a denominator of 0.002, crosses the plane at (0.25,
        // 0.25, 0), inside.
        Triangle_Case{"JustOffThePlane", {-0.75, 0.25, -0.002}, {1, 0, 0.002}, true, false},
        // The plane is behind the ray, or nearer than 0.001.
        Triangle_Case{"Behind", {0.25, 0.25, 1}, {0, 0, 1}, false, false},
        Triangle_Case{"TooNear", {0.25, 0.25, -0.0005}, {0, 0, 1}, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The plane normal is Cross(P1 - P2, P3 - P2), normalised, and the axis dropped is that of its
// largest component, ties going to the later axis.
TEST(Triangle, NormalAndDominantAxis) {
    Records records;
    Triangle* corner = Corner();
    // Cross((-1, 0, 0), (-1, 1, 0)) = (0, 0, -1).
    EXPECT_VECTOR_NEAR(corner->Normal, 0, 0, -1, 0);
    EXPECT_EQ(corner->Distance, 0);
    EXPECT_EQ(corner->Dominant_Axis, 2);
    const struct {
        Vector P1, P2, P3;
        int Axis;
    } cases[] = {
        {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}, 0},  // in the plane x = 2
        {{0, 3, 0}, {1, 3, 0}, {0, 3, 1}, 1},  // in the plane y = 3
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 5}, 1},  // normal along (1, 1, 0): tie of x and y
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2},  // normal along (1, 1, 1)
        {{1, 0, 0}, {0, 0, 1}, {0, 3, 0}, 2},  // normal along (1, 0, 1): tie of x and z
    };
    for (const auto& c : cases) {
        Triangle* triangle = Make_Triangle(c.P1, c.P2, c.P3);
        EXPECT_EQ(triangle->Dominant_Axis, c.Axis);
        EXPECT_NEAR(Vector_Length(triangle->Normal), 1, 1e-15);
        EXPECT_NEAR(Dot(triangle->Normal, c.P1) + triangle->Distance, 0, 1e-15);
    }
}

// Whichever way round the corners are given, the edge tests find the same inside: the triangle
// in the plane x + y + z = 1 is hit at its centroid from both windings and missed beside it.
TEST(Triangle, BothWindingsHaveTheSameInside) {
    Records records;
    Render render;
    const Vector a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
    for (Triangle* triangle : {Make_Triangle(a, b, c), Make_Triangle(a, c, b),
                               Make_Triangle(b, a, c), Make_Triangle(c, b, a)}) {
        // From the origin towards the centroid (1/3, 1/3, 1/3): depth sqrt(3) / 3.
        EXPECT_TRUE(Hits(triangle, {0, 0, 0}, {1, 1, 1}, render.context, std::sqrt(3.0) / 3));
        EXPECT_FALSE(Hits(triangle, {0, 0, 0}, {1, 1, -0.5}, render.context));
        EXPECT_FALSE(Hits(triangle, {0, 0, 0}, {-0.2, 1, 1}, render.context));
    }
}

// Given the wrong way round in the projection, P1 and P2 change places: for (0, 0, 0), (0, 1, 0),
// (1, 0, 0), (P2.v - P3.v)(P2.u - P1.u) = 0 > (P2.u - P3.u)(P2.v - P1.v) = -1.
TEST(Triangle, WrongWindingExchangesTheFirstTwoCorners) {
    Records records;
    Triangle* triangle = Make_Triangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    EXPECT_VECTOR_NEAR(triangle->P1, 0, 1, 0, 0);
    EXPECT_VECTOR_NEAR(triangle->P2, 0, 0, 0, 0);
    EXPECT_VECTOR_NEAR(triangle->P3, 1, 0, 0, 0);
    Smooth_Triangle* smooth =
        Make_Smooth({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_VECTOR_NEAR(smooth->P1, 0, 1, 0, 0);
    EXPECT_VECTOR_NEAR(smooth->N1, 0, 1, 0, 0);
    EXPECT_VECTOR_NEAR(smooth->N2, 1, 0, 0, 0);
}

TEST(Triangle, DegenerateCornersAreRefused) {
    Records records;
    const struct {
        Vector P1, P2, P3;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}},        // two equal corners
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},        // on one line
        {{0, 0, 0}, {1e-5, 0, 0}, {0, 1e-5, 0}},  // normal length 1e-10, below 1e-9
    };
    for (const auto& c : cases) {
        Triangle* triangle = New_Triangle();
        triangle->P1 = c.P1;
        triangle->P2 = c.P2;
        triangle->P3 = c.P3;
        EXPECT_FALSE(Compute_Triangle(*triangle));
    }
}

// A triangle has no inside, so as a clip or in an intersection it removes everything.
TEST(Triangle, NothingIsInside) {
    Records records;
    Render render;
    Triangle* triangle = Corner();
    EXPECT_FALSE(Inside({0.25, 0.25, 0}, triangle, render.context));
    Invert(triangle);
    EXPECT_FALSE(Inside({0.25, 0.25, 0}, triangle, render.context));
    Vector normal;
    Normal(normal, triangle, {0.25, 0.25, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 0, -1, 0);
}

// With equal vertex normals the normal is that one everywhere.
TEST(SmoothTriangle, EqualVertexNormalsGiveThatNormal) {
    Records records;
    Render render;
    Smooth_Triangle* triangle =
        Make_Smooth({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1});
    for (Vector point : {Vector{0, 0, 0}, Vector{0.2, 0.3, 0}, Vector{0.5, 0.5, 0}}) {
        Vector normal;
        Normal(normal, triangle, point, Hit_Data{}, render.context);
        EXPECT_VECTOR_NEAR(normal, 0, 0, 1, 1e-15);
    }
}

// The normal at P1 is N1; on the edge P2-P3 it goes from N2 to N3, its middle the normalised mean
// of the two; at the centroid (d = 2/3, s = 1/2) it is the normalised mean of all three.
TEST(SmoothTriangle, NormalIsInterpolated) {
    Records records;
    Render render;
    const Vector n1 = Normalise({0, 0, 1}), n2 = Normalise({1, 0, 1}), n3 = Normalise({0, 1, 1});
    const Vector p1{0, 0, 0}, p2{2, 0, 0}, p3{0, 2, 0};
    Smooth_Triangle* triangle = Make_Smooth(p1, n1, p2, n2, p3, n3);
    // Compute_Triangle keeps this order: (P2.v - P3.v)(P2.u - P1.u) = -4 < 0.
    EXPECT_VECTOR_NEAR(triangle->P1, 0, 0, 0, 0);

    auto normal_at = [&](Vector point) {
        Vector normal;
        Normal(normal, triangle, point, Hit_Data{}, render.context);
        return normal;
    };
    EXPECT_VECTOR_NEAR(normal_at(p1), n1.x, n1.y, n1.z, 0);
    EXPECT_VECTOR_NEAR(normal_at(p2), n2.x, n2.y, n2.z, 1e-15);
    EXPECT_VECTOR_NEAR(normal_at(p3), n3.x, n3.y, n3.z, 1e-15);
    const Vector middle = Normalise(Vector_Add(n2, n3));
    EXPECT_VECTOR_NEAR(normal_at({1, 1, 0}), middle.x, middle.y, middle.z, 1e-15);
    const Vector mean = Normalise(Vector_Add(Vector_Add(n1, n2), n3));
    EXPECT_VECTOR_NEAR(normal_at({2.0 / 3, 2.0 / 3, 0}), mean.x, mean.y, mean.z, 1e-15);
    // Halfway from P1 to P2 (d = 1/2, s = 0): the normalised mean of N1 and N2.
    const Vector half = Normalise(Vector_Add(n1, n2));
    EXPECT_VECTOR_NEAR(normal_at({1, 0, 0}), half.x, half.y, half.z, 1e-15);
}

// Turning a triangle moves its surface with it, whichever corners Compute_Triangle exchanges.
TEST(Triangle, RotatedSurfaceIsHitWhereTheTurnedRayMeetsIt) {
    Records records;
    Render render;
    Seeded random(11);
    for (int n = 0; n < 50; ++n) {
        Triangle* original = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        Triangle* turned = Copy(original);
        const Vector angles = random.Point(-180, 180);
        Rotate(turned, angles);
        Transformation rotation;
        Make_Rotation(rotation, angles);
        const Vector target{random.Uniform(-0.2, 1), random.Uniform(-0.2, 1), 0};
        const Vector origin = {random.Uniform(-2, 2), random.Uniform(-2, 2), -3};
        Ray ray = Make_Ray(origin, Vector_Sub(target, origin)), turned_ray;
        Transform_Point(turned_ray.Origin, ray.Origin, rotation);
        Transform_Point(turned_ray.Direction, ray.Direction, rotation);
        auto a = Depths(Collect_Hits(original, ray, render.context));
        auto b = Depths(Collect_Hits(turned, turned_ray, render.context));
        // Points within rounding of an edge may go either way.
        const bool near_edge = std::fabs(target.x) < 1e-9 || std::fabs(target.y) < 1e-9 ||
                               std::fabs(target.x + target.y - 1) < 1e-9;
        if (!near_edge) Expect_Depths_Near(b, a, 1e-9);
    }
}

// Scaling by a negative factor mirrors the triangle; it stays a triangle, neither vanishing nor
// filling its plane.
TEST(Triangle, NegativeScaleMirrorsTheTriangle) {
    Records records;
    Render render;
    for (Triangle* triangle :
         {Corner(), static_cast<Triangle*>(Make_Smooth({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1},
                                                       {0, 1, 0}, {0, 0, 1}))}) {
        Scale(triangle, {-1, 1, 1});
        EXPECT_TRUE(Hits(triangle, {-0.25, 0.25, -1}, {0, 0, 1}, render.context, 1));
        EXPECT_FALSE(Hits(triangle, {0.25, 0.25, -1}, {0, 0, 1}, render.context));
        Scale(triangle, {2, -3, 1});
        // Now (0, 0, 0), (-2, 0, 0), (0, -3, 0).
        EXPECT_TRUE(Hits(triangle, {-0.5, -0.5, -1}, {0, 0, 1}, render.context, 1));
        EXPECT_FALSE(Hits(triangle, {-1.5, -2, -1}, {0, 0, 1}, render.context));
    }
}

// Moving a smooth triangle moves the interpolation with it: N1 stays at P1.
TEST(SmoothTriangle, TranslateMovesTheInterpolation) {
    Records records;
    Render render;
    Smooth_Triangle* triangle =
        Make_Smooth({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}, {0, 1, 1});
    Translate(triangle, {5, 6, 7});
    Vector normal;
    Normal(normal, triangle, {5, 6, 7}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 0, 1, 0);
    EXPECT_TRUE(Hits(triangle, {5.25, 6.25, 0}, {0, 0, 1}, render.context, 7));
    // The smooth triangle's Scale keeps the vertex normals as they are.
    Scale(triangle, {1, 1, 2});
    EXPECT_VECTOR_NEAR(triangle->N1, 0, 0, 1, 0);
}

TEST(Triangle, CopyIsDeepAndBoundsHoldTheCorners) {
    Records records;
    Triangle* source = Make_Triangle({1, -2, 3}, {4, 0, -1}, {0, 5, 2});
    source->Texture = New_Texture();
    source->Texture->Constant = 0;
    Triangle* copy = Copy(source);
    EXPECT_NE(copy->Texture, source->Texture);
    Translate(copy, {1, 1, 1});
    EXPECT_VECTOR_NEAR(source->P1, 1, -2, 3, 0);
    Bounding_Box box;
    ASSERT_TRUE(Triangle_Bounds(*source, box));
    EXPECT_VECTOR_NEAR(box.Lower, 0, -2, -1, 0);
    EXPECT_VECTOR_NEAR(box.Upper, 4, 5, 3, 0);
    Invert(source);
    EXPECT_FALSE(Triangle_Bounds(*source, box));
}

// The primary ray's numerator comes from the cache, with the same hits as any other ray.
TEST(Triangle, PrimaryCacheGivesTheSameHits) {
    Records records;
    Render render;
    Triangle* triangle = Make_Triangle({-1, -1, 2}, {2, 0, 3}, {0, 2, 2.5});
    const Vector origin{0.1, 0.2, -4};
    Cache_Triangle_Primary(*triangle, origin);
    Ray primary = Make_Ray(origin, {0.02, 0.03, 1});
    Ray other = primary;
    render.context.Primary_Ray = &primary;
    auto cached = Depths(Collect_Hits(triangle, primary, render.context));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached, Depths(Collect_Hits(triangle, other, render.context)));
    Rotate(triangle, {0, 0, 10});
    EXPECT_EQ(triangle->Primary_Cached, 0);
}

}  // namespace
