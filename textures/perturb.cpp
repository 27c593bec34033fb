// Normal perturbation: waves and ripples spreading from the ten wave sources, wrinkles, bumps and
// dents from the vector noise, and the bump and gouge maps. The bend is worked out at the point in
// the layer's texture space and added to the normal as it stands in the world.

#include "textures/perturb.h"

#include <cmath>

#include "textures/maps.h"
#include "textures/noise.h"
#include "textures/texture.h"
#include "textures/texture_context.h"

namespace {

constexpr int WRINKLE_OCTAVES = 10;

// The normal made unit again. A bend that cancels the normal exactly leaves no direction; the
// normal as it came in is kept then, which is a unit vector too.
inline void Renormalise(Vector& normal, const Vector& incoming) {
    const double length = Vector_Length(normal);
    if (length > 0 && std::isfinite(length))
        normal = Vector_Scale(normal, 1 / length);
    else
        normal = incoming;
}

// The offset of the point from a wave source and its length; a point at the source itself
// counts as one unit away, and its offset (0, 0, 0) then adds nothing.
inline Vector Source_Offset(const Vector& point, const Vector& source, double& length) {
    const Vector offset = Vector_Sub(point, source);
    double squared = Dot(offset, offset);
    if (squared == 0) squared = 1;
    length = std::sqrt(squared);
    return offset;
}

// Circular ripples of one wavelength (1 / Frequency) round each of the ten sources, shifted by
// Phase: each tilts the normal along its offset by a tenth of the sine's share of Bump_Amount.
void Ripples(Vector& normal, const Texture* layer, const Vector& point, Texture_Context& context) {
    const bool debug = context.Debugging();
    if (debug) context.Messages.Print("ripples %g %g %g", point.x, point.y, point.z);
    const Vector incoming = normal;
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        double length;
        const Vector offset = Source_Offset(point, context.Noise.Wave_Sources[i], length);
        const double index = length * layer->Frequency + layer->Phase;
        const double scalar = Cycle_Sine(index, context.Noise) * layer->Bump_Amount;
        if (debug) context.Messages.Print(" index %g scalar %g length %g\n", index, scalar, length);
        normal = Vector_Add(normal, Vector_Scale(offset, scalar / length / 10));
    }
    Renormalise(normal, incoming);
}

// Waves: ripples whose wavelength differs per source (the source's frequency f multiplies the
// layer's), the longer waves standing higher (the height is divided by f).
void Waves(Vector& normal, const Texture* layer, const Vector& point, Texture_Context& context) {
    if (context.Debugging()) context.Messages.Print("waves %g %g %g\n", point.x, point.y, point.z);
    const Vector incoming = normal;
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        double length;
        const Vector offset = Source_Offset(point, context.Noise.Wave_Sources[i], length);
        const double frequency = context.Noise.Wave_Frequencies[i];
        const double index = length * layer->Frequency * frequency + layer->Phase;
        const double scalar = Cycle_Sine(index, context.Noise) * layer->Bump_Amount / frequency;
        normal = Vector_Add(normal, Vector_Scale(offset, scalar / length / 10));
    }
    Renormalise(normal, incoming);
}

void Bumps(Vector& normal, const Texture* layer, const Vector& point, Texture_Context& context) {
    if (layer->Bump_Amount == 0) return;
    if (context.Debugging()) context.Messages.Print("bumps %g %g %g\n", point.x, point.y, point.z);
    const Vector incoming = normal;
    normal = Vector_Add(normal, Vector_Scale(DNoise(point, context), layer->Bump_Amount));
    Renormalise(normal, incoming);
}

// Bumps weighted by the cube of the noise: flat where the noise is low, sharp dents where high.
void Dents(Vector& normal, const Texture* layer, const Vector& point, Texture_Context& context) {
    if (layer->Bump_Amount == 0) return;
    const double noise = Noise(point, context);
    const double scalar = noise * noise * noise * layer->Bump_Amount;
    if (context.Debugging())
        context.Messages.Print("dents %g %g %g noise %g\n", point.x, point.y, point.z, scalar);
    const Vector incoming = normal;
    normal = Vector_Add(normal, Vector_Scale(DNoise(point, context), scalar));
    Renormalise(normal, incoming);
}

// Ten octaves of the vector noise with every component made positive, each octave at twice the
// frequency and half the weight of the one before: all normals lean towards (+1, +1, +1).
void Wrinkles(Vector& normal, const Texture* layer, const Vector& point, Texture_Context& context) {
    if (layer->Bump_Amount == 0) return;
    if (context.Debugging())
        context.Messages.Print("wrinkles %g %g %g\n", point.x, point.y, point.z);
    Vector sum;
    double scale = 1;
    for (int k = 0; k < WRINKLE_OCTAVES; ++k) {
        const Vector d = DNoise(Vector_Scale(point, scale), context);
        sum = Vector_Add(
            sum, Vector_Scale(Vector{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}, 1 / scale));
        scale *= 2;
    }
    const Vector incoming = normal;
    normal = Vector_Add(normal, Vector_Scale(sum, layer->Bump_Amount));
    Renormalise(normal, incoming);
}

}  // namespace

// Unlike the colour of a layer, the point gets no guard against far-away coordinates here.
void Perturb_Normal(Vector& normal, const Texture* layer, const Vector& point,
                    Texture_Context& context) {
    if (layer->Normal_Kind == NO_PERTURBATION) return;
    Vector p = point;
    if (layer->Transform != nullptr) Inverse_Transform_Point(p, p, *layer->Transform);

    switch (layer->Normal_Kind) {
        case WAVES_PERTURBATION:
            Waves(normal, layer, p, context);
            break;
        case RIPPLES_PERTURBATION:
            Ripples(normal, layer, p, context);
            break;
        case WRINKLES_PERTURBATION:
            Wrinkles(normal, layer, p, context);
            break;
        case BUMPS_PERTURBATION:
            Bumps(normal, layer, p, context);
            break;
        case DENTS_PERTURBATION:
            Dents(normal, layer, p, context);
            break;
        case BUMPMAP_PERTURBATION:
            Bump_Map_Normal(p, layer, normal, context);
            break;
        case GOUGEMAP_PERTURBATION:
            Gouge_Map_Normal(p, layer, normal, context);
            break;
        default:  // BUMPY1 to BUMPY3 are read but bend nothing
            break;
    }
}
