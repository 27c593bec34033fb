#pragma once
// Real roots of polynomials in one variable: closed formulas for degrees 2, 3 and 4, and a
// Sturm-sequence solver for any degree up to 7. Every solver takes the coefficients highest power
// first, writes the roots it finds into the caller's array and returns how many it wrote; none of
// them allocates, so they can run for every ray.

constexpr int MAX_POLY_ORDER = 7;

// a t^2 + b t + c = 0 with c = {a, b, c}: two roots (equal ones for a zero discriminant), the one
// root -c / b when a is 0, none when a and b are 0 or the discriminant is negative.
int Roots_Of_Quadratic(const double c[3], double roots[2]);

// Three roots (not necessarily distinct) or one; a leading 0 falls back to the quadratic.
int Roots_Of_Cubic(const double c[4], double roots[3]);

// 0, 2 or 4 roots by the resolvent cubic; a leading 0 falls back to the cubic, a constant 0 gives
// the root 0 and the cubic's.
int Roots_Of_Quartic(const double c[5], double roots[4]);

// The distinct real roots in (0, infinity) of c[0] t^degree + ... + c[degree], degree at most 7;
// a root at exactly 0 is reported too. roots needs room for degree entries.
int Sturm_Roots(int degree, const double c[], double roots[]);
