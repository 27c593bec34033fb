#pragma once
// Small scenes for the tracing and shape tests: builders for spheres, planes, CSG records,
// objects and composites, a render context with its queue pool ready, and an owner that frees
// every record tree it was given when the test ends (the program itself never frees them).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "driver/options.h"
#include "shapes/csg.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace scene_test {

inline void Delete_Textures(Texture* list) {
    while (list != nullptr) {
        Texture* next = list->Next;
        delete list->Transform;
        delete list;
        list = next;
    }
}

// Frees a record with everything it owns: an object's shape, bounds and clips, a composite's
// children, a CSG record's members. Textures are freed only when owned_textures says so, since
// tests often point records at a texture on the stack.
inline void Delete_Record(Record_Header* record, bool owned_textures) {
    if (record == nullptr) return;
    auto delete_list = [owned_textures](Shape* list) {
        while (list != nullptr) {
            Shape* next = list->Next;
            Delete_Record(list, owned_textures);
            list = next;
        }
    };
    switch (record->Kind) {
        case SPHERE_KIND: {
            Sphere* sphere = static_cast<Sphere*>(record);
            if (owned_textures) Delete_Textures(sphere->Texture);
            delete sphere;
            break;
        }
        case PLANE_KIND: {
            Plane* plane = static_cast<Plane*>(record);
            if (owned_textures) Delete_Textures(plane->Texture);
            delete plane;
            break;
        }
        case CSG_UNION_KIND:
        case CSG_INTERSECTION_KIND: {
            CSG_Shape* csg = static_cast<CSG_Shape*>(record);
            delete_list(csg->Children);
            delete csg;
            break;
        }
        case OBJECT_KIND: {
            Object* object = static_cast<Object*>(record);
            delete_list(object->Bounds);
            delete_list(object->Clips);
            Delete_Record(object->Shape, owned_textures);
            if (owned_textures) Delete_Textures(object->Texture);
            delete object;
            break;
        }
        case COMPOSITE_KIND: {
            Composite* composite = static_cast<Composite*>(record);
            delete_list(composite->Bounds);
            delete_list(composite->Clips);
            for (Frame_Entry* child = composite->Children; child != nullptr;) {
                Frame_Entry* next = child->Next;
                Delete_Record(child, owned_textures);
                child = next;
            }
            delete composite;
            break;
        }
        case VIEWPOINT_KIND:
            delete static_cast<Viewpoint*>(record);
            break;
        default:
            ADD_FAILURE() << "test owner cannot free kind " << record->Kind;
    }
}

// Owns the roots of record trees for the length of a test.
class Records {
  public:
    Records() = default;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() {
        for (auto& root : roots_) Delete_Record(root.record, root.owned_textures);
    }
    template <class T>
    T* Keep(T* record, bool owned_textures = false) {
        roots_.push_back({record, owned_textures});
        return record;
    }

  private:
    struct Root {
        Record_Header* record;
        bool owned_textures;
    };
    std::vector<Root> roots_;
};

// The frame, options and render context of one test, with the queue pool built.
struct Render {
    Frame frame;
    Options options;
    Render_Context context{frame, options};
    Render() { Initialise_Queues(context.Queues); }
};

inline Sphere* Make_Sphere(Vector center, double radius) {
    Sphere* sphere = New_Sphere();
    sphere->Center = center;
    Set_Sphere_Radius(*sphere, radius);
    return sphere;
}

// distance is the stored Distance: the plane is Dot(normal, P) + distance = 0.
inline Plane* Make_Plane(Vector normal, double distance) {
    Plane* plane = New_Plane();
    plane->Normal = normal;
    plane->Distance = distance;
    return plane;
}

// members in list order (the first given is the head of Children).
inline CSG_Shape* Make_Csg(Shape_Kind kind, std::initializer_list<Shape*> members) {
    CSG_Shape* csg = kind == CSG_UNION_KIND ? New_CSG_Union() : New_CSG_Intersection();
    Shape** link = &csg->Children;
    for (Shape* member : members) {
        *link = member;
        link = &member->Next;
    }
    *link = nullptr;
    return csg;
}

