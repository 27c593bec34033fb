// The container records the tracer sees at the top level (objects and composites), the view
// point, and the generic nearest-hit slot that every kind shares.

#include "trace/scene_model.h"

#include <cstdio>

#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

// Get_Queue limits any request of 32 or more to a capacity of 31, so both sizes here give the same
// queue, which holds at most 30 hits. Past that, Queue_Insert overwrites the last heap position
// instead of growing.
constexpr int LOCAL_QUEUE_SIZE = 128;
constexpr int COMPOSITE_QUEUE_SIZE = 160;

// Overwrites member's own Next, so a caller walking a list must prepend copies, not the nodes it
// is walking. Linking at the head reverses the order: prepending a, b and c in turn leaves c, b,
// a.
template <class T>
void Prepend(T* member, T*& head) {
    member->Next = head;
    head = member;
}

// Step one of collecting an object or a composite. A bound passes when the ray meets it or
// starts inside it; the first bound that does neither means the ray misses the entry.
bool Passes_Bounds(const Frame_Entry* entry, const Ray& ray, Render_Context& context) {
    // An entry without bounds skips the loop and passes. Every bound has to pass, so the first
    // miss spares the remaining tests as well as the entry's own shape or children.
    for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next) {
        ++context.Stats.Bounds_Tests;
        // Only whether there is a hit matters here; the record is thrown away. Inside runs only
        // when no hit was found, which covers a ray that starts within the bound.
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
    // Each turn removes one entry from local, so the loop ends with that queue empty. With hits at
    // depths 2, 5 and 9 and a clip holding only the point at 5, the caller's queue gains that one
    // hit and the result is true.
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
                // One failing clip is enough to drop the hit. The break also skips the success
                // count, so Clip_Tests grows by one more than Clip_Succeeded for each dropped hit.
                break;
            }
            ++context.Stats.Clip_Succeeded;
        }
        if (ok) {
            if (debug) context.Messages.Print("ok\n");
            Queue_Insert(queue, *hit);
            added = true;
        }
        // Has to come after the insertion: hit points at slot 1 of the local heap, and removing
        // the top overwrites that slot with another entry.
        Queue_Remove_Top(local);
    }
    return added;
}

// True when every bound and every clip contains the point; the first failure ends the test.
bool Inside_Bounds_And_Clips(const Vector& point, const Frame_Entry* entry,
                             Render_Context& context) {
    // Empty lists contain every point, so an entry without bounds and clips leaves the decision to
    // its shape or children.
    for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next)
        if (!Inside(point, bound, context)) return false;
    for (const Shape* clip = entry->Clips; clip != nullptr; clip = clip->Next)
        if (!Inside(point, clip, context)) return false;
    return true;
}

// A copy of a list of bounds or clips, in reverse order (each copy is prepended). Copied CSG
// records hand the new owner to all their members; other shapes keep the Parent they had.
Shape* Copy_Shape_List(const Shape* list, Object* new_owner) {
    // A null new_owner means that no owner is handed on, which is how composites call this. An
    // empty list gives null.
    Shape* copies = nullptr;
    for (const Shape* shape = list; shape != nullptr; shape = shape->Next) {
        Shape* copy = Copy(shape);
        if (new_owner != nullptr && Is_Csg(copy))
            Set_Parent(static_cast<CSG_Shape*>(copy), new_owner);
        Prepend(copy, copies);
    }
    return copies;
}

void Transform_List(Shape* list, const Transform_Step& step) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Transform(shape, step);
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
    // Each clip can only shrink the box, and with no clips it comes back as it was given. A box
    // spanning 0 to 6 along x with a clip spanning 1 to 10 leaves 1 to 6.
    for (const Shape* clip = entry->Clips; clip != nullptr; clip = clip->Next)
        box = Box_Intersection(box, Inside_Bounds(clip, rules));
    return box;
}

// Object

