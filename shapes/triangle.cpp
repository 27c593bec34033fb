// Triangles: the plane test, the edge tests in the plane of the largest projection, the
// interpolated normal of the smooth triangle, and the operations both kinds share.

#include "shapes/triangle.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/fatal_error.h"
#include "shapes/hit_tests.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double DEGENERATE_LENGTH = 1e-9;  // shorter normals (and interpolation distances)
constexpr double PARALLEL_LIMIT = 0.001;    // rays this close to the plane's direction miss
constexpr double DEPTH_TOLERANCE = 0.001;
constexpr double MAX_DEPTH = 1e7;

// The axis of the largest absolute component; ties go to the later axis.
int16_t Largest_Axis(const Vector& v) {
    const double x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    if (x > y) return x > z ? 0 : 2;
    return y > z ? 1 : 2;
}

double Component(const Vector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The coordinates left when the axis is dropped: (y, z), (x, z) or (x, y).
void Project(int axis, const Vector& p, double& u, double& v) {
    switch (axis) {
        case 0:
            u = p.y;
            v = p.z;
            break;
        case 1:
            u = p.x;
            v = p.z;
            break;
        default:
            u = p.x;
            v = p.y;
            break;
    }
}

// The terms of the normal's interpolation: the gradient across the triangle from P1 (0) to the
// edge P2-P3 (1), and the span of that edge along its largest axis.
void Compute_Smooth_Triangle(Smooth_Triangle& triangle) {
    const Vector edge = Vector_Sub(triangle.P3, triangle.P2);
    triangle.Edge_Axis = Largest_Axis(edge);
    triangle.Edge_Span = Component(edge, triangle.Edge_Axis);

    const Vector along = Normalise(Vector_Sub(triangle.P2, triangle.P3));
    const Vector w = Vector_Sub(triangle.P1, triangle.P3);
    // From P1 to its foot on the line through P2 and P3.
    Vector gradient = Vector_Sub(Vector_Scale(along, Dot(w, along)), w);
    gradient = Normalise(gradient);
    triangle.Edge_Gradient = Vector_Scale(gradient, -1 / Dot(w, gradient));
}

// The depth of the hit, or false on a miss. Each edge (a, b) is tested by the sign of the cross
// product of b - a and b - Q in the projection; the vertex order makes the inside the side where
// B <= A for all three. An inverted triangle answers the other way round: the first edge that
// has the point outside makes it a hit.
bool Intersect_Triangle(const Ray& ray, const Triangle& triangle, double& depth,
                        Render_Context& context) {
    ++context.Stats.Triangle_Tests;
    const double numerator = (&ray == context.Primary_Ray && triangle.Primary_Cached)
                                 ? triangle.Primary_Numerator
                                 : -(Dot(triangle.Normal, ray.Origin) + triangle.Distance);
    const double denominator = Dot(triangle.Normal, ray.Direction);
    if (denominator > -PARALLEL_LIMIT && denominator < PARALLEL_LIMIT) return false;
    depth = numerator / denominator;
    if (!(depth >= DEPTH_TOLERANCE && depth <= MAX_DEPTH)) return false;

    double qu, qv;
    switch (triangle.Dominant_Axis) {
        case 0:
            qu = ray.Origin.y + depth * ray.Direction.y;
            qv = ray.Origin.z + depth * ray.Direction.z;
            break;
        case 1:
            qu = ray.Origin.x + depth * ray.Direction.x;
            qv = ray.Origin.z + depth * ray.Direction.z;
            break;
        default:
            qu = ray.Origin.x + depth * ray.Direction.x;
            qv = ray.Origin.y + depth * ray.Direction.y;
            break;
    }

    const Vector* corners[4] = {&triangle.P1, &triangle.P2, &triangle.P3, &triangle.P1};
    bool hit = !triangle.Inverted;
    for (int edge = 0; edge < 3; ++edge) {
        double au, av, bu, bv;
        Project(triangle.Dominant_Axis, *corners[edge], au, av);
        Project(triangle.Dominant_Axis, *corners[edge + 1], bu, bv);
        const double a = (bu - qu) * (bv - av);
        const double b = (bv - qv) * (bu - au);
        if (b > a) {
            hit = triangle.Inverted;
            break;
        }
    }
    if (!hit) return false;
    ++context.Stats.Triangle_Succeeded;
    return true;
}

bool Triangle_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                    Render_Context& context) {
    const Triangle* triangle = static_cast<const Triangle*>(record);
    double depth;
    if (!Intersect_Triangle(ray, *triangle, depth, context)) return false;
    Intersection hit;
    hit.Depth = depth;
    hit.Object = triangle->Parent;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    hit.Shape = triangle;
    Queue_Insert(queue, hit);
    return true;
}

