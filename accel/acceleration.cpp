// Tracing through the acceleration structure: the nearest hit of a ray, and the shadow test of
// one light, each giving exactly what testing every top-level entry in list order gives.

#include "accel/acceleration.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "accel/camera_rays.h"
#include "accel/grid_cells.h"
#include "accel/ray_boxes.h"
#include "shapes/hit_tests.h"
#include "shapes/sphere.h"
#include "trace/light_sources.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/shading.h"

namespace {

constexpr int STACK_SIZE = 256;  // deeper than the builder ever makes the hierarchy

// The camera grid's cell for a ray from the camera whose direction is near enough unit length
// that the grid's boxes hold its hits (Camera_Stretch is worked out by the builder from the
// widening the stretch would need, as Set_Up works it out).
inline bool From_Camera(const Acceleration& acceleration, const Vector& origin) {
    return acceleration.Has_Camera_Grid && origin.x == acceleration.Camera.x &&
           origin.y == acceleration.Camera.y && origin.z == acceleration.Camera.z;
}
inline bool Camera_Direction_Cell(const Acceleration& acceleration, const Vector& direction,
                                  size_t& cell) {
    if (!(std::fabs(Dot(direction, direction) - 1) <= acceleration.Camera_Stretch)) return false;
    return Cell_Of(acceleration.Camera_Grid, direction, cell);
}
inline bool Camera_Cell(const Acceleration& acceleration, const Ray& ray, size_t& cell) {
    return From_Camera(acceleration, ray.Origin) &&
           Camera_Direction_Cell(acceleration, ray.Direction, cell);
}

// The light's cube cell for a shadow ray starting within the cubes' extent, no longer than the
// cubes serve and near enough unit length (Shadow_Stretch as Camera_Stretch, for any origin
// within the safe extent; Far_Shadow_Stretch for the rest of the cubes' extent, where the far
// widening is part of what the cubes' boxes hold).
inline bool Light_Cell(const Acceleration& acceleration, const Object* light, const Ray& ray,
                       double distance, const Direction_Grid*& face, size_t& cell) {
    // Each light has one cube at most.
    const Light_Grid* cube = nullptr;
    for (const Light_Grid& candidate : acceleration.Lights)
        if (candidate.Light == light) {
            cube = &candidate;
            break;
        }
    if (cube == nullptr || !(distance <= acceleration.Grid_Reach)) return false;
    const Vector& origin = ray.Origin;
    const double ox = std::fabs(origin.x), oy = std::fabs(origin.y), oz = std::fabs(origin.z);
    const double extent = acceleration.Cube_Extent;
    if (!(ox <= extent && oy <= extent && oz <= extent)) return false;
    // Beyond the safe extent the far widening takes its share of the cubes' tolerance.
    const double safe = acceleration.Safe_Extent;
    const double stretch = ox <= safe && oy <= safe && oz <= safe ? acceleration.Shadow_Stretch
                                                                  : acceleration.Far_Shadow_Stretch;
    if (!(std::fabs(Dot(ray.Direction, ray.Direction) - 1) <= stretch)) return false;
    // The cube's position is finite (the builder makes no cube otherwise) and the origin lies
    // within the extent, so no component of what the light sees is a number that is not one.
    return Cube_Cell(cube->Faces, Vector_Sub(origin, cube->Position), face, cell);
}

// The cell of the cube of the sphere a ray leaves (its hint, a cube's place plus one), for a ray
// starting in the cube's source box with a direction near enough unit length that the boxes hold
// its hits (every origin in the box lies within the safe extent, where Shadow_Stretch holds).
inline bool Leaving_Cell(const Acceleration& acceleration, const Ray& ray,
                         const Direction_Grid*& face, size_t& cell) {
    const auto hint = static_cast<size_t>(ray.Search_Hint);
    if (hint > acceleration.Sphere_Cubes.size()) return false;
    const Sphere_Cube& cube = acceleration.Sphere_Cubes[hint - 1];
    const Vector& origin = ray.Origin;
    const Bounding_Box& source = cube.Source;
    if (!(origin.x >= source.Lower.x && origin.x <= source.Upper.x && origin.y >= source.Lower.y &&
          origin.y <= source.Upper.y && origin.z >= source.Lower.z && origin.z <= source.Upper.z))
        return false;
    if (!(std::fabs(Dot(ray.Direction, ray.Direction) - 1) <= acceleration.Shadow_Stretch))
        return false;
    return Cube_Cell(cube.Faces, ray.Direction, face, cell);
}

// The flat sphere's test from origin (the ray's, or for a primary ray the camera's location, as
// the shape's own primary cache has it): t_far >= t_near, both valid. Test_Sphere counts it as
// the shape's own.
inline bool Sphere_Hit(const Flat_Sphere& sphere, const Vector& origin, const Vector& direction,
                       double& t_far, double& t_near) {
    const Vector offset = Vector_Sub(sphere.Center, origin);
    const double offset_squared = Dot(offset, offset);
    return Sphere_Depths(offset, offset_squared, sphere.Radius_Squared > offset_squared,
                         sphere.Radius_Squared, direction, t_far, t_near);
}
inline bool Test_Sphere(const Flat_Sphere& sphere, const Ray& ray, double& t_far, double& t_near,
                        Render_Context& context) {
    ++context.Stats.Sphere_Tests;
    const bool hit = Sphere_Hit(sphere, ray.Origin, ray.Direction, t_far, t_near);
    if (hit) ++context.Stats.Sphere_Succeeded;
    return hit;
}

// The flat plane's test: the depth it would put in a queue (the shape keeps only crossings beyond
// the tolerance, though it counts the test as a success at the tolerance itself).
inline bool Test_Plane(const Flat_Plane& plane, const Ray& ray, bool primary, double& depth,
                       Render_Context& context) {
    ++context.Stats.Plane_Tests;
    const double numerator =
        primary ? plane.Primary_Numerator : -(Dot(plane.Normal, ray.Origin) + plane.Distance);
    if (!Plane_Depth(numerator, plane.Normal, ray.Direction, depth)) return false;
    ++context.Stats.Plane_Succeeded;
    return depth > HIT_DEPTH_TOLERANCE;
}

// The hit a flat sphere or plane puts in a queue. Every member is given here, so the record is
// written once (a default-made one first cleared, then filled, costs a string store per hit).
inline Intersection Flat_Hit(const Ray& ray, double depth, const Shape* shape, const Object* owner,
                             int32_t leaving_cube = 0) {
    const Vector point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    return Intersection{depth, owner, point, shape, Hit_Data{{}, 0, 0, 0, 0}, leaving_cube};
}

// The surface's plain opaque layer, when it has one, and then the normal, the shape's own: the
// sphere's (point - centre) x (1 / radius) with the shape's own numbers and operations, the
// plane's own normal.
inline void Add_Plain_Layer(Nearest_Hit& nearest, const Flat_Sphere& sphere) {
    if (sphere.Plain_Layer == nullptr) return;
    nearest.Plain_Layer = sphere.Plain_Layer;
    nearest.Normal = Vector_Scale(Vector_Sub(nearest.Hit.Point, sphere.Center),
                                  static_cast<const Sphere*>(sphere.Shape)->Inverse_Radius);
}
inline void Add_Plain_Layer(Nearest_Hit& nearest, const Flat_Plane& plane) {
    if (plane.Plain_Layer == nullptr) return;
    nearest.Plain_Layer = plane.Plain_Layer;
    nearest.Normal = plane.Normal;
}

// The hit of the nearest flat sphere or plane, if either is given, as the answer of a search,
// with the surface's plain layer.
inline void Fill_Flat_Answer(Nearest_Hit& nearest, const Ray& ray, double depth,
                             const Flat_Sphere* sphere, const Flat_Plane* plane) {
    if (sphere != nullptr) {
        nearest.Hit = Flat_Hit(ray, depth, sphere->Shape, sphere->Owner, sphere->Leaving_Cube);
        Add_Plain_Layer(nearest, *sphere);
    } else if (plane != nullptr) {
        nearest.Hit = Flat_Hit(ray, depth, plane->Shape, plane->Owner);
        Add_Plain_Layer(nearest, *plane);
    }
}

// Offers a search (the nearest hit's or a shadow ray's) the entries outside the hierarchy, in the
// order every search takes them: the planes, the entries tested for every ray, then those whose
// bounds the ray meets. Those need the ray's boxes: prepared, when given, or else worked out here
// only if there are such entries; false when the ray cannot have them (Set_Up). Inlined into
// each search, as the loops it stands for were.
template <class Search>
[[gnu::always_inline]] inline bool Try_Outside_Hierarchy(const Acceleration& acceleration,
                                                         const Ray& ray, Search& search,
                                                         const Ray_Setup* prepared = nullptr) {
    for (const Flat_Plane& plane : acceleration.Planes) search.Try(plane);
    for (const Boxed_Entry& entry : acceleration.Always) search.Try(entry);
    if (acceleration.Bounded.empty()) return true;
    Ray_Setup own;
    if (prepared == nullptr) {
        if (!Set_Up(acceleration, ray, own)) return false;
        Prepare_Boxes(ray, own);
        prepared = &own;
    }
    double enter;
    for (const Bounded_Entry& entry : acceleration.Bounded)
        if (Meets(entry.Box, *prepared, NO_LIMIT, enter)) search.Try(entry);
    return true;
}

// Offers the search the items of a leaf, in the leaf's order.
template <class Search>
[[gnu::always_inline]] inline void Try_Leaf(const Acceleration& acceleration, const Box_Node& leaf,
                                            Search& search) {
    for (int32_t i = leaf.First; i < leaf.First + leaf.Count; ++i) {
        const int32_t item = acceleration.Items[static_cast<size_t>(i)];
        if (item >= 0)
            search.Try(acceleration.Spheres[static_cast<size_t>(item)]);
        else
            search.Try(acceleration.Boxed[static_cast<size_t>(-1 - item)]);
    }
}

// Which of two flat spheres' tests for a ray not from the camera can succeed: bit 0 for the
// first, bit 1 for the second. Sphere_Depths' first two steps, two lanes at once with the very
// operations of the scalar test, drop a sphere wholly behind the ray or missed; a lane whose
// numbers are not numbers fails neither comparison and is kept, as the scalar test goes on with
// it. The spheres kept are tested as any other, so answers and counts do not change.
#if defined(__SSE2__)
struct Pair_Ray {
    __m128d Origin[3], Direction[3];
    explicit Pair_Ray(const Ray& ray)
        : Origin{_mm_set1_pd(ray.Origin.x), _mm_set1_pd(ray.Origin.y), _mm_set1_pd(ray.Origin.z)},
          Direction{_mm_set1_pd(ray.Direction.x), _mm_set1_pd(ray.Direction.y),
                    _mm_set1_pd(ray.Direction.z)} {}
};

inline int Sphere_Pair_Kept(const Flat_Sphere& first, const Flat_Sphere& second,
                            const Pair_Ray& ray) {
    const __m128d x = _mm_sub_pd(_mm_set_pd(second.Center.x, first.Center.x), ray.Origin[0]);
    const __m128d y = _mm_sub_pd(_mm_set_pd(second.Center.y, first.Center.y), ray.Origin[1]);
    const __m128d z = _mm_sub_pd(_mm_set_pd(second.Center.z, first.Center.z), ray.Origin[2]);
    const __m128d offset_squared =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z));
    const __m128d radius_squared = _mm_set_pd(second.Radius_Squared, first.Radius_Squared);
    const __m128d closest =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, ray.Direction[0]), _mm_mul_pd(y, ray.Direction[1])),
                   _mm_mul_pd(z, ray.Direction[2]));
    const __m128d inside = _mm_cmpgt_pd(radius_squared, offset_squared);
    const __m128d behind =
        _mm_andnot_pd(inside, _mm_cmplt_pd(closest, _mm_set1_pd(HIT_DEPTH_TOLERANCE)));
    const __m128d half_chord_squared =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(closest, closest), radius_squared), offset_squared);
    const __m128d missed = _mm_cmplt_pd(half_chord_squared, _mm_set1_pd(SPHERE_GRAZING_LIMIT));
    return ~_mm_movemask_pd(_mm_or_pd(behind, missed)) & 3;
}
#else
struct Pair_Ray {
    explicit Pair_Ray(const Ray&) {}
};
inline int Sphere_Pair_Kept(const Flat_Sphere&, const Flat_Sphere&, const Pair_Ray&) {
    return 3;
}
#endif

