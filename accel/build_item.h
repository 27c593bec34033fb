#pragma once
// An item the builder both sorts into the hierarchy and lists in the grids: one record serves
// both, so that a large scene's items are held once while the structure is built.

#include <cstdint>

#include "base/bounding_box.h"
#include "base/vector.h"

struct Frame_Entry;

// Where the item's hits lie, its code (as in Acceleration::Items), its place in the frame's list,
// its entry, and the centre the hierarchy sorts it by.
struct Build_Item {
    Bounding_Box Box;
    int32_t Code = 0;
    int32_t Index = 0;
    const Frame_Entry* Entry = nullptr;
    Vector Centre;
};
