// Polynomial surfaces: the term order, the rewriting under transformations, the roots along rays
// (general orders, the quartic's closed formula and its Sturm path), the inside test, the
// normal and the copy, move and inversion operations.
//
// The polynomials are multiplied out here from their factors (a sphere, a torus, planes), so the
// expected hits are where the factors vanish along the ray.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "shapes/poly.h"
#include "shapes/sphere.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

// A polynomial in x, y, z: coefficients by exponents (i, j, k).
using Terms = std::map<std::array<int, 3>, double>;

Terms Times(const Terms& a, const Terms& b) {
    Terms product;
    for (const auto& [ea, ca] : a)
        for (const auto& [eb, cb] : b)
            product[{ea[0] + eb[0], ea[1] + eb[1], ea[2] + eb[2]}] += ca * cb;
    return product;
}

Terms Plus(Terms a, const Terms& b, double factor = 1) {
    for (const auto& [e, c] : b) a[e] += factor * c;
    return a;
}

const Terms X = {{{1, 0, 0}, 1}}, Y = {{{0, 1, 0}, 1}}, Z = {{{0, 0, 1}, 1}};
Terms Constant(double c) {
    return {{{0, 0, 0}, c}};
}

// x^2 + y^2 + z^2 - r^2.
Terms Sphere_Terms(double radius) {
    return Plus(Plus(Plus(Times(X, X), Times(Y, Y)), Times(Z, Z)), Constant(-radius * radius));
}

// The torus about the y axis with radii major and minor:
// (x^2 + y^2 + z^2 + major^2 - minor^2)^2 - 4 major^2 (x^2 + z^2).
Terms Torus_Terms(double major, double minor) {
    Terms s = Plus(Sphere_Terms(0), Constant(major * major - minor * minor));
    return Plus(Times(s, s), Plus(Times(X, X), Times(Z, Z)), -4 * major * major);
}

// The coefficients in term order (shapes/poly.h): decreasing power of x, then of y, then of z.
std::vector<double> In_Term_Order(const Terms& terms, int order) {
    std::vector<double> coefficients;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k) {
                auto found = terms.find({i, j, k});
                coefficients.push_back(found == terms.end() ? 0 : found->second);
            }
    return coefficients;
}

// A private patterned layer, which moves with its shape.
Texture* Marble() {
    Texture* layer = New_Texture();
    layer->Constant = 0;
    layer->Colour_Kind = MARBLE_PATTERN;
    return layer;
}

Poly* Make_Poly(const Terms& terms, int order) {
    Poly* poly = New_Poly(order);
    const std::vector<double> coefficients = In_Term_Order(terms, order);
    std::copy(coefficients.begin(), coefficients.end(), poly->Coefficients);
    return poly;
}

std::vector<double> Coefficients(const Poly* poly) {
    return std::vector<double>(poly->Coefficients, poly->Coefficients + Term_Count(poly->Order));
}

void Expect_Coefficients(const Poly* poly, const Terms& expected, double tolerance = 1e-14) {
    const std::vector<double> want = In_Term_Order(expected, poly->Order);
    const std::vector<double> have = Coefficients(poly);
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(have[i], want[i], tolerance) << "term " << i;
}

TEST(PolyTerms, CountsAndOrder) {
    const int counts[] = {1, 4, 10, 20, 35, 56, 84, 120};
    for (int n = 0; n <= 7; ++n) EXPECT_EQ(Term_Count(n), counts[n]) << n;

    // Order 4: x^4, x^3 y, x^3 z, x^3, x^2 y^2, x^2 y z, x^2 y, x^2 z^2, x^2 z, x^2, x y^3, and
    // the constant last.
    const int listed[][3] = {{4, 0, 0}, {3, 1, 0}, {3, 0, 1}, {3, 0, 0}, {2, 2, 0}, {2, 1, 1},
                             {2, 1, 0}, {2, 0, 2}, {2, 0, 1}, {2, 0, 0}, {1, 3, 0}};
    for (int index = 0; index < 11; ++index)
        EXPECT_EQ(Term_Index(4, listed[index][0], listed[index][1], listed[index][2]), index);
    EXPECT_EQ(Term_Index(4, 0, 0, 0), 34);
    EXPECT_EQ(Term_Index(4, 0, 0, 4), 30);  // z^4, then z^3, z^2, z, 1
}

