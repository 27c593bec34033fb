#pragma once
// What lets a ray skip the objects it cannot meet. Built once after the scene is read (by the
// scene library, which knows every kind's bounds) and only read while rendering, by any number
// of renderers at once:
// - plain top-level spheres and planes (no bounds, no clips) copied into flat arrays, tested with
//   the shapes' own arithmetic (shapes/hit_tests.h);
// - a hierarchy of boxes over the spheres and over every other top-level entry whose hits are
//   known to lie in a finite box;
// - the entries left over, tested for every ray beside the hierarchy: planes, entries without a
//   finite box, and entries that only their bounds make skippable.
// A ray gets exactly the hit, the colour and the shadows it gets when every entry is tested in
// list order: the nearest hit is the least (depth, list index), which is "first in the list wins",
// and shadow rays visit the entries that can block them in list order.

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/bounding_box.h"
#include "base/vector.h"
#include "trace/scene_query.h"
#include "trace/shading.h"

struct Frame_Entry;
struct Object;
struct Shape;
struct Ray;
struct Intersection;
struct Prioq;
struct Render_Context;
struct Colour;
struct Texture;

// The widening a ray starting beyond Acceleration::Safe_Extent, at most reach out on every axis,
// needs beyond the boxes' own margins: FAR_WIDENING (reach + scale), which is more than the
// 7.3e-8 (reach + scale) a sphere's test can be off by there (see the builder's margin argument).
constexpr double FAR_WIDENING = 2e-7;

// A million of these make a large scene's sphere field, so the record holds only what a test and
// a hit read, in one cache line: the rest is the shape's own (its inverse radius), worked out
// again (a primary ray's offset, from Acceleration::Primary_Origin with the very operations the
// shape's cache makes) or the same pointer (the owner is the entry in the frame's list).
struct Flat_Sphere {
    Vector Center;
    double Radius_Squared = 0;
    const struct Shape* Shape = nullptr;   // a Sphere
    const Object* Owner = nullptr;         // the shape's Parent, the entry its hits report
    const Texture* Plain_Layer = nullptr;  // as shading describes the surface
    int32_t Index = 0;                     // place in the frame's Objects list
    // The Search_Hint of the sphere's hits: its Sphere_Cube's place plus one, or 0 for none.
    int16_t Leaving_Cube = 0;
    Opacity Stops_Light;  // the surface's, as shading describes it
};
static_assert(sizeof(Flat_Sphere) <= 64, "a flat sphere fits a cache line");

struct Flat_Plane {
    Vector Normal;
    double Distance = 0;
    double Primary_Numerator = 0;
    int32_t Index = 0;
    Opacity Stops_Light;
    const struct Shape* Shape = nullptr;
    const Object* Owner = nullptr;
    const Frame_Entry* Entry = nullptr;
    const Texture* Plain_Layer = nullptr;  // as shading describes the surface
};

// Any other top-level entry, tested through its own operations. An entry of the hierarchy has
// its box there alone.
struct Boxed_Entry {
    const Frame_Entry* Entry = nullptr;
    int32_t Index = 0;
};

// An entry that only its bounds make skippable, with what a ray must meet to test it.
struct Bounded_Entry : Boxed_Entry {
    Bounding_Box Box;
};

// A node of the hierarchy: a leaf holds Count items from First on; an inner node (Count 0) has
// its two children at First and First + 1, and their boxes in Children[First / 2]. Nodes[0] is
// the root and every pair of children follows the nodes before it, so First is always odd.
struct Box_Node {
    int32_t First = 0;
    int32_t Count = 0;
    int32_t Min_Index = 0;  // the smallest list index below the node
};

// The boxes of a pair of children side by side, lane 0 the child at First and lane 1 the one
// after it, so that one pass of two-lane arithmetic tests both (each lane makes the very
// operations the test of a single box makes, on the box's sides taken to double). The sides are
// floats rounded outward, lower sides down and upper sides up (Set_Lane): a float box holds the
// box it stands for, margin and all, so no hit that box keeps is lost.
struct Child_Boxes {
    float Lower[3][2];
    float Upper[3][2];
};

// The greatest float at most value, the least float at least value (infinite beyond the floats).
inline float Float_Below(double value) {
    const float rounded = static_cast<float>(value);
    return static_cast<double>(rounded) > value ? std::nextafter(rounded, -HUGE_VALF) : rounded;
}
inline float Float_Above(double value) {
    const float rounded = static_cast<float>(value);
    return static_cast<double>(rounded) < value ? std::nextafter(rounded, HUGE_VALF) : rounded;
}

