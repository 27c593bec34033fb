#pragma once
// The primary ray starts at the view point for every pixel, so each shape's origin-dependent
// hit-test terms are computed once, before the first ray, and only read while rendering.

struct Frame;
struct Shape;
struct Vector;

// Fills the primary-ray cache of every shape reachable from the frame's objects (shapes, CSG
// members, bounds and clips, inside composites at any depth), each through its kind's row.
void Fill_Primary_Caches(Frame& frame);
// The same for one shape and, for a CSG record, its members.
void Fill_Shape_Cache(Shape& shape, const Vector& origin);
