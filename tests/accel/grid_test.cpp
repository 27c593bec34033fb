// The grids of directions: the cell a direction falls in, at the cells' edges and corners, on a
// grid's own plane and on the faces of a cube; and the fill of a grid, checked on seeded sets of
// boxes against the rays through each cell: every box a ray through a cell meets is listed there,
// in the order given, nothing is listed where its footprint does not reach, and a cell seen
// through by too many boxes lists none.

#include "accel/grid_build.h"
#include "accel/grid_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/trace/scene_test_support.h"

namespace {

using scene_test::Seeded;

// Directions (a, b, c) as they are, cut into 4 x 4 cells of 0.5 over [-1, 1] x [-1, 1] of the
// plane c = 1.
Direction_Grid Plane_Grid() {
    Direction_Grid grid;
    for (int i = 0; i < 3; ++i) grid.Basis[i][i] = 1;
    grid.U0 = grid.V0 = -1;
    grid.U_Scale = grid.V_Scale = 2;
    grid.Columns = grid.Rows = 4;
    grid.Margin = 1e-9;
    grid.Crowded.assign(16, 0);
    return grid;
}

// A cell is (column, row), row counted along b; -1 for no cell.
int Cell(int column, int row) {
    return row * 4 + column;
}

// On the plane: a / c and b / c, less the corner, times the scale; an edge belongs to the cell
// above it, the far edges of the grid to none.
TEST(Cell_Of, TakesTheCellAboveAnEdgeAndNoneBeyondTheGrid) {
    Direction_Grid grid = Plane_Grid();
    const struct {
        const char* Name;
        Vector Direction;
        int Cell;
    } cases[] = {
        {"the low corner", {-1, -1, 1}, Cell(0, 0)},
        {"the middle, a corner of four cells", {0, 0, 1}, Cell(2, 2)},
        {"an inner edge", {-0.5, 0.75, 1}, Cell(1, 3)},
        {"just below it", {std::nextafter(-0.5, -1.0), 0.75, 1}, Cell(0, 3)},
        {"just inside the high corner", {0.999999, 0.999999, 1}, Cell(3, 3)},
        {"the high edge", {1, 0, 1}, -1},
        {"below the grid", {0, -1.25, 1}, -1},
        // Scaled directions fall where their points on the plane do.
        {"a longer direction", {1, -1, 2}, Cell(3, 1)},
        {"behind the plane", {0, 0, -1}, -1},
        {"along the plane", {1, 0, 0}, -1},
        {"not a number", {std::nan(""), 0, 1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t cell = 99;
        const bool found = Cell_Of(grid, c.Direction, cell);
        EXPECT_EQ(found, c.Cell >= 0);
        if (found) {
            EXPECT_EQ(cell, static_cast<size_t>(c.Cell));
        }
    }
    // A crowded cell is found, but not answered.
    grid.Crowded[Cell(2, 2)] = 1;
    size_t cell;
    EXPECT_FALSE(Cell_Of(grid, {0, 0, 1}, cell));
}

// The face looks along the largest component, on its side (ties go to x, then y); on it the next
// two components over the largest give the point, and (point + 1.01) x 8 / 2.02 its column and
// row: -1 falls in column 0 (0.0396), 1 in column 7 (7.96), 0 on the edge of columns 3 and 4
// (1.01 x 8 / 2.02 = 4 exactly) in 4.
TEST(Cube_Cell, LooksAlongTheLargestComponentAndCutsItsFaceInEight) {
    Direction_Grid faces[6];
    Make_Cube_Faces(faces, 8, 1);
    for (Direction_Grid& face : faces) face.Crowded.assign(64, 0);
    const struct {
        const char* Name;
        Vector Seen;
        int Face, Column, Row;
    } cases[] = {
        // On face +x, a = y and b = z.
        {"along +x", {2, 0, 0}, 0, 4, 4},
        {"near +x", {2, 0.1, -0.1}, 0, 4, 3},  // 0.05: 4.198; -0.05: 3.802
        {"a corner of +x", {1, -1, 1}, 0, 0, 7},
        {"along -x", {-3, 1.5, -0.75}, 1, 5, 3},  // 0.5: 5.980; -0.25: 3.0099
        // x = y: the x face.
        {"tie of x and y", {1, 1, 0.3}, 0, 7, 5},  // 1: 7.96; 0.3: 5.188
        // On face +y, a = z and b = x.
        {"along +y", {0.5, 2, -1.5}, 2, 1, 4},  // -0.75: 1.0297; 0.25: 4.990
        // y = z: the y face, on its negative side.
        {"tie of y and z", {0, -1, 1}, 3, 7, 4},
        // On face -z, a = x and b = y.
        {"along -z", {0.25, -0.5, -1}, 5, 4, 2},  // 0.25: 4.990; -0.5: 2.0198
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Direction_Grid* face = nullptr;
        size_t cell = 999;
        ASSERT_TRUE(Cube_Cell(faces, c.Seen, face, cell));
        EXPECT_EQ(face - faces, c.Face);
        EXPECT_EQ(cell, static_cast<size_t>(c.Row * 8 + c.Column));
    }
    const Direction_Grid* face;
    size_t cell;
    EXPECT_FALSE(Cube_Cell(faces, {0, 0, 0}, face, cell));
    EXPECT_FALSE(Cube_Cell(faces, {HUGE_VAL, 0, 0}, face, cell));
}

// The ray from origin along direction meets the box at a depth of 0 or more.
bool Seen(const Vector& origin, const Vector& direction, const Bounding_Box& box) {
    double low = 0, high = HUGE_VAL;
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double lower[3] = {box.Lower.x, box.Lower.y, box.Lower.z};
    const double upper[3] = {box.Upper.x, box.Upper.y, box.Upper.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0) {
            if (o[axis] < lower[axis] || o[axis] > upper[axis]) return false;
            continue;
        }
        double t0 = (lower[axis] - o[axis]) / d[axis], t1 = (upper[axis] - o[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
    }
    return low <= high;
}

// The direction whose components on the grid are (u, v, 1): the basis's rows are orthonormal
// for the grids filled here, so it is the basis transposed times them.
Vector Direction_At(const Direction_Grid& grid, double u, double v) {
    const double abc[3] = {u, v, 1};
    Vector d{0, 0, 0};
    for (int row = 0; row < 3; ++row) {
        d.x += grid.Basis[row][0] * abc[row];
        d.y += grid.Basis[row][1] * abc[row];
        d.z += grid.Basis[row][2] * abc[row];
    }
    return d;
}

// Whether some ray through the cell, widened by spread cells on every side, meets the box: rays
// through a lattice of 13 x 13 points of the cell's span on the plane, its edges included.
bool Seen_Through(const Direction_Grid& grid, int column, int row, double spread,
                  const Vector& origin, const Bounding_Box& box) {
    const double u0 = grid.U0 + (column - spread) / grid.U_Scale;
    const double v0 = grid.V0 + (row - spread) / grid.V_Scale;
    const double du = (1 + 2 * spread) / grid.U_Scale / 12,
                 dv = (1 + 2 * spread) / grid.V_Scale / 12;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j)
            if (Seen(origin, Direction_At(grid, u0 + i * du, v0 + j * dv), box)) return true;
    return false;
}

// The rectangle the box's corners fall in on the grid's plane (every corner in front of it), in
// cells, as the fill must cover it; false when a corner lies on the plane or behind.
bool Corner_Cells(const Direction_Grid& grid, const Vector& origin, const Bounding_Box& box,
                  double& c0, double& c1, double& r0, double& r1) {
    c0 = r0 = HUGE_VAL;
    c1 = r1 = -HUGE_VAL;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector q{(corner & 1 ? box.Upper.x : box.Lower.x) - origin.x,
                       (corner & 2 ? box.Upper.y : box.Lower.y) - origin.y,
                       (corner & 4 ? box.Upper.z : box.Lower.z) - origin.z};
        double abc[3];
        for (int row = 0; row < 3; ++row)
            abc[row] =
                grid.Basis[row][0] * q.x + grid.Basis[row][1] * q.y + grid.Basis[row][2] * q.z;
        if (!(abc[2] > 0)) return false;
        const double u = (abc[0] / abc[2] - grid.U0) * grid.U_Scale;
        const double v = (abc[1] / abc[2] - grid.V0) * grid.V_Scale;
        c0 = std::min(c0, u), c1 = std::max(c1, u), r0 = std::min(r0, v), r1 = std::max(r1, v);
    }
    return true;
}

// The entry every item of these grids stands for (a fill leaves out only the one it is told).
Object an_entry;

// The rectangle, in cells, of a face (looking along axis, on the side of sign) over which the
// points of the box spread as the face sees them: a / c spans a_low / c_high to a_high / c_low
// when a keeps one sign, reaching to a_low / c_low (or without end, when some point lies on the
// face's plane or behind) when it does not, and likewise b; false when the box lies wholly
// behind the face.
bool Face_Cells(const Direction_Grid& grid, int axis, double sign, const Vector& origin,
                const Bounding_Box& box, double& c0, double& c1, double& r0, double& r1) {
    const double low[3] = {box.Lower.x - origin.x, box.Lower.y - origin.y, box.Lower.z - origin.z};
    const double high[3] = {box.Upper.x - origin.x, box.Upper.y - origin.y, box.Upper.z - origin.z};
    const double c_low = sign > 0 ? low[axis] : -high[axis];
    const double c_high = sign > 0 ? high[axis] : -low[axis];
    if (!(c_high > 0)) return false;
    auto span = [&](int along, double& from, double& to) {
        const double lower = low[along], upper = high[along];
        from = lower >= 0 ? lower / c_high : c_low > 0 ? lower / c_low : -HUGE_VAL;
        to = upper <= 0 ? upper / c_high : c_low > 0 ? upper / c_low : HUGE_VAL;
    };
    double u_low, u_high, v_low, v_high;
    span((axis + 1) % 3, u_low, u_high);
    span((axis + 2) % 3, v_low, v_high);
    c0 = (u_low - grid.U0) * grid.U_Scale, c1 = (u_high - grid.U0) * grid.U_Scale;
    r0 = (v_low - grid.V0) * grid.V_Scale, r1 = (v_high - grid.V0) * grid.V_Scale;
    return true;
}

std::vector<Grid_Item> Random_Items(Seeded& random, int count, const Vector& near) {
    std::vector<Grid_Item> items;
    for (int i = 0; i < count; ++i) {
        const Vector centre = Vector_Add(near, random.Point(-6, 6));
        Bounding_Box box;
        const Vector half = random.Point(0.05, 1.5);
        box.Lower = Vector_Sub(centre, half);
        box.Upper = Vector_Add(centre, half);
        items.push_back({box, i, i, &an_entry, {}});
    }
    return items;
}

// Checks a filled grid against the rays through its cells; face is the cube's face (axis 2 x face
// + 0 or 1 for the side), or -1 for the camera's grid.
void Expect_Fill(const Direction_Grid& grid, const Vector& origin,
                 const std::vector<Grid_Item>& items, int face, int& listed) {
    for (int row = 0; row < grid.Rows; ++row)
        for (int column = 0; column < grid.Columns; ++column) {
            SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
            const size_t cell = static_cast<size_t>(row * grid.Columns + column);
            ASSERT_EQ(grid.Crowded[cell], 0);
            const std::vector<int32_t> list(grid.Items.begin() + grid.Start[cell],
                                            grid.Items.begin() + grid.Start[cell + 1]);
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
            listed += static_cast<int>(list.size());
            for (const Grid_Item& item : items) {
                const bool in_list = std::count(list.begin(), list.end(), item.Code) == 1;
                if (Seen_Through(grid, column, row, 0, origin, item.Box)) {
                    EXPECT_TRUE(in_list) << "item " << item.Code << " is seen but not listed";
                }
                if (!in_list) continue;
                // Listed: the cell lies within a cell of the rectangle its points spread over
                // (on the camera's plane, that of its corners, unless a corner lies behind).
                double c0, c1, r0, r1;
                const bool spread = face >= 0
                                        ? Face_Cells(grid, face / 2, face % 2 == 0 ? 1 : -1, origin,
                                                     item.Box, c0, c1, r0, r1)
                                        : Corner_Cells(grid, origin, item.Box, c0, c1, r0, r1);
                if (face >= 0) {
                    EXPECT_TRUE(spread) << "item " << item.Code << " lies behind the face";
                }
                if (spread) {
                    EXPECT_TRUE(column + 1 >= c0 && column <= c1 + 1 && row + 1 >= r0 &&
                                row <= r1 + 1)
                        << "item " << item.Code << " is listed beyond where it spreads";
                }
            }
        }
}

TEST(Fill_Grid, ListsWhatTheRaysThroughEachCellMeetOnTheCamerasPlane) {
    Seeded random(37);
    int listed = 0;
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Direction_Grid grid = Plane_Grid();
        const Vector origin = random.Point(-1, 1);
        // In front of the camera mostly, a few straddling its plane or behind it.
        std::vector<Grid_Item> items =
            Random_Items(random, 12, Vector_Add(origin, Vector{0, 0, trial % 4 == 0 ? 2.0 : 9.0}));
        Fill_Grid(grid, origin, items, nullptr);
        Expect_Fill(grid, origin, items, -1, listed);
    }
    EXPECT_GT(listed, 300);
}

TEST(Fill_Grid, ListsWhatTheRaysThroughEachCellMeetOnACubesFaces) {
    Seeded random(41);
    int listed = 0;
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Vector light = random.Point(-3, 3);
        const std::vector<Grid_Item> items = Random_Items(random, 10, light);
        Direction_Grid faces[6];
        Make_Cube_Faces(faces, 8, 10);
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE("face " + std::to_string(face));
            Fill_Grid(faces[face], light, items, nullptr, face / 2, face % 2 == 0 ? 1 : -1);
            Expect_Fill(faces[face], light, items, face, listed);
        }
    }
    EXPECT_GT(listed, 300);
}

