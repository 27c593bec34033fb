// Shading: the texture layers of a hit lit by ambient light and the light sources, shadow rays
// filtered through whatever stands between a point and a light, reflected, refracted and
// transmitted rays sent back into Trace one level deeper, and fog blended in last.

#include "trace/shading.h"

#include <cstdio>

#include "base/math_error.h"
#include "base/vector.h"
#include "textures/maps.h"
#include "textures/patterns.h"
#include "textures/perturb.h"
#include "textures/texture.h"
#include "trace/light_sources.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/scene_query.h"

namespace {

constexpr double VISIBLE = 0.01;  // filters and lights below this are taken as none
constexpr Colour NO_COLOUR_GREY{0.5, 0.5, 0.5, 0};  // a surface that has no colour of its own

Vector Negate(const Vector& v) {
    return {-v.x, -v.y, -v.z};
}

// The colour that stands for every layer below quality 6: the shape's own, else the object's.
const Colour& Flat_Colour(const Intersection& hit) {
    if (hit.Shape->Colour != nullptr) return *hit.Shape->Colour;
    if (hit.Object != nullptr && hit.Object->Colour != nullptr) return *hit.Object->Colour;
    return NO_COLOUR_GREY;
}

// What comes through the layers: each component of the filter, and its alpha once more.
void Add_Filtered(Colour& colour, const Colour& filter, const Colour& transmitted) {
    colour.red += filter.red * transmitted.red * filter.alpha;
    colour.green += filter.green * transmitted.green * filter.alpha;
    colour.blue += filter.blue * transmitted.blue * filter.alpha;
}

void Print_Layer(int number, const Colour& surface, const Colour& filter, const Colour& colour,
                 Render_Context& context) {
    context.Messages.Print("Surface %d\n", number);
    context.Messages.Print("   Surf: %6.4f %6.4f %6.4f %6.4f\n", surface.red, surface.green,
                           surface.blue, surface.alpha);
    context.Messages.Print(
        "   Filter_Colour:   %6.4f %6.4f %6.4f %6.4f  Final Colour: %6.4f %6.4f %6.4f %6.4f  \n",
        filter.red, filter.green, filter.blue, filter.alpha, colour.red, colour.green, colour.blue,
        colour.alpha);
}

// A texture of one layer whose pattern gives it one colour everywhere (a plain colour, or none)
// letting at most 0.01 through: its walk colours the layer with that colour, ends after it and
// sends no ray through the surface.
bool Is_Plain_Opaque_Layer(const Texture* texture) {
    if (texture == nullptr || texture->Next != nullptr) return false;
    Colour plain;
    return Plain_Colour(*texture, plain) && plain.alpha <= VISIBLE;
}

// The texture a shape's surface wears: its own, or else its object's.
inline const Texture* Surface_Texture(const Shape* shape, const Object* object) {
    if (shape->Texture != nullptr || object == nullptr) return shape->Texture;
    return object->Texture;
}

// Layer_Lighting's work, inlined into the short way of a single plain layer, where the filter is
// known to be all ones and the products with it fold away (x * 1 is x, bit for bit). With
// given_normal the search that found the hit gave the shape's normal (Nearest_Hit::Normal).
[[gnu::always_inline]] inline void Light_Layer(const Ray& ray, const Texture& layer,
                                               const Intersection& hit, Colour& surface,
                                               const Colour& filter, Colour& colour,
                                               Render_Context& context,
                                               const Vector* given_normal = nullptr) {
    const int quality = context.Settings.Quality;
    if (quality <= 1) {
        surface.alpha = 0;
        colour.red += surface.red * filter.alpha;
        colour.green += surface.green * filter.alpha;
        colour.blue += surface.blue * filter.alpha;
        return;
    }

    // The normal faces the viewer, so a surface is lit alike from both sides.
    Vector normal;
    if (given_normal != nullptr)
        normal = *given_normal;
    else
        Normal(normal, hit.Shape, hit.Point, hit.Data, context);
    // (Most layers bend nothing: the test is made here, without a call.)
    if (quality >= 8 && layer.Normal_Kind != NO_PERTURBATION)
        Perturb_Normal(normal, &layer, hit.Point, context);
    if (Dot(normal, ray.Direction) > 0) normal = Negate(normal);

    const double weight = (1 - surface.alpha) * filter.alpha;
    Colour accumulator{};
    if (layer.Ambient != 0) {
        accumulator.red += surface.red * layer.Ambient * weight;
        accumulator.green += surface.green * layer.Ambient * weight;
        accumulator.blue += surface.blue * layer.Ambient * weight;
    }
    Light_Sources_Lighting(layer, hit.Point, ray, normal, surface, accumulator, weight, context);
    colour.red += accumulator.red;
    colour.green += accumulator.green;
    colour.blue += accumulator.blue;

    if (quality >= 8) Reflect_Ray(layer, hit, ray, normal, colour, context);
}

// The short way of a surface of one plain opaque layer: that layer lit, then the fog.
[[gnu::always_inline]] inline void Light_Plain_Layer(const Intersection& hit,
                                                     const Texture& texture, Colour& colour,
                                                     const Ray& ray, const Vector* given_normal,
                                                     Render_Context& context) {
    Colour surface;  // the layer is plain: its one colour, added to a clear one
    Plain_Colour(texture, surface);
    Light_Layer(ray, texture, hit, surface, Colour{1, 1, 1, 1}, colour, context, given_normal);
    const Frame& frame = context.Frame;
    if (frame.Fog_Distance != 0)
        Apply_Fog(hit.Depth, frame.Fog_Colour, frame.Fog_Distance, colour, context);
}

// The shape's surface is one plain layer that lets (almost) nothing through: that layer.
const Texture* Plain_Opaque_Texture(const Shape* shape, const Object* object) {
    const Texture* texture = Surface_Texture(shape, object);
    if (texture == nullptr || texture->Colour_Kind == MATERIAL_MAP_PATTERN) return nullptr;
    return Is_Plain_Opaque_Layer(texture) ? texture : nullptr;
}

// True when Block_Light stops the light at any hit on the shape at that quality, whatever the
// point and the light.
bool Surely_Opaque(const Shape* shape, const Object* object, int quality) {
    const Texture* texture = Surface_Texture(shape, object);
    if (texture == nullptr || texture->Colour_Kind == MATERIAL_MAP_PATTERN) return false;
    if (quality <= 5) {
        Intersection hit;
        hit.Shape = shape;
        hit.Object = object;
        return Flat_Colour(hit).alpha < VISIBLE;
    }
    // The walk starts from a clear colour and adds the pattern's to it.
    Colour plain;
    return Plain_Colour(*texture, plain) && plain.alpha < VISIBLE;
}

}  // namespace

