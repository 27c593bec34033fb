// Texture records: their defaults, copies of layer lists, and the transformations applied to a list
// when its object moves.

#include <gtest/gtest.h>

#include "base/vector.h"
#include "tests/textures/test_layers.h"
#include "textures/texture.h"

namespace {

// Applied to the origin this gives just the accumulated offset, since rotation and scaling leave
// (0, 0, 0) where it is. That is why most checks below pass {0, 0, 0}.
Vector Apply(const Transformation& t, const Vector& p) {
    Vector result;
    Transform_Point(result, p, t);
    return result;
}

// The tolerance absorbs the rounding of a quarter turn, whose cosine comes out near 6e-17 instead
// of 0. The EXPECT forms do not stop at a failure, so a wrong point reports all of its bad
// coordinates.
void Expect_Point(const Vector& actual, double x, double y, double z) {
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}

}  // namespace

TEST(Texture_Test, NewLayerHasTheDefaults) {
    const Texture* t = New_Texture();
    EXPECT_EQ(t->Next, nullptr);
    EXPECT_EQ(t->Next_Material, nullptr);
    EXPECT_EQ(t->Material_Count, 0);
    const struct {
        const char* name;
        // Both columns are doubles and are compared exactly below, so a default such as 0.3 has to
        // be stored at double precision; a value rounded through float would not match.
        double actual, expected;
    } finish[] = {{"Reflection", t->Reflection, 0},
                  {"Ambient", t->Ambient, 0.3},
                  {"Diffuse", t->Diffuse, 0.7},
                  {"Brilliance", t->Brilliance, 1},
                  {"Ior", t->Ior, 1},
                  {"Refraction", t->Refraction, 0},
                  {"Transmit", t->Transmit, 0},
                  {"Specular", t->Specular, 0},
                  {"Roughness", t->Roughness, 0.05},
                  {"Phong", t->Phong, 0},
                  {"Phong_Size", t->Phong_Size, 40},
                  {"Bump_Amount", t->Bump_Amount, 0},
                  {"Randomness", t->Randomness, 0},
                  {"Frequency", t->Frequency, 1},
                  {"Phase", t->Phase, 0},
                  {"Turbulence_Amount", t->Turbulence_Amount, 0}};
    for (const auto& f : finish) EXPECT_EQ(f.actual, f.expected) << f.name;
    EXPECT_EQ(t->Colour_Kind, NO_PATTERN);
    EXPECT_EQ(t->Normal_Kind, NO_PERTURBATION);
    EXPECT_EQ(t->Transform, nullptr);
    EXPECT_EQ(t->Colour1.Colour, nullptr);
    EXPECT_EQ(t->Colour2.Colour, nullptr);
    EXPECT_EQ(t->Gradient.x, 0);
    EXPECT_EQ(t->Gradient.y, 0);
    EXPECT_EQ(t->Gradient.z, 0);
    EXPECT_EQ(t->Colour_Map, nullptr);
    EXPECT_EQ(t->Metallic, 0);
    EXPECT_EQ(t->Once, 0);
    EXPECT_EQ(t->Constant, 1);  // shared until something changes it
}

