#pragma once
// Constructive solid geometry: unions and intersections of member shapes. A difference is an
// intersection whose members after the first were inverted when the scene was read. CSG records
// have no surface of their own; every hit names one of their primitive members.

#include "trace/scene_model.h"

struct CSG_Shape : Shape {
    struct Shape* Children = nullptr;  // reverse of scene order
};

extern const struct Methods CSG_Union_Methods;
extern const struct Methods CSG_Intersection_Methods;

CSG_Shape* New_CSG_Union();
CSG_Shape* New_CSG_Intersection();
// Gives every member, at any depth, the object as Parent; the record's own Parent is unchanged.
// Inline because an object's Copy (in the tracing core, which links no shapes) re-parents with it.
inline void Set_Parent(CSG_Shape* csg, struct Object* object) {
    for (Shape* member = csg->Children; member != nullptr; member = member->Next) {
        member->Parent = object;
        if (Is_Csg(member)) Set_Parent(static_cast<CSG_Shape*>(member), object);
    }
}
