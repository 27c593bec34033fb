// The generator, the noise tables and the noise functions, checked against small independent
// computations written out here: the generator and the shuffle, a bit-by-bit CRC, and a direct
// eight-corner evaluation of the lattice formula.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "base/random.h"
#include "tests/textures/noise_fixture.h"
#include "textures/noise.h"

namespace {

// The generator written again: seed = seed x 1103515245 + 12345 (mod 2^32), bits 16..30 out.
struct Test_Generator {
    uint32_t seed = 0;
    int Next() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    }
};

std::vector<uint16_t> Shuffled_Hash_Table() {
    Test_Generator generator;
    std::vector<uint16_t> table(4096);
    std::iota(table.begin(), table.end(), 0);
    for (int i = 4095; i >= 0; --i) std::swap(table[i], table[generator.Next() % 4096]);
    return table;
}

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

const double rtable_step = From_Bits(0x3FBF9A6B50B0F27D);
const double sine_period = From_Bits(0x401921FB54442EEB);

double Expected_RTable(int i) {
    double d = i * rtable_step;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    uint8_t bytes[24];
    for (int k = 0; k < 24; ++k) bytes[k] = static_cast<uint8_t>(bits >> (8 * (k % 8)));
    return Bitwise_Crc16_Arc(bytes, 24) * (2.0 / 65535) - 1;
}

unsigned Corner_Hash(const uint16_t* hash, int64_t i, int64_t j, int64_t k) {
    unsigned h = hash[i & 0xFFF];
    h = hash[(j & 0xFFF) ^ h];
    return hash[(k & 0xFFF) ^ h] & 0xFF;
}

// The lattice corner at or below a whole-number point, as the lattice sees it.
unsigned Hash_Of_Lattice_Point(const Noise_Tables& t, int x, int y, int z) {
    return Corner_Hash(t.Hash_Table.data(), x + 10000, y + 10000, z + 10000);
}

// The eight-corner sum written straight from its definition; base 0 is Noise (before the 0.5
// and the clamp), 4 and 8 the y and z components of DNoise.
double Reference_Sum(const Noise_Tables& t, const Vector& p, int base) {
    double offset[3] = {p.x + 10000, p.y + 10000, p.z + 10000};
    int64_t lower[3];
    double ease[3];
    for (int a = 0; a < 3; ++a) {
        lower[a] = static_cast<int32_t>(offset[a]);
        double f = offset[a] - lower[a];
        ease[a] = f * f * (3 - 2 * f);
    }
    double sum = 0;
    for (int cx = 0; cx < 2; ++cx)
        for (int cy = 0; cy < 2; ++cy)
            for (int cz = 0; cz < 2; ++cz) {
                int64_t corner[3] = {lower[0] + cx, lower[1] + cy, lower[2] + cz};
                double weight = (cx ? ease[0] : 1 - ease[0]) * (cy ? ease[1] : 1 - ease[1]) *
                                (cz ? ease[2] : 1 - ease[2]);
                const double* r =
                    t.RTable.data() +
                    Corner_Hash(t.Hash_Table.data(), corner[0], corner[1], corner[2]) + base;
                sum += weight * (0.5 * r[0] + (offset[0] - corner[0]) * r[1] +
                                 (offset[1] - corner[1]) * r[2] + (offset[2] - corner[2]) * r[3]);
            }
    return sum;
}

Vector Times(const Vector& p, double k) {
    return {p.x * k, p.y * k, p.z * k};
}

}  // namespace

TEST(Random_Generator_Test, FollowsTheLinearCongruenceFromSeedZero) {
    Random_Generator generator;
    Seed_Random(generator, 0);
    Test_Generator expected;
    EXPECT_EQ(Random_Number(generator), 0);  // the first value after seeding with 0
    expected.Next();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random_Number(generator), expected.Next());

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

TEST_F(Noise_Fixture, HashTableIsTheShuffledPermutation) {
    std::vector<uint16_t> actual(tables.Hash_Table.data(),
                                 tables.Hash_Table.data() + HASH_TABLE_SIZE);
    EXPECT_EQ(actual, Shuffled_Hash_Table());

    std::sort(actual.begin(), actual.end());
    for (int i = 0; i < HASH_TABLE_SIZE; ++i) ASSERT_EQ(actual[i], i);
}

TEST_F(Noise_Fixture, RTableHoldsSpreadChecksumsOfTheSteps) {
    EXPECT_EQ(tables.RTable[0], -1.0);  // 24 zero bytes have the checksum 0
    for (int i = 0; i < RTABLE_SIZE; ++i) {
        EXPECT_EQ(tables.RTable[i], Expected_RTable(i)) << i;
        EXPECT_GE(tables.RTable[i], -1.0);
        EXPECT_LE(tables.RTable[i], 1.0 + 1e-15);
    }
}

