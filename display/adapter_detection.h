#pragma once
// Finding out which VGA or super-VGA adapter is present, from what its BIOS answers, the registers
// it has and the bytes of its ROM.

#include <cstdint>

class Vga_Platform;
struct Display_State;

// The adapter type found; sets Has_512K where the test can tell the memory. The first test that
// matches wins, in this order: VESA BIOS, ATI ROM, Everex BIOS, Trident, Cirrus, Video 7 BIOS,
// Paradise, Chips & Technologies BIOS, Tseng, Ahead, Oak; otherwise a standard VGA.
int16_t Detect_Adapter(Display_State& state, Vga_Platform& platform);
// True if a Cirrus chip answers the unlock key read from CR 1Fh. CR 0Ch is restored.
bool Cirrus_Present(Vga_Platform& platform);
// True if banks a and b of GR 9 reach different memory at B800h:0000h; the word is restored.
bool Probe_Bank_Memory(Vga_Platform& platform, uint8_t bank_a, uint8_t bank_b);
