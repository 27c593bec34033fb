// The grids' footprints and fills, and the grids of the camera and of the cubes.

#include "accel/grid_build.h"

#include <algorithm>
#include <cmath>

#include "trace/scene_model.h"

// The cells [column0, column1] x [row0, row1] holding the span [u_low, u_high] x [v_low, v_high]
// of a grid's plane, widened by Margin; None when no cell does.
Footprint Cells_Of_Span(const Direction_Grid& grid, double u_low, double u_high, double v_low,
                        double v_high, int32_t& column0, int32_t& column1, int32_t& row0,
                        int32_t& row1) {
    const double c0 = std::floor((u_low - grid.Margin - grid.U0) * grid.U_Scale);
    const double c1 = std::floor((u_high + grid.Margin - grid.U0) * grid.U_Scale);
    const double r0 = std::floor((v_low - grid.Margin - grid.V0) * grid.V_Scale);
    const double r1 = std::floor((v_high + grid.Margin - grid.V0) * grid.V_Scale);
    if (c1 < 0 || r1 < 0 || c0 >= grid.Columns || r0 >= grid.Rows) return Footprint::None;
    column0 = static_cast<int32_t>(std::max(c0, 0.0));
    column1 = static_cast<int32_t>(std::min(c1, grid.Columns - 1.0));
    row0 = static_cast<int32_t>(std::max(r0, 0.0));
    row1 = static_cast<int32_t>(std::min(r1, grid.Rows - 1.0));
    return Footprint::Part;
}

// The cells the box can be seen through from origin: [column0, column1] x [row0, row1].
Footprint Box_Footprint(const Direction_Grid& grid, const Vector& origin, const Bounding_Box& box,
                        int32_t& column0, int32_t& column1, int32_t& row0, int32_t& row1) {
    double u_low = HUGE_VAL, u_high = -HUGE_VAL, v_low = HUGE_VAL, v_high = -HUGE_VAL;
    bool any_in_front = false, all_in_front = true;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector q = {(corner & 1 ? box.Upper.x : box.Lower.x) - origin.x,
                          (corner & 2 ? box.Upper.y : box.Lower.y) - origin.y,
                          (corner & 4 ? box.Upper.z : box.Lower.z) - origin.z};
        double abc[3];
        for (int row = 0; row < 3; ++row)
            abc[row] =
                grid.Basis[row][0] * q.x + grid.Basis[row][1] * q.y + grid.Basis[row][2] * q.z;
        const double size = std::fabs(abc[0]) + std::fabs(abc[1]) + std::fabs(abc[2]);
        if (abc[2] > 0) any_in_front = true;
        if (!(abc[2] > 1e-6 * size)) {
            all_in_front = false;
            continue;
        }
        const double u = abc[0] / abc[2], v = abc[1] / abc[2];
        u_low = std::min(u_low, u), u_high = std::max(u_high, u);
        v_low = std::min(v_low, v), v_high = std::max(v_high, v);
    }
    if (!any_in_front) return Footprint::None;
    if (!all_in_front) return Footprint::Whole;
    return Cells_Of_Span(grid, u_low, u_high, v_low, v_high, column0, column1, row0, row1);
}

// The cells of a cube's face (along axis, on the side of sign) through which points of the box
// can be seen from origin. On the face a point's cell is that of (a / c, b / c), c being its
// component along the face's axis and sign and a and b the next two; only points with c > 0 are
// seen. Over a box the three vary each on its own, so a / c spans [a_low / c_high, ...] when
// a_low >= 0 and reaches down to a_low / c_low (or without end, when c_low <= 0) otherwise;
// likewise above and for b. This holds for boxes reaching behind the face's centre, which the
// corners' hull of Box_Footprint must take as covering the whole face.
Footprint Face_Footprint(const Direction_Grid& grid, int axis, double sign, const Bounding_Box& box,
                         const Vector& origin, int32_t& column0, int32_t& column1, int32_t& row0,
                         int32_t& row1) {
    const double low[3] = {box.Lower.x - origin.x, box.Lower.y - origin.y, box.Lower.z - origin.z};
    const double high[3] = {box.Upper.x - origin.x, box.Upper.y - origin.y, box.Upper.z - origin.z};
    const double c_low = sign > 0 ? low[axis] : -high[axis];
    const double c_high = sign > 0 ? high[axis] : -low[axis];
    if (!(c_high > 0)) return Footprint::None;
    auto span = [&](int along, double& from, double& to) {
        const double lower = low[along], upper = high[along];
        from = lower >= 0 ? lower / c_high : c_low > 0 ? lower / c_low : -HUGE_VAL;
        to = upper <= 0 ? upper / c_high : c_low > 0 ? upper / c_low : HUGE_VAL;
    };
    double u_low, u_high, v_low, v_high;
    span((axis + 1) % 3, u_low, u_high);
    span((axis + 2) % 3, v_low, v_high);
    return Cells_Of_Span(grid, u_low, u_high, v_low, v_high, column0, column1, row0, row1);
}