TEST_F(Noise_Fixture, SineTableIsOnePeriodInThousandths) {
    for (int i = 0; i < SINE_TABLE_SIZE; i += 37)
        EXPECT_EQ(tables.Sine_Table[i], std::sin(i / 1000.0 * sine_period)) << i;
    EXPECT_EQ(tables.Sine_Table[0], 0.0);
    EXPECT_EQ(tables.Sine_Table[250], 1.0);
}

TEST_F(Noise_Fixture, WavesComeFromLatticeNoiseAndTheGeneratorAfterTheShuffle) {
    Test_Generator generator;
    for (int i = 0; i < 4096; ++i) generator.Next();
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        // The source points (i, 0, 0) are lattice points: DNoise there is half the corner's
        // entries 0, 4 and 8.
        unsigned h = Hash_Of_Lattice_Point(tables, i, 0, 0);
        Vector v{0.5 * tables.RTable[h], 0.5 * tables.RTable[h + 4], 0.5 * tables.RTable[h + 8]};
        double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].x, v.x / length) << i;
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].y, v.y / length) << i;
        EXPECT_DOUBLE_EQ(tables.Wave_Sources[i].z, v.z / length) << i;
        EXPECT_EQ(tables.Wave_Frequencies[i], generator.Next() / 32767.0 + 0.01) << i;
    }
    // The generator goes on from where the set-up left it.
    EXPECT_EQ(context.Random.seed, generator.seed);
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
    Test_Generator generator;
    for (int i = 0; i < 4106; ++i) generator.Next();
    EXPECT_EQ(other.Random.seed, generator.seed);
}

TEST_F(Noise_Fixture, AtLatticePointsNoiseIsTheCornerEntry) {
    const int points[][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 7, 4097}, {4095, 0, -1}, {-9999, 300, 12}};
    for (const auto& p : points) {
        unsigned h = Hash_Of_Lattice_Point(tables, p[0], p[1], p[2]);
        Vector point{double(p[0]), double(p[1]), double(p[2])};
        double expected = std::clamp(0.5 + 0.5 * tables.RTable[h], 0.0, 1.0);
        EXPECT_EQ(Noise(point, context), expected) << p[0] << " " << p[1] << " " << p[2];
        Vector d = DNoise(point, context);
        EXPECT_EQ(d.x, 0.5 * tables.RTable[h]);
        EXPECT_EQ(d.y, 0.5 * tables.RTable[h + 4]);
        EXPECT_EQ(d.z, 0.5 * tables.RTable[h + 8]);
    }
}

TEST_F(Noise_Fixture, BetweenLatticePointsTheCornersBlend) {
    // The last point lies below -10000, where the offset coordinates are negative and the
    // fractions come out negative too.
    const Vector points[] = {{0.3, 0.7, 0.1},
                             {-3.2, 12.9, 100.45},
                             {1234.5678, -0.001, 0.999},
                             {-10000.25, -10003.5, -20000.75}};
    for (const Vector& p : points) {
        double expected = std::clamp(Reference_Sum(tables, p, 0) + 0.5, 0.0, 1.0);
        EXPECT_NEAR(Noise(p, context), expected, 1e-12) << p.x;
        Vector d = DNoise(p, context);
        EXPECT_NEAR(d.x, Reference_Sum(tables, p, 0), 1e-12) << p.x;
        EXPECT_NEAR(d.y, Reference_Sum(tables, p, 4), 1e-12) << p.x;
        EXPECT_NEAR(d.z, Reference_Sum(tables, p, 8), 1e-12) << p.x;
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

TEST_F(Noise_Fixture, TurbulenceSumsOctaves) {
    const Vector p{0.37, -1.2, 5.5};
    double expected = Noise(p, context) + 0.5 * Noise(Times(p, 2), context) +
                      0.25 * Noise(Times(p, 4), context) + 0.125 * Noise(Times(p, 8), context);
    EXPECT_DOUBLE_EQ(Turbulence(p, context), expected);

    Vector sum;
    for (int k = 0; k < 7; ++k) {
        double weight = 1.0 / (1 << k);
        Vector d = DNoise(Times(p, 1 << k), context);
        sum = {sum.x + weight * d.x, sum.y + weight * d.y, sum.z + weight * d.z};
    }
    Vector d = DTurbulence(p, context);
    EXPECT_DOUBLE_EQ(d.x, sum.x);
    EXPECT_DOUBLE_EQ(d.y, sum.y);
    EXPECT_DOUBLE_EQ(d.z, sum.z);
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
