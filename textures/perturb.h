#pragma once
// Normal perturbation: a texture layer bends the surface normal to imitate waves, ripples,
// wrinkles, bumps or dents without changing the geometry. The shading asks for it from quality 8
// up and lights the hit with the bent normal.

struct Texture_Context;
struct Texture;
struct Vector;

// Bends normal (a normal of the surface at the world-space point) by the layer's perturbation.
void Perturb_Normal(Vector& normal, const Texture* layer, const Vector& point,
                    Texture_Context& context);
