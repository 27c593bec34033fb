#pragma once
// Graphics modes and memory banks: which mode of the adapter a picture gets, setting it (with the
// 360 x 480 mode built from mode 13h by hand), and choosing the 64 KB bank of video memory the
// window at A000h shows.

#include <cstdint>

class Vga_Platform;
struct Display_State;

// Chooses the mode for a width x height picture: fills state.Mode (the BIOS registers that set
// it) and Mode_Width, Mode_Height (640 x 480 when the adapter's row does not say). For VESA it
// reads the BIOS's list of modes and the window granularity into Bank_Step; from_letter (the
// adapter named by option d, not detected) first checks that a VESA BIOS is there, ending the
// run when it is not.
void Choose_Mode(Display_State& state, Vga_Platform& platform, int16_t width, int16_t height,
                 bool from_letter);
// Sets the chosen mode with one BIOS call; for the simulated SVGA also turns mode 13h into
// 360 x 480 with four planes.
void Set_Mode(const Display_State& state, Vga_Platform& platform);
// Selects state.Current_Bank the adapter's way (nothing for adapters without banks).
void Set_Bank(const Display_State& state, Vga_Platform& platform);
