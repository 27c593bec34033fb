#include "textures/patterns.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "textures/maps.h"
#include "textures/noise.h"
#include "textures/texture.h"
#include "textures/texture_context.h"

namespace {

// Points this far out are coloured as the origin: the lattice and the checkers cannot cut them.
constexpr double FAR_COORDINATE = 1e17;

inline bool Debugging(const Texture_Context& context) {
    return context.Debugging();
}

inline void Add_Rgb(Colour& result, double red, double green, double blue) {
    result.red += red;
    result.green += green;
    result.blue += blue;
}

inline void Add_Colour(Colour& result, const Colour& colour) {
    result.red += colour.red;
    result.green += colour.green;
    result.blue += colour.blue;
    result.alpha += colour.alpha;
}

// Adds the colour map's colour for value, all four components, if the layer has a colour map;
// false leaves the built-in colours to the caller.
inline bool Add_From_Map(Colour& result, const Texture* layer, double value,
                         Texture_Context& context) {
    if (layer->Colour_Map == nullptr) return false;
    Colour colour;
    Colour_Map_Lookup(colour, layer->Colour_Map, value, context);
    Add_Colour(result, colour);
    return true;
}

// The point pushed about by the layer's turbulence, if it has any.
inline Vector Turbulent(const Vector& point, const Texture* layer, Texture_Context& context) {
    if (layer->Turbulence_Amount == 0) return point;
    return Vector_Add(point, Vector_Scale(DTurbulence(point, context), layer->Turbulence_Amount));
}

// The checker cell of a coordinate: a negative whole number lies in the cell below it, so -1 is
// in cell -2, -0.5 in cell -1 and 0 in cell 0.
inline double Checker_Cell(double c) {
    return c >= 0 ? std::floor(c) : -std::floor(-c) - 1;
}

// A cell number truncated toward zero and cut to 16 bits like the register it was kept in; only
// its parity is used, which the low bits keep.
inline int Truncate_To_Int16(double value) {
    double low_bits = std::fmod(std::trunc(value), 65536.0);  // exact
    if (std::isnan(low_bits)) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(low_bits) & 0xFFFF));
}

inline bool Is_Odd(int value) {
    return value % 2 != 0;
}

// Noise bands: below 0.4 white, then green, blue, and red above 0.8.
void Bozo(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    bool debug = Debugging(context);
    if (debug) context.Messages.Print("bozo %g %g %g ", point.x, point.y, point.z);
    double value = Noise(Turbulent(point, layer, context), context);
    if (debug) context.Messages.Print("noise %g\n", value);
    if (Add_From_Map(result, layer, value, context)) return;
    if (value < 0.4)
        Add_Rgb(result, 1, 1, 1);
    else if (value < 0.6)
        Add_Rgb(result, 0, 1, 0);
    else if (value < 0.8)
        Add_Rgb(result, 0, 0, 1);
    else
        Add_Rgb(result, 1, 0, 0);
}

// Veins of a triangle wave across x, bent by turbulence; the built-in colours leave the top of
// the wave (0.9 and above) black.
void Marble(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    double value = Cycle_Triangle(point.x + Turbulence(point, context) * layer->Turbulence_Amount);
    if (Debugging(context))
        context.Messages.Print("marble %g %g %g noise %g \n", point.x, point.y, point.z, value);
    if (Add_From_Map(result, layer, value, context)) return;
    if (value < 0.9) Add_Rgb(result, 0.9, 0.8 - 0.8 * value, 0.8 - 0.8 * value);
}

// Rings about the z axis, one per unit of radius; turbulence makes them wobble.
void Wood(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    Vector d = DTurbulence(point, context);
    bool debug = Debugging(context);
    if (debug) context.Messages.Print("wood %g %g %g", point.x, point.y, point.z);
    double a = point.x + Cycle_Sine((point.x + d.x) * layer->Turbulence_Amount, context.Noise);
    double b = point.y + Cycle_Sine((point.y + d.y) * layer->Turbulence_Amount, context.Noise);
    double value = Cycle_Triangle(std::sqrt(a * a + b * b));
    if (debug) context.Messages.Print("noise %g\n", value);
    if (Add_From_Map(result, layer, value, context)) return;
    if (value > 0.6)
        Add_Rgb(result, 0.4, 0.133, 0.066);
    else
        Add_Rgb(result, 0.666, 0.312, 0.2);
}

