// The bicubic patch: its set-up (bounding sphere, grid, subdivision tree) and the hit tests of
// the five patch types against the flat triangles that stand for the surface.

#include "shapes/bicubic_patch.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "base/fatal_error.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double TINY = 1e-10;  // shorter normals, tangents and distances are taken as zero
constexpr double DEPTH_TOLERANCE = 0.001;
constexpr double SPLIT = 0.5;  // sub-patches are halved
// The deepest a sub-patch is divided, whatever the step counts allow. After 20 halvings a piece
// is a millionth of the patch across, far below any pixel (on a patch a few units wide its
// triangles are then too small to have a plane at all). Deeper pieces could change nothing that
// is seen, but would overflow the stack, and once rounding alone decides their sphere tests a
// ray would meet ever more of them.
constexpr int MAX_HALVINGS = 20;
// Hit_Data.Part of a hit whose normal the collect put into Hit_Data.Normal.
constexpr int16_t CARRIED_NORMAL = 1;

// Four rows of four control points laid out as Control_Points: the whole patch or a part of it.
struct Sub_Patch {
    Vector P[4][4];
};

// B_0(t) = (1 - t)^3, B_1(t) = 3t(1 - t)^2, B_2(t) = 3t^2(1 - t), B_3(t) = t^3.
void Bernstein(double t, double b[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
}

// Their derivatives.
void Bernstein_Derivatives(double t, double d[4]) {
    const double s = 1 - t;
    d[0] = -3 * s * s;
    d[1] = 3 * (3 * t * t - 4 * t + 1);
    d[2] = 3 * t * (2 - 3 * t);
    d[3] = 3 * t * t;
}

// sum over i, j of bu[i] bv[j] points[i][j].
Vector Weighted_Sum(const Vector (&points)[4][4], const double bu[4], const double bv[4]) {
    Vector sum{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            sum = Vector_Add(sum, Vector_Scale(points[i][j], bu[i] * bv[j]));
    return sum;
}

// S(u, v); u runs along the rows, v along the columns.
Vector Evaluate_Patch(const Vector (&points)[4][4], double u, double v) {
    double bu[4], bv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    return Weighted_Sum(points, bu, bv);
}

// The mean of the points and the largest squared distance from it to one of them; no margin.
void Points_Bounding_Sphere(const Vector* points, int count, Vector& center,
                            double& radius_squared) {
    Vector sum{0, 0, 0};
    for (int k = 0; k < count; ++k) sum = Vector_Add(sum, points[k]);
    center = {sum.x / count, sum.y / count, sum.z / count};
    radius_squared = 0;
    for (int k = 0; k < count; ++k) {
        Vector offset = Vector_Sub(points[k], center);
        double distance_squared = Dot(offset, offset);
        if (distance_squared > radius_squared) radius_squared = distance_squared;
    }
}

// True when the ray starts inside the sphere or its line passes through it. Which side of the
// origin the sphere lies on is not asked: the triangle test refuses what lies behind.
bool Ray_Hits_Sphere(const Ray& ray, const Vector& center, double radius_squared) {
    Vector offset = Vector_Sub(center, ray.Origin);
    double offset_squared = Dot(offset, offset);
    if (offset_squared < radius_squared) return true;
    double along = Dot(offset, ray.Direction);
    if (along * along <= 0) return false;
    return offset_squared - along * along < radius_squared;
}

// The plane Dot(normal, P) + distance = 0 through a, b, c, normal = unit Cross(a - b, c - b);
// false (with the normal (1, 0, 0)) when the points are too nearly on one line.
bool Plane_Of_Points(const Vector& a, const Vector& b, const Vector& c, Vector& normal,
                     double& distance) {
    normal = Cross(Vector_Sub(a, b), Vector_Sub(c, b));
    double length = Vector_Length(normal);
    if (length >= TINY) {
        normal = Vector_Scale(normal, 1 / length);
        distance = -Dot(normal, a);
        return true;
    }
    normal = {1, 0, 0};
    distance = -a.x;
    return false;
}

Vector Midpoint(const Vector& a, const Vector& b) {
    return Vector_Scale(Vector_Add(a, b), SPLIT);
}

// de Casteljau at one half on four points: (p0, q1, r1, m) for the lower half, (m, r2, q3, p3)
// for the upper one.
void Split_Curve(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3,
                 Vector lower[4], Vector upper[4]) {
    Vector q1 = Midpoint(p0, p1), q2 = Midpoint(p1, p2), q3 = Midpoint(p2, p3);
    Vector r1 = Midpoint(q1, q2), r2 = Midpoint(q2, q3);
    Vector m = Midpoint(r1, r2);
    lower[0] = p0, lower[1] = q1, lower[2] = r1, lower[3] = m;
    upper[0] = m, upper[1] = r2, upper[2] = q3, upper[3] = p3;
}

// Halves every row at v = 0.5.
void Split_V(const Sub_Patch& sub, Sub_Patch& lower, Sub_Patch& upper) {
    for (int i = 0; i < 4; ++i)
        Split_Curve(sub.P[i][0], sub.P[i][1], sub.P[i][2], sub.P[i][3], lower.P[i], upper.P[i]);
}

// Halves every column at u = 0.5; the lower half keeps row 0's side.
void Split_U(const Sub_Patch& sub, Sub_Patch& lower, Sub_Patch& upper) {
    for (int j = 0; j < 4; ++j) {
        Vector low[4], high[4];
        Split_Curve(sub.P[0][j], sub.P[1][j], sub.P[2][j], sub.P[3][j], low, high);
        for (int i = 0; i < 4; ++i) {
            lower.P[i][j] = low[i];
            upper.P[i][j] = high[i];
        }
    }
}

// How far the control points stand off the plane of three corners, or -1 when the corners
// give no plane (two of them meet, or the three lie on a line).
double Patch_Flatness(const Sub_Patch& sub) {
    const Vector &c00 = sub.P[0][0], &c03 = sub.P[0][3], &c30 = sub.P[3][0], &c33 = sub.P[3][3];
    Vector b;
    if (Vector_Length(Vector_Sub(c00, c03)) >= TINY) {
        b = c03;
        if (Vector_Length(Vector_Sub(c03, c30)) < TINY) return -1;
    } else {
        if (Vector_Length(Vector_Sub(c00, c33)) < TINY) return -1;
        b = c33;
        if (Vector_Length(Vector_Sub(c33, c30)) < TINY) return -1;
    }
    Vector normal;
    double distance;
    if (!Plane_Of_Points(c00, b, c30, normal, distance)) return -1;
    double largest = 0;
    for (const auto& row : sub.P)
        for (const Vector& p : row) {
            double off = std::fabs(Dot(normal, p) + distance);
            if (off > largest) largest = off;
        }
    return largest;
}

// A degenerate sub-patch is never flat, and with flatness 0 nothing is.
bool Flat_Enough(const Bicubic_Patch& patch, const Sub_Patch& sub) {
    double flatness = Patch_Flatness(sub);
    return flatness >= 0 && flatness < patch.Flatness;
}

// The children of a sub-patch at depth d that is not flat, in the order they are visited; 0 when
// it may not be divided any further. The first step count limits the halvings in v, the second
// those in u, and when both are allowed one step halves both ways.
int Divide(const Bicubic_Patch& patch, const Sub_Patch& sub, int depth, Sub_Patch children[4]) {
    const bool deeper = depth < MAX_HALVINGS;
    const bool split_v = deeper && depth < patch.U_Steps;
    const bool split_u = deeper && depth < patch.V_Steps;
    if (split_v && split_u) {
        Sub_Patch lower, upper;
        Split_V(sub, lower, upper);
        Split_U(lower, children[1], children[0]);
        Split_U(upper, children[3], children[2]);
        return 4;
    }
    if (split_v) {
        Split_V(sub, children[0], children[1]);
        return 2;
    }
    if (split_u) {
        Split_U(sub, children[1], children[0]);  // the upper half in u first
        return 2;
    }
    return 0;
}

// The unit partial derivatives' cross product at (u, v); (1, 0, 0) when a tangent vanishes.
// Its length is the sine of the angle between the two tangents.
Vector Patch_Grid_Normal(const Vector (&points)[4][4], double u, double v) {
    double bu[4], bv[4], du[4], dv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    Bernstein_Derivatives(u, du);
    Bernstein_Derivatives(v, dv);
    Vector tangent_u = Weighted_Sum(points, du, bv);
    Vector tangent_v = Weighted_Sum(points, bu, dv);
    if (Dot(tangent_u, tangent_u) < TINY) return {1, 0, 0};
    tangent_u = Vector_Scale(tangent_u, 1 / Vector_Length(tangent_u));
    if (Dot(tangent_v, tangent_v) < TINY) return {1, 0, 0};
    tangent_v = Vector_Scale(tangent_v, 1 / Vector_Length(tangent_v));
    return Cross(tangent_u, tangent_v);
}

// The hit of the ray with the triangle q1 q2 q3 in the plane Dot(normal, P) + distance = 0:
// the depth (at least 0.001, with no upper limit) and the point, or false. Inside is decided by
// counting the edges a half-line from the point crosses, in the plane of the two axes along
// which the triangle shows largest.
bool Intersect_Triangle(const Ray& ray, const Vector& q1, const Vector& q2, const Vector& q3,
                        const Vector& normal, double distance, double& depth, Vector& point) {
    double denominator = Dot(ray.Direction, normal);
    if (denominator == 0) return false;
    depth = -(distance + Dot(ray.Origin, normal)) / denominator;
    if (depth < DEPTH_TOLERANCE) return false;
    point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));

    const double nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    const Vector* corners[3] = {&q1, &q2, &q3};
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        Vector offset = Vector_Sub(*corners[k], point);
        if (nx > ny && nx > nz) {
            a[k] = offset.y, b[k] = offset.z;
        } else if (ny >= nx && ny > nz) {
            a[k] = offset.x, b[k] = offset.z;
        } else {
            a[k] = offset.x, b[k] = offset.y;
        }
    }

    // Edges crossing the half-line a > 0, b = 0.
    int crossings = 0;
    for (int s = 0; s < 3; ++s) {
        const int e = (s + 1) % 3;
        const bool s_above = b[s] >= 0, e_above = b[e] >= 0;
        if (s_above == e_above) continue;
        if (a[s] > 0 && a[e] > 0) {
            ++crossings;
        } else if (a[s] > 0 || a[e] > 0) {
            double x = a[s] - b[s] * (a[e] - a[s]) / (b[e] - b[s]);
            if (x > 0) ++crossings;
        }
    }
    return crossings == 1;
}

