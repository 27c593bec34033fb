#pragma once
// The counters of one render. Each is advanced with a plain 32-bit increment by the code named in
// its comment; they wrap like the 32-bit counters they are and are reported as signed numbers.

#include <cstdint>

struct Statistics {
    uint32_t Pixels = 0;               // render loop: each primary pixel traced
    uint32_t Rays = 0;                 // every ray traced
    uint32_t Pixels_Supersampled = 0;  // render loop: each refined pixel
    uint32_t Sphere_Tests = 0, Sphere_Succeeded = 0;
    uint32_t Plane_Tests = 0, Plane_Succeeded = 0;
    uint32_t Triangle_Tests = 0, Triangle_Succeeded = 0;
    uint32_t Quadric_Tests = 0, Quadric_Succeeded = 0;
    uint32_t Poly_Tests = 0, Poly_Succeeded = 0;
    uint32_t Bicubic_Tests = 0, Bicubic_Succeeded = 0;
    uint32_t Height_Field_Tests = 0, Height_Field_Succeeded = 0;
    uint32_t Bounds_Tests = 0, Bounds_Succeeded = 0;
    uint32_t Clip_Tests = 0, Clip_Succeeded = 0;
    uint32_t Noise_Calls = 0;
    uint32_t DNoise_Calls = 0;
    uint32_t Shadow_Ray_Tests = 0;
    uint32_t Shadow_Blockers = 0;
    uint32_t Reflected_Rays = 0;
    uint32_t Refracted_Rays = 0;
    uint32_t Transmitted_Rays = 0;
};

// Adds every counter of from into into, as one render's counters after another's.
void Merge_Statistics(Statistics& into, const Statistics& from);
