#pragma once
// Palettes and the mapping of a traced pixel (three bytes) to what the screen stores: a palette
// index for the 256-colour modes, a 15-bit word for high colour.
//
// Palette options (the second letter of option d): 'G' 64 greys, '3' a 3-3-2 colour cube, 'H'
// 15-bit high colour (no palette), anything else 256 colours by hue, saturation and value.

#include <cstdint>

class Vga_Platform;

struct Dac_Colour {
    uint8_t Red = 0, Green = 0, Blue = 0;  // 0 to 63
};

struct Hsv {
    double Hue = 0;  // degrees, 0 to 360
    double Saturation = 0, Value = 0;
};

// Colour register i = (r, g, b), each kept to 6 bits, through the video BIOS.
void Set_Dac_Register(Vga_Platform& platform, int index, int red, int green, int blue);
// Loads the palette of the option into the colour registers.
void Build_Palette(Vga_Platform& platform, char palette_option);
// Register values for a colour given by hue (degrees), saturation and value (0 to 1).
// Example: (0, 1, 1) is (63, 0, 0); (120, 0.5, 0.5) is (15, 31, 15).
Dac_Colour Hsv_To_Rgb(double hue, double saturation, double value);
// Hue in degrees, saturation and value of three bytes. Pure red has hue 360.
Hsv Rgb_To_Hsv(uint8_t red, uint8_t green, uint8_t blue);
// The palette index a pixel gets. Examples: '3' white 255; the hue palette, grey (100, 100, 100)
// 128 and pure red 255.
uint8_t Palette_Index(char palette_option, uint8_t red, uint8_t green, uint8_t blue);
// The 15-bit colour word: 5 bits each of red, green and blue, red highest.
inline uint16_t High_Colour_Word(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint16_t>(((red & 0xF8) * 128) | ((green & 0xF8) * 4) | (blue / 8));
}
