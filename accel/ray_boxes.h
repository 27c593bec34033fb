#pragma once
// The box tests of a ray against the hierarchy's boxes, with the widening a ray needs when it
// starts far out or its direction is not quite of unit length, and the two-lane test of both
// children of a node.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

#include "accel/acceleration.h"
#include "base/bounding_box.h"
#include "trace/ray.h"

constexpr double HUGE_INVERSE = 1e300;  // stands for 1 / 0 without making 0 x infinity
constexpr double NO_LIMIT = HUGE_VAL;

// The ray as the box tests use it. A ray starting far out has its boxes widened by Widening, for
// the rounding of hit tests whose distances grow with the origin's: the lower sides are taken
// from Low_Origin = origin + widening, the upper sides from High_Origin = origin - widening.
struct Ray_Setup {
    Vector Low_Origin, High_Origin;
    double Inverse[3];
    double Widening;
};

// The widening a ray starting at most reach out on every axis needs beyond the boxes' own
// margins: none within the safe extent; beyond it FAR_WIDENING (reach + scale).
constexpr double LARGEST_REACH = 1e15;  // farther (or not a number): every entry is tested

// A direction of length 1 + e (a mirror ray off a plane whose normal is not of unit length, say)
// moves a sphere's reported hit along the line by at most e (3 |oc| + r + |oc|^2 / 0.0316), the
// half chord being at least sqrt(0.001) = 0.0316 when there is a hit: within e (4 L + 32 L^2)
// for |oc| and r below L. |length^2 - 1| is at least |e|. Planes' hits stay on the plane.
inline double Stretch_Widening(double length_squared, double distances) {
    return std::fabs(length_squared - 1) * (4 * distances + 40 * distances * distances);
}

// False when the ray cannot be answered here (an origin or a direction that is not a number, an
// origin farther out than any scene reaches, or a direction so far from unit length that its
// boxes would have to hold everything): such a ray tests every entry. The box sides and the
// inverse direction are worked out only for rays that test boxes (Prepare_Boxes).
inline bool Set_Up(const Acceleration& acceleration, const Ray& ray, Ray_Setup& setup) {
    const Vector& origin = ray.Origin;
    const double reach = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z)});
    if (!(reach <= LARGEST_REACH)) return false;
    const double scale = acceleration.Scale;
    // Distances between the origin and anything in a box are below sqrt(3) (reach + scale).
    const double distances = 1.75 * (reach + scale);
    double widening = reach <= acceleration.Safe_Extent ? 0 : FAR_WIDENING * (reach + scale);
    widening += Stretch_Widening(Dot(ray.Direction, ray.Direction), distances);
    // A direction that is not a number fails here too.
    if (!(widening <= scale)) return false;
    setup.Widening = widening;
    return true;
}

inline void Prepare_Boxes(const Ray& ray, Ray_Setup& setup) {
    const Vector& origin = ray.Origin;
    const double widening = setup.Widening;
    setup.Low_Origin = {origin.x + widening, origin.y + widening, origin.z + widening};
    setup.High_Origin = {origin.x - widening, origin.y - widening, origin.z - widening};
    const double direction[3] = {ray.Direction.x, ray.Direction.y, ray.Direction.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double d = direction[axis];
        // A component this small moves the ray less than any margin over its whole length.
        setup.Inverse[axis] = std::fabs(d) > 1e-300 ? 1 / d : std::copysign(HUGE_INVERSE, d);
    }
}

