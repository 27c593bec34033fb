// The shading worked out by hand: the lighting terms, the quality levels, shadow filtering, the
// layer walk, reflected and transmitted rays with the containing stack, and fog. The scenes are
// built from probe records whose only geometry is what each test puts into them, so every value
// below follows from the formulas alone.

#include "trace/shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/statistics.h"
#include "textures/noise.h"
#include "textures/texture.h"
#include "trace/light_sources.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/scene_query.h"

namespace {

constexpr double TOLERANCE = 1e-12;

// A surface with one fixed normal. Its hits are made by the tests themselves.
struct Probe_Shape : Shape {
    Vector Fixed_Normal{0, 0, -1};
};

void Probe_Normal(Vector& result, const Record_Header* shape, const Vector&, const Hit_Data&,
                  Render_Context&) {
    result = static_cast<const Probe_Shape*>(shape)->Fixed_Normal;
}

const Methods Probe_Shape_Methods = {nullptr, nullptr, nullptr, Probe_Normal, nullptr,
                                     nullptr, nullptr, nullptr, nullptr,      nullptr,
                                     nullptr, nullptr, nullptr, nullptr};

// A frame entry that records every ray traced through the frame (and then reports no hit, so
// the ray sees the background) and hands its prepared hits to every shadow ray.
struct Probe_Entry : Frame_Entry {
    struct Seen_Ray {
        Ray Copy;
        int Trace_Level;
    };
    std::vector<Seen_Ray> Traced;
    std::vector<Intersection> Shadow_Hits;
    std::vector<int> Shadow_Test_Flags;  // Shadow_Test as each shadow ray found it
};

bool Probe_Nearest(const Record_Header* entry, const Ray& ray, Intersection&,
                   Render_Context& context) {
    auto* probe = const_cast<Probe_Entry*>(static_cast<const Probe_Entry*>(entry));
    probe->Traced.push_back({ray, context.Trace_Level});
    return false;
}

bool Probe_Collect(const Record_Header* entry, const Ray&, Prioq* queue, Render_Context& context) {
    auto* probe = const_cast<Probe_Entry*>(static_cast<const Probe_Entry*>(entry));
    probe->Shadow_Test_Flags.push_back(context.Shadow_Test);
    for (const Intersection& hit : probe->Shadow_Hits) Queue_Insert(queue, hit);
    return !probe->Shadow_Hits.empty();
}

const Methods Probe_Entry_Methods = {Probe_Nearest, Probe_Collect, nullptr, nullptr, nullptr,
                                     nullptr,       nullptr,       nullptr, nullptr, nullptr,
                                     nullptr,       nullptr,       nullptr, nullptr};

class Shading : public ::testing::Test {
  protected:
    Shading() {
        Initialise_Queues(context.Queues);
        probe.Methods = &Probe_Entry_Methods;
        probe.Kind = OBJECT_KIND;
        shape.Methods = &Probe_Shape_Methods;
        shape.Kind = SPHERE_KIND;
        shape.Parent = &object;
        object.Shape = &shape;
        object.Texture = &layer;
        layer.Colour_Kind = COLOUR_PATTERN;
        layer.Colour1.Colour = &layer_colour;
        hit.Depth = 4;
        hit.Object = &object;
        hit.Point = {0, 0, -1};
        hit.Shape = &shape;
        ray.Origin = {0, 0, -5};
        ray.Direction = {0, 0, 1};
    }

    // A light at (0, 4, -4): seen from the hit point (0, 0, -1) it lies along (0, 0.8, -0.6), at
    // distance 5, so the diffuse cosine against the normal (0, 0, -1) is 0.6.
    void Add_Light(const Colour* colour = nullptr) {
        light.Light_Source = true;
        light.Light_Position = {0, 4, -4};
        light.Colour = const_cast<Colour*>(colour);
        frame.Light_Sources = &light;
    }
    void Add_Probe() { frame.Objects = &probe; }

    // Another renderer of the same frame with other settings, its queue pool built: a
    // renderer's settings are fixed when it is made.
    std::unique_ptr<Render_Context> Renderer(int quality, bool debug = false) {
        auto other = std::make_unique<Render_Context>(
            frame, Noise_Setup(), Render_Settings{static_cast<int16_t>(quality), debug});
        Initialise_Queues(other->Queues);
        return other;
    }

