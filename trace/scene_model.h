#pragma once
// The records a scene is made of, and the one way the tracer reaches any geometry: every record
// starts with a pointer to its kind's constant Methods table and its kind number, and callers go
// through the thin wrappers at the end of this file, never through the slots themselves.

#include <cassert>
#include <cstdint>
#include <memory>

#include "base/arena.h"
#include "base/bounding_box.h"
#include "base/vector.h"
#include "trace/shape_facts.h"

struct Texture;
struct Ray;
struct Prioq;
struct Render_Context;
struct Object;

enum Shape_Kind : int16_t {
    SPHERE_KIND = 0,
    TRIANGLE_KIND = 1,
    SMOOTH_TRIANGLE_KIND = 2,
    PLANE_KIND = 3,
    QUADRIC_KIND = 4,
    POLY_KIND = 5,
    BICUBIC_PATCH_KIND = 6,
    COMPOSITE_KIND = 7,
    OBJECT_KIND = 8,
    CSG_UNION_KIND = 9,
    CSG_INTERSECTION_KIND = 10,
    VIEWPOINT_KIND = 12,
    HEIGHT_FIELD_KIND = 13,
};

struct Record_Header {
    const struct Methods* Methods = nullptr;
    int16_t Kind = 0;
};

// What a shape found out about one of its hits, carried with the hit from Collect_Intersections
// to Normal, so that no shape keeps anything of a ray in its own record. Each kind uses what it
// needs and leaves the rest alone: a bicubic patch the normal of the sub-patch hit, a height
// field its cell and triangle, a parametric surface its coordinates.
struct Hit_Data {
    Vector Normal;
    double U = 0, V = 0;
    int32_t Cell = 0;
    int32_t Part = 0;
};

// One hit, stored by value in the queues.
struct Intersection {
    double Depth = 0;                       // along the ray's unit direction
    const struct Object* Object = nullptr;  // the Parent of the shape hit
    Vector Point;
    const struct Shape* Shape = nullptr;  // always a primitive, never a CSG record
    Hit_Data Data;                        // the shape's own findings, for its Normal
    // The note of the search that found the hit (trace/scene_query.h), for itself alone: the
    // rays that leave the hit carry it (Ray::Search_Hint), and nothing else reads it. 0 from
    // every shape.
    int64_t Search_Hint = 0;
};

// One move of a record and of every record it is made of: which move, its amount as written (for
// the kinds that move by it with arithmetic of their own), and its transformation, worked out once
// by the move's slot and handed down to every part.
struct Transform_Step {
    enum Move_Kind { TRANSLATION, ROTATION, SCALING };
    Move_Kind Move = TRANSLATION;
    Vector Amount;          // the vector, the angles in degrees (x, then y, then z), or the factors
    Transformation Matrix;  // Make_Translation, Make_Rotation or Make_Scaling of Amount
};

// The nine operations of a kind, in their fixed order, then what the kind tells of its records
// besides tracing them. The parsed scene is read-only while rays are traced, so the tracing slots
// take the record as const and everything that changes during a render arrives in the trailing
// Render_Context. Kinds without a surface of their own (object, composite, CSG) leave Normal
// empty; the view point has only Copy to Scale.
struct Methods {
    // The nearest hit along the ray; false when there is none. (The caller's hit is filled in
    // place rather than allocated, so tracing a ray allocates nothing.)
    bool (*Nearest_Intersection)(const Record_Header* shape, const Ray& ray, Intersection& hit,
                                 Render_Context& context);
    // Inserts every hit along the ray into the queue; true if at least one was inserted.
    bool (*Collect_Intersections)(const Record_Header* shape, const Ray& ray, Prioq* queue,
                                  Render_Context& context);
    // True if the point lies inside; the point comes first.
    bool (*Inside)(const Vector& point, const Record_Header* shape, Render_Context& context);
    // Writes the surface normal at a point of the surface into result; data is what the
    // shape's collect stored with the hit at that point.
    void (*Normal)(Vector& result, const Record_Header* shape, const Vector& point,
                   const Hit_Data& data, Render_Context& context);
    // A new record of the same kind, deep enough that moving the copy leaves the source alone.
    Record_Header* (*Copy)(const Record_Header* shape);
    void (*Translate)(Record_Header* shape, const Vector& amount);
    void (*Rotate)(Record_Header* shape, const Vector& degrees);  // x, then y, then z
    void (*Scale)(Record_Header* shape, const Vector& factors);
    // Exchanges inside and outside.
    void (*Invert)(Record_Header* shape);

