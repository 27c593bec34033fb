#pragma once
// Polynomial surface: the points where a polynomial P(x, y, z) of total degree 2 to 7 is zero,
// inside where P is negative (CUBIC, QUARTIC and POLY in a scene). Transformations rewrite the
// coefficients, so the ray meets the surface in world space.
//
// Term order: one coefficient for every term x^i y^j z^k with i + j + k <= Order, by decreasing
// i, then decreasing j, then decreasing k. For order 4: 0 x^4, 1 x^3 y, 2 x^3 z, 3 x^3, 4 x^2 y^2,
// 5 x^2 y z, 6 x^2 y, 7 x^2 z^2, 8 x^2 z, 9 x^2, 10 x y^3, ..., 34 the constant.

#include "base/vector.h"
#include "shapes/roots.h"
#include "trace/scene_model.h"

struct Poly : Shape {
    int16_t Order = 0;
    int16_t Sturm = 0;               // quartics: the Sturm solver instead of the closed formula
    double* Coefficients = nullptr;  // Term_Count(Order) of them, in term order
};

extern const struct Methods Poly_Methods;

// The number of terms of degree at most n in x, y, z: 10, 20, 35, 56, 84, 120 for n = 2 to 7.
constexpr int Term_Count(int n) {
    return (n + 1) * (n + 2) * (n + 3) / 6;
}
constexpr int MAX_TERMS = Term_Count(MAX_POLY_ORDER);

// Where x^i y^j z^k sits in the coefficients of an order-n polynomial.
int Term_Index(int n, int i, int j, int k);
// The inverse: the exponents (i, j, k, l) of the term at index, l = n - i - j - k being the power
// of a fourth variable that is always 1.
void Term_Exponents(int n, int index, int exponents[4]);

// An order-n polynomial with all coefficients 0; "Cannot allocate shape" or "Cannot allocate
// coefficients for POLY" when memory runs out.
Poly* New_Poly(int order);

// Replaces P by Q(X, Y, Z) = P((X, Y, Z, 1) x m). Works in place, with no allocation.
void Transform_Poly(int order, double coefficients[], const Matrix& m);

// The roots t >= 0 and others along the ray, written to roots (room for MAX_POLY_ORDER); the
// general orders go through Transform_Poly and the Sturm solver, quartics through a direct
// expansion and the closed formula unless Sturm is set.
int Poly_Ray_Roots(const Ray& ray, int order, const double coefficients[], double roots[]);
int Quartic_Ray_Roots(const Ray& ray, const Poly& poly, double roots[]);

double Poly_Value(const Vector& point, int order, const double coefficients[]);
// The gradient (dP/dx, dP/dy, dP/dz), not normalised.
void Poly_Gradient(Vector& result, int order, const double coefficients[], const Vector& point);