    Frame frame;
    Render_Context context{frame, Noise_Setup(), Render_Settings{}};
    Probe_Entry probe;
    Probe_Shape shape;
    Object object, light;
    Texture layer;
    Colour layer_colour{1, 0.5, 0.25, 0};
    Intersection hit;
    Ray ray;
};

void Expect_Colour(const Colour& actual, double red, double green, double blue) {
    EXPECT_NEAR(actual.red, red, TOLERANCE);
    EXPECT_NEAR(actual.green, green, TOLERANCE);
    EXPECT_NEAR(actual.blue, blue, TOLERANCE);
}

Ray Light_Ray_Along(const Vector& direction) {
    Ray light_ray;
    light_ray.Direction = direction;
    return light_ray;
}

// ---- The lighting terms ----------------------------------------------------------------------

// The viewing ray (0, 0, 1) meets the normal (0, 0, -1) head on, so its mirror direction is
// (0, 0, -1); against the light direction (0, 0.8, -0.6) the phong cosine is 0.6.
struct Phong_Case {
    double Phong_Size;
    bool Metallic;
    Vector Light_Direction;
    double Intensity;  // expected, times the light's (or a metal's own) colour
};

TEST_F(Shading, PhongTermRaisesTheMirrorCosineToPhongSize) {
    const Phong_Case cases[] = {
        {1, false, {0, 0.8, -0.6}, 0.5 * 0.6},        // exponent exactly 1: the cosine itself
        {2, false, {0, 0.8, -0.6}, 0.5 * 0.6 * 0.6},  // cosine squared
        {40, false, {0, 0.8, -0.6}, 0.5 * std::pow(0.6, 40)},
        {1, true, {0, 0.8, -0.6}, 0.5 * 0.6},  // a metal takes its own colour
        {1, false, {0, 0.8, 0.6}, 0},          // light behind the surface: no highlight
    };
    const Colour light_colour{0.9, 0.8, 0.7, 0};
    const Colour surface{0.2, 0.4, 0.6, 0};
    for (const Phong_Case& c : cases) {
        SCOPED_TRACE(c.Phong_Size);
        layer.Phong = 0.5;
        layer.Phong_Size = c.Phong_Size;
        layer.Metallic = c.Metallic;
        Colour accumulator{0.1, 0.1, 0.1, 0};
        Phong_Light(layer, Light_Ray_Along(c.Light_Direction), {0, 0, 1}, {0, 0, -1}, accumulator,
                    light_colour, surface, context);
        const Colour& tint = c.Metallic ? surface : light_colour;
        Expect_Colour(accumulator, 0.1 + c.Intensity * tint.red, 0.1 + c.Intensity * tint.green,
                      0.1 + c.Intensity * tint.blue);
    }
}

// View V = (0, 0, -1) and light (0, 0.8, -0.6): the half-way vector H = (0, 0.4, -0.8) has length
// sqrt(0.8), so its cosine with the normal (0, 0, -1) is 0.8 / sqrt(0.8) = sqrt(0.8).
TEST_F(Shading, SpecularTermRaisesTheHalfWayCosineToOneOverRoughness) {
    const struct {
        double Roughness;
        double Intensity;
    } cases[] = {
        {1, 0.5 * std::sqrt(0.8)},  // exponent exactly 1: the cosine itself
        {0.5, 0.5 * 0.8},           // exponent 2: the square of sqrt(0.8)
        {0.05, 0.5 * std::pow(std::sqrt(0.8), 20)},
    };
    const Colour light_colour{1, 0.5, 0.25, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Roughness);
        layer.Specular = 0.5;
        layer.Roughness = c.Roughness;
        Colour accumulator{};
        Specular_Light(layer, Light_Ray_Along({0, 0.8, -0.6}), {0, 0, -1}, {0, 0, -1}, accumulator,
                       light_colour, {0.3, 0.3, 0.3, 0}, context);
        Expect_Colour(accumulator, c.Intensity * 1, c.Intensity * 0.5, c.Intensity * 0.25);
    }
}

// Diffuse = Diffuse x weight x cosine^Brilliance x surface x light, from either side.
TEST_F(Shading, DiffuseTermIsWeightedAndLitFromBothSides) {
    const struct {
        double Brilliance;
        Vector Normal;
        double Cosine_Term;
    } cases[] = {
        {1, {0, 0, -1}, 0.6},
        {1, {0, 0, 1}, 0.6},  // the surface seen from behind: the absolute cosine
        {2, {0, 0, -1}, 0.36},
    };
    const Colour light_colour{1, 0.5, 0.5, 0};
    const Colour surface{0.8, 0.6, 0.4, 0};
    for (const auto& c : cases) {
        layer.Diffuse = 0.7;
        layer.Brilliance = c.Brilliance;
        Colour accumulator{};
        Diffuse_Light(layer, Light_Ray_Along({0, 0.8, -0.6}), c.Normal, accumulator, light_colour,
                      surface, 0.5, context);
        const double i = 0.7 * 0.5 * c.Cosine_Term;
        Expect_Colour(accumulator, i * 0.8 * 1, i * 0.6 * 0.5, i * 0.4 * 0.5);
    }
}

// The dither is (random number) / 32767 x Randomness, one number per diffuse term, drawn also
// when Randomness is 0. The generator is the linear congruence seed = seed x 1103515245 + 12345
// (mod 2^32), the number bits 16 to 30 of the new seed; from seed 0 the first number is 0.
TEST_F(Shading, DiffuseDitherDrawsOneRandomNumberPerTerm) {
    // A renderer's generator starts where the noise set-up left it; started again from seed 0
    // here, the numbers are the generator's first ones.
    Seed_Random(context.Random, 0);
    uint32_t seed = 0;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    };
    layer.Diffuse = 1;
    layer.Randomness = 0.5;
    const Colour white{1, 1, 1, 0};
    for (int draw = 0; draw < 3; ++draw) {
        const double expected = 0.6 - next() / 32767.0 * 0.5;
        Colour accumulator{};
        Diffuse_Light(layer, Light_Ray_Along({0, 0.8, -0.6}), {0, 0, -1}, accumulator, white, white,
                      1, context);
        EXPECT_NEAR(accumulator.red, expected, TOLERANCE) << "draw " << draw;
    }
    layer.Randomness = 0;
    Colour accumulator{};
    Diffuse_Light(layer, Light_Ray_Along({0, 0.8, -0.6}), {0, 0, -1}, accumulator, white, white, 1,
                  context);
    EXPECT_NEAR(accumulator.red, 0.6, TOLERANCE);
    next();
    EXPECT_EQ(context.Random.seed, seed);
}