// The best hit so far: the least depth, and of equal depths the least list index.
struct Nearest_Search {
    const struct Ray& Ray;
    const bool Primary;
    Nearest_Hit& Hit;  // holds the best hit of an entry tested through its operations
    Render_Context& Context;
    const Vector& Sphere_Origin;  // where the flat spheres' tests measure from (Sphere_Hit)
    bool Found = false;
    bool Unanswerable = false;  // an entry gave a depth that is not a number
    double Depth = NO_LIMIT;
    int32_t Index = 0;
    const Flat_Sphere* Sphere = nullptr;  // or the best is this sphere's near depth
    const Flat_Plane* Plane = nullptr;    // or this plane's depth

    bool Better(double depth, int32_t index) const {
        return !Found || depth < Depth || (depth == Depth && index < Index);
    }
    void Take(double depth, int32_t index) {
        Found = true;
        Depth = depth;
        Index = index;
        Sphere = nullptr;
        Plane = nullptr;
    }
    double Limit() const { return Found ? Depth : NO_LIMIT; }

    void Try(const Flat_Sphere& sphere) {
        ++Context.Stats.Sphere_Tests;
        Try_Counted(sphere);
    }
    // Try for a sphere whose test is already counted as made.
    void Try_Counted(const Flat_Sphere& sphere) {
        double t_far, t_near;
        if (!Sphere_Hit(sphere, Sphere_Origin, Ray.Direction, t_far, t_near)) return;
        ++Context.Stats.Sphere_Succeeded;
        if (!Better(t_near, sphere.Index)) return;
        Take(t_near, sphere.Index);
        Sphere = &sphere;
    }
    void Try(const Flat_Plane& plane) {
        double depth;
        if (!Test_Plane(plane, Ray, Primary, depth, Context)) return;
        if (!Better(depth, plane.Index)) return;
        Take(depth, plane.Index);
        Plane = &plane;
    }
    // The items of a cell (Acceleration::Items' codes) for a ray not from the camera: flat
    // spheres two in a row first pass Sphere_Pair_Kept, and only those it keeps are tested.
    void Try_List(const Acceleration& acceleration, const int32_t* item, const int32_t* end) {
        const std::vector<Flat_Sphere>& spheres = acceleration.Spheres;
        const Pair_Ray pair_ray(Ray);
        uint32_t tests = 0;
        while (item != end) {
            if (item[0] < 0) {
                Try(acceleration.Boxed[static_cast<size_t>(-1 - item[0])]);
                ++item;
                continue;
            }
            const Flat_Sphere& first = spheres[static_cast<size_t>(item[0])];
            if (item + 1 == end || item[1] < 0) {
                ++tests;
                Try_Counted(first);
                ++item;
                continue;
            }
            const Flat_Sphere& second = spheres[static_cast<size_t>(item[1])];
            const int kept = Sphere_Pair_Kept(first, second, pair_ray);
            tests += 2;
            if (kept != 0) {
                if (kept & 1) Try_Counted(first);
                if (kept & 2) Try_Counted(second);
            }
            item += 2;
        }
        Context.Stats.Sphere_Tests += tests;
    }
    void Try(const Boxed_Entry& entry) {
        Intersection candidate;
        if (!Nearest_Intersection(entry.Entry, Ray, candidate, Context)) return;
        if (std::isnan(candidate.Depth)) {
            Unanswerable = true;
            return;
        }
        if (!Better(candidate.Depth, entry.Index)) return;
        Take(candidate.Depth, entry.Index);
        Hit.Hit = candidate;
    }
};