TEST(PolyTerms, ExponentsInvertTheIndex) {
    for (int n = 2; n <= 7; ++n)
        for (int index = 0; index < Term_Count(n); ++index) {
            int e[4];
            Term_Exponents(n, index, e);
            EXPECT_EQ(e[0] + e[1] + e[2] + e[3], n);
            EXPECT_EQ(Term_Index(n, e[0], e[1], e[2]), index) << n << " " << index;
        }
}

// Each operation carries the surface: a point X is on the moved surface when it came from a
// point of the old one.
TEST(PolyTransform, TranslateRotateScaleCarryTheSurface) {
    Records records;
    // x^3 moved by 1 along x: (x - 1)^3 = x^3 - 3 x^2 + 3 x - 1.
    Poly* cubic = Make_Poly(Times(Times(X, X), X), 3);
    Translate(cubic, {1, 0, 0});
    Expect_Coefficients(cubic, {{{3, 0, 0}, 1}, {{2, 0, 0}, -3}, {{1, 0, 0}, 3}, {{0, 0, 0}, -1}});

    // x y moved by (1, 2, 0): (x - 1)(y - 2) = x y - 2 x - y + 2.
    Poly* saddle = Make_Poly(Times(X, Y), 2);
    Translate(saddle, {1, 2, 0});
    Expect_Coefficients(saddle, {{{1, 1, 0}, 1}, {{1, 0, 0}, -2}, {{0, 1, 0}, -1}, {{0, 0, 0}, 2}});

    // The unit sphere stretched along x by 2: x^2 / 4 + y^2 + z^2 - 1.
    Poly* ellipsoid = Make_Poly(Sphere_Terms(1), 2);
    Scale(ellipsoid, {2, 1, 1});
    Expect_Coefficients(ellipsoid,
                        {{{2, 0, 0}, 0.25}, {{0, 2, 0}, 1}, {{0, 0, 2}, 1}, {{0, 0, 0}, -1}});

    // The plane x = 1 turned 90 degrees about z (x towards y) is the plane y = 1; cos 90 leaves
    // terms of about 6e-17.
    Poly* plane = Make_Poly(Plus(X, Constant(-1)), 2);
    Rotate(plane, {0, 0, 90});
    Expect_Coefficients(plane, {{{0, 1, 0}, 1}, {{0, 0, 0}, -1}}, 1e-15);
}

struct Ray_Case {
    const char* Name;
    Terms Polynomial;
    int Order;
    bool Sturm;
    Vector Origin, Direction;
    std::vector<double> Depths;
    double Tolerance;
};

class Poly_Hits : public ::testing::TestWithParam<Ray_Case> {};

TEST_P(Poly_Hits, AreWhereTheFactorsVanish) {
    const Ray_Case& c = GetParam();
    Records records;
    Render render;
    Poly* poly = Make_Poly(c.Polynomial, c.Order);
    poly->Sturm = c.Sturm;
    Object* object = Make_Object(poly);
    bool collected = false;
    auto hits = Collect_Hits(poly, Make_Ray(c.Origin, c.Direction), render.context, &collected);
    Expect_Depths_Near(Depths(hits), c.Depths, c.Tolerance);
    EXPECT_EQ(collected, !c.Depths.empty());
    EXPECT_EQ(render.context.Stats.Poly_Tests, 1u);
    for (const Intersection& hit : hits) {
        EXPECT_EQ(hit.Shape, poly);
        EXPECT_EQ(hit.Object, object);
    }
}

// The torus of radii 1 and 0.25 about the y axis crosses the z axis at z = +-0.75 and +-1.25.
const Terms Torus = Torus_Terms(1, 0.25);
// (x^2 + y^2 - 1)(z - 10): a cylinder about z and a plane.
const Terms Cylinder_And_Plane =
    Times(Plus(Plus(Times(X, X), Times(Y, Y)), Constant(-1)), Plus(Z, Constant(-10)));
const Terms Torus_In_Ball = Times(Torus, Sphere_Terms(3));

