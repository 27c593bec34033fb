#pragma once
// The arithmetic of the sphere's and the plane's hit tests, shared by the shapes themselves and by
// the flat copies the acceleration keeps of plain top-level spheres and planes, so both give the
// same bits: the same operations in the same order.

#include <cmath>

#include "base/vector.h"

constexpr double HIT_DEPTH_TOLERANCE = 0.001;  // nearer hits are the surface the ray starts on
constexpr double HIT_MAX_DEPTH = 1e7;
// On the square of the half chord: rays passing a sphere's rim closer than about 0.0316 miss,
// which keeps grazing hits (and their unstable normals) out of the picture.
constexpr double SPHERE_GRAZING_LIMIT = 0.001;
constexpr double PLANE_PARALLEL_LIMIT = 0.001;  // rays this close to parallel never meet a plane

inline bool Valid_Hit_Depth(double depth) {
    return depth >= HIT_DEPTH_TOLERANCE && depth <= HIT_MAX_DEPTH;
}

// The two depths along direction, far first (t1 >= t2), or false on a miss. offset is the centre
// less the ray's origin, offset_squared its dot product with itself and inside whether the
// radius squared exceeds that. When only one depth is valid both results carry it.
inline bool Sphere_Depths(const Vector& offset, double offset_squared, bool inside,
                          double radius_squared, const Vector& direction, double& t1, double& t2) {
    double closest = Dot(offset, direction);
    if (!inside && closest < HIT_DEPTH_TOLERANCE) return false;  // wholly behind the ray
    double half_chord_squared = closest * closest + radius_squared - offset_squared;
    if (half_chord_squared < SPHERE_GRAZING_LIMIT) return false;

    double half_chord = std::sqrt(half_chord_squared);
    t1 = closest + half_chord;
    t2 = closest - half_chord;
    if (!Valid_Hit_Depth(t1)) {
        if (!Valid_Hit_Depth(t2)) return false;
        t1 = t2;
    } else if (!Valid_Hit_Depth(t2)) {
        t2 = t1;
    }
    return true;
}

// The depth where the ray crosses the plane Dot(normal, P) + distance = 0, given the numerator
// -(Dot(normal, origin) + distance); false when the ray runs parallel or the crossing lies
// behind, too near or too far (a depth that is not a number fails the range test as well).
inline bool Plane_Depth(double numerator, const Vector& normal, const Vector& direction,
                        double& depth) {
    double denominator = Dot(normal, direction);
    if (denominator > -PLANE_PARALLEL_LIMIT && denominator < PLANE_PARALLEL_LIMIT) return false;
    // A quotient of opposite signs, or of a zero numerator, is at most 0 and fails the range test
    // (or is not a number and fails it too): the division is skipped for the crossings behind,
    // such as a shadow ray's from a point on the plane itself. The signs decide it whatever the
    // magnitudes, so no quotient is lost to rounding.
    if (std::signbit(numerator) != std::signbit(denominator) || numerator == 0) return false;
    depth = numerator / denominator;
    return depth >= HIT_DEPTH_TOLERANCE && depth <= HIT_MAX_DEPTH;
}

// Plane_Depth's answer when the quotient is worked out whatever the denominator (two rays' at
// once, say): depth = numerator / denominator counts only where Plane_Depth would divide.
inline bool Plane_Depth_Valid(double denominator, double depth) {
    if (denominator > -PLANE_PARALLEL_LIMIT && denominator < PLANE_PARALLEL_LIMIT) return false;
    return depth >= HIT_DEPTH_TOLERANCE && depth <= HIT_MAX_DEPTH;
}

// The plane Dot(normal, P) + distance = 0 scaled by factors along the axes: the normal divided by
// the factors and made unit length again, the distance divided by the same length. (A plane and
// a triangle's own plane are scaled alike.)
inline void Scale_Plane(Vector& normal, double& distance, const Vector& factors) {
    const Vector scaled = {normal.x / factors.x, normal.y / factors.y, normal.z / factors.z};
    const double length = Vector_Length(scaled);
    normal = Vector_Scale(scaled, 1 / length);
    distance = distance / length;
}