    // Where the hits the record's collect reports can lie, as the rules make boxes; null: anywhere.
    Bounding_Box (*Bounds)(const Record_Header* shape, Box_Rules& rules);
    // Where its inside test can say yes, as the rules make boxes; null: anywhere.
    Bounding_Box (*Inside_Bounds)(const Record_Header* shape, Box_Rules& rules);
    // Works out, once the camera is final, the terms of the hit tests (its own and its parts')
    // that depend only on the primary ray's origin; null when there are none.
    void (*Fill_Primary_Cache)(Record_Header* shape, const Vector& origin);
    // True, with its numbers, when the record's hits are those of a sphere's or a plane's flat test
    // (a sphere, a plane, or an object of one without bounds or clips); null: never.
    bool (*Flat_Form)(const Record_Header* shape, Flat_Numbers& numbers);
    // Moves the record, its parts and its textures by the step. Every kind's Translate, Rotate and
    // Scale are the generic ones, which make the step once and hand it to this slot.
    void (*Transform)(Record_Header* shape, const Transform_Step& step);
};

// The common header of every primitive shape and of the CSG records (which leave Texture and
// Colour empty).
struct Shape : Record_Header {
    Shape* Next = nullptr;              // the list that holds the shape
    struct Object* Parent = nullptr;    // the object every hit of the shape reports
    struct Texture* Texture = nullptr;  // own texture list, or null for the object's
    struct Colour* Colour = nullptr;    // own colour, or null for the object's
};

// A union or intersection of member shapes (a difference is an intersection whose members after
// the first are inverted). The record has no surface of its own: every hit names a member.
struct CSG_Shape : Shape {
    struct Shape* Children = nullptr;  // reverse of scene order
};

// Gives every member, at any depth, the object as Parent; the record's own Parent is unchanged.
void Set_Parent(CSG_Shape* csg, struct Object* object);

// What objects and composites share: they stand in the frame's Objects list and in composites.
struct Frame_Entry : Record_Header {
    Frame_Entry* Next = nullptr;
    struct Object* Next_Light =
        nullptr;                     // the frame's Light_Sources list; always null for a composite
    struct Shape* Bounds = nullptr;  // a ray that misses every bound (and starts outside) skips
    struct Shape* Clips = nullptr;   // hits survive only inside every clip
};

struct Object : Frame_Entry {
    struct Shape* Shape = nullptr;
    bool Light_Source = false;
    // Texture is a declared texture the object shares with its declaration (and with every other
    // object that uses it) until something would change it: Own_Texture gives the object its own
    // copy first, the copy it would have had all along.
    bool Shares_Texture = false;
    Vector Light_Position;              // moved with the object: its own origin
    struct Colour* Colour = nullptr;    // flat colour at low quality, and a light's colour
    struct Texture* Texture = nullptr;  // starts as the shared default texture
};

struct Composite : Frame_Entry {
    Frame_Entry* Children = nullptr;
};

struct Viewpoint : Record_Header {
    Vector Location{0, 0, 0};
    Vector Direction{0, 0, 1};  // from the location to the centre of the picture plane
    Vector Up{0, 1, 0};         // the plane reaches half of Up above and below its centre
    Vector Right{1, 0, 0};      // and half of Right to either side
    Vector Sky{0, 1, 0};        // only LOOK_AT reads it; copies and moves leave it alone
};

// The whole scene. Filled by the parser, read-only while rendering. Every record the scene is
// made of belongs to its arena and goes with the frame.
struct Frame {
    std::unique_ptr<Record_Arena> Records = std::make_unique<Record_Arena>();
    Viewpoint View_Point;
    int16_t Screen_Height = 100;
    int16_t Screen_Width = 100;
    struct Object* Light_Sources = nullptr;
    Frame_Entry* Objects = nullptr;  // reverse of scene order
    double Atmosphere_Ior = 1.0;
    double Fog_Distance = 0;  // 0 means no fog
    struct Colour Fog_Colour;
    // The search that lets rays skip the entries they cannot meet, built once the scene and the
    // camera are final; it belongs to the arena. Null: every entry is tested for every ray.
    const class Scene_Query* Query = nullptr;
};

// Allocators: each record comes with its kind's table and defaults. Allocation failure ends the
// run with "Cannot allocate object" or "Cannot allocate viewpoint".
struct Object* New_Object();
Composite* New_Composite();
Viewpoint* New_Viewpoint();
void Reset_Viewpoint(Viewpoint& viewpoint);  // the defaults above, with the view point's table

// Gives an object that shares its texture its own copy of it (Copy_Textures), as every change of
// the list or of its layers needs; nothing for an object whose texture is its own.
void Own_Texture(struct Object& object);

extern const struct Methods Object_Methods;
extern const struct Methods Composite_Methods;
extern const struct Methods Viewpoint_Methods;