INSTANTIATE_TEST_SUITE_P(
    Cases, Poly_Hits,
    ::testing::Values(
        Ray_Case{
            "SphereOfOrderTwo", Sphere_Terms(1), 2, false, {0, 0, -5}, {0, 0, 1}, {4, 6}, 1e-12},
        // P = y along y = 2 - 0.8 t: linear in t, 0 at t = 2.5.
        Ray_Case{"LinearAlongTheRay", Y, 2, false, {0, 2, 0}, {0.6, -0.8, 0}, {2.5}, 1e-12},
        // P = y is 1 all along a ray at height 1.
        Ray_Case{"ConstantAlongTheRay", Y, 2, false, {0, 1, 0}, {1, 0, 0}, {}, 0},
        // The ray x = 1, y = -5 + 0.6 t, z = 0.8 t touches the cylinder at t = 25/3 (a double
        // root, one hit) and meets the plane z = 10 at t = 12.5.
        Ray_Case{"TangentToACylinder",
                 Cylinder_And_Plane,
                 3,
                 false,
                 {1, -5, 0},
                 {0, 0.6, 0.8},
                 {25.0 / 3.0, 12.5},
                 1e-8},
        Ray_Case{"TorusClosedForm",
                 Torus,
                 4,
                 false,
                 {0, 0, -5},
                 {0, 0, 1},
                 {3.75, 4.25, 5.75, 6.25},
                 1e-9},
        Ray_Case{
            "TorusSturm", Torus, 4, true, {0, 0, -5}, {0, 0, 1}, {3.75, 4.25, 5.75, 6.25}, 1e-9},
        // From the centre of the torus the two roots behind are no hits.
        Ray_Case{"TorusFromItsCentre", Torus, 4, false, {0, 0, 0}, {0, 0, 1}, {0.75, 1.25}, 1e-9},
        Ray_Case{
            "TorusFromItsCentreSturm", Torus, 4, true, {0, 0, 0}, {0, 0, 1}, {0.75, 1.25}, 1e-9},
        // The ray along y = 0.25 touches the torus's top circle at x = -1 and x = 1: two double
        // roots, found once each by halving on counts, which rounding in the remainders leaves
        // good to about 1e-7.
        Ray_Case{"GrazingTheTorusSturm", Torus, 4, true, {-3, 0.25, 0}, {1, 0, 0}, {2, 4}, 1e-6},
        // The torus inside the ball of radius 3, order 6: the ball at z = -3 and 3 as well.
        Ray_Case{"OrderSix",
                 Torus_In_Ball,
                 6,
                 false,
                 {0, 0, -5},
                 {0, 0, 1},
                 {2, 3.75, 4.25, 5.75, 6.25, 8},
                 1e-9},
        // The Sturm choice changes nothing for orders other than 4.
        Ray_Case{"OrderSixSturm",
                 Torus_In_Ball,
                 6,
                 true,
                 {0, 0, -5},
                 {0, 0, 1},
                 {2, 3.75, 4.25, 5.75, 6.25, 8},
                 1e-9},
        // And the plane z = 0.5, order 7.
        Ray_Case{"OrderSeven",
                 Times(Torus_In_Ball, Plus(Z, Constant(-0.5))),
                 7,
                 false,
                 {0, 0, -5},
                 {0, 0, 1},
                 {2, 3.75, 4.25, 5.5, 5.75, 6.25, 8},
                 1e-9},
        Ray_Case{"Miss", Torus, 4, false, {0, 2, -5}, {0, 0, 1}, {}, 0},
        Ray_Case{"MissSturm", Torus, 4, true, {0, 2, -5}, {0, 0, 1}, {}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// A ray that starts on the torus, as the shadow, reflected and refracted rays of a hit on it do:
// from the outer rim at angle 0.3 (a point that rounding puts just off the surface) through the
// middle, it crosses the tube again at depths 0.5, 2 and 2.5. The root at about 0 is the surface
// the ray leaves, no hit, and neither solver may lose the others to it.
TEST(PolyRoots, RayFromTheSurfaceFindsTheFurtherCrossings) {
    Records records;
    Render render;
    const double c = std::cos(0.3), s = std::sin(0.3);
    const Ray ray = Make_Ray({-1.25 * c, 0, -1.25 * s}, {c, 0, s});
    for (int sturm = 0; sturm <= 1; ++sturm) {
        SCOPED_TRACE(sturm);
        Poly* torus = Make_Poly(Torus, 4);
        torus->Sturm = static_cast<int16_t>(sturm);
        Expect_Depths_Near(Depths(Collect_Hits(torus, ray, render.context)), {0.5, 2, 2.5}, 1e-9);
    }
}

// Roots nearer than 0.001 are no hits, as for every other shape. From the origin along z, the
// sphere of radius 1 about (0, 0, c) is met at depths c - 1 and c + 1.
TEST(PolyRoots, RootsNearerThanTheToleranceAreNoHits) {
    Records records;
    Render render;
    const struct {
        double Centre;
        std::vector<double> Depths;
    } cases[] = {{1.0015, {0.0015, 2.0015}}, {1.0005, {2.0005}}, {1, {2}}, {0.9995, {1.9995}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Centre);
        Poly* ball = Make_Poly(Sphere_Terms(1), 2);
        Translate(ball, {0, 0, c.Centre});
        Expect_Depths_Near(
            Depths(Collect_Hits(ball, Make_Ray({0, 0, 0}, {0, 0, 1}), render.context)), c.Depths,
            1e-12);
    }
}

// The Sturm path of the quartic against the closed formula, on rays from all around a torus
// aimed at points of its box: the same roots in front of the ray, wherever the two can be
// compared (near a tangent the closed formula may split or lose a double root). The closed
// formula is the less accurate of the two: on rays that pass close to the tube without entering
// it again its roots are off by up to about 1.5e-6 (checked against 50-digit roots), where the
// Sturm roots agree to 1e-11.
TEST(PolyRoots, SturmAgreesWithTheClosedFormOnTorusRays) {
    Records records;
    Poly* torus = Make_Poly(Torus_Terms(1, 0.3), 4);
    Seeded random(20240611);
    int compared = 0;
    const int rays = 2000;
    for (int n = 0; n < rays; ++n) {
        Vector target = {random.Uniform(-1.3, 1.3), random.Uniform(-0.3, 0.3),
                         random.Uniform(-1.3, 1.3)};
        Vector origin = Vector_Scale(random.Direction(), 4);
        Ray ray = Make_Ray(origin, Vector_Sub(target, origin));

        double closed[4], sturm[4];
        torus->Sturm = 0;
        int closed_count = Quartic_Ray_Roots(ray, *torus, closed);
        torus->Sturm = 1;
        int sturm_count = Quartic_Ray_Roots(ray, *torus, sturm);
        std::vector<double> a, b(sturm, sturm + sturm_count);
        for (int i = 0; i < closed_count; ++i)
            if (closed[i] > 0) a.push_back(closed[i]);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        // Roots closer than 1e-3 are a ray within rounding of a tangent: not compared.
        auto close_pair = [](const std::vector<double>& v) {
            for (size_t i = 1; i < v.size(); ++i)
                if (v[i] - v[i - 1] < 1e-3) return true;
            return false;
        };
        if (close_pair(a) || close_pair(b)) continue;
        ++compared;
        ASSERT_EQ(a.size(), b.size()) << "ray " << n;
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << "ray " << n;
    }
    EXPECT_GT(compared, rays * 9 / 10);
}

// Roots count as a success of the test even when all of them lie behind the ray: the closed
// formula gives the torus's four crossings at depths -6.25 to -3.75, and no hit comes of them.
TEST(PolyRoots, RootsBehindTheRayCountAsSuccessButNoHit) {
    Records records;
    Render render;
    Poly* torus = Make_Poly(Torus, 4);
    bool collected = true;
    EXPECT_TRUE(
        Collect_Hits(torus, Make_Ray({0, 0, 5}, {0, 0, 1}), render.context, &collected).empty());
    EXPECT_FALSE(collected);
    EXPECT_EQ(render.context.Stats.Poly_Tests, 1u);
    EXPECT_EQ(render.context.Stats.Poly_Succeeded, 1u);
}

struct Inside_Case {
    double X;
    bool Inside;
};

class Poly_Inside : public ::testing::TestWithParam<Inside_Case> {};

// P = x - 0.001: inside below 0.001, the small positive values included.
TEST_P(Poly_Inside, BelowTheSlack) {
    Records records;
    Render render;
    Poly* poly = Make_Poly(Plus(X, Constant(-0.001)), 2);
    EXPECT_EQ(Inside({GetParam().X, 5, -7}, poly, render.context), GetParam().Inside);
}

INSTANTIATE_TEST_SUITE_P(Points, Poly_Inside,
                         ::testing::Values(Inside_Case{-3, true},      // P = -3.001
                                           Inside_Case{0.0015, true},  // P = 0.0005
                                           Inside_Case{0.002, false},  // P = 0.001 exactly
                                           Inside_Case{0.5, false}));

TEST(Poly, InverseSwapsInsideAndTurnsTheNormal) {
    Records records;
    Render render;
    Poly* ball = Make_Poly(Sphere_Terms(1), 2);
    Vector normal;
    Normal(normal, ball, {0, 1, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 1, 0, 1e-15);
    EXPECT_TRUE(Inside({0, 0, 0}, ball, render.context));
    EXPECT_FALSE(Inside({2, 0, 0}, ball, render.context));
    Invert(ball);
    Normal(normal, ball, {0, 1, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, -1, 0, 1e-15);
    EXPECT_FALSE(Inside({0, 0, 0}, ball, render.context));
    EXPECT_TRUE(Inside({2, 0, 0}, ball, render.context));
}

// The gradient of x^2 + y^2 - z^2 vanishes at the cone's apex.
TEST(Poly, ZeroGradientGivesTheXAxis) {
    Records records;
    Render render;
    Poly* cone = Make_Poly(Plus(Plus(Times(X, X), Times(Y, Y)), Times(Z, Z), -1), 2);
    Vector normal;
    Normal(normal, cone, {0, 0, 0}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 1, 0, 0, 0);
    // Elsewhere the gradient (2x, 2y, -2z) at (3, 0, 4) is along (0.6, 0, -0.8).
    Normal(normal, cone, {3, 0, 4}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0.6, 0, -0.8, 1e-15);
}

// A copy keeps the whole record, the Sturm choice included, with coefficients and textures of its
// own: moving it leaves the source alone.
TEST(Poly, CopyIsDeepAndKeepsSturm) {
    Records records;
    Poly* source = Make_Poly(Torus, 4);
    source->Sturm = 1;
    source->Texture = Marble();
    const std::vector<double> before = Coefficients(source);
    Poly* copy = Copy(source);
    EXPECT_EQ(copy->Sturm, 1);
    EXPECT_EQ(copy->Order, 4);
    EXPECT_EQ(Coefficients(copy), before);
    EXPECT_NE(copy->Coefficients, source->Coefficients);
    EXPECT_NE(copy->Texture, source->Texture);
    Translate(copy, {1, 2, 3});
    EXPECT_EQ(Coefficients(source), before);
    EXPECT_EQ(source->Texture->Transform, nullptr);
    EXPECT_NE(copy->Texture->Transform, nullptr);
}

// Moving a polynomial moves its texture as moving a sphere moves the sphere's.
TEST(Poly, TransformationsMoveTheTextures) {
    Records records;
    Poly* poly = Make_Poly(Sphere_Terms(1), 2);
    Sphere* sphere = Make_Sphere({0, 0, 0}, 1);
    for (Shape* shape : {static_cast<Shape*>(poly), static_cast<Shape*>(sphere)}) {
        shape->Texture = Marble();
        Translate(shape, {1, 2, 3});
        Rotate(shape, {10, 20, 30});
        Scale(shape, {2, 2, 2});
    }
    ASSERT_NE(poly->Texture->Transform, nullptr);
    ASSERT_NE(sphere->Texture->Transform, nullptr);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(poly->Texture->Transform->matrix.m[i][j],
                      sphere->Texture->Transform->matrix.m[i][j]);
            EXPECT_EQ(poly->Texture->Transform->inverse.m[i][j],
                      sphere->Texture->Transform->inverse.m[i][j]);
        }
}

}  // namespace