Surface_Facts Describe_Surface(const Shape* shape, const Object* object) {
    Surface_Facts facts;
    facts.Plain_Layer = Plain_Opaque_Texture(shape, object);
    facts.Stops_Light.Flat = Surely_Opaque(shape, object, 5);
    facts.Stops_Light.Textured = Surely_Opaque(shape, object, 9);
    facts.May_Leave_Rays = !facts.Stops_Light.Flat || !facts.Stops_Light.Textured;
    for (const Texture* layer = Surface_Texture(shape, object); layer != nullptr;
         layer = layer->Next)
        if (layer->Reflection != 0 || layer->Refraction != 0) facts.May_Leave_Rays = true;
    return facts;
}

namespace {

// Determine_Colour for every hit but those that carry their plain layer, out of line so that the
// short way of those pays for none of its frame.
//
// Shadow rays are cast from quality 4 up, and a surface they meet then filters the light through
// its flat colour exactly as the layer walk below computes it: a plain opaque object blocks the
// light, one whose colour has alpha lets that much through. So shadows appear from quality 4, as
// the quality levels promise, and quality 6 only adds textures and transparency to them. (Shadow
// mode is never entered below quality 4, because no shadow ray is cast there.)
[[gnu::noinline]] void Colour_Of_Layers(const Intersection& hit, Colour& colour, const Ray* ray,
                                        bool shadow, Render_Context& context) {
    const int quality = context.Settings.Quality;
    const bool debug = context.Settings.Debug;
    const Shape* shape = hit.Shape;
    if (!shadow) colour = Colour{};

    if (debug) {
        if (shape->Colour != nullptr)
            context.Messages.Print("Depth: %f Object %d Colour %f %f %f ", hit.Depth, shape->Kind,
                                   shape->Colour->red, shape->Colour->green, shape->Colour->blue);
        else
            context.Messages.Print("Depth: %f Object %d Colour NIL ", hit.Depth, shape->Kind);
    }

    // A material map without any material leaves no texture: the walk below then sees no layer,
    // the surface lets everything through in shadow mode and shows only fog in normal mode.
    const Texture* texture = Surface_Texture(shape, hit.Object);
    if (texture != nullptr && texture->Colour_Kind == MATERIAL_MAP_PATTERN)
        texture = Select_Material(hit.Point, texture, context);

    // A surface of one plain layer that lets (almost) nothing through takes the short way: the
    // walk below would colour that one layer and stop.
    if (!shadow && !debug && quality > 5 && Is_Plain_Opaque_Layer(texture)) {
        Light_Plain_Layer(hit, *texture, colour, *ray, nullptr, context);
        return;
    }

    Colour filter{1, 1, 1, 1};
    int number = 1;
    for (const Texture* layer = texture; layer != nullptr && filter.alpha > VISIBLE;
         layer = layer->Next, ++number) {
        Colour surface{};
        if (quality <= 5)
            surface = Flat_Colour(hit);
        else
            Texture_Colour(surface, layer, hit.Point, context);
        if (!shadow) Layer_Lighting(*ray, *layer, hit, surface, filter, colour, context);
        if (debug) Print_Layer(number, surface, filter, colour, context);
        filter.red *= surface.red;
        filter.green *= surface.green;
        filter.blue *= surface.blue;
        filter.alpha *= surface.alpha;
    }

    if (shadow) {
        if (filter.alpha < VISIBLE) {
            colour = Colour{};
            return;
        }
        const bool refracting = texture != nullptr && texture->Refraction > 0;
        colour.red *= filter.red;
        colour.green *= filter.green;
        colour.blue *= filter.blue;
        colour.red *= filter.alpha;
        colour.green *= filter.alpha;
        colour.blue *= filter.alpha;
        if (refracting) {
            colour.red *= texture->Refraction;
            colour.green *= texture->Refraction;
            colour.blue *= texture->Refraction;
        }
        return;
    }

    // Only the first layer decides whether the surface bends or passes light; the filter of all
    // layers decides how much of it comes through.
    if (filter.alpha > VISIBLE && quality > 5 && texture != nullptr) {
        Colour transmitted{};
        if (texture->Refraction > 0) {
            Vector normal;
            Normal(normal, shape, hit.Point, hit.Data, context);
            if (quality >= 8 && texture->Normal_Kind != NO_PERTURBATION)
                Perturb_Normal(normal, texture, hit.Point, context);
            if (Dot(normal, ray->Direction) > 0) normal = Negate(normal);
            Transmit_Ray(*texture, hit, *ray, &normal, transmitted, context);
        } else {
            Transmit_Ray(*texture, hit, *ray, nullptr, transmitted, context);
        }
        Add_Filtered(colour, filter, transmitted);

        // Transmit only switches this extra straight-through ray on; its amount is no factor.
        if (texture->Refraction > 0 && texture->Transmit > 0) {
            transmitted = Colour{};
            Transmit_Ray(*texture, hit, *ray, nullptr, transmitted, context);
            Add_Filtered(colour, filter, transmitted);
        }
    }

    const Frame& frame = context.Frame;
    if (frame.Fog_Distance != 0)
        Apply_Fog(hit.Depth, frame.Fog_Colour, frame.Fog_Distance, colour, context);
}

}  // namespace

