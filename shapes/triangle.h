#pragma once
// Flat and smooth triangles. Both lie in the plane Dot(Normal, P) + Distance = 0 and are hit by a
// plane test followed by three edge tests in the coordinate plane where the triangle's shadow is
// largest. A smooth triangle adds a normal at each vertex, interpolated across the face. Neither
// has an inside; an inverted triangle is the rest of its plane.

#include "base/bounding_box.h"
#include "base/vector.h"
#include "trace/scene_model.h"

struct Triangle : Shape {
    Vector Normal{0, 1, 0};        // unit face normal
    double Distance = 0;           // -Dot(Normal, P1)
    double Primary_Numerator = 0;  // -(Dot(Normal, primary origin) + Distance)
    int16_t Primary_Cached = 0;
    int16_t Dominant_Axis = 0;  // 0, 1, 2: the axis of Normal's largest component, dropped
    int16_t Inverted = 0;
    int16_t Edge_Axis = 0;  // smooth triangles: the axis of P3 - P2's largest component
    Vector P1{0, 0, 0};
    Vector P2{1, 0, 0};
    Vector P3{0, 1, 0};
};

struct Smooth_Triangle : Triangle {
    Vector N1{0, 1, 0}, N2{0, 1, 0}, N3{0, 1, 0};  // the normals at P1, P2, P3
    // Perpendicular to P3 - P2, with Dot(Edge_Gradient, P - P1) 0 at P1 and 1 on the line
    // through P2 and P3.
    Vector Edge_Gradient;
    double Edge_Span = 0;  // P3 - P2 along Edge_Axis
};

extern const struct Methods Triangle_Methods;
extern const struct Methods Smooth_Triangle_Methods;

// "Cannot allocate shape" when memory runs out.
Triangle* New_Triangle();
Smooth_Triangle* New_Smooth_Triangle();

// Derives Normal, Distance, Dominant_Axis and the vertex order from the vertices, and for a
// smooth triangle its edge terms. False for a degenerate triangle (normal shorter than 1e-9),
// which changes nothing but Normal.
bool Compute_Triangle(Triangle& triangle);
void Cache_Triangle_Primary(Triangle& triangle, const Vector& origin);
// The box of the three vertices; false for an inverted triangle, which fills its plane.
bool Triangle_Bounds(const Shape& shape, Bounding_Box& box);
