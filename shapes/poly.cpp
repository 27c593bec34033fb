// Polynomial surfaces: the term order, the rewriting of a polynomial under a transformation by
// the multinomial theorem, the polynomial along a ray and its roots, value, gradient and the
// shape's operations. Nothing here allocates once the shape is built: the work arrays of a ray
// test live on the stack.

#include "shapes/poly.h"

#include <cmath>
#include <cstring>

#include "base/fatal_error.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr double NEGLIGIBLE = 1e-20;  // matrix entries and coefficients below this are 0
constexpr double VALUE_ZERO = 1e-5;   // |P| below this counts as 0 in the inside test
constexpr double INSIDE_SLACK = 0.001;
constexpr double DEPTH_TOLERANCE = 0.001;  // nearer roots are the surface the ray starts on

// C(m, k) for m <= 10, 0 when m < k.
constexpr int16_t BINOMIAL[11][11] = {
    {1},
    {1, 1},
    {1, 2, 1},
    {1, 3, 3, 1},
    {1, 4, 6, 4, 1},
    {1, 5, 10, 10, 5, 1},
    {1, 6, 15, 20, 15, 6, 1},
    {1, 7, 21, 35, 35, 21, 7, 1},
    {1, 8, 28, 56, 70, 56, 28, 8, 1},
    {1, 9, 36, 84, 126, 126, 84, 36, 9, 1},
    {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1},
};
constexpr int16_t FACTORIAL[MAX_POLY_ORDER + 1] = {1, 1, 2, 6, 24, 120, 720, 5040};

int Binomial(int m, int k) {
    return (m < k || m < 0 || k < 0) ? 0 : BINOMIAL[m][k];
}

// One term of the expansion of (m0 X + m1 Y + m2 Z + m3 W)^e: X^p Y^q Z^r W^s with its factor
// e! / (p! q! r! s!) m0^p m1^q m2^r m3^s.
struct Expansion_Term {
    int8_t P, Q, R;
    double Factor;
};

// The nonzero terms of the powers 0 to order of one column of a matrix, each power's terms in
// term order. The powers 0 to 7 have C(11, 4) = 330 terms together.
struct Column_Expansion {
    int Start[MAX_POLY_ORDER + 2];
    Expansion_Term Terms[(MAX_POLY_ORDER + 1) * (MAX_POLY_ORDER + 2) * (MAX_POLY_ORDER + 3) *
                         (MAX_POLY_ORDER + 4) / 24];
};

void Expand_Column(const Matrix& m, int column, int order, Column_Expansion& expansion) {
    double powers[4][MAX_POLY_ORDER + 1];
    for (int row = 0; row < 4; ++row) {
        powers[row][0] = 1;
        for (int e = 1; e <= order; ++e) powers[row][e] = powers[row][e - 1] * m.m[row][column];
    }
    // A zero entry gives every term with a power of it a zero factor; those terms are not
    // enumerated at all (the matrix of a ray has two zero rows).
    const bool used[3] = {m.m[0][column] != 0, m.m[1][column] != 0, m.m[2][column] != 0};
    int count = 0;
    for (int e = 0; e <= order; ++e) {
        expansion.Start[e] = count;
        for (int p = used[0] ? e : 0; p >= 0; --p)
            for (int q = used[1] ? e - p : 0; q >= 0; --q)
                for (int r = used[2] ? e - p - q : 0; r >= 0; --r) {
                    const int s = e - p - q - r;
                    if (s > 0 && m.m[3][column] == 0) continue;
                    const double multinomial =
                        FACTORIAL[e] / (FACTORIAL[p] * FACTORIAL[q] * FACTORIAL[r] * FACTORIAL[s]);
                    const double factor =
                        multinomial * powers[0][p] * powers[1][q] * powers[2][r] * powers[3][s];
                    if (factor == 0) continue;
                    expansion.Terms[count++] = {static_cast<int8_t>(p), static_cast<int8_t>(q),
                                                static_cast<int8_t>(r), factor};
                }
    }
    expansion.Start[order + 1] = count;
}

