// The hierarchy builder: surface-area cuts over binned centres, median cuts below a depth.

#include "accel/hierarchy_build.h"

#include <algorithm>
#include <cmath>

namespace {

double Axis(const Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Builds the hierarchy over the items [begin, end) into node, splitting where the surface areas
// say a ray meets least.
class Hierarchy_Builder {
  public:
    using Item = Hierarchy_Item;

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
        // The bins of the three axes are filled in one pass over the items, each bin's box the
        // union of its items' in their order, as a pass per axis would make it.
        bool spreads[3];
        double lows[3], per_units[3];
        size_t all_counts[3][BINS] = {};
        Bounding_Box all_boxes[3][BINS];
        for (int axis = 0; axis < 3; ++axis) {
            const double low = Axis(centres.Lower, axis), high = Axis(centres.Upper, axis);
            spreads[axis] = high > low;
            lows[axis] = low;
            per_units[axis] = spreads[axis] ? BINS / (high - low) : 0;
            for (int bin = 0; bin < BINS; ++bin) all_boxes[axis][bin] = Empty_Box();
        }
        for (size_t i = begin; i < end; ++i) {
            const Item& item = items_[i];
            for (int axis = 0; axis < 3; ++axis) {
                if (!spreads[axis]) continue;
                const int bin = Bin_Of(Axis(item.Centre, axis), lows[axis], per_units[axis], BINS);
                ++all_counts[axis][bin];
                all_boxes[axis][bin] = Box_Union(all_boxes[axis][bin], item.Box);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!spreads[axis]) continue;
            const size_t(&counts)[BINS] = all_counts[axis];
            const Bounding_Box(&boxes)[BINS] = all_boxes[axis];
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

}  // namespace

void Build_Hierarchy(std::vector<Hierarchy_Item>& items, Acceleration& acceleration) {
    Hierarchy_Builder(items, acceleration).Build();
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