// The search's answer: false when an entry gave a depth that is not a number.
[[gnu::always_inline]] inline bool Finish_Nearest(const Nearest_Search& search, const Ray& ray,
                                                  Nearest_Hit& nearest, bool& found) {
    if (search.Unanswerable) return false;
    found = search.Found;
    Fill_Flat_Answer(nearest, ray, search.Depth, search.Sphere, search.Plane);
    return true;
}

// The search of a ray whose hits a grid's cell lists (with the planes and the entries outside
// the hierarchy): the camera's, or the cube's of the sphere the ray leaves.
bool Nearest_In_Cell(const Acceleration& acceleration, const Direction_Grid& grid, size_t cell,
                     const Ray& ray, Nearest_Hit& nearest, bool& found, Render_Context& context) {
    const bool primary = &ray == context.Primary_Ray;
    Nearest_Search search{ray, primary, nearest, context,
                          primary ? acceleration.Primary_Origin : ray.Origin};
    if (!Try_Outside_Hierarchy(acceleration, ray, search)) return false;
    const int32_t* first = grid.Items.data() + grid.Start[cell];
    const int32_t* end = grid.Items.data() + grid.Start[cell + 1];
    if (search.Primary) {
        for (const int32_t* item = first; item != end; ++item)
            if (*item >= 0)
                search.Try(acceleration.Spheres[static_cast<size_t>(*item)]);
            else
                search.Try(acceleration.Boxed[static_cast<size_t>(-1 - *item)]);
    } else {
        search.Try_List(acceleration, first, end);
    }
    return Finish_Nearest(search, ray, nearest, found);
}

