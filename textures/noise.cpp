#include "textures/noise.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "base/fatal_error.h"
#include "base/random.h"
#include "textures/texture_context.h"

namespace {

// The RTable step: the double one unit in the last place above the double nearest to 0.12345
// (bit pattern 0x3FBF9A6B50B0F27D).
constexpr double RTABLE_STEP = 0x1.F9A6B50B0F27Dp-4;
// One unit in the last place above the double nearest to 6.28318530718 (0x401921FB54442EEB).
constexpr double SINE_PERIOD = 0x1.921FB54442EEBp+2;
// Moves every usual coordinate to positive values before it is cut to the lattice.
constexpr double LATTICE_OFFSET = 10000;
constexpr uint32_t LATTICE_MASK = HASH_TABLE_SIZE - 1;

constexpr std::array<uint16_t, CRC16_TABLE_SIZE> Make_Crc16_Table() {
    std::array<uint16_t, CRC16_TABLE_SIZE> table{};
    for (unsigned byte = 0; byte < CRC16_TABLE_SIZE; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[byte] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, CRC16_TABLE_SIZE> crc16_table = Make_Crc16_Table();

// Truncation toward zero to 32 bits. An offset coordinate beyond that range (or not a number) is
// outside what the noise supports; it gets the value the x86 conversion instructions produce
// rather than undefined behaviour.
int32_t Truncate_To_Int32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

// One coordinate of the point cut to the lattice: the planes below and above it and their weights
// along the cubic ease curve s = f^2 (3 - 2f).
struct Lattice_Axis {
    double Offset;     // the coordinate plus 10000
    int64_t Plane[2];  // lower plane (truncated toward zero) and the one above it
    double Weight[2];  // 1 - s for the lower plane, s for the upper
};

inline Lattice_Axis Set_Up_Axis(double coordinate) {
    Lattice_Axis axis;
    axis.Offset = coordinate + LATTICE_OFFSET;
    int32_t lower = Truncate_To_Int32(axis.Offset);
    axis.Plane[0] = lower;
    axis.Plane[1] = static_cast<int64_t>(lower) + 1;
    double fraction = axis.Offset - lower;
    double ease = fraction * fraction * (3 - 2 * fraction);
    axis.Weight[0] = 1 - ease;
    axis.Weight[1] = ease;
    return axis;
}

inline unsigned Masked(int64_t plane) {
    return static_cast<uint32_t>(plane) & LATTICE_MASK;
}

// The eight corners of the lattice cell holding the point: their RTable base index (0..255), the
// weight of each and the offsets of the point from it. Corner c takes the upper plane in x when bit
// 0 is set, in y for bit 1, in z for bit 2.
struct Lattice_Cell {
    unsigned Hash[8];
    double Weight[8];
    double Dx[8], Dy[8], Dz[8];
};

inline void Set_Up_Cell(Lattice_Cell& cell, const Vector& point, const Noise_Tables& tables) {
    const uint16_t* hash = tables.Hash_Table.data();
    Lattice_Axis x = Set_Up_Axis(point.x), y = Set_Up_Axis(point.y), z = Set_Up_Axis(point.z);
    for (int corner = 0; corner < 8; ++corner) {
        int ux = corner & 1, uy = (corner >> 1) & 1, uz = (corner >> 2) & 1;
        unsigned h = hash[Masked(x.Plane[ux])];
        h = hash[Masked(y.Plane[uy]) ^ h];
        cell.Hash[corner] = hash[Masked(z.Plane[uz]) ^ h] & 0xFF;
        cell.Weight[corner] = x.Weight[ux] * y.Weight[uy] * z.Weight[uz];
        cell.Dx[corner] = x.Offset - static_cast<double>(x.Plane[ux]);
        cell.Dy[corner] = y.Offset - static_cast<double>(y.Plane[uy]);
        cell.Dz[corner] = z.Offset - static_cast<double>(z.Plane[uz]);
    }
}

// The weighted sum over the corners of 0.5 r0 + dx r1 + dy r2 + dz r3, with the four RTable
// entries starting at the corner's hash plus base.
inline double Cell_Sum(const Lattice_Cell& cell, int base, const Noise_Tables& tables) {
    const double* rtable = tables.RTable.data();
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const double* r = rtable + cell.Hash[corner] + base;
        sum += cell.Weight[corner] * (0.5 * r[0] + cell.Dx[corner] * r[1] + cell.Dy[corner] * r[2] +
                                      cell.Dz[corner] * r[3]);
    }
    return sum;
}

// A table index from a fraction in [0, 1); anything else (only a not-a-number or an infinite
// argument gets here) reads entry 0 instead of outside the table.
inline int Sine_Index(double fraction) {
    double scaled = fraction * SINE_TABLE_SIZE;
    if (!(scaled >= 0 && scaled < SINE_TABLE_SIZE)) return 0;
    return static_cast<int>(scaled);
}

// The uncounted DNoise, for the set-up and the counted one alike.
Vector DNoise_Value(const Vector& point, const Noise_Tables& tables) {
    Lattice_Cell cell;
    Set_Up_Cell(cell, point, tables);
    return {Cell_Sum(cell, 0, tables), Cell_Sum(cell, 4, tables), Cell_Sum(cell, 8, tables)};
}

// Every table, in the order hash table, RTable, sine table, wave sources and frequencies.
void Build_Tables(Noise_Tables& tables) {
    Random_Generator random;
    Seed_Random(random, 0);

    // A permutation of 0..4095; each partner is drawn from the whole table, not only from the part
    // not yet visited.
    auto& hash = tables.Hash_Table;
    for (int i = 0; i < HASH_TABLE_SIZE; ++i) hash[i] = static_cast<uint16_t>(i);
    for (int i = HASH_TABLE_SIZE - 1; i >= 0; --i) {
        int j = Random_Number(random) % HASH_TABLE_SIZE;
        std::swap(hash[i], hash[j]);
    }

    // Each entry is the checksum of the 24 little-endian bytes of (d, d, d), d = i x step, spread
    // over [-1, 1]. Entry 0 is -1, the checksum of zero bytes being 0.
    constexpr double checksum_scale = 2.0 / 65535;
    for (int i = 0; i < RTABLE_SIZE; ++i) {
        double d = i * RTABLE_STEP;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        uint8_t bytes[24];
        for (int copy = 0; copy < 3; ++copy)
            for (int b = 0; b < 8; ++b) bytes[copy * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
        tables.RTable[i] = Crc16(bytes, sizeof bytes) * checksum_scale - 1;
    }

    for (int i = 0; i < SINE_TABLE_SIZE; ++i)
        tables.Sine_Table[i] = std::sin(i / 1000.0 * SINE_PERIOD);

    // The sources sit at the lattice points (i, 0, 0), so each is the direction of that corner's
    // three RTable entries.
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        tables.Wave_Sources[i] = Normalise(DNoise_Value(Vector{static_cast<double>(i), 0, 0}, tables));
        tables.Wave_Frequencies[i] = Random_Number(random) / 32767.0 + 0.01;
    }
    tables.Random_After_Setup = random;
}

}  // namespace

const std::array<uint16_t, CRC16_TABLE_SIZE>& Crc16_Table() {
    return crc16_table;
}

uint16_t Crc16(const uint8_t* bytes, size_t count) {
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ crc16_table[(crc ^ bytes[i]) & 0xFF];
    return static_cast<uint16_t>(crc);
}

const Noise_Tables& Noise_Setup() {
    // Built on first use, once per process; a failed allocation is reported each time it is
    // tried, since nothing is kept.
    static const Noise_Tables* tables = [] {
        auto* built = new (std::nothrow) Noise_Tables;
        if (built == nullptr) {
            throw Fatal("Cannot allocate memory for hash table\n", Message_Stream::Output);
        }
        Build_Tables(*built);
        return built;
    }();
    return *tables;
}

void Count_Noise_Setup(Statistics& stats) {
    stats.DNoise_Calls += NUMBER_OF_WAVES;
}

double Noise(const Vector& point, Texture_Context& context) {
    ++context.Stats.Noise_Calls;
    Lattice_Cell cell;
    Set_Up_Cell(cell, point, context.Noise);
    double value = Cell_Sum(cell, 0, context.Noise) + 0.5;
    if (value < 0) return 0;
    if (value > 1) return 1;
    return value;
}

Vector DNoise(const Vector& point, Texture_Context& context) {
    ++context.Stats.DNoise_Calls;
    return DNoise_Value(point, context.Noise);
}

double Turbulence(const Vector& point, Texture_Context& context) {
    double sum = 0, scale = 1;
    do {
        Vector octave{point.x / scale, point.y / scale, point.z / scale};
        sum += scale * std::fabs(Noise(octave, context));
        scale *= 0.5;
    } while (scale > 0.1);
    return sum;
}

Vector DTurbulence(const Vector& point, Texture_Context& context) {
    Vector result;
    double scale = 1;
    do {
        Vector octave{point.x / scale, point.y / scale, point.z / scale};
        result = Vector_Add(result, Vector_Scale(DNoise(octave, context), scale));
        scale *= 0.5;
    } while (scale > 0.01);
    return result;
}

double Cycle_Sine(double value, const Noise_Tables& tables) {
    const double* sine = tables.Sine_Table.data();
    if (value >= 0) return sine[Sine_Index(value - std::floor(value))];
    return -sine[Sine_Index(-value - std::floor(-value))];
}

double Cycle_Triangle(double value) {
    // At negative whole numbers the phase is 1 rather than 0; both give 0.
    double phase = value >= 0 ? value - std::floor(value) : value + 1 + std::floor(-value);
    return phase < 0.5 ? 2 * phase : 2 * (1 - phase);
}
