#pragma once
// Normal perturbation: a texture layer bends the surface normal to imitate waves, ripples,
// wrinkles, bumps or dents, or the relief of a bump or gouge map, without changing the geometry.
// The shading asks for it from quality 8 up and lights the hit with the bent normal.

struct Texture_Context;
struct Texture;
struct Vector;

// Bends normal (the unit normal of the surface at the world-space point) by the layer's
// perturbation; the result is a unit vector again. BUMPS, DENTS and WRINKLES of amount 0 leave
// the normal untouched; WAVES and RIPPLES of amount 0 only make it unit. With the debug switch
// each perturbation prints its trace line.
void Perturb_Normal(Vector& normal, const Texture* layer, const Vector& point,
                    Texture_Context& context);