// Powers 0 to order of a number by repeated multiplication.
void Powers(double x, int order, double powers[]) {
    powers[0] = 1;
    for (int e = 1; e <= order; ++e) powers[e] = powers[e - 1] * x;
}

// The order-n polynomial along the ray, highest power of t first, by expanding the polynomial
// under the matrix that maps (t, 0, 0, 1) to origin + t direction.
void Ray_Polynomial(const Ray& ray, int order, const double coefficients[],
                    double c[MAX_POLY_ORDER + 1]) {
    double along[MAX_TERMS];
    std::memcpy(along, coefficients, Term_Count(order) * sizeof(double));
    Matrix m;
    Make_Zero_Matrix(m);
    m.m[0][0] = ray.Direction.x;
    m.m[0][1] = ray.Direction.y;
    m.m[0][2] = ray.Direction.z;
    m.m[3][0] = ray.Origin.x;
    m.m[3][1] = ray.Origin.y;
    m.m[3][2] = ray.Origin.z;
    Transform_Poly(order, along, m);
    // The term X^(order - i) sits at C(i + 3, 3) - 1.
    for (int i = 0; i <= order; ++i) {
        c[i] = along[Binomial(i + 3, 3) - 1];
        if (std::fabs(c[i]) < NEGLIGIBLE) c[i] = 0;
    }
}

void Insert_Hit(const Poly* poly, const Ray& ray, double depth, Prioq* queue) {
    Intersection hit;
    hit.Depth = depth;
    hit.Object = poly->Parent;
    hit.Point = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, depth));
    hit.Shape = poly;
    Queue_Insert(queue, hit);
}

// Roots in the order the solver gave them; a root behind the ray or nearer than the depth
// tolerance, or one met already (a double root of a tangent ray), is no hit. A ray that starts on
// the surface (the reflected, refracted and shadow rays of a hit on it) has a root within rounding
// of 0 either side, and taken as a hit it would hide the surface's far side from a refracted
// ray. A root that is not a number (from coefficients beyond the range of doubles) is no hit
// either.
bool Poly_Collect_Intersections(const Record_Header* record, const Ray& ray, Prioq* queue,
                                Render_Context& context) {
    const Poly* poly = static_cast<const Poly*>(record);
    ++context.Stats.Poly_Tests;
    double roots[MAX_POLY_ORDER];
    const int count = poly->Order == 4
                          ? Quartic_Ray_Roots(ray, *poly, roots)
                          : Poly_Ray_Roots(ray, poly->Order, poly->Coefficients, roots);
    if (count > 0) ++context.Stats.Poly_Succeeded;
    bool added = false;
    for (int i = 0; i < count; ++i) {
        const double depth = roots[i];
        if (!(depth >= DEPTH_TOLERANCE)) continue;
        bool repeated = false;
        for (int j = 0; j < i && !repeated; ++j) repeated = roots[j] == depth;
        if (repeated) continue;
        Insert_Hit(poly, ray, depth, queue);
        added = true;
    }
    return added;
}

// Inside where P < 0.001, small positive values included.
bool Poly_Inside(const Vector& point, const Record_Header* record, Render_Context&) {
    const Poly* poly = static_cast<const Poly*>(record);
    double value = Poly_Value(point, poly->Order, poly->Coefficients);
    if (std::fabs(value) < VALUE_ZERO) value = 0;
    return value < INSIDE_SLACK;
}

// The normalised gradient; where it vanishes (a singular point) (1, 0, 0).
void Poly_Normal(Vector& result, const Record_Header* record, const Vector& point, const Hit_Data&,
                 Render_Context&) {
    const Poly* poly = static_cast<const Poly*>(record);
    Vector gradient;
    Poly_Gradient(gradient, poly->Order, poly->Coefficients, point);
    const double length = Vector_Length(gradient);
    result = length == 0 ? Vector{1, 0, 0} : Vector_Scale(gradient, 1 / length);
}