// A triangle has no inside: as a clip it removes everything, in an intersection it removes every
// hit of the other members.
bool Triangle_Inside(const Vector&, const Record_Header*, Render_Context&) {
    return false;
}

void Triangle_Normal(Vector& result, const Record_Header* record, const Vector&, const Hit_Data&,
                     Render_Context&) {
    result = static_cast<const Triangle*>(record)->Normal;
}

// The line from P1 through the point meets the edge P2-P3 at s (0 at P2, 1 at P3); the point
// lies the fraction d of the way from P1 to that line. The normal is interpolated along both
// edges from P1 by d, then between them by s. At P1 itself N1 is taken as it is.
void Smooth_Normal(Vector& result, const Record_Header* record, const Vector& point,
                   const Hit_Data&, Render_Context&) {
    const Smooth_Triangle* triangle = static_cast<const Smooth_Triangle*>(record);
    const Vector w = Vector_Sub(point, triangle->P1);
    const double d = Dot(w, triangle->Edge_Gradient);
    if (d < DEGENERATE_LENGTH) {
        result = triangle->N1;
        return;
    }
    const int axis = triangle->Edge_Axis;
    const double s =
        (Component(w, axis) / d + Component(triangle->P1, axis) - Component(triangle->P2, axis)) /
        triangle->Edge_Span;
    const Vector na =
        Vector_Add(triangle->N1, Vector_Scale(Vector_Sub(triangle->N2, triangle->N1), d));
    const Vector nb =
        Vector_Add(triangle->N1, Vector_Scale(Vector_Sub(triangle->N3, triangle->N1), d));
    result = Normalise(Vector_Add(na, Vector_Scale(Vector_Sub(nb, na), s)));
}

template <class T>
Record_Header* Copy_Triangle(const Record_Header* record) {
    const T* source = static_cast<const T*>(record);
    T* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// Moving, turning or scaling a triangle drops its primary cache, so the cache never describes an
// old plane. A move or a turn keeps it the same triangle: a degenerate result of the
// re-computation cannot arise from it and is ignored. A scaling scales the vertices and derives
// everything else again from them, so a negative factor, which reverses the winding in the
// projection, cannot leave the edge tests rejecting every point; a smooth triangle keeps its
// vertex normals as they are then.
void Triangle_Transform(Record_Header* record, const Transform_Step& step) {
    Triangle* triangle = static_cast<Triangle*>(record);
    switch (step.Move) {
        case Transform_Step::TRANSLATION: {
            const Vector& amount = step.Amount;
            triangle->Distance -= Dot(triangle->Normal, amount);
            triangle->P1 = Vector_Add(triangle->P1, amount);
            triangle->P2 = Vector_Add(triangle->P2, amount);
            triangle->P3 = Vector_Add(triangle->P3, amount);
            triangle->Primary_Cached = 0;
            if (triangle->Kind == SMOOTH_TRIANGLE_KIND) Compute_Triangle(*triangle);
            break;
        }
        case Transform_Step::ROTATION: {
            const Transformation& rotation = step.Matrix;
            Transform_Point(triangle->Normal, triangle->Normal, rotation);
            Transform_Point(triangle->P1, triangle->P1, rotation);
            Transform_Point(triangle->P2, triangle->P2, rotation);
            Transform_Point(triangle->P3, triangle->P3, rotation);
            if (triangle->Kind == SMOOTH_TRIANGLE_KIND) {
                Smooth_Triangle* smooth = static_cast<Smooth_Triangle*>(triangle);
                Transform_Point(smooth->N1, smooth->N1, rotation);
                Transform_Point(smooth->N2, smooth->N2, rotation);
                Transform_Point(smooth->N3, smooth->N3, rotation);
            }
            triangle->Primary_Cached = 0;
            Compute_Triangle(*triangle);
            break;
        }
        case Transform_Step::SCALING: {
            const Vector& factors = step.Amount;
            Scale_Plane(triangle->Normal, triangle->Distance, factors);
            triangle->P1 = Vector_Multiply(triangle->P1, factors);
            triangle->P2 = Vector_Multiply(triangle->P2, factors);
            triangle->P3 = Vector_Multiply(triangle->P3, factors);
            triangle->Primary_Cached = 0;
            Compute_Triangle(*triangle);
            break;
        }
    }
    Transform_Textures(&triangle->Texture, step.Matrix);
}

void Triangle_Invert(Record_Header* record) {
    Triangle* triangle = static_cast<Triangle*>(record);
    triangle->Inverted = !triangle->Inverted;
}

// The vertices' box; an inverted triangle fills the rest of its plane.
Bounding_Box Triangle_Box(const Record_Header* record, Box_Rules& rules) {
    Bounding_Box box;
    if (!Triangle_Bounds(*static_cast<const Triangle*>(record), box)) return Everything_Box();
    return rules.Approximate(box);
}

void Triangle_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Cache_Triangle_Primary(*static_cast<Triangle*>(record), origin);
}

}  // namespace

