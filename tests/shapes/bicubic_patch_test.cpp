// The bicubic patch: its set-up (grid, smooth normals, subdivision tree) on patches worked out by
// hand, the hits and normals of all five types on a flat square and on a curved dome, and the
// hits a patch keeps reporting however many rays met it before.
//
// Every expected surface point and normal comes from the Bernstein form written out again here,
// S(u, v) = sum of C(3, i) u^i (1 - u)^(3 - i) C(3, j) v^j (1 - v)^(3 - j) P[i][j], with its
// derivatives through the quadratic basis: d/dt of the cubic basis i is 3 (b_(i-1) - b_i).

#include "shapes/bicubic_patch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "tests/support/expect_fatal.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

using Points = std::array<std::array<Vector, 4>, 4>;

double Power(double t, int n) {
    double p = 1;
    for (int k = 0; k < n; ++k) p *= t;
    return p;
}

// The cubic Bernstein basis in binomial form, and the quadratic one for the derivatives.
double Cubic_Basis(int i, double t) {
    static const int binomial[4] = {1, 3, 3, 1};
    return binomial[i] * Power(t, i) * Power(1 - t, 3 - i);
}
double Quadratic_Basis(int i, double t) {
    static const int binomial[3] = {1, 2, 1};
    if (i < 0 || i > 2) return 0;
    return binomial[i] * Power(t, i) * Power(1 - t, 2 - i);
}
double Cubic_Slope(int i, double t) {
    return 3 * (Quadratic_Basis(i - 1, t) - Quadratic_Basis(i, t));
}

Vector Surface_Sum(const Points& p, double (*fu)(int, double), double u, double (*fv)(int, double),
                   double v) {
    Vector s{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double w = fu(i, u) * fv(j, v);
            s.x += w * p[i][j].x;
            s.y += w * p[i][j].y;
            s.z += w * p[i][j].z;
        }
    return s;
}

Vector Surface(const Points& p, double u, double v) {
    return Surface_Sum(p, Cubic_Basis, u, Cubic_Basis, v);
}

Vector Unit(const Vector& a) {
    double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / length, a.y / length, a.z / length};
}