TEST_F(Shading, LightRayPointsAtTheLightWithItsColourOrWhite) {
    Add_Light();
    Ray light_ray;
    double distance = 0;
    Colour light_colour;
    Make_Light_Ray(light, distance, light_ray, hit.Point, light_colour);
    EXPECT_EQ(light_ray.Origin.z, hit.Point.z);  // it starts at the lit point
    EXPECT_DOUBLE_EQ(distance, 5);
    EXPECT_NEAR(light_ray.Direction.y, 0.8, TOLERANCE);
    EXPECT_NEAR(light_ray.Direction.z, -0.6, TOLERANCE);
    Expect_Colour(light_colour, 1, 1, 1);
    EXPECT_EQ(light_colour.alpha, 0);

    Colour amber{1, 0.75, 0, 0};
    light.Colour = &amber;
    Make_Light_Ray(light, distance, light_ray, hit.Point, light_colour);
    Expect_Colour(light_colour, 1, 0.75, 0);
}

TEST_F(Shading, FogKeepsEToTheMinusDepthOverDistance) {
    const Colour fog{0.1, 0.3, 0.5, 0};
    Colour colour{1, 1, 0, 0};
    Apply_Fog(10, fog, 10, colour, context);
    const double kept = 0.36787944117144233;  // e^-1
    Expect_Colour(colour, kept + 0.1 * (1 - kept), kept + 0.3 * (1 - kept), 0.5 * (1 - kept));
    Colour near{0.4, 0.4, 0.4, 0};
    Apply_Fog(0, fog, 10, near, context);  // at depth 0 nothing of the fog
    Expect_Colour(near, 0.4, 0.4, 0.4);
}

// ---- Determine_Colour: quality levels and layers -------------------------------------------

// An object whose flat colour is red and whose texture is green, lit by one white light at the
// diffuse cosine 0.6 (ambient 0.3, diffuse 0.7): the quality decides what is seen.
TEST_F(Shading, QualityLevelsChooseFlatColourLightingAndTextures) {
    Add_Light();
    Colour red{1, 0, 0, 0};
    object.Colour = &red;
    layer_colour = {0, 1, 0, 0};
    const double lit = 0.3 + 0.7 * 0.6;
    const struct {
        int Quality;
        Colour Expected;
    } cases[] = {
        {0, {1, 0, 0, 0}},   {1, {1, 0, 0, 0}},  // flat colour, no lighting
        {2, {lit, 0, 0, 0}}, {3, {lit, 0, 0, 0}}, {4, {lit, 0, 0, 0}}, {5, {lit, 0, 0, 0}},
        {6, {0, lit, 0, 0}}, {7, {0, lit, 0, 0}}, {8, {0, lit, 0, 0}}, {9, {0, lit, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Quality);
        auto renderer = Renderer(c.Quality);
        Colour colour{9, 9, 9, 9};
        Determine_Colour(hit, colour, &ray, false, *renderer);
        Expect_Colour(colour, c.Expected.red, c.Expected.green, c.Expected.blue);
    }
}

// The flat colour is the shape's own, else the object's, else grey (0.5, 0.5, 0.5).
TEST_F(Shading, FlatColourFallsBackFromShapeToObjectToGrey) {
    auto flat = Renderer(0);
    Colour shape_colour{0, 0, 1, 0}, object_colour{0, 1, 0, 0};
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, *flat);
    Expect_Colour(colour, 0.5, 0.5, 0.5);
    object.Colour = &object_colour;
    Determine_Colour(hit, colour, &ray, false, *flat);
    Expect_Colour(colour, 0, 1, 0);
    shape.Colour = &shape_colour;
    Determine_Colour(hit, colour, &ray, false, *flat);
    Expect_Colour(colour, 0, 0, 1);
}

// At quality 9 the colour comes from the texture alone: an object with only a COLOUR item and no
// colour pattern is black.
TEST_F(Shading, ObjectColourAloneIsBlackAtFullQuality) {
    Add_Light();
    Colour red{1, 0, 0, 0};
    object.Colour = &red;
    layer.Colour_Kind = NO_PATTERN;
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    Expect_Colour(colour, 0, 0, 0);
}

