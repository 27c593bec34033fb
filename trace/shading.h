#pragma once
// The colour seen at a hit: texture layers lit by ambient light and every light source, shadows,
// reflection, refraction, transmission and fog. In shadow mode the same walk over the layers
// reduces a light's colour by the filter of the surface that stands in its way.

struct Intersection;
struct Colour;
struct Ray;
struct Render_Context;

// Normal mode overwrites colour; shadow mode (ray may be null) reduces it.
void Determine_Colour(const Intersection& hit, Colour& colour, const Ray* ray, bool shadow,
                      Render_Context& context);
