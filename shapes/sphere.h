#pragma once
// Sphere: a centre and a radius, with a cache of the parts of the hit test that depend only on the
// primary ray's origin, which is the same for every pixel.

#include "trace/scene_model.h"

struct Sphere : Shape {
    Vector Center{0, 0, 0};
    double Radius = 1;
    double Radius_Squared = 1;  // always Radius x Radius
    double Inverse_Radius = 1;  // always 1 / Radius
    Vector Primary_Offset;      // Center - primary origin
    double Primary_Offset_Squared = 0;
    int16_t Primary_Inside = 0;
    int16_t Primary_Cached = 0;
    int16_t Inverted = 0;
};

extern const struct Methods Sphere_Methods;

// A unit sphere at the origin; "Cannot allocate shape" when memory runs out.
Sphere* New_Sphere();
// Sets the radius with its square and inverse.
void Set_Sphere_Radius(Sphere& sphere, double radius);
// Fills the primary-ray cache for a primary ray starting at origin.
void Cache_Sphere_Primary(Sphere& sphere, const Vector& origin);
