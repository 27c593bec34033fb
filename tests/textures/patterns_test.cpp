// The colour of a texture layer at a point. Expected colours are worked out from the pattern
// formulas: by hand where the pattern is plain arithmetic. Where it is built on noise they come
// from the independent evaluation of the written definitions in tests/oracle/ (the noise lattice
// with its tables, the octave sums, the pattern's own formula), in IEEE 754 doubles like ours,
// with repr's digits, compared within 1e-12; tests/oracle/check_constants.py works them out again.
// Their points avoid the edges where a last-digit difference would matter: a band limit, or a step
// of the sine table.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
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

// A colour with the same value in red, green, blue and alpha, as the identity map gives.
Colour Grey(double value) {
    return {value, value, value, value};
}

// The points of the noise-based patterns below are among (i x 0.37 - 20, i x 0.113 - 3,
// i x 0.051 + 1) for i = 0 to 399, chosen to reach every band of each pattern.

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

// The numbers a layer's Colour_Kind may hold with a pattern of its own, as documented: 0 to 13,
// 15, 16 and 99 (14 was never used).
TEST(Pattern_Rows, EveryDocumentedNumberHasARowAndNoOtherNumberHasOne) {
    const int documented[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 99};
    int found = 0;
    for (int kind = INT16_MIN; kind <= INT16_MAX; ++kind) {
        const Colour_Pattern* row = Find_Colour_Pattern(kind);
        if (row == nullptr) continue;
        SCOPED_TRACE(kind);
        EXPECT_EQ(row->Kind, kind);
        // Either it colours the point or it hands it on to another layer.
        EXPECT_NE(row->Colour_At == nullptr, row->Tile == nullptr);
        EXPECT_NE(std::find(std::begin(documented), std::end(documented), kind),
                  std::end(documented));
        ++found;
    }
    EXPECT_EQ(found, static_cast<int>(std::size(documented)));
}