// A unit cube checkerboard: odd cells take the first colour, even cells the second.
void Checker(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    int sum =
        Truncate_To_Int16(Checker_Cell(point.x) + Checker_Cell(point.y) + Checker_Cell(point.z));
    if (Debugging(context)) context.Messages.Print("checker %g %g %g\n", point.x, point.y, point.z);
    const Colour* colour = Is_Odd(sum) ? layer->Colour1.Colour : layer->Colour2.Colour;
    if (colour != nullptr) result = *colour;
}

// The same board with a texture in each cell: the tile whose head layer colours the point, or
// null for an empty tile. Only the head layer of the tile's list is asked, at the point in this
// layer's space (the tile's own transformation applies on top).
const Texture* Checker_Tile(const Texture* layer, const Vector& point, Texture_Context& context) {
    int sum =
        Truncate_To_Int16(Checker_Cell(point.x) + Checker_Cell(point.y) + Checker_Cell(point.z));
    if (Debugging(context))
        context.Messages.Print("checker_texture %g %g %g\n", point.x, point.y, point.z);
    return Is_Odd(sum) ? layer->Colour1.Tiles : layer->Colour2.Tiles;
}

void Spotted(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    double value = Noise(point, context);
    if (Debugging(context)) context.Messages.Print("spotted %g %g %g\n", point.x, point.y, point.z);
    if (Add_From_Map(result, layer, value, context)) return;
    Add_Rgb(result, value, value, value);
}

// Bands of a sine of turbulence rising along z; the layer's turbulence amount plays no part.
void Agate(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    double value =
        0.5 * (Cycle_Sine(1.3 * Turbulence(point, context) + 1.1 * point.z, context.Noise) + 1);
    value = std::pow(value, 0.77);
    if (Debugging(context))
        context.Messages.Print("agate %g %g %g noise %g\n", point.x, point.y, point.z, value);
    if (Add_From_Map(result, layer, value, context)) return;
    double h = 1 - value;
    if (value < 0.5)
        Add_Rgb(result, 1 - value / 10, 1 - value / 5, h);
    else if (value < 0.6)
        Add_Rgb(result, 0.9, 0.7, h);
    else
        Add_Rgb(result, 0.6 + h, 0.3 + h, h);
}

// Six octaves of how far the noise strays from its middle, starting at four times the point.
void Granite(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    double value = 0, octave = 1;
    for (int k = 0; k < 6; ++k) {
        value += std::fabs(0.5 - Noise(Vector_Scale(point, 4 * octave), context)) / octave;
        octave *= 2;
    }
    if (Debugging(context))
        context.Messages.Print("granite %g %g %g noise %g\n", point.x, point.y, point.z, value);
    if (Add_From_Map(result, layer, value, context)) return;
    Add_Rgb(result, value, value, value);
}

inline double Fraction_Of_Magnitude(double c) {
    double magnitude = std::fabs(c);
    return magnitude - std::floor(magnitude);
}

// A ramp through the colour map along the chosen axes: only whether a component of the gradient
// vector is zero matters, so (0, 3, 0) and (0, -1, 0) are the same ramp along y. Without a colour
// map there is nothing to ramp through.
void Gradient(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    Vector p = Turbulent(point, layer, context);
    if (layer->Colour_Map == nullptr) return;
    double value = 0;
    if (layer->Gradient.x != 0) value += Fraction_Of_Magnitude(p.x);
    if (layer->Gradient.y != 0) value += Fraction_Of_Magnitude(p.y);
    if (layer->Gradient.z != 0) value += Fraction_Of_Magnitude(p.z);
    if (value > 1) value = std::fmod(value, 1);  // a sum of exactly 1 stays 1
    if (Debugging(context))
        context.Messages.Print("gradient %g %g %g value %g\n", p.x, p.y, p.z, value);
    Colour colour;
    Colour_Map_Lookup(colour, layer->Colour_Map, value, context);
    Add_Colour(result, colour);
}

