// The container records the tracer sees at the top level (objects and composites), the view
// point, and the generic nearest-hit slot that every kind shares.

#include "trace/scene_model.h"

#include <cstdio>

#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr int LOCAL_QUEUE_SIZE = 128;
constexpr int COMPOSITE_QUEUE_SIZE = 160;

template <class T>
void Prepend(T* member, T*& head) {
    member->Next = head;
    head = member;
}

// Step one of collecting an object or a composite. A bound passes when the ray meets it or
// starts inside it; the first bound that does neither means the ray misses the entry.
bool Passes_Bounds(const Frame_Entry* entry, const Ray& ray, Render_Context& context) {
    for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next) {
        ++context.Stats.Bounds_Tests;
        Intersection ignored;
        if (!Nearest_Intersection(bound, ray, ignored, context) &&
            !Inside(ray.Origin, bound, context))
            return false;
        ++context.Stats.Bounds_Succeeded;
    }
    return true;
}

// Moves the hits of the local queue, nearest first, into the caller's queue, keeping only those
// inside every clip. Only objects print the clip trace.
bool Pass_Through_Clips(const Frame_Entry* entry, Prioq* local, Prioq* queue, bool trace_clips,
                        Render_Context& context) {
    const bool debug = trace_clips && context.Settings.Debug;
    bool added = false;
    while (const Intersection* hit = Queue_Top(local)) {
        bool ok = true;
        for (const Shape* clip = entry->Clips; clip != nullptr; clip = clip->Next) {
            ++context.Stats.Clip_Tests;
            if (debug)
                context.Messages.Print("Test (%.4lf, %.4lf, %.4lf)\n", hit->Point.x, hit->Point.y,
                                       hit->Point.z);
            if (!Inside(hit->Point, clip, context)) {
                if (debug) context.Messages.Print("not ok\n");
                ok = false;
                break;
            }
            ++context.Stats.Clip_Succeeded;
        }
        if (ok) {
            if (debug) context.Messages.Print("ok\n");
            Queue_Insert(queue, *hit);
            added = true;
        }
        Queue_Remove_Top(local);
    }
    return added;
}

// True when every bound and every clip contains the point; the first failure ends the test.
bool Inside_Bounds_And_Clips(const Vector& point, const Frame_Entry* entry,
                             Render_Context& context) {
    for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next)
        if (!Inside(point, bound, context)) return false;
    for (const Shape* clip = entry->Clips; clip != nullptr; clip = clip->Next)
        if (!Inside(point, clip, context)) return false;
    return true;
}

// A copy of a list of bounds or clips, in reverse order (each copy is prepended). Copied CSG
// records hand the new owner to all their members; other shapes keep the Parent they had.
Shape* Copy_Shape_List(const Shape* list, Object* new_owner) {
    Shape* copies = nullptr;
    for (const Shape* shape = list; shape != nullptr; shape = shape->Next) {
        Shape* copy = Copy(shape);
        if (new_owner != nullptr && Is_Csg(copy))
            Set_Parent(static_cast<CSG_Shape*>(copy), new_owner);
        Prepend(copy, copies);
    }
    return copies;
}

void Translate_List(Shape* list, const Vector& amount) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Translate(shape, amount);
}
void Rotate_List(Shape* list, const Vector& degrees) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Rotate(shape, degrees);
}
void Scale_List(Shape* list, const Vector& factors) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Scale(shape, factors);
}
void Invert_List(Shape* list) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Invert(shape);
}
void Fill_List_Caches(Shape* list, const Vector& origin) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next)
        Fill_Primary_Cache(shape, origin);
}

// An entry's hits all lie inside every clip.
Bounding_Box Clipped(Bounding_Box box, const Frame_Entry* entry, Box_Rules& rules) {
    for (const Shape* clip = entry->Clips; clip != nullptr; clip = clip->Next)
        box = Box_Intersection(box, Inside_Bounds(clip, rules));
    return box;
}

// Object

bool Object_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                  Render_Context& context) {
    const Object* object = static_cast<const Object*>(record);
    if (!Passes_Bounds(object, ray, context)) return false;
    Prioq* local = Get_Queue(context.Queues, LOCAL_QUEUE_SIZE);
    // Most rays miss most objects; an empty local queue has nothing to pass on.
    bool added = Collect_Intersections(object->Shape, ray, local, context) &&
                 Pass_Through_Clips(object, local, queue, true, context);
    Release_Queue(context.Queues, local);
    return added;
}