// The nearest hit of the ray over the frame's objects, as the test of every entry in list order
// finds it; false when the structure cannot answer for this ray (every entry is tested then).
// found says whether there was a hit.
[[gnu::always_inline]] inline bool Accelerated_Nearest(const Acceleration& acceleration,
                                                       const Ray& ray, Nearest_Hit& nearest,
                                                       bool& found, Render_Context& context) {
    size_t cell;
    if (Camera_Cell(acceleration, ray, cell))
        return Nearest_In_Cell(acceleration, acceleration.Camera_Grid, cell, ray, nearest, found,
                               context);
    const Direction_Grid* face;
    if (ray.Search_Hint > 0 && Leaving_Cell(acceleration, ray, face, cell))
        return Nearest_In_Cell(acceleration, *face, cell, ray, nearest, found, context);

    Ray_Setup setup;
    if (!Set_Up(acceleration, ray, setup)) return false;
    Prepare_Boxes(ray, setup);
    const bool primary = &ray == context.Primary_Ray;
    Nearest_Search search{ray, primary, nearest, context,
                          primary ? acceleration.Primary_Origin : ray.Origin};
    Try_Outside_Hierarchy(acceleration, ray, search, &setup);

    double enter;
    const std::vector<Box_Node>& nodes = acceleration.Nodes;
    const Pair_Setup pair_setup(setup);
    int stack[STACK_SIZE];
    double enters[STACK_SIZE];
    int top = 0;
    if (!nodes.empty() && Meets(acceleration.Root_Box, setup, search.Limit(), enter)) {
        stack[top] = 0;
        enters[top++] = enter;
    }
    while (top > 0) {
        --top;
        // A box met beyond a hit found since it was pushed holds nothing nearer; a box met at
        // the hit's very depth may still hold a hit of equal depth earlier in the list.
        if (search.Found && enters[top] > search.Depth) continue;
        const size_t node_index = static_cast<size_t>(stack[top]);
        const Box_Node& node = nodes[node_index];
        if (node.Count > 0) {
            Try_Leaf(acceleration, node, search);
            continue;
        }
        double child_enters[2];
        const int met = Meets_Pair(acceleration.Children[static_cast<size_t>(node.First / 2)],
                                   pair_setup, search.Limit(), child_enters);
        const bool a = (met & 1) != 0, b = (met & 2) != 0;
        const double enter_a = child_enters[0], enter_b = child_enters[1];
        // The nearer child is taken first.
        if (a && b) {
            if (enter_a <= enter_b) {
                stack[top] = node.First + 1;
                enters[top++] = enter_b;
                stack[top] = node.First;
                enters[top++] = enter_a;
            } else {
                stack[top] = node.First;
                enters[top++] = enter_a;
                stack[top] = node.First + 1;
                enters[top++] = enter_b;
            }
        } else if (a) {
            stack[top] = node.First;
            enters[top++] = enter_a;
        } else if (b) {
            stack[top] = node.First + 1;
            enters[top++] = enter_b;
        }
    }

    return Finish_Nearest(search, ray, nearest, found);
}

}  // namespace

