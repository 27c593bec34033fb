/*
 * Walks the frame's entries depth first, carrying the view point down to each shape, where the
 * shape's kind row does the computing. Composites recurse through Fill_Entry, and CSG records
 * through Fill_List and Fill_Shape_Cache in turn.
 */
#include "scene/primary_caches.h"

#include "scene/shape_kinds.h"
#include "trace/scene_model.h"

namespace {

void Fill_List(Shape* list, const Vector& origin) {
    for (Shape* shape = list; shape != nullptr; shape = shape->Next) Fill_Shape_Cache(*shape, origin);
}

void Fill_Entry(Frame_Entry* entry, const Vector& origin) {
    Fill_List(entry->Bounds, origin);
    Fill_List(entry->Clips, origin);
    // Every kind other than OBJECT_KIND is cast to Composite, so a third kind of entry would need
    // its own branch here.
    if (entry->Kind == OBJECT_KIND) {
        Object* object = static_cast<Object*>(entry);
        if (object->Shape != nullptr) Fill_Shape_Cache(*object->Shape, origin);
    } else {
        Composite* composite = static_cast<Composite*>(entry);
        for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next)
            Fill_Entry(child, origin);
    }
}

}  // namespace

void Fill_Shape_Cache(Shape& shape, const Vector& origin) {
    if (Is_Csg(&shape)) {
        Fill_List(static_cast<CSG_Shape&>(shape).Children, origin);
        return;
    }
    const Shape_Kind_Row* row = Shape_Row_For(shape);
    // A kind without a row or without a fill function is passed over.
    if (row != nullptr && row->Fill_Primary_Cache != nullptr) row->Fill_Primary_Cache(shape, origin);
}

void Fill_Primary_Caches(Frame& frame) {
    const Vector origin = frame.View_Point.Location;
    for (Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next)
        Fill_Entry(entry, origin);
}
