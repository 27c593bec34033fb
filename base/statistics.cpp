/*
 * Folds one set of render counters into another, field by field, and leaves the source as it was.
 * The sums are unsigned 32-bit and wrap, so 4294967295 plus 2 gives 1, and the order in which
 * several sets are merged does not change the totals.
 */
#include "base/statistics.h"

// A counter added to Statistics needs its own line here, or the merged total silently lacks its
// share. Since from is not cleared, merging it twice counts it twice.
void Merge_Statistics(Statistics& into, const Statistics& from) {
    into.Pixels += from.Pixels;
    into.Rays += from.Rays;
    into.Pixels_Supersampled += from.Pixels_Supersampled;
    into.Sphere_Tests += from.Sphere_Tests;
    into.Sphere_Succeeded += from.Sphere_Succeeded;
    into.Plane_Tests += from.Plane_Tests;
    into.Plane_Succeeded += from.Plane_Succeeded;
    into.Triangle_Tests += from.Triangle_Tests;
    into.Triangle_Succeeded += from.Triangle_Succeeded;
    into.Quadric_Tests += from.Quadric_Tests;
    into.Quadric_Succeeded += from.Quadric_Succeeded;
    into.Poly_Tests += from.Poly_Tests;
    into.Poly_Succeeded += from.Poly_Succeeded;
    into.Bicubic_Tests += from.Bicubic_Tests;
    into.Bicubic_Succeeded += from.Bicubic_Succeeded;
    into.Height_Field_Tests += from.Height_Field_Tests;
    into.Height_Field_Succeeded += from.Height_Field_Succeeded;
    into.Bounds_Tests += from.Bounds_Tests;
    into.Bounds_Succeeded += from.Bounds_Succeeded;
    into.Clip_Tests += from.Clip_Tests;
    into.Clip_Succeeded += from.Clip_Succeeded;
    into.Noise_Calls += from.Noise_Calls;
    into.DNoise_Calls += from.DNoise_Calls;
    into.Shadow_Ray_Tests += from.Shadow_Ray_Tests;
    into.Shadow_Blockers += from.Shadow_Blockers;
    into.Reflected_Rays += from.Reflected_Rays;
    into.Refracted_Rays += from.Refracted_Rays;
    into.Transmitted_Rays += from.Transmitted_Rays;
}