// What a search may learn of a surface before the render. Its plain layer: one layer, the
// shape's texture else the object's, no pattern or a plain colour (or none) whose alpha is at
// most 0.01. It stops every light at the flat qualities when it has a texture (not a material
// map) and its flat colour (the shape's, else the object's, else an opaque grey) has alpha below
// 0.01; at the textured ones when its first layer has no pattern, or a plain colour (or none)
// with alpha below 0.01. Rays may leave it unless it stops light at both and no layer reflects
// or refracts.
TEST_F(Shading, SurfaceFactsAreTheOnesTheLayersAndFlatColoursGive) {
    Texture own, second;
    Colour own_colour{0, 0, 1, 0};
    own.Colour_Kind = COLOUR_PATTERN;
    own.Colour1.Colour = &own_colour;
    Colour see_through{0.5, 0.5, 0.5, 0.5}, opaque{0.5, 0.5, 0.5, 0};
    const struct {
        const char* Name;
        int16_t Kind;
        double Alpha;
        bool Plain_Colour;
        bool Two_Layers;
        bool Shape_Texture;
        bool Object_Texture;
        double Reflection;         // of the object's layer
        double Second_Refraction;  // of the second layer, when there is one
        const Colour* Object_Colour;
        const Colour* Shape_Colour;
        const Texture* Plain;
        bool Stops_Flat, Stops_Textured, May_Leave;
    } cases[] = {
        {"object's plain colour", COLOUR_PATTERN, 0, true, false, false, true, 0, 0, nullptr,
         nullptr, &layer, true, true, false},
        // Plain up to 0.01, opaque only below it.
        {"alpha at the limit", COLOUR_PATTERN, 0.01, true, false, false, true, 0, 0, nullptr,
         nullptr, &layer, true, false, true},
        {"alpha above the limit", COLOUR_PATTERN, 0.02, true, false, false, true, 0, 0, nullptr,
         nullptr, nullptr, true, false, true},
        {"colour pattern without a colour", COLOUR_PATTERN, 0, false, false, false, true, 0, 0,
         nullptr, nullptr, &layer, true, true, false},
        {"no pattern", NO_PATTERN, 0.5, true, false, false, true, 0, 0, nullptr, nullptr, &layer,
         true, true, false},
        {"a pattern", CHECKER_PATTERN, 0, true, false, false, true, 0, 0, nullptr, nullptr, nullptr,
         true, false, true},
        {"a material map", MATERIAL_MAP_PATTERN, 0, true, false, false, true, 0, 0, nullptr,
         nullptr, nullptr, false, false, true},
        {"two layers", COLOUR_PATTERN, 0, true, true, false, true, 0, 0, nullptr, nullptr, nullptr,
         true, true, false},
        // The shape's opaque layer counts, whatever the object's lets through.
        {"the shape's own first", COLOUR_PATTERN, 0.5, true, false, true, true, 0, 0, nullptr,
         nullptr, &own, true, true, false},
        {"no texture at all", COLOUR_PATTERN, 0, true, false, false, false, 0, 0, nullptr, nullptr,
         nullptr, false, false, true},
        // A mirror is still one plain layer, and stops light, but sends rays off.
        {"a reflecting layer", COLOUR_PATTERN, 0, true, false, false, true, 0.5, 0, nullptr,
         nullptr, &layer, true, true, true},
        {"a refracting second layer", COLOUR_PATTERN, 0, true, true, false, true, 0, 1, nullptr,
         nullptr, nullptr, true, true, true},
        {"a flat colour letting light through", COLOUR_PATTERN, 0, true, false, false, true, 0, 0,
         &see_through, nullptr, &layer, false, true, true},
        {"the shape's flat colour first", COLOUR_PATTERN, 0, true, false, false, true, 0, 0,
         &see_through, &opaque, &layer, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        layer_colour.alpha = c.Alpha;
        layer.Colour_Kind = c.Kind;
        layer.Colour1.Colour = c.Plain_Colour ? &layer_colour : nullptr;
        layer.Next = c.Two_Layers ? &second : nullptr;
        layer.Reflection = c.Reflection;
        second.Refraction = c.Second_Refraction;
        object.Texture = c.Object_Texture ? &layer : nullptr;
        object.Colour = const_cast<Colour*>(c.Object_Colour);
        shape.Texture = c.Shape_Texture ? &own : nullptr;
        shape.Colour = const_cast<Colour*>(c.Shape_Colour);
        const Surface_Facts facts = Describe_Surface(&shape, &object);
        EXPECT_EQ(facts.Plain_Layer, c.Plain);
        EXPECT_EQ(facts.Stops_Light.Flat, c.Stops_Flat);
        EXPECT_EQ(facts.Stops_Light.Textured, c.Stops_Textured);
        EXPECT_EQ(facts.May_Leave_Rays, c.May_Leave);
    }
    layer.Next = nullptr;
    layer.Reflection = 0;
    object.Colour = nullptr;
    shape.Texture = nullptr;
    shape.Colour = nullptr;
}

// A search's answer that gives the plain layer is lit with the normal it gives. The light lies
// along (0, 0.8, -0.6): against the given normal, that very direction, the diffuse cosine is 1;
// against the shape's own (0, 0, -1) it is 0.6.
TEST_F(Shading, AnswerGivingItsPlainLayerIsLitWithTheNormalItGives) {
    Add_Light();
    Nearest_Hit nearest;
    nearest.Hit = hit;
    Colour colour;
    Determine_Nearest_Colour(nearest, colour, ray, context);
    Expect_Colour(colour, 0.3 + 0.7 * 0.6, (0.3 + 0.7 * 0.6) * 0.5, (0.3 + 0.7 * 0.6) * 0.25);
    nearest.Plain_Layer = &layer;
    nearest.Normal = {0, 0.8, -0.6};
    Determine_Nearest_Colour(nearest, colour, ray, context);
    Expect_Colour(colour, 1, 0.5, 0.25);
    // Below quality 6 the flat colour stands for the layer, and the shape's normal is taken.
    auto flat = Renderer(5);
    Colour red{1, 0, 0, 0};
    object.Colour = &red;
    Determine_Nearest_Colour(nearest, colour, ray, *flat);
    Expect_Colour(colour, 0.3 + 0.7 * 0.6, 0, 0);
}

// Two layers, ambient 0.5 each, no light. The top layer's weight is (1 - alpha) x 1, the
// layer below is seen through the top's alpha: its weight is (1 - 0) x alpha.
TEST_F(Shading, LowerLayerIsSeenThroughTheTopLayersAlpha) {
    Texture bottom;
    Colour green{0, 1, 0, 0};
    bottom.Colour_Kind = COLOUR_PATTERN;
    bottom.Colour1.Colour = &green;
    bottom.Ambient = 0.5;
    layer.Next = &bottom;
    layer.Ambient = 0.5;

    layer_colour = {1, 0, 0, 0};  // opaque top: only the top is lit
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    Expect_Colour(colour, 0.5, 0, 0);

    layer_colour = {1, 0, 0, 0.5};  // half transparent: 1 x 0.5 x 0.5 red, 1 x 0.5 x 0.5 green
    Determine_Colour(hit, colour, &ray, false, context);
    Expect_Colour(colour, 0.25, 0.25, 0);
}

// Option z traces the hit and every layer, in these exact texts.
TEST_F(Shading, DebugSwitchPrintsTheHitAndEveryLayer) {
    auto debug = Renderer(9, true);
    ::testing::internal::CaptureStdout();
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, *debug);
    Colour own{0.1, 0.2, 0.3, 0};
    shape.Colour = &own;
    Determine_Colour(hit, colour, &ray, false, *debug);
    // The texts wait in the renderer's messages; nothing is printed straight away.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(debug->Messages.Error_Text(), "");
    const std::string layer_text =
        "Surface 1\n"
        "   Surf: 1.0000 0.5000 0.2500 0.0000\n"
        "   Filter_Colour:   1.0000 1.0000 1.0000 1.0000  Final Colour: 0.3000 0.1500 0.0750 "
        "0.0000  \n";
    EXPECT_EQ(debug->Messages.Output_Text(),
              "Depth: 4.000000 Object 0 Colour NIL " + layer_text +
                  "Depth: 4.000000 Object 0 Colour 0.100000 0.200000 0.300000 " + layer_text);
}

