// The acceleration structure's boxes and hierarchy.
//
// Why no hit is ever pruned. A box here must hold every point, along a ray starting within
// Safe_Extent, at the depth an entry reports a hit (and, for the Bounded list, every point of
// its bounds a ray can meet or start in). Each primitive's box is worked out from its records and
// widened by a margin of 2e-6 s, s being the largest coordinate of any primitive box, the camera
// and 1, which serves rays starting within 4 s on every axis; a ray starting farther out widens
// every box it tests by a further 2e-7 (its reach + s), for the same argument with its reach.
// - A sphere's test fails when its half chord squared is below 0.001. Its rounding error is a few
//   units in the last place of the squared distance oc^2 between the origin and the centre, at
//   most about 1.4e-13 s^2 for |oc| <= sqrt(3) x 5 s. So a reported hit means the line passes
//   the centre closer than sqrt(r^2 + 1.4e-13 s^2), and the point at the reported depth lies
//   within r + 4e-7 s of it: inside the margin, with room for the box tests' own rounding (a few
//   units in the last place of coordinates below 5 s).
// - A plane's crossing at depth t is off the plane by a few units in the last place of the
//   origin's distance from it; an axis-aligned plane's box is a slab around it.
// - Inside tests have a slack of 0.001: a sphere's inside reaches sqrt(r^2 + 0.001) from its
//   centre, an axis-aligned plane's (0.001 - d) / n along its axis.
// - Kinds whose tests are approximate give their box as such (Box_Rules::Approximate): it is
//   widened by a hundredth of its size and 0.002 besides the margin, for the tolerances of their
//   own tests. Their insides are not bounded.
// Combining, as the kinds' own Bounds and Inside_Bounds do it: a union's hits and inside are the
// union of its members'; an intersection's hits are each member's hits inside all the others, its
// inside the meet of theirs; an object's hits are its shape's inside every clip, a composite's its
// children's inside every clip. Bounds never cut hits, so an entry whose hits have no finite box
// but whose every bound has one is only tested when the ray meets the meet of its bounds' boxes
// (at any depth, or starting inside).

#include "accel/acceleration_build.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "accel/acceleration.h"
#include "trace/scene_model.h"
#include "trace/shading.h"