void Determine_Colour(const Intersection& hit, Colour& colour, const Ray* ray, bool shadow,
                      Render_Context& context) {
    Colour_Of_Layers(hit, colour, ray, shadow, context);
}

// A hit whose plain layer (and normal) the search gave takes the short way at once, without the
// look at the texture.
void Determine_Nearest_Colour(const Nearest_Hit& nearest, Colour& colour, const Ray& ray,
                              Render_Context& context) {
    if (nearest.Plain_Layer != nullptr && !context.Settings.Debug && context.Settings.Quality > 5) {
        colour = Colour{};
        Light_Plain_Layer(nearest.Hit, *nearest.Plain_Layer, colour, ray, &nearest.Normal, context);
        return;
    }
    Colour_Of_Layers(nearest.Hit, colour, &ray, false, context);
}

void Layer_Lighting(const Ray& ray, const Texture& layer, const Intersection& hit, Colour& surface,
                    const Colour& filter, Colour& colour, Render_Context& context) {
    Light_Layer(ray, layer, hit, surface, filter, colour, context);
}

// The search's own light loop (trace/light_sources.h).
void Light_Sources_Lighting(const Texture& layer, const Vector& point, const Ray& ray,
                            const Vector& normal, const Colour& surface, Colour& accumulator,
                            double weight, Render_Context& context) {
    Query_Of(context).Light_Sources(layer, point, ray, normal, surface, accumulator, weight,
                                    context);
}