// ---- Shadows --------------------------------------------------------------------------------

// A blocker half way to the light (depth 2.5 of 5) on the shadow ray. With ambient 0.3, diffuse
// 0.7 and cosine 0.6 the point shows 0.3 + 0.42 x (what is left of the light).
class Shadows : public Shading {
  protected:
    Shadows() {
        Add_Light();
        Add_Probe();
        blocker_shape.Methods = &Probe_Shape_Methods;
        blocker_shape.Parent = &blocker;
        blocker.Texture = &blocker_layer;
        blocker_layer.Colour_Kind = COLOUR_PATTERN;
        blocker_layer.Colour1.Colour = &blocker_texture_colour;
        layer_colour = {1, 1, 1, 0};
        object.Colour = &white;  // the lit point is white at every quality
    }
    void Put_Blocker(double depth, const Object* owner) {
        Intersection h;
        h.Depth = depth;
        h.Object = owner;
        h.Shape = &blocker_shape;
        h.Point = {0, 0.8 * depth, -1 - 0.6 * depth};
        probe.Shadow_Hits.push_back(h);
    }
    double Lit(double light_left) { return 0.3 + 0.7 * 0.6 * light_left; }

    Probe_Shape blocker_shape;
    Object blocker;
    Texture blocker_layer;
    Colour blocker_flat{1, 1, 1, 0};
    Colour blocker_texture_colour{1, 1, 1, 0};
    Colour white{1, 1, 1, 0};
};