// The normal at a point of the triangle q1 q2 q3 blended from its corner normals m1, m2, m3:
// d is how far the point lies from q1 towards the edge q2 q3 (0 at q1, 1 on the edge), s where
// the line from q1 through the point meets that edge (0 at q2, 1 at q3).
Vector Interpolated_Normal(const Vector& point, const Vector& q1, const Vector& q2,
                           const Vector& q3, const Vector& m1, const Vector& m2, const Vector& m3) {
    Vector edge_direction = Normalise(Vector_Sub(q2, q3));
    Vector w = Vector_Sub(q1, q3);
    Vector g = Vector_Sub(Vector_Scale(edge_direction, Dot(w, edge_direction)), w);
    g = Normalise(g);
    g = Vector_Scale(g, -1 / Dot(w, g));

    Vector from_q1 = Vector_Sub(point, q1);
    double d = Dot(from_q1, g);
    if (d < TINY) return m1;

    // Measured along the axis in which the edge is longest.
    Vector edge = Vector_Sub(q3, q2);
    const double ex = std::fabs(edge.x), ey = std::fabs(edge.y), ez = std::fabs(edge.z);
    const int axis = ex > ey ? (ex > ez ? 0 : 2) : (ey > ez ? 1 : 2);
    auto along = [axis](const Vector& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    const double s = (along(from_q1) / d + along(q1) - along(q2)) / along(edge);

    Vector na = Vector_Add(m1, Vector_Scale(Vector_Sub(m2, m1), d));
    Vector nb = Vector_Add(m1, Vector_Scale(Vector_Sub(m3, m1), d));
    return Normalise(Vector_Add(na, Vector_Scale(Vector_Sub(nb, na), s)));
}

bool Is_Zero(const Vector& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// The hits of one collect, handed to the caller's queue as they are found, each carrying the
// normal of the triangle it came from. A collect reports at most PATCH_MAX_HITS. A hit at exactly
// the point of an earlier one of the same collect takes that one's normal, as a lookup by point
// would give it.
class Hit_Collector {
  public:
    Hit_Collector(const Bicubic_Patch& patch, const Ray& ray, Prioq* queue)
        : patch_(patch), ray_(ray), queue_(queue) {}

    const Ray& Traced() const { return ray_; }
    int Found() const { return found_; }
    bool Full() const { return found_ >= PATCH_MAX_HITS; }

    void Add(double depth, const Vector& point, const Vector& normal) {
        Intersection hit;
        hit.Depth = depth;
        hit.Object = patch_.Parent;
        hit.Point = point;
        hit.Shape = &patch_;
        hit.Data.Normal = normal;
        hit.Data.Part = CARRIED_NORMAL;
        for (int k = 0; k < found_; ++k) {
            if (points_[k].x == point.x && points_[k].y == point.y && points_[k].z == point.z) {
                hit.Data.Normal = normals_[k];
                break;
            }
        }
        points_[found_] = point;
        normals_[found_] = hit.Data.Normal;
        ++found_;
        Queue_Insert(queue_, hit);
    }

    // The triangle with its plane; its hit keeps the plane's normal.
    void Flat_Triangle(const Vector& q1, const Vector& q2, const Vector& q3, const Vector& normal,
                       double distance) {
        double depth;
        Vector point;
        if (Intersect_Triangle(ray_, q1, q2, q3, normal, distance, depth, point))
            Add(depth, point, normal);
    }

    // The triangle with its plane and corner normals, blended at the hit.
    void Smooth_Triangle(const Vector& q1, const Vector& q2, const Vector& q3, const Vector& normal,
                         double distance, const Vector& m1, const Vector& m2, const Vector& m3) {
        double depth;
        Vector point;
        if (Intersect_Triangle(ray_, q1, q2, q3, normal, distance, depth, point))
            Add(depth, point, Interpolated_Normal(point, q1, q2, q3, m1, m2, m3));
    }

    // The triangles (c0, c1, c2) and (c0, c2, c3) of a flat sub-patch's corners.
    void Leaf_Triangles(const Vector& c0, const Vector& c1, const Vector& c2, const Vector& c3) {
        Vector normal;
        double distance;
        if (Full()) return;
        if (Plane_Of_Points(c0, c1, c2, normal, distance))
            Flat_Triangle(c0, c1, c2, normal, distance);
        if (Full()) return;
        if (Plane_Of_Points(c0, c2, c3, normal, distance))
            Flat_Triangle(c0, c2, c3, normal, distance);
    }

  private:
    const Bicubic_Patch& patch_;
    const Ray& ray_;
    Prioq* queue_;
    int found_ = 0;
    Vector points_[PATCH_MAX_HITS];
    Vector normals_[PATCH_MAX_HITS];
};

void Test_Leaf_Triangles(Hit_Collector& hits, const Sub_Patch& sub) {
    hits.Leaf_Triangles(sub.P[0][0], sub.P[0][3], sub.P[3][3], sub.P[3][0]);
}

// Type 0: every cell's corners evaluated afresh.
void Collect_Evaluated_Grid(const Bicubic_Patch& patch, Hit_Collector& hits) {
    const int u_steps = patch.U_Steps, v_steps = patch.V_Steps;
    const double du = 1.0 / u_steps, dv = 1.0 / v_steps;
    for (int i = 0; i < u_steps; ++i) {
        const double u = static_cast<double>(i) / u_steps;
        for (int j = 0; j < v_steps; ++j) {
            if (hits.Full()) return;
            const double v = static_cast<double>(j) / v_steps;
            Vector a = Evaluate_Patch(patch.Control_Points, u, v);
            Vector b = Evaluate_Patch(patch.Control_Points, u + du, v);
            Vector c = Evaluate_Patch(patch.Control_Points, u, v + dv);
            Vector d = Evaluate_Patch(patch.Control_Points, u + du, v + dv);
            Vector normal;
            double distance;
            if (Plane_Of_Points(a, c, b, normal, distance))
                hits.Flat_Triangle(a, c, b, normal, distance);
            if (hits.Full()) return;
            if (Plane_Of_Points(b, c, d, normal, distance))
                hits.Flat_Triangle(b, c, d, normal, distance);
        }
    }
}

// Type 1: the precomputed grid, each cell behind the sphere of its corners.
void Collect_Precomputed_Grid(const Bicubic_Patch& patch, Hit_Collector& hits) {
    const int u_steps = patch.U_Steps, v_steps = patch.V_Steps;
    const std::vector<Vector>& grid = patch.Interpolated_Grid;
    for (int i = 0; i < u_steps; ++i) {
        for (int j = 0; j < v_steps; ++j) {
            if (hits.Full()) return;
            const int cell = patch.Grid_Index(i, j);
            const Vector corners[4] = {grid[cell], grid[patch.Grid_Index(i + 1, j)],
                                       grid[patch.Grid_Index(i, j + 1)],
                                       grid[patch.Grid_Index(i + 1, j + 1)]};
            Vector center;
            double radius_squared;
            Points_Bounding_Sphere(corners, 4, center, radius_squared);
            if (!Ray_Hits_Sphere(hits.Traced(), center, radius_squared)) continue;
            const Vector &a = corners[0], &b = corners[1], &c = corners[2], &d = corners[3];
            const auto& normals = patch.Interpolated_Normals[cell];
            const auto& distances = patch.Interpolated_D[cell];
            if (!Is_Zero(normals[0])) hits.Flat_Triangle(a, c, b, normals[0], distances[0]);
            if (hits.Full()) return;
            if (!Is_Zero(normals[1])) hits.Flat_Triangle(b, c, d, normals[1], distances[1]);
        }
    }
}

// Type 4: the precomputed grid with the surface normals at its points blended across each
// triangle, each corner normal first turned to the triangle's side.
void Collect_Smooth_Grid(const Bicubic_Patch& patch, Hit_Collector& hits) {
    const int u_steps = patch.U_Steps, v_steps = patch.V_Steps;
    const std::vector<Vector>& grid = patch.Interpolated_Grid;
    const std::vector<Vector>& smooth = patch.Smooth_Normals;
    auto facing = [](Vector& m, const Vector& normal) {
        if (Dot(m, normal) < 0) m = Vector_Scale(m, -1);
    };
    for (int i = 0; i < u_steps; ++i) {
        for (int j = 0; j < v_steps; ++j) {
            if (hits.Full()) return;
            const int ia = patch.Grid_Index(i, j), ib = patch.Grid_Index(i + 1, j),
                      ic = patch.Grid_Index(i, j + 1), id = patch.Grid_Index(i + 1, j + 1);
            const Vector &a = grid[ia], &b = grid[ib], &c = grid[ic], &d = grid[id];
            Vector sa = smooth[ia], sb = smooth[ib], sc = smooth[ic], sd = smooth[id];
            const auto& normals = patch.Interpolated_Normals[ia];
            const auto& distances = patch.Interpolated_D[ia];
            if (!Is_Zero(normals[0])) {
                facing(sa, normals[0]);
                facing(sc, normals[0]);
                facing(sb, normals[0]);
                hits.Smooth_Triangle(a, c, b, normals[0], distances[0], sa, sc, sb);
            }
            if (hits.Full()) return;
            if (!Is_Zero(normals[1])) {
                facing(sb, normals[1]);
                facing(sc, normals[1]);
                facing(sd, normals[1]);
                hits.Smooth_Triangle(b, c, d, normals[1], distances[1], sb, sc, sd);
            }
        }
    }
}

// Type 2: the subdivision made for every ray, skipping each sub-patch whose sphere the ray
// misses.
void Collect_Subdivided(const Bicubic_Patch& patch, Hit_Collector& hits, const Sub_Patch& sub,
                        int depth) {
    if (hits.Full()) return;
    Vector center;
    double radius_squared;
    Points_Bounding_Sphere(&sub.P[0][0], 16, center, radius_squared);
    if (!Ray_Hits_Sphere(hits.Traced(), center, radius_squared)) return;
    if (Flat_Enough(patch, sub)) {
        Test_Leaf_Triangles(hits, sub);
        return;
    }
    Sub_Patch children[4];
    const int count = Divide(patch, sub, depth, children);
    if (count == 0) Test_Leaf_Triangles(hits, sub);
    for (int k = 0; k < count; ++k) Collect_Subdivided(patch, hits, children[k], depth + 1);
}

// Type 3: the walk down the precomputed tree.
void Collect_Tree(const Bicubic_Patch& patch, Hit_Collector& hits, int32_t index, int depth,
                  Render_Context& context) {
    if (hits.Full()) return;
    const Bezier_Tree& tree = patch.Patch_Tree;
    const Bezier_Node& node = tree.Nodes[index];
    if (!Ray_Hits_Sphere(hits.Traced(), node.Node_Center, node.Node_Radius_Squared)) return;
    switch (node.Node_Type) {
        case BEZIER_INTERIOR:
            for (int k = 0; k < node.Child_Count; ++k)
                Collect_Tree(patch, hits, tree.Children[node.Node_Data + k], depth + 1, context);
            break;
        case BEZIER_LEAF: {
            const Vector* corners = &tree.Vertices[node.Node_Data];
            hits.Leaf_Triangles(corners[0], corners[1], corners[2], corners[3]);
            break;
        }
        default:
            context.Messages.Print("Bad Node type at depth %d\n", depth);
    }
}

// A tree that cannot be allocated ends the run with its message on standard output.
[[noreturn]] void Tree_Allocation_Failed(const char* message) {
    throw Fatal_Error{message, Message_Stream::Output, 1, false};
}

// A patch asked for more than PATCH_MEMORY_LIMIT bytes of grid or tree.
[[noreturn]] void Patch_Too_Large(const Bicubic_Patch& patch) {
    throw Fatal(
        Format_Text("Error in file %s line %d\nBicubic patch needs more than the %d MB a "
                    "patch may take: a larger flatness or smaller step counts make fewer "
                    "triangles\n",
                    patch.Statement_File.c_str(), patch.Statement_Line,
                    static_cast<int>(PATCH_MEMORY_LIMIT >> 20)));
}

// The sizes of the tree's three arrays.
struct Tree_Size {
    size_t Nodes = 0, Children = 0, Vertices = 0;

    size_t Bytes() const {
        return Nodes * sizeof(Bezier_Node) + Children * sizeof(int32_t) + Vertices * sizeof(Vector);
    }
};

// Adds what Build_Patch_Tree makes for a sub-patch at depth d to size, taking the very same
// decisions; false as soon as the tree passes the limit, so an unbounded one costs no more time
// than the limit's worth of nodes.
bool Count_Patch_Tree(const Bicubic_Patch& patch, const Sub_Patch& sub, int depth,
                      Tree_Size& size) {
    ++size.Nodes;
    Sub_Patch children[4];
    const int count = Flat_Enough(patch, sub) ? 0 : Divide(patch, sub, depth, children);
    if (count == 0) {
        size.Vertices += 4;
    } else {
        size.Children += 4;
    }
    if (size.Bytes() > PATCH_MEMORY_LIMIT) return false;
    for (int k = 0; k < count; ++k)
        if (!Count_Patch_Tree(patch, children[k], depth + 1, size)) return false;
    return true;
}

// Makes room for count entries at once, so the array never holds more than it is given.
template <class T>
void Reserve_Tree(std::vector<T>& entries, size_t count, const char* message) {
    try {
        entries.reserve(count);
    } catch (const std::bad_alloc&) {
        Tree_Allocation_Failed(message);
    }
}

// Takes count more entries at the end of room already reserved; returns the index of the first.
template <class T>
int32_t Grow_Tree(std::vector<T>& entries, size_t count) {
    const size_t start = entries.size();
    entries.resize(start + count);
    return static_cast<int32_t>(start);
}

// The node of a sub-patch at depth d and, below it, its children; returns the node's index.
int32_t Build_Patch_Tree(const Bicubic_Patch& patch, Bezier_Tree& tree, const Sub_Patch& sub,
                         int depth) {
    const int32_t index = Grow_Tree(tree.Nodes, 1);
    Points_Bounding_Sphere(&sub.P[0][0], 16, tree.Nodes[index].Node_Center,
                           tree.Nodes[index].Node_Radius_Squared);
    Sub_Patch children[4];
    const int count = Flat_Enough(patch, sub) ? 0 : Divide(patch, sub, depth, children);
    if (count == 0) {
        const int32_t first = Grow_Tree(tree.Vertices, 4);
        tree.Vertices[first] = sub.P[0][0];
        tree.Vertices[first + 1] = sub.P[0][3];
        tree.Vertices[first + 2] = sub.P[3][3];
        tree.Vertices[first + 3] = sub.P[3][0];
        tree.Nodes[index].Node_Type = BEZIER_LEAF;
        tree.Nodes[index].Node_Data = first;
        return index;
    }
    const int32_t first = Grow_Tree(tree.Children, 4);
    tree.Nodes[index].Node_Type = BEZIER_INTERIOR;
    tree.Nodes[index].Child_Count = static_cast<int16_t>(count);
    tree.Nodes[index].Node_Data = first;
    for (int k = 0; k < count; ++k) {
        const int32_t child = Build_Patch_Tree(patch, tree, children[k], depth + 1);
        tree.Children[first + k] = child;
    }
    return index;
}

// The tree of the whole patch: counted first, refused past the limit, then built in arrays of
// exactly its size.
void Precompute_Tree(Bicubic_Patch& patch) {
    patch.Patch_Tree = Bezier_Tree{};
    Sub_Patch whole;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) whole.P[i][j] = patch.Control_Points[i][j];
    Tree_Size size;
    if (!Count_Patch_Tree(patch, whole, 0, size)) Patch_Too_Large(patch);
    Reserve_Tree(patch.Patch_Tree.Nodes, size.Nodes, "Failed to allocate Bezier node\n");
    Reserve_Tree(patch.Patch_Tree.Vertices, size.Vertices, "Failed to allocate Bezier vertices\n");
    Reserve_Tree(patch.Patch_Tree.Children, size.Children, "Failed to allocate Bezier children\n");
    Build_Patch_Tree(patch, patch.Patch_Tree, whole, 0);
}

// Sizes one of the grid's arrays; a failure ends the run as the parser's allocation failures do.
template <class T>
void Size_Grid(std::vector<T>& entries, size_t count, const char* message) {
    try {
        entries.resize(count);
    } catch (const std::bad_alloc&) {
        throw Out_Of_Memory{message};
    }
}

void Precompute_Grid(Bicubic_Patch& patch) {
    const int u_steps = patch.U_Steps, v_steps = patch.V_Steps;
    const size_t points = static_cast<size_t>(u_steps + 1) * static_cast<size_t>(v_steps + 1);
    const size_t point_bytes = sizeof(Vector) + sizeof(std::array<Vector, 2>) +
                               sizeof(std::array<double, 2>) +
                               (patch.Patch_Type == 4 ? sizeof(Vector) : 0);
    if (points > PATCH_MEMORY_LIMIT / point_bytes) Patch_Too_Large(patch);
    Size_Grid(patch.Interpolated_Grid, points, "Failed to allocate Interpolated_Grid");
    Size_Grid(patch.Interpolated_Normals, points, "Failed to allocate Interpolated_Normals");
    if (patch.Patch_Type == 4)
        Size_Grid(patch.Smooth_Normals, points, "Failed to allocate Smooth_Normals");
    Size_Grid(patch.Interpolated_D, points, "Failed to allocate Interpolated_D");

    for (int i = 0; i <= u_steps; ++i)
        for (int j = 0; j <= v_steps; ++j)
            patch.Interpolated_Grid[patch.Grid_Index(i, j)] =
                Evaluate_Patch(patch.Control_Points, static_cast<double>(i) / u_steps,
                               static_cast<double>(j) / v_steps);

    // The cells' corners are evaluated as the per-ray grid evaluates them (u + du, v + dv), so
    // the precomputed triangles are the very ones type 0 would test; each cell writes its
    // corners over what its neighbours left.
    const bool planes = patch.Patch_Type == 1 || patch.Patch_Type == 4;
    const double du = 1.0 / u_steps, dv = 1.0 / v_steps;
    for (int i = 0; i < u_steps; ++i) {
        const double u = static_cast<double>(i) / u_steps;
        for (int j = 0; j < v_steps; ++j) {
            const double v = static_cast<double>(j) / v_steps;
            const int cell = patch.Grid_Index(i, j);
            Vector a = Evaluate_Patch(patch.Control_Points, u, v);
            Vector b = Evaluate_Patch(patch.Control_Points, u + du, v);
            Vector c = Evaluate_Patch(patch.Control_Points, u, v + dv);
            Vector d = Evaluate_Patch(patch.Control_Points, u + du, v + dv);
            patch.Interpolated_Grid[cell] = a;
            patch.Interpolated_Grid[patch.Grid_Index(i + 1, j)] = b;
            patch.Interpolated_Grid[patch.Grid_Index(i, j + 1)] = c;
            patch.Interpolated_Grid[patch.Grid_Index(i + 1, j + 1)] = d;
            if (!planes) continue;
            auto& normals = patch.Interpolated_Normals[cell];
            auto& distances = patch.Interpolated_D[cell];
            if (!Plane_Of_Points(a, c, b, normals[0], distances[0])) {
                normals[0] = {0, 0, 0};
                distances[0] = 0;
            }
            if (!Plane_Of_Points(b, c, d, normals[1], distances[1])) {
                normals[1] = {0, 0, 0};
                distances[1] = 0;
            }
        }
    }

    if (patch.Patch_Type == 4)
        for (int i = 0; i <= u_steps; ++i)
            for (int j = 0; j <= v_steps; ++j)
                patch.Smooth_Normals[patch.Grid_Index(i, j)] =
                    Patch_Grid_Normal(patch.Control_Points, static_cast<double>(i) / u_steps,
                                      static_cast<double>(j) / v_steps);
}

bool Bicubic_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                   Render_Context& context) {
    const Bicubic_Patch* patch = static_cast<const Bicubic_Patch*>(record);
    ++context.Stats.Bicubic_Tests;
    Hit_Collector hits(*patch, ray, queue);
    switch (patch->Patch_Type) {
        case 0:
            if (Ray_Hits_Sphere(ray, patch->Bounding_Center, patch->Bounding_Radius_Squared))
                Collect_Evaluated_Grid(*patch, hits);
            break;
        case 1:
            if (Ray_Hits_Sphere(ray, patch->Bounding_Center, patch->Bounding_Radius_Squared))
                Collect_Precomputed_Grid(*patch, hits);
            break;
        case 2: {
            Sub_Patch whole;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) whole.P[i][j] = patch->Control_Points[i][j];
            Collect_Subdivided(*patch, hits, whole, 0);
            break;
        }
        case 3:
            if (!patch->Patch_Tree.Nodes.empty()) Collect_Tree(*patch, hits, 0, 0, context);
            break;
        case 4:
            if (Ray_Hits_Sphere(ray, patch->Bounding_Center, patch->Bounding_Radius_Squared))
                Collect_Smooth_Grid(*patch, hits);
            break;
        default:
            throw Fatal(Format_Text("Error in file %s line %d\nBad patch type\n",
                                    patch->Statement_File.c_str(), patch->Statement_Line));
    }
    if (hits.Found() >= 1) ++context.Stats.Bicubic_Succeeded;
    return hits.Found() >= 1;
}

