#pragma once
// The arithmetic every geometric part of the tracer uses: points and directions, colours, and
// transformations kept together with their exact inverses. Points are row vectors with an implied
// fourth component 1, transformed as p' = p x M; row 3 of a matrix holds the translation.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>

#include "base/fatal_error.h"

struct Vector {
    double x = 0, y = 0, z = 0;
};

// alpha is the fraction of light a surface lets through: 0 opaque, 1 fully transparent.
struct Colour {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

struct Matrix {
    double m[4][4];
};

// matrix carries object space to world space, inverse carries it back. Every operation keeps
// inverse exactly matched to matrix; nothing here inverts a matrix numerically.
struct Transformation {
    Matrix matrix;
    Matrix inverse;
};

inline Vector Vector_Add(const Vector& a, const Vector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector Vector_Sub(const Vector& a, const Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector Vector_Scale(const Vector& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline Vector Vector_Multiply(const Vector& a, const Vector& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector Cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Vector_Length(const Vector& a) {
    return std::sqrt(Dot(a, a));
}
// Divides by the length without a test for zero: callers never normalise a zero vector.
inline Vector Normalise(const Vector& a) {
    double length = Vector_Length(a);
    return {a.x / length, a.y / length, a.z / length};
}

inline void Make_Zero_Matrix(Matrix& m) {
    for (auto& row : m.m)
        for (double& e : row) e = 0;
}

inline void Make_Identity_Matrix(Matrix& m) {
    Make_Zero_Matrix(m);
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
}

// result = a x b; formed locally first, so result may be a or b.
inline void Matrix_Multiply(Matrix& result, const Matrix& a, const Matrix& b) {
    Matrix product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            product.m[i][j] = sum;
        }
    result = product;
}

inline void Matrix_Transpose(Matrix& result, const Matrix& m) {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t.m[i][j] = m.m[j][i];
    result = t;
}

// p x M with w = 1; the fourth column is not used. Right for directions only when the
// transformation has no translation, which is how callers use it.
inline Vector Transform_With(const Vector& p, const Matrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
inline void Transform_Point(Vector& result, const Vector& p, const Transformation& t) {
    result = Transform_With(p, t.matrix);
}
inline void Inverse_Transform_Point(Vector& result, const Vector& p, const Transformation& t) {
    result = Transform_With(p, t.inverse);
}

// A zero factor is not guarded: the scene gets what it asks for.
inline void Make_Scaling(Transformation& t, const Vector& s) {
    Make_Identity_Matrix(t.matrix);
    Make_Identity_Matrix(t.inverse);
    t.matrix.m[0][0] = s.x;
    t.matrix.m[1][1] = s.y;
    t.matrix.m[2][2] = s.z;
    t.inverse.m[0][0] = 1 / s.x;
    t.inverse.m[1][1] = 1 / s.y;
    t.inverse.m[2][2] = 1 / s.z;
}

inline void Make_Translation(Transformation& t, const Vector& v) {
    Make_Identity_Matrix(t.matrix);
    Make_Identity_Matrix(t.inverse);
    t.matrix.m[3][0] = v.x;
    t.matrix.m[3][1] = v.y;
    t.matrix.m[3][2] = v.z;
    t.inverse.m[3][0] = -v.x;
    t.inverse.m[3][1] = -v.y;
    t.inverse.m[3][2] = -v.z;
}

// Angles in degrees. A point is turned about x first, then y, then z (M = Rx x Ry x Rz); a
// positive angle turns y towards z, z towards x and x towards y. The inverse is the product of
// the transposes in reverse order, so it is exact.
inline void Make_Rotation(Transformation& t, const Vector& angles) {
    constexpr double degrees_to_radians = 0.017453292519943295;
    double ax = angles.x * degrees_to_radians, ay = angles.y * degrees_to_radians,
           az = angles.z * degrees_to_radians;
    double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay),
           cz = std::cos(az), sz = std::sin(az);

    Make_Identity_Matrix(t.matrix);
    t.matrix.m[1][1] = cx;
    t.matrix.m[1][2] = sx;
    t.matrix.m[2][1] = -sx;
    t.matrix.m[2][2] = cx;
    Matrix_Transpose(t.inverse, t.matrix);

    Matrix step, step_t;
    Make_Identity_Matrix(step);
    step.m[0][0] = cy;
    step.m[0][2] = -sy;
    step.m[2][0] = sy;
    step.m[2][2] = cy;
    Matrix_Transpose(step_t, step);
    Matrix_Multiply(t.matrix, t.matrix, step);
    Matrix_Multiply(t.inverse, step_t, t.inverse);

    Make_Identity_Matrix(step);
    step.m[0][0] = cz;
    step.m[0][1] = sz;
    step.m[1][0] = -sz;
    step.m[1][1] = cz;
    Matrix_Transpose(step_t, step);
    Matrix_Multiply(t.matrix, t.matrix, step);
    Matrix_Multiply(t.inverse, step_t, t.inverse);
}

// Appends u after t: a point goes through the old t first, then through u.
inline void Compose_Transformation(Transformation& t, const Transformation& u) {
    Matrix_Multiply(t.matrix, t.matrix, u.matrix);
    Matrix_Multiply(t.inverse, u.inverse, t.inverse);
}

// A heap transformation with both matrices the identity; the scene keeps it for the whole run.
inline Transformation* New_Transformation() {
    Transformation* t = New_Record<Transformation>("Cannot allocate transformation");
    Make_Identity_Matrix(t->matrix);
    Make_Identity_Matrix(t->inverse);
    return t;
}

// Colour helpers of the render loop and the shading; every one takes its colours by reference
// and the result may be one of the inputs.
inline double Colour_Distance(const Colour& a, const Colour& b) {
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
}
inline void Sum_Colours(Colour& out, const Colour& a, const Colour& b) {
    out = {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
}
inline void Scale_Colour(Colour& out, const Colour& a, double k) {
    out = {a.red * k, a.green * k, a.blue * k, a.alpha * k};
}
// c held to [0, 1]; a number that is not one, and -0, stay as they are. Without branches where
// the processor allows: the SSE2 maximum (0 > c ? 0 : c) and minimum (1 < c ? 1 : c) give their
// second operand, c, when it is not a number or both are zeros, just as the comparisons do.
inline double Clip_Component(double c) {
#if defined(__SSE2__)
    const __m128d low = _mm_max_sd(_mm_setzero_pd(), _mm_set_sd(c));
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(1.0), low));
#else
    return c > 1 ? 1 : (c < 0 ? 0 : c);
#endif
}
inline void Clip_Colour(Colour& out, const Colour& a) {
    out = {Clip_Component(a.red), Clip_Component(a.green), Clip_Component(a.blue),
           Clip_Component(a.alpha)};
}