// Shadows start at quality 4; there a surface filters the light through its flat colour, from
// quality 6 through its texture.
TEST_F(Shadows, QualityDecidesWhetherAndHowASurfaceFiltersTheLight) {
    blocker.Colour = &blocker_flat;
    Put_Blocker(2.5, &blocker);
    const struct {
        int Quality;
        Colour Flat, Texture;
        double Red_Left, Other_Left;  // light red, and green and blue, after the blocker
    } cases[] = {
        {3, {1, 1, 1, 0}, {1, 1, 1, 0}, 1, 1},           // no shadow rays at all
        {4, {1, 1, 1, 0}, {1, 1, 1, 1}, 0, 0},           // opaque flat colour: blocked
        {5, {0.5, 1, 1, 0.5}, {1, 1, 1, 0}, 0.25, 0.5},  // each component x its own x alpha 0.5
        {6, {1, 1, 1, 0}, {1, 1, 1, 0.4}, 0.4, 0.4},     // the texture's alpha from here on
        {9, {1, 1, 1, 1}, {1, 1, 1, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Quality);
        auto renderer = Renderer(c.Quality);
        blocker_flat = c.Flat;
        blocker_texture_colour = c.Texture;
        Colour colour;
        Determine_Colour(hit, colour, &ray, false, *renderer);
        Expect_Colour(colour, Lit(c.Red_Left), Lit(c.Other_Left), Lit(c.Other_Left));
        Merge_Statistics(context.Stats, renderer->Stats);
    }
    EXPECT_EQ(context.Stats.Shadow_Blockers, 4u);  // one per shadowed quality level
}

TEST_F(Shadows, ShadowTestFlagIsRaisedOnlyWhileALightIsTested) {
    ASSERT_EQ(context.Settings.Quality, 9);
    Put_Blocker(2.5, &blocker);
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    EXPECT_EQ(probe.Shadow_Test_Flags, std::vector<int>{1});
    EXPECT_EQ(context.Shadow_Test, 0);
    EXPECT_EQ(context.Stats.Shadow_Ray_Tests, 1u);
    EXPECT_EQ(context.Stats.Shadow_Blockers, 1u);
}

// Hits on the light itself, and hits within 0.001 of either end of the shadow ray, never block.
TEST_F(Shadows, LightsOwnSurfaceAndHitsAtTheEndsDoNotBlock) {
    Put_Blocker(2.5, &light);
    Put_Blocker(0.0005, &blocker);
    Put_Blocker(5 - 0.0005, &blocker);
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    Expect_Colour(colour, Lit(1), Lit(1), Lit(1));
    EXPECT_EQ(context.Stats.Shadow_Blockers, 0u);
}

// The light itself is a frame entry: counted as a test, never asked for its hits.
TEST_F(Shadows, LightObjectInTheFrameIsCountedButSkipped) {
    Put_Blocker(2.5, &blocker);
    light.Next = &probe;
    frame.Objects = &light;
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    EXPECT_EQ(context.Stats.Shadow_Ray_Tests, 2u);
    Expect_Colour(colour, Lit(0), Lit(0), Lit(0));
}

// Transparent surfaces filter one after another, nearest first, until the light is used up; a
// refracting surface also scales by its Refraction.
TEST_F(Shadows, TransparentSurfacesFilterInTurn) {
    blocker_texture_colour = {1, 0.5, 1, 0.5};
    Put_Blocker(1, &blocker);
    Put_Blocker(3, &blocker);
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);
    // each surface: red x 1 x 0.5, green x 0.5 x 0.5, blue x 1 x 0.5
    Expect_Colour(colour, Lit(0.25), Lit(0.0625), Lit(0.25));
    EXPECT_EQ(context.Stats.Shadow_Blockers, 2u);

    Colour light_colour{1, 1, 1, 0};
    blocker_layer.Refraction = 0.5;
    Prioq* queue = Get_Queue(context.Queues, 128);
    EXPECT_FALSE(Block_Light(probe.Shadow_Hits[0], light_colour, queue, context));
    Expect_Colour(light_colour, 0.25, 0.125, 0.25);  // 1 x 0.5 (alpha) x 0.5 (refraction)
    Release_Queue(context.Queues, queue);
}

// What a search for blockers asks the filter: a hit counts when it is not on the light's own
// surface and lies more than 0.001 from either end of the ray (here 5 long); a surface stops the
// light by its flat opacity below quality 6 and by its textured one from 6 on.
TEST_F(Shadows, FilterCountsHitsAwayFromTheEndsAndJudgesOpacityByQuality) {
    Colour light_colour{1, 1, 1, 0};
    Prioq* queue = Get_Queue(context.Queues, 128);
    Light_Filter filter(&light, 5, light_colour, queue, context);
    const struct {
        double Depth;
        const Object* Owner;
        bool Counts;
    } hits[] = {
        {2.5, &blocker, true},    {2.5, &light, false},     {0.001, &blocker, false},
        {0.0011, &blocker, true}, {4.999, &blocker, false}, {4.9989, &blocker, true},
        {-1, &blocker, false},    {6, &blocker, false},     {2.5, nullptr, true},
    };
    for (const auto& h : hits) EXPECT_EQ(filter.Counts(h.Depth, h.Owner), h.Counts) << h.Depth;
    EXPECT_EQ(filter.Light(), &light);
    EXPECT_EQ(filter.Distance(), 5);
    // Another light at 2: the first light's surface counts now, and the far end moved.
    const Light_Filter other(&blocker, 2, light_colour, queue, context);
    EXPECT_TRUE(other.Counts(1.5, &light));
    EXPECT_FALSE(other.Counts(1.5, &blocker));
    EXPECT_FALSE(other.Counts(2.5, &light));
    Release_Queue(context.Queues, queue);

    const struct {
        int Quality;
        Opacity Surface;
        bool Stops;
    } opacities[] = {
        {4, {true, false}, true}, {5, {false, true}, false},  {6, {true, false}, false},
        {9, {false, true}, true}, {9, {false, false}, false}, {0, {true, true}, true},
    };
    for (const auto& c : opacities) {
        auto renderer = Renderer(c.Quality);
        Prioq* own_queue = Get_Queue(renderer->Queues, 128);
        const Light_Filter judge(&light, 5, light_colour, own_queue, *renderer);
        EXPECT_EQ(judge.Stops(c.Surface), c.Stops) << "quality " << c.Quality;
        Release_Queue(renderer->Queues, own_queue);
    }
}

