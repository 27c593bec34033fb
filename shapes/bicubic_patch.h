#pragma once
// Bicubic patch: a Bezier surface of 16 control points. Rays never meet the surface itself but
// flat triangles that approximate it, made in one of five ways chosen by Patch_Type: a grid of
// cells evaluated for every ray (0), the same grid precomputed (1), de Casteljau subdivision for
// every ray (2), the same subdivision precomputed as a tree (3), or the precomputed grid with
// normals interpolated across each triangle (4). The triangle a hit came from gives its normal,
// which travels with the hit; the record is only read while rays are traced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bounding_box.h"
#include "trace/scene_model.h"

constexpr int PATCH_MAX_HITS = 32;  // hits one collect reports at most
constexpr double DEFAULT_FLATNESS = 0.1;
// The most a patch's grid or tree may take: a tree of flatness 0 with 10 halvings each way
// (a million leaves) fits; 20 each way would need terabytes. The fuzz build lowers it (in
// megabytes), so that a patch at the limit costs its fuzzer milliseconds rather than a second.
#ifndef HALVO_PATCH_MEGABYTES
#define HALVO_PATCH_MEGABYTES 256
#endif
constexpr size_t PATCH_MEMORY_LIMIT = size_t{HALVO_PATCH_MEGABYTES} << 20;

// A node of the precomputed subdivision tree. Node_Data indexes the tree's Children (four slots,
// the first Child_Count used) for an interior node, and its Vertices (the sub-patch's corners
// c0 = [0][0], c1 = [0][3], c2 = [3][3], c3 = [3][0]) for a leaf.
struct Bezier_Node {
    int16_t Node_Type = 0;  // 0 interior, 1 leaf
    Vector Node_Center;     // with Node_Radius_Squared, the sphere of the sub-patch's 16 points
    double Node_Radius_Squared = 0;
    int16_t Child_Count = 0;
    int32_t Node_Data = 0;
};

constexpr int16_t BEZIER_INTERIOR = 0;
constexpr int16_t BEZIER_LEAF = 1;

// The whole tree in three arrays owned by the patch; Nodes[0] is the root when there is one.
struct Bezier_Tree {
    std::vector<Bezier_Node> Nodes;
    std::vector<int32_t> Children;
    std::vector<Vector> Vertices;
};

struct Bicubic_Patch : Shape {
    int16_t Patch_Type = 0;
    int16_t U_Steps = 0;  // cells along u (the rows) of the grid; halvings in v of the tree
    int16_t V_Steps = 0;  // cells along v (the columns); halvings in u of the tree
    // Row i, column j: S(u, v) = sum of B_i(u) B_j(v) Control_Points[i][j] with the cubic
    // Bernstein polynomials, so S(0, 0), S(0, 1), S(1, 0), S(1, 1) are [0][0], [0][3], [3][0],
    // [3][3].
    Vector Control_Points[4][4];
    Vector Bounding_Center;  // with Bounding_Radius_Squared, the sphere of the control points
    double Bounding_Radius_Squared = 0;
    double Flatness = DEFAULT_FLATNESS;  // sub-patches nearer their corner plane are flat
    // Where the statement was read: a type outside 0 to 4 is only refused when the patch is
    // first traced, and the message then points here.
    std::string Statement_File;
    int Statement_Line = 0;

    // Filled by Precompute_Patch for the grid types, at (U_Steps + 1) x (V_Steps + 1) grid
    // points, index Grid_Index(i, j) for u = i / U_Steps, v = j / V_Steps. Cell (i, j) keeps its
    // two triangles' unit normals and plane constants at the index of its corner (i, j); a
    // degenerate triangle has the normal (0, 0, 0).
    std::vector<Vector> Interpolated_Grid;
    std::vector<std::array<Vector, 2>> Interpolated_Normals;
    std::vector<std::array<double, 2>> Interpolated_D;
    std::vector<Vector> Smooth_Normals;  // type 4: the surface normal at each grid point
    Bezier_Tree Patch_Tree;              // type 3

    int Grid_Index(int i, int j) const { return i * (V_Steps + 1) + j; }
};

extern const struct Methods Bicubic_Patch_Methods;

// A patch of type 0 with no steps and all control points at the origin; "Cannot allocate shape"
// when memory runs out.
Bicubic_Patch* New_Bicubic_Patch();

// Makes what the patch's type traces with from its control points: the bounding sphere for every
// type, the grid for types 1 and 4, the tree for type 3. Runs after the statement is read and
// after every move. Needs step counts of at least 1. A grid or tree that would pass
// PATCH_MEMORY_LIMIT ends the run with a message at the patch's statement; a grid that cannot be
// allocated ends it as the parser's allocation failures do; a tree that cannot, with its message
// on standard output (status 1 for both).
void Precompute_Patch(Bicubic_Patch& patch);

// The box of the control points, which holds the surface and every triangle made from it.
bool Bicubic_Patch_Bounds(const Shape& patch, Bounding_Box& box);
