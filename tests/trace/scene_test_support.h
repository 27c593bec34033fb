#pragma once
// Small scenes for the tracing and shape tests: builders for spheres, planes, CSG records,
// objects and composites, a render context with its queue pool ready, and an arena that frees the
// records a test builds when the test ends.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/arena.h"
#include "base/render_settings.h"
#include "shapes/csg.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "textures/noise.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace scene_test {

// The records a test builds go into the test's own arena while this lives, and are freed with
// it when the test ends, as a scene's records go with its frame. Declare it before the records.
class Records {
  public:
    Records() : scope_(arena_) {}
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    // Names a root the test built; the arena already holds it and all it is made of.
    template <class T>
    T* Keep(T* record) {
        return record;
    }

  private:
    Record_Arena arena_;
    Arena_Scope scope_;
};

// A render context for one frame with the given settings (every quality level, no debug texts
// unless asked), the queue pool built.
struct Render {
    explicit Render(Render_Settings settings = {}) : context(frame, Noise_Setup(), settings) {
        Initialise_Queues(context.Queues);
    }
    Frame frame;
    Render_Context context;
};

// Quality 9 with the debug texts on.
inline Render_Settings Debugging(int16_t quality = 9) {
    return Render_Settings{quality, true};
}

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

// Boxes as the kinds give them, before anyone widens them; counts which kind of box each was.
class Plain_Box_Rules : public Box_Rules {
  public:
    Bounding_Box Exact(const Bounding_Box& box) override {
        ++Exact_Boxes;
        return box;
    }
    Bounding_Box Approximate(const Bounding_Box& box) override {
        ++Approximate_Boxes;
        return box;
    }
    int Exact_Boxes = 0, Approximate_Boxes = 0;
};

// The box's sides, each to the bit (or, with a tolerance, the finite ones within it).
inline void Expect_Side(double actual, double expected, double tolerance) {
    if (tolerance == 0 || !std::isfinite(expected))
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(actual, expected, tolerance);
}
inline void Expect_Box(const Bounding_Box& box, const Vector& lower, const Vector& upper,
                       double tolerance = 0) {
    Expect_Side(box.Lower.x, lower.x, tolerance);
    Expect_Side(box.Lower.y, lower.y, tolerance);
    Expect_Side(box.Lower.z, lower.z, tolerance);
    Expect_Side(box.Upper.x, upper.x, tolerance);
    Expect_Side(box.Upper.y, upper.y, tolerance);
    Expect_Side(box.Upper.z, upper.z, tolerance);
}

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
