#pragma once
// The hierarchy of boxes over the items a ray may meet: built once, cut where the surface areas
// say a ray meets least, and its inner nodes' children's boxes laid side by side for the tracer's
// two-lane test.

#include <cstdint>
#include <vector>

#include "accel/acceleration.h"
#include "base/bounding_box.h"
#include "base/vector.h"

// An item of the hierarchy: where its hits lie, the centre it is sorted by, its code (as in
// Acceleration::Items) and its place in the frame's list.
struct Hierarchy_Item {
    Bounding_Box Box;
    Vector Centre;
    int32_t Code;
    int32_t Index;
};

constexpr int LEAF_ITEMS = 3;  // at most, in a leaf

// Builds the hierarchy over the items (sorting them) into acceleration.Nodes, Nodes[0] the root,
// and the leaves' codes into acceleration.Items, on up to threads threads: the same nodes, in the
// same places, and the items in the same order, whatever their number. Nothing without items.
void Build_Hierarchy(std::vector<Hierarchy_Item>& items, Acceleration& acceleration,
                     int threads = 1);

// Copies the children's boxes of every inner node side by side into acceleration.Children.
void Pair_Children(Acceleration& acceleration);