bool Camera_Flat_Only(const Acceleration& acceleration, const Vector& origin) {
    return From_Camera(acceleration, origin) && acceleration.Always.empty() &&
           acceleration.Bounded.empty();
}

// Camera_Cell's tests for a ray from the camera, as Accelerated_Nearest makes them. The grid has
// fewer cells than an int32_t counts (its Start offsets are int32_t).
int32_t Camera_Ray_Cell(const Acceleration& acceleration, const Vector& direction) {
    size_t cell;
    if (!Camera_Direction_Cell(acceleration, direction, cell)) return -1;
    return static_cast<int32_t>(cell);
}

// The camera-grid search of Accelerated_Nearest for a primary ray, step for step: the planes,
// then the cell's items in list order, each kept when Nearest_Search::Better would take it. The
// counters are kept in the hit. A cell listing any other entry leaves the ray to Trace.
namespace {

inline bool Take_If_Better(Flat_Camera_Hit& hit, double depth, int32_t index, const Shape* shape,
                           const Object* owner) {
    if (hit.Shape != nullptr && !(depth < hit.Depth || (depth == hit.Depth && index < hit.Index)))
        return false;
    hit.Depth = depth;
    hit.Index = index;
    hit.Shape = shape;
    hit.Owner = owner;
    hit.Sphere = nullptr;
    hit.Plane = nullptr;
    return true;
}

// Test_Plane's steps for a primary ray, given the denominator and the quotient.
inline void Take_Plane(Flat_Camera_Hit& hit, const Flat_Plane& plane, double denominator,
                       double depth) {
    ++hit.Plane_Tests;
    if (!Plane_Depth_Valid(denominator, depth)) return;
    ++hit.Plane_Succeeded;
    if (!(depth > HIT_DEPTH_TOLERANCE)) return;
    if (Take_If_Better(hit, depth, plane.Index, plane.Shape, plane.Owner)) hit.Plane = &plane;
}

}  // namespace

// Two rays at a time where SSE2 is there, for the packed division (see
// Primary_Rays::Directions): the denominator's products and sums come in Dot's order.
void Flat_Camera_Planes(const Acceleration& acceleration, const Vector* directions, size_t count,
                        Flat_Camera_Hit* hits) {
    // Only what the search reads before it writes it: no shape yet and no tests counted (the
    // other fields come with a shape).
    for (size_t k = 0; k < count; ++k) {
        Flat_Camera_Hit& hit = hits[k];
        hit.Shape = nullptr;
        hit.Sphere_Tests = hit.Sphere_Succeeded = 0;
        hit.Plane_Tests = hit.Plane_Succeeded = 0;
    }
    for (const Flat_Plane& plane : acceleration.Planes) {
        size_t k = 0;
#if defined(__SSE2__)
        const __m128d normal_x = _mm_set1_pd(plane.Normal.x);
        const __m128d normal_y = _mm_set1_pd(plane.Normal.y);
        const __m128d normal_z = _mm_set1_pd(plane.Normal.z);
        const __m128d numerator = _mm_set1_pd(plane.Primary_Numerator);
        for (; k + 1 < count; k += 2) {
            const Vector& a = directions[k];
            const Vector& b = directions[k + 1];
            const __m128d denominator =
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(normal_x, _mm_set_pd(b.x, a.x)),
                                      _mm_mul_pd(normal_y, _mm_set_pd(b.y, a.y))),
                           _mm_mul_pd(normal_z, _mm_set_pd(b.z, a.z)));
            const __m128d depth = _mm_div_pd(numerator, denominator);
            Take_Plane(hits[k], plane, _mm_cvtsd_f64(denominator), _mm_cvtsd_f64(depth));
            Take_Plane(hits[k + 1], plane, _mm_cvtsd_f64(_mm_unpackhi_pd(denominator, denominator)),
                       _mm_cvtsd_f64(_mm_unpackhi_pd(depth, depth)));
        }