// Stores box in the lane (0 or 1) of the pair, rounded outward.
inline void Set_Lane(Child_Boxes& pair, int lane, const Bounding_Box& box) {
    const double lower[3] = {box.Lower.x, box.Lower.y, box.Lower.z};
    const double upper[3] = {box.Upper.x, box.Upper.y, box.Upper.z};
    for (int axis = 0; axis < 3; ++axis) {
        pair.Lower[axis][lane] = Float_Below(lower[axis]);
        pair.Upper[axis][lane] = Float_Above(upper[axis]);
    }
}

// The box the lane stands for, as the tests of the pair take it.
inline Bounding_Box Lane_Box(const Child_Boxes& pair, int lane) {
    Bounding_Box box;
    box.Lower = {pair.Lower[0][lane], pair.Lower[1][lane], pair.Lower[2][lane]};
    box.Upper = {pair.Upper[0][lane], pair.Upper[1][lane], pair.Upper[2][lane]};
    return box;
}

// A shadow ray's candidate, waiting to be visited in list order: a flat sphere or plane with the
// depths its test gave, or an entry that is tested through its own operations then.
struct Shadow_Candidate {
    int32_t Index = 0;
    int32_t Kind = 0;  // SHADOW_SPHERE, SHADOW_PLANE or SHADOW_ENTRY
    const void* Item = nullptr;
    double Near = 0, Far = 0;
};
constexpr int32_t SHADOW_SPHERE = 0, SHADOW_PLANE = 1, SHADOW_ENTRY = 2;

// Candidate lists for rays leaving one fixed point (the camera, a point light): directions d are
// mapped to (a, b, c) = Basis d and to the point (a / c, b / c) of a plane, cut into cells; a
// cell lists, in list order, every entry of the hierarchy whose box can be seen from the point
// through the cell (the cells widened by Margin). A crowded cell lists nothing and its rays use
// the hierarchy.
struct Direction_Grid {
    double Basis[3][3] = {};
    double U0 = 0, V0 = 0;            // the plane's corner
    double U_Scale = 0, V_Scale = 0;  // cells per unit
    int32_t Columns = 0, Rows = 0;
    double Margin = 0;
    std::vector<int32_t> Start;    // Columns x Rows + 1 offsets into Items
    std::vector<uint8_t> Crowded;  // per cell
    std::vector<int32_t> Items;    // as Acceleration::Items, in list order per cell
};

// A point light's cube of six grids, one per axis and sign.
struct Light_Grid {
    const Object* Light = nullptr;
    Vector Position;
    Direction_Grid Faces[6];
};

// The cube of directions of the rays leaving a flat sphere's surface (reflected and transmitted
// rays): six grids as a light's, whose cells list every entry a ray starting anywhere in Source
// can meet with a direction through the cell. Seen from such a ray's origin o, a hit q in an
// entry's box B lies along the direction, and q - o lies in the box B - Source = [B.Lower -
// Source.Upper, B.Upper - Source.Lower]: the grids list those boxes as seen from the point 0.
struct Sphere_Cube {
    Bounding_Box Source;  // the sphere's box and the distance a mirror ray starts off it
    Direction_Grid Faces[6];
};