// The vector noise taken as red, green and blue.
void Painted1(Colour& result, const Texture*, const Vector& point, Texture_Context& context) {
    if (Debugging(context))
        context.Messages.Print("painted1 %g %g %g\n", point.x, point.y, point.z);
    Vector d = DNoise(point, context);
    Add_Rgb(result, d.x, d.y, d.z);
}

// A board of squares in x and z, bent by turbulence: odd cells the first colour (the map at 0.1,
// or white), even cells the second (the map at 0.9, or green).
void Painted2(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    Colour first{1, 1, 1, 0}, second{0, 1, 0, 0};
    if (layer->Colour_Map != nullptr) {
        Colour_Map_Lookup(first, layer->Colour_Map, 0.1, context);
        Colour_Map_Lookup(second, layer->Colour_Map, 0.9, context);
    }
    Vector p = Turbulent(point, layer, context);
    int sum = Truncate_To_Int16(Checker_Cell(p.x)) + Truncate_To_Int16(Checker_Cell(p.z));
    if (Debugging(context)) context.Messages.Print("checker %g %g %g\n", p.x, p.y, p.z);
    result = Is_Odd(sum) ? first : second;
}

// Concentric spheres about the origin, one per unit of radius.
void Onion(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    bool debug = Debugging(context);
    if (debug) context.Messages.Print("onion %g %g %g ", point.x, point.y, point.z);
    Vector p = Turbulent(point, layer, context);
    double value = std::fmod(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1);
    if (debug) context.Messages.Print("noise %g\n", value);
    if (Add_From_Map(result, layer, value, context)) return;
    Add_Rgb(result, value, value, value);
}

// Spots where the sines of the three coordinates agree.
void Leopard(Colour& result, const Texture* layer, const Vector& point, Texture_Context& context) {
    bool debug = Debugging(context);
    if (debug) context.Messages.Print("leopard %g %g %g ", point.x, point.y, point.z);
    Vector p = Turbulent(point, layer, context);
    double mean = (std::sin(p.x) + std::sin(p.y) + std::sin(p.z)) / 3;
    double value = mean * mean;
    if (debug) context.Messages.Print("noise %g\n", value);
    if (Add_From_Map(result, layer, value, context)) return;
    Add_Rgb(result, value, value, value);
}

// No pattern: the layer is black and lets everything through, whatever result held.
void No_Pattern(Colour& result, const Texture*, const Vector&, Texture_Context&) {
    result = Colour{};
}

// A plain colour, all four components: (0.1, 0.2, 0.3, 0.4) added to (1, 1, 1, 1) gives
// (1.1, 1.2, 1.3, 1.4). A layer without its colour adds nothing.
void One_Colour(Colour& result, const Texture* layer, const Vector&, Texture_Context&) {
    if (layer->Colour1.Colour != nullptr) Add_Colour(result, *layer->Colour1.Colour);
}

// Adds nothing: a material map's layer, whose place the shading gives to one of its materials,
// and a number no pattern has.
void Add_Nothing(Colour&, const Texture*, const Vector&, Texture_Context&) {}

// One row per pattern, in the order of their numbers.
constexpr Colour_Pattern patterns[] = {
    {NO_PATTERN, No_Pattern, nullptr, Plain_Kind::CLEAR},
    {COLOUR_PATTERN, One_Colour, nullptr, Plain_Kind::OWN_COLOUR},
    {BOZO_PATTERN, Bozo, nullptr, Plain_Kind::NOT_PLAIN},
    {MARBLE_PATTERN, Marble, nullptr, Plain_Kind::NOT_PLAIN},
    {WOOD_PATTERN, Wood, nullptr, Plain_Kind::NOT_PLAIN},
    {CHECKER_PATTERN, Checker, nullptr, Plain_Kind::NOT_PLAIN},
    {CHECKER_TEXTURE_PATTERN, nullptr, Checker_Tile, Plain_Kind::NOT_PLAIN},
    {SPOTTED_PATTERN, Spotted, nullptr, Plain_Kind::NOT_PLAIN},
    {AGATE_PATTERN, Agate, nullptr, Plain_Kind::NOT_PLAIN},
    {GRANITE_PATTERN, Granite, nullptr, Plain_Kind::NOT_PLAIN},
    {GRADIENT_PATTERN, Gradient, nullptr, Plain_Kind::NOT_PLAIN},
    {IMAGEMAP_PATTERN, Image_Map_Colour, nullptr, Plain_Kind::NOT_PLAIN},
    {PAINTED1_PATTERN, Painted1, nullptr, Plain_Kind::NOT_PLAIN},
    {PAINTED2_PATTERN, Painted2, nullptr, Plain_Kind::NOT_PLAIN},
    {ONION_PATTERN, Onion, nullptr, Plain_Kind::NOT_PLAIN},
    {LEOPARD_PATTERN, Leopard, nullptr, Plain_Kind::NOT_PLAIN},
    {MATERIAL_MAP_PATTERN, Add_Nothing, nullptr, Plain_Kind::NOT_PLAIN},
};

}  // namespace