#endif
        for (; k < count; ++k) {
            const double denominator = Dot(plane.Normal, directions[k]);
            Take_Plane(hits[k], plane, denominator, plane.Primary_Numerator / denominator);
        }
    }
}

bool Flat_Camera_Spheres(const Acceleration& acceleration, const Vector& direction, int32_t cell,
                         Flat_Camera_Hit& hit) {
    const Direction_Grid& grid = acceleration.Camera_Grid;
    const auto at = static_cast<size_t>(cell);
    for (int32_t i = grid.Start[at]; i < grid.Start[at + 1]; ++i) {
        const int32_t item = grid.Items[static_cast<size_t>(i)];
        if (item < 0) return false;
        const Flat_Sphere& sphere = acceleration.Spheres[static_cast<size_t>(item)];
        ++hit.Sphere_Tests;
        double t_far, t_near;
        if (!Sphere_Hit(sphere, acceleration.Primary_Origin, direction, t_far, t_near)) continue;
        ++hit.Sphere_Succeeded;
        if (Take_If_Better(hit, t_near, sphere.Index, sphere.Shape, sphere.Owner))
            hit.Sphere = &sphere;
    }
    return true;
}

// The hit's Shape and Owner are those of the flat record it names (Take_If_Better).
void Camera_Nearest(const Ray& ray, const Flat_Camera_Hit& hit, Nearest_Hit& nearest) {
    nearest.Hit = Flat_Hit(ray, hit.Depth, hit.Shape, hit.Owner,
                           hit.Sphere != nullptr ? hit.Sphere->Leaving_Cube : 0);
    nearest.Plain_Layer = nullptr;
    if (hit.Sphere != nullptr)
        Add_Plain_Layer(nearest, *hit.Sphere);
    else if (hit.Plane != nullptr)
        Add_Plain_Layer(nearest, *hit.Plane);
}

namespace {

// One shadow test: the candidates that can hold a hit between the point and the light, and the
// least list index known to stop the light (nothing after it in the list is ever visited).
struct Shadow_Search {
    Light_Filter& Filter;
    const struct Ray& Ray;
    std::vector<Shadow_Candidate>& Pending;
    Render_Context& Context;
    int32_t Stop = INT32_MAX;
    // When every entry of the hierarchy surely stops the light, which of them does first changes
    // nothing but how many of the other candidates come before it: only the first Outside
    // candidates (found before the hierarchy) can. Then a blocker need only be looked for below
    // the last of those that comes before the one known.
    bool Only_Opaque = false;
    size_t Outside = 0;

    int32_t Bound() const {
        if (!Only_Opaque || Stop == INT32_MAX) return Stop;
        int32_t bound = -1;
        for (size_t i = 0; i < Outside; ++i)
            if (Pending[i].Index < Stop && Pending[i].Index > bound) bound = Pending[i].Index;
        return bound;
    }

    void Add(int32_t index, int32_t kind, const void* item, double near_depth, double far_depth,
             bool stops) {
        Pending.push_back(Shadow_Candidate{index, kind, item, near_depth, far_depth});
        if (stops && index < Stop) Stop = index;
    }
    void Try(const Flat_Sphere& sphere) {
        if (sphere.Index >= Bound() || sphere.Owner == Filter.Light()) return;
        ++Context.Stats.Shadow_Ray_Tests;
        double t_far, t_near;
        if (!Test_Sphere(sphere, Ray, t_far, t_near, Context)) return;
        if (!Filter.Counts(t_near, sphere.Owner) &&
            !(t_far != t_near && Filter.Counts(t_far, sphere.Owner)))
            return;
        Add(sphere.Index, SHADOW_SPHERE, &sphere, t_near, t_far, Filter.Stops(sphere.Stops_Light));
    }
    void Try(const Flat_Plane& plane) {
        if (plane.Index >= Stop || plane.Entry == Filter.Light()) return;
        ++Context.Stats.Shadow_Ray_Tests;
        double depth;
        if (!Test_Plane(plane, Ray, false, depth, Context) || !Filter.Counts(depth, plane.Owner))
            return;
        Add(plane.Index, SHADOW_PLANE, &plane, depth, depth, Filter.Stops(plane.Stops_Light));
    }
    void Try(const Boxed_Entry& entry) {
        if (entry.Index >= Stop || entry.Entry == Filter.Light()) return;
        Add(entry.Index, SHADOW_ENTRY, &entry, 0, 0, false);
    }

