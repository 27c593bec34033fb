// The hierarchy of boxes: what the builder makes of seeded sets of items (every item in one leaf
// of at most three, each node's box the union of what is below it, the least list index below
// it, the children's boxes side by side), and the walks through a hierarchy made by hand: the
// nearest hit taken nearest box first, boxes entered beyond the hit left alone, a tie at equal
// depths going to the entry earlier in the list, and a shadow ray's walk stopping at the first
// entry in list order that surely blocks the light.

#include "accel/hierarchy_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tests/trace/scene_test_support.h"
#include "trace/scene_query.h"
#include "trace/shading.h"

namespace {

using namespace scene_test;

// Every item below the node, by its code.
void Codes_Below(const Acceleration& acceleration, size_t node, std::vector<int32_t>& codes) {
    const Box_Node& at = acceleration.Nodes[node];
    if (at.Count > 0) {
        for (int32_t i = at.First; i < at.First + at.Count; ++i)
            codes.push_back(acceleration.Items[static_cast<size_t>(i)]);
        return;
    }
    Codes_Below(acceleration, static_cast<size_t>(at.First), codes);
    Codes_Below(acceleration, static_cast<size_t>(at.First) + 1, codes);
}

// A node's box as the tracer has it once the children are paired: the root's own, any other's in
// its lane of its pair.
Bounding_Box Node_Box(const Acceleration& acceleration, size_t node) {
    if (node == 0) return acceleration.Root_Box;
    const Child_Boxes& pair = acceleration.Children[(node - 1) / 2];
    const size_t lane = (node - 1) % 2;
    Bounding_Box box;
    box.Lower = {pair.Lower[0][lane], pair.Lower[1][lane], pair.Lower[2][lane]};
    box.Upper = {pair.Upper[0][lane], pair.Upper[1][lane], pair.Upper[2][lane]};
    return box;
}

bool Same_Box(const Bounding_Box& a, const Bounding_Box& b) {
    return a.Lower.x == b.Lower.x && a.Lower.y == b.Lower.y && a.Lower.z == b.Lower.z &&
           a.Upper.x == b.Upper.x && a.Upper.y == b.Upper.y && a.Upper.z == b.Upper.z;
}

TEST(Build_Hierarchy, PutsEveryItemInOneSmallLeafUnderBoxesThatHoldIt) {
    Seeded random(31);
    for (const size_t count : {1u, 2u, 3u, 4u, 17u, 200u}) {
        SCOPED_TRACE(count);
        std::vector<Hierarchy_Item> items;
        for (size_t i = 0; i < count; ++i) {
            const Vector centre = random.Point(-50, 50);
            const double reach = random.Uniform(0.1, 4);
            // Codes name the items; list indices run the other way.
            items.push_back({Box_Around(centre, reach), static_cast<int32_t>(i),
                             static_cast<int32_t>(count - i), nullptr, centre});
        }
        const std::vector<Hierarchy_Item> given = items;
        Acceleration acceleration;
        Build_Hierarchy(items, acceleration);
        ASSERT_EQ(acceleration.Node_Boxes.size(), acceleration.Nodes.size());
        Pair_Children(acceleration);
        ASSERT_FALSE(acceleration.Nodes.empty());
        // One pair of boxes for each pair of children, and nothing kept twice.
        ASSERT_EQ(acceleration.Nodes.size() % 2, 1u);
        EXPECT_EQ(acceleration.Children.size(), acceleration.Nodes.size() / 2);
        EXPECT_TRUE(acceleration.Node_Boxes.empty());

        std::vector<int32_t> codes;
        Codes_Below(acceleration, 0, codes);
        std::sort(codes.begin(), codes.end());
        ASSERT_EQ(codes.size(), count);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(codes[i], static_cast<int32_t>(i));

        for (size_t n = 0; n < acceleration.Nodes.size(); ++n) {
            const Box_Node& node = acceleration.Nodes[n];
            EXPECT_LE(node.Count, LEAF_ITEMS);
            std::vector<int32_t> below;
            Codes_Below(acceleration, n, below);
            Bounding_Box box = Empty_Box();
            int32_t least = INT32_MAX;
            for (int32_t code : below) {
                box = Box_Union(box, given[static_cast<size_t>(code)].Box);
                least = std::min(least, given[static_cast<size_t>(code)].Index);
            }
            // The root's box is the union itself; the others are the union's sides rounded
            // outward to the nearest floats.
            const Bounding_Box held = Node_Box(acceleration, n);
            if (n == 0) {
                EXPECT_TRUE(Same_Box(held, box));
            } else {
                const double lower[3] = {box.Lower.x, box.Lower.y, box.Lower.z};
                const double upper[3] = {box.Upper.x, box.Upper.y, box.Upper.z};
                const double low[3] = {held.Lower.x, held.Lower.y, held.Lower.z};
                const double high[3] = {held.Upper.x, held.Upper.y, held.Upper.z};
                for (int axis = 0; axis < 3; ++axis) {
                    const auto low_float = static_cast<float>(low[axis]);
                    const auto high_float = static_cast<float>(high[axis]);
                    EXPECT_EQ(low_float, low[axis]);
                    EXPECT_EQ(high_float, high[axis]);
                    EXPECT_LE(low[axis], lower[axis]) << "node " << n;
                    EXPECT_GE(high[axis], upper[axis]) << "node " << n;
                    EXPECT_GT(std::nextafter(low_float, HUGE_VALF), lower[axis]) << "node " << n;
                    EXPECT_LT(std::nextafter(high_float, -HUGE_VALF), upper[axis]) << "node " << n;
                }
            }
            EXPECT_EQ(node.Min_Index, least) << "node " << n;
            if (node.Count > 0) continue;
            // The tracer finds the children's pair at First / 2.
            EXPECT_EQ(node.First % 2, 1) << "node " << n;
        }
    }
}

// Built on several threads, a hierarchy is the one built on one, node by node and code by code:
// seeded items spread evenly, in clumps (so that cuts fall unevenly and leaves stand at many
// depths) and many of one centre (cut at the median), in numbers past the one where the build
// goes parallel. The items, sorted in place, end in the same order too.
TEST(Build_Hierarchy, OnManyThreadsBuildsTheNodesOfOneThread) {
    Seeded random(57);
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        std::vector<Hierarchy_Item> items;
        const size_t count = 9000 + static_cast<size_t>(kind) * 1234;
        for (size_t i = 0; i < count; ++i) {
            Vector centre = random.Point(-50, 50);
            if (kind == 1) centre = Vector_Scale(centre, i % 7 == 0 ? 1.0 : 0.01 * (i % 5 + 1));
            if (kind == 2 && i % 3 != 0) centre = {1, 2, 3};
            items.push_back({Box_Around(centre, random.Uniform(0.01, 2)), static_cast<int32_t>(i),
                             static_cast<int32_t>((i * 7919) % count), nullptr, centre});
        }
        std::vector<Hierarchy_Item> alone_items = items;
        Acceleration alone;
        Build_Hierarchy(alone_items, alone, 1);
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            std::vector<Hierarchy_Item> shared_items = items;
            Acceleration shared;
            Build_Hierarchy(shared_items, shared, threads);
            ASSERT_EQ(shared.Nodes.size(), alone.Nodes.size());
            for (size_t n = 0; n < alone.Nodes.size(); ++n) {
                const Box_Node &a = alone.Nodes[n], &b = shared.Nodes[n];
                ASSERT_TRUE(Same_Box(alone.Node_Boxes[n], shared.Node_Boxes[n])) << "node " << n;
                ASSERT_EQ(a.First, b.First) << "node " << n;
                ASSERT_EQ(a.Count, b.Count) << "node " << n;
                ASSERT_EQ(a.Min_Index, b.Min_Index) << "node " << n;
            }
            EXPECT_EQ(shared.Items, alone.Items);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(shared_items[i].Code, alone_items[i].Code) << "item " << i;
        }
    }
}