// The three layers each exercise one rule: a colour reached by pointer, a layer that owns a
// transformation, and a checker whose tiles are layers themselves.
TEST(Copy_Textures_Test, CopiesLayersAndTransformsButSharesColoursAndMaps) {
    // The colour and the map live on the stack while the layers outlast the test, so these
    // pointers must not be followed after the body ends.
    Colour red{1, 0, 0, 0};
    Colour_Map map;
    Texture* plain = Layer(COLOUR_PATTERN, NO_PERTURBATION, 1);
    plain->Colour1.Colour = &red;
    Texture* bozo = Layer(BOZO_PATTERN);
    bozo->Colour_Map = &map;
    bozo->Turbulence_Amount = 0.5;
    bozo->Transform = New_Transformation();
    Make_Translation(*bozo->Transform, {1, 2, 3});
    Texture* tile = Layer(MARBLE_PATTERN);
    Texture* checker = Layer(CHECKER_TEXTURE_PATTERN, NO_PERTURBATION, 1);
    checker->Colour1.Tiles = tile;
    checker->Colour2.Tiles = tile;
    Texture* list = Chain({plain, bozo, checker});

    Texture* copy = Copy_Textures(list);

    // The originals are listed separately, not walked through their Next links, so the expected
    // order does not depend on the list that was copied.
    const Texture* source[] = {plain, bozo, checker};
    const Texture* layer = copy;
    for (const Texture* original : source) {
        // This has to stop the test, because the lines below read through the pointer.
        ASSERT_NE(layer, nullptr);
        EXPECT_NE(layer, original);
        EXPECT_EQ(layer->Colour_Kind, original->Colour_Kind);
        // Two of the sources have Constant 1, yet each copy gets 0: it belongs to its new owner,
        // and a later move may change it in place.
        EXPECT_EQ(layer->Constant, 0);
        layer = layer->Next;
    }
    // After three steps the copy must end; a link back into the source list would show up here.
    EXPECT_EQ(layer, nullptr);

    EXPECT_EQ(copy->Colour1.Colour, &red);
    const Texture* bozo_copy = copy->Next;
    EXPECT_EQ(bozo_copy->Colour_Map, &map);
    EXPECT_EQ(bozo_copy->Turbulence_Amount, 0.5);
    ASSERT_NE(bozo_copy->Transform, nullptr);
    // A different address with the same effect: the copy has its own transformation, so moving it
    // cannot shift the source.
    EXPECT_NE(bozo_copy->Transform, bozo->Transform);
    Expect_Point(Apply(*bozo_copy->Transform, {0, 0, 0}), 1, 2, 3);
    // The tiles of a checker of textures are copied with their layer (moving the copy moves its
    // tiles), so the copy has tiles of its own that look like the source's.
    const Texture* checker_copy = bozo_copy->Next;
    for (const Texture* copied_tile : {checker_copy->Colour1.Tiles, checker_copy->Colour2.Tiles}) {
        ASSERT_NE(copied_tile, nullptr);
        EXPECT_NE(copied_tile, tile);
        EXPECT_EQ(copied_tile->Colour_Kind, MARBLE_PATTERN);
        EXPECT_EQ(copied_tile->Constant, 0);
    }

    // The source list is left as it was.
    EXPECT_EQ(list->Constant, 1);
    EXPECT_EQ(list->Next, bozo);
    EXPECT_EQ(checker->Constant, 1);

    // An empty list copies to an empty list.
    EXPECT_EQ(Copy_Textures(nullptr), nullptr);
}

// Neither layer has a pattern or a perturbation that depends on position, so a move has nothing to
// change and even these shared layers need no copy.
TEST(Translate_Textures_Test, PlainColourListsAreLeftAlone) {
    Texture* list =
        Chain({Layer(NO_PATTERN, NO_PERTURBATION, 1), Layer(COLOUR_PATTERN, NO_PERTURBATION, 1)});
    Texture* second = list->Next;
    // The moves take the address of a link because they may replace the head; a separate variable
    // keeps the original address for the comparison.
    Texture* link = list;
    Translate_Textures(&link, {1, 0, 0});
    Rotate_Textures(&link, {0, 90, 0});
    Scale_Textures(&link, {2, 2, 2});
    EXPECT_EQ(link, list);  // nothing copied
    EXPECT_EQ(list->Next, second);
    EXPECT_EQ(list->Transform, nullptr);
    EXPECT_EQ(second->Transform, nullptr);
}

TEST(Translate_Textures_Test, APlainColourWithANormalPerturbationMoves) {
    Texture* layer = Layer(COLOUR_PATTERN, RIPPLES_PERTURBATION);
    Texture* link = layer;
    Translate_Textures(&link, {0, 5, 0});
    EXPECT_EQ(link, layer);  // private, so changed in place
    // A new layer has no transformation, so the first move has to create one.
    ASSERT_NE(layer->Transform, nullptr);
    Expect_Point(Apply(*layer->Transform, {0, 0, 0}), 0, 5, 0);
}

TEST(Translate_Textures_Test, ASharedLayerIsCopiedWithTheRestOfItsList) {
    // plain (private) -> bozo (shared) -> marble (private, but reached through the shared layer)
    Texture* plain = Layer(COLOUR_PATTERN);
    Texture* bozo = Layer(BOZO_PATTERN, NO_PERTURBATION, 1);
    Texture* marble = Layer(MARBLE_PATTERN);
    Texture* link = Chain({plain, bozo, marble});

    Translate_Textures(&link, {1, 0, 0});

    EXPECT_EQ(link, plain);  // the plain head is skipped, not copied
    EXPECT_EQ(plain->Transform, nullptr);
    Texture* bozo_copy = plain->Next;  // the copy is stored in the link that held bozo
    ASSERT_NE(bozo_copy, bozo);
    EXPECT_EQ(bozo_copy->Colour_Kind, BOZO_PATTERN);
    EXPECT_EQ(bozo_copy->Constant, 0);
    Texture* marble_copy = bozo_copy->Next;
    // Marble has Constant 0, but the shared bozo still points to it, so moving it in place would
    // also move it for whoever else uses bozo.
    ASSERT_NE(marble_copy, marble);
    EXPECT_EQ(marble_copy->Colour_Kind, MARBLE_PATTERN);
    EXPECT_EQ(marble_copy->Next, nullptr);
    for (const Texture* moved : {bozo_copy, marble_copy}) {
        ASSERT_NE(moved->Transform, nullptr);
        // An x of 1 also shows that each copy was moved just once.
        Expect_Point(Apply(*moved->Transform, {0, 0, 0}), 1, 0, 0);
    }
    // The shared originals are untouched.
    EXPECT_EQ(bozo->Transform, nullptr);
    EXPECT_EQ(marble->Transform, nullptr);
    EXPECT_EQ(bozo->Next, marble);

    // A second move changes the now private copies in place.
    Scale_Textures(&link, {2, 2, 2});
    EXPECT_EQ(plain->Next, bozo_copy);
    // The origin goes to 1 and then to 2; scaling first would have left it at 1.
    Expect_Point(Apply(*bozo_copy->Transform, {0, 0, 0}), 2, 0, 0);  // translated, then scaled
}