// An entry's hits reach the filter nearest first, through the queue, however they were put in:
// the glass at 1 filters, the wall at 4 then blocks, the queue is left empty, and the hit beyond
// the light is never seen. Without the wall the light comes through the glass halved.
TEST_F(Shadows, FilterTakesAnEntrysHitsNearestFirst) {
    blocker_texture_colour = {1, 1, 1, 0.5};
    Object wall;
    Texture wall_layer;
    Colour wall_colour{0, 0, 0, 0};
    wall_layer.Colour_Kind = COLOUR_PATTERN;
    wall_layer.Colour1.Colour = &wall_colour;
    wall.Texture = &wall_layer;
    Put_Blocker(4, &wall);
    Put_Blocker(1, &blocker);
    Put_Blocker(7, &wall);
    Colour light_colour{1, 1, 1, 0};
    Prioq* queue = Get_Queue(context.Queues, 128);
    Light_Filter filter(&light, 5, light_colour, queue, context);
    EXPECT_TRUE(filter.Filter_Entry(&probe, Ray{}));
    EXPECT_EQ(context.Stats.Shadow_Blockers, 2u);
    EXPECT_EQ(Queue_Top(queue), nullptr);

    probe.Shadow_Hits.erase(probe.Shadow_Hits.begin());
    light_colour = {1, 1, 1, 0};
    EXPECT_FALSE(filter.Filter_Entry(&probe, Ray{}));
    Expect_Colour(light_colour, 0.5, 0.5, 0.5);
    EXPECT_EQ(context.Stats.Shadow_Blockers, 3u);
    EXPECT_EQ(Queue_Top(queue), nullptr);
    Release_Queue(context.Queues, queue);
}

TEST_F(Shadows, BlockingEmptiesTheQueue) {
    Prioq* queue = Get_Queue(context.Queues, 128);
    Intersection h;
    h.Depth = 1;
    Queue_Insert(queue, h);
    Queue_Insert(queue, h);
    blocker_texture_colour = {0.005, 0.005, 0.005, 1};  // lets through less than 0.01 of each
    Put_Blocker(2, &blocker);
    Colour light_colour{1, 1, 1, 0};
    EXPECT_TRUE(Block_Light(probe.Shadow_Hits[0], light_colour, queue, context));
    EXPECT_EQ(Queue_Top(queue), nullptr);
    Release_Queue(context.Queues, queue);
}

// ---- Secondary rays -------------------------------------------------------------------------

// The ray (0.6, -0.8, 0) meets the surface y = 0 (normal (0, 1, 0)) at the origin.
class Secondary_Rays : public Shading {
  protected:
    Secondary_Rays() {
        Add_Probe();
        incoming.Origin = {-0.6, 0.8, 0};
        incoming.Direction = {0.6, -0.8, 0};
        frame.Fog_Distance = 1;  // so that a ray that meets nothing brings the fog colour back
        frame.Fog_Colour = {0.2, 0.4, 0.8, 0};
        glass.Ior = 1.5;
        glass.Refraction = 1;
    }
    const Probe_Entry::Seen_Ray& Only_Ray() {
        EXPECT_EQ(probe.Traced.size(), 1u);
        return probe.Traced.at(0);
    }
    void Expect_Direction(const Vector& actual, const Vector& expected) {
        const Vector unit = Normalise(expected);
        EXPECT_NEAR(actual.x, unit.x, TOLERANCE);
        EXPECT_NEAR(actual.y, unit.y, TOLERANCE);
        EXPECT_NEAR(actual.z, unit.z, TOLERANCE);
    }

    Ray incoming;
    Intersection surface;  // the hit the rays leave, at the origin
    Texture glass, water;
    const Vector up{0, 1, 0};
};

// The mirror ray (0.6, 0.8, 0) starts 0.002 along itself, one level deeper, and adds its colour
// times Reflection.
TEST_F(Secondary_Rays, ReflectionTracesTheMirrorRayOneLevelDeeper) {
    layer.Reflection = 0.5;
    surface.Search_Hint = 3;  // the search's note on the hit goes along with the ray
    Colour colour{0.1, 0.1, 0.1, 0};
    Reflect_Ray(layer, surface, incoming, up, colour, context);
    const auto& seen = Only_Ray();
    EXPECT_EQ(seen.Copy.Search_Hint, 3);
    Expect_Direction(seen.Copy.Direction, {0.6, 0.8, 0});
    EXPECT_NEAR(seen.Copy.Origin.x, 0.002 * 0.6, TOLERANCE);
    EXPECT_NEAR(seen.Copy.Origin.y, 0.002 * 0.8, TOLERANCE);
    EXPECT_EQ(seen.Trace_Level, 1);
    EXPECT_EQ(context.Trace_Level, 0);
    EXPECT_EQ(context.Stats.Reflected_Rays, 1u);
    Expect_Colour(colour, 0.1 + 0.1, 0.1 + 0.2, 0.1 + 0.4);

    layer.Reflection = 0;
    Reflect_Ray(layer, surface, incoming, up, colour, context);
    EXPECT_EQ(probe.Traced.size(), 1u);
}

