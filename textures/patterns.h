#pragma once
// The colour of one texture layer at a point: plain colours, the procedural patterns and the
// colour maps they look their values up in. Each pattern is one row of the table in
// patterns.cpp, found by the number a layer holds in Colour_Kind; the scene language's keywords
// for them are bound to those numbers in scene/pattern_keywords.cpp.

#include <cstdint>

#include "base/vector.h"
#include "textures/texture.h"

struct Colour_Map;
struct Texture_Context;

// What a pattern's colour is where it is the same at every point.
enum class Plain_Kind : int8_t {
    NOT_PLAIN,   // it changes from point to point, or is found elsewhere (a material map's)
    CLEAR,       // (0, 0, 0, 0)
    OWN_COLOUR,  // the layer's Colour1, or clear without one
};

// What one colour pattern does. Callers go through Texture_Colour and Plain_Colour below, never
// through the slots.
struct Colour_Pattern {
    int16_t Kind;  // the number a layer holds in Colour_Kind
    // Adds the layer's colour at a point already in the layer's texture space to result (a few
    // patterns write it instead, as their comments say). Null when Tile answers instead.
    void (*Colour_At)(Colour& result, const Texture* layer, const Vector& point,
                      Texture_Context& context);
    // A pattern of other layers: the layer that colours the point in its place (null for none),
    // which starts again from the point in this layer's space. Null for a pattern of its own.
    const Texture* (*Tile)(const Texture* layer, const Vector& point, Texture_Context& context);
    // Whether the pattern can leave a layer plain, one colour at every point, and which.
    Plain_Kind Plain;
};

// Every pattern's number is below this, so a layer's number finds its row in one step.
constexpr int COLOUR_KIND_LIMIT = 100;

// The row of every number below the limit (patterns.cpp makes it from its rows); a number no
// pattern has gets No_Colour_Pattern, which adds nothing and is never plain.
struct Colour_Pattern_Index {
    const Colour_Pattern* Row[COLOUR_KIND_LIMIT];
};
extern const Colour_Pattern_Index Colour_Patterns_By_Kind;
extern const Colour_Pattern No_Colour_Pattern;

// The row of a Colour_Kind number; No_Colour_Pattern for a number no pattern has.
inline const Colour_Pattern& Colour_Pattern_Of(int kind) {
    if (kind < 0 || kind >= COLOUR_KIND_LIMIT) return No_Colour_Pattern;
    return *Colour_Patterns_By_Kind.Row[kind];
}

// The row of a Colour_Kind number, or null for a number no pattern has.
inline const Colour_Pattern* Find_Colour_Pattern(int kind) {
    const Colour_Pattern& row = Colour_Pattern_Of(kind);
    return &row == &No_Colour_Pattern ? nullptr : &row;
}

// Adds the layer's colour at the world-space point to result (the caller zeroes it first); the
// checkers and a layer without a pattern write result instead, and a number no pattern has leaves
// it. A point beyond 1e17 in any coordinate is taken as the origin before the layer's
// transformation carries it into texture space. With the debug switch each pattern prints its
// trace line on standard output.
void Texture_Colour(Colour& result, const Texture* layer, const Vector& point,
                    Texture_Context& context);

// True when the layer's pattern gives it one colour at every point (no pattern, a plain colour),
// with that colour, as Texture_Colour would add it to a clear one, in colour; false, with colour
// clear, for every other pattern. A layer that can be plain needs no transformation, and the
// shading takes a short way through a plain surface that stops the light. (Inline: the short
// way asks it for every pixel it shades.)
inline bool Plain_Colour(const Texture& layer, Colour& colour) {
    colour = Colour{};
    switch (Colour_Pattern_Of(layer.Colour_Kind).Plain) {
        case Plain_Kind::CLEAR:
            return true;
        case Plain_Kind::OWN_COLOUR:
            if (const struct Colour* own = layer.Colour1.Colour) {
                colour.red += own->red;
                colour.green += own->green;
                colour.blue += own->blue;
                colour.alpha += own->alpha;
            }
            return true;
        case Plain_Kind::NOT_PLAIN:
            break;
    }
    return false;
}

// The colour of the first entry whose range holds the value (clamped to [0, 1]), blended between
// its two colours. A value no entry holds gives (0, 0, 0, 0) and "No colour for value: %g" on
// standard output; the trace goes on.
void Colour_Map_Lookup(Colour& result, const Colour_Map* map, double value,
                       Texture_Context& context);