namespace {

constexpr double RELATIVE_MARGIN = 2e-6;
constexpr double SAFE_FACTOR = 4;
constexpr double OTHER_KIND_SHARE = 0.01;
constexpr double OTHER_KIND_MARGIN = 0.002;
constexpr int LEAF_ITEMS = 3;

double& Axis(Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
double Axis(const Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The rules the structure's boxes are made by: every primitive's box widened by the margin, and
// the box of a kind whose tests are approximate by a hundredth of its size and 0.002 besides. The
// first pass (margin 0) only learns the scale, the largest finite coordinate of any primitive's
// own box.
class Box_Maker : public Box_Rules {
  public:
    explicit Box_Maker(double margin) : margin_(margin) {}
    double Scale() const { return scale_; }

    Bounding_Box Exact(const Bounding_Box& box) override {
        Note(box);
        return Widened(box, margin_);
    }
    Bounding_Box Approximate(const Bounding_Box& box) override {
        if (!Is_Finite(box)) return Everything_Box();
        Note(box);
        const double size = std::max(
            {box.Upper.x - box.Lower.x, box.Upper.y - box.Lower.y, box.Upper.z - box.Lower.z});
        return Widened(box, OTHER_KIND_SHARE * size + OTHER_KIND_MARGIN + margin_);
    }

    // What a ray must meet, or start in, to pass every bound of the entry.
    Bounding_Box Reach(const Frame_Entry* entry) {
        Bounding_Box box = Everything_Box();
        for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next)
            box =
                Box_Intersection(box, Box_Union(Bounds(bound, *this), Inside_Bounds(bound, *this)));
        return box;
    }

  private:
    void Noted(double coordinate) {
        if (std::isfinite(coordinate)) scale_ = std::max(scale_, std::fabs(coordinate));
    }
    void Note(const Bounding_Box& box) {
        Noted(box.Lower.x), Noted(box.Lower.y), Noted(box.Lower.z);
        Noted(box.Upper.x), Noted(box.Upper.y), Noted(box.Upper.z);
    }
    const double margin_;
    double scale_ = 0;
};

// Builds the hierarchy over the items [begin, end) into node, splitting where the surface areas
// say a ray meets least.
class Hierarchy_Builder {
  public:
    struct Item {
        Bounding_Box Box;
        Vector Centre;
        int32_t Code;  // as in Acceleration::Items
        int32_t Index;
    };

    Hierarchy_Builder(std::vector<Item>& items, Acceleration& acceleration)
        : items_(items), acceleration_(acceleration) {}

    void Build() {
        if (items_.empty()) return;
        acceleration_.Nodes.reserve(items_.size() * 2);
        acceleration_.Nodes.emplace_back();
        Build(0, 0, items_.size(), 0);
    }

  private:
    // Below this depth the halves are cut at the median, which keeps the hierarchy shallow (the
    // tracer's stacks hold 256 nodes) whatever the areas would choose.
    static constexpr int BALANCED_DEPTH = 96;

    void Build(size_t node, size_t begin, size_t end, int depth) {
        Bounding_Box box = items_[begin].Box, centres;
        centres.Lower = centres.Upper = items_[begin].Centre;
        int32_t min_index = items_[begin].Index;
        for (size_t i = begin + 1; i < end; ++i) {
            box = Box_Union(box, items_[i].Box);
            Bounding_Box point;
            point.Lower = point.Upper = items_[i].Centre;
            centres = Box_Union(centres, point);
            min_index = std::min(min_index, items_[i].Index);
        }
        acceleration_.Nodes[node].Box = box;
        acceleration_.Nodes[node].Min_Index = min_index;
        if (end - begin <= LEAF_ITEMS) {
            acceleration_.Nodes[node].First = static_cast<int32_t>(acceleration_.Items.size());
            acceleration_.Nodes[node].Count = static_cast<int32_t>(end - begin);
            for (size_t i = begin; i < end; ++i) acceleration_.Items.push_back(items_[i].Code);
            return;
        }
        size_t middle = depth < BALANCED_DEPTH ? Cheapest_Split(begin, end, centres) : begin;
        if (middle == begin || middle == end) middle = Median_Split(begin, end, centres);
        const size_t first = acceleration_.Nodes.size();
        acceleration_.Nodes[node].First = static_cast<int32_t>(first);
        acceleration_.Nodes[node].Count = 0;
        acceleration_.Nodes.emplace_back();
        acceleration_.Nodes.emplace_back();
        Build(first, begin, middle, depth + 1);
        Build(first + 1, middle, end, depth + 1);
    }

    static double Area(const Bounding_Box& box) {
        const Vector size = Vector_Sub(box.Upper, box.Lower);
        return size.x * size.y + size.y * size.z + size.z * size.x;
    }

    // Sorts the items so that [begin, middle) and [middle, end) are the halves, at the median of
    // the centres along the axis where they spread most; returns middle.
    size_t Median_Split(size_t begin, size_t end, const Bounding_Box& centres) {
        const Vector spread = Vector_Sub(centres.Upper, centres.Lower);
        const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0
                         : spread.y >= spread.z                       ? 1
                                                                      : 2;
        const size_t middle = begin + (end - begin) / 2;
        std::nth_element(items_.begin() + static_cast<std::ptrdiff_t>(begin),
                         items_.begin() + static_cast<std::ptrdiff_t>(middle),
                         items_.begin() + static_cast<std::ptrdiff_t>(end),
                         [axis](const Item& a, const Item& b) {
                             return Axis(a.Centre, axis) < Axis(b.Centre, axis);
                         });
        return middle;
    }

    // The split of the centres, among the borders of 16 equal bins along each axis, whose halves'
    // surface areas times their counts add up least (a ray meets a box about in proportion to its
    // area); the items are sorted into the halves and middle returned, or begin when the
    // centres do not spread.
    size_t Cheapest_Split(size_t begin, size_t end, const Bounding_Box& centres) {
        constexpr int BINS = 16;
        int best_axis = -1, best_border = 0;
        double best_cost = HUGE_VAL;
        for (int axis = 0; axis < 3; ++axis) {
            const double low = Axis(centres.Lower, axis), high = Axis(centres.Upper, axis);
            if (!(high > low)) continue;
            const double per_unit = BINS / (high - low);
            size_t counts[BINS] = {};
            Bounding_Box boxes[BINS];
            for (int bin = 0; bin < BINS; ++bin) boxes[bin] = Empty_Box();
            for (size_t i = begin; i < end; ++i) {
                const int bin = Bin_Of(Axis(items_[i].Centre, axis), low, per_unit, BINS);
                ++counts[bin];
                boxes[bin] = Box_Union(boxes[bin], items_[i].Box);
            }
            double below_area[BINS];
            size_t below_count[BINS];
            Bounding_Box below = Empty_Box();
            size_t count = 0;
            for (int bin = 0; bin < BINS; ++bin) {
                below = Box_Union(below, boxes[bin]);
                count += counts[bin];
                below_area[bin] = count > 0 ? Area(below) : 0;
                below_count[bin] = count;
            }
            Bounding_Box above = Empty_Box();
            count = 0;
            for (int border = BINS - 1; border >= 1; --border) {
                above = Box_Union(above, boxes[border]);
                count += counts[border];
                const size_t under = below_count[border - 1];
                if (count == 0 || under == 0) continue;
                const double cost = below_area[border - 1] * static_cast<double>(under) +
                                    Area(above) * static_cast<double>(count);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = axis;
                    best_border = border;
                }
            }
        }
        if (best_axis < 0) return begin;
        const double low = Axis(centres.Lower, best_axis), high = Axis(centres.Upper, best_axis);
        const double per_unit = BINS / (high - low);
        const auto middle = std::partition(
            items_.begin() + static_cast<std::ptrdiff_t>(begin),
            items_.begin() + static_cast<std::ptrdiff_t>(end), [&](const Item& item) {
                return Bin_Of(Axis(item.Centre, best_axis), low, per_unit, BINS) < best_border;
            });
        return static_cast<size_t>(middle - items_.begin());
    }

    static int Bin_Of(double coordinate, double low, double per_unit, int bins) {
        const int bin = static_cast<int>((coordinate - low) * per_unit);
        return bin < 0 ? 0 : bin >= bins ? bins - 1 : bin;
    }

    std::vector<Item>& items_;
    Acceleration& acceleration_;
};

// The grids. A hit at depth t along a ray from the grid's point q0 lies in its entry's box; seen
// from q0 it lies in the direction of the ray, up to the rounding of q0 + t d, which turns it by
// at most 1.1e-13 |q| / |q - q0| (|q - q0| is at least 0.001, the least depth). A shadow ray
// starts at the lit point and runs to the light, so its hits seen from the light lie along the
// direction of the point up to 4.4e-13 times the ray's length more. A box's footprint on the
// camera grid's plane is the hull of its corners' (all in front, or it covers every cell), on a
// cube's face the span of its points' directions (Face_Footprint); either is widened by Margin,
// which holds these turns (scaled by the most a direction's turn can move its point on the plane)
// for boxes and rays within the reach the tracer checks.
constexpr int CAMERA_CELL_PIXELS = 8;
constexpr int32_t CROWDED_CELL = 48;
constexpr size_t MOST_LIGHT_GRIDS = 32;
constexpr double GRID_TOLERANCE = 1e-6;  // times the scale: the widening a grid's boxes allow
constexpr double GRID_REACH = 1000;      // times the scale: the longest shadow ray a cube serves
// Times the scale: how far out on every axis a shadow ray may start to use its light's cube.
// Beyond the safe extent a ray's hits need the far widening FAR_WIDENING (reach + scale) besides
// the boxes' margins, as the hierarchy's boxes are widened for it: the cubes' boxes hold that
// widening at this reach on top of the grids' tolerance, of which a stretched direction takes no
// more than within the safe extent (Far_Shadow_Stretch is worked out at this reach). Which cell
// the hits are seen in from the light depends on the ray's length, which Grid_Reach bounds as
// before, and on the rounding of origin - light, which adds at most 1.1e-16 (|origin| + |light|)
// / 0.002 to the turn (no hit counts on a ray shorter than 0.002): at this reach a few hundredths
// of what Margin holds.
constexpr double CUBE_EXTENT = 64;

struct Grid_Item {
    Bounding_Box Box;
    int32_t Code;
    const Frame_Entry* Entry;
};

enum class Footprint { None, Whole, Part };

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
               const Frame_Entry* skip, int cube_axis = -1, double cube_sign = 1) {
    struct Seen {
        int32_t Code, Column0, Column1, Row0, Row1;
    };
    std::vector<Seen> seen;
    seen.reserve(items.size());
    for (const Grid_Item& item : items) {
        if (item.Entry == skip) continue;
        // A footprint of the whole grid leaves the cells given here, every one.
        Seen at{item.Code, 0, grid.Columns - 1, 0, grid.Rows - 1};
        const Footprint footprint =
            cube_axis >= 0
                ? Face_Footprint(grid, cube_axis, cube_sign, item.Box, origin, at.Column0,
                                 at.Column1, at.Row0, at.Row1)
                : Box_Footprint(grid, origin, item.Box, at.Column0, at.Column1, at.Row0, at.Row1);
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

double Length_Of(const Vector& v) {
    return std::sqrt(Dot(v, v));
}

// The camera's grid: directions written as a Right + b Up + c Direction, cells of 8 x 8 pixels
// over the picture with a pixel and more to spare (antialiasing samples stray half a pixel, the
// reference line lies above the picture). False when the camera's vectors are too near one plane.
bool Make_Camera_Grid(const Frame& frame, double scale, Direction_Grid& grid) {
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
    grid.U_Scale = width / CAMERA_CELL_PIXELS;
    grid.V_Scale = height / CAMERA_CELL_PIXELS;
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

// The cubes of the rays leaving flat spheres, for every flat sphere some ray may leave. A cube
// lists, for each cell, the items whose boxes less the source box (widened by tolerance for the
// rounding of the subtractions, a few units in the last place of numbers within the safe
// extent) can be seen from the point 0 through the cell: the sphere itself and any box
// overlapping the source's are seen through every cell. Filling a cube's faces for one item
// costs about what a few reflected rays save, so the cubes are made only while their number
// times the items' stays within a share of the picture's pixels (and a small scene's cubes
// always).
constexpr size_t PIXELS_PER_SPHERE_CUBE_PAIR = 64;
constexpr size_t LEAST_SPHERE_CUBE_PAIRS = 1024;
constexpr int SPHERE_CUBE_CELLS = 8;

void Make_Sphere_Cubes(Acceleration& acceleration, const std::vector<Grid_Item>& items,
                       double tolerance, size_t pixels) {
    const double safe = acceleration.Safe_Extent;
    auto within_safe = [safe](const Bounding_Box& box) {
        return box.Lower.x >= -safe && box.Lower.y >= -safe && box.Lower.z >= -safe &&
               box.Upper.x <= safe && box.Upper.y <= safe && box.Upper.z <= safe;
    };
    std::vector<size_t> sources;
    for (size_t i = 0; i < items.size(); ++i) {
        const int32_t code = items[i].Code;
        if (code < 0) continue;
        const Flat_Sphere& sphere = acceleration.Spheres[static_cast<size_t>(code)];
        if (Describe_Surface(sphere.Shape, sphere.Owner).May_Leave_Rays &&
            within_safe(Widened(items[i].Box, 2 * REFLECTION_OFFSET)))
            sources.push_back(i);
    }
    // (A hit names its cube in 16 bits.)
    const size_t most_pairs =
        std::max(LEAST_SPHERE_CUBE_PAIRS, pixels / PIXELS_PER_SPHERE_CUBE_PAIR);
    if (sources.empty() || sources.size() >= INT16_MAX ||
        sources.size() * items.size() > most_pairs)
        return;
    acceleration.Sphere_Cubes.resize(sources.size());
    std::vector<Grid_Item> seen(items);
    for (size_t k = 0; k < sources.size(); ++k) {
        Sphere_Cube& cube = acceleration.Sphere_Cubes[k];
        const Grid_Item& source = items[sources[k]];
        // The ray leaves a point of the sphere's box, a mirror ray REFLECTION_OFFSET further out.
        cube.Source = Widened(source.Box, 2 * REFLECTION_OFFSET);
        for (size_t i = 0; i < items.size(); ++i) {
            seen[i].Box.Lower = Vector_Sub(items[i].Box.Lower, cube.Source.Upper);
            seen[i].Box.Upper = Vector_Sub(items[i].Box.Upper, cube.Source.Lower);
            seen[i].Box = Widened(seen[i].Box, tolerance);
        }
        Make_Cube_Faces(cube.Faces, SPHERE_CUBE_CELLS, acceleration.Scale);
        for (int face = 0; face < 6; ++face)
            Fill_Grid(cube.Faces[face], Vector{0, 0, 0}, seen, nullptr, face / 2,
                      face % 2 == 0 ? 1 : -1);
        acceleration.Spheres[static_cast<size_t>(source.Code)].Leaving_Cube =
            static_cast<int16_t>(k + 1);
    }
}

// Moves every record to its place (a permutation: place[i] is where record i goes), in place, so
// that no second copy of a large scene's records is ever held.
template <typename Record>
void Move_To_Places(std::vector<Record>& records, std::vector<int32_t> place) {
    for (size_t i = 0; i < records.size(); ++i) {
        while (place[i] != static_cast<int32_t>(i)) {
            const size_t target = static_cast<size_t>(place[i]);
            std::swap(records[i], records[target]);
            std::swap(place[i], place[target]);
        }
    }
}

// Stores the flat spheres and the boxed entries in the order the leaves list them, and renumbers
// the leaves' and the grids' items to match: neighbouring leaves then hold neighbouring records,
// so a ray through a large scene meets fewer cache lines. Every sphere and every boxed entry is
// in exactly one leaf; the order of the list, which decides ties, is their Index and stays.
void Store_In_Leaf_Order(Acceleration& acceleration, std::vector<Grid_Item>& grid_items) {
    std::vector<int32_t> sphere_place(acceleration.Spheres.size(), -1);
    std::vector<int32_t> boxed_place(acceleration.Boxed.size(), -1);
    size_t spheres = 0, boxed = 0;
    for (const int32_t code : acceleration.Items) {
        if (code >= 0)
            sphere_place[static_cast<size_t>(code)] = static_cast<int32_t>(spheres++);
        else
            boxed_place[static_cast<size_t>(-1 - code)] = static_cast<int32_t>(boxed++);
    }
    if (spheres != acceleration.Spheres.size() || boxed != acceleration.Boxed.size())
        return;  // (never: then the records keep the list's order)
    auto renumber = [&](int32_t code) {
        return code >= 0 ? sphere_place[static_cast<size_t>(code)]
                         : -1 - boxed_place[static_cast<size_t>(-1 - code)];
    };
    for (int32_t& code : acceleration.Items) code = renumber(code);
    for (Grid_Item& item : grid_items) item.Code = renumber(item.Code);
    Move_To_Places(acceleration.Spheres, std::move(sphere_place));
    Move_To_Places(acceleration.Boxed, std::move(boxed_place));
}

// Copies the children's boxes of every inner node side by side, for the tracer's two-lane test.
void Pair_Children(Acceleration& acceleration) {
    const std::vector<Box_Node>& nodes = acceleration.Nodes;
    acceleration.Children.assign(nodes.size(), Child_Boxes{});
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].Count > 0) continue;
        Child_Boxes& pair = acceleration.Children[i];
        for (int lane = 0; lane < 2; ++lane) {
            const Bounding_Box& box = nodes[static_cast<size_t>(nodes[i].First + lane)].Box;
            for (int axis = 0; axis < 3; ++axis) {
                pair.Lower[axis][lane] = Axis(box.Lower, axis);
                pair.Upper[axis][lane] = Axis(box.Upper, axis);
            }
        }
    }
}