Vector Minus(const Vector& a, const Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector Cross_Of(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit tangents' cross product, the surface normal as the smooth type keeps it.
Vector Tangent_Cross(const Points& p, double u, double v) {
    return Cross_Of(Unit(Surface_Sum(p, Cubic_Slope, u, Cubic_Basis, v)),
                    Unit(Surface_Sum(p, Cubic_Basis, u, Cubic_Slope, v)));
}

Vector Analytic_Normal(const Points& p, double u, double v) {
    return Unit(Tangent_Cross(p, u, v));
}

double Degrees_Between(const Vector& a, const Vector& b) {
    double c = (a.x * b.x + a.y * b.y + a.z * b.z) /
               std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(c > 1 ? 1 : c < -1 ? -1 : c) * 180 / M_PI;
}

#define EXPECT_VECTOR_NEAR(actual, expected, tolerance) \
    do {                                                \
        const Vector a_ = (actual), e_ = (expected);    \
        EXPECT_NEAR(a_.x, e_.x, tolerance);             \
        EXPECT_NEAR(a_.y, e_.y, tolerance);             \
        EXPECT_NEAR(a_.z, e_.z, tolerance);             \
    } while (0)

// The unit square S(u, v) = (v, u, 0): P[i][j] = (j / 3, i / 3, 0).
Points Flat_Square() {
    Points p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p[i][j] = {j / 3.0, i / 3.0, 0};
    return p;
}

// A dome over the square [-1.5, 1.5]^2. x and y are linear in the control points, so the
// surface is x = 3v - 1.5, y = 3u - 1.5 exactly and a hit's (x, y) gives its (u, v); only the
// height bulges.
const double DOME_HEIGHTS[4][4] = {
    {0, 0.3, 0.3, 0}, {0.3, 1.2, 1.0, 0.3}, {0.3, 1.0, 1.2, 0.3}, {0, 0.3, 0.3, 0}};
Points Dome() {
    Points p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p[i][j] = {j - 1.5, i - 1.5, DOME_HEIGHTS[i][j]};
    return p;
}

// Every record a test makes goes into the test's own arena and is freed with it.
class Patch_Test : public ::testing::Test {
  protected:
    Bicubic_Patch* Make(int type, int u_steps, int v_steps, const Points& points,
                        double flatness = DEFAULT_FLATNESS) {
        Bicubic_Patch* patch = New_Bicubic_Patch();
        patch->Patch_Type = static_cast<int16_t>(type);
        patch->U_Steps = static_cast<int16_t>(u_steps);
        patch->V_Steps = static_cast<int16_t>(v_steps);
        patch->Flatness = flatness;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) patch->Control_Points[i][j] = points[i][j];
        patch->Parent = &owner;
        Precompute_Patch(*patch);
        return patch;
    }

    // The hits of one collect, nearest first.
    std::vector<Intersection> Hits(const Bicubic_Patch* patch, const Ray& ray, Render_Context& in) {
        Prioq* queue = Get_Queue(in.Queues, 128);
        bool reported = Collect_Intersections(patch, ray, queue, in);
        std::vector<Intersection> hits;
        while (const Intersection* top = Queue_Top(queue)) {
            hits.push_back(*top);
            Queue_Remove_Top(queue);
        }
        Release_Queue(in.Queues, queue);
        EXPECT_EQ(reported, !hits.empty());
        return hits;
    }
    std::vector<Intersection> Hits(const Bicubic_Patch* patch, const Ray& ray) {
        return Hits(patch, ray, context);
    }

    Vector Normal_Of(const Bicubic_Patch* patch, const Intersection& hit) {
        Vector normal;
        Normal(normal, patch, hit.Point, hit.Data, context);
        return normal;
    }

    static Ray Make_Ray(const Vector& origin, const Vector& direction) {
        Ray ray;
        ray.Origin = origin;
        ray.Direction = Unit(direction);
        return ray;
    }

    Record_Arena arena;
    Arena_Scope scope{arena};
    Object owner;
    Frame frame;
    Render_Context context{frame, Noise_Setup(), Render_Settings{}};

    void SetUp() override { Initialise_Queues(context.Queues); }
};

// ---- the flat square --------------------------------------------------------------------

struct Square_Case {
    const char* Name;
    int Type, U_Steps, V_Steps;
};

class Flat_Square_Hit : public Patch_Test, public ::testing::WithParamInterface<Square_Case> {};

// The ray from (0.2, 0.7, -1) along z meets the square at depth 1 in (0.2, 0.7, 0). Triangle 1
// of the one cell is (A, C, B) = ((0,0,0), (1,0,0), (0,1,0)) with normal (A - C) x (B - C) =
// (-1,0,0) x (-1,1,0) = (0, 0, -1); the leaf triangle (c0, c2, c3) = ((0,0,0), (1,1,0), (0,1,0))
// has (-1,-1,0) x (-1,0,0) = (0, 0, -1) as well, and the surface normal u-tangent x v-tangent =
// (0,1,0) x (1,0,0) = (0, 0, -1) is what the smooth type blends.
TEST_P(Flat_Square_Hit, AtDepthOneWithTheNormalDown) {
    const Square_Case& c = GetParam();
    Bicubic_Patch* patch = Make(c.Type, c.U_Steps, c.V_Steps, Flat_Square());
    auto hits = Hits(patch, Make_Ray({0.2, 0.7, -1}, {0, 0, 1}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].Depth, 1, 1e-12);
    EXPECT_VECTOR_NEAR(hits[0].Point, (Vector{0.2, 0.7, 0}), 1e-12);
    EXPECT_EQ(hits[0].Shape, patch);
    EXPECT_EQ(hits[0].Object, &owner);
    EXPECT_VECTOR_NEAR(Normal_Of(patch, hits[0]), (Vector{0, 0, -1}), 1e-12);
    EXPECT_EQ(context.Stats.Bicubic_Tests, 1u);
    EXPECT_EQ(context.Stats.Bicubic_Succeeded, 1u);
}

// Near the surface, parallel to it, or past its bounding sphere: no hit, and only the test is
// counted.
TEST_P(Flat_Square_Hit, MissesTooNearParallelAndOutside) {
    const Square_Case& c = GetParam();
    Bicubic_Patch* patch = Make(c.Type, c.U_Steps, c.V_Steps, Flat_Square());
    EXPECT_TRUE(Hits(patch, Make_Ray({0.2, 0.7, -0.0005}, {0, 0, 1})).empty());
    EXPECT_TRUE(Hits(patch, Make_Ray({-1, 0.5, 0}, {1, 0, 0})).empty());
    EXPECT_TRUE(Hits(patch, Make_Ray({5, 5, -1}, {0, 0, 1})).empty());
    EXPECT_TRUE(Hits(patch, Make_Ray({0.2, 0.7, 1}, {0, 0, 1})).empty());  // behind the ray
    EXPECT_EQ(context.Stats.Bicubic_Tests, 4u);
    EXPECT_EQ(context.Stats.Bicubic_Succeeded, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Flat_Square_Hit,
    ::testing::Values(Square_Case{"Evaluated", 0, 1, 1}, Square_Case{"Precomputed", 1, 1, 1},
                      Square_Case{"Subdivided", 2, 1, 1}, Square_Case{"Tree", 3, 1, 1},
                      Square_Case{"Smooth", 4, 1, 1}, Square_Case{"EvaluatedCells", 0, 3, 2},
                      Square_Case{"PrecomputedCells", 1, 3, 2}, Square_Case{"SmoothCells", 4, 3, 2},
                      Square_Case{"SubdividedDeep", 2, 4, 7}, Square_Case{"TreeDeep", 3, 4, 7}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- the precomputed grid -------------------------------------------------------------------

// Every grid point is S(i / U, j / V); every cell keeps the unit normals of (A, C, B) and
// (B, C, D) with their plane constants; the smooth type keeps the unit tangents' cross product.
TEST_F(Patch_Test, GridHoldsSurfacePointsAndCellPlanes) {
    const Points dome = Dome();
    const int u_steps = 3, v_steps = 5;
    for (int type : {1, 4}) {
        SCOPED_TRACE(type);
        Bicubic_Patch* patch = Make(type, u_steps, v_steps, dome);
        ASSERT_EQ(patch->Interpolated_Grid.size(), 4u * 6u);
        for (int i = 0; i <= u_steps; ++i)
            for (int j = 0; j <= v_steps; ++j)
                EXPECT_VECTOR_NEAR(patch->Interpolated_Grid[patch->Grid_Index(i, j)],
                                   Surface(dome, i / 3.0, j / 5.0), 1e-12);
        for (int i = 0; i < u_steps; ++i)
            for (int j = 0; j < v_steps; ++j) {
                Vector a = Surface(dome, i / 3.0, j / 5.0),
                       b = Surface(dome, (i + 1) / 3.0, j / 5.0),
                       c = Surface(dome, i / 3.0, (j + 1) / 5.0),
                       d = Surface(dome, (i + 1) / 3.0, (j + 1) / 5.0);
                Vector n1 = Unit(Cross_Of(Minus(a, c), Minus(b, c)));
                Vector n2 = Unit(Cross_Of(Minus(b, c), Minus(d, c)));
                const int cell = patch->Grid_Index(i, j);
                EXPECT_VECTOR_NEAR(patch->Interpolated_Normals[cell][0], n1, 1e-12);
                EXPECT_VECTOR_NEAR(patch->Interpolated_Normals[cell][1], n2, 1e-12);
                EXPECT_NEAR(patch->Interpolated_D[cell][0], -(n1.x * a.x + n1.y * a.y + n1.z * a.z),
                            1e-12);
                EXPECT_NEAR(patch->Interpolated_D[cell][1], -(n2.x * b.x + n2.y * b.y + n2.z * b.z),
                            1e-12);
            }
        if (type == 4) {
            for (int i = 0; i <= u_steps; ++i)
                for (int j = 0; j <= v_steps; ++j)
                    EXPECT_VECTOR_NEAR(patch->Smooth_Normals[patch->Grid_Index(i, j)],
                                       Tangent_Cross(dome, i / 3.0, j / 5.0), 1e-12);
        } else {
            EXPECT_TRUE(patch->Smooth_Normals.empty());
        }
    }
}

// A cone: row 0 all at the apex. The cells along u = 0 have A = C, so their first triangle is
// degenerate and kept with the normal (0, 0, 0) and constant 0; the u tangent survives at the
// apex but the v tangent vanishes, so the smooth normal there is (1, 0, 0).
TEST_F(Patch_Test, DegenerateTrianglesAndTangentsAreMarked) {
    Points cone = Flat_Square();
    for (int j = 0; j < 4; ++j) cone[0][j] = {0.5, 0, 1};
    Bicubic_Patch* patch = Make(4, 2, 2, cone);
    for (int j = 0; j < 2; ++j) {
        const int cell = patch->Grid_Index(0, j);
        EXPECT_VECTOR_NEAR(patch->Interpolated_Normals[cell][0], (Vector{0, 0, 0}), 0);
        EXPECT_EQ(patch->Interpolated_D[cell][0], 0);
        EXPECT_GT(std::fabs(patch->Interpolated_Normals[cell][1].z), 0.1);  // a real triangle
    }
    EXPECT_VECTOR_NEAR(patch->Smooth_Normals[patch->Grid_Index(0, 1)], (Vector{1, 0, 0}), 0);
    // A ray through the apex region still meets the remaining triangles.
    EXPECT_EQ(Hits(patch, Make_Ray({0.5, 0.6, -1}, {0, 0, 1})).size(), 1u);
}

// ---- the subdivision tree -------------------------------------------------------------------

// The leaves of a tree in the order a walk visits them.
void Leaves(const Bezier_Tree& tree, int32_t index, std::vector<const Bezier_Node*>& out) {
    const Bezier_Node& node = tree.Nodes[index];
    if (node.Node_Type == BEZIER_LEAF) {
        out.push_back(&node);
        return;
    }
    ASSERT_EQ(node.Node_Type, BEZIER_INTERIOR);
    for (int k = 0; k < node.Child_Count; ++k) Leaves(tree, tree.Children[node.Node_Data + k], out);
}

std::vector<const Bezier_Node*> Leaves(const Bezier_Tree& tree) {
    std::vector<const Bezier_Node*> out;
    if (!tree.Nodes.empty()) Leaves(tree, 0, out);
    return out;
}

// The square lies in its corners' plane (distance 0 < 0.1), so the root is already flat: one
// leaf with the corners (0,0,0), (1,0,0), (1,1,0), (0,1,0), however many halvings are allowed.
TEST_F(Patch_Test, FlatSquareIsOneLeafWhateverTheCounts) {
    for (auto counts : {std::array<int, 2>{1, 1}, {3, 5}, {12, 12}}) {
        SCOPED_TRACE(counts[0] * 100 + counts[1]);
        Bicubic_Patch* patch = Make(3, counts[0], counts[1], Flat_Square(), 0.1);
        const Bezier_Tree& tree = patch->Patch_Tree;
        ASSERT_EQ(tree.Nodes.size(), 1u);
        EXPECT_EQ(tree.Nodes[0].Node_Type, BEZIER_LEAF);
        const Vector* corners = &tree.Vertices[tree.Nodes[0].Node_Data];
        EXPECT_VECTOR_NEAR(corners[0], (Vector{0, 0, 0}), 0);
        EXPECT_VECTOR_NEAR(corners[1], (Vector{1, 0, 0}), 0);
        EXPECT_VECTOR_NEAR(corners[2], (Vector{1, 1, 0}), 0);
        EXPECT_VECTOR_NEAR(corners[3], (Vector{0, 1, 0}), 0);
        // The root's sphere: the mean of the 16 points is (0.5, 0.5, 0); the corners lie
        // farthest, at 0.5^2 + 0.5^2.
        EXPECT_VECTOR_NEAR(tree.Nodes[0].Node_Center, (Vector{0.5, 0.5, 0}), 1e-15);
        EXPECT_NEAR(tree.Nodes[0].Node_Radius_Squared, 0.5, 1e-15);
    }
}

// With flatness 0 nothing is flat: the first count allows that many halvings in v, the second
// in u, one of each per level while both last. Counts 2 and 3 give levels of 1, 4, 16 and 32
// nodes, 53 in all, of which the 32 = 2^(2 + 3) last are leaves.
TEST_F(Patch_Test, FlatnessZeroBuildsTheFullTree) {
    struct {
        int U, V;
        size_t Nodes, Leaves;
    } cases[] = {
        {2, 3, 1 + 4 + 16 + 32, 32},
        {1, 1, 1 + 4, 4},
        {3, 1, 1 + 4 + 8 + 16, 16},  // after the first level only v may be halved
        {1, 4, 1 + 4 + 8 + 16 + 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.U * 10 + c.V);
        for (const Points& points : {Flat_Square(), Dome()}) {
            Bicubic_Patch* patch = Make(3, c.U, c.V, points, 0);
            EXPECT_EQ(patch->Patch_Tree.Nodes.size(), c.Nodes);
            EXPECT_EQ(Leaves(patch->Patch_Tree).size(), c.Leaves);
        }
    }
}

// Counts 1 and 2 on the dome with flatness 0: the root halves both ways into the quarters
// (v low, u high), (v low, u low), (v high, u high), (v high, u low); each quarter then may only
// be halved in u, upper half first. Each leaf keeps its corners S(u0, v0), S(u0, v1), S(u1, v1),
// S(u1, v0) and the sphere of its 16 points, which holds them.
TEST_F(Patch_Test, TreeLeavesComeInWalkOrderWithTheirCorners) {
    const Points dome = Dome();
    Bicubic_Patch* patch = Make(3, 1, 2, dome, 0);
    struct Range {
        double U0, U1, V0, V1;
    };
    const Range expected[] = {
        {0.75, 1, 0, 0.5}, {0.5, 0.75, 0, 0.5}, {0.25, 0.5, 0, 0.5}, {0, 0.25, 0, 0.5},
        {0.75, 1, 0.5, 1}, {0.5, 0.75, 0.5, 1}, {0.25, 0.5, 0.5, 1}, {0, 0.25, 0.5, 1},
    };
    auto leaves = Leaves(patch->Patch_Tree);
    ASSERT_EQ(leaves.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const Range& r = expected[k];
        const Vector* corners = &patch->Patch_Tree.Vertices[leaves[k]->Node_Data];
        const Vector want[4] = {Surface(dome, r.U0, r.V0), Surface(dome, r.U0, r.V1),
                                Surface(dome, r.U1, r.V1), Surface(dome, r.U1, r.V0)};
        for (int c = 0; c < 4; ++c) {
            EXPECT_VECTOR_NEAR(corners[c], want[c], 1e-12);
            Vector offset = Minus(corners[c], leaves[k]->Node_Center);
            EXPECT_LE(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z,
                      leaves[k]->Node_Radius_Squared + 1e-12);
        }
    }
}

// Step counts far beyond what can be seen stop at twenty halvings: a per-ray subdivision with
// flatness 0 and counts of 30000 still ends, at the surface. The dome is made 100000 times
// larger, so that the pieces after twenty halvings, 3 x 10^5 / 2^20 = 0.29 across, are whole
// triangles; they sag less than 0.001 of the height.
TEST_F(Patch_Test, DeepSubdivisionStopsAtTwentyHalvings) {
    Points dome = Dome();
    for (auto& row : dome)
        for (Vector& p : row) p = {p.x * 1e5, p.y * 1e5, p.z * 1e5};
    Bicubic_Patch* patch = Make(2, 30000, 30000, dome, 0);
    for (const Vector& at : {Vector{0.21e5, -0.37e5, 0}, Vector{-1.1e5, 0.8e5, 0}}) {
        auto hits = Hits(patch, Make_Ray({at.x, at.y, 1e6}, {0, 0, -1}));
        ASSERT_EQ(hits.size(), 1u);
        const double u = (at.y / 1e5 + 1.5) / 3, v = (at.x / 1e5 + 1.5) / 3;
        EXPECT_NEAR(1e6 - hits[0].Depth, Surface(dome, u, v).z, 1e-3 * 1.2e5);
    }
}

// ---- normals on a curved patch --------------------------------------------------------------

// Rays straight down onto the dome, at (x, y) well off every cell boundary and cell diagonal of
// the 64 x 64 divisions below.
std::vector<Vector> Dome_Probe_Points() {
    std::vector<Vector> points;
    for (double x : {-1.27, -0.83, -0.41, 0.07, 0.52, 0.96, 1.33})
        for (double y : {-1.31, -0.88, -0.36, 0.11, 0.47, 0.93, 1.24}) points.push_back({x, y, 0});
    return points;
}

// The largest angle between the surface normals at two corners of one cell of an n x n
// division of the parameters: a flat triangle's normal lies within about that of the surface
// normal anywhere over it.
double Normal_Spread(const Points& p, int n) {
    double spread = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Vector corners[4] = {Analytic_Normal(p, double(i) / n, double(j) / n),
                                       Analytic_Normal(p, double(i + 1) / n, double(j) / n),
                                       Analytic_Normal(p, double(i) / n, double(j + 1) / n),
                                       Analytic_Normal(p, double(i + 1) / n, double(j + 1) / n)};
            for (const Vector& a : corners)
                for (const Vector& b : corners) spread = std::fmax(spread, Degrees_Between(a, b));
        }
    return spread;
}

struct Probe {
    double Depth;
    Vector Normal;
    double Error;  // degrees from the surface normal at the hit
};

// Every type approximates the dome with triangles of one 64 x 64 division of the parameters
// (the grids directly; the trees with flatness 0 and six halvings each way). Each ray meets the
// surface once, close to the height S gives at its (u, v), with a normal within one and a half
// cells' spread of the surface normal there. (The surface's second derivatives stay below 0.5
// per unit squared, so a triangle of diagonal 3 / 64 x sqrt(2) sags less than 0.001.)
TEST_F(Patch_Test, EveryTypeFollowsTheSurfaceNormal) {
    const Points dome = Dome();
    const double spread = Normal_Spread(dome, 64);
    ASSERT_GT(spread, 0.5);  // the dome is curved enough for a flat normal to be wrong
    std::vector<Probe> probes[5];
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        const bool tree = type == 2 || type == 3;
        Bicubic_Patch* patch = tree ? Make(type, 6, 6, dome, 0) : Make(type, 64, 64, dome);
        for (const Vector& at : Dome_Probe_Points()) {
            auto hits = Hits(patch, Make_Ray({at.x, at.y, 10}, {0, 0, -1}));
            ASSERT_EQ(hits.size(), 1u) << at.x << " " << at.y;
            const double u = (at.y + 1.5) / 3, v = (at.x + 1.5) / 3;
            EXPECT_NEAR(10 - hits[0].Depth, Surface(dome, u, v).z, 0.003);
            Vector normal = Normal_Of(patch, hits[0]);
            EXPECT_NEAR(std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z),
                        1, 1e-12);
            const double error = Degrees_Between(normal, Analytic_Normal(dome, u, v));
            EXPECT_LT(error, 1.5 * spread);
            probes[type].push_back({hits[0].Depth, normal, error});
        }
    }
    // The per-ray grid and the precomputed one test the very same triangles, as do the per-ray
    // subdivision and the tree.
    for (auto pair : {std::array<int, 2>{0, 1}, {2, 3}}) {
        for (size_t k = 0; k < probes[0].size(); ++k) {
            EXPECT_EQ(probes[pair[0]][k].Depth, probes[pair[1]][k].Depth);
            EXPECT_EQ(probes[pair[0]][k].Normal.x, probes[pair[1]][k].Normal.x);
            EXPECT_EQ(probes[pair[0]][k].Normal.y, probes[pair[1]][k].Normal.y);
            EXPECT_EQ(probes[pair[0]][k].Normal.z, probes[pair[1]][k].Normal.z);
        }
    }
    // Blending the surface normals lands much nearer the surface than flat triangles do.
    double flat = 0, smooth = 0;
    for (size_t k = 0; k < probes[1].size(); ++k) {
        flat += probes[1][k].Error;
        smooth += probes[4][k].Error;
    }
    EXPECT_LT(smooth, flat / 4);
}

// ---- hits are never used up -----------------------------------------------------------------

// One primary ray and then seventy reflected ones, all meeting the patch, as the rays of one
// ray tree would: each still reports its hit with its own triangle's normal, exactly the normal
// a fresh render would give.
TEST_F(Patch_Test, HitsKeepComingAfterManyRaysOfOneTree) {
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        const bool tree = type == 2 || type == 3;
        Bicubic_Patch* patch = tree ? Make(type, 3, 3, Dome(), 0.05) : Make(type, 8, 8, Dome());
        Ray primary = Make_Ray({0.3, -0.2, 10}, {0, 0, -1});
        context.Primary_Ray = &primary;
        ASSERT_EQ(Hits(patch, primary).size(), 1u);

        Frame fresh_frame;
        Render_Context fresh(fresh_frame, Noise_Setup(), Render_Settings{});
        Initialise_Queues(fresh.Queues);
        Ray reflected = Make_Ray({0.1, 0.4, -10}, {0.05, -0.02, 1});
        const auto expected = Hits(patch, reflected, fresh);
        ASSERT_EQ(expected.size(), 1u);
        Vector expected_normal;
        Normal(expected_normal, patch, expected[0].Point, expected[0].Data, fresh);

        for (int round = 0; round < 70; ++round) {
            auto hits = Hits(patch, reflected);
            ASSERT_EQ(hits.size(), 1u) << "after " << round + 1 << " rays";
            EXPECT_EQ(hits[0].Depth, expected[0].Depth);
            Vector normal = Normal_Of(patch, hits[0]);
            EXPECT_EQ(normal.x, expected_normal.x);
            EXPECT_EQ(normal.y, expected_normal.y);
            EXPECT_EQ(normal.z, expected_normal.z);
        }
        context.Primary_Ray = nullptr;
    }
}

