#include "textures/maps.h"

// Picture maps come with the picture readers; until then an image-map layer adds nothing, and a
// material map stands for itself: its own layer is shaded.
void Image_Map_Colour(Colour&, const Texture*, const Vector&, Texture_Context&) {}

const Texture* Select_Material(const Vector& /*point*/, const Texture* layer,
                               Texture_Context& /*context*/) {
    return layer;
}
