#pragma once
// Textures whose values come from a picture file: image, bump, gouge and material maps.

struct Colour;
struct Texture_Context;
struct Texture;
struct Vector;

// The colour of an image-map layer at a point already in the layer's texture space: the picture's
// colour is added to result, or result becomes (1, 1, 1, 1) where a picture shown once does not
// reach, so the layer beneath shows through.
void Image_Map_Colour(Colour& result, const Texture* layer, const Vector& point,
                      Texture_Context& context);

// The texture of a material map's list that applies at the world-space point; it replaces the
// material map layer in the shading. Null when the map holds no material.
const Texture* Select_Material(const Vector& point, const Texture* layer, Texture_Context& context);
