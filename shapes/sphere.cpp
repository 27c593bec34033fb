// The sphere and its hit test, with the cache for the primary ray, whose origin is the same for
// every pixel.

#include "shapes/sphere.h"

#include <cmath>

#include "base/fatal_error.h"
#include "shapes/hit_tests.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double INSIDE_SLACK = 0.001;

// The two depths, far first (t1 >= t2), or false on a miss. When only one depth is valid both
// results carry it, and the caller inserts a single hit.
bool Intersect_Sphere(const Ray& ray, const Sphere& sphere, double& t1, double& t2,
                      Render_Context& context) {
    ++context.Stats.Sphere_Tests;
    Vector offset;
    double offset_squared;
    bool inside;
    if (&ray == context.Primary_Ray && sphere.Primary_Cached) {
        offset = sphere.Primary_Offset;
        offset_squared = sphere.Primary_Offset_Squared;
        inside = sphere.Primary_Inside != 0;
    } else {
        offset = Vector_Sub(sphere.Center, ray.Origin);
        offset_squared = Dot(offset, offset);
        inside = sphere.Radius_Squared > offset_squared;
    }
    if (!Sphere_Depths(offset, offset_squared, inside, sphere.Radius_Squared, ray.Direction, t1,
                       t2))
        return false;
    ++context.Stats.Sphere_Succeeded;
    return true;
}

void Insert_Hit(const Sphere* sphere, const Ray& ray, double depth, Prioq* queue) {
    Intersection hit;
    hit.Depth = depth;
    hit.Object = sphere->Parent;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    hit.Shape = sphere;
    Queue_Insert(queue, hit);
}

bool Sphere_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                  Render_Context& context) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    double t1, t2;
    if (!Intersect_Sphere(ray, *sphere, t1, t2, context)) return false;
    Insert_Hit(sphere, ray, t1, queue);
    if (t2 != t1) Insert_Hit(sphere, ray, t2, queue);
    return true;
}

// Points exactly INSIDE_SLACK outside the radius squared are inside neither the sphere nor its
// inverse.
bool Sphere_Inside(const Vector& point, const Record_Header* record, Render_Context&) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    Vector offset = Vector_Sub(point, sphere->Center);
    double excess = Dot(offset, offset) - sphere->Radius_Squared;
    return sphere->Inverted ? excess > INSIDE_SLACK : excess < INSIDE_SLACK;
}

// Outward for a positive radius; inversion does not turn it.
void Sphere_Normal(Vector& result, const Record_Header* record, const Vector& point,
                   const Hit_Data&, Render_Context&) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    result = Vector_Scale(Vector_Sub(point, sphere->Center), sphere->Inverse_Radius);
}

Record_Header* Sphere_Copy(const Record_Header* record) {
    const Sphere* source = static_cast<const Sphere*>(record);
    Sphere* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// Moving a sphere drops its primary cache, so a cache can never describe an old position. A
// negative factor gives a negative radius, whose normal points inward.
void Sphere_Transform(Record_Header* record, const Transform_Step& step) {
    Sphere* sphere = static_cast<Sphere*>(record);
    switch (step.Move) {
        case Transform_Step::TRANSLATION:
            sphere->Center = Vector_Add(sphere->Center, step.Amount);
            break;
        case Transform_Step::ROTATION:
            Transform_Point(sphere->Center, sphere->Center, step.Matrix);
            break;
        case Transform_Step::SCALING: {
            const Vector& factors = step.Amount;
            if (factors.x != factors.y || factors.x != factors.z)
                throw Fatal("Error - you cannot scale a sphere unevenly\n");
            sphere->Center = Vector_Scale(sphere->Center, factors.x);
            Set_Sphere_Radius(*sphere, sphere->Radius * factors.x);
            break;
        }
    }
    sphere->Primary_Cached = 0;
    Transform_Textures(&sphere->Texture, step.Matrix);
}

void Sphere_Invert(Record_Header* record) {
    Sphere* sphere = static_cast<Sphere*>(record);
    sphere->Inverted = !sphere->Inverted;
}

// The surface lies within |radius| of the centre along every axis, inverted or not.
Bounding_Box Sphere_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    return rules.Exact(Box_Around(sphere->Center, std::fabs(sphere->Radius)));
}

// The inside, slack and all, reaches sqrt(radius^2 + slack) from the centre; an inverted
// sphere's is everywhere else.
Bounding_Box Sphere_Inside_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    if (sphere->Inverted) return Everything_Box();
    return rules.Exact(
        Box_Around(sphere->Center, std::sqrt(sphere->Radius_Squared + INSIDE_SLACK)));
}

void Sphere_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Cache_Sphere_Primary(*static_cast<Sphere*>(record), origin);
}

// Inverted or not, its hits are those of Sphere_Depths on these numbers.
bool Sphere_Flat_Form(const Record_Header* record, Flat_Numbers& numbers) {
    const Sphere* sphere = static_cast<const Sphere*>(record);
    numbers.Form = Flat_Numbers::SPHERE;
    numbers.Shape = sphere;
    numbers.Centre = sphere->Center;
    numbers.Radius_Squared = sphere->Radius_Squared;
    numbers.Inverse_Radius = sphere->Inverse_Radius;
    return true;
}

}  // namespace

const Methods Sphere_Methods = {
    Generic_Nearest_Intersection,
    Sphere_Collect_Intersections,
    Sphere_Inside,
    Sphere_Normal,
    Sphere_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Sphere_Invert,
    Sphere_Bounds,
    Sphere_Inside_Bounds,
    Sphere_Fill_Primary_Cache,
    Sphere_Flat_Form,
    Sphere_Transform,
};

Sphere* New_Sphere() {
    Sphere* sphere = New_Record<Sphere>("Cannot allocate shape");
    sphere->Methods = &Sphere_Methods;
    sphere->Kind = SPHERE_KIND;
    return sphere;
}

void Set_Sphere_Radius(Sphere& sphere, double radius) {
    sphere.Radius = radius;
    sphere.Radius_Squared = radius * radius;
    sphere.Inverse_Radius = 1 / radius;
}

void Cache_Sphere_Primary(Sphere& sphere, const Vector& origin) {
    sphere.Primary_Offset = Vector_Sub(sphere.Center, origin);
    sphere.Primary_Offset_Squared = Dot(sphere.Primary_Offset, sphere.Primary_Offset);
    sphere.Primary_Inside = sphere.Radius_Squared > sphere.Primary_Offset_Squared;
    sphere.Primary_Cached = 1;
}
