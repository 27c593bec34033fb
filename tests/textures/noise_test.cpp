// The generator, the noise tables and the noise functions at hand-worked points. The expected
// numbers come from the independent evaluation of the written definitions in tests/oracle/ (the
// generator and the shuffle, the CRC-16/ARC of the table steps, the eight-corner lattice sum with
// its ease curve, the octave sums), in IEEE 754 doubles like ours, with repr's shortest round-trip
// digits; tests/oracle/check_constants.py works them out again and says whether they still agree
// (a ctest test runs it). Sums of several terms may be evaluated in another order, so they are
// compared within 1e-12.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/random.h"
#include "tests/textures/noise_fixture.h"
#include "textures/noise.h"

namespace {

// The checksum from its definition, bit by bit: an independent check of the lookup table.
uint16_t Bitwise_Crc16_Arc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

double From_Bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const double sine_period = From_Bits(0x401921FB54442EEB);

// The generator's seed after the set-up's 4096 draws for the shuffle and 10 for the wave
// frequencies.
constexpr uint32_t SEED_AFTER_SETUP = 4005504854u;

void Expect_Vector_Near(const Vector& v, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

// seed = seed x 1103515245 + 12345 (mod 2^32), bits 16..30 out: 12345 gives 0 first.
TEST(Random_Generator_Test, FollowsTheLinearCongruenceFromSeedZero) {
    Random_Generator generator;
    Seed_Random(generator, 0);
    const int first[] = {0, 21468, 9988, 22117, 3498, 16927, 16045, 19741, 12122, 8410};
    for (int expected : first) EXPECT_EQ(Random_Number(generator), expected);
    for (int i = 10; i < 100; ++i) Random_Number(generator);
    EXPECT_EQ(Random_Number(generator), 5354);  // the 101st
    EXPECT_EQ(generator.seed, 2498411925u);

    Seed_Random(generator, 0xFFFF);
    EXPECT_EQ(generator.seed, 0xFFFFu);  // zero-extended
}

TEST(Crc16_Test, GivesTheStandardCheckValue) {
    const char* text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    EXPECT_EQ(Crc16(bytes, 9), 0xBB3D);

    // The table on its own, driven as the anti-aliasing jitter and the RTable use it.
    const auto& table = Crc16_Table();
    unsigned h = 0;
    for (int i = 0; i < 9; ++i) h = (h >> 8) ^ table[(h ^ bytes[i]) & 0xFF];
    EXPECT_EQ(h, 0xBB3Du);

    for (unsigned byte = 0; byte < 256; ++byte) {
        uint8_t single = static_cast<uint8_t>(byte);
        EXPECT_EQ(table[byte], Bitwise_Crc16_Arc(&single, 1)) << byte;
    }
}

// Entries at both ends and the middle, and the sum of i x entry i over the whole table, which any
// misplaced entry changes.
TEST_F(Noise_Fixture, HashTableIsTheShuffledPermutation) {
    const struct {
        int Index;
        uint16_t Entry;
    } entries[] = {{0, 810},     {1, 3490},    {2, 3213},   {3, 3661},
                   {2047, 1721}, {4093, 1796}, {4094, 988}, {4095, 1271}};
    for (const auto& e : entries) EXPECT_EQ(tables.Hash_Table[e.Index], e.Entry) << e.Index;
    uint64_t weighted = 0;
    for (int i = 0; i < HASH_TABLE_SIZE; ++i) weighted += uint64_t(i) * tables.Hash_Table[i];
    EXPECT_EQ(weighted, 17605351816u);

    std::vector<uint16_t> actual(tables.Hash_Table.data(),
                                 tables.Hash_Table.data() + HASH_TABLE_SIZE);
    std::sort(actual.begin(), actual.end());
    for (int i = 0; i < HASH_TABLE_SIZE; ++i) ASSERT_EQ(actual[i], i);
}

// Entry i is the checksum h of the 24 bytes of (d, d, d), d = i x step, spread as h x 2 / 65535
// - 1; the sum runs over all 267 entries in order.
TEST_F(Noise_Fixture, RTableHoldsSpreadChecksumsOfTheSteps) {
    EXPECT_EQ(tables.RTable[0], -1.0);  // 24 zero bytes have the checksum 0
    const struct {
        int Index;
        double Entry;
    } entries[] = {{1, 0.3442282749675747},   {2, 0.22029449912260635},
                   {3, 0.9227283131151294},   {128, -0.9512626840619516},
                   {255, 0.3588769359884032}, {266, 0.6740062561989777}};
    for (const auto& e : entries) EXPECT_DOUBLE_EQ(tables.RTable[e.Index], e.Entry) << e.Index;
    double sum = 0;
    for (int i = 0; i < RTABLE_SIZE; ++i) {
        sum += tables.RTable[i];
        EXPECT_GE(tables.RTable[i], -1.0);
        EXPECT_LE(tables.RTable[i], 1.0);
    }
    EXPECT_NEAR(sum, -4.9917601281757795, 1e-12);
}

TEST_F(Noise_Fixture, SineTableIsOnePeriodInThousandths) {
    for (int i = 0; i < SINE_TABLE_SIZE; i += 37)
        EXPECT_EQ(tables.Sine_Table[i], std::sin(i / 1000.0 * sine_period)) << i;
    EXPECT_EQ(tables.Sine_Table[0], 0.0);
    EXPECT_EQ(tables.Sine_Table[250], 1.0);
}

// Source i is DNoise((i, 0, 0)) made unit, frequency i the generator's draw after the shuffle
// / 32767 + 0.01.
TEST_F(Noise_Fixture, WavesComeFromLatticeNoiseAndTheGeneratorAfterTheShuffle) {
    const double waves[NUMBER_OF_WAVES][4] = {
        {0.90369864795213, 0.4123180398962105, 0.11542351435318136, 0.7037162388988922},
        {-0.15756064841225534, -0.6521026779969843, 0.741577197209482, 0.499089632862331},
        {0.8980979841098221, 0.13046168929637464, 0.4199997125758657, 0.6649577318643758},
        {-0.4931782356768985, 0.4714848989679619, 0.7310794880857979, 0.4200161748100223},
        {0.43964908133441105, 0.7722413027342087, 0.458641532826216, 1.007985778374584},
        {0.33346317860749036, 0.9009139389368719, -0.2777703784463692, 0.151361735892819},
        {0.3898978486453281, 0.03687822071410808, 0.9201193751132003, 1.0070091860713521},
        {-0.13910299400319745, 0.6161082576633822, -0.7752812211696719, 0.3724988555558947},
        {0.9202826568239663, -0.38157541721729926, 0.08648718127252063, 0.07360057374797814},
        {-0.4874490423557318, -0.857301818568839, 0.16561105936815151, 0.8752302621539964},
    };
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].x, waves[i][0]) << i;
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].y, waves[i][1]) << i;
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].z, waves[i][2]) << i;
        EXPECT_DOUBLE_EQ(tables.Wave_Frequencies[i], waves[i][3]) << i;
    }
    // The generator goes on from where the set-up left it.
    EXPECT_EQ(context.Random.seed, SEED_AFTER_SETUP);
}

