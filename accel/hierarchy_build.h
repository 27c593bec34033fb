#pragma once
// The hierarchy of boxes over the items a ray may meet: built once, cut where the surface areas
// say a ray meets least, and its inner nodes' children's boxes laid side by side for the tracer's
// two-lane test.

#include <cstdint>
#include <vector>

#include "accel/acceleration.h"
#include "accel/build_item.h"
#include "base/bounding_box.h"
#include "base/vector.h"

// The hierarchy reads an item's box, centre, code and place in the list.
using Hierarchy_Item = Build_Item;

constexpr int LEAF_ITEMS = 3;  // at most, in a leaf

// What the builder learns of a node before it writes it: its box and least list index.
struct Node_Summary {
    Bounding_Box Box;
    int32_t Min_Index = 0;
};

// Builds the hierarchy over the items (sorting them) into acceleration.Nodes, Nodes[0] the root,
// with their boxes in acceleration.Node_Boxes, and the leaves' codes into acceleration.Items, on up
// to threads threads: the same nodes, in the same places, and the items in the same order, whatever
// their number. Nothing without items.
void Build_Hierarchy(std::vector<Hierarchy_Item>& items, Acceleration& acceleration,
                     int threads = 1);

// Copies the children's boxes of every inner node side by side into acceleration.Children (the
// pair at First and First + 1 into Children[First / 2]) and the root's into Root_Box; the
// nodes' boxes are let go.
void Pair_Children(Acceleration& acceleration);