// The whole record is copied, the Sturm choice included, with coefficients and textures of its
// own, so moving the copy leaves the declared shape alone.
Record_Header* Poly_Copy(const Record_Header* record) {
    const Poly* source = static_cast<const Poly*>(record);
    Poly* copy = Copy_Record(*source, "Cannot allocate shape");
    copy->Next = nullptr;
    const int count = Term_Count(source->Order);
    copy->Coefficients = New_Records<double>(count, "Cannot allocate coefficients for POLY");
    std::memcpy(copy->Coefficients, source->Coefficients, count * sizeof(double));
    if (copy->Texture != nullptr) copy->Texture = Copy_Textures(source->Texture);
    return copy;
}

// A point X is on the moved surface when X carried back by the inverse is on the old one.
void Poly_Transform(Record_Header* record, const Transform_Step& step) {
    Poly* poly = static_cast<Poly*>(record);
    Transform_Poly(poly->Order, poly->Coefficients, step.Matrix.inverse);
    Transform_Textures(&poly->Texture, step.Matrix);
}

// -P has the same surface with inside and outside exchanged.
void Poly_Invert(Record_Header* record) {
    Poly* poly = static_cast<Poly*>(record);
    const int count = Term_Count(poly->Order);
    for (int i = 0; i < count; ++i) poly->Coefficients[i] *= -1.0;
}

}  // namespace

const Methods Poly_Methods = {
    Generic_Nearest_Intersection,
    Poly_Collect_Intersections,
    Poly_Inside,
    Poly_Normal,
    Poly_Copy,
    Generic_Translate,
    Generic_Rotate,
    Generic_Scale,
    Poly_Invert,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Poly_Transform,
};

int Term_Index(int n, int i, int j, int k) {
    return Binomial(n - i + 2, 3) + Binomial(n - i - j + 1, 2) + (n - i - j - k);
}

void Term_Exponents(int n, int index, int exponents[4]) {
    int at = 0;
    for (int i = n; i >= 0; --i)
        for (int j = n - i; j >= 0; --j)
            for (int k = n - i - j; k >= 0; --k, ++at)
                if (at == index) {
                    exponents[0] = i;
                    exponents[1] = j;
                    exponents[2] = k;
                    exponents[3] = n - i - j - k;
                    return;
                }
    exponents[0] = exponents[1] = exponents[2] = exponents[3] = 0;
}

Poly* New_Poly(int order) {
    Poly* poly = New_Record<Poly>("Cannot allocate shape");
    poly->Methods = &Poly_Methods;
    poly->Kind = POLY_KIND;
    poly->Order = static_cast<int16_t>(order);
    poly->Coefficients =
        New_Records<double>(Term_Count(order), "Cannot allocate coefficients for POLY");
    return poly;
}

// Every term a x^i y^j z^k w^l becomes a x'^i y'^j z'^k w^l with x' the first column of m applied
// to (X, Y, Z, W), and so on; each power is expanded by the multinomial theorem and the products
// are gathered by their exponents. w stays 1, so its power is carried over.
void Transform_Poly(int order, double coefficients[], const Matrix& matrix) {
    Matrix m = matrix;
    for (auto& row : m.m)
        for (double& e : row)
            if (std::fabs(e) < NEGLIGIBLE) e = 0;

    Column_Expansion columns[3];
    for (int column = 0; column < 3; ++column) Expand_Column(m, column, order, columns[column]);
    const Column_Expansion &cx = columns[0], &cy = columns[1], &cz = columns[2];

    double b[MAX_TERMS] = {};
    int index = 0;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k, ++index) {
                const double a = coefficients[index];
                if (a == 0) continue;
                for (int t1 = cx.Start[i]; t1 < cx.Start[i + 1]; ++t1) {
                    const Expansion_Term& x = cx.Terms[t1];
                    for (int t2 = cy.Start[j]; t2 < cy.Start[j + 1]; ++t2) {
                        const Expansion_Term& y = cy.Terms[t2];
                        for (int t3 = cz.Start[k]; t3 < cz.Start[k + 1]; ++t3) {
                            const Expansion_Term& z = cz.Terms[t3];
                            b[Term_Index(order, x.P + y.P + z.P, x.Q + y.Q + z.Q,
                                         x.R + y.R + z.R)] += a * x.Factor * y.Factor * z.Factor;
                        }
                    }
                }
            }

    const int count = Term_Count(order);
    for (int t = 0; t < count; ++t) coefficients[t] = std::fabs(b[t]) < NEGLIGIBLE ? 0 : b[t];
}