TEST_F(Noise_Fixture, SetUpCountsItsTenDNoiseCallsAndNoiseCountsEveryCall) {
    EXPECT_EQ(context.Stats.DNoise_Calls, 10u);
    EXPECT_EQ(context.Stats.Noise_Calls, 0u);
    Noise({0.5, 0.5, 0.5}, context);
    Noise({0.5, 0.5, 0.5}, context);
    DNoise({0.5, 0.5, 0.5}, context);
    EXPECT_EQ(context.Stats.Noise_Calls, 2u);
    EXPECT_EQ(context.Stats.DNoise_Calls, 11u);
    Turbulence({0.5, 0.5, 0.5}, context);
    DTurbulence({0.5, 0.5, 0.5}, context);
    EXPECT_EQ(context.Stats.Noise_Calls, 6u);    // four octaves
    EXPECT_EQ(context.Stats.DNoise_Calls, 18u);  // seven octaves
}

TEST_F(Noise_Fixture, ASecondSetUpBuildsTheSameTables) {
    std::vector<uint16_t> hash(tables.Hash_Table.data(),
                               tables.Hash_Table.data() + HASH_TABLE_SIZE);
    std::vector<double> rtable(tables.RTable.data(), tables.RTable.data() + RTABLE_SIZE);
    std::vector<double> sine(tables.Sine_Table.data(), tables.Sine_Table.data() + SINE_TABLE_SIZE);
    Noise_Tables first = tables;
    Vector point{1.3, -2.7, 40.1};
    double noise = Noise(point, context);
    Vector dnoise = DNoise(point, context);
    double turbulence = Turbulence(point, context);

    // A second set-up hands out the same tables, and a new renderer's generator starts where
    // the set-up left it, however far another renderer's generator has gone on.
    const Noise_Tables& again = Noise_Setup();
    EXPECT_EQ(&again, &tables);
    Random_Number(context.Random);
    Frame other_frame;
    Render_Context other(other_frame, again, Render_Settings{});

    EXPECT_EQ(
        std::vector<uint16_t>(tables.Hash_Table.data(), tables.Hash_Table.data() + HASH_TABLE_SIZE),
        hash);
    EXPECT_EQ(std::vector<double>(tables.RTable.data(), tables.RTable.data() + RTABLE_SIZE),
              rtable);
    EXPECT_EQ(
        std::vector<double>(tables.Sine_Table.data(), tables.Sine_Table.data() + SINE_TABLE_SIZE),
        sine);
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        EXPECT_EQ(tables.Wave_Sources[i].x, first.Wave_Sources[i].x);
        EXPECT_EQ(tables.Wave_Sources[i].y, first.Wave_Sources[i].y);
        EXPECT_EQ(tables.Wave_Sources[i].z, first.Wave_Sources[i].z);
        EXPECT_EQ(tables.Wave_Frequencies[i], first.Wave_Frequencies[i]);
    }
    EXPECT_EQ(Noise(point, other), noise);
    EXPECT_EQ(DNoise(point, other).z, dnoise.z);
    EXPECT_EQ(Turbulence(point, other), turbulence);
    EXPECT_EQ(other.Random.seed, SEED_AFTER_SETUP);
}