// Two clusters of five far apart: the first cut parts them.
TEST(Build_Hierarchy, CutsBetweenClustersFirst) {
    std::vector<Hierarchy_Item> items;
    for (int i = 0; i < 10; ++i) {
        const Vector centre{(i < 5 ? -100.0 : 100.0) + i, static_cast<double>(i % 3), 0};
        items.push_back({Box_Around(centre, 0.5), i, i, nullptr, centre});
    }
    Acceleration acceleration;
    Build_Hierarchy(items, acceleration);
    const Box_Node& root = acceleration.Nodes[0];
    ASSERT_EQ(root.Count, 0);
    for (int lane = 0; lane < 2; ++lane) {
        std::vector<int32_t> below;
        Codes_Below(acceleration, static_cast<size_t>(root.First + lane), below);
        ASSERT_EQ(below.size(), 5u);
        const bool left = below[0] < 5;
        for (int32_t code : below) EXPECT_EQ(code < 5, left);
    }
}

// Unit spheres at x = 0, 10 and 20 (the first two, here, in list order), as flat copies in a
// hierarchy made by hand: the root over a leaf of the first and a leaf of the other two. Opaque,
// they stop every light.
class Hand_Made_Walk : public ::testing::Test {
  protected:
    Hand_Made_Walk() {
        black.Colour_Kind = COLOUR_PATTERN;
        black.Colour1.Colour = &black_colour;
        query.Structure.Scale = 100;
        query.Structure.Safe_Extent = 400;
        render.frame.Query = &query;
    }