bool Object_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                  Render_Context& context) {
    // The downcast relies on the record having been given Object_Methods, which New_Object pairs
    // with an Object. The same holds for the other methods in that table.
    const Object* object = static_cast<const Object*>(record);
    // Tested before a queue is taken, so this early return has nothing to give back.
    if (!Passes_Bounds(object, ray, context)) return false;
    // Held until the shape and the clips are done, so nesting adds up.
    // Generic_Nearest_Intersection on a composite with an object inside holds three of the pool's
    // 32 queues by this point, before the shape takes any of its own.
    Prioq* local = Get_Queue(context.Queues, LOCAL_QUEUE_SIZE);
    // Most rays miss most objects; an empty local queue has nothing to pass on.
    bool added = Collect_Intersections(object->Shape, ray, local, context) &&
                 Pass_Through_Clips(object, local, queue, true, context);
    // Reached whether or not there were hits. An exception thrown in between skips it, and the
    // queue then stays out of the pool until Reclaim_Queues runs.
    Release_Queue(context.Queues, local);
    return added;
}

// Here the bounds do count: the point itself must lie in each one. When hits are collected, the
// bounds only test the ray and never the hit point.
bool Object_Inside(const Vector& point, const Record_Header* record, Render_Context& context) {
    const Object* object = static_cast<const Object*>(record);
    return Inside_Bounds_And_Clips(point, object, context) && Inside(point, object->Shape, context);
}

Record_Header* Object_Copy(const Record_Header* record) {
    const Object* source = static_cast<const Object*>(record);
    Object* copy = Copy_Record(*source, "Cannot allocate object");
    // The copy belongs to no list until the caller links it; keeping the source's link would tie
    // it to the source's neighbours.
    copy->Next = nullptr;
    copy->Bounds = Copy_Shape_List(source->Bounds, copy);
    copy->Clips = Copy_Shape_List(source->Clips, copy);
    copy->Shape = nullptr;
    if (source->Shape != nullptr) {
        copy->Shape = Copy(source->Shape);
        // Set_Parent reaches the members of a CSG shape but not the CSG record itself, whereas a
        // plain shape has its Parent set directly.
        if (Is_Csg(copy->Shape))
            Set_Parent(static_cast<CSG_Shape*>(copy->Shape), copy);
        else
            copy->Shape->Parent = copy;
    }
    // A shared texture stays shared by the copy: a copy of the list is the list.
    if (source->Texture != nullptr && !source->Shares_Texture)
        copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// The light's own origin moves with the object: added to, turned, or multiplied by the factors.
void Object_Transform(Record_Header* record, const Transform_Step& step) {
    Object* object = static_cast<Object*>(record);
    Transform_List(object->Bounds, step);
    Transform_List(object->Clips, step);
    Transform(object->Shape, step);
    // The light's position is no shape, so Transform does not reach it and it is moved by hand.
    // Scaling by (2, 2, 2) takes a light at (1, 2, 3) to (2, 4, 6), in step with the shape.
    switch (step.Move) {
        case Transform_Step::TRANSLATION:
            object->Light_Position = Vector_Add(object->Light_Position, step.Amount);
            break;
        case Transform_Step::ROTATION:
            Transform_Point(object->Light_Position, object->Light_Position, step.Matrix);
            break;
        case Transform_Step::SCALING:
            object->Light_Position = Vector_Multiply(object->Light_Position, step.Amount);
            break;
    }
    // A move that changes no layer (every one a plain colour) leaves a shared texture shared.
    if (object->Shares_Texture && Textures_Move(object->Texture)) Own_Texture(*object);
    // Must follow the ownership step above; otherwise the move would also change layers that other
    // objects share.
    Transform_Textures(&object->Texture, step.Matrix);
}

void Object_Invert(Record_Header* record) {
    Object* object = static_cast<Object*>(record);
    Invert_List(object->Bounds);
    Invert_List(object->Clips);
    Invert(object->Shape);
}

// Bounds never cut hits, so only the shape and the clips decide where they lie.
Bounding_Box Object_Bounds(const Record_Header* record, Box_Rules& rules) {
    // An object without a shape gets the unlimited box, so only its clips can narrow it.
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
    // On this exit numbers is left untouched, so a caller may read it only after a true result.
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
    // The children's results are ignored because an empty local queue makes Pass_Through_Clips
    // return false anyway. Sharing one queue merges the children by depth: hits at 4 and 7 from
    // one child and 5 from another leave in the order 4, 5, 7.
    for (const Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Collect_Intersections(child, ray, local, context);
    bool added = Pass_Through_Clips(composite, local, queue, false, context);
    Release_Queue(context.Queues, local);
    return added;
}

// The composite is the union of its children, cut by its own bounds and clips. One child
// containing the point is enough, and a composite without children contains nothing.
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
    // Prepend links onto whatever the head holds, so the head must be empty first, or the copies
    // would run on into the source's own children.
    copy->Children = nullptr;
    for (const Frame_Entry* child = source->Children; child != nullptr; child = child->Next)
        Prepend(Copy(child), copy->Children);
    // A composite is no Object and so cannot be the Parent of a shape, hence the null owner.
    copy->Bounds = Copy_Shape_List(source->Bounds, nullptr);
    copy->Clips = Copy_Shape_List(source->Clips, nullptr);
    return copy;
}

// Every child, bound and clip takes the same step, so their arrangement relative to each other is
// kept. Object children move their lights and textures in Object_Transform.
void Composite_Transform(Record_Header* record, const Transform_Step& step) {
    Composite* composite = static_cast<Composite*>(record);
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
        Transform(child, step);
    Transform_List(composite->Bounds, step);
    Transform_List(composite->Clips, step);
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
    // The empty box adds nothing to a union, so it is the starting value, and a composite without
    // children keeps it. Children spanning 0 to 2 and 5 to 6 along x give 0 to 6, gap included.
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
    // The new record already has its method table, kind and default values, so only the four
    // vectors are carried over.
    Viewpoint* copy = New_Viewpoint();
    copy->Location = source->Location;
    copy->Direction = source->Direction;
    copy->Right = source->Right;
    copy->Up = source->Up;
    return copy;
}

// A translation moves only the location; a turn or a scaling carries all four vectors.
void Viewpoint_Transform(Record_Header* record, const Transform_Step& step) {
    Viewpoint* viewpoint = static_cast<Viewpoint*>(record);
    // Direction, Right and Up are offsets from the location rather than points, so adding an
    // amount to them would turn or skew the view.
    if (step.Move == Transform_Step::TRANSLATION) {
        viewpoint->Location = Vector_Add(viewpoint->Location, step.Amount);
        return;
    }
    // Scaling also changes the lengths of the three offsets. A uniform factor of 2 doubles them
    // all, and since Make_Primary_Ray normalises their sum, the rays keep their directions and
    // only the location differs.
    Transform_Point(viewpoint->Location, viewpoint->Location, step.Matrix);
    Transform_Point(viewpoint->Direction, viewpoint->Direction, step.Matrix);
    Transform_Point(viewpoint->Up, viewpoint->Up, step.Matrix);
    Transform_Point(viewpoint->Right, viewpoint->Right, step.Matrix);
}

}  // namespace

