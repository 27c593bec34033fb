// The normal perturbations against their formulas. Where noise is needed the points are lattice
// points, where the vector noise is 0.5 x (RTable[h], RTable[h + 4], RTable[h + 8]) and the noise
// 0.5 + 0.5 x RTable[h] for the corner's hash h, worked out here from the tables themselves.

#include <cmath>
#include <string>

#include "map_pictures.h"
#include "textures/perturb.h"
#include "textures/texture.h"

namespace {

// The hash of the lattice corner holding the whole-number point (x, y, z).
unsigned Corner_Hash(const Noise_Tables& t, int x, int y, int z) {
    auto masked = [](int c) { return static_cast<unsigned>(c + 10000) & 0xFFF; };
    return t.Hash_Table[masked(z) ^ t.Hash_Table[masked(y) ^ t.Hash_Table[masked(x)]]] & 0xFF;
}

Vector Lattice_DNoise(const Noise_Tables& t, int x, int y, int z) {
    const unsigned h = Corner_Hash(t, x, y, z);
    return {0.5 * t.RTable[h], 0.5 * t.RTable[h + 4], 0.5 * t.RTable[h + 8]};
}

double Lattice_Noise(const Noise_Tables& t, int x, int y, int z) {
    const double n = 0.5 + 0.5 * t.RTable[Corner_Hash(t, x, y, z)];
    return n < 0 ? 0 : (n > 1 ? 1 : n);
}

// sin(2 pi v) as the thousand-step table gives it.
double Table_Sine(const Noise_Tables& t, double v) {
    if (v >= 0) return t.Sine_Table[static_cast<int>((v - std::floor(v)) * 1000)];
    return -t.Sine_Table[static_cast<int>((-v - std::floor(-v)) * 1000)];
}

Vector Unit(const Vector& v) {
    return Vector_Scale(v, 1 / Vector_Length(v));
}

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

    // The ripple or wave sum of the formulas, skipping no source.
    Vector Expected_Waves(bool waves, const Vector& point, const Vector& normal) {
        Vector n = normal;
        for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
            const Vector d = Vector_Sub(point, tables.Wave_Sources[i]);
            double l2 = Dot(d, d);
            if (l2 == 0) l2 = 1;
            const double l = std::sqrt(l2);
            const double f = waves ? tables.Wave_Frequencies[i] : 1;
            const double a = l * layer.Frequency * f + layer.Phase;
            const double s = Table_Sine(tables, a) * layer.Bump_Amount / f;
            n = Vector_Add(n, Vector_Scale(d, s / l / 10));
        }
        return Unit(n);
    }
};

TEST_F(Perturb, BumpsAddTheVectorNoise) {
    const Vector d = Lattice_DNoise(tables, 1, 2, 3);
    EXPECT_VECTOR_NEAR(Unit(Vector_Add({0, 1, 0}, Vector_Scale(d, 0.4))),
                       Bent(BUMPS_PERTURBATION, 0.4, {1, 2, 3}), 1e-12);
}

TEST_F(Perturb, DentsWeighTheNoiseByItsCube) {
    const Vector d = Lattice_DNoise(tables, -4, 0, 7);
    const double n = Lattice_Noise(tables, -4, 0, 7);
    const double s = n * n * n * 2;
    EXPECT_VECTOR_NEAR(Unit(Vector_Add({0, 1, 0}, Vector_Scale(d, s))),
                       Bent(DENTS_PERTURBATION, 2, {-4, 0, 7}), 1e-12);
}

// Ten octaves at 1, 2, 4, ... 512 times the point, each of weight 1 / m, components made positive.
TEST_F(Perturb, WrinklesSumTenPositiveOctaves) {
    Vector w;
    for (int k = 0, m = 1; k < 10; ++k, m *= 2) {
        const Vector d = Lattice_DNoise(tables, m * 1, m * 2, m * 3);
        w = Vector_Add(
            w, Vector_Scale(Vector{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}, 1.0 / m));
    }
    const Vector expected = Unit(Vector_Add({0, 0, 1}, Vector_Scale(w, 0.3)));
    EXPECT_VECTOR_NEAR(expected, Bent(WRINKLES_PERTURBATION, 0.3, {1, 2, 3}, {0, 0, 1}), 1e-12);
    // every component leans towards +1
    const Vector flat = Bent(WRINKLES_PERTURBATION, 5, {1, 2, 3}, {0, 0, 1});
    EXPECT_GT(flat.x, 0);
    EXPECT_GT(flat.y, 0);
}