// A patch has no inside: in a clip or a CSG intersection it contains no point.
bool Bicubic_Inside(const Vector&, const Record_Header*, Render_Context&) {
    return false;
}

// The normal the collect found for the hit: that of the triangle hit, or for type 4 the blend of
// its corners' surface normals. A hit the patch did not report has (1, 0, 0).
void Bicubic_Normal(Vector& result, const Record_Header*, const Vector&, const Hit_Data& data,
                    Render_Context& context) {
    if (data.Part == CARRIED_NORMAL) {
        result = data.Normal;
        return;
    }
    if (context.Settings.Debug)
        context.Messages.Print("Bicubic patch normal for unknown intersection point\n");
    result = {1, 0, 0};
}

// The copy makes its own grid or tree from the same control points.
Record_Header* Bicubic_Copy(const Record_Header* record) {
    const Bicubic_Patch* source = static_cast<const Bicubic_Patch*>(record);
    Bicubic_Patch* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    Precompute_Patch(*copy);
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

template <class Change>
void Move_Control_Points(Bicubic_Patch& patch, Change change) {
    for (auto& row : patch.Control_Points)
        for (Vector& point : row) point = change(point);
    Precompute_Patch(patch);
}

// The control points move (added to, turned, multiplied by the factors) and the patch's set-up is
// made anew from them.
void Bicubic_Transform(Record_Header* record, const Transform_Step& step) {
    Bicubic_Patch* patch = static_cast<Bicubic_Patch*>(record);
    switch (step.Move) {
        case Transform_Step::TRANSLATION:
            Move_Control_Points(*patch,
                                [&](const Vector& p) { return Vector_Add(p, step.Amount); });
            break;
        case Transform_Step::ROTATION:
            Move_Control_Points(*patch, [&](const Vector& p) {
                Vector turned;
                Transform_Point(turned, p, step.Matrix);
                return turned;
            });
            break;
        case Transform_Step::SCALING:
            Move_Control_Points(*patch,
                                [&](const Vector& p) { return Vector_Multiply(p, step.Amount); });
            break;
    }
    Transform_Textures(&patch->Texture, step.Matrix);
}

// With no inside there is nothing to exchange.
void Bicubic_Invert(Record_Header*) {}

// The surface lies in the hull of its control points, so in their box; its approximations stray
// a little.
Bounding_Box Bicubic_Box(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box;
    Bicubic_Patch_Bounds(*static_cast<const Bicubic_Patch*>(record), box);
    return rules.Approximate(box);
}

}  // namespace