struct Acceleration {
    std::vector<Flat_Sphere> Spheres;
    // The camera's location, from which primary rays' sphere tests measure.
    Vector Primary_Origin;
    std::vector<Flat_Plane> Planes;
    std::vector<Boxed_Entry> Boxed;      // in the hierarchy
    std::vector<Bounded_Entry> Bounded;  // tested when the ray meets their box at all
    std::vector<Boxed_Entry> Always;     // tested for every ray
    std::vector<Box_Node> Nodes;         // Nodes[0] is the root, when there are any
    Bounding_Box Root_Box;               // the root's box
    std::vector<Child_Boxes> Children;   // per pair of children, their boxes
    // Every node's box, while the hierarchy is built (Pair_Children lets them go).
    std::vector<Bounding_Box> Node_Boxes;
    // Whether every item of the hierarchy is a flat sphere whose surface surely stops a light.
    Opacity Opaque_Hierarchy;
    // Items of the leaves: an index into Spheres, or -1 - an index into Boxed.
    std::vector<int32_t> Items;
    // Rays starting exactly at the camera's location look up Camera, shadow rays starting within
    // Cube_Extent on every axis their light's cube (when within Grid_Reach of it); the others,
    // and rays of crowded cells, the hierarchy.
    bool Has_Camera_Grid = false;
    Vector Camera;
    Direction_Grid Camera_Grid;
    std::vector<Light_Grid> Lights;
    // A ray whose Search_Hint names one of these (its place plus one) and that starts in its
    // Source looks it up, with a direction as near unit length as Shadow_Stretch allows.
    std::vector<Sphere_Cube> Sphere_Cubes;
    double Grid_Reach = 0;
    double Grid_Tolerance = 0;  // the widening of a ray that the grids' boxes still hold
    // The most |length^2 - 1| of a camera ray's, a shadow ray's direction for the grids: a shadow
    // ray starting within Safe_Extent on every axis, or farther out within Cube_Extent.
    double Camera_Stretch = 0, Shadow_Stretch = 0, Far_Shadow_Stretch = 0;
    // The cubes' boxes are widened by Grid_Tolerance and the far widening at Cube_Extent more.
    double Cube_Extent = 0;
    // The boxes' margins are worked out for rays starting within Safe_Extent on every axis; rays
    // starting farther out widen the boxes they test in proportion to their reach plus Scale.
    double Safe_Extent = 0;
    double Scale = 0;
};

// A camera ray's nearest hit as Accelerated_Query::Nearest finds it, looked up ahead of the pixel's
// shading by Flat_Camera_Planes and Flat_Camera_Spheres, with the counts of the tests it made,
// which the pixel's trace adds to its statistics when it uses the hit.
struct Flat_Camera_Hit {
    double Depth = 0;
    int32_t Index = 0;                    // the list index of the entry hit
    const struct Shape* Shape = nullptr;  // null when the ray hits nothing
    const Object* Owner = nullptr;
    // The flat record hit, one of them (for its plain layer and normal).
    const Flat_Sphere* Sphere = nullptr;
    const Flat_Plane* Plane = nullptr;
    uint32_t Sphere_Tests = 0, Sphere_Succeeded = 0;
    uint32_t Plane_Tests = 0, Plane_Succeeded = 0;
};

// True when the camera grid answers camera rays from origin with nothing but flat spheres and
// planes, wherever its cells do: no entry is tested for every ray or by its bounds.
bool Camera_Flat_Only(const Acceleration& acceleration, const Vector& origin);

// For a camera ray (starting at the origin Camera_Flat_Only accepted) along direction: the
// camera grid's cell Accelerated_Query::Nearest would search, or -1 when it would search none.
int32_t Camera_Ray_Cell(const Acceleration& acceleration, const Vector& direction);

// The search of count camera rays begun: each hit starts afresh and takes the nearest plane.
void Flat_Camera_Planes(const Acceleration& acceleration, const Vector* directions, size_t count,
                        Flat_Camera_Hit* hits);

// The search of one of them ended in its cell (not -1), when the cell lists only flat spheres;
// false otherwise, and the ray is then traced as any other. Neither reads anything but the
// structure nor writes anything but the hits.
bool Flat_Camera_Spheres(const Acceleration& acceleration, const Vector& direction, int32_t cell,
                         Flat_Camera_Hit& hit);

// The hit Accelerated_Query::Nearest gives for the ray whose search found hit (a shape).
void Camera_Nearest(const Ray& ray, const Flat_Camera_Hit& hit, Nearest_Hit& nearest);

// The door's search through the structure: where the structure cannot answer for a ray, the
// test of every entry answers instead.
class Accelerated_Query : public Scene_Query {
  public:
    bool Nearest(const Ray& ray, Nearest_Hit& nearest, Render_Context& context) const override;
    bool Blockers(const Ray& light_ray, Light_Filter& filter,
                  Render_Context& context) const override;
    // Staged (Camera_Rays), wherever the structure lets them be.
    std::unique_ptr<Camera_Tracer> Camera_Rays(int width, int height,
                                               Render_Context& context) const override;
    // The light loop with this search's shadow walk inline.
    void Light_Sources(const Texture& layer, const Vector& point, const Ray& ray,
                       const Vector& normal, const Colour& surface, Colour& accumulator,
                       double weight, Render_Context& context) const override;

    Acceleration Structure;  // filled by the builder, only read once the query is the frame's
};
