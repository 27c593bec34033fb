// The three palettes and the pixel-to-index mappings that match them.

#include "display/palettes.h"

#include <cmath>

#include "display/vga_platform.h"

// The BIOS call takes the register number in BX, red in DH, green in CH and blue in CL. The masks
// wrap rather than clamp: a level of 64 would become 0, not 63.
void Set_Dac_Register(Vga_Platform& platform, int index, int red, int green, int blue) {
    Bios_Registers call;
    call.AX = 0x1010;
    call.BX = static_cast<uint16_t>(index);
    call.DX = static_cast<uint16_t>((red & 0x3F) << 8);
    call.CX = static_cast<uint16_t>(((green & 0x3F) << 8) | (blue & 0x3F));
    platform.Video_Bios(call, nullptr);
}

void Build_Palette(Vga_Platform& platform, char palette_option) {
    if (palette_option == 'G') {
        // Register 0 keeps the black the mode set.
        for (int i = 1; i < 64; ++i) Set_Dac_Register(platform, i, i, i, i);
        // Palette_Index gives at most 255 / 4 = 63 for this option, so grey pixels stay below
        // these white registers.
        for (int i = 64; i < 256; ++i) Set_Dac_Register(platform, i, 63, 63, 63);
        return;
    }
    if (palette_option == '3') {
        for (int r = 0; r < 8; ++r) {
            for (int g = 0; g < 8; ++g) {
                for (int b = 0; b < 4; ++b) {
                    // The factors spread the levels over the full range: 9 * 7 and 21 * 3 are both
                    // 63. The register number must match the formula in Palette_Index; r = 7, g =
                    // 7, b = 3 is 224 + 28 + 3 = 255.
                    Set_Dac_Register(platform, 32 * r + 4 * g + b, 9 * r, 9 * g, 21 * b);
                }
            }
        }
        return;
    }
    // Index bit 6: high saturation; bit 7: high value; the low six bits: the hue. The four
    // indices with hue 0 are black, white and two greys for unsaturated colours.
    Set_Dac_Register(platform, 0, 0, 0, 0);
    Set_Dac_Register(platform, 64, 63, 63, 63);
    Set_Dac_Register(platform, 128, 31, 31, 31);
    Set_Dac_Register(platform, 192, 48, 48, 48);
    for (int i = 1; i < 64; ++i) {
        const double hue = i * 360.0 / 64;
        // The order matters: bit 0 of the position is high saturation and bit 1 high value, which
        // 64 * shade turns into index bits 6 and 7.
        const Dac_Colour shades[4] = {Hsv_To_Rgb(hue, 0.5, 0.5), Hsv_To_Rgb(hue, 1.0, 0.5),
                                      Hsv_To_Rgb(hue, 0.5, 1.0), Hsv_To_Rgb(hue, 1.0, 1.0)};
        for (int shade = 0; shade < 4; ++shade) {
            const Dac_Colour& c = shades[shade];
            Set_Dac_Register(platform, i + 64 * shade, c.Red, c.Green, c.Blue);
        }
    }
}

Dac_Colour Hsv_To_Rgb(double hue, double saturation, double value) {
    // 360 would give sector 6, which has no case below and would come out black.
    if (hue == 360) hue = 0;
    // Hue 120 with saturation and value 0.5 gives sector 2 and f = 0, so p = t = 0.25 and the
    // colour is (0.25, 0.5, 0.25), cut to (15, 31, 15).
    const double sector = std::floor(hue / 60);
    const double f = hue / 60 - sector;
    const double p = (1 - saturation) * value;
    const double q = (1 - saturation * f) * value;
    const double t = (1 - saturation * (1 - f)) * value;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
        case 0:
            r = value, g = t, b = p;
            break;
        case 1:
            r = q, g = value, b = p;
            break;
        case 2:
            r = p, g = value, b = t;
            break;
        case 3:
            r = p, g = q, b = value;
            break;
        case 4:
            r = t, g = p, b = value;
            break;
        case 5:
            r = value, g = p, b = q;
            break;
        default:
            break;
    }
    return {static_cast<uint8_t>(r * 63), static_cast<uint8_t>(g * 63),
            static_cast<uint8_t>(b * 63)};
}

Hsv Rgb_To_Hsv(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double max = std::fmax(r, std::fmax(g, b));
    const double min = std::fmin(r, std::fmin(g, b));
    Hsv result;
    result.Value = max;
    // The test keeps black from dividing by zero.
    result.Saturation = max > 0.001 ? (max - min) / max : 0;
    // Greys must leave here, because their spread is zero and the divisions below need it.
    if (result.Saturation < 0.00001) {
        result.Hue = 0;
        result.Saturation = 0;
        return result;
    }
    const double spread = max - min;
    // Each is the channel's distance from the largest one, 0 for the largest itself and 1 for the
    // smallest.
    const double rc = (max - r) / spread, gc = (max - g) / spread, bc = (max - b) / spread;
    double h;
    // Exact comparison works because max and min are copies of channel values. Yellow (255, 255,
    // 0) gives 1 - 0 = 1, so 60 degrees; pure red gives 5 + 1 = 6, so 360.
    if (r == max) {
        h = g == min ? 5 + bc : 1 - gc;
    } else if (g == max) {
        h = b == min ? 1 + rc : 3 - bc;
    } else {
        h = r == min ? 3 + gc : 5 - rc;
    }
    result.Hue = h * 60;
    return result;
}

uint8_t Palette_Index(char palette_option, uint8_t red, uint8_t green, uint8_t blue) {
    if (palette_option == 'G') return static_cast<uint8_t>(green / 4);
    if (palette_option == '3') {
        // The divisions truncate, so a top level needs a full 255. (200, 100, 200) gives levels 5,
        // 2 and 2, hence 160 + 8 + 2 = 170.
        return static_cast<uint8_t>(32 * (red * 7 / 255) + 4 * (green * 7 / 255) + blue * 3 / 255);
    }
    const Hsv hsv = Rgb_To_Hsv(red, green, blue);
    // Weak colours go to the four greys by value alone.
    if (hsv.Saturation < 0.2) {
        if (hsv.Value < 0.25) return 0;
        if (hsv.Value > 0.8) return 64;
        if (hsv.Value > 0.5) return 192;
        return 128;
    }
    int index = static_cast<int>(hsv.Hue * 64 / 360);
    // Low bits of 0 belong to the greys, so hues under 5.625 degrees move up to 1. Hue 360
    // computes as 64 and is held at 63, or it would spill into the saturation bit.
    if (index == 0) index = 1;
    if (index > 63) index = 63;
    if (hsv.Value > 0.5) index |= 128;
    if (hsv.Saturation > 0.5) index |= 64;
    return static_cast<uint8_t>(index);
}
