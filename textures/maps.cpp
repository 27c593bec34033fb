#include "textures/maps.h"

// Picture maps come with the picture readers; until then an image-map layer adds nothing.
void Image_Map_Colour(Colour&, const Texture*, const Vector&, Render_Context&) {}
