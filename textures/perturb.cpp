// Stand-ins that let the shading call the normal perturbations and the material maps before they
// exist: the procedural perturbations and the bump and gouge maps come later and replace
// Perturb_Normal here; Select_Material moves to the maps, with the picture lookup it needs.

#include "textures/perturb.h"
#include "textures/maps.h"

// For now every normal stays as the shape gave it.
void Perturb_Normal(Vector& /*normal*/, const Texture* /*layer*/, const Vector& /*point*/,
                    Render_Context& /*context*/) {}

// For now a material map stands for itself: its own layer is shaded.
const Texture* Select_Material(const Vector& /*point*/, const Texture* layer,
                               Render_Context& /*context*/) {
    return layer;
}