bool Object_Inside(const Vector& point, const Record_Header* record, Render_Context& context) {
    const Object* object = static_cast<const Object*>(record);
    return Inside_Bounds_And_Clips(point, object, context) && Inside(point, object->Shape, context);
}

Record_Header* Object_Copy(const Record_Header* record) {
    const Object* source = static_cast<const Object*>(record);
    Object* copy = Copy_Record(*source, "Cannot allocate object");
    copy->Next = nullptr;
    copy->Bounds = Copy_Shape_List(source->Bounds, copy);
    copy->Clips = Copy_Shape_List(source->Clips, copy);
    copy->Shape = nullptr;
    if (source->Shape != nullptr) {
        copy->Shape = Copy(source->Shape);
        if (Is_Csg(copy->Shape))
            Set_Parent(static_cast<CSG_Shape*>(copy->Shape), copy);
        else
            copy->Shape->Parent = copy;
    }
    if (source->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

void Object_Translate(Record_Header* record, const Vector& amount) {
    Object* object = static_cast<Object*>(record);
    Translate_List(object->Bounds, amount);
    Translate_List(object->Clips, amount);
    Translate(object->Shape, amount);
    object->Light_Position = Vector_Add(object->Light_Position, amount);
    Translate_Textures(&object->Texture, amount);
}

void Object_Rotate(Record_Header* record, const Vector& degrees) {
    Object* object = static_cast<Object*>(record);
    Rotate_List(object->Bounds, degrees);
    Rotate_List(object->Clips, degrees);
    Rotate(object->Shape, degrees);
    Transformation rotation;
    Make_Rotation(rotation, degrees);
    Transform_Point(object->Light_Position, object->Light_Position, rotation);
    Rotate_Textures(&object->Texture, degrees);
}

void Object_Scale(Record_Header* record, const Vector& factors) {
    Object* object = static_cast<Object*>(record);
    Scale_List(object->Bounds, factors);
    Scale_List(object->Clips, factors);
    Scale(object->Shape, factors);
    object->Light_Position = Vector_Multiply(object->Light_Position, factors);
    Scale_Textures(&object->Texture, factors);
}

void Object_Invert(Record_Header* record) {
    Object* object = static_cast<Object*>(record);
    Invert_List(object->Bounds);
    Invert_List(object->Clips);
    Invert(object->Shape);
}

// Bounds never cut hits, so only the shape and the clips decide where they lie.
Bounding_Box Object_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Object* object = static_cast<const Object*>(record);
    const Bounding_Box box =
        object->Shape != nullptr ? Bounds(object->Shape, rules) : Everything_Box();
    return Clipped(box, object, rules);
}

void Object_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Object* object = static_cast<Object*>(record);
    Fill_List_Caches(object->Bounds, origin);
    Fill_List_Caches(object->Clips, origin);
    if (object->Shape != nullptr) Fill_Primary_Cache(object->Shape, origin);
}

// Without bounds and clips an object's hits are its shape's.
bool Object_Flat_Form(const Record_Header* record, Flat_Numbers& numbers) {
    const Object* object = static_cast<const Object*>(record);
    if (object->Bounds != nullptr || object->Clips != nullptr || object->Shape == nullptr)
        return false;
    return Flat_Form(object->Shape, numbers);
}

// Composite