    // The cell's entries and the pending ones, in list order, each visited as the test of every
    // entry visits it, until one stops the light.
    [[gnu::always_inline]] bool Walk_Cell(const Acceleration& acceleration,
                                          const Direction_Grid& grid, size_t cell) {
        // Nothing a visit does (a surface's colour in shadow mode) adds candidates or moves the
        // records, so the walk keeps the arrays at hand.
        const Shadow_Candidate* const pending = Pending.data();
        const size_t pending_count = Pending.size();
        const int32_t* const items = grid.Items.data();
        const Flat_Sphere* const spheres = acceleration.Spheres.data();
        const Boxed_Entry* const boxed = acceleration.Boxed.data();
        size_t next = 0;
        for (int32_t i = grid.Start[cell], end = grid.Start[cell + 1]; i < end; ++i) {
            const int32_t item = items[i];
            const Flat_Sphere* sphere = item >= 0 ? &spheres[item] : nullptr;
            const Boxed_Entry* entry = item >= 0 ? nullptr : &boxed[-1 - item];
            const int32_t index = sphere != nullptr ? sphere->Index : entry->Index;
            for (; next < pending_count && pending[next].Index < index; ++next)
                if (Visit(pending[next])) return true;
            if (index > Stop) return false;
            if (sphere != nullptr) {
                ++Context.Stats.Shadow_Ray_Tests;
                double t_far, t_near;
                if (!Test_Sphere(*sphere, Ray, t_far, t_near, Context)) continue;
                if (Blocks(t_near, sphere->Shape, sphere->Owner) ||
                    (t_far != t_near && Blocks(t_far, sphere->Shape, sphere->Owner)))
                    return true;
            } else {
                const Shadow_Candidate candidate{index, SHADOW_ENTRY, entry, 0, 0};
                if (Visit(candidate)) return true;
            }
        }
        for (; next < pending_count; ++next)
            if (Visit(pending[next])) return true;
        return false;
    }

