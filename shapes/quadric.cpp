// The quadric and its hit test, which solves the quadratic in the ray's depth from the products of
// the ray's origin and direction; the constant part for the primary ray is worked out once.

#include "shapes/quadric.h"

#include <cmath>

#include "base/fatal_error.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double DEPTH_TOLERANCE = 0.001;
constexpr double MAX_DEPTH = 1e7;
constexpr double INSIDE_SLACK = 0.001;

bool Valid_Depth(double depth) {
    return depth >= DEPTH_TOLERANCE && depth <= MAX_DEPTH;
}

// The part of the constant coefficient that needs no products of two different coordinates,
// from the squares x^2, y^2, z^2 of the ray's origin.
double Constant_Part(const Quadric& quadric, const Vector& origin, double x2, double y2,
                     double z2) {
    const Vector& square = quadric.Square_Terms;
    const Vector& linear = quadric.Linear_Terms;
    return linear.x * origin.x + linear.y * origin.y + linear.z * origin.z + quadric.Constant_Term +
           square.x * x2 + square.y * y2 + square.z * z2;
}

// The depths t1 and t2 (t1 not necessarily the larger), or false on a miss. When only one is
// valid both carry it and the caller inserts one hit.
bool Intersect_Quadric(const Ray& ray, const Quadric& quadric, double& t1, double& t2,
                       Render_Context& context) {
    ++context.Stats.Quadric_Tests;
    double terms[18];
    Compute_Quadric_Terms(ray, terms);
    const double a2 = quadric.Square_Terms.x, b2 = quadric.Square_Terms.y,
                 c2 = quadric.Square_Terms.z;
    const double d = quadric.Mixed_Terms.x, e = quadric.Mixed_Terms.y, f = quadric.Mixed_Terms.z;
    const double g = quadric.Linear_Terms.x, h = quadric.Linear_Terms.y, i = quadric.Linear_Terms.z;
    const Vector& direction = ray.Direction;

    double a = 0;
    if (quadric.Has_Square_Terms)
        a = a2 * terms[3] + b2 * terms[4] + c2 * terms[5] + f * terms[14] + d * terms[12] +
            e * terms[13];
    const double b = 2 * (a2 * terms[6] + b2 * terms[7] + c2 * terms[8]) + i * direction.z +
                     g * direction.x + h * direction.y + e * terms[16] + f * terms[17] +
                     d * terms[15];
    const double k = (&ray == context.Primary_Ray && quadric.Primary_Cached)
                         ? quadric.Primary_Constant
                         : Constant_Part(quadric, ray.Origin, terms[0], terms[1], terms[2]);
    const double c = f * terms[11] + d * terms[9] + e * terms[10] + k;

    if (a != 0) {
        const double discriminant = b * b - 4 * a * c;
        if (discriminant < 0) return false;
        const double s = std::sqrt(discriminant);
        t1 = (-b + s) / (2 * a);
        t2 = (-b - s) / (2 * a);
    } else {
        if (b == 0) return false;
        t1 = t2 = -c / b;
    }

    if (Valid_Depth(t1)) {
        if (!Valid_Depth(t2)) t2 = t1;
    } else {
        if (!Valid_Depth(t2)) return false;
        t1 = t2;
    }
    ++context.Stats.Quadric_Succeeded;
    return true;
}

void Insert_Hit(const Quadric* quadric, const Ray& ray, double depth, Prioq* queue) {
    Intersection hit;
    hit.Depth = depth;
    hit.Object = quadric->Parent;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    hit.Shape = quadric;
    Queue_Insert(queue, hit);
}

bool Quadric_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                   Render_Context& context) {
    const Quadric* quadric = static_cast<const Quadric*>(record);
    double t1, t2;
    if (!Intersect_Quadric(ray, *quadric, t1, t2, context)) return false;
    Insert_Hit(quadric, ray, t1, queue);
    if (t2 != t1) Insert_Hit(quadric, ray, t2, queue);
    return true;
}

double Quadric_Value(const Quadric& quadric, const Vector& p) {
    const Vector& s = quadric.Square_Terms;
    const Vector& m = quadric.Mixed_Terms;
    const Vector& l = quadric.Linear_Terms;
    return s.x * p.x * p.x + s.y * p.y * p.y + s.z * p.z * p.z + m.x * p.x * p.y + m.y * p.x * p.z +
           m.z * p.y * p.z + l.x * p.x + l.y * p.y + l.z * p.z + quadric.Constant_Term;
}

bool Quadric_Inside(const Vector& point, const Record_Header* record, Render_Context&) {
    return Quadric_Value(*static_cast<const Quadric*>(record), point) < INSIDE_SLACK;
}