const Methods Bicubic_Patch_Methods = {
    Generic_Nearest_Intersection,
    Bicubic_Collect_Intersections,
    Bicubic_Inside,
    Bicubic_Normal,
    Bicubic_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Bicubic_Invert,
    Bicubic_Box,
    nullptr,
    nullptr,
    nullptr,
    Bicubic_Transform,
};

Bicubic_Patch* New_Bicubic_Patch() {
    Bicubic_Patch* patch = New_Record<Bicubic_Patch>("Cannot allocate shape");
    patch->Methods = &Bicubic_Patch_Methods;
    patch->Kind = BICUBIC_PATCH_KIND;
    return patch;
}

void Precompute_Patch(Bicubic_Patch& patch) {
    Points_Bounding_Sphere(&patch.Control_Points[0][0], 16, patch.Bounding_Center,
                           patch.Bounding_Radius_Squared);
    switch (patch.Patch_Type) {
        case 0:
        case 2:
            return;
        case 3:
            Precompute_Tree(patch);
            return;
        default:
            // Without a cell there is no grid; the statement never gives such counts.
            if (patch.U_Steps < 1 || patch.V_Steps < 1) return;
            Precompute_Grid(patch);
    }
}

bool Bicubic_Patch_Bounds(const Shape& shape, Bounding_Box& box) {
    const auto& patch = static_cast<const Bicubic_Patch&>(shape);
    box.Lower = box.Upper = patch.Control_Points[0][0];
    for (const auto& row : patch.Control_Points)
        for (const Vector& p : row) {
            box.Lower = {std::fmin(box.Lower.x, p.x), std::fmin(box.Lower.y, p.y),
                         std::fmin(box.Lower.z, p.z)};
            box.Upper = {std::fmax(box.Upper.x, p.x), std::fmax(box.Upper.y, p.y),
                         std::fmax(box.Upper.z, p.z)};
        }
    return true;
}
