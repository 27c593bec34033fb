// Unions and intersections of member shapes. Inverting one exchanges its table for the other's
// (complement of a union = intersection of complements) and inverts every member.

#include "shapes/csg.h"

#include "base/fatal_error.h"
#include "trace/prioq.h"
#include "trace/render_context.h"

namespace {

constexpr int LOCAL_QUEUE_SIZE = 128;

// Every member is asked, whatever the others found; hits inside other members are kept too.
bool Union_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                 Render_Context& context) {
    const CSG_Shape* csg = static_cast<const CSG_Shape*>(record);
    bool any = false;
    for (const Shape* member = csg->Children; member != nullptr; member = member->Next)
        if (Collect_Intersections(member, ray, queue, context)) any = true;
    return any;
}

bool Union_Inside(const Vector& point, const Record_Header* record, Render_Context& context) {
    const CSG_Shape* csg = static_cast<const CSG_Shape*>(record);
    for (const Shape* member = csg->Children; member != nullptr; member = member->Next)
        if (Inside(point, member, context)) return true;
    return false;
}

// The surface of an intersection is the part of each member's surface that lies inside all the
// other members, so each member's hits are tested against the others (by identity, not by value).
bool Intersection_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                        Render_Context& context) {
    const CSG_Shape* csg = static_cast<const CSG_Shape*>(record);
    Prioq* local = Get_Queue(context.Queues, LOCAL_QUEUE_SIZE);
    bool added = false;
    for (const Shape* member = csg->Children; member != nullptr; member = member->Next) {
        Collect_Intersections(member, ray, local, context);
        while (const Intersection* hit = Queue_Top(local)) {
            bool survives = true;
            for (const Shape* other = csg->Children; other != nullptr; other = other->Next) {
                if (other == member) continue;
                if (!Inside(hit->Point, other, context)) {
                    survives = false;
                    break;
                }
            }
            if (survives) {
                Queue_Insert(queue, *hit);
                added = true;
            }
            Queue_Remove_Top(local);
        }
    }
    Release_Queue(context.Queues, local);
    return added;
}

// An empty intersection contains everything.
bool Intersection_Inside(const Vector& point, const Record_Header* record,
                         Render_Context& context) {
    const CSG_Shape* csg = static_cast<const CSG_Shape*>(record);
    for (const Shape* member = csg->Children; member != nullptr; member = member->Next)
        if (!Inside(point, member, context)) return false;
    return true;
}

// The copy's members are in reverse order and its Parent is null until Set_Parent gives it an
// owner.
Record_Header* Csg_Copy(const Record_Header* record) {
    const CSG_Shape* source = static_cast<const CSG_Shape*>(record);
    CSG_Shape* copy = New_Record<CSG_Shape>("Cannot allocate shape");
    copy->Methods = source->Methods;
    copy->Kind = source->Kind;
    for (const Shape* member = source->Children; member != nullptr; member = member->Next) {
        Shape* member_copy = Copy(member);
        member_copy->Next = copy->Children;
        copy->Children = member_copy;
    }
    return copy;
}

// The record has no place of its own: the step moves every member.
void Csg_Transform(Record_Header* record, const Transform_Step& step) {
    for (Shape* member = static_cast<CSG_Shape*>(record)->Children; member != nullptr;
         member = member->Next)
        Transform(member, step);
}

void Csg_Invert(Record_Header* record) {
    CSG_Shape* csg = static_cast<CSG_Shape*>(record);
    if (csg->Kind == CSG_UNION_KIND) {
        csg->Methods = &CSG_Intersection_Methods;
        csg->Kind = CSG_INTERSECTION_KIND;
    } else {
        csg->Methods = &CSG_Union_Methods;
        csg->Kind = CSG_UNION_KIND;
    }
    for (Shape* member = csg->Children; member != nullptr; member = member->Next) Invert(member);
}

const Shape* Members(const Record_Header* record) {
    return static_cast<const CSG_Shape*>(record)->Children;
}

// A union's hits and inside are the union of its members'.
Bounding_Box Union_Bounds(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box = Empty_Box();
    for (const Shape* member = Members(record); member != nullptr; member = member->Next)
        box = Box_Union(box, Bounds(member, rules));
    return box;
}
Bounding_Box Union_Inside_Bounds(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box = Empty_Box();
    for (const Shape* member = Members(record); member != nullptr; member = member->Next)
        box = Box_Union(box, Inside_Bounds(member, rules));
    return box;
}

// An intersection's hits are each member's hits inside all the others; its inside is where all
// the members' are.
Bounding_Box Intersection_Bounds(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box = Empty_Box();
    for (const Shape* member = Members(record); member != nullptr; member = member->Next) {
        Bounding_Box part = Bounds(member, rules);
        for (const Shape* other = Members(record); other != nullptr; other = other->Next)
            if (other != member) part = Box_Intersection(part, Inside_Bounds(other, rules));
        if (!Is_Empty(part)) box = Box_Union(box, part);
    }
    return box;
}
Bounding_Box Intersection_Inside_Bounds(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box = Everything_Box();
    for (const Shape* member = Members(record); member != nullptr; member = member->Next)
        box = Box_Intersection(box, Inside_Bounds(member, rules));
    return box;
}

void Csg_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    for (Shape* member = static_cast<CSG_Shape*>(record)->Children; member != nullptr;
         member = member->Next)
        Fill_Primary_Cache(member, origin);
}

}  // namespace

const Methods CSG_Union_Methods = {
    Generic_Nearest_Intersection,
    Union_Collect_Intersections,
    Union_Inside,
    nullptr,
    Csg_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Csg_Invert,
    Union_Bounds,
    Union_Inside_Bounds,
    Csg_Fill_Primary_Cache,
    nullptr,
    Csg_Transform,
};

const Methods CSG_Intersection_Methods = {
    Generic_Nearest_Intersection,
    Intersection_Collect_Intersections,
    Intersection_Inside,
    nullptr,
    Csg_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Csg_Invert,
    Intersection_Bounds,
    Intersection_Inside_Bounds,
    Csg_Fill_Primary_Cache,
    nullptr,
    Csg_Transform,
};

CSG_Shape* New_CSG_Union() {
    CSG_Shape* csg = New_Record<CSG_Shape>("Cannot allocate shape");
    csg->Methods = &CSG_Union_Methods;
    csg->Kind = CSG_UNION_KIND;
    return csg;
}

CSG_Shape* New_CSG_Intersection() {
    CSG_Shape* csg = New_Record<CSG_Shape>("Cannot allocate shape");
    csg->Methods = &CSG_Intersection_Methods;
    csg->Kind = CSG_INTERSECTION_KIND;
    return csg;
}