// Sorts every entry into its list, with the boxes the maker gives.
void Sort_Entries(const Frame& frame, Box_Maker& maker, Acceleration& acceleration,
                  std::vector<Hierarchy_Builder::Item>& items) {
    const Vector origin = frame.View_Point.Location;
    int32_t index = 0;
    for (const Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next, ++index) {
        Flat_Numbers numbers;
        if (Flat_Form(entry, numbers)) {
            const Shape* shape = numbers.Shape;
            const Surface_Facts facts = Describe_Surface(shape, shape->Parent);
            if (numbers.Form == Flat_Numbers::SPHERE) {
                Flat_Sphere flat;
                flat.Center = numbers.Centre;
                flat.Radius_Squared = numbers.Radius_Squared;
                flat.Primary_Offset = Vector_Sub(numbers.Centre, origin);
                flat.Primary_Offset_Squared = Dot(flat.Primary_Offset, flat.Primary_Offset);
                flat.Primary_Inside = numbers.Radius_Squared > flat.Primary_Offset_Squared;
                flat.Index = index;
                flat.Shape = shape;
                flat.Owner = shape->Parent;
                flat.Entry = entry;
                flat.Inverse_Radius = numbers.Inverse_Radius;
                flat.Plain_Layer = facts.Plain_Layer;
                flat.Stops_Light = facts.Stops_Light;
                const Bounding_Box box = Bounds(shape, maker);
                items.push_back({box, numbers.Centre,
                                 static_cast<int32_t>(acceleration.Spheres.size()), index});
                acceleration.Spheres.push_back(flat);
            } else {
                Flat_Plane flat;
                flat.Normal = numbers.Normal;
                flat.Distance = numbers.Distance;
                flat.Primary_Numerator = -(Dot(numbers.Normal, origin) + numbers.Distance);
                flat.Index = index;
                flat.Shape = shape;
                flat.Owner = shape->Parent;
                flat.Entry = entry;
                flat.Plain_Layer = facts.Plain_Layer;
                flat.Stops_Light = facts.Stops_Light;
                acceleration.Planes.push_back(flat);
            }
            continue;
        }
        Boxed_Entry boxed;
        boxed.Entry = entry;
        boxed.Index = index;
        boxed.Box = Bounds(entry, maker);
        if (Is_Finite(boxed.Box) && !Is_Empty(boxed.Box)) {
            const Vector centre = Vector_Scale(Vector_Add(boxed.Box.Lower, boxed.Box.Upper), 0.5);
            items.push_back(
                {boxed.Box, centre, -1 - static_cast<int32_t>(acceleration.Boxed.size()), index});
            acceleration.Boxed.push_back(boxed);
            continue;
        }
        boxed.Box = maker.Reach(entry);
        if (Is_Finite(boxed.Box) && !Is_Empty(boxed.Box))
            acceleration.Bounded.push_back(boxed);
        else
            acceleration.Always.push_back(boxed);
    }
}

}  // namespace