// With frequency 0 and phase 0.25 every source's sine is the table's quarter turn: each source
// pushes the normal a tenth of the amount along the unit direction from it.
TEST_F(Perturb, RipplesPushAwayFromEverySource) {
    layer.Frequency = 0;
    layer.Phase = 0.25;
    const Vector point{0.5, 0, 0};
    Vector expected{0, 1, 0};
    for (const Vector& source : tables.Wave_Sources)
        expected = Vector_Add(expected, Vector_Scale(Unit(Vector_Sub(point, source)),
                                                     tables.Sine_Table[250] * 0.6 / 10));
    EXPECT_VECTOR_NEAR(Unit(expected), Bent(RIPPLES_PERTURBATION, 0.6, point), 1e-12);
}

TEST_F(Perturb, WavesDivideByEachSourcesFrequency) {
    layer.Frequency = 0;
    layer.Phase = 0.25;
    const Vector point{0.5, 0, 0};
    Vector expected{0, 1, 0};
    for (int i = 0; i < NUMBER_OF_WAVES; ++i)
        expected = Vector_Add(
            expected, Vector_Scale(Unit(Vector_Sub(point, tables.Wave_Sources[i])),
                                   tables.Sine_Table[250] * 0.6 / tables.Wave_Frequencies[i] / 10));
    EXPECT_VECTOR_NEAR(Unit(expected), Bent(WAVES_PERTURBATION, 0.6, point), 1e-12);
}

TEST_F(Perturb, RipplesAndWavesFollowTheirFormulas) {
    layer.Frequency = 0.7;
    layer.Phase = 0.1;
    layer.Bump_Amount = 0.8;
    for (const Vector& point : {Vector{0.3, -0.2, 0.5}, Vector{4, 1, -2}}) {
        EXPECT_VECTOR_NEAR(Expected_Waves(false, point, {0, 1, 0}),
                           Bent(RIPPLES_PERTURBATION, 0.8, point), 1e-12);
        EXPECT_VECTOR_NEAR(Expected_Waves(true, point, {0, 1, 0}),
                           Bent(WAVES_PERTURBATION, 0.8, point), 1e-12);
    }
}

// At a source itself the distance counts as 1 and the offset is 0: that source adds nothing.
TEST_F(Perturb, PointAtASourceIgnoresIt) {
    layer.Frequency = 1.3;
    const Vector point = tables.Wave_Sources[0];
    Vector expected{0, 1, 0};
    for (int i = 1; i < NUMBER_OF_WAVES; ++i) {
        const Vector d = Vector_Sub(point, tables.Wave_Sources[i]);
        const double l = Vector_Length(d);
        expected =
            Vector_Add(expected, Vector_Scale(d, Table_Sine(tables, l * 1.3) * 0.5 / l / 10));
    }
    EXPECT_VECTOR_NEAR(Unit(expected), Bent(RIPPLES_PERTURBATION, 0.5, point), 1e-12);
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
    const Vector d = Lattice_DNoise(tables, 1, 2, 3);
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
    const double n = Lattice_Noise(context.Noise, 1, 2, 3);
    char dents[80];
    std::snprintf(dents, sizeof dents, "dents 1 2 3 noise %g\n", n * n * n * 2);
    EXPECT_EQ(dents, text_of(DENTS_PERTURBATION, {1, 2, 3}));

    const std::string ripples = text_of(RIPPLES_PERTURBATION, {1, 2, 3});
    EXPECT_EQ(0u, ripples.find("ripples 1 2 3 index ")) << ripples;
    size_t lines = 0;
    for (char c : ripples) lines += c == '\n';
    EXPECT_EQ(10u, lines);
}

}  // namespace