TEST_F(Secondary_Rays, StraightThroughKeepsDirectionAndStack) {
    incoming.Containing_Index = 0;
    incoming.Containing_Textures[0] = &water;
    incoming.Containing_Iors[0] = 1.33;
    Colour result{};
    surface.Search_Hint = 2;
    Transmit_Ray(glass, surface, incoming, nullptr, result, context);
    const auto& seen = Only_Ray();
    EXPECT_EQ(seen.Copy.Search_Hint, 2);
    Expect_Direction(seen.Copy.Direction, {0.6, -0.8, 0});
    EXPECT_EQ(seen.Copy.Origin.x, 0);  // starts on the surface itself
    EXPECT_EQ(seen.Copy.Containing_Index, 0);
    EXPECT_EQ(seen.Copy.Containing_Textures[0], &water);
    EXPECT_EQ(seen.Trace_Level, 1);
    EXPECT_EQ(context.Stats.Transmitted_Rays, 1u);
    Expect_Colour(result, 0.2, 0.4, 0.8);  // not scaled by Refraction
}

// Entering and leaving: the part of the direction along the surface, (0.6, 0, 0), is scaled by
// the ratio of the indices (outside over inside when entering); the part along the normal stays
// 1. So entering glass from the air gives (0.4, -1, 0) before normalising.
TEST_F(Secondary_Rays, RefractionPushesAndPopsTheContainingStack) {
    struct Stack_Case {
        const char* Name;
        std::vector<const Texture*> Before;
        std::vector<const Texture*> After;
        double Ratio;
    };
    water.Ior = 1.33;
    const Stack_Case cases[] = {
        {"glass sphere entered from the air", {}, {&glass}, 1 / 1.5},
        {"glass sphere left into the air", {&glass}, {}, 1.5 / 1},
        {"glass entered inside water", {&water}, {&water, &glass}, 1.33 / 1.5},
        {"glass left into water", {&water, &glass}, {&water}, 1.5 / 1.33},
    };
    for (const Stack_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        probe.Traced.clear();
        incoming.Containing_Index = -1;
        for (const Texture* t : c.Before) Enter_Refracting(incoming, t);
        Colour result{};
        glass.Refraction = 0.5;
        Transmit_Ray(glass, surface, incoming, &up, result, context);
        const Ray& bent = Only_Ray().Copy;
        ASSERT_EQ(bent.Containing_Index + 1, static_cast<int>(c.After.size()));
        for (size_t i = 0; i < c.After.size(); ++i) {
            EXPECT_EQ(bent.Containing_Textures[i], c.After[i]);
            EXPECT_EQ(bent.Containing_Iors[i], c.After[i]->Ior);
        }
        Expect_Direction(bent.Direction, {0.6 * c.Ratio, -1, 0});
        Expect_Colour(result, 0.1, 0.2, 0.4);  // the fog colour times Refraction 0.5
        EXPECT_EQ(incoming.Containing_Index + 1, static_cast<int>(c.Before.size()));
    }
    EXPECT_EQ(context.Stats.Refracted_Rays, 4u);
}

// The normal may face either way: the bending is the same.
TEST_F(Secondary_Rays, RefractionDoesNotDependOnTheNormalsSide) {
    Colour result{};
    const Vector down{0, -1, 0};
    Transmit_Ray(glass, surface, incoming, &down, result, context);
    Expect_Direction(Only_Ray().Copy.Direction, {0.4, -1, 0});
}

// A glass layer lets the whole filter through: what the bent ray sees arrives in full, plus a
// straight-through ray when the layer also has Transmit.
TEST_F(Secondary_Rays, TransparentHitSendsRefractedAndTransmittedRays) {
    hit.Point = {0, 0, 0};
    hit.Depth = 1;
    shape.Fixed_Normal = up;
    object.Texture = &glass;
    Colour clear{1, 1, 1, 1};
    glass.Colour_Kind = COLOUR_PATTERN;
    glass.Colour1.Colour = &clear;
    frame.Fog_Distance = 0;
    Colour colour;
    Determine_Colour(hit, colour, &incoming, false, context);
    EXPECT_EQ(context.Stats.Refracted_Rays, 1u);
    EXPECT_EQ(context.Stats.Transmitted_Rays, 0u);
    ASSERT_EQ(probe.Traced.size(), 1u);
    EXPECT_EQ(probe.Traced[0].Copy.Containing_Index, 0);

    glass.Transmit = 0.3;
    Determine_Colour(hit, colour, &incoming, false, context);
    EXPECT_EQ(context.Stats.Refracted_Rays, 2u);
    EXPECT_EQ(context.Stats.Transmitted_Rays, 1u);
    ASSERT_EQ(probe.Traced.size(), 3u);
    EXPECT_EQ(probe.Traced[2].Copy.Containing_Index, -1);  // straight through: stack unchanged

    // Below quality 6 nothing is transparent.
    auto opaque = Renderer(5);
    Determine_Colour(hit, colour, &incoming, false, *opaque);
    EXPECT_EQ(probe.Traced.size(), 3u);
}

// The fog is blended after everything else, with the hit's depth.
TEST_F(Secondary_Rays, FogIsBlendedIntoTheHitsColour) {
    frame.Fog_Distance = 4;
    layer.Ambient = 1;
    layer.Diffuse = 0;
    layer_colour = {1, 1, 1, 0};
    Colour colour;
    Determine_Colour(hit, colour, &ray, false, context);  // depth 4: e^-1 kept
    const double kept = std::exp(-1.0);
    Expect_Colour(colour, kept + 0.2 * (1 - kept), kept + 0.4 * (1 - kept),
                  kept + 0.8 * (1 - kept));
}

}  // namespace