// The hit stays in the queue while its colour is worked out; only then is the queue emptied.
bool Block_Light(const Intersection& hit, Colour& light_colour, Prioq* queue,
                 Render_Context& context) {
    ++context.Stats.Shadow_Blockers;
    Determine_Colour(hit, light_colour, nullptr, true, context);
    if (light_colour.red < VISIBLE && light_colour.green < VISIBLE && light_colour.blue < VISIBLE) {
        while (Queue_Top(queue) != nullptr) Queue_Remove_Top(queue);
        return true;
    }
    return false;
}

bool Light_Filter::Filter_Entry(const Frame_Entry* entry, const Ray& ray) {
    Collect_Intersections(entry, ray, queue_, context_);
    while (const Intersection* top = Queue_Top(queue_)) {
        if (Counts(top->Depth, top->Object) && Filter(*top)) return true;
        Queue_Remove_Top(queue_);
    }
    return false;
}

namespace {

// Traces a reflected or transmitted ray one level deeper and adds what it sees, times amount,
// to the red, green and blue of colour.
void Add_Secondary_Ray(Colour& colour, const Ray& secondary, double amount,
                       Render_Context& context) {
    ++context.Trace_Level;
    Colour seen;
    Trace(secondary, seen, context);
    --context.Trace_Level;
    colour.red += seen.red * amount;
    colour.green += seen.green * amount;
    colour.blue += seen.blue * amount;
}

}  // namespace

// Every layer with a reflection adds it at full strength, whatever its weight or colour.
void Reflect_Ray(const Texture& layer, const Intersection& hit, const Ray& ray,
                 const Vector& normal, Colour& colour, Render_Context& context) {
    if (layer.Reflection == 0) return;
    ++context.Stats.Reflected_Rays;
    Ray reflected;
    reflected.Direction = Mirror_Direction(ray.Direction, normal);
    reflected.Origin = Vector_Add(hit.Point, Vector_Scale(reflected.Direction, REFLECTION_OFFSET));
    reflected.Search_Hint = hit.Search_Hint;
    Copy_Containing(reflected, ray);

    Add_Secondary_Ray(colour, reflected, layer.Reflection, context);
}

// The bent ray keeps the component of its direction along the normal and scales only the part
// along the surface by the ratio of the indices, so there is no total internal reflection. Both
// kinds of ray start on the surface itself: the shapes ignore hits nearer than 0.001.
void Transmit_Ray(const Texture& texture, const Intersection& hit, const Ray& ray,
                  const Vector* normal, Colour& result, Render_Context& context) {
    Ray through;
    through.Origin = hit.Point;
    through.Search_Hint = hit.Search_Hint;
    Copy_Containing(through, ray);

    if (normal == nullptr) {
        through.Direction = ray.Direction;
        ++context.Stats.Transmitted_Rays;
        Add_Secondary_Ray(result, through, 1, context);
        return;
    }

    ++context.Stats.Refracted_Rays;
    const Vector& direction = ray.Direction;
    double c = Dot(direction, *normal);
    Vector facing = *normal;  // towards the incoming ray; c is the cosine of incidence
    if (c < 0)
        c = -c;
    else
        facing = Negate(*normal);
    Vector tangent = Vector_Add(direction, Vector_Scale(facing, c));

    const double atmosphere = context.Frame.Atmosphere_Ior;
    const int innermost = ray.Containing_Index;
    if (innermost == -1) {
        Enter_Refracting(through, &texture);
        tangent = Vector_Scale(tangent, atmosphere / texture.Ior);
    } else if (ray.Containing_Textures[innermost] == &texture) {
        Exit_Refracting(through);
        const double outside = through.Containing_Index == -1
                                   ? atmosphere
                                   : through.Containing_Iors[through.Containing_Index];
        tangent = Vector_Scale(tangent, texture.Ior / outside);
    } else {
        const double outside = ray.Containing_Iors[innermost];
        Enter_Refracting(through, &texture);
        tangent = Vector_Scale(tangent, outside / texture.Ior);
    }
    through.Direction = Normalise(Vector_Sub(tangent, facing));

    Add_Secondary_Ray(result, through, texture.Refraction, context);
}

void Apply_Fog(double depth, const Colour& fog_colour, double fog_distance, Colour& colour,
               Render_Context& context) {
    const double kept = Checked_Exp(-depth / fog_distance, context);
    colour.red = colour.red * kept + fog_colour.red * (1 - kept);
    colour.green = colour.green * kept + fog_colour.green * (1 - kept);
    colour.blue = colour.blue * kept + fog_colour.blue * (1 - kept);
}