constexpr Colour_Pattern No_Colour_Pattern = {-1, Add_Nothing, nullptr, Plain_Kind::NOT_PLAIN};

namespace {

// The rows by number, made once by the compiler.
constexpr Colour_Pattern_Index Index_Rows() {
    Colour_Pattern_Index index{};
    for (const Colour_Pattern*& row : index.Row) row = &No_Colour_Pattern;
    for (const Colour_Pattern& row : patterns) index.Row[row.Kind] = &row;
    return index;
}

}  // namespace

constexpr Colour_Pattern_Index Colour_Patterns_By_Kind = Index_Rows();

namespace {

// Every row has a number of its own below the limit, and a pattern of other layers is never plain.
constexpr bool Rows_Are_Whole() {
    for (const Colour_Pattern& row : patterns) {
        if (row.Kind < 0 || row.Kind >= COLOUR_KIND_LIMIT) return false;
        if (Colour_Patterns_By_Kind.Row[row.Kind] != &row) return false;  // a number used twice
        if (row.Tile != nullptr && row.Plain != Plain_Kind::NOT_PLAIN) return false;
    }
    return true;
}
static_assert(Rows_Are_Whole(), "each pattern needs a number of its own below COLOUR_KIND_LIMIT");

}  // namespace

void Texture_Colour(Colour& result, const Texture* layer, const Vector& point,
                    Texture_Context& context) {
    Vector p = point;
    const Colour_Pattern* pattern;
    // A checker of textures hands the point on to a tile's head layer, which starts again from
    // here; a loop rather than a call, so tiles inside tiles take no more stack however deep.
    for (;;) {
        if (p.x > FAR_COORDINATE || p.x < -FAR_COORDINATE || p.y > FAR_COORDINATE ||
            p.y < -FAR_COORDINATE || p.z > FAR_COORDINATE || p.z < -FAR_COORDINATE)
            p = Vector{};
        if (layer->Transform != nullptr) Inverse_Transform_Point(p, p, *layer->Transform);
        pattern = &Colour_Pattern_Of(layer->Colour_Kind);
        if (pattern->Tile == nullptr) break;
        layer = pattern->Tile(layer, p, context);
        if (layer == nullptr) return;
    }
    pattern->Colour_At(result, layer, p, context);
}

void Colour_Map_Lookup(Colour& result, const Colour_Map* map, double value,
                       Texture_Context& context) {
    if (value > 1) value = 1;
    if (value < 0) value = 0;
    for (int i = 0; i < map->Count; ++i) {
        const Colour_Map_Entry& entry = map->Entries[i];
        if (entry.Range_Start <= value && value <= entry.Range_End) {
            double f = (value - entry.Range_Start) / (entry.Range_End - entry.Range_Start);
            const Colour& from = entry.Start_Colour;
            const Colour& to = entry.End_Colour;
            result.red = from.red + f * (to.red - from.red);
            result.green = from.green + f * (to.green - from.green);
            result.blue = from.blue + f * (to.blue - from.blue);
            result.alpha = from.alpha + f * (to.alpha - from.alpha);
            return;
        }
    }
    result = Colour{};
    context.Messages.Print("No colour for value: %g\n", value);
}