// Clearing the flag makes a second call do nothing and tells Object_Copy to duplicate the layers
// from now on. The old list is not freed, since other objects may still use it.
void Own_Texture(Object& object) {
    if (!object.Shares_Texture) return;
    object.Texture = Copy_Textures(object.Texture);
    object.Shares_Texture = false;
}

bool Generic_Nearest_Intersection(const Record_Header* shape, const Ray& ray, Intersection& hit,
                                  Render_Context& context) {
    Prioq* queue = Get_Queue(context.Queues, LOCAL_QUEUE_SIZE);
    bool found = false;
    if (Collect_Intersections(shape, ray, queue, context)) {
        if (const Intersection* top = Queue_Top(queue)) {
            // Copied out before the release below, because top points into pool storage that the
            // next user of the queue overwrites. On a miss, hit keeps its earlier contents.
            hit = *top;
            found = true;
        }
    }
    Release_Queue(context.Queues, queue);
    return found;
}

namespace {

// A step carries both forms of the move because they are used differently: Object_Transform adds
// or multiplies a light by Amount, while rotations and textures need Matrix.
Transform_Step Step_Of(Transform_Step::Move_Kind move, const Vector& amount) {
    Transform_Step step;
    step.Move = move;
    step.Amount = amount;
    switch (move) {
        case Transform_Step::TRANSLATION:
            Make_Translation(step.Matrix, amount);
            break;
        case Transform_Step::ROTATION:
            Make_Rotation(step.Matrix, amount);
            break;
        case Transform_Step::SCALING:
            Make_Scaling(step.Matrix, amount);
            break;
    }
    return step;
}

}  // namespace

void Generic_Translate(Record_Header* shape, const Vector& amount) {
    Transform(shape, Step_Of(Transform_Step::TRANSLATION, amount));
}
void Generic_Rotate(Record_Header* shape, const Vector& degrees) {
    Transform(shape, Step_Of(Transform_Step::ROTATION, degrees));
}
void Generic_Scale(Record_Header* shape, const Vector& factors) {
    Transform(shape, Step_Of(Transform_Step::SCALING, factors));
}

