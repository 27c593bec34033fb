// The hierarchy builder: surface-area cuts over binned centres, median cuts below a depth.

#include "accel/hierarchy_build.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "accel/parallel_tasks.h"

namespace {

double Axis(const Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Writes a node as the depth-first build does, with its box and least list index from summary:
// a leaf (when leaf) of the codes of the items [begin, end), appended to the codes, or an inner
// node whose two children are appended to the nodes; returns the place of the first child.
template <class Nodes, class Boxes, class Codes>
size_t Write_Node(Nodes& nodes, Boxes& boxes, Codes& codes, size_t node,
                  const Node_Summary& summary, bool leaf, const std::vector<Hierarchy_Item>& items,
                  size_t begin, size_t end) {
    boxes[node] = summary.Box;
    nodes[node].Min_Index = summary.Min_Index;
    if (leaf) {
        nodes[node].First = static_cast<int32_t>(codes.size());
        nodes[node].Count = static_cast<int32_t>(end - begin);
        for (size_t i = begin; i < end; ++i) codes.push_back(items[i].Code);
        return 0;
    }
    const size_t first = nodes.size();
    nodes[node].First = static_cast<int32_t>(first);
    nodes[node].Count = 0;
    nodes.emplace_back();
    nodes.emplace_back();
    boxes.emplace_back();
    boxes.emplace_back();
    return first;
}

// Builds the hierarchy over the items [begin, end) into node, splitting where the surface areas
// say a ray meets least, into the nodes, their boxes and the leaf codes given.
template <class Nodes, class Boxes, class Codes>
class Hierarchy_Builder {
  public:
    using Item = Hierarchy_Item;

    Hierarchy_Builder(std::vector<Item>& items, Nodes& nodes, Boxes& boxes, Codes& codes)
        : items_(items), nodes_(nodes), boxes_(boxes), codes_(codes) {}

    // The subtree over [begin, end), whose root node (at depth) is already in the nodes: its
    // descendants follow the nodes there, depth first, and its leaves' codes the codes there.
    void Build(size_t node, size_t begin, size_t end, int depth) {
        Node_Summary summary;
        const size_t middle = Summarise(begin, end, depth, summary);
        const bool leaf = middle == begin;
        const size_t first =
            Write_Node(nodes_, boxes_, codes_, node, summary, leaf, items_, begin, end);
        if (leaf) return;
        Build(first, begin, middle, depth + 1);
        Build(first + 1, middle, end, depth + 1);
    }

    // The box and least list index of the items [begin, end) into node; for more than a leaf
    // holds, the items sorted into the two halves and the place between them returned, else
    // begin.
    size_t Summarise(size_t begin, size_t end, int depth, Node_Summary& node) {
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
        node.Box = box;
        node.Min_Index = min_index;
        if (end - begin <= LEAF_ITEMS) return begin;
        size_t middle = depth < BALANCED_DEPTH ? Cheapest_Split(begin, end, centres) : begin;
        if (middle == begin || middle == end) middle = Median_Split(begin, end, centres);
        return middle;
    }

  private:
    // Below this depth the halves are cut at the median, which keeps the hierarchy shallow (the
    // tracer's stacks hold 256 nodes) whatever the areas would choose.
    static constexpr int BALANCED_DEPTH = 96;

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
    Nodes& nodes_;
    Boxes& boxes_;
    Codes& codes_;
};

// The top of the hierarchy as the parallel build plans it: a node made here (a leaf, or an inner
// node with the plans of its two children), or a subtree that a task builds on its own.
struct Top_Node {
    size_t Begin = 0, End = 0;
    int Depth = 0;
    Node_Summary Summary;
    bool Leaf = false;
    size_t Left = 0, Right = 0;  // places in the plan, for an inner node
    int Task = -1;               // the subtree's task, or -1
};

// Room for a subtree's records mapped from the system on its own and handed back to it when let
// go: the subtrees are let go one by one as the hierarchy's own lists grow, so the two together
// need little more memory than the hierarchy alone (freed heap memory would stay the program's).
template <class T>
struct Mapped_Allocator {
    using value_type = T;
    Mapped_Allocator() = default;
    template <class U>
    Mapped_Allocator(const Mapped_Allocator<U>&) {}
    T* allocate(size_t count) {
        void* room = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(room);
    }
    void deallocate(T* room, size_t count) { munmap(room, count * sizeof(T)); }
    template <class U>
    bool operator==(const Mapped_Allocator<U>&) const {
        return true;
    }
};

// A subtree built apart, its root at 0, its descendants after it and its leaves' codes from 0.
struct Subtree {
    size_t Begin = 0, End = 0;
    int Depth = 0;
    std::vector<Box_Node, Mapped_Allocator<Box_Node>> Nodes;
    std::vector<Bounding_Box, Mapped_Allocator<Bounding_Box>> Boxes;
    std::vector<int32_t, Mapped_Allocator<int32_t>> Codes;
};

// Plans the node over [begin, end): nodes at depth task_depth become subtrees of their own.
template <class Builder>
size_t Plan(Builder& builder, std::vector<Top_Node>& plan, std::vector<Subtree>& tasks,
            size_t begin, size_t end, int depth, int task_depth) {
    const size_t at = plan.size();
    plan.emplace_back();
    plan[at].Begin = begin;
    plan[at].End = end;
    plan[at].Depth = depth;
    if (depth == task_depth) {
        plan[at].Task = static_cast<int>(tasks.size());
        tasks.emplace_back();
        tasks.back().Begin = begin;
        tasks.back().End = end;
        tasks.back().Depth = depth;
        return at;
    }
    Node_Summary summary;
    const size_t middle = builder.Summarise(begin, end, depth, summary);
    plan[at].Summary = summary;
    if (middle == begin) {
        plan[at].Leaf = true;
        return at;
    }
    const size_t left = Plan(builder, plan, tasks, begin, middle, depth + 1, task_depth);
    const size_t right = Plan(builder, plan, tasks, middle, end, depth + 1, task_depth);
    plan[at].Left = left;
    plan[at].Right = right;
    return at;
}

// Lays the planned node out at node as the depth-first build would have: its children's pair
// after the nodes made so far, then the left child's subtree, then the right's; a task's subtree
// is moved in with its places shifted to where it lands.
void Lay_Out(std::vector<Top_Node>& plan, size_t at, std::vector<Subtree>& tasks,
             const std::vector<Hierarchy_Item>& items, size_t node, Acceleration& acceleration) {
    std::vector<Box_Node>& nodes = acceleration.Nodes;
    std::vector<Bounding_Box>& boxes = acceleration.Node_Boxes;
    std::vector<int32_t>& codes = acceleration.Items;
    const Top_Node& top = plan[at];
    if (top.Task >= 0) {
        Subtree& subtree = tasks[static_cast<size_t>(top.Task)];
        const auto node_base = static_cast<int32_t>(nodes.size()) - 1;
        const auto code_base = static_cast<int32_t>(codes.size());
        auto shifted = [&](Box_Node moved) {
            moved.First += moved.Count > 0 ? code_base : node_base;
            return moved;
        };
        nodes[node] = shifted(subtree.Nodes[0]);
        for (size_t i = 1; i < subtree.Nodes.size(); ++i)
            nodes.push_back(shifted(subtree.Nodes[i]));
        boxes[node] = subtree.Boxes[0];
        boxes.insert(boxes.end(), subtree.Boxes.begin() + 1, subtree.Boxes.end());
        codes.insert(codes.end(), subtree.Codes.begin(), subtree.Codes.end());
        decltype(subtree.Nodes)().swap(subtree.Nodes);
        decltype(subtree.Boxes)().swap(subtree.Boxes);
        decltype(subtree.Codes)().swap(subtree.Codes);
        return;
    }
    const size_t first =
        Write_Node(nodes, boxes, codes, node, top.Summary, top.Leaf, items, top.Begin, top.End);
    if (top.Leaf) return;
    const size_t left = top.Left, right = top.Right;
    Lay_Out(plan, left, tasks, items, first, acceleration);
    Lay_Out(plan, right, tasks, items, first + 1, acceleration);
}

// Below this many items a hierarchy is built on one thread.
constexpr size_t PARALLEL_ITEMS = 4096;

}  // namespace

void Build_Hierarchy(std::vector<Hierarchy_Item>& items, Acceleration& acceleration, int threads) {
    if (items.empty()) return;
    // A leaf holds one item at least, so there are fewer than twice the items' nodes.
    acceleration.Nodes.reserve(items.size() * 2);
    acceleration.Node_Boxes.reserve(items.size() * 2);
    acceleration.Items.reserve(items.size());
    acceleration.Nodes.emplace_back();
    acceleration.Node_Boxes.emplace_back();
    Hierarchy_Builder builder(items, acceleration.Nodes, acceleration.Node_Boxes,
                              acceleration.Items);
    if (threads <= 1 || items.size() < PARALLEL_ITEMS) {
        builder.Build(0, 0, items.size(), 0);
        return;
    }
    // The top levels are cut here, into about four subtrees a thread; the subtrees, each over
    // items of its own, are built at once, then laid out where the depth-first build puts them.
    int task_depth = 0;
    while (task_depth < 8 && (1 << task_depth) < 4 * threads) ++task_depth;
    std::vector<Top_Node> plan;
    std::vector<Subtree> tasks;
    Plan(builder, plan, tasks, 0, items.size(), 0, task_depth);
    Run_Tasks(tasks.size(), threads, [&](size_t t) {
        Subtree& subtree = tasks[t];
        subtree.Nodes.reserve((subtree.End - subtree.Begin) * 2);
        subtree.Boxes.reserve((subtree.End - subtree.Begin) * 2);
        subtree.Codes.reserve(subtree.End - subtree.Begin);
        subtree.Nodes.emplace_back();
        subtree.Boxes.emplace_back();
        Hierarchy_Builder(items, subtree.Nodes, subtree.Boxes, subtree.Codes)
            .Build(0, subtree.Begin, subtree.End, subtree.Depth);
    });
    Lay_Out(plan, 0, tasks, items, 0, acceleration);
}

// Copies the children's boxes of every inner node side by side, for the tracer's two-lane test,
// and lets the nodes' own boxes go but the root's.
void Pair_Children(Acceleration& acceleration) {
    const std::vector<Box_Node>& nodes = acceleration.Nodes;
    std::vector<Bounding_Box>& boxes = acceleration.Node_Boxes;
    if (nodes.empty() || boxes.size() != nodes.size()) return;
    acceleration.Root_Box = boxes[0];
    acceleration.Children.assign(nodes.size() / 2, Child_Boxes{});
    for (size_t i = 1; i < nodes.size(); ++i)
        Set_Lane(acceleration.Children[(i - 1) / 2], static_cast<int>((i - 1) % 2), boxes[i]);
    std::vector<Bounding_Box>().swap(boxes);
}
