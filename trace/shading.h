#pragma once
// The colour seen at a hit: texture layers lit by ambient light and every light source, shadows,
// reflection, refraction, transmission and fog. In shadow mode the same walk over the layers
// reduces a light's colour by the filter of the surface that stands in its way.
//
// What the option q (Quality, 0 to 9) switches on:
//   0, 1  the flat colour of the first layer, nothing else
//   2, 3  ambient, diffuse, specular and phong light from every light; flat colours, no shadows
//   4, 5  as 2, 3 with shadow rays; a surface in the way filters the light through its flat colour
//   6, 7  textures, layered textures, transparency, shadows filtered through textured surfaces
//   8, 9  also normal perturbation and reflection

#include "trace/render_context.h"

struct Colour;
struct Frame_Entry;
struct Intersection;
struct Nearest_Hit;
struct Object;
struct Prioq;
struct Ray;
struct Render_Context;
struct Shape;
struct Texture;
struct Vector;

// Normal mode overwrites colour; shadow mode (ray may be null) reduces it by the filter of the
// surface hit, to black when the surface lets no light through.
void Determine_Colour(const Intersection& hit, Colour& colour, const Ray* ray, bool shadow,
                      Render_Context& context);
// Determine_Colour in normal mode for a search's answer; a surface whose plain layer the search
// gave is lit the short way, with the normal it gave.
void Determine_Nearest_Colour(const Nearest_Hit& nearest, Colour& colour, const Ray& ray,
                              Render_Context& context);

// Whether a surface surely stops every light that meets it, at any point: at the qualities that
// colour surfaces flat (below 6), and at those that show their textures.
struct Opacity {
    bool Flat = false;
    bool Textured = false;
};

// What shading lets a search know of a surface before the render, so that it can keep it beside
// copies of its own: asked once, it holds for every hit on the surface. The one question a
// builder asks of shading.
struct Surface_Facts {
    // The texture of a surface of one plain layer letting at most 0.01 through, the same at every
    // point (the shape's own texture or else the object's, no material map): Determine_Colour
    // lights that layer alone. Null for any other surface.
    const Texture* Plain_Layer = nullptr;
    // Whether Block_Light would stop the light at any hit: the first layer's colour lets less than
    // 0.01 through and depends on nothing but the records (no pattern, a plain colour, or the flat
    // colour below quality 6).
    Opacity Stops_Light;
    // False only when no reflected or transmitted ray can ever leave the surface: no layer
    // reflects or refracts and it surely stops all light, at any quality.
    bool May_Leave_Rays = true;
};

// The facts of the surface of the shape, worn by the object.
Surface_Facts Describe_Surface(const Shape* shape, const Object* object);

constexpr double REFLECTION_OFFSET = 0.002;  // a mirror ray starts this far off the surface

// Adds the light of one layer (ambient, the light sources, reflection) to colour. surface is the
// layer's colour, filter the product of the layers above; at quality 0 and 1 surface's alpha is
// cleared so that no layer beneath is seen.
void Layer_Lighting(const Ray& ray, const Texture& layer, const Intersection& hit, Colour& surface,
                    const Colour& filter, Colour& colour, Render_Context& context);

// Adds the diffuse, specular and phong light of every light source that reaches the point to
// accumulator; weight is how much of the layer is seen. Shadow rays are cast from quality 4 up.
void Light_Sources_Lighting(const Texture& layer, const Vector& point, const Ray& ray,
                            const Vector& normal, const Colour& surface, Colour& accumulator,
                            double weight, Render_Context& context);

// (The ray towards a light and the three terms of one light, Make_Light_Ray, Diffuse_Light,
// Specular_Light and Phong_Light, are in trace/light_sources.h.)

// Filters light_colour through the surface hit; true, with the queue emptied, when less than
// 0.01 of each component is left.
bool Block_Light(const Intersection& hit, Colour& light_colour, Prioq* queue,
                 Render_Context& context);

constexpr double SHADOW_MARGIN = 0.001;  // shadow hits this close to either end are ignored

// One light's shadow test as shading decides it: which hits can stand in the light's way and how
// each filters its colour. Whoever searches for what stands in the way (the test of every entry,
// or a faster search that skips entries) hands it the hits in the order the test of every entry
// in list order meets them: entry by entry, nearest first within one.
class Light_Filter {
  public:
    // The test of the light at distance from the lit point, filtering light_colour, with a queue
    // of the context's pool for the hits it collects.
    Light_Filter(const Object* light, double distance, Colour& light_colour, Prioq* queue,
                 Render_Context& context)
        : light_(light),
          distance_(distance),
          light_colour_(light_colour),
          queue_(queue),
          context_(context),
          textured_(context.Settings.Quality > 5) {}
    const Object* Light() const { return light_; }
    double Distance() const { return distance_; }  // from the lit point to the light
    // Whether a hit at depth on a surface of owner counts: not the light's own surface, and more
    // than SHADOW_MARGIN from either end of the shadow ray.
    bool Counts(double depth, const Object* owner) const {
        return owner != light_ && depth > SHADOW_MARGIN && depth < distance_ - SHADOW_MARGIN;
    }
    // Whether a hit that counts on a surface of that opacity stops the light, at this render's
    // quality.
    bool Stops(const Opacity& opacity) const { return textured_ ? opacity.Textured : opacity.Flat; }
    // Filters the light through a hit that counts (Block_Light): true once it is blocked.
    bool Filter(const Intersection& hit) {
        return Block_Light(hit, light_colour_, queue_, context_);
    }
    // The hits of the entry along the ray, collected through its own operations into the queue and
    // taken nearest first, each that counts filtering the light: true once it is blocked.
    bool Filter_Entry(const Frame_Entry* entry, const Ray& ray);

  private:
    const Object* const light_;
    const double distance_;
    Colour& light_colour_;
    Prioq* const queue_;
    Render_Context& context_;
    const bool textured_;
};

// Adds the layer's share of what is seen in the mirror direction from the hit to colour.
void Reflect_Ray(const Texture& layer, const Intersection& hit, const Ray& ray,
                 const Vector& normal, Colour& colour, Render_Context& context);
// Adds what is seen through the surface to result: straight on when normal is null, bent and
// scaled by the texture's Refraction otherwise. The bent ray enters or leaves the object on its
// containing stack; objects are told apart by their texture.
void Transmit_Ray(const Texture& texture, const Intersection& hit, const Ray& ray,
                  const Vector* normal, Colour& result, Render_Context& context);

// Blends colour towards the fog colour: e^(-depth / fog_distance) of the colour is kept.
void Apply_Fog(double depth, const Colour& fog_colour, double fog_distance, Colour& colour,
               Render_Context& context);