// The entries are matched by position, so their order must follow the declaration of Methods, and
// a slot this kind does not fill needs an explicit nullptr. All three tables here have 14 entries.
const Methods Object_Methods = {
    Generic_Nearest_Intersection,
    Object_Collect_Intersections,
    Object_Inside,
    nullptr,
    Object_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Object_Invert,
    Object_Bounds,
    nullptr,
    Object_Fill_Primary_Cache,
    Object_Flat_Form,
    Object_Transform,
};

const Methods Composite_Methods = {
    Generic_Nearest_Intersection,
    Composite_Collect_Intersections,
    Composite_Inside,
    nullptr,
    Composite_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Composite_Invert,
    Composite_Bounds,
    nullptr,
    Composite_Fill_Primary_Cache,
    nullptr,
    Composite_Transform,
};

// The camera is only ever copied and moved, never traced.
const Methods Viewpoint_Methods = {
    nullptr,        nullptr,
    nullptr,        nullptr,
    Viewpoint_Copy, Generic_Translate,
    Generic_Rotate, Generic_Scale,
    nullptr,        nullptr,
    nullptr,        nullptr,
    nullptr,        Viewpoint_Transform,
};

Object* New_Object() {
    Object* object = New_Record<Object>("Cannot allocate object");
    // Methods and Kind have to agree: calls go through the first, while Entry_Dithers picks its
    // cast by the second.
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
    // Assigning a fresh Viewpoint wipes the method table and the kind along with the vectors, so
    // both are set again afterwards.
    viewpoint = Viewpoint();
    viewpoint.Methods = &Viewpoint_Methods;
    viewpoint.Kind = VIEWPOINT_KIND;
}

// Sets the owner on members at every depth, but not on csg itself. For a union of a sphere and an
// intersection of two boxes, four shapes get the new Parent: the sphere, the intersection and both
// boxes.
void Set_Parent(CSG_Shape* csg, Object* object) {
    for (Shape* member = csg->Children; member != nullptr; member = member->Next) {
        member->Parent = object;
        if (Is_Csg(member)) Set_Parent(static_cast<CSG_Shape*>(member), object);
    }
}

namespace {

// Declared ahead because the two functions call each other: a layer may hold tiles, and tiles are
// lists of layers.
bool Layers_Dither(const Texture* list, int depth);

bool Layer_Dithers(const Texture& layer, int depth) {
    if (layer.Randomness != 0) return true;
    // Tiles is read only for this kind of pattern; for the others the colours are not looked at.
    if (layer.Colour_Kind == CHECKER_TEXTURE_PATTERN &&
        (Layers_Dither(layer.Colour1.Tiles, depth) || Layers_Dither(layer.Colour2.Tiles, depth)))
        return true;
    return false;
}

// Lists are walked through both links a layer may have; tiles hold lists of their own. Nesting
// deeper than any scene could hold counts as dithering, the safe answer.
bool Layers_Dither(const Texture* list, int depth) {
    // Depth counts nesting, not the number of layers: the outer list runs at 0, the tiles of its
    // checker at 1 and tiles within those at 2, while following Next adds nothing.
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

// Walks the siblings as well as the members below them, so it must be given the head of a list. A
// null texture list counts as not dithering.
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
        // Any entry that is not an object is cast to a composite, so a further kind of frame entry
        // would need a branch of its own here.
        if (entry->Kind == OBJECT_KIND) {
            const Object* object = static_cast<const Object*>(entry);
            if (Layers_Dither(object->Texture, 0)) return true;
            if (object->Shape != nullptr) {
                // The object's shape is examined on its own rather than through Shape_Dithers,
                // which would go on along the shape's Next link. Only the children of a CSG shape
                // form a list to walk.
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
    // The caches are filled for this one origin, so they have to be filled again once the location
    // changes.
    const Vector origin = frame.View_Point.Location;
    for (Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next)
        Fill_Primary_Cache(entry, origin);
}

// The search stops at the first layer that dithers; a frame without objects gives false.
bool Frame_Uses_Random_Dither(const Frame& frame) {
    return Entry_Dithers(frame.Objects);
}
