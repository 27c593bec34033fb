// The colour of a texture layer at a point. Expected colours are worked out from the pattern
// formulas: by hand where the pattern is plain arithmetic, and from the outputs of Noise, DNoise,
// Turbulence and DTurbulence where the pattern is built on noise.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/textures/noise_fixture.h"
#include "tests/textures/test_layers.h"
#include "textures/noise.h"
#include "textures/patterns.h"
#include "textures/texture.h"

namespace {

struct Test_Map {
    std::vector<Colour_Map_Entry> entries;
    Colour_Map map;
    Test_Map(std::initializer_list<Colour_Map_Entry> list) : entries(list) {
        map.Count = static_cast<int16_t>(entries.size());
        map.Entries = entries.data();
    }
};

// From (0, 0, 0, 0) at 0 to (1, 1, 1, 1) at 1: the looked-up colour is the value itself in every
// component.
Test_Map& Identity_Map() {
    static Test_Map map{{0, 1, {0, 0, 0, 0}, {1, 1, 1, 1}}};
    return map;
}

void Expect_Colour(const Colour& actual, const Colour& expected, double tolerance = 0) {
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

Vector Plus(const Vector& a, const Vector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector Times(const Vector& p, double k) {
    return {p.x * k, p.y * k, p.z * k};
}

// A spread of points for the noise-based patterns.
std::vector<Vector> Sample_Points() {
    std::vector<Vector> points;
    for (int i = 0; i < 400; ++i) points.push_back({i * 0.37 - 20, i * 0.113 - 3, i * 0.051 + 1});
    return points;
}

std::string Format(const char* format, double value) {
    char text[100];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class Pattern_Test : public Noise_Fixture {
  protected:
    Colour Evaluate(const Texture* layer, const Vector& point, const Colour& start = {}) {
        Colour result = start;
        Texture_Colour(result, layer, point, context);
        return result;
    }

    // The layer's output in a renderer with the debug switch on. The text is held in the
    // renderer's messages, never printed straight away.
    std::string Debug_Text(const Texture* layer, const Vector& point) {
        Render_Context debug(frame, Noise_Setup(), Render_Settings{9, true});
        Colour result;
        ::testing::internal::CaptureStdout();
        Texture_Colour(result, layer, point, debug);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(debug.Messages.Error_Text(), "");
        return debug.Messages.Output_Text();
    }

    // What the fixture's renderer has said since the text was mark long.
    std::string Said_Since(size_t mark) const {
        return context.Messages.Output_Text().substr(mark);
    }

    static void Move(Texture* layer, const Vector& amount) {
        layer->Transform = New_Transformation();
        Make_Translation(*layer->Transform, amount);
    }
};

}  // namespace

TEST_F(Pattern_Test, NoPatternWritesClearAndColourAddsAllFourComponents) {
    Colour paint{0.1, 0.2, 0.3, 0.4};
    Texture* none = Layer(NO_PATTERN);
    Texture* plain = Layer(COLOUR_PATTERN);
    plain->Colour1.Colour = &paint;
    Expect_Colour(Evaluate(none, {1, 2, 3}, {0.5, 0.5, 0.5, 0.5}), {0, 0, 0, 0});
    Expect_Colour(Evaluate(plain, {1, 2, 3}, {1, 1, 1, 1}), {1.1, 1.2, 1.3, 1.4});
}

TEST_F(Pattern_Test, KindsWithoutAPatternHereLeaveTheColour) {
    // 14 is no pattern at all, 99 (material map) is resolved by the shading, 11 (image map) adds
    // nothing until pictures can be read.
    for (int16_t kind :
         {int16_t{14}, int16_t{MATERIAL_MAP_PATTERN}, int16_t{IMAGEMAP_PATTERN}, int16_t{-3}}) {
        Expect_Colour(Evaluate(Layer(kind), {0.5, 0.5, 0.5}, {0.2, 0.4, 0.6, 0.8}),
                      {0.2, 0.4, 0.6, 0.8});
    }
}

TEST_F(Pattern_Test, CheckerCellsPutNegativeWholeNumbersInTheCellBelow) {
    Colour odd{1, 0, 0, 0.25}, even{0, 0, 1, 0.75};
    Texture* checker = Layer(CHECKER_PATTERN);
    checker->Colour1.Colour = &odd;
    checker->Colour2.Colour = &even;
    const struct {
        Vector point;
        bool odd;  // of the sum of the cells
    } cases[] = {
        {{-1, 0.5, 0.5}, false},    // cell -2
        {{-0.5, 0.5, 0.5}, true},   // cell -1
        {{0, 0.5, 0.5}, false},     // cell 0
        {{1.5, 0, 0}, true},        // 1 + 0 + 0
        {{0.5, 1.5, -0.5}, false},  // 0 + 1 - 1
        {{2.5, -0.25, 4}, true},    // 2 - 1 + 4
        {{-1, -1, -1}, false},      // -6
    };
    for (const auto& c : cases) {
        // The result is replaced, not added to.
        Expect_Colour(Evaluate(checker, c.point, {5, 5, 5, 5}), c.odd ? odd : even);
    }
}

TEST_F(Pattern_Test, CheckerTextureAsksTheTileHeadInThisLayersSpace) {
    Colour red{1, 0, 0, 0}, blue{0, 0, 1, 0};
    Texture* odd_tile = Layer(COLOUR_PATTERN);
    odd_tile->Colour1.Colour = &red;
    Texture* beneath = Layer(COLOUR_PATTERN);  // a second layer of the tile: not asked
    beneath->Colour1.Colour = &blue;
    odd_tile->Next = beneath;
    // The even tile ramps along x, moved by -0.5 of its own.
    Texture* even_tile = Layer(GRADIENT_PATTERN);
    even_tile->Gradient = {1, 0, 0};
    even_tile->Colour_Map = &Identity_Map().map;
    Move(even_tile, {-0.5, 0, 0});
    Texture* checker = Layer(CHECKER_TEXTURE_PATTERN);
    checker->Colour1.Tiles = odd_tile;
    checker->Colour2.Tiles = even_tile;
    Move(checker, {1, 0, 0});

    // (2.5, 0, 0) is (1.5, 0, 0) for the checker: cell sum 1, the odd tile, red only.
    Expect_Colour(Evaluate(checker, {2.5, 0, 0}, {0, 0, 0, 0.5}), {1, 0, 0, 0.5});
    // (1.25, 0.5, 0.5) is (0.25, 0.5, 0.5): even; the tile sees 0.75 after its own move.
    Expect_Colour(Evaluate(checker, {1.25, 0.5, 0.5}), {0.75, 0.75, 0.75, 0.75});
}

TEST_F(Pattern_Test, FarPointsAreColouredAsTheOrigin) {
    Texture* ramp = Layer(GRADIENT_PATTERN);
    ramp->Gradient = {1, 0, 1};
    ramp->Colour_Map = &Identity_Map().map;
    Move(ramp, {0.25, 0, 0});  // the origin is (-0.25, 0, 0) in texture space: value 0.25
    const Vector far_points[] = {{2e17, 0.5, 0.5}, {0.5, -2e17, 0.5}, {0.5, 0.5, 1e18}};
    for (const Vector& p : far_points) Expect_Colour(Evaluate(ramp, p), {0.25, 0.25, 0.25, 0.25});
    // 1e17 itself is not beyond the limit: x - 0.25 rounds back to 1e17, a whole number, and z
    // adds 0.5.
    Expect_Colour(Evaluate(ramp, {1e17, 0, 0.5}), {0.5, 0.5, 0.5, 0.5});
}

TEST_F(Pattern_Test, ColourMapBlendsWithinTheFirstEntryThatHoldsTheValue) {
    Test_Map map{{0, 0.3, {0, 0, 0, 0}, {0.6, 0.3, 0.9, 1}},
                 {0.5, 0.8, {1, 1, 1, 0}, {0, 1, 0, 0.5}},
                 {0.7, 1, {0.2, 0.2, 0.2, 0.2}, {0.4, 0.4, 0.4, 0.4}}};
    const struct {
        double value;
        Colour expected;
    } cases[] = {
        {0.15, {0.3, 0.15, 0.45, 0.5}},  // halfway through the first entry
        {0, {0, 0, 0, 0}},               // its start
        {-3, {0, 0, 0, 0}},              // clamped to 0
        {0.65, {0.5, 1, 0.5, 0.25}},     // halfway through the second
        {0.75, {1 - 0.25 / 0.3, 1, 1 - 0.25 / 0.3, 0.25 / 0.3 * 0.5}},  // both: the first wins
        {1, {0.4, 0.4, 0.4, 0.4}},                                      // the end of the last
        {7.5, {0.4, 0.4, 0.4, 0.4}},                                    // clamped to 1
    };
    for (const auto& c : cases) {
        Colour result{9, 9, 9, 9};
        const size_t mark = context.Messages.Output_Text().size();
        ::testing::internal::CaptureStdout();
        Colour_Map_Lookup(result, &map.map, c.value, context);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.value;
        EXPECT_EQ(Said_Since(mark), "") << c.value;
        Expect_Colour(result, c.expected, 1e-15);
    }
}

TEST_F(Pattern_Test, AValueInAGapIsClearAndReported) {
    Test_Map map{{0, 0.3, {1, 1, 1, 1}, {1, 1, 1, 1}}, {0.5, 0.8, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    const struct {
        double value;
        const char* message;
    } cases[] = {{0.4, "No colour for value: 0.4\n"},
                 {0.9, "No colour for value: 0.9\n"},
                 {12, "No colour for value: 1\n"}};  // reported as clamped
    for (const auto& c : cases) {
        Colour result{9, 9, 9, 9};
        const size_t mark = context.Messages.Output_Text().size();
        ::testing::internal::CaptureStdout();
        Colour_Map_Lookup(result, &map.map, c.value, context);
        // The warning waits in the renderer's messages until its line is finished.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(Said_Since(mark), c.message);
        Expect_Colour(result, {0, 0, 0, 0});
    }
}

TEST_F(Pattern_Test, GradientSumsTheFractionsOfTheChosenAxes) {
    const struct {
        Vector gradient, point;
        double value;
    } cases[] = {
        {{0, 1, 0}, {0.3, 2.75, 0.9}, 0.75},
        {{0, 3, 0}, {0.3, 2.75, 0.9}, 0.75},  // only zero or not matters
        {{0, -1, 0}, {0.3, 2.75, 0.9}, 0.75},
        {{0, 1, 0}, {0.3, -2.75, 0.9}, 0.75},  // the fraction of the magnitude
        {{1, 1, 0}, {0.75, 0.5, 0.9}, 0.25},   // 1.25 wraps
        {{1, 0, 1}, {0.5, 0.3, 3.5}, 1},       // exactly 1 stays 1
        {{1, 1, 1}, {0.5, 0.75, 0.875}, 0.125},
    };
    for (const auto& c : cases) {
        Texture* ramp = Layer(GRADIENT_PATTERN);
        ramp->Gradient = c.gradient;
        ramp->Colour_Map = &Identity_Map().map;
        Colour expected{c.value, c.value, c.value, c.value};
        Expect_Colour(Evaluate(ramp, c.point, {0, 0, 0, 0}), expected);
    }
}

TEST_F(Pattern_Test, GradientWithoutAColourMapAddsAndPrintsNothing) {
    Texture* ramp = Layer(GRADIENT_PATTERN);
    ramp->Gradient = {1, 0, 0};
    Expect_Colour(Evaluate(ramp, {0.5, 0, 0}, {0.1, 0.2, 0.3, 0.4}), {0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(Debug_Text(ramp, {0.5, 0, 0}), "");
}

TEST_F(Pattern_Test, GradientTurbulenceDisplacesThePoint) {
    Texture* ramp = Layer(GRADIENT_PATTERN);
    ramp->Gradient = {1, 0, 0};
    ramp->Colour_Map = &Identity_Map().map;
    ramp->Turbulence_Amount = 0.3;
    for (const Vector& p : {Vector{0.2, 0.3, 0.4}, Vector{-5.5, 2, 9.1}}) {
        double x = p.x + 0.3 * DTurbulence(p, context).x;
        double value = std::fabs(x) - std::floor(std::fabs(x));
        EXPECT_DOUBLE_EQ(Evaluate(ramp, p).red, value);
    }
}

TEST_F(Pattern_Test, MarbleFollowsTheTriangleWaveOfX) {
    Texture* marble = Layer(MARBLE_PATTERN);
    // Without turbulence: Cycle_Triangle(x). 0.25 gives 0.5; 0.5 and 0.47 reach 0.9 or more and
    // stay black; the alpha is not touched.
    Expect_Colour(Evaluate(marble, {0.25, 3, 3}, {0, 0, 0, 0.5}), {0.9, 0.4, 0.4, 0.5}, 1e-15);
    Expect_Colour(Evaluate(marble, {-1.75, 3, 3}), {0.9, 0.4, 0.4, 0}, 1e-15);
    Expect_Colour(Evaluate(marble, {0.5, 0, 0}), {0, 0, 0, 0});
    Expect_Colour(Evaluate(marble, {2.47, 0, 0}), {0, 0, 0, 0});

    marble->Turbulence_Amount = 0.8;
    for (const Vector& p : Sample_Points()) {
        double value = Cycle_Triangle(p.x + Turbulence(p, context) * 0.8);
        Colour expected =
            value < 0.9 ? Colour{0.9, 0.8 - 0.8 * value, 0.8 - 0.8 * value, 0} : Colour{};
        Expect_Colour(Evaluate(marble, p), expected);
    }
    marble->Colour_Map = &Identity_Map().map;
    Vector p{1.1, 2.2, 3.3};
    double value = Cycle_Triangle(p.x + Turbulence(p, context) * 0.8);
    Expect_Colour(Evaluate(marble, p), {value, value, value, value});
}

TEST_F(Pattern_Test, WoodWithoutTurbulenceHasRingsAboutTheZAxis) {
    Texture* wood = Layer(WOOD_PATTERN);
    const Colour light{0.666, 0.312, 0.2, 0}, dark{0.4, 0.133, 0.066, 0};
    // Radius 0.25 (and 1.25, 3.25) is halfway up the wave, 0.5 at its top.
    Expect_Colour(Evaluate(wood, {0.25, 0, 5}), light);
    Expect_Colour(Evaluate(wood, {0, -1.25, -7}), light);
    Expect_Colour(Evaluate(wood, {0.3, 0.4, 100}), dark);
    Expect_Colour(Evaluate(wood, {0, 3.5, 0}), dark);

    wood->Colour_Map = &Identity_Map().map;
    Expect_Colour(Evaluate(wood, {0, 0.375, 2}), {0.75, 0.75, 0.75, 0.75});
    Expect_Colour(Evaluate(wood, {-1.375, 0, 0}), {0.75, 0.75, 0.75, 0.75});
}

TEST_F(Pattern_Test, WoodTurbulenceBendsTheRings) {
    Texture* wood = Layer(WOOD_PATTERN);
    wood->Turbulence_Amount = 0.4;
    wood->Colour_Map = &Identity_Map().map;
    for (const Vector& p : Sample_Points()) {
        Vector d = DTurbulence(p, context);
        double a = p.x + Cycle_Sine((p.x + d.x) * 0.4, tables);
        double b = p.y + Cycle_Sine((p.y + d.y) * 0.4, tables);
        double value = Cycle_Triangle(std::sqrt(a * a + b * b));
        EXPECT_EQ(Evaluate(wood, p).red, value);
    }
}

TEST_F(Pattern_Test, MarbleAndWoodAlwaysEvaluateTheirTurbulence) {
    uint32_t noise = context.Stats.Noise_Calls, dnoise = context.Stats.DNoise_Calls;
    Evaluate(Layer(MARBLE_PATTERN), {0.2, 0, 0});
    EXPECT_EQ(context.Stats.Noise_Calls - noise, 4u);
    Evaluate(Layer(WOOD_PATTERN), {0.2, 0, 0});
    EXPECT_EQ(context.Stats.DNoise_Calls - dnoise, 7u);
}

TEST_F(Pattern_Test, BozoBandsTheNoise) {
    Texture* bozo = Layer(BOZO_PATTERN);
    Texture* turbulent = Layer(BOZO_PATTERN);
    turbulent->Turbulence_Amount = 0.6;
    bool seen[4] = {};
    for (const Vector& p : Sample_Points()) {
        for (const Texture* layer : {bozo, turbulent}) {
            Vector q =
                layer->Turbulence_Amount == 0 ? p : Plus(p, Times(DTurbulence(p, context), 0.6));
            double value = Noise(q, context);
            int band = value < 0.4 ? 0 : value < 0.6 ? 1 : value < 0.8 ? 2 : 3;
            const Colour colours[] = {{1, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}};
            seen[band] = true;
            Expect_Colour(Evaluate(layer, p, {0, 0, 0, 0.5}),
                          {colours[band].red, colours[band].green, colours[band].blue, 0.5});
        }
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);  // the samples reach the usual bands

    bozo->Colour_Map = &Identity_Map().map;
    Vector p{4.4, -0.3, 2};
    double value = Noise(p, context);
    Expect_Colour(Evaluate(bozo, p), {value, value, value, value});
}

TEST_F(Pattern_Test, SpottedGraniteAndPainted1ShowTheNoise) {
    Texture* spotted = Layer(SPOTTED_PATTERN);
    Texture* granite = Layer(GRANITE_PATTERN);
    Texture* painted = Layer(PAINTED1_PATTERN);
    spotted->Turbulence_Amount = granite->Turbulence_Amount = painted->Turbulence_Amount = 5;
    for (const Vector& p : Sample_Points()) {
        double spots = Noise(p, context);
        Expect_Colour(Evaluate(spotted, p, {0, 0, 0, 0.5}), {spots, spots, spots, 0.5});

        double grain = 0;
        for (int k = 0; k < 6; ++k)
            grain += std::fabs(0.5 - Noise(Times(p, 4 << k), context)) / (1 << k);
        Expect_Colour(Evaluate(granite, p), {grain, grain, grain, 0}, 1e-15);

        Vector d = DNoise(p, context);
        Expect_Colour(Evaluate(painted, p, {1, 1, 1, 0.5}), {1 + d.x, 1 + d.y, 1 + d.z, 0.5});
    }
}

TEST_F(Pattern_Test, AgateBandsASineOfTurbulence) {
    Texture* agate = Layer(AGATE_PATTERN);
    agate->Turbulence_Amount = 3;  // not used by agate
    bool seen[3] = {};
    for (const Vector& p : Sample_Points()) {
        double value = std::pow(
            0.5 * (Cycle_Sine(1.3 * Turbulence(p, context) + 1.1 * p.z, tables) + 1), 0.77);
        double h = 1 - value;
        int band = value < 0.5 ? 0 : value < 0.6 ? 1 : 2;
        seen[band] = true;
        Colour expected = band == 0   ? Colour{1 - value / 10, 1 - value / 5, h, 0}
                          : band == 1 ? Colour{0.9, 0.7, h, 0}
                                      : Colour{0.6 + h, 0.3 + h, h, 0};
        Expect_Colour(Evaluate(agate, p), expected);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(Pattern_Test, Painted2ChecksXAndZOnly) {
    Texture* painted = Layer(PAINTED2_PATTERN);
    const Colour white{1, 1, 1, 0}, green{0, 1, 0, 0};
    const struct {
        Vector point;
        bool odd;
    } cases[] = {{{0.5, 7.3, 1.5}, true},
                 {{-0.5, 0, 0.5}, true},
                 {{0.5, 0.5, 0.5}, false},
                 {{0.5, 1.5, 0.5}, false},  // y plays no part
                 {{-1, 3, -1}, false}};     // -2 + -2
    for (const auto& c : cases)
        Expect_Colour(Evaluate(painted, c.point, {5, 5, 5, 5}), c.odd ? white : green);

    // With a colour map the two colours are the map at 0.1 and at 0.9.
    painted->Colour_Map = &Identity_Map().map;
    Expect_Colour(Evaluate(painted, {0.5, 0, 1.5}), {0.1, 0.1, 0.1, 0.1});
    Expect_Colour(Evaluate(painted, {0.5, 0, 0.5}), {0.9, 0.9, 0.9, 0.9});
}

TEST_F(Pattern_Test, OnionAndLeopardHandWorked) {
    Texture* onion = Layer(ONION_PATTERN);
    const struct {
        Vector point;
        double value;
    } rings[] = {{{1.5, 0, 0}, 0.5}, {{0, 0, -2.25}, 0.25}, {{0, 3, 4}, 0}};
    for (const auto& c : rings)
        Expect_Colour(Evaluate(onion, c.point), {c.value, c.value, c.value, 0});

    Texture* leopard = Layer(LEOPARD_PATTERN);
    leopard->Colour_Map = &Identity_Map().map;
    Vector p{0.5, 1, 2};
    double mean = (std::sin(0.5) + std::sin(1.0) + std::sin(2.0)) / 3;
    Expect_Colour(Evaluate(leopard, p), {mean * mean, mean * mean, mean * mean, mean * mean});

    onion->Turbulence_Amount = 0.25;
    Vector q = Plus(p, Times(DTurbulence(p, context), 0.25));
    double value = std::fmod(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), 1);
    EXPECT_DOUBLE_EQ(Evaluate(onion, p).green, value);
}

TEST_F(Pattern_Test, DebugTextsShowTheTextureSpacePoint) {
    Texture* checker = Layer(CHECKER_PATTERN);
    Colour a{1, 0, 0, 0}, b{0, 1, 0, 0};
    checker->Colour1.Colour = &a;
    checker->Colour2.Colour = &b;
    EXPECT_EQ(Debug_Text(checker, {-0.5, 0, 0.5}), "checker -0.5 0 0.5\n");

    Texture* wood = Layer(WOOD_PATTERN);
    EXPECT_EQ(Debug_Text(wood, {0.25, 0, 5}), "wood 0.25 0 5noise 0.5\n");

    Texture* marble = Layer(MARBLE_PATTERN);
    EXPECT_EQ(Debug_Text(marble, {0.25, 0, 0}), "marble 0.25 0 0 noise 0.5 \n");

    Texture* ramp = Layer(GRADIENT_PATTERN);
    ramp->Gradient = {0, 1, 0};
    ramp->Colour_Map = &Identity_Map().map;
    EXPECT_EQ(Debug_Text(ramp, {0.5, 2.75, -1}), "gradient 0.5 2.75 -1 value 0.75\n");

    // The bozo point (2, 3, 4) is the lattice point (1, 2, 3) in the layer's space.
    Texture* bozo = Layer(BOZO_PATTERN);
    Move(bozo, {1, 1, 1});
    double value = Noise({1, 2, 3}, context);
    EXPECT_EQ(Debug_Text(bozo, {2, 3, 4}), "bozo 1 2 3 " + Format("noise %g\n", value));

    // Switched off, nothing is printed.
    const size_t mark = context.Messages.Output_Text().size();
    ::testing::internal::CaptureStdout();
    Evaluate(bozo, {2, 3, 4});
    Evaluate(wood, {0.25, 0, 5});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Said_Since(mark), "");
}

// The patterns not covered above, each with turbulence where it takes any: BOZO, ONION and
// LEOPARD print the point as received, GRADIENT and PAINTED2 the point after the displacement.
TEST_F(Pattern_Test, DebugTextsShowThePointBeforeOrAfterTheDisplacement) {
    const Vector p{0.3, 0.7, 1.1};
    const Vector q = Plus(p, Times(DTurbulence(p, context), 0.5));  // displaced by 0.5
    auto text = [](const char* format, const Vector& v) {
        char line[200];
        std::snprintf(line, sizeof line, format, v.x, v.y, v.z);
        return std::string(line);
    };
    auto turbulent = [](int16_t kind) {
        Texture* layer = Layer(kind);
        layer->Turbulence_Amount = 0.5;
        return layer;
    };
    Texture* ramp = turbulent(GRADIENT_PATTERN);
    ramp->Gradient = {1, 0, 0};
    ramp->Colour_Map = &Identity_Map().map;
    Colour white{1, 1, 1, 0};
    Texture* plain_tile = Layer(COLOUR_PATTERN);
    plain_tile->Colour1.Colour = &white;
    Texture* tiles = Layer(CHECKER_TEXTURE_PATTERN);
    tiles->Colour1.Tiles = tiles->Colour2.Tiles = plain_tile;

    double grain = 0;
    for (int k = 0; k < 6; ++k)
        grain += std::fabs(0.5 - Noise(Times(p, 4 << k), context)) / (1 << k);
    double agate =
        std::pow(0.5 * (Cycle_Sine(1.3 * Turbulence(p, context) + 1.1 * p.z, tables) + 1), 0.77);
    double leopard = (std::sin(q.x) + std::sin(q.y) + std::sin(q.z)) / 3;
    const struct {
        const Texture* layer;
        std::string expected;
    } cases[] = {
        {turbulent(BOZO_PATTERN),
         text("bozo %g %g %g ", p) + Format("noise %g\n", Noise(q, context))},
        {turbulent(ONION_PATTERN),
         text("onion %g %g %g ", p) + Format("noise %g\n", std::fmod(std::sqrt(Dot(q, q)), 1))},
        {turbulent(LEOPARD_PATTERN),
         text("leopard %g %g %g ", p) + Format("noise %g\n", leopard * leopard)},
        {ramp, text("gradient %g %g %g", q) +
                   Format(" value %g\n", std::fabs(q.x) - std::floor(std::fabs(q.x)))},
        {turbulent(PAINTED2_PATTERN), text("checker %g %g %g\n", q)},
        {turbulent(SPOTTED_PATTERN), text("spotted %g %g %g\n", p)},
        {turbulent(PAINTED1_PATTERN), text("painted1 %g %g %g\n", p)},
        {Layer(GRANITE_PATTERN), text("granite %g %g %g", p) + Format(" noise %g\n", grain)},
        {Layer(AGATE_PATTERN), text("agate %g %g %g", p) + Format(" noise %g\n", agate)},
        {tiles, text("checker_texture %g %g %g\n", p)},
    };
    for (const auto& c : cases) EXPECT_EQ(Debug_Text(c.layer, p), c.expected);
}