    // A flat sphere of list index index at (x, 0, 0).
    void Add_Sphere(double x, int32_t index) {
        Sphere* sphere = Make_Sphere({x, 0, 0}, 1);
        Object* object = records.Keep(Make_Object(sphere));
        object->Texture = &black;
        Flat_Sphere flat;
        flat.Center = sphere->Center;
        flat.Radius_Squared = 1;
        flat.Index = index;
        flat.Shape = sphere;
        flat.Owner = object;
        flat.Stops_Light = Describe_Surface(sphere, object).Stops_Light;
        query.Structure.Spheres.push_back(flat);
    }
    // Leaves of the spheres [0, split) and [split, count), with the boxes given.
    void Make_Tree(size_t split, const Bounding_Box& first, const Bounding_Box& second) {
        Acceleration& a = query.Structure;
        const int32_t count = static_cast<int32_t>(a.Spheres.size());
        for (int32_t i = 0; i < count; ++i) a.Items.push_back(i);
        auto least = [&](size_t from, size_t to) {
            int32_t index = INT32_MAX;
            for (size_t i = from; i < to; ++i) index = std::min(index, a.Spheres[i].Index);
            return index;
        };
        a.Nodes.resize(3);
        a.Nodes[0] = Box_Node{1, 0, least(0, a.Spheres.size())};
        a.Nodes[1] = Box_Node{0, static_cast<int32_t>(split), least(0, split)};
        a.Nodes[2] = Box_Node{static_cast<int32_t>(split), count - static_cast<int32_t>(split),
                              least(split, a.Spheres.size())};
        a.Node_Boxes = {Box_Union(first, second), first, second};
        Pair_Children(a);
    }
    static Bounding_Box Around(double from_x, double to_x) {
        Bounding_Box box;
        box.Lower = {from_x, -1, -1};
        box.Upper = {to_x, 1, 1};
        return box;
    }
    // The nearest hit along +x from x_from (or -x when backwards), through the door.
    Nearest_Hit Nearest_From(double x_from, bool backwards = false) {
        Nearest_Hit nearest;
        const Ray ray = Make_Ray({x_from, 0, 0}, {backwards ? -1.0 : 1.0, 0, 0});
        found = query.Nearest(ray, nearest, render.context);
        return nearest;
    }

    Records records;
    Render render;
    Accelerated_Query query;
    Texture black;
    Colour black_colour{0, 0, 0, 0};
    bool found = false;
};

