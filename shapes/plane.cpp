// The plane Dot(Normal, P) + Distance = 0 and its hit test, with the primary ray's numerator
// cached because it depends only on the ray's origin.

#include "shapes/plane.h"

#include "shapes/hit_tests.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double INSIDE_SLACK = 0.001;

// The depth of the crossing, or false when the ray runs parallel or the crossing lies behind,
// too near or too far.
bool Intersect_Plane(const Ray& ray, const Plane& plane, double& depth, Render_Context& context) {
    ++context.Stats.Plane_Tests;
    double numerator = (&ray == context.Primary_Ray && plane.Primary_Cached)
                           ? plane.Primary_Numerator
                           : -(Dot(plane.Normal, ray.Origin) + plane.Distance);
    if (!Plane_Depth(numerator, plane.Normal, ray.Direction, depth)) return false;
    ++context.Stats.Plane_Succeeded;
    return true;
}

// A crossing at exactly the tolerance counts as a success of the test but is not kept.
bool Plane_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                 Render_Context& context) {
    const Plane* plane = static_cast<const Plane*>(record);
    double depth;
    if (!Intersect_Plane(ray, *plane, depth, context) || !(depth > HIT_DEPTH_TOLERANCE))
        return false;
    Intersection hit;
    hit.Depth = depth;
    hit.Object = plane->Parent;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    hit.Shape = plane;
    Queue_Insert(queue, hit);
    return true;
}

// Inside is the half-space the normal points away from.
bool Plane_Inside(const Vector& point, const Record_Header* record, Render_Context&) {
    const Plane* plane = static_cast<const Plane*>(record);
    return Dot(plane->Normal, point) + plane->Distance <= INSIDE_SLACK;
}

void Plane_Normal(Vector& result, const Record_Header* record, const Vector&, const Hit_Data&,
                  Render_Context&) {
    result = static_cast<const Plane*>(record)->Normal;
}

Record_Header* Plane_Copy(const Record_Header* record) {
    const Plane* source = static_cast<const Plane*>(record);
    Plane* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// Moving a plane drops its primary cache, so a cache can never describe an old position. A normal
// scales by the inverse of the scaling; normalising it rescales the distance too, so the stored
// plane stays the same set of points.
void Plane_Transform(Record_Header* record, const Transform_Step& step) {
    Plane* plane = static_cast<Plane*>(record);
    switch (step.Move) {
        case Transform_Step::TRANSLATION:
            plane->Distance -= Dot(plane->Normal, step.Amount);
            break;
        case Transform_Step::ROTATION:
            Transform_Point(plane->Normal, plane->Normal, step.Matrix);
            break;
        case Transform_Step::SCALING:
            Scale_Plane(plane->Normal, plane->Distance, step.Amount);
            break;
    }
    plane->Primary_Cached = 0;
    Transform_Textures(&plane->Texture, step.Matrix);
}

void Plane_Invert(Record_Header* record) {
    Plane* plane = static_cast<Plane*>(record);
    plane->Normal = Vector_Scale(plane->Normal, -1);
    plane->Distance *= -1;
    plane->Primary_Cached = 0;
}

// The axis of a normal along one axis only, or -1.
int Single_Axis(const Vector& normal) {
    const int nonzero = (normal.x != 0) + (normal.y != 0) + (normal.z != 0);
    if (nonzero != 1) return -1;
    return normal.x != 0 ? 0 : normal.y != 0 ? 1 : 2;
}
double& Axis(Vector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A plane across one axis lies in a slab of no thickness; a slanted one has no box.
Bounding_Box Plane_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Plane* plane = static_cast<const Plane*>(record);
    const int axis = Single_Axis(plane->Normal);
    if (axis < 0) return Everything_Box();
    Vector normal = plane->Normal;
    const double at = -plane->Distance / Axis(normal, axis);
    Bounding_Box box = Everything_Box();
    Axis(box.Lower, axis) = at;
    Axis(box.Upper, axis) = at;
    return rules.Exact(box);
}

// Dot(normal, p) + distance <= slack: across one axis, the half-space up to or down from
// (slack - distance) / normal along it.
Bounding_Box Plane_Inside_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Plane* plane = static_cast<const Plane*>(record);
    const int axis = Single_Axis(plane->Normal);
    if (axis < 0) return Everything_Box();
    Vector normal = plane->Normal;
    const double n = Axis(normal, axis);
    const double limit = (INSIDE_SLACK - plane->Distance) / n;
    Bounding_Box box = Everything_Box();
    if (n > 0)
        Axis(box.Upper, axis) = limit;
    else
        Axis(box.Lower, axis) = limit;
    return rules.Exact(box);
}

void Plane_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Cache_Plane_Primary(*static_cast<Plane*>(record), origin);
}

bool Plane_Flat_Form(const Record_Header* record, Flat_Numbers& numbers) {
    const Plane* plane = static_cast<const Plane*>(record);
    numbers.Form = Flat_Numbers::PLANE;
    numbers.Shape = plane;
    numbers.Normal = plane->Normal;
    numbers.Distance = plane->Distance;
    return true;
}

}  // namespace

const Methods Plane_Methods = {
    Generic_Nearest_Intersection,
    Plane_Collect_Intersections,
    Plane_Inside,
    Plane_Normal,
    Plane_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Plane_Invert,
    Plane_Bounds,
    Plane_Inside_Bounds,
    Plane_Fill_Primary_Cache,
    Plane_Flat_Form,
    Plane_Transform,
};

Plane* New_Plane() {
    Plane* plane = New_Record<Plane>("Cannot allocate shape");
    plane->Methods = &Plane_Methods;
    plane->Kind = PLANE_KIND;
    return plane;
}

void Cache_Plane_Primary(Plane& plane, const Vector& origin) {
    plane.Primary_Numerator = -(Dot(plane.Normal, origin) + plane.Distance);
    plane.Primary_Cached = 1;
}
