#pragma once
// Rays, the primary ray through a pixel, and Trace, the entry point every ray goes through.

#include <cstdint>
#include <vector>

#include "base/vector.h"

struct Texture;
struct Render_Context;
struct Nearest_Hit;

constexpr int MAX_CONTAINING = 10;  // nested refracting objects a ray can be inside
constexpr int MAX_TRACE_LEVEL = 5;  // deepest level traced; level 6 returns black

struct Ray {
    Vector Origin;
    Vector Direction;               // unit length
    int16_t Containing_Index = -1;  // innermost refracting object; -1 outside all
    // The search's note on the hit this ray leaves (Intersection::Search_Hint), or 0: for the
    // search alone, and only a hint, which it checks against the ray before it relies on it.
    int64_t Search_Hint = 0;
    // Entries up to Containing_Index only are ever read, so the rest are left as they are: a ray
    // is made for every shadow test and every secondary ray.
    const Texture* Containing_Textures[MAX_CONTAINING];
    double Containing_Iors[MAX_CONTAINING];
};

// Aims the ray through the sample (x, y) of a width x height picture; the origin is untouched.
void Make_Primary_Ray(Ray& ray, int width, int height, double x, double y,
                      const Render_Context& context);
// Aims rays through whole pixels exactly as Make_Primary_Ray aims them, with what does not change
// along a line (its height on the picture plane) worked out once per line and what does not
// change from line to line (each column's offset along Right) once for all.
class Primary_Rays {
  public:
    Primary_Rays(int width, int height, const Render_Context& context);
    void Aim(Ray& ray, int x, int y);
    // The direction Aim gives the ray.
    Vector Direction(int x, int y);
    // The directions of pixels first to end - 1 of line y, into directions[0] on.
    void Directions(int y, int first, int end, Vector* directions);

  private:
    void Set_Line(int y);

    const Render_Context& context_;
    const int height_;
    std::vector<Vector> across_;  // Right x sx for each column
    int line_ = 0;
    bool line_set_ = false;
    Vector line_direction_;  // Direction + Up x sy of the line
};

// The colour seen along the ray.
void Trace(const Ray& ray, Colour& colour, Render_Context& context);
// Trace's steps for a camera ray of level 0, in a render without debug lines, whose nearest hit
// a search found ahead of time: found, or null when the ray meets nothing.
void Trace_Found(const Ray& ray, const Nearest_Hit* found, Colour& colour, Render_Context& context);

// The products of the ray's origin and direction a quadric's hit test is made of: x², y², z²,
// dx², dy², dz², x·dx, y·dy, z·dz, x·y, x·z, y·z, dx·dy, dx·dz, dy·dz, x·dy + dx·y, x·dz + dx·z,
// y·dz + dy·z. Worked out by the test that needs them, so the ray carries nothing that changes.
void Compute_Quadric_Terms(const Ray& ray, double terms[18]);
inline void Clear_Containing(Ray& ray) {
    ray.Containing_Index = -1;
}
// These end the run (after restoring the screen and closing the output file) when the stack
// would hold more than ten entries or pop past empty.
void Copy_Containing(Ray& destination, const Ray& source);
void Enter_Refracting(Ray& ray, const Texture* texture);
void Exit_Refracting(Ray& ray);