// The normalised gradient of f; at a point where it vanishes (a cone's apex) (1, 0, 0).
void Quadric_Normal(Vector& result, const Record_Header* record, const Vector& point,
                    const Hit_Data&, Render_Context&) {
    const Quadric* quadric = static_cast<const Quadric*>(record);
    const Vector& s = quadric->Square_Terms;
    const Vector& m = quadric->Mixed_Terms;
    const Vector& l = quadric->Linear_Terms;
    const Vector gradient = {2 * s.x * point.x + m.x * point.y + m.y * point.z + l.x,
                             2 * s.y * point.y + m.x * point.x + m.z * point.z + l.y,
                             2 * s.z * point.z + m.y * point.x + m.z * point.y + l.z};
    const double length = Vector_Length(gradient);
    result = length == 0 ? Vector{1, 0, 0} : Vector_Scale(gradient, 1 / length);
}

Record_Header* Quadric_Copy(const Record_Header* record) {
    const Quadric* source = static_cast<const Quadric*>(record);
    Quadric* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// The coefficients are carried by the step whatever the move (uneven factors are fine: a sphere
// becomes an ellipsoid); every change of them drops the primary cache, so it can never describe
// an old surface.
void Quadric_Transform(Record_Header* record, const Transform_Step& step) {
    Quadric* quadric = static_cast<Quadric*>(record);
    Transform_Quadric(*quadric, step.Matrix);
    Transform_Textures(&quadric->Texture, step.Matrix);
}

// -f has the same surface with inside and outside exchanged.
void Quadric_Invert(Record_Header* record) {
    Quadric* quadric = static_cast<Quadric*>(record);
    quadric->Square_Terms = Vector_Scale(quadric->Square_Terms, -1);
    quadric->Mixed_Terms = Vector_Scale(quadric->Mixed_Terms, -1);
    quadric->Linear_Terms = Vector_Scale(quadric->Linear_Terms, -1);
    quadric->Constant_Term *= -1;
    quadric->Primary_Cached = 0;
}

void Quadric_Fill_Primary_Cache(Record_Header* record, const Vector& origin) {
    Cache_Quadric_Primary(*static_cast<Quadric*>(record), origin);
}

}  // namespace

const Methods Quadric_Methods = {
    Generic_Nearest_Intersection,
    Quadric_Collect_Intersections,
    Quadric_Inside,
    Quadric_Normal,
    Quadric_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Quadric_Invert,
    nullptr,
    nullptr,
    Quadric_Fill_Primary_Cache,
    nullptr,
    Quadric_Transform,
};

Quadric* New_Quadric() {
    Quadric* quadric = New_Record<Quadric>("Cannot allocate shape");
    quadric->Methods = &Quadric_Methods;
    quadric->Kind = QUADRIC_KIND;
    return quadric;
}

void Set_Has_Square_Terms(Quadric& quadric) {
    const Vector& s = quadric.Square_Terms;
    const Vector& m = quadric.Mixed_Terms;
    quadric.Has_Square_Terms =
        (s.x != 0 || s.y != 0 || s.z != 0 || m.x != 0 || m.y != 0 || m.z != 0) ? 1 : 0;
}

void Cache_Quadric_Primary(Quadric& quadric, const Vector& origin) {
    quadric.Primary_Constant = Constant_Part(quadric, origin, origin.x * origin.x,
                                             origin.y * origin.y, origin.z * origin.z);
    quadric.Primary_Cached = 1;
}

// The coefficients as the upper triangle of a symmetric form Q with f(P) = [P 1] Q [P 1]^T; a
// point X of the carried surface comes from X x inverse, so the new form is
// inverse x Q x inverse^T, read back by adding the two mirror elements.
void Transform_Quadric(Quadric& quadric, const Transformation& transformation) {
    Matrix q;
    Make_Zero_Matrix(q);
    q.m[0][0] = quadric.Square_Terms.x;
    q.m[1][1] = quadric.Square_Terms.y;
    q.m[2][2] = quadric.Square_Terms.z;
    q.m[0][1] = quadric.Mixed_Terms.x;
    q.m[0][2] = quadric.Mixed_Terms.y;
    q.m[1][2] = quadric.Mixed_Terms.z;
    q.m[0][3] = quadric.Linear_Terms.x;
    q.m[1][3] = quadric.Linear_Terms.y;
    q.m[2][3] = quadric.Linear_Terms.z;
    q.m[3][3] = quadric.Constant_Term;

    Matrix transposed;
    Matrix_Transpose(transposed, transformation.inverse);
    Matrix_Multiply(q, transformation.inverse, q);
    Matrix_Multiply(q, q, transposed);

    quadric.Square_Terms = {q.m[0][0], q.m[1][1], q.m[2][2]};
    quadric.Mixed_Terms = {q.m[0][1] + q.m[1][0], q.m[0][2] + q.m[2][0], q.m[1][2] + q.m[2][1]};
    quadric.Linear_Terms = {q.m[0][3] + q.m[3][0], q.m[1][3] + q.m[3][1], q.m[2][3] + q.m[3][2]};
    quadric.Constant_Term = q.m[3][3];
    quadric.Primary_Cached = 0;
}