// A hit the patch never reported has no normal of its own: (1, 0, 0), and with option z a line
// that says so.
TEST_F(Patch_Test, UnknownHitHasTheFallbackNormal) {
    Bicubic_Patch* patch = Make(1, 1, 1, Flat_Square());
    for (bool debug : {false, true}) {
        Frame debug_frame;
        Render_Context traced(debug_frame, Noise_Setup(), Render_Settings{9, debug});
        Vector normal;
        Normal(normal, patch, {0.2, 0.7, 0}, Hit_Data{}, traced);
        EXPECT_VECTOR_NEAR(normal, (Vector{1, 0, 0}), 0);
        EXPECT_EQ(traced.Messages.Output_Text(),
                  debug ? "Bicubic patch normal for unknown intersection point\n" : "");
    }
}

// ---- the other operations -------------------------------------------------------------------

TEST_F(Patch_Test, HasNoInsideAndInvertChangesNothing) {
    Bicubic_Patch* patch = Make(1, 2, 2, Dome());
    const Ray ray = Make_Ray({0.3, 0.3, 10}, {0, 0, -1});
    const double depth = Hits(patch, ray).at(0).Depth;
    EXPECT_FALSE(Inside({0, 0, 0.5}, patch, context));
    EXPECT_FALSE(Inside({0, 0, -5}, patch, context));
    Invert(patch);
    EXPECT_FALSE(Inside({0, 0, 0.5}, patch, context));
    EXPECT_EQ(Hits(patch, ray).at(0).Depth, depth);
}

