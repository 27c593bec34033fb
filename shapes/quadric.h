#pragma once
// Quadric: the second-degree surface
//   f(P) = A x^2 + B y^2 + C z^2 + D x y + E x z + F y z + G x + H y + I z + J = 0,
// inside where f < 0. Ellipsoids, cylinders, cones, paraboloids, hyperboloids and planes are
// quadrics; transformations rewrite the ten coefficients, so the surface needs no transformation
// of its own.

#include "base/vector.h"
#include "trace/scene_model.h"

struct Quadric : Shape {
    Vector Square_Terms{1, 1, 1};  // A, B, C
    Vector Mixed_Terms{0, 0, 0};   // D (x y), E (x z), F (y z)
    Vector Linear_Terms{0, 0, 0};  // G, H, I
    double Constant_Term = 1;      // J
    // The origin-dependent part of the constant coefficient for the primary ray.
    double Primary_Constant = HUGE_VAL;
    int16_t Primary_Cached = 0;
    // Any of A to F non-zero; a transformation cannot make a flat quadric curved, so it stays
    // valid.
    int16_t Has_Square_Terms = 0;
};

extern const struct Methods Quadric_Methods;

// The unit sphere's coefficients with Has_Square_Terms 0, as a scene starts a QUADRIC;
// "Cannot allocate shape" when memory runs out.
Quadric* New_Quadric();
// Has_Square_Terms from the six second-degree coefficients.
void Set_Has_Square_Terms(Quadric& quadric);
void Cache_Quadric_Primary(Quadric& quadric, const Vector& origin);
// Rewrites the coefficients so that the surface is carried by the transformation.
void Transform_Quadric(Quadric& quadric, const Transformation& transformation);