// Fills the grid's cells with the items (in list order) seen from origin, leaving out skip. A
// face of a cube (axis 0 to 2) takes Face_Footprint. Each item's footprint is worked out once.
void Fill_Grid(Direction_Grid& grid, const Vector& origin, const std::vector<Grid_Item>& items,
               const Frame_Entry* skip, int cube_axis, double cube_sign, double widen) {
    struct Seen {
        int32_t Code, Column0, Column1, Row0, Row1;
    };
    std::vector<Seen> seen;
    seen.reserve(items.size());
    for (const Grid_Item& item : items) {
        if (item.Entry == skip) continue;
        // A footprint of the whole grid leaves the cells given here, every one.
        Seen at{item.Code, 0, grid.Columns - 1, 0, grid.Rows - 1};
        const Bounding_Box box = widen != 0 ? Widened(item.Box, widen) : item.Box;
        const Footprint footprint =
            cube_axis >= 0
                ? Face_Footprint(grid, cube_axis, cube_sign, box, origin, at.Column0, at.Column1,
                                 at.Row0, at.Row1)
                : Box_Footprint(grid, origin, box, at.Column0, at.Column1, at.Row0, at.Row1);
        if (footprint != Footprint::None) seen.push_back(at);
    }
    const size_t columns = static_cast<size_t>(grid.Columns);
    auto each_cell = [columns](const Seen& at, auto&& visit) {
        for (int32_t r = at.Row0; r <= at.Row1; ++r)
            for (int32_t c = at.Column0; c <= at.Column1; ++c)
                visit(static_cast<size_t>(r) * columns + static_cast<size_t>(c));
    };
    const size_t cells = columns * static_cast<size_t>(grid.Rows);
    std::vector<int32_t> counts(cells, 0);
    for (const Seen& at : seen) each_cell(at, [&](size_t cell) { ++counts[cell]; });
    grid.Crowded.assign(cells, 0);
    grid.Start.assign(cells + 1, 0);
    for (size_t cell = 0; cell < cells; ++cell) {
        const bool crowded = counts[cell] > CROWDED_CELL;
        grid.Crowded[cell] = crowded;
        grid.Start[cell + 1] = grid.Start[cell] + (crowded ? 0 : counts[cell]);
    }
    grid.Items.assign(static_cast<size_t>(grid.Start[cells]), 0);
    std::vector<int32_t> next(grid.Start.begin(), grid.Start.end() - 1);
    for (const Seen& at : seen)
        each_cell(at, [&](size_t cell) {
            if (!grid.Crowded[cell]) grid.Items[static_cast<size_t>(next[cell]++)] = at.Code;
        });
}

namespace {

double Length_Of(const Vector& v) {
    return std::sqrt(Dot(v, v));
}

}  // namespace

size_t Crowded_Cells(const Direction_Grid& grid) {
    return static_cast<size_t>(std::count(grid.Crowded.begin(), grid.Crowded.end(), 1));
}

// The camera's grid: directions written as a Right + b Up + c Direction, cells of cell_pixels
// pixels square over the picture with a pixel and more to spare (antialiasing samples stray half a
// pixel, the reference line lies above the picture). False when the camera's vectors are too near
// one plane.
bool Make_Camera_Grid(const Frame& frame, double scale, int cell_pixels, Direction_Grid& grid) {
    const Viewpoint& view = frame.View_Point;
    const Vector& r = view.Right;
    const Vector& u = view.Up;
    const Vector& d = view.Direction;
    // The inverse of the matrix whose columns are Right, Up and Direction, by cofactors.
    const double determinant = Dot(r, Cross(u, d));
    const double lengths = Length_Of(r) + Length_Of(u) + Length_Of(d);
    if (!(std::fabs(determinant) > 1e-6 * lengths * lengths * lengths)) return false;
    const Vector rows[3] = {Cross(u, d), Cross(d, r), Cross(r, u)};
    double norm = 0;
    for (int row = 0; row < 3; ++row) {
        grid.Basis[row][0] = rows[row].x / determinant;
        grid.Basis[row][1] = rows[row].y / determinant;
        grid.Basis[row][2] = rows[row].z / determinant;
        norm += Dot(rows[row], rows[row]) / (determinant * determinant);
    }
    const double width = std::max<int>(frame.Screen_Width, 1);
    const double height = std::max<int>(frame.Screen_Height, 1);
    grid.U0 = (-2 - width / 2) / width;
    const double u1 = (width + 1 - width / 2) / width;
    grid.V0 = ((height - 1) - (height + 1) - height / 2) / height;
    const double v1 = ((height - 1) + 3 - height / 2) / height;
    grid.U_Scale = width / cell_pixels;
    grid.V_Scale = height / cell_pixels;
    grid.Columns = static_cast<int32_t>(std::ceil((u1 - grid.U0) * grid.U_Scale));
    grid.Rows = static_cast<int32_t>(std::ceil((v1 - grid.V0) * grid.V_Scale));
    if (grid.Columns > 4096 || grid.Rows > 4096) return false;
    // A turn of a direction moves its point on the plane by at most 2 |Basis| lengths.
    const double stretch = 2 * std::sqrt(norm) * lengths;
    grid.Margin = stretch * 1e-9 * scale;
    return grid.Margin < 0.01 / grid.U_Scale && grid.Margin < 0.01 / grid.V_Scale;
}

// The six faces of a cube (a light's, a sphere's): face 2k looks along +axis k, face 2k + 1 along
// -axis k; on a face, a and b are the next two axes and the point (a / c, b / c) lies in [-1, 1]
// for the face's own directions.
void Make_Cube_Faces(Direction_Grid (&faces)[6], int cells, double scale) {
    for (int face = 0; face < 6; ++face) {
        Direction_Grid& grid = faces[face];
        const int axis = face / 2;
        const double sign = face % 2 == 0 ? 1 : -1;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) grid.Basis[row][column] = 0;
        grid.Basis[0][(axis + 1) % 3] = 1;
        grid.Basis[1][(axis + 2) % 3] = 1;
        grid.Basis[2][axis] = sign;
        // The tracer's cell lookup counts on these four values to keep every point of
        // [-1, 1] x [-1, 1] inside the cells without testing it (see Cube_Cell).
        grid.U0 = grid.V0 = -1.01;
        grid.U_Scale = grid.V_Scale = cells / 2.02;
        grid.Columns = grid.Rows = cells;
        // On a face a turn moves the point by at most 3 times the angle.
        grid.Margin = 6e-9 * scale;
    }
}