const Methods Triangle_Methods = {
    Generic_Nearest_Intersection,
    Triangle_Collect_Intersections,
    Triangle_Inside,
    Triangle_Normal,
    Copy_Triangle<Triangle>,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Triangle_Invert,
    Triangle_Box,
    nullptr,
    Triangle_Fill_Primary_Cache,
    nullptr,
    Triangle_Transform,
};

const Methods Smooth_Triangle_Methods = {
    Generic_Nearest_Intersection,
    Triangle_Collect_Intersections,
    Triangle_Inside,
    Smooth_Normal,
    Copy_Triangle<Smooth_Triangle>,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Triangle_Invert,
    Triangle_Box,
    nullptr,
    Triangle_Fill_Primary_Cache,
    nullptr,
    Triangle_Transform,
};

Triangle* New_Triangle() {
    Triangle* triangle = New_Record<Triangle>("Cannot allocate shape");
    triangle->Methods = &Triangle_Methods;
    triangle->Kind = TRIANGLE_KIND;
    return triangle;
}

Smooth_Triangle* New_Smooth_Triangle() {
    Smooth_Triangle* triangle = New_Record<Smooth_Triangle>("Cannot allocate shape");
    triangle->Methods = &Smooth_Triangle_Methods;
    triangle->Kind = SMOOTH_TRIANGLE_KIND;
    return triangle;
}

// The vertex order is fixed so that the inside is where every edge test passes: when P1, P2, P3
// run the wrong way round in the projection, P1 and P2 (with their normals) change places.
bool Compute_Triangle(Triangle& triangle) {
    const Vector e1 = Vector_Sub(triangle.P1, triangle.P2);
    const Vector e2 = Vector_Sub(triangle.P3, triangle.P2);
    triangle.Normal = Cross(e1, e2);
    const double length = Vector_Length(triangle.Normal);
    if (length < DEGENERATE_LENGTH) return false;
    triangle.Normal = Vector_Scale(triangle.Normal, 1 / length);
    triangle.Distance = -Dot(triangle.Normal, triangle.P1);
    triangle.Dominant_Axis = Largest_Axis(triangle.Normal);

    double u1, v1, u2, v2, u3, v3;
    Project(triangle.Dominant_Axis, triangle.P1, u1, v1);
    Project(triangle.Dominant_Axis, triangle.P2, u2, v2);
    Project(triangle.Dominant_Axis, triangle.P3, u3, v3);
    const bool smooth = triangle.Kind == SMOOTH_TRIANGLE_KIND;
    if ((v2 - v3) * (u2 - u1) > (u2 - u3) * (v2 - v1)) {
        std::swap(triangle.P1, triangle.P2);
        if (smooth) {
            Smooth_Triangle& s = static_cast<Smooth_Triangle&>(triangle);
            std::swap(s.N1, s.N2);
        }
    }
    if (smooth) Compute_Smooth_Triangle(static_cast<Smooth_Triangle&>(triangle));
    return true;
}

void Cache_Triangle_Primary(Triangle& triangle, const Vector& origin) {
    triangle.Primary_Numerator = -(Dot(triangle.Normal, origin) + triangle.Distance);
    triangle.Primary_Cached = 1;
}

bool Triangle_Bounds(const Shape& shape, Bounding_Box& box) {
    const Triangle& triangle = static_cast<const Triangle&>(shape);
    if (triangle.Inverted) return false;
    box.Lower = box.Upper = triangle.P1;
    for (const Vector* p : {&triangle.P2, &triangle.P3}) {
        box.Lower = {std::fmin(box.Lower.x, p->x), std::fmin(box.Lower.y, p->y),
                     std::fmin(box.Lower.z, p->z)};
        box.Upper = {std::fmax(box.Upper.x, p->x), std::fmax(box.Upper.y, p->y),
                     std::fmax(box.Upper.z, p->z)};
    }
    return true;
}