// Only no pattern (clear) and a plain colour (its colour, or clear without one) give a layer one
// colour at every point; every other pattern changes from point to point or, for a material
// map, is found by the shading. The answer is written over whatever the colour held.
TEST_F(Pattern_Test, OnlyNoPatternAndAPlainColourGiveOneColourEverywhere) {
    Colour paint{0.1, 0.2, 0.3, 0.4}, other{0.9, 0.8, 0.7, 0.6};
    const Colour clear{0, 0, 0, 0};
    const struct {
        int16_t Kind;
        bool Painted;  // Colour1 and Colour2 hold paint and other (not for tiles)
        bool Plain;
        Colour Expected;
    } cases[] = {
        {NO_PATTERN, false, true, clear},
        {NO_PATTERN, true, true, clear},  // a colour left in the slot is not its colour
        {COLOUR_PATTERN, true, true, paint},
        {COLOUR_PATTERN, false, true, clear},
        {BOZO_PATTERN, true, false, clear},
        {MARBLE_PATTERN, true, false, clear},
        {WOOD_PATTERN, true, false, clear},
        {CHECKER_PATTERN, true, false, clear},
        {CHECKER_TEXTURE_PATTERN, false, false, clear},
        {SPOTTED_PATTERN, true, false, clear},
        {AGATE_PATTERN, true, false, clear},
        {GRANITE_PATTERN, true, false, clear},
        {GRADIENT_PATTERN, true, false, clear},
        {IMAGEMAP_PATTERN, true, false, clear},
        {PAINTED1_PATTERN, true, false, clear},
        {PAINTED2_PATTERN, true, false, clear},
        {ONION_PATTERN, true, false, clear},
        {LEOPARD_PATTERN, true, false, clear},
        {MATERIAL_MAP_PATTERN, true, false, clear},
        {14, true, false, clear},
        {-3, true, false, clear},
        {100, true, false, clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        Texture* layer = Layer(c.Kind);
        if (c.Painted) {
            layer->Colour1.Colour = &paint;
            layer->Colour2.Colour = &other;
        }
        Colour colour{5, 5, 5, 5};
        EXPECT_EQ(Plain_Colour(*layer, colour), c.Plain);
        Expect_Colour(colour, c.Expected);
        if (!c.Plain) continue;
        // Plain means what the layer's colour is at any point, moved or not, from a clear start.
        for (const Vector& point : {Vector{0, 0, 0}, Vector{-2.5, 7, 0.25}, Vector{2e17, 1, 1}}) {
            Expect_Colour(Evaluate(layer, point), c.Expected);
            Move(layer, {0.5, -3, 11});
            Expect_Colour(Evaluate(layer, point), c.Expected);
            layer->Transform = nullptr;
        }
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
        {-0.5, {0, 0, 0, 0}},            // so is a value just below it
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
    // The fraction of |x| after x moved by 0.3 x DTurbulence(P).x.
    const struct {
        Vector point;
        double value;
    } cases[] = {{{0.2, 0.3, 0.4}, 0.2755700799687064}, {{-5.5, 2, 9.1}, 0.45791817195013707}};
    for (const auto& c : cases) Expect_Colour(Evaluate(ramp, c.point), Grey(c.value), 1e-12);
}

TEST_F(Pattern_Test, MarbleFollowsTheTriangleWaveOfX) {
    Texture* marble = Layer(MARBLE_PATTERN);
    // Without turbulence: Cycle_Triangle(x). 0.25 gives 0.5; 0.5 and 0.47 reach 0.9 or more and
    // stay black; the alpha is not touched.
    Expect_Colour(Evaluate(marble, {0.25, 3, 3}, {0, 0, 0, 0.5}), {0.9, 0.4, 0.4, 0.5}, 1e-15);
    Expect_Colour(Evaluate(marble, {-1.75, 3, 3}), {0.9, 0.4, 0.4, 0}, 1e-15);
    Expect_Colour(Evaluate(marble, {0.5, 0, 0}), {0, 0, 0, 0});
    Expect_Colour(Evaluate(marble, {2.47, 0, 0}), {0, 0, 0, 0});

    // value = Cycle_Triangle(x + 0.8 Turbulence(P)).
    marble->Turbulence_Amount = 0.8;
    const struct {
        Vector point;
        Colour expected;  // from the value in the comment
    } cases[] = {
        {{-20, -3, 1}, {0, 0, 0, 0}},                                                   // 0.9532
        {{-19.63, -2.887, 1.051}, {0.9, 0.24920873145867406, 0.24920873145867406, 0}},  // 0.6885
        {{-19.26, -2.774, 1.102}, {0.9, 0.7922584126245114, 0.7922584126245114, 0}},    // 0.0097
        {{-18.89, -2.661, 1.153}, {0, 0, 0, 0}},                                        // 0.9684
        {{-18.52, -2.548, 1.204}, {0.9, 0.4874059834514697, 0.4874059834514697, 0}},    // 0.3907
        {{-17.41, -2.209, 1.357}, {0.9, 0.21227955014265376, 0.21227955014265376, 0}},  // 0.7347
    };
    for (const auto& c : cases) Expect_Colour(Evaluate(marble, c.point), c.expected, 1e-12);
    marble->Colour_Map = &Identity_Map().map;
    Expect_Colour(Evaluate(marble, {1.1, 2.2, 3.3}), Grey(0.27638845450247906), 1e-12);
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
    // With D = DTurbulence(P): a = x + Cycle_Sine(0.4 (x + D.x)), b = y + Cycle_Sine(0.4 (y +
    // D.y)), value = Cycle_Triangle(sqrt(a^2 + b^2)).
    const struct {
        Vector point;
        double value;
    } cases[] = {
        {{-20, -3, 1}, 0.2558109753145956},
        {{-19.63, -2.887, 1.051}, 0.44352073132493786},
        {{-19.26, -2.774, 1.102}, 0.8046837847578061},
        {{-18.89, -2.661, 1.153}, 0.3523826840976767},
        {{-18.15, -2.435, 1.255}, 0.4927469599560155},
        {{-17.04, -2.096, 1.408}, 0.5195384148951732},
        {{-15.190000000000001, -1.531, 1.6629999999999998}, 0.3234980871778035},
        {{-12.23, -0.6269999999999998, 2.0709999999999997}, 0.1575690189510155},
    };
    for (const auto& c : cases) Expect_Colour(Evaluate(wood, c.point), Grey(c.value), 1e-12);
}

TEST_F(Pattern_Test, MarbleAndWoodAlwaysEvaluateTheirTurbulence) {
    uint32_t noise = context.Stats.Noise_Calls, dnoise = context.Stats.DNoise_Calls;
    Evaluate(Layer(MARBLE_PATTERN), {0.2, 0, 0});
    EXPECT_EQ(context.Stats.Noise_Calls - noise, 4u);
    Evaluate(Layer(WOOD_PATTERN), {0.2, 0, 0});
    EXPECT_EQ(context.Stats.DNoise_Calls - dnoise, 7u);
}

TEST_F(Pattern_Test, BozoBandsTheNoise) {
    // value = Noise(P), with P moved by 0.6 DTurbulence(P) for the turbulent layer; the bands
    // below 0.4, 0.6, 0.8 and above add white, green, blue and red, and the alpha stays.
    const Colour white{1, 1, 1, 0.5}, green{0, 1, 0, 0.5}, blue{0, 0, 1, 0.5}, red{1, 0, 0, 0.5};
    const struct {
        Vector point;
        double turbulence;
        Colour expected;  // from the value in the comment
    } cases[] = {
        {{-20, -3, 1}, 0, white},                                      // 0.0078
        {{-19.63, -2.887, 1.051}, 0, white},                           // 0, clamped
        {{-18.15, -2.435, 1.255}, 0, green},                           // 0.4071
        {{-17.78, -2.322, 1.306}, 0, green},                           // 0.4600
        {{-15.190000000000001, -1.531, 1.6629999999999998}, 0, blue},  // 0.7161
        {{-14.82, -1.418, 1.714}, 0, blue},                            // 0.6522
        {{-15.93, -1.757, 1.561}, 0, red},                             // 0.8588
        {{-15.56, -1.644, 1.612}, 0, red},                             // 1, clamped
        {{-20, -3, 1}, 0.6, white},                                    // 0.0317
        {{-17.78, -2.322, 1.306}, 0.6, green},                         // 0.4607
        {{-16.67, -1.9829999999999999, 1.459}, 0.6, green},            // 0.4227
        {{-17.41, -2.209, 1.357}, 0.6, blue},                          // 0.7110
        {{-15.56, -1.644, 1.612}, 0.6, blue},                          // 0.6436
        {{-17.04, -2.096, 1.408}, 0.6, red},                           // 0.8342
    };
    for (const auto& c : cases) {
        Texture* bozo = Layer(BOZO_PATTERN);
        bozo->Turbulence_Amount = c.turbulence;
        Expect_Colour(Evaluate(bozo, c.point, {0, 0, 0, 0.5}), c.expected);
    }

    Texture* mapped = Layer(BOZO_PATTERN);
    mapped->Colour_Map = &Identity_Map().map;
    Expect_Colour(Evaluate(mapped, {-15.93, -1.757, 1.561}), Grey(0.858843605441346), 1e-12);
}

TEST_F(Pattern_Test, SpottedGraniteAndPainted1ShowTheNoise) {
    Texture* spotted = Layer(SPOTTED_PATTERN);
    Texture* granite = Layer(GRANITE_PATTERN);
    Texture* painted = Layer(PAINTED1_PATTERN);
    // None of them takes turbulence. Spotted adds Noise(P), granite the sum over k = 0 to 5 of
    // |0.5 - Noise(4 x 2^k P)| / 2^k, painted1 DNoise(P) to red, green and blue.
    spotted->Turbulence_Amount = granite->Turbulence_Amount = painted->Turbulence_Amount = 5;
    const struct {
        Vector point;
        double spots, grain;
        Vector d;
    } cases[] = {
        {{-20, -3, 1},
         0.007843137254901933,
         0.5735615987640192,
         {-0.49215686274509807, 0.07245746547646292, -0.45794613565270464}},
        {{-19.63, -2.887, 1.051},
         0,
         0.3835039123544862,
         {-0.6460820793972746, -0.11365754332135415, -0.12058652913480526}},
        {{-19.26, -2.774, 1.102},
         0,
         0.35193602187664413,
         {-0.5932552957306035, 0.06148174411468239, 0.25871765512403877}},
        {{-1.5, 2.6500000000000004, 3.55},
         0.39185145281493616,
         0.3432965354239961,
         {-0.10814854718506384, -0.3058796082764899, -0.1717317465088577}},
        {{35.5, 13.95, 8.649999999999999},
         0.739062984302994,
         0.3774780699868982,
         {0.23906298430299397, 0.16609258499676788, -0.0009375571295563434}},
        {{127.63, 42.087, 21.349},
         0.4696404644016594,
         0.21907262171432315,
         {-0.030359535598340565, -0.019113919213951912, -0.04921525165181894}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x);
        Expect_Colour(Evaluate(spotted, c.point, {0, 0, 0, 0.5}), {c.spots, c.spots, c.spots, 0.5},
                      1e-12);
        Expect_Colour(Evaluate(granite, c.point), {c.grain, c.grain, c.grain, 0}, 1e-12);
        Expect_Colour(Evaluate(painted, c.point, {1, 1, 1, 0.5}),
                      {1 + c.d.x, 1 + c.d.y, 1 + c.d.z, 0.5}, 1e-12);
    }
}

TEST_F(Pattern_Test, AgateBandsASineOfTurbulence) {
    Texture* agate = Layer(AGATE_PATTERN);
    // value = (0.5 (Cycle_Sine(1.3 Turbulence(P) + 1.1 z) + 1))^0.77 and h = 1 - value: below
    // 0.5 it adds (1 - value / 10, 1 - value / 5, h), below 0.6 (0.9, 0.7, h), above (0.6 + h,
    // 0.3 + h, h).
    agate->Turbulence_Amount = 3;  // not used by agate
    const struct {
        Vector point;
        Colour expected;  // from the value in the comment
    } cases[] = {
        {{-20, -3, 1}, {0.9774846954372673, 0.9549693908745347, 0.7748469543726733, 0}},  // 0.2252
        {{-19.63, -2.887, 1.051},
         {0.9758794903032576, 0.9517589806065152, 0.7587949030325762, 0}},  // 0.2412
        {{-0.019999999999999574, 3.1020000000000003, 3.754},
         {0.9, 0.7, 0.47394047900514746, 0}},                                      // 0.5261
        {{1.0899999999999999, 3.441, 3.907}, {0.9, 0.7, 0.48849434667948155, 0}},  // 0.5115
        {{-18.52, -2.548, 1.204},
         {0.9743010682106388, 0.6743010682106387, 0.3743010682106388, 0}},  // 0.6257
        {{-18.15, -2.435, 1.255},
         {0.6378948270058024, 0.33789482700580237, 0.03789482700580238, 0}},  // 0.9621
    };
    for (const auto& c : cases) Expect_Colour(Evaluate(agate, c.point), c.expected, 1e-12);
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

    // Moved by 0.25 DTurbulence(P) first, the point's distance from the origin has the fraction
    // 0.19899.
    onion->Turbulence_Amount = 0.25;
    Expect_Colour(Evaluate(onion, p),
                  {0.19899246143801053, 0.19899246143801053, 0.19899246143801053, 0}, 1e-12);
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

    // The bozo point (2, 3, 4) is the lattice point (1, 2, 3) in the layer's space, where Noise is
    // 0.961364 (its corner's table entry).
    Texture* bozo = Layer(BOZO_PATTERN);
    Move(bozo, {1, 1, 1});
    EXPECT_EQ(Debug_Text(bozo, {2, 3, 4}), "bozo 1 2 3 noise 0.961364\n");

    // Switched off, nothing is printed.
    const size_t mark = context.Messages.Output_Text().size();
    ::testing::internal::CaptureStdout();
    Evaluate(bozo, {2, 3, 4});
    Evaluate(wood, {0.25, 0, 5});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Said_Since(mark), "");
}

// The patterns not covered above, each with turbulence where it takes any: BOZO, ONION and
// LEOPARD print the point as received, GRADIENT and PAINTED2 the point after the displacement,
// which moves P = (0.3, 0.7, 1.1) by 0.5 DTurbulence(P) to (0.341644, 0.561154, 1.30563).
TEST_F(Pattern_Test, DebugTextsShowThePointBeforeOrAfterTheDisplacement) {
    const Vector p{0.3, 0.7, 1.1};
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

    const struct {
        const Texture* layer;
        std::string expected;
    } cases[] = {
        {turbulent(BOZO_PATTERN), "bozo 0.3 0.7 1.1 noise 0.231365\n"},
        {turbulent(ONION_PATTERN), "onion 0.3 0.7 1.1 noise 0.461604\n"},
        {turbulent(LEOPARD_PATTERN), "leopard 0.3 0.7 1.1 noise 0.373015\n"},
        {ramp, "gradient 0.341644 0.561154 1.30563 value 0.341644\n"},
        {turbulent(PAINTED2_PATTERN), "checker 0.341644 0.561154 1.30563\n"},
        {turbulent(SPOTTED_PATTERN), "spotted 0.3 0.7 1.1\n"},
        {turbulent(PAINTED1_PATTERN), "painted1 0.3 0.7 1.1\n"},
        {Layer(GRANITE_PATTERN), "granite 0.3 0.7 1.1 noise 0.539103\n"},
        {Layer(AGATE_PATTERN), "agate 0.3 0.7 1.1 noise 0.693173\n"},
        {tiles, "checker_texture 0.3 0.7 1.1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Debug_Text(c.layer, p), c.expected);
}