    // The hit of a flat shape at depth, handed to the filter as the queue would hand it on.
    bool Blocks(double depth, const Shape* shape, const Object* owner) {
        return Filter.Counts(depth, owner) && Filter.Filter(Flat_Hit(Ray, depth, shape, owner));
    }
    // The candidate visited as the test of every entry visits it.
    bool Visit(const Shadow_Candidate& candidate) {
        switch (candidate.Kind) {
            case SHADOW_SPHERE: {
                const auto* sphere = static_cast<const Flat_Sphere*>(candidate.Item);
                if (Blocks(candidate.Near, sphere->Shape, sphere->Owner)) return true;
                return candidate.Far != candidate.Near &&
                       Blocks(candidate.Far, sphere->Shape, sphere->Owner);
            }
            case SHADOW_PLANE: {
                const auto* plane = static_cast<const Flat_Plane*>(candidate.Item);
                return Blocks(candidate.Near, plane->Shape, plane->Owner);
            }
            default: {
                ++Context.Stats.Shadow_Ray_Tests;
                return Filter.Filter_Entry(static_cast<const Boxed_Entry*>(candidate.Item)->Entry,
                                           Ray);
            }
        }
    }
};

// A context's list of shadow candidates, kept to reuse from one shadow ray to the next.
struct Shadow_Scratch : Query_Scratch {
    std::vector<Shadow_Candidate> Pending;
};
inline std::vector<Shadow_Candidate>& Pending_Of(Render_Context& context) {
    if (context.Scratch == nullptr) context.Scratch = std::make_unique<Shadow_Scratch>();
    return static_cast<Shadow_Scratch&>(*context.Scratch).Pending;
}

void Sort_Candidates(std::vector<Shadow_Candidate>& pending) {
    std::sort(
        pending.begin(), pending.end(),
        [](const Shadow_Candidate& a, const Shadow_Candidate& b) { return a.Index < b.Index; });
}

// In list order; most shadow rays have one candidate or none.
inline void Sort_By_Index(std::vector<Shadow_Candidate>& pending) {
    if (pending.size() > 1) Sort_Candidates(pending);
}

// Accelerated_Shadow for a ray its light's cube does not serve: the entries outside the
// hierarchy, then the hierarchy. Out of line, so that the cube's short way, inlined into the
// lighting, keeps a small frame.
[[gnu::noinline]] bool Shadow_Through_Hierarchy(const Acceleration& acceleration,
                                                Shadow_Search& search, const Ray& light_ray,
                                                bool& blocked) {
    std::vector<Shadow_Candidate>& pending = search.Pending;
    Ray_Setup setup;
    if (!Set_Up(acceleration, light_ray, setup)) return false;
    Prepare_Boxes(light_ray, setup);
    Try_Outside_Hierarchy(acceleration, light_ray, search, &setup);

    // Every hit that matters lies before the light; boxes holding only entries at or after the
    // one known to stop the light are not looked into.
    search.Only_Opaque = search.Filter.Stops(acceleration.Opaque_Hierarchy);
    search.Outside = pending.size();
    // A node is pushed once its box is known to be met (the test depends on nothing that
    // changes during the walk), and looked into when it is popped, if its entries still count.
    const std::vector<Box_Node>& nodes = acceleration.Nodes;
    const Pair_Setup pair_setup(setup);
    int stack[STACK_SIZE];
    int top = 0;
    double enter;
    const double distance = search.Filter.Distance();
    if (!nodes.empty() && Meets(acceleration.Root_Box, setup, distance, enter)) stack[top++] = 0;
    while (top > 0) {
        const size_t node_index = static_cast<size_t>(stack[--top]);
        const Box_Node& node = nodes[node_index];
        if (node.Min_Index >= search.Bound()) continue;
        if (node.Count > 0) {
            Try_Leaf(acceleration, node, search);
            continue;
        }
        double child_enters[2];
        const int met = Meets_Pair(acceleration.Children[static_cast<size_t>(node.First / 2)],
                                   pair_setup, distance, child_enters);
        if (met & 2) stack[top++] = node.First + 1;
        if (met & 1) stack[top++] = node.First;
    }

    Sort_By_Index(pending);
    blocked = false;
    for (const Shadow_Candidate& candidate : pending) {
        if (candidate.Index > search.Stop) break;
        if (search.Visit(candidate)) {
            blocked = true;
            break;
        }
    }
    return true;
}

// The shadow test of one light: hands the filter the hits between the ray's origin and the
// light, in the order the test of every entry in list order meets them; blocked when one of them
// stops the light. False when the structure cannot answer for this ray.
[[gnu::always_inline]] inline bool Accelerated_Shadow(const Acceleration& acceleration,
                                                      const Ray& light_ray, Light_Filter& filter,
                                                      bool& blocked, Render_Context& context) {
    std::vector<Shadow_Candidate>& pending = Pending_Of(context);
    pending.clear();
    Shadow_Search search{filter, light_ray, pending, context};

    // A shadow ray of a light with a cube visits what its cell lists, merged in list order with
    // the entries tested for every ray.
    const Direction_Grid* face;
    size_t cell;
    if (Light_Cell(acceleration, filter.Light(), light_ray, filter.Distance(), face, cell)) {
        if (!Try_Outside_Hierarchy(acceleration, light_ray, search)) return false;
        Sort_By_Index(pending);
        blocked = search.Walk_Cell(acceleration, *face, cell);
        return true;
    }

    return Shadow_Through_Hierarchy(acceleration, search, light_ray, blocked);
}

}  // namespace

bool Accelerated_Query::Nearest(const Ray& ray, Nearest_Hit& nearest,
                                Render_Context& context) const {
    bool found;
    if (Accelerated_Nearest(Structure, ray, nearest, found, context)) return found;
    return Nearest_Of_Every_Entry(ray, nearest.Hit, context);
}

bool Accelerated_Query::Blockers(const Ray& light_ray, Light_Filter& filter,
                                 Render_Context& context) const {
    bool blocked;
    if (Accelerated_Shadow(Structure, light_ray, filter, blocked, context)) return blocked;
    return Blockers_Of_Every_Entry(light_ray, filter, context);
}

void Accelerated_Query::Light_Sources(const Texture& layer, const Vector& point, const Ray& ray,
                                      const Vector& normal, const Colour& surface,
                                      Colour& accumulator, double weight,
                                      Render_Context& context) const {
    Light_Sources_With(layer, point, ray, normal, surface, accumulator, weight, context,
                       [&](const Ray& light_ray, Light_Filter& filter) {
                           bool blocked;
                           if (Accelerated_Shadow(Structure, light_ray, filter, blocked, context))
                               return blocked;
                           return Blockers_Of_Every_Entry(light_ray, filter, context);
                       });
}

std::unique_ptr<Camera_Tracer> Accelerated_Query::Camera_Rays(int width, int height,
                                                              Render_Context& context) const {
    return std::make_unique<::Camera_Rays>(Structure, width, height, context);
}