// The degree along the ray may be lower than the order (a ray along which the polynomial is
// linear, or constant): leading zeros are dropped and the lower degrees solved directly. The
// linear case is c0 t + c1 = 0, t = -c1 / c0.
int Poly_Ray_Roots(const Ray& ray, int order, const double coefficients[], double roots[]) {
    double c[MAX_POLY_ORDER + 1];
    Ray_Polynomial(ray, order, coefficients, c);
    int first = 0;
    while (first <= order && c[first] == 0) ++first;
    const int degree = order - first;
    const double* p = c + first;
    if (degree > 2) return Sturm_Roots(degree, p, roots);
    if (degree == 2) return Roots_Of_Quadratic(p, roots);
    if (degree == 1) {
        roots[0] = -p[1] / p[0];
        return 1;
    }
    return 0;
}

// (o + t d)^e for each axis as a polynomial in t, multiplied out term by term.
int Quartic_Ray_Roots(const Ray& ray, const Poly& poly, double roots[]) {
    // along[axis][e][p]: the coefficient of t^p in (o + t d)^e for that axis.
    double along[3][5][5] = {};
    const double origin[3] = {ray.Origin.x, ray.Origin.y, ray.Origin.z};
    const double direction[3] = {ray.Direction.x, ray.Direction.y, ray.Direction.z};
    for (int axis = 0; axis < 3; ++axis) {
        double po[5], pd[5];
        Powers(origin[axis], 4, po);
        Powers(direction[axis], 4, pd);
        for (int e = 0; e <= 4; ++e)
            for (int p = 0; p <= e; ++p) along[axis][e][p] = Binomial(e, p) * po[e - p] * pd[p];
    }

    double sum[5] = {};  // lowest power first
    int index = 0;
    for (int i = 4; i >= 0; --i)
        for (int j = 4 - i; j >= 0; --j)
            for (int k = 4 - i - j; k >= 0; --k, ++index) {
                const double a = poly.Coefficients[index];
                if (a == 0) continue;
                double xy[5] = {};
                for (int p = 0; p <= i; ++p)
                    for (int q = 0; q <= j; ++q) xy[p + q] += along[0][i][p] * along[1][j][q];
                for (int pq = 0; pq <= i + j; ++pq)
                    for (int r = 0; r <= k; ++r) sum[pq + r] += a * xy[pq] * along[2][k][r];
            }

    const double c[5] = {sum[4], sum[3], sum[2], sum[1], sum[0]};
    if (!poly.Sturm) return Roots_Of_Quartic(c, roots);
    if (c[0] != 0) return Sturm_Roots(4, c, roots);
    if (c[1] != 0) return Sturm_Roots(3, c + 1, roots);
    return Roots_Of_Quadratic(c + 2, roots);
}

double Poly_Value(const Vector& point, int order, const double coefficients[]) {
    double px[MAX_POLY_ORDER + 1], py[MAX_POLY_ORDER + 1], pz[MAX_POLY_ORDER + 1];
    Powers(point.x, order, px);
    Powers(point.y, order, py);
    Powers(point.z, order, pz);
    double value = 0;
    int index = 0;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k, ++index)
                value += coefficients[index] * px[i] * py[j] * pz[k];
    return value;
}

void Poly_Gradient(Vector& result, int order, const double coefficients[], const Vector& point) {
    double px[MAX_POLY_ORDER + 1], py[MAX_POLY_ORDER + 1], pz[MAX_POLY_ORDER + 1];
    Powers(point.x, order, px);
    Powers(point.y, order, py);
    Powers(point.z, order, pz);
    result = Vector{0, 0, 0};
    int index = 0;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k, ++index) {
                const double a = coefficients[index];
                if (a == 0) continue;
                if (i > 0) result.x += i * a * px[i - 1] * py[j] * pz[k];
                if (j > 0) result.y += j * a * px[i] * py[j - 1] * pz[k];
                if (k > 0) result.z += k * a * px[i] * py[j] * pz[k - 1];
            }
}
