#pragma once
// The program's own pseudo-random generator: every random draw of a render comes from it, so
// renders are the same from run to run and machine to machine.

#include <cstdint>

struct Random_Generator {
    uint32_t seed = 0;
};

inline void Seed_Random(Random_Generator& generator, uint16_t seed) {
    generator.seed = seed;
}

// 0..32767. The first value after seeding with 0 is 0.
inline int Random_Number(Random_Generator& generator) {
    generator.seed = generator.seed * 1103515245u + 12345u;
    return static_cast<int>((generator.seed >> 16) & 0x7FFF);
}
