#include "textures/noise.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "driver/fatal_error.h"
#include "textures/random.h"
#include "trace/render_context.h"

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

// The tables are filled in this storage, which is allocated on the first set-up and kept for the
// whole run; the const view handed out is `tables`.
uint16_t* hash_storage = nullptr;
double* rtable_storage = nullptr;
double* sine_storage = nullptr;
Noise_Tables tables;

template <class T>
T* Allocate_Table(T*& storage, int count, const char* message) {
    if (storage == nullptr) {
        storage = new (std::nothrow) T[count];
        if (storage == nullptr) throw Fatal(message, Message_Stream::Output);
    }
    return storage;
}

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

inline void Set_Up_Cell(Lattice_Cell& cell, const Vector& point) {
    const uint16_t* hash = tables.Hash_Table;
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
inline double Cell_Sum(const Lattice_Cell& cell, int base) {
    const double* rtable = tables.RTable;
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

}  // namespace

const std::array<uint16_t, CRC16_TABLE_SIZE>& Crc16_Table() {
    return crc16_table;
}

uint16_t Crc16(const uint8_t* bytes, size_t count) {
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ crc16_table[(crc ^ bytes[i]) & 0xFF];
    return static_cast<uint16_t>(crc);
}

const Noise_Tables& Noise_Data() {
    return tables;
}

void Noise_Setup(Render_Context& context) {
    Seed_Random(context.Random, 0);

    // A permutation of 0..4095; each partner is drawn from the whole table, not only from the part
    // not yet visited.
    uint16_t* hash =
        Allocate_Table(hash_storage, HASH_TABLE_SIZE, "Cannot allocate memory for hash table\n");
    for (int i = 0; i < HASH_TABLE_SIZE; ++i) hash[i] = static_cast<uint16_t>(i);
    for (int i = HASH_TABLE_SIZE - 1; i >= 0; --i) {
        int j = Random_Number(context.Random) % HASH_TABLE_SIZE;
        std::swap(hash[i], hash[j]);
    }
    tables.Hash_Table = hash;

    // Each entry is the checksum of the 24 little-endian bytes of (d, d, d), d = i x step, spread
    // over [-1, 1]. Entry 0 is -1, the checksum of zero bytes being 0.
    double* rtable =
        Allocate_Table(rtable_storage, RTABLE_SIZE, "Cannot allocate memory for RTable\n");
    constexpr double checksum_scale = 2.0 / 65535;
    for (int i = 0; i < RTABLE_SIZE; ++i) {
        double d = i * RTABLE_STEP;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        uint8_t bytes[24];
        for (int copy = 0; copy < 3; ++copy)
            for (int b = 0; b < 8; ++b) bytes[copy * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
        rtable[i] = Crc16(bytes, sizeof bytes) * checksum_scale - 1;
    }
    tables.RTable = rtable;

    double* sine =
        Allocate_Table(sine_storage, SINE_TABLE_SIZE, "Cannot allocate memory for sine table\n");
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) sine[i] = std::sin(i / 1000.0 * SINE_PERIOD);
    tables.Sine_Table = sine;

    // The sources sit at the lattice points (i, 0, 0), so each is the direction of that corner's
    // three RTable entries.
    for (int i = 0; i < NUMBER_OF_WAVES; ++i) {
        tables.Wave_Sources[i] = Normalise(DNoise(Vector{static_cast<double>(i), 0, 0}, context));
        tables.Wave_Frequencies[i] = Random_Number(context.Random) / 32767.0 + 0.01;
    }
}

double Noise(const Vector& point, Render_Context& context) {
    ++context.Stats.Noise_Calls;
    Lattice_Cell cell;
    Set_Up_Cell(cell, point);
    double value = Cell_Sum(cell, 0) + 0.5;
    if (value < 0) return 0;
    if (value > 1) return 1;
    return value;
}

Vector DNoise(const Vector& point, Render_Context& context) {
    ++context.Stats.DNoise_Calls;
    Lattice_Cell cell;
    Set_Up_Cell(cell, point);
    return {Cell_Sum(cell, 0), Cell_Sum(cell, 4), Cell_Sum(cell, 8)};
}

double Turbulence(const Vector& point, Render_Context& context) {
    double sum = 0, scale = 1;
    do {
        Vector octave{point.x / scale, point.y / scale, point.z / scale};
        sum += scale * std::fabs(Noise(octave, context));
        scale *= 0.5;
    } while (scale > 0.1);
    return sum;
}

Vector DTurbulence(const Vector& point, Render_Context& context) {
    Vector result;
    double scale = 1;
    do {
        Vector octave{point.x / scale, point.y / scale, point.z / scale};
        result = Vector_Add(result, Vector_Scale(DNoise(octave, context), scale));
        scale *= 0.5;
    } while (scale > 0.01);
    return result;
}

double Cycle_Sine(double value) {
    const double* sine = tables.Sine_Table;
    if (value >= 0) return sine[Sine_Index(value - std::floor(value))];
    return -sine[Sine_Index(-value - std::floor(-value))];
}

double Cycle_Triangle(double value) {
    // At negative whole numbers the phase is 1 rather than 0; both give 0.
    double phase = value >= 0 ? value - std::floor(value) : value + 1 + std::floor(-value);
    return phase < 0.5 ? 2 * phase : 2 * (1 - phase);
}
