#pragma once
// The light of every light source on a point of a layer, written once for every search: the loop
// over the lights, each tested with a shadow ray whose blockers the search given finds (a callable
// bool blockers(const Ray& light_ray, Light_Filter& filter)), and the highlight and diffuse terms
// of each light that reaches the point. Each search makes it its own (Scene_Query::Light_Sources),
// so that its walk for the blockers runs inline in the loop rather than behind a call per light.

#include "base/math_error.h"
#include "base/random.h"
#include "base/vector.h"
#include "textures/texture.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/shading.h"

constexpr int SHADOW_QUEUE_SIZE = 128;  // the queue of one point's shadow tests

// The ray from the point towards the light (unit direction), its length in distance, and the
// light's colour before any shadowing: the light object's colour, or white.
inline void Make_Light_Ray(const Object& light, double& distance, Ray& light_ray,
                           const Vector& point, Colour& light_colour) {
    light_colour = light.Colour != nullptr ? *light.Colour : Colour{1, 1, 1, 0};
    light_ray.Origin = point;
    light_ray.Direction = Vector_Sub(light.Light_Position, point);
    distance = Vector_Length(light_ray.Direction);
    light_ray.Direction = Vector_Scale(light_ray.Direction, 1 / distance);
}

// The mirror image of direction about the surface, whichever side of it the normal is on.
inline Vector Mirror_Direction(const Vector& direction, const Vector& normal) {
    double c = Dot(direction, normal);
    Vector facing = normal;
    if (c < 0)
        c = -c;
    else
        facing = {-normal.x, -normal.y, -normal.z};
    return Vector_Add(direction, Vector_Scale(facing, 2 * c));
}

// A highlight term adds the surface's own colour on a metal, the light's colour otherwise.
inline void Add_Highlight(Colour& accumulator, double intensity, const Texture& layer,
                          const Colour& light_colour, const Colour& surface) {
    const Colour& tint = layer.Metallic ? surface : light_colour;
    accumulator.red += intensity * tint.red;
    accumulator.green += intensity * tint.green;
    accumulator.blue += intensity * tint.blue;
}

// The three terms of one light. light_ray is the shadow ray (its direction towards the light);
// the highlights take the full light colour, the diffuse term is weighted by weight and the
// random dither of the layer's Randomness.
//
// Both sides of a surface are lit. The random number is drawn for every diffuse term, whatever
// the layer's Randomness, so the sequence of draws does not depend on the textures.
inline void Diffuse_Light(const Texture& layer, const Ray& light_ray, const Vector& normal,
                          Colour& accumulator, const Colour& light_colour, const Colour& surface,
                          double weight, Render_Context& context) {
    double cosine = Dot(normal, light_ray.Direction);
    if (cosine < 0) cosine = -cosine;
    double intensity =
        layer.Brilliance == 1 ? cosine : Checked_Pow(cosine, layer.Brilliance, context);
    intensity = layer.Diffuse * weight * intensity;
    // Without randomness the draw is still made, and the dither (a finite number, times zero)
    // would take nothing off: x - 0 is x, bit for bit.
    const int draw = Random_Number(context.Random);
    if (layer.Randomness != 0) intensity -= (draw & 0x7FFF) / 32767.0 * layer.Randomness;
    accumulator.red += intensity * surface.red * light_colour.red;
    accumulator.green += intensity * surface.green * light_colour.green;
    accumulator.blue += intensity * surface.blue * light_colour.blue;
}

// The highlight is brightest where the normal bisects the view and the light: H is that
// half-way vector, and 1 / Roughness sharpens it.
inline void Specular_Light(const Texture& layer, const Ray& light_ray, const Vector& view,
                           const Vector& normal, Colour& accumulator, const Colour& light_colour,
                           const Colour& surface, Render_Context& context) {
    const Vector half = Vector_Scale(Vector_Add(view, light_ray.Direction), 0.5);
    const double normal_length = Vector_Length(normal), half_length = Vector_Length(half);
    double cosine = 0;
    if (normal_length != 0 && half_length != 0)
        cosine = Dot(half, normal) / (normal_length * half_length);
    if (cosine < 0) cosine = 0;
    const double exponent = 1 / layer.Roughness;
    double intensity = exponent == 1 ? cosine : Checked_Pow(cosine, exponent, context);
    intensity *= layer.Specular;
    Add_Highlight(accumulator, intensity, layer, light_colour, surface);
}

// The highlight is brightest where the light lies in the mirror direction of the viewing ray.
inline void Phong_Light(const Texture& layer, const Ray& light_ray, const Vector& direction,
                        const Vector& normal, Colour& accumulator, const Colour& light_colour,
                        const Colour& surface, Render_Context& context) {
    const Vector mirror = Mirror_Direction(direction, normal);
    const double light_length = Vector_Length(light_ray.Direction);
    double cosine = light_length != 0 ? Dot(mirror, light_ray.Direction) / light_length : 0;
    if (cosine < 0) cosine = 0;
    double intensity =
        layer.Phong_Size == 1 ? cosine : Checked_Pow(cosine, layer.Phong_Size, context);
    intensity *= layer.Phong;
    Add_Highlight(accumulator, intensity, layer, light_colour, surface);
}

// Light_Sources_Lighting's work (trace/shading.h), the blockers found by blockers. A layer that
// lights nothing (no diffuse, specular or phong) casts no shadow ray.
template <class Blockers>
[[gnu::always_inline]] inline void Light_Sources_With(const Texture& layer, const Vector& point,
                                                      const Ray& ray, const Vector& normal,
                                                      const Colour& surface, Colour& accumulator,
                                                      double weight, Render_Context& context,
                                                      Blockers&& blockers) {
    if (layer.Diffuse == 0 && layer.Specular == 0 && layer.Phong == 0) return;
    Vector view;
    if (layer.Specular != 0) view = {-ray.Direction.x, -ray.Direction.y, -ray.Direction.z};

    const Frame& frame = context.Frame;
    const bool shadows = context.Settings.Quality > 3;
    Prioq* queue = Get_Queue(context.Queues, SHADOW_QUEUE_SIZE);
    Ray light_ray;
    Colour light_colour;
    for (const Object* light = frame.Light_Sources; light != nullptr; light = light->Next_Light) {
        double distance;
        Make_Light_Ray(*light, distance, light_ray, point, light_colour);

        if (shadows) {
            context.Shadow_Test = 1;
            Light_Filter filter(light, distance, light_colour, queue, context);
            const bool blocked = blockers(light_ray, filter);
            context.Shadow_Test = 0;
            if (blocked) continue;
        }

        if (layer.Phong > 0)
            Phong_Light(layer, light_ray, ray.Direction, normal, accumulator, light_colour, surface,
                        context);
        if (layer.Specular > 0)
            Specular_Light(layer, light_ray, view, normal, accumulator, light_colour, surface,
                           context);
        if (layer.Diffuse > 0)
            Diffuse_Light(layer, light_ray, normal, accumulator, light_colour, surface, weight,
                          context);
    }
    Release_Queue(context.Queues, queue);
}