// A copy has its own grid or tree: moving it leaves the source where it was, and an unmoved copy
// meets a ray exactly where the source does.
TEST_F(Patch_Test, CopyHasItsOwnGridAndTree) {
    for (int type : {1, 3, 4}) {
        SCOPED_TRACE(type);
        Bicubic_Patch* source = Make(type, 3, 3, Dome(), 0.05);
        Bicubic_Patch* same = Copy(source);
        Bicubic_Patch* moved = Copy(source);
        EXPECT_EQ(moved->Next, nullptr);
        Translate(moved, {0, 0, 5});
        const Ray ray = Make_Ray({0.2, -0.4, 10}, {0, 0, -1});
        const auto a = Hits(source, ray), b = Hits(same, ray), c = Hits(moved, ray);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(a[0].Depth, b[0].Depth);
        EXPECT_NEAR(c[0].Depth, a[0].Depth - 5, 1e-9);
    }
}

// Moving, turning and scaling act on the control points and make the grid and tree again: the
// square turned 90 degrees about x stands in the plane y = 0 (a positive angle turns y towards
// z), so a ray along y meets it at (0.2, 0, 0.7).
TEST_F(Patch_Test, TransformationsMoveControlPointsAndRebuild) {
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        Bicubic_Patch* patch = Make(type, 2, 2, Flat_Square());
        Rotate(patch, {90, 0, 0});
        EXPECT_VECTOR_NEAR(patch->Control_Points[3][0], (Vector{0, 0, 1}), 1e-15);
        auto hits = Hits(patch, Make_Ray({0.2, -1, 0.7}, {0, 1, 0}));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_VECTOR_NEAR(hits[0].Point, (Vector{0.2, 0, 0.7}), 1e-12);

        Scale(patch, {2, 1, 3});  // the square now spans x in [0, 2], z in [0, 3]
        Translate(patch, {1, 4, 0});
        EXPECT_VECTOR_NEAR(patch->Control_Points[3][3], (Vector{3, 4, 3}), 1e-12);
        hits = Hits(patch, Make_Ray({1.4, 0, 2.1}, {0, 1, 0}));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_NEAR(hits[0].Depth, 4, 1e-12);
        EXPECT_NEAR(patch->Bounding_Center.y, 4, 1e-12);
        if (type == 1 || type == 4)
            EXPECT_VECTOR_NEAR(patch->Interpolated_Grid[patch->Grid_Index(2, 2)], (Vector{3, 4, 3}),
                               1e-12);
    }
}

