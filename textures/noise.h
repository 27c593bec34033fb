#pragma once
// Lattice noise and its octave sums, the building blocks of every procedural texture. The tables
// they read are built once by Noise_Setup after the scene is parsed and only read afterwards; they
// depend on nothing but the program's own generator seeded with 0, so every run and every machine
// with IEEE doubles sees the same noise.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/random.h"
#include "base/vector.h"

struct Texture_Context;
struct Statistics;

constexpr int HASH_TABLE_SIZE = 4096;
// The hash gives a base index 0..255 and DNoise reads up to 11 entries beyond it.
constexpr int RTABLE_SIZE = 256 + 11;
constexpr int SINE_TABLE_SIZE = 1000;
constexpr int NUMBER_OF_WAVES = 10;
constexpr int CRC16_TABLE_SIZE = 256;

// Everything Noise_Setup builds: immutable once built, shared by every renderer.
struct Noise_Tables {
    std::array<uint16_t, HASH_TABLE_SIZE> Hash_Table;  // a permutation of 0..4095
    std::array<double, RTABLE_SIZE> RTable;            // each in [-1, 1]
    std::array<double, SINE_TABLE_SIZE> Sine_Table;    // one period of the sine in 1000 steps
    Vector Wave_Sources[NUMBER_OF_WAVES];  // unit vectors, the centres of ripples and waves
    double Wave_Frequencies[NUMBER_OF_WAVES] = {};  // in [0.01, 1.01], for waves
    // The program's generator, seeded with 0, after the 4106 numbers the set-up drew: a render's
    // generator starts from here.
    Random_Generator Random_After_Setup;
};

// The tables, built on the first call from the generator seeded with 0, in the order hash table,
// RTable, sine table, wave sources and frequencies (drawing 4106 numbers and making ten DNoise
// calls). Every call returns the same tables. "Cannot allocate memory for hash table" on standard
// output when memory runs out.
const Noise_Tables& Noise_Setup();
// Adds the set-up's ten DNoise calls to a render's counters, as the render that built the tables
// would have counted them.
void Count_Noise_Setup(Statistics& stats);

// The lookup table of the CRC-16/ARC checksum (reflected polynomial 0xA001), which also serves the
// anti-aliasing jitter.
const std::array<uint16_t, CRC16_TABLE_SIZE>& Crc16_Table();
// CRC-16/ARC of the bytes: initial value 0, no final xor.
uint16_t Crc16(const uint8_t* bytes, size_t count);

// In [0, 1]. At a lattice point it is 0.5 + 0.5 x RTable of that corner's hash; the lattice
// repeats every 4096 units. Counted in Noise_Calls.
double Noise(const Vector& point, Texture_Context& context);
// The vector companion of Noise, neither offset nor clamped. Counted in DNoise_Calls.
Vector DNoise(const Vector& point, Texture_Context& context);
// Noise(p) + Noise(2p)/2 + Noise(4p)/4 + Noise(8p)/8.
double Turbulence(const Vector& point, Texture_Context& context);
// DNoise(p) + DNoise(2p)/2 + ... + DNoise(64p)/64.
Vector DTurbulence(const Vector& point, Texture_Context& context);

// sin(2 pi v) as a step function of 1000 steps per unit, odd in v: Cycle_Sine(0.25) = 1.
double Cycle_Sine(double value, const Noise_Tables& tables);
// A triangle wave running 0 -> 1 -> 0 over each unit: (0) = 0, (0.25) = 0.5, (0.5) = 1.
double Cycle_Triangle(double value);
