#pragma once
// Plane: the points P with Dot(Normal, P) + Distance = 0; inside is the half-space the normal
// points away from.

#include "trace/scene_model.h"

struct Plane : Shape {
    Vector Normal{0, 1, 0};  // as written in the scene; only Scale normalises it
    double Distance = 0;
    double Primary_Numerator = 0;  // -(Dot(Normal, primary origin) + Distance)
    int16_t Primary_Cached = 0;
};

extern const struct Methods Plane_Methods;

Plane* New_Plane();
void Cache_Plane_Primary(Plane& plane, const Vector& origin);
