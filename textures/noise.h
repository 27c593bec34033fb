#pragma once
// Lattice noise and its octave sums, the building blocks of every procedural texture. The tables
// they read are built once by Noise_Setup after the scene is parsed and only read afterwards; they
// depend on nothing but the program's own generator seeded with 0, so every run and every machine
// with IEEE doubles sees the same noise.

#include <array>
#include <cstddef>
#include <cstdint>

#include "trace/vector.h"

struct Render_Context;

constexpr int HASH_TABLE_SIZE = 4096;
// The hash gives a base index 0..255 and DNoise reads up to 11 entries beyond it.
constexpr int RTABLE_SIZE = 256 + 11;
constexpr int SINE_TABLE_SIZE = 1000;
constexpr int NUMBER_OF_WAVES = 10;
constexpr int CRC16_TABLE_SIZE = 256;

// Everything Noise_Setup builds. The arrays live on the heap for the whole run.
struct Noise_Tables {
    const uint16_t* Hash_Table = nullptr;  // a permutation of 0..4095
    const double* RTable = nullptr;        // each in [-1, 1]
    const double* Sine_Table = nullptr;    // one period of the sine in 1000 steps
    Vector Wave_Sources[NUMBER_OF_WAVES];  // unit vectors, the centres of ripples and waves
    double Wave_Frequencies[NUMBER_OF_WAVES] = {};  // in [0.01, 1.01], for waves
};

// Seeds the context's generator with 0 and builds every table, in the order hash table, RTable,
// sine table, wave sources and frequencies (drawing 4106 numbers and making ten DNoise calls).
// Calling it again rebuilds the same values in the same storage. "Cannot allocate memory for hash
// table" (RTable, sine table) on standard output when memory runs out.
void Noise_Setup(Render_Context& context);
// The tables; valid only once Noise_Setup has run.
const Noise_Tables& Noise_Data();

// The lookup table of the CRC-16/ARC checksum (reflected polynomial 0xA001), which also serves the
// anti-aliasing jitter.
const std::array<uint16_t, CRC16_TABLE_SIZE>& Crc16_Table();
// CRC-16/ARC of the bytes: initial value 0, no final xor.
uint16_t Crc16(const uint8_t* bytes, size_t count);

// In [0, 1]. At a lattice point it is 0.5 + 0.5 x RTable of that corner's hash; the lattice
// repeats every 4096 units. Counted in Noise_Calls.
double Noise(const Vector& point, Render_Context& context);
// The vector companion of Noise, neither offset nor clamped. Counted in DNoise_Calls.
Vector DNoise(const Vector& point, Render_Context& context);
// Noise(p) + Noise(2p)/2 + Noise(4p)/4 + Noise(8p)/8.
double Turbulence(const Vector& point, Render_Context& context);
// DNoise(p) + DNoise(2p)/2 + ... + DNoise(64p)/64.
Vector DTurbulence(const Vector& point, Render_Context& context);

// sin(2 pi v) as a step function of 1000 steps per unit, odd in v: Cycle_Sine(0.25) = 1.
double Cycle_Sine(double value);
// A triangle wave running 0 -> 1 -> 0 over each unit: (0) = 0, (0.25) = 0.5, (0.5) = 1.
double Cycle_Triangle(double value);