// At a lattice point only the corner itself weighs: Noise is 0.5 + 0.5 x RTable[h] and DNoise
// 0.5 x (RTable[h], RTable[h + 4], RTable[h + 8]) for its hash h.
TEST_F(Noise_Fixture, AtLatticePointsNoiseIsTheCornerEntry) {
    const struct {
        Vector Point;
        double Noise;
        Vector DNoise;
    } cases[] = {
        {{0, 0, 0},
         0.9751888303959716,
         {0.4751888303959716, 0.21680781261921112, 0.060692759594110024}},
        {{1, 2, 3},
         0.9613641565575647,
         {0.4613641565575647, -0.19129472800793468, 0.04335851071946284}},
        {{-5, 7, 4097},
         0.8332188906691081,
         {0.33321889066910815, -0.03109025711451896, -0.11196307316700999}},
        {{4095, 0, -1},
         0.5923552300297551,
         {0.0923552300297551, -0.06981765468833445, -0.2564354924849317}},
        {{-9999, 300, 12},
         0.44644846265354393,
         {-0.05355153734645607, -0.08356603341725793, 0.08675516899366753}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Noise);
        EXPECT_DOUBLE_EQ(Noise(c.Point, context), c.Noise);
        const Vector d = DNoise(c.Point, context);
        EXPECT_DOUBLE_EQ(d.x, c.DNoise.x);
        EXPECT_DOUBLE_EQ(d.y, c.DNoise.y);
        EXPECT_DOUBLE_EQ(d.z, c.DNoise.z);
    }
}

// Between lattice points the eight corners blend with the ease curve. The last point lies below
// -10000, where the offset coordinates are negative and the fractions come out negative too; its
// sum, -1.307 + 0.5, is clamped to 0.
TEST_F(Noise_Fixture, BetweenLatticePointsTheCornersBlend) {
    const struct {
        Vector Point;
        double Noise;
        Vector DNoise;
    } cases[] = {
        {{0.3, 0.7, 0.1},
         0.529724385824029,
         {0.02972438582402908, 0.07812159357645061, 0.15530405912290884}},
        {{-3.2, 12.9, 100.45},
         0.30535816308812114,
         {-0.19464183691187886, -0.1082254889164217, 0.3283071253945461}},
        {{1234.5678, -0.001, 0.999},
         0.7033492186540092,
         {0.2033492186540092, -0.20592326103806818, -0.022365479860586773}},
        {{-10000.25, -10003.5, -20000.75},
         0.0,
         {-1.3069126871018346, -2.045787466859312, 0.559419257124056}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Point.x);
        EXPECT_NEAR(Noise(c.Point, context), c.Noise, 1e-12);
        Expect_Vector_Near(DNoise(c.Point, context), c.DNoise.x, c.DNoise.y, c.DNoise.z, 1e-12);
    }
}

TEST_F(Noise_Fixture, LatticeRepeatsEvery4096Units) {
    // Fractions that stay exact after the offset, so the repeat is exact.
    const Vector p{0.25, 1.5, -2.125};
    const Vector shifts[] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, -4096}, {8192, -4096, 4096}};
    for (const Vector& s : shifts) {
        Vector q{p.x + s.x, p.y + s.y, p.z + s.z};
        EXPECT_EQ(Noise(q, context), Noise(p, context));
        EXPECT_EQ(DNoise(q, context).y, DNoise(p, context).y);
    }
}

// Noise(p) + Noise(2p) / 2 + Noise(4p) / 4 + Noise(8p) / 8, and the seven DNoise octaves with
// weights 1 to 1/64.
TEST_F(Noise_Fixture, TurbulenceSumsOctaves) {
    const Vector p{0.37, -1.2, 5.5};
    EXPECT_NEAR(Turbulence(p, context), 0.7819076559850483, 1e-12);
    Expect_Vector_Near(DTurbulence(p, context), -0.16125452864442025, -0.1321999383779921,
                       -0.12985993708429916, 1e-12);
}

TEST_F(Noise_Fixture, CycleSineIsAnOddStepFunction) {
    EXPECT_EQ(Cycle_Sine(0.25, tables), 1.0);
    EXPECT_EQ(Cycle_Sine(-0.25, tables), -1.0);
    EXPECT_EQ(Cycle_Sine(1.0, tables), 0.0);
    EXPECT_EQ(Cycle_Sine(3.0104, tables), tables.Sine_Table[10]);  // 1000 steps per unit
    EXPECT_EQ(Cycle_Sine(-2.0109, tables), -tables.Sine_Table[10]);
}

TEST(Cycle_Triangle_Test, RunsUpAndDownOverEachUnit) {
    const struct {
        double v, expected;
    } cases[] = {{0, 0},       {0.25, 0.5},   {0.5, 1},  {0.75, 0.5},   {-1, 0},
                 {-0.25, 0.5}, {2.125, 0.25}, {-3.5, 1}, {-0.875, 0.25}};
    for (const auto& c : cases) EXPECT_EQ(Cycle_Triangle(c.v), c.expected) << c.v;
}