void Prepare_Acceleration(Frame& frame) {
    frame.Query = nullptr;
    if (frame.Objects == nullptr) return;

    // The first pass learns the scale every margin is taken from.
    Box_Maker scout(0);
    try {
        Acceleration unused;
        std::vector<Hierarchy_Builder::Item> items;
        Sort_Entries(frame, scout, unused, items);
    } catch (const std::bad_alloc&) {
        return;
    }
    const Vector& camera = frame.View_Point.Location;
    const double scale = std::max(
        {1.0, scout.Scale(), std::fabs(camera.x), std::fabs(camera.y), std::fabs(camera.z)});

    // Without the memory for it the render tests every object, as it would with the option off.
    try {
        auto query = std::make_unique<Accelerated_Query>();
        Acceleration* const acceleration = &query->Structure;
        acceleration->Safe_Extent = SAFE_FACTOR * scale;
        acceleration->Scale = scale;
        Box_Maker maker(RELATIVE_MARGIN * scale);
        std::vector<Hierarchy_Builder::Item> items;
        Sort_Entries(frame, maker, *acceleration, items);
        const double tolerance = GRID_TOLERANCE * scale;
        acceleration->Cube_Extent = CUBE_EXTENT * scale;
        const double cube_tolerance =
            tolerance + FAR_WIDENING * (acceleration->Cube_Extent + scale);
        std::vector<Grid_Item> grid_items, cube_items;
        grid_items.reserve(items.size());
        cube_items.reserve(items.size());
        for (const auto& item : items) {
            const Frame_Entry* entry =
                item.Code >= 0 ? acceleration->Spheres[static_cast<size_t>(item.Code)].Entry
                               : acceleration->Boxed[static_cast<size_t>(-1 - item.Code)].Entry;
            grid_items.push_back({Widened(item.Box, tolerance), item.Code, entry});
            cube_items.push_back({Widened(item.Box, cube_tolerance), item.Code, entry});
        }
        Hierarchy_Builder(items, *acceleration).Build();
        Pair_Children(*acceleration);
        Store_In_Leaf_Order(*acceleration, grid_items);
        for (size_t i = 0; i < cube_items.size(); ++i) cube_items[i].Code = grid_items[i].Code;
        Opacity& opaque = acceleration->Opaque_Hierarchy;
        opaque.Flat = opaque.Textured = acceleration->Boxed.empty();
        for (const Flat_Sphere& sphere : acceleration->Spheres) {
            opaque.Flat = opaque.Flat && sphere.Stops_Light.Flat;
            opaque.Textured = opaque.Textured && sphere.Stops_Light.Textured;
        }
        acceleration->Grid_Tolerance = tolerance;
        acceleration->Grid_Reach = GRID_REACH * scale;
        // The stretch of a direction whose widening (as the tracer works it out, for the
        // distances from an origin within reach) stays within the tolerance, with room for the
        // rounding of the division.
        auto stretch_for = [&](double reach) {
            const double distances = 1.75 * (reach + scale);
            return 0.99 * tolerance / (4 * distances + 40 * distances * distances);
        };
        const Vector& camera = frame.View_Point.Location;
        acceleration->Camera_Stretch =
            stretch_for(std::max({std::fabs(camera.x), std::fabs(camera.y), std::fabs(camera.z)}));
        acceleration->Shadow_Stretch = stretch_for(acceleration->Safe_Extent);
        acceleration->Far_Shadow_Stretch = stretch_for(acceleration->Cube_Extent);
        if (!grid_items.empty()) {
            acceleration->Camera = frame.View_Point.Location;
            if (Make_Camera_Grid(frame, scale, acceleration->Camera_Grid)) {
                Fill_Grid(acceleration->Camera_Grid, acceleration->Camera, grid_items, nullptr);
                acceleration->Has_Camera_Grid = true;
            }
            const int cells = static_cast<int>(std::min(
                256.0, std::max(16.0, 4 * std::sqrt(static_cast<double>(grid_items.size())))));
            for (const Object* light = frame.Light_Sources;
                 light != nullptr && acceleration->Lights.size() < MOST_LIGHT_GRIDS;
                 light = light->Next_Light) {
                // The cube's cell lookup counts on a finite position (see Light_Cell).
                const Vector& position = light->Light_Position;
                if (!std::isfinite(position.x) || !std::isfinite(position.y) ||
                    !std::isfinite(position.z))
                    continue;
                acceleration->Lights.emplace_back();
                Light_Grid& grid = acceleration->Lights.back();
                grid.Light = light;
                grid.Position = light->Light_Position;
                Make_Cube_Faces(grid.Faces, cells, scale);
                for (int face = 0; face < 6; ++face)
                    Fill_Grid(grid.Faces[face], grid.Position, cube_items, light, face / 2,
                              face % 2 == 0 ? 1 : -1);
            }
        }
        Make_Sphere_Cubes(*acceleration, grid_items, tolerance,
                          static_cast<size_t>(std::max<int>(frame.Screen_Width, 0)) *
                              static_cast<size_t>(std::max<int>(frame.Screen_Height, 0)));
        if (!frame.Records->Adopt(query.get())) return;
        frame.Query = query.release();
    } catch (const std::bad_alloc&) {
    }
}
