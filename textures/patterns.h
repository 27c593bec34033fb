#pragma once
// The colour of one texture layer at a point: plain colours, the procedural patterns and the
// colour maps they look their values up in.

struct Colour;
struct Colour_Map;
struct Texture_Context;
struct Texture;
struct Vector;

// Adds the layer's colour at the world-space point to result (the caller zeroes it first); the
// checkers and a layer without a pattern write result instead. A point beyond 1e17 in any
// coordinate is taken as the origin before the layer's transformation carries it into texture
// space. With the debug switch each pattern prints its trace line on standard output.
void Texture_Colour(Colour& result, const Texture* layer, const Vector& point,
                    Texture_Context& context);

// The colour of the first entry whose range holds the value (clamped to [0, 1]), blended between
// its two colours. A value no entry holds gives (0, 0, 0, 0) and "No colour for value: %g" on
// standard output; the trace goes on.
void Colour_Map_Lookup(Colour& result, const Colour_Map* map, double value,
                       Texture_Context& context);
