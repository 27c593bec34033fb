// Fills the primary-ray caches once, after parsing and before the first ray, so the scene is
// only read while rendering. This is the one place that looks at every kind by number: each
// kind with a cache names its own filling routine below.

#include "shapes/primary_caches.h"

#include "shapes/csg.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "trace/scene_model.h"

namespace {

void Fill_Record(Record_Header* record, const Vector& origin);

void Fill_List(Shape* list, const Vector& origin) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Fill_Record(shape, origin);
}

void Fill_Entry_Lists(Frame_Entry* entry, const Vector& origin) {
    Fill_List(entry->Bounds, origin);
    Fill_List(entry->Clips, origin);
}

void Fill_Record(Record_Header* record, const Vector& origin) {
    if (record == nullptr) return;
    switch (record->Kind) {
        case OBJECT_KIND: {
            Object* object = static_cast<Object*>(record);
            Fill_Entry_Lists(object, origin);
            Fill_Record(object->Shape, origin);
            break;
        }
        case COMPOSITE_KIND: {
            Composite* composite = static_cast<Composite*>(record);
            Fill_Entry_Lists(composite, origin);
            for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
                Fill_Record(child, origin);
            break;
        }
        case CSG_UNION_KIND:
        case CSG_INTERSECTION_KIND:
            Fill_List(static_cast<CSG_Shape*>(record)->Children, origin);
            break;
        case SPHERE_KIND:
            Cache_Sphere_Primary(*static_cast<Sphere*>(record), origin);
            break;
        case PLANE_KIND:
            Cache_Plane_Primary(*static_cast<Plane*>(record), origin);
            break;
        // Kinds whose hit test has an origin-dependent part get their case here as they arrive
        // (the quadric's constant term, the triangles' numerator).
        case QUADRIC_KIND:
        case TRIANGLE_KIND:
        case SMOOTH_TRIANGLE_KIND:
        default:
            // No cache: these kinds compute everything per ray.
            break;
    }
}

}  // namespace

void Fill_Primary_Caches(Frame& frame) {
    const Vector origin = frame.View_Point.Location;
    for (Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next)
        Fill_Record(entry, origin);
}