// The item to leave out (a light's own entry) is listed nowhere.
TEST(Fill_Grid, LeavesOutTheEntryItIsTold) {
    Seeded random(43);
    std::vector<Grid_Item> items = Random_Items(random, 6, {0, 0, 9});
    Object light;
    items[2].Entry = &light;
    Direction_Grid grid = Plane_Grid();
    Fill_Grid(grid, {0, 0, 0}, items, &light);
    EXPECT_EQ(std::count(grid.Items.begin(), grid.Items.end(), 2), 0);
    EXPECT_GT(grid.Items.size(), 0u);
}

// More than 48 boxes seen through one cell: it lists none of them (its rays go through the
// hierarchy), while a cell that sees fewer lists its own.
TEST(Fill_Grid, ACellSeenThroughByTooManyBoxesIsCrowded) {
    std::vector<Grid_Item> items;
    for (int i = 0; i < 49; ++i) {
        Bounding_Box box;
        box.Lower = {-0.5, -0.5, 5.0 + i};
        box.Upper = {-0.3, -0.3, 5.5 + i};
        items.push_back({box, i, i, &an_entry, {}});
    }
    Bounding_Box lone;
    lone.Lower = {0.6, 0.6, 4};
    lone.Upper = {0.7, 0.7, 4.5};
    items.push_back({lone, 49, 49, &an_entry, {}});
    Direction_Grid grid = Plane_Grid();
    Fill_Grid(grid, {0, 0, 0}, items, nullptr);
    size_t cell;
    // (-0.35, -0.35) on the plane lies in cell (1, 1) for every box of the crowd.
    EXPECT_FALSE(Cell_Of(grid, {-0.35, -0.35, 1}, cell));
    EXPECT_EQ(grid.Crowded[static_cast<size_t>(Cell(1, 1))], 1);
    EXPECT_EQ(grid.Start[Cell(1, 1) + 1] - grid.Start[Cell(1, 1)], 0);
    ASSERT_TRUE(Cell_Of(grid, {0.15, 0.15, 1}, cell));
    EXPECT_EQ(cell, static_cast<size_t>(Cell(2, 2)));
    const std::vector<int32_t> list(grid.Items.begin() + grid.Start[cell],
                                    grid.Items.begin() + grid.Start[cell + 1]);
    EXPECT_EQ(list, std::vector<int32_t>{49});
}

}  // namespace
