#pragma once
// Helpers of the screen tests: a modelled machine that keeps a log, with the screen code on it,
// and the settings of option d as a test names them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/display.h"
#include "display/vga_display.h"
#include "display/vga_machine.h"

namespace vga_test {

inline Vga_Machine_Config Logged(Vga_Machine_Config config) {
    config.Keep_Log = true;
    return config;
}

inline Vga_Machine_Config Machine(Vga_Chip chip, uint32_t kilobytes, bool high_colour = false,
                                  bool vesa = false) {
    Vga_Machine_Config config = Machine_With(chip, kilobytes);
    config.High_Colour_Dac = high_colour;
    config.Vesa_Bios = vesa;
    return config;
}

// Option d with its two letters; g, j and k as flags.
inline Display_Settings Option_D(char type, char palette = '0', bool box = false,
                                 bool center = false, bool force_svga = false) {
    Display_Settings settings;
    settings.Display_Type = type;
    settings.Palette_Option = palette;
    settings.Box_Given = box;
    settings.Center_Given = center;
    settings.Force_SVGA_Given = force_svga;
    return settings;
}

// A machine and the screen code driving it.
struct Rig {
    explicit Rig(const Vga_Machine_Config& config) : Machine(Logged(config)), Screen(Machine) {}
    Vga_Machine Machine;
    Vga_Display Screen;

    void Open(int width, int height, const Display_Settings& settings) {
        Screen.Open(static_cast<int16_t>(width), static_cast<int16_t>(height), settings);
    }
    void Plot(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        Screen.Plot(static_cast<int16_t>(x), static_cast<int16_t>(y), r, g, b);
    }
    // The BIOS calls with this AX, in order.
    int Calls_With(uint16_t ax) const {
        int count = 0;
        for (const Bios_Call& call : Machine.Bios_Calls()) count += call.In.AX == ax;
        return count;
    }
};

// Bytes that the 3-3-2 palette ('3') maps to index k: the smallest byte whose share of 7 (or 3)
// reaches each field.
struct Bytes {
    uint8_t R, G, B;
};
inline Bytes Bytes_For_332(int k) {
    const int r = (k >> 5) & 7, g = (k >> 2) & 7, b = k & 3;
    return {static_cast<uint8_t>((r * 255 + 6) / 7), static_cast<uint8_t>((g * 255 + 6) / 7),
            static_cast<uint8_t>((b * 255 + 2) / 3)};
}

}  // namespace vga_test