// True when the ray meets the box somewhere in [0, limit]; enter is where it comes in. A product
// may overflow to an infinity, never to a number that is not one (0 x HUGE_INVERSE is 0).
inline bool Meets(const Bounding_Box& box, const Ray_Setup& ray, double limit, double& enter) {
    double t0 = (box.Lower.x - ray.Low_Origin.x) * ray.Inverse[0];
    double t1 = (box.Upper.x - ray.High_Origin.x) * ray.Inverse[0];
    double low = std::min(t0, t1), high = std::max(t0, t1);
    t0 = (box.Lower.y - ray.Low_Origin.y) * ray.Inverse[1];
    t1 = (box.Upper.y - ray.High_Origin.y) * ray.Inverse[1];
    low = std::max(low, std::min(t0, t1));
    high = std::min(high, std::max(t0, t1));
    t0 = (box.Lower.z - ray.Low_Origin.z) * ray.Inverse[2];
    t1 = (box.Upper.z - ray.High_Origin.z) * ray.Inverse[2];
    low = std::max(low, std::min(t0, t1));
    high = std::min(high, std::max(t0, t1));
    low = std::max(low, 0.0);
    high = std::min(high, limit);
    enter = low;
    return low <= high;
}

// Meets for both children of an inner node at once: bit 0 of the result for the child at First,
// bit 1 for the one after it, with their enters. Each lane makes Meets' operations in Meets'
// order, and each minimum or maximum picks the operand std::min or std::max picks (the packed
// instructions return their second operand unless the first is strictly less, or greater), so
// the answers are Meets' to the bit, for numbers and for values that are not numbers alike.
#if defined(__SSE2__)
struct Pair_Setup {
    __m128d Low[3], High[3], Inverse[3];
    explicit Pair_Setup(const Ray_Setup& ray) {
        const double low[3] = {ray.Low_Origin.x, ray.Low_Origin.y, ray.Low_Origin.z};
        const double high[3] = {ray.High_Origin.x, ray.High_Origin.y, ray.High_Origin.z};
        for (int axis = 0; axis < 3; ++axis) {
            Low[axis] = _mm_set1_pd(low[axis]);
            High[axis] = _mm_set1_pd(high[axis]);
            Inverse[axis] = _mm_set1_pd(ray.Inverse[axis]);
        }
    }
};

// The pair's two floats of one side and axis, taken to doubles.
inline __m128d Pair_Sides(const float (&sides)[2]) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sides))));
}

inline int Meets_Pair(const Child_Boxes& boxes, const Pair_Setup& ray, double limit,
                      double enter[2]) {
    __m128d t0 = _mm_mul_pd(_mm_sub_pd(Pair_Sides(boxes.Lower[0]), ray.Low[0]), ray.Inverse[0]);
    __m128d t1 = _mm_mul_pd(_mm_sub_pd(Pair_Sides(boxes.Upper[0]), ray.High[0]), ray.Inverse[0]);
    __m128d low = _mm_min_pd(t1, t0);   // std::min(t0, t1)
    __m128d high = _mm_max_pd(t1, t0);  // std::max(t0, t1)
    for (int axis = 1; axis < 3; ++axis) {
        t0 =
            _mm_mul_pd(_mm_sub_pd(Pair_Sides(boxes.Lower[axis]), ray.Low[axis]), ray.Inverse[axis]);
        t1 = _mm_mul_pd(_mm_sub_pd(Pair_Sides(boxes.Upper[axis]), ray.High[axis]),
                        ray.Inverse[axis]);
        low = _mm_max_pd(_mm_min_pd(t1, t0), low);    // std::max(low, std::min(t0, t1))
        high = _mm_min_pd(_mm_max_pd(t1, t0), high);  // std::min(high, std::max(t0, t1))
    }
    low = _mm_max_pd(_mm_setzero_pd(), low);      // std::max(low, 0.0)
    high = _mm_min_pd(_mm_set1_pd(limit), high);  // std::min(high, limit)
    _mm_storeu_pd(enter, low);
    return _mm_movemask_pd(_mm_cmple_pd(low, high));
}
#else
struct Pair_Setup {
    const Ray_Setup& Ray;
    explicit Pair_Setup(const Ray_Setup& ray) : Ray(ray) {}
};

inline int Meets_Pair(const Child_Boxes& boxes, const Pair_Setup& ray, double limit,
                      double enter[2]) {
    int mask = 0;
    for (int lane = 0; lane < 2; ++lane)
        if (Meets(Lane_Box(boxes, lane), ray.Ray, limit, enter[lane])) mask |= 1 << lane;
    return mask;
}
#endif
