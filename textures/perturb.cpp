// A stand-in that lets the shading call the normal perturbations before they exist: the
// procedural perturbations and the bump and gouge maps come later and replace Perturb_Normal here.

#include "textures/perturb.h"

// For now every normal stays as the shape gave it.
void Perturb_Normal(Vector& /*normal*/, const Texture* /*layer*/, const Vector& /*point*/,
                    Texture_Context& /*context*/) {}
