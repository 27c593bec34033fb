// The normal perturbations at hand-worked points. Where noise or the wave sources are needed the
// expected normals come from the independent evaluation of the written definitions in
// tests/oracle/ (the noise lattice with its tables, the wave sources and frequencies of the
// set-up, the ripple and wave sums with the thousand-step sine), in IEEE 754 doubles like ours,
// with repr's digits (tests/oracle/check_constants.py works them out again); their sine arguments
// stay clear of the table's steps.

#include <cmath>
#include <string>

#include "map_pictures.h"
#include "textures/perturb.h"
#include "textures/texture.h"

namespace {

class Perturb : public Map_Test {
  protected:
    const Noise_Tables& tables = context.Noise;
    Texture layer;

    Vector Bent(int16_t kind, double amount, const Vector& point, Vector normal = {0, 1, 0}) {
        layer.Normal_Kind = kind;
        layer.Bump_Amount = amount;
        Perturb_Normal(normal, &layer, point, context);
        return normal;
    }
};

// The vector noise at the lattice point (1, 2, 3) is (0.46136, -0.19129, 0.04336); (0, 1, 0)
// plus 0.4 of it, made unit.
TEST_F(Perturb, BumpsAddTheVectorNoise) {
    EXPECT_VECTOR_NEAR((Vector{0.19592898141707699, 0.9804451990999045, 0.01841319643123559}),
                       Bent(BUMPS_PERTURBATION, 0.4, {1, 2, 3}), 1e-12);
}

// (0, 1, 0) plus the vector noise at (-4, 0, 7) times 2 Noise(-4, 0, 7)^3, made unit.
TEST_F(Perturb, DentsWeighTheNoiseByItsCube) {
    EXPECT_VECTOR_NEAR((Vector{-0.00042398078408177386, 0.9932578950020009, -0.11592486470334533}),
                       Bent(DENTS_PERTURBATION, 2, {-4, 0, 7}), 1e-12);
}

// Ten octaves at 1, 2, 4, ... 512 times the point, each of weight 1 / m, components made positive.
TEST_F(Perturb, WrinklesSumTenPositiveOctaves) {
    EXPECT_VECTOR_NEAR((Vector{0.15895435750372355, 0.14620664081083273, 0.9764000872661732}),
                       Bent(WRINKLES_PERTURBATION, 0.3, {1, 2, 3}, {0, 0, 1}), 1e-12);
    // every component leans towards +1
    const Vector flat = Bent(WRINKLES_PERTURBATION, 5, {1, 2, 3}, {0, 0, 1});
    EXPECT_GT(flat.x, 0);
    EXPECT_GT(flat.y, 0);
}

// With frequency 0 and phase 0.25 every source's sine is the table's quarter turn, 1: each
// source pushes the normal 0.06 along the unit direction from it (waves: 0.06 / its frequency).
TEST_F(Perturb, RipplesAndWavesPushAwayFromEverySource) {
    layer.Frequency = 0;
    layer.Phase = 0.25;
    EXPECT_VECTOR_NEAR((Vector{0.05714519552499957, 0.9797988539813219, -0.19164715590192732}),
                       Bent(RIPPLES_PERTURBATION, 0.6, {0.5, 0, 0}), 1e-12);
    EXPECT_VECTOR_NEAR((Vector{-0.2970455311044307, 0.9301298428384137, -0.21592227284899163}),
                       Bent(WAVES_PERTURBATION, 0.6, {0.5, 0, 0}), 1e-12);
}

// Source i at distance l adds D x Cycle_Sine(0.7 l f + 0.1) x 0.8 / f / l / 10, f being 1 for
// ripples and the source's frequency for waves.
TEST_F(Perturb, RipplesAndWavesFollowTheirFormulas) {
    layer.Frequency = 0.7;
    layer.Phase = 0.1;
    const struct {
        Vector Point, Ripples, Waves;
    } cases[] = {
        {{0.3, -0.2, 0.5},
         {0.03814113219157071, 0.999174369480202, -0.013994049056146733},
         {-0.5163230401858833, 0.6851089905092859, 0.5138445186012536}},
        {{4, 1, -2},
         {-0.23041871438644287, 0.960969694004953, 0.15311584916175672},
         {0.4963519089206308, 0.8142976328415519, -0.3009221621275029}},
    };
    for (const auto& c : cases) {
        EXPECT_VECTOR_NEAR(c.Ripples, Bent(RIPPLES_PERTURBATION, 0.8, c.Point), 1e-12);
        EXPECT_VECTOR_NEAR(c.Waves, Bent(WAVES_PERTURBATION, 0.8, c.Point), 1e-12);
    }
}

// At a source itself the distance counts as 1 and the offset is 0: that source adds nothing and
// the other nine make the normal.
TEST_F(Perturb, PointAtASourceIgnoresIt) {
    layer.Frequency = 1.3;
    const Vector point = tables.Wave_Sources[0];
    EXPECT_VECTOR_NEAR((Vector{0.011317432328915264, 0.9993592314889125, -0.033956474542727696}),
                       Bent(RIPPLES_PERTURBATION, 0.5, point), 1e-12);
}

TEST_F(Perturb, ZeroAmountsAndInertKinds) {
    const Vector long_normal{0, 2, 0};
    // ripples and waves only make the normal unit
    EXPECT_VECTOR_NEAR((Vector{0, 1, 0}), Bent(RIPPLES_PERTURBATION, 0, {0.3, 0.1, 0}, long_normal),
                       1e-15);
    EXPECT_VECTOR_NEAR((Vector{0, 1, 0}), Bent(WAVES_PERTURBATION, 0, {0.3, 0.1, 0}, long_normal),
                       1e-15);
    // the noise kinds leave it untouched, and so do the bumpy kinds and no kind at all
    for (int16_t kind : {BUMPS_PERTURBATION, DENTS_PERTURBATION, WRINKLES_PERTURBATION}) {
        const Vector n = Bent(kind, 0, {0.3, 0.1, 0}, long_normal);
        EXPECT_EQ(2, n.y) << "kind " << kind;
    }
    for (int16_t kind :
         {NO_PERTURBATION, BUMPY1_PERTURBATION, BUMPY2_PERTURBATION, BUMPY3_PERTURBATION}) {
        const Vector n = Bent(kind, 1, {0.3, 0.1, 0}, long_normal);
        EXPECT_EQ(0, n.x) << "kind " << kind;
        EXPECT_EQ(2, n.y) << "kind " << kind;
        EXPECT_EQ(0, n.z) << "kind " << kind;
    }
}

// A bend that cancels the normal exactly keeps the normal it was given.
TEST_F(Perturb, CancelledNormalIsKept) {
    // The vector noise at the lattice point (1, 2, 3): half the corner's table entries.
    const Vector d{0.4613641565575647, -0.19129472800793468, 0.04335851071946284};
    const Vector opposite = Vector_Scale(d, -0.4);
    const Vector n = Bent(BUMPS_PERTURBATION, 0.4, {1, 2, 3}, opposite);
    EXPECT_EQ(opposite.x, n.x);
    EXPECT_EQ(opposite.y, n.y);
    EXPECT_EQ(opposite.z, n.z);
}

// The layer's transformation carries the point into texture space; the normal stays in the world.
TEST_F(Perturb, TextureTransformationMovesThePattern) {
    Transformation shift;
    Make_Translation(shift, {5, 0, 0});
    const Vector plain = Bent(BUMPS_PERTURBATION, 0.4, {1, 2, 3});
    layer.Transform = &shift;
    EXPECT_VECTOR_NEAR(plain, Bent(BUMPS_PERTURBATION, 0.4, {6, 2, 3}), 1e-15);

    // scaled by 2, the ripples are twice as far apart: the world point 2p is p in texture space
    Transformation twice;
    Make_Scaling(twice, {2, 2, 2});
    layer.Transform = nullptr;
    layer.Frequency = 3;
    const Vector near = Bent(RIPPLES_PERTURBATION, 0.5, {0.2, 0.4, 0.1});
    layer.Transform = &twice;
    EXPECT_VECTOR_NEAR(near, Bent(RIPPLES_PERTURBATION, 0.5, {0.4, 0.8, 0.2}), 1e-12);
}

// Bump and gouge maps are reached through the perturbation too, at the point in texture space.
TEST_F(Perturb, BumpMapsGoThroughPerturbNormal) {
    Map_Record map = Palette_Picture({{9, 4, 9}, {2, 9, 1}, {9, 9, 9}}, Grey_Palette(10));
    map.Use_Colour = 0;
    layer.Bump_Map = &map;
    Transformation twice;
    Make_Scaling(twice, {2, 2, 2});
    layer.Transform = &twice;
    // (1, 1.6666, 0) in the world is (0.5, 0.8333, 0) in texture space: heights 2, 1, 0.5
    EXPECT_VECTOR_NEAR((Vector{1 / 3.0, 2 / 3.0, 2 / 3.0}),
                       Bent(BUMPMAP_PERTURBATION, 0.5, {1, 1.6666, 0}), 1e-9);
    EXPECT_VECTOR_NEAR(Vector_Scale(Vector{-1, 4, -2}, 1 / std::sqrt(21.0)),
                       Bent(GOUGEMAP_PERTURBATION, 0.5, {1, 1.6666, 0}), 1e-9);
}

TEST(Perturb_Debug, EachKindPrintsItsLine) {
    Texture_Context context{Noise_Setup(), Debug_Settings()};
    Texture layer;
    layer.Bump_Amount = 2;
    auto text_of = [&](int16_t kind, const Vector& point) {
        Texture_Context fresh{Noise_Setup(), Debug_Settings()};
        layer.Normal_Kind = kind;
        Vector normal{0, 1, 0};
        Perturb_Normal(normal, &layer, point, fresh);
        return fresh.Messages.Output_Text();
    };
    EXPECT_EQ("bumps 1 2 3\n", text_of(BUMPS_PERTURBATION, {1, 2, 3}));
    EXPECT_EQ("wrinkles 1 2 3\n", text_of(WRINKLES_PERTURBATION, {1, 2, 3}));
    EXPECT_EQ("waves 1 2 3\n", text_of(WAVES_PERTURBATION, {1, 2, 3}));
    // Noise(1, 2, 3) = 0.961364 at the lattice point; 2 x its cube is 1.77703.
    EXPECT_EQ("dents 1 2 3 noise 1.77703\n", text_of(DENTS_PERTURBATION, {1, 2, 3}));

    const std::string ripples = text_of(RIPPLES_PERTURBATION, {1, 2, 3});
    EXPECT_EQ(0u, ripples.find("ripples 1 2 3 index ")) << ripples;
    size_t lines = 0;
    for (char c : ripples) lines += c == '\n';
    EXPECT_EQ(10u, lines);
}

}  // namespace