// From x = -5 the first leaf's box is entered at 4, the second's at 14: the sphere at 0 is hit at
// 4 and the second leaf is left alone. From x = 30 backwards the second leaf comes first and its
// nearer sphere, at 20, is hit at 9.
TEST_F(Hand_Made_Walk, NearestHitTakesTheNearerBoxFirstAndLeavesBoxesBeyondIt) {
    Add_Sphere(0, 0);
    Add_Sphere(10, 1);
    Add_Sphere(20, 2);
    Make_Tree(1, Around(-1, 1), Around(9, 21));
    Nearest_Hit nearest = Nearest_From(-5);
    ASSERT_TRUE(found);
    EXPECT_EQ(nearest.Hit.Depth, 4);
    EXPECT_EQ(nearest.Hit.Shape, query.Structure.Spheres[0].Shape);
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 1u);

    nearest = Nearest_From(30, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(nearest.Hit.Depth, 9);
    EXPECT_EQ(nearest.Hit.Shape, query.Structure.Spheres[2].Shape);
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 1u + 2u);

    // Beside every box: nothing tested at all.
    const Ray beside = Make_Ray({-5, 3, 0}, {1, 0, 0});
    EXPECT_FALSE(query.Nearest(beside, nearest, render.context));
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 3u);
}

// The walk goes by the boxes alone: a leaf whose box is put where the ray does not pass is never
// looked into, though its sphere lies in the ray's way.
TEST_F(Hand_Made_Walk, NearestHitTrustsTheBoxes) {
    Add_Sphere(0, 0);
    Add_Sphere(10, 1);
    Add_Sphere(20, 2);
    Bounding_Box elsewhere = Around(-1, 1);
    elsewhere.Lower.y = 5;
    elsewhere.Upper.y = 7;
    Make_Tree(1, elsewhere, Around(9, 21));
    const Nearest_Hit nearest = Nearest_From(-5);
    ASSERT_TRUE(found);
    EXPECT_EQ(nearest.Hit.Depth, 14);
    EXPECT_EQ(nearest.Hit.Shape, query.Structure.Spheres[1].Shape);
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 2u);
}

// Two spheres in one place, the one later in the list in the leaf walked first: both leaves are
// entered at the hit's very depth, so the second is still looked into, and the sphere earlier in
// the list wins the tie.
TEST_F(Hand_Made_Walk, EqualDepthsGoToTheEntryEarlierInTheList) {
    Add_Sphere(0, 7);
    Add_Sphere(0, 3);
    Make_Tree(1, Around(-1, 1), Around(-1, 1));
    const Nearest_Hit nearest = Nearest_From(-5);
    ASSERT_TRUE(found);
    EXPECT_EQ(nearest.Hit.Depth, 4);
    EXPECT_EQ(nearest.Hit.Shape, query.Structure.Spheres[1].Shape);
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 2u);
}

// A light at x = 40 seen from x = -5: all three spheres stand in the way. The sphere at 0 is
// last in the list. When the hierarchy is not known to be all opaque, the walk looks below every
// box that holds an entry earlier in the list than the blocker it knows: it tests the sphere at
// 10 (first in the list, a blocker) and, past it, nothing more; the first blocker in list order
// stops the light. When every item of the hierarchy is known to stop it, any one will do and the
// walk ends at the first.
TEST_F(Hand_Made_Walk, ShadowWalkStopsAtTheFirstBlockerInListOrder) {
    Add_Sphere(0, 2);
    Add_Sphere(10, 0);
    Add_Sphere(20, 1);
    Make_Tree(1, Around(-1, 1), Around(9, 21));
    Object light;
    light.Light_Source = true;
    light.Light_Position = {40, 0, 0};
    Prioq* queue = Get_Queue(render.context.Queues, 128);
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "all opaque" : "not known opaque");
        query.Structure.Opaque_Hierarchy = Opacity{opaque, opaque};
        render.context.Stats = Statistics{};
        Colour light_colour{1, 1, 1, 0};
        Light_Filter filter(&light, 45, light_colour, queue, render.context);
        EXPECT_TRUE(query.Blockers(Make_Ray({-5, 0, 0}, {1, 0, 0}), filter, render.context));
        EXPECT_EQ(render.context.Stats.Shadow_Ray_Tests, opaque ? 1u : 2u);
        EXPECT_EQ(render.context.Stats.Shadow_Blockers, 1u);
    }
    // Beyond the light nothing blocks it.
    Colour light_colour{1, 1, 1, 0};
    light.Light_Position = {-3, 0, 0};
    Light_Filter filter(&light, 2, light_colour, queue, render.context);
    EXPECT_FALSE(query.Blockers(Make_Ray({-5, 0, 0}, {1, 0, 0}), filter, render.context));
    Release_Queue(render.context.Queues, queue);
}

}  // namespace