bool Composite_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                     Render_Context& context) {
    const Composite* composite = static_cast<const Composite*>(record);
    if (!Passes_Bounds(composite, ray, context)) return false;
    Prioq* local = Get_Queue(context.Queues, COMPOSITE_QUEUE_SIZE);
    for (const Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Collect_Intersections(child, ray, local, context);
    bool added = Pass_Through_Clips(composite, local, queue, false, context);
    Release_Queue(context.Queues, local);
    return added;
}

bool Composite_Inside(const Vector& point, const Record_Header* record, Render_Context& context) {
    const Composite* composite = static_cast<const Composite*>(record);
    if (!Inside_Bounds_And_Clips(point, composite, context)) return false;
    for (const Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        if (Inside(point, child, context)) return true;
    return false;
}

// Children re-parent their own shapes when they are copied, so nothing is re-parented here.
Record_Header* Composite_Copy(const Record_Header* record) {
    const Composite* source = static_cast<const Composite*>(record);
    Composite* copy = Copy_Record(*source, "Cannot allocate object");
    copy->Next = nullptr;
    copy->Children = nullptr;
    for (const Frame_Entry* child = source->Children; child != nullptr; child = child->Next)
        Prepend(Copy(child), copy->Children);
    copy->Bounds = Copy_Shape_List(source->Bounds, nullptr);
    copy->Clips = Copy_Shape_List(source->Clips, nullptr);
    return copy;
}

void Composite_Translate(Record_Header* record, const Vector& amount) {
    Composite* composite = static_cast<Composite*>(record);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Translate(child, amount);
    Translate_List(composite->Bounds, amount);
    Translate_List(composite->Clips, amount);
}

void Composite_Rotate(Record_Header* record, const Vector& degrees) {
    Composite* composite = static_cast<Composite*>(record);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Rotate(child, degrees);
    Rotate_List(composite->Bounds, degrees);
    Rotate_List(composite->Clips, degrees);
}

void Composite_Scale(Record_Header* record, const Vector& factors) {
    Composite* composite = static_cast<Composite*>(record);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Scale(child, factors);
    Scale_List(composite->Bounds, factors);
    Scale_List(composite->Clips, factors);
}

void Composite_Invert(Record_Header* record) {
    Composite* composite = static_cast<Composite*>(record);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Invert(child);
    Invert_List(composite->Bounds);
    Invert_List(composite->Clips);
}

Bounding_Box Composite_Bounds(const Record_Header* record, Box_Rules& rules) {
    const Composite* composite = static_cast<const Composite*>(record);
    Bounding_Box box = Empty_Box();
    for (const Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        box = Box_Union(box, Bounds(child, rules));
    return Clipped(box, composite, rules);
}

void Composite_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Composite* composite = static_cast<Composite*>(record);
    Fill_List_Caches(composite->Bounds, origin);
    Fill_List_Caches(composite->Clips, origin);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Fill_Primary_Cache(child, origin);
}

// Viewpoint. Sky is read only by LOOK_AT while parsing; copies and moves leave it alone.

Record_Header* Viewpoint_Copy(const Record_Header* record) {
    const Viewpoint* source = static_cast<const Viewpoint*>(record);
    Viewpoint* copy = New_Viewpoint();
    copy->Location = source->Location;
    copy->Direction = source->Direction;
    copy->Right = source->Right;
    copy->Up = source->Up;
    return copy;
}

void Viewpoint_Translate(Record_Header* record, const Vector& amount) {
    Viewpoint* viewpoint = static_cast<Viewpoint*>(record);
    viewpoint->Location = Vector_Add(viewpoint->Location, amount);
}

void Transform_Viewpoint(Viewpoint* viewpoint, const Transformation& transformation) {
    Transform_Point(viewpoint->Location, viewpoint->Location, transformation);
    Transform_Point(viewpoint->Direction, viewpoint->Direction, transformation);
    Transform_Point(viewpoint->Up, viewpoint->Up, transformation);
    Transform_Point(viewpoint->Right, viewpoint->Right, transformation);
}

void Viewpoint_Rotate(Record_Header* record, const Vector& degrees) {
    Transformation rotation;
    Make_Rotation(rotation, degrees);
    Transform_Viewpoint(static_cast<Viewpoint*>(record), rotation);
}

void Viewpoint_Scale(Record_Header* record, const Vector& factors) {
    Transformation scaling;
    Make_Scaling(scaling, factors);
    Transform_Viewpoint(static_cast<Viewpoint*>(record), scaling);
}

}  // namespace

bool Generic_Nearest_Intersection(const Record_Header* shape, const Ray& ray, Intersection& hit,
                                  Render_Context& context) {
    Prioq* queue = Get_Queue(context.Queues, LOCAL_QUEUE_SIZE);
    bool found = false;
    if (Collect_Intersections(shape, ray, queue, context)) {
        if (const Intersection* top = Queue_Top(queue)) {
            hit = *top;
            found = true;
        }
    }
    Release_Queue(context.Queues, queue);
    return found;
}

const Methods Object_Methods = {
    Generic_Nearest_Intersection,
    Object_Collect_Intersections,
    Object_Inside,
    nullptr,
    Object_Copy,
    Object_Translate,
    Object_Rotate,
    Object_Scale,
    Object_Invert,
    Object_Bounds,
    nullptr,
    Object_Fill_Primary_Cache,
    Object_Flat_Form,
};

const Methods Composite_Methods = {
    Generic_Nearest_Intersection,
    Composite_Collect_Intersections,
    Composite_Inside,
    nullptr,
    Composite_Copy,
    Composite_Translate,
    Composite_Rotate,
    Composite_Scale,
    Composite_Invert,
    Composite_Bounds,
    nullptr,
    Composite_Fill_Primary_Cache,
    nullptr,
};

// The camera is only ever copied and moved, never traced.
const Methods Viewpoint_Methods = {
    nullptr,          nullptr,         nullptr, nullptr, Viewpoint_Copy, Viewpoint_Translate,
    Viewpoint_Rotate, Viewpoint_Scale, nullptr, nullptr, nullptr,        nullptr,
    nullptr,
};

Object* New_Object() {
    Object* object = New_Record<Object>("Cannot allocate object");
    object->Methods = &Object_Methods;
    object->Kind = OBJECT_KIND;
    return object;
}

Composite* New_Composite() {
    Composite* composite = New_Record<Composite>("Cannot allocate object");
    composite->Methods = &Composite_Methods;
    composite->Kind = COMPOSITE_KIND;
    return composite;
}

Viewpoint* New_Viewpoint() {
    Viewpoint* viewpoint = New_Record<Viewpoint>("Cannot allocate viewpoint");
    Reset_Viewpoint(*viewpoint);
    return viewpoint;
}

void Reset_Viewpoint(Viewpoint& viewpoint) {
    viewpoint = Viewpoint();
    viewpoint.Methods = &Viewpoint_Methods;
    viewpoint.Kind = VIEWPOINT_KIND;
}

void Set_Parent(CSG_Shape* csg, Object* object) {
    for (Shape* member = csg->Children; member != nullptr; member = member->Next) {
        member->Parent = object;
        if (Is_Csg(member)) Set_Parent(static_cast<CSG_Shape*>(member), object);
    }
}

namespace {

bool Layers_Dither(const Texture* list, int depth);

bool Layer_Dithers(const Texture& layer, int depth) {
    if (layer.Randomness != 0) return true;
    if (layer.Colour_Kind == CHECKER_TEXTURE_PATTERN &&
        (Layers_Dither(layer.Colour1.Tiles, depth) || Layers_Dither(layer.Colour2.Tiles, depth)))
        return true;
    return false;
}

// Lists are walked through both links a layer may have; tiles hold lists of their own. Nesting
// deeper than any scene could hold counts as dithering, the safe answer.
bool Layers_Dither(const Texture* list, int depth) {
    if (depth > 10000) return true;
    for (const Texture* layer = list; layer != nullptr; layer = layer->Next) {
        if (Layer_Dithers(*layer, depth + 1)) return true;
        for (const Texture* material = layer->Next_Material; material != nullptr;
             material = material->Next_Material) {
            if (Layers_Dither(material, depth + 1)) return true;
        }
    }
    return false;
}

bool Shape_Dithers(const Shape* shape) {
    for (; shape != nullptr; shape = shape->Next) {
        if (Layers_Dither(shape->Texture, 0)) return true;
        if (Is_Csg(shape) && Shape_Dithers(static_cast<const CSG_Shape*>(shape)->Children))
            return true;
    }
    return false;
}

bool Entry_Dithers(const Frame_Entry* entry) {
    for (; entry != nullptr; entry = entry->Next) {
        if (entry->Kind == OBJECT_KIND) {
            const Object* object = static_cast<const Object*>(entry);
            if (Layers_Dither(object->Texture, 0)) return true;
            if (object->Shape != nullptr) {
                if (Layers_Dither(object->Shape->Texture, 0)) return true;
                if (Is_Csg(object->Shape) &&
                    Shape_Dithers(static_cast<const CSG_Shape*>(object->Shape)->Children))
                    return true;
            }
        } else if (Entry_Dithers(static_cast<const Composite*>(entry)->Children)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Fill_Primary_Caches(Frame& frame) {
    const Vector origin = frame.View_Point.Location;
    for (Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next)
        Fill_Primary_Cache(entry, origin);
}

bool Frame_Uses_Random_Dither(const Frame& frame) {
    return Entry_Dithers(frame.Objects);
}