// Dispatch. These are the only places that reach into a Methods table. A kind leaves a slot empty
// only where no caller can reach it (the CSG records' Normal, the view point's tracing slots);
// debug builds check that.
inline bool Nearest_Intersection(const Record_Header* shape, const Ray& ray, Intersection& hit,
                                 Render_Context& context) {
    assert(shape->Methods->Nearest_Intersection != nullptr);
    return shape->Methods->Nearest_Intersection(shape, ray, hit, context);
}
inline bool Collect_Intersections(const Record_Header* shape, const Ray& ray, Prioq* queue,
                                  Render_Context& context) {
    assert(shape->Methods->Collect_Intersections != nullptr);
    return shape->Methods->Collect_Intersections(shape, ray, queue, context);
}
inline bool Inside(const Vector& point, const Record_Header* shape, Render_Context& context) {
    assert(shape->Methods->Inside != nullptr);
    return shape->Methods->Inside(point, shape, context);
}
inline void Normal(Vector& result, const Record_Header* shape, const Vector& point,
                   const Hit_Data& data, Render_Context& context) {
    assert(shape->Methods->Normal != nullptr);
    shape->Methods->Normal(result, shape, point, data, context);
}
template <class T>
T* Copy(const T* shape) {
    assert(shape->Methods->Copy != nullptr);
    return static_cast<T*>(shape->Methods->Copy(shape));
}
inline void Translate(Record_Header* shape, const Vector& amount) {
    assert(shape->Methods->Translate != nullptr);
    shape->Methods->Translate(shape, amount);
}
inline void Rotate(Record_Header* shape, const Vector& degrees) {
    assert(shape->Methods->Rotate != nullptr);
    shape->Methods->Rotate(shape, degrees);
}
inline void Scale(Record_Header* shape, const Vector& factors) {
    assert(shape->Methods->Scale != nullptr);
    shape->Methods->Scale(shape, factors);
}
inline void Invert(Record_Header* shape) {
    assert(shape->Methods->Invert != nullptr);
    shape->Methods->Invert(shape);
}
inline void Transform(Record_Header* shape, const Transform_Step& step) {
    assert(shape->Methods->Transform != nullptr);
    shape->Methods->Transform(shape, step);
}
// The box slots, each counting a level of the walk; deeper than DEEPEST_BOX_LEVEL, or without a
// slot, a record's box is everything.
class Box_Level {
  public:
    explicit Box_Level(Box_Rules& rules) : rules_(rules) { ++rules_.Depth; }
    ~Box_Level() { --rules_.Depth; }
    Box_Level(const Box_Level&) = delete;
    Box_Level& operator=(const Box_Level&) = delete;
    bool Too_Deep() const { return rules_.Depth > DEEPEST_BOX_LEVEL; }

  private:
    Box_Rules& rules_;
};
inline Bounding_Box Bounds(const Record_Header* shape, Box_Rules& rules) {
    const Box_Level level(rules);
    if (level.Too_Deep() || shape->Methods->Bounds == nullptr) return Everything_Box();
    return shape->Methods->Bounds(shape, rules);
}
inline Bounding_Box Inside_Bounds(const Record_Header* shape, Box_Rules& rules) {
    const Box_Level level(rules);
    if (level.Too_Deep() || shape->Methods->Inside_Bounds == nullptr) return Everything_Box();
    return shape->Methods->Inside_Bounds(shape, rules);
}
inline void Fill_Primary_Cache(Record_Header* shape, const Vector& origin) {
    if (shape->Methods->Fill_Primary_Cache != nullptr)
        shape->Methods->Fill_Primary_Cache(shape, origin);
}
inline bool Flat_Form(const Record_Header* shape, Flat_Numbers& numbers) {
    return shape->Methods->Flat_Form != nullptr && shape->Methods->Flat_Form(shape, numbers);
}

// The generic slot 0 every kind shares: collects into a queue from the pool and keeps the nearest.
bool Generic_Nearest_Intersection(const Record_Header* shape, const Ray& ray, Intersection& hit,
                                  Render_Context& context);
// The generic slots 5 to 7 every kind shares: the step of the move, made once, through Transform.
void Generic_Translate(Record_Header* shape, const Vector& amount);
void Generic_Rotate(Record_Header* shape, const Vector& degrees);
void Generic_Scale(Record_Header* shape, const Vector& factors);

// Fills the primary-ray cache of every shape reachable from the frame's objects (shapes, CSG
// members, bounds and clips, inside composites at any depth), for the camera's location.
void Fill_Primary_Caches(Frame& frame);

// True if any texture layer reachable from the frame's objects dithers its diffuse light: such a
// picture depends on the order of every random draw.
bool Frame_Uses_Random_Dither(const Frame& frame);

inline bool Is_Csg(const Record_Header* record) {
    return record->Kind == CSG_UNION_KIND || record->Kind == CSG_INTERSECTION_KIND;
}