// Links shapes in the order given; returns the head.
inline Shape* Shape_List(std::initializer_list<Shape*> shapes) {
    Shape* head = nullptr;
    Shape** link = &head;
    for (Shape* shape : shapes) {
        *link = shape;
        link = &shape->Next;
    }
    *link = nullptr;
    return head;
}

// An object holding the shape, with every primitive in it reporting the object.
inline Object* Make_Object(Shape* shape) {
    Object* object = New_Object();
    object->Shape = shape;
    if (Is_Csg(shape))
        Set_Parent(static_cast<CSG_Shape*>(shape), object);
    else
        shape->Parent = object;
    return object;
}

inline Composite* Make_Composite(std::initializer_list<Frame_Entry*> children) {
    Composite* composite = New_Composite();
    Frame_Entry** link = &composite->Children;
    for (Frame_Entry* child : children) {
        *link = child;
        link = &child->Next;
    }
    *link = nullptr;
    return composite;
}

// Entries in list order: the first given is the head of the frame's Objects; it replaces
// whatever list the frame held.
inline void Set_Objects(Frame& frame, std::initializer_list<Frame_Entry*> entries) {
    Frame_Entry** link = &frame.Objects;
    for (Frame_Entry* entry : entries) {
        *link = entry;
        link = &entry->Next;
    }
    *link = nullptr;
}

inline Ray Make_Ray(Vector origin, Vector direction) {
    Ray ray;
    ray.Origin = origin;
    ray.Direction = Normalise(direction);
    return ray;
}

// Every hit a record collects along the ray, nearest first.
inline std::vector<Intersection> Collect_Hits(const Record_Header* record, const Ray& ray,
                                              Render_Context& context, bool* result = nullptr) {
    Prioq* queue = Get_Queue(context.Queues, 128);
    bool collected = Collect_Intersections(record, ray, queue, context);
    if (result != nullptr) *result = collected;
    std::vector<Intersection> hits;
    while (const Intersection* top = Queue_Top(queue)) {
        hits.push_back(*top);
        Queue_Remove_Top(queue);
    }
    Release_Queue(context.Queues, queue);
    return hits;
}

inline std::vector<double> Depths(const std::vector<Intersection>& hits) {
    std::vector<double> depths;
    for (const Intersection& hit : hits) depths.push_back(hit.Depth);
    return depths;
}

// Depth lists compared entry by entry within a tolerance.
inline void Expect_Depths_Near(const std::vector<double>& actual,
                               const std::vector<double>& expected, double tolerance = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "hit " << i;
}

inline int Free_Queues(const Queue_Pool& pool) {
    int count = 0;
    for (const Prioq* queue = pool.Free; queue != nullptr; queue = queue->Next_Free) ++count;
    return count;
}

#define EXPECT_VECTOR_NEAR(actual, ex, ey, ez, tolerance) \
    do {                                                  \
        const Vector v_ = (actual);                       \
        EXPECT_NEAR(v_.x, (ex), tolerance);               \
        EXPECT_NEAR(v_.y, (ey), tolerance);               \
        EXPECT_NEAR(v_.z, (ez), tolerance);               \
    } while (0)

// A seeded generator written out here, so the property tests draw the same numbers on every
// platform (library distributions are not fixed from one library to the next).
class Seeded {
  public:
    explicit Seeded(uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
    double Uniform(double low, double high) {
        return low + (high - low) * (static_cast<double>(Next()) / 4294967296.0);
    }
    Vector Point(double low, double high) {
        double x = Uniform(low, high), y = Uniform(low, high);
        return {x, y, Uniform(low, high)};
    }
    // A direction spread over the sphere of directions.
    Vector Direction() {
        for (;;) {
            Vector v = Point(-1, 1);
            double length_squared = Dot(v, v);
            if (length_squared > 0.01 && length_squared <= 1) return Normalise(v);
        }
    }

  private:
    // 32-bit xorshift: simple and fully specified here.
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t state_;
};

}  // namespace scene_test