TEST(Translate_Textures_Test, StepsComposeInTheOrderApplied) {
    Texture* layer = Layer(WOOD_PATTERN);
    Texture* link = layer;
    Rotate_Textures(&link, {0, 0, 90});
    Translate_Textures(&link, {0, 0, 7});
    Scale_Textures(&link, {1, 3, 1});
    // (1, 0, 0) turns to (0, 1, 0), moves to (0, 1, 7), stretches to (0, 3, 7).
    Expect_Point(Apply(*layer->Transform, {1, 0, 0}), 0, 3, 7);
    // The inverse has to be kept in step with the forward matrix, with its steps undone in reverse
    // order: (0, 3, 7) to (0, 1, 7) to (0, 1, 0) to (1, 0, 0).
    Vector back;
    Inverse_Transform_Point(back, {0, 3, 7}, *layer->Transform);
    Expect_Point(back, 1, 0, 0);
}

// Two objects made from one declared checker of textures: moving the first one's copy must leave
// the declared texture's tiles, and so the second object, where they were.
TEST(Translate_Textures_Test, MovingACopiedCheckerLeavesTheSourceTilesAlone) {
    // The tile is private, so a move that reached it would change it in place; only the copy made
    // with the layer protects it.
    Texture* tile = Layer(BOZO_PATTERN, NO_PERTURBATION, 0);
    Texture* declared = Layer(CHECKER_TEXTURE_PATTERN, NO_PERTURBATION, 1);
    declared->Colour1.Tiles = tile;
    declared->Colour2.Tiles = tile;

    Texture* first = Copy_Textures(declared);
    Translate_Textures(&first, {5, 0, 0});
    // Copied after the first one has moved, so any change that leaked into the declared texture
    // would appear in this copy too.
    Texture* second = Copy_Textures(declared);

    EXPECT_EQ(tile->Transform, nullptr);
    EXPECT_EQ(second->Colour1.Tiles->Transform, nullptr);
    ASSERT_NE(first->Colour1.Tiles->Transform, nullptr);
    // Both slots of the declared checker name one tile. A copy shared by both slots and moved once
    // for each would end at 10, not 5.
    Expect_Point(Apply(*first->Colour1.Tiles->Transform, {0, 0, 0}), 5, 0, 0);
}

// One tile has nothing to move and the other is shared, so the two slots take different paths in
// the same call.
TEST(Translate_Textures_Test, CheckerTilesMoveWithTheirLayer) {
    Texture* plain_tile = Layer(COLOUR_PATTERN);
    Texture* bozo_tile = Layer(BOZO_PATTERN, NO_PERTURBATION, 1);
    Texture* checker = Layer(CHECKER_TEXTURE_PATTERN);
    checker->Colour1.Tiles = plain_tile;
    checker->Colour2.Tiles = bozo_tile;
    Texture* link = checker;

    Translate_Textures(&link, {0, 0, -2});

    ASSERT_NE(checker->Transform, nullptr);
    Expect_Point(Apply(*checker->Transform, {0, 0, 0}), 0, 0, -2);
    // A plain colour looks the same everywhere, so its slot keeps the same tile and no
    // transformation is made.
    EXPECT_EQ(checker->Colour1.Tiles, plain_tile);
    EXPECT_EQ(plain_tile->Transform, nullptr);
    // Each tile slot acts as a link of its own, like the head of a list, and receives the address
    // of the copy.
    Texture* moved_tile = checker->Colour2.Tiles;  // shared tile replaced by its copy
    ASSERT_NE(moved_tile, bozo_tile);
    ASSERT_NE(moved_tile->Transform, nullptr);
    Expect_Point(Apply(*moved_tile->Transform, {0, 0, 0}), 0, 0, -2);
    EXPECT_EQ(bozo_tile->Transform, nullptr);
}