// The box of the control points holds the surface.
TEST_F(Patch_Test, BoundsAreTheControlPointsBox) {
    Bicubic_Patch* patch = Make(0, 1, 1, Dome());
    Bounding_Box box;
    ASSERT_TRUE(Bicubic_Patch_Bounds(*patch, box));
    EXPECT_VECTOR_NEAR(box.Lower, (Vector{-1.5, -1.5, 0}), 0);
    EXPECT_VECTOR_NEAR(box.Upper, (Vector{1.5, 1.5, 1.2}), 0);
}

// A node of unknown type is skipped with a line naming its depth.
TEST_F(Patch_Test, UnknownNodeTypeIsReportedAndSkipped) {
    Bicubic_Patch* patch = Make(3, 1, 1, Dome(), 0);
    patch->Patch_Tree.Nodes[patch->Patch_Tree.Children[0]].Node_Type = 7;
    // (-0.7, 0.8) lies in the first quarter, u in [0.5, 1] and v in [0, 0.5].
    EXPECT_TRUE(Hits(patch, Make_Ray({-0.7, 0.8, 10}, {0, 0, -1})).empty());
    EXPECT_EQ(context.Messages.Output_Text(), "Bad Node type at depth 1\n");
}

// A type outside 0 to 4 is refused at the patch's first collect, at the statement it came from.
TEST_F(Patch_Test, BadTypeEndsTheRunAtTheFirstCollect) {
    Bicubic_Patch* patch = Make(5, 1, 1, Flat_Square());
    patch->Statement_File = "scene.dat";
    patch->Statement_Line = 12;
    test_support::Expect_Fatal(
        [&] {
            Hits(patch, Make_Ray({0.2, 0.7, -1}, {0, 0, 1}));
        },
        "Error in file scene.dat line 12\nBad patch type\n");
}

}  // namespace
