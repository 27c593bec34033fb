// The palettes loaded into the colour registers for each palette option, and the index or 15-bit
// word each pixel gets. Expected values were worked out by hand from the formulas, or (marked)
// by a separate few lines of Python written from the formulas, not from this code.

#include <gtest/gtest.h>

#include "display/palettes.h"
#include "tests/display/vga_test_support.h"

namespace {

using vga_test::Machine;
using vga_test::Option_D;
using vga_test::Rig;

void Expect_Dac(const Vga_Machine& machine, int index, int r, int g, int b) {
    const Dac_Colour c = machine.Dac(index);
    EXPECT_EQ(c.Red, r) << "register " << index;
    EXPECT_EQ(c.Green, g) << "register " << index;
    EXPECT_EQ(c.Blue, b) << "register " << index;
}

TEST(Build_Palette, Grey_Is_64_Steps_Then_White) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(320, 200, Option_D('1', 'G'));
    Expect_Dac(rig.Machine, 0, 0, 0, 0);  // as the mode left it
    for (int i = 1; i < 64; ++i) Expect_Dac(rig.Machine, i, i, i, i);
    for (int i = 64; i < 256; ++i) Expect_Dac(rig.Machine, i, 63, 63, 63);
}

TEST(Build_Palette, Colour_Cube_Has_Eight_Reds_Eight_Greens_Four_Blues) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(320, 200, Option_D('1', '3'));
    for (int i = 0; i < 256; ++i) {
        Expect_Dac(rig.Machine, i, 9 * (i >> 5), 9 * ((i >> 2) & 7), 21 * (i & 3));
    }
}

TEST(Build_Palette, Hue_Palette_By_Saturation_And_Value) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(320, 200, Option_D('1', '0'));
    Expect_Dac(rig.Machine, 0, 0, 0, 0);
    Expect_Dac(rig.Machine, 64, 63, 63, 63);
    Expect_Dac(rig.Machine, 128, 31, 31, 31);
    Expect_Dac(rig.Machine, 192, 48, 48, 48);
    // From Python: for hue i x 5.625 degrees, the four shades (s, v) = (0.5, 0.5), (1, 0.5),
    // (0.5, 1), (1, 1) at i, i + 64, i + 128, i + 192.
    struct Hue_Row {
        int I;
        int Shades[4][3];
    };
    const Hue_Row rows[] = {
        {1, {{31, 17, 15}, {31, 2, 0}, {63, 34, 31}, {63, 5, 0}}},
        {11, {{31, 31, 15}, {30, 31, 0}, {62, 63, 31}, {61, 63, 0}}},
        {21, {{16, 31, 15}, {0, 31, 0}, {32, 63, 31}, {1, 63, 0}}},
        {32, {{15, 31, 31}, {0, 31, 31}, {31, 63, 63}, {0, 63, 63}}},
        {43, {{16, 15, 31}, {0, 0, 31}, {32, 31, 63}, {1, 0, 63}}},
        {53, {{31, 15, 31}, {30, 0, 31}, {62, 31, 63}, {61, 0, 63}}},
        {63, {{31, 15, 17}, {31, 0, 2}, {63, 31, 34}, {63, 0, 5}}},
    };
    for (const Hue_Row& row : rows) {
        for (int shade = 0; shade < 4; ++shade) {
            const int* c = row.Shades[shade];
            Expect_Dac(rig.Machine, row.I + 64 * shade, c[0], c[1], c[2]);
        }
    }
}

// High colour and the ATI XL have no palette: the colour registers are never set.
TEST(Build_Palette, Not_Loaded_For_High_Colour) {
    Rig high(Machine(Vga_Chip::Tseng_4000, 1024, true));
    high.Open(640, 480, Option_D('4', 'H'));
    EXPECT_EQ(high.Calls_With(0x1010), 0);
    Rig ati(Machine(Vga_Chip::Ati_Xl, 1024));
    ati.Open(640, 480, Option_D('H', '0'));
    EXPECT_EQ(ati.Calls_With(0x1010), 0);
    Rig plain(Machine(Vga_Chip::Standard_Vga, 256));
    plain.Open(320, 200, Option_D('1', '0'));
    EXPECT_EQ(plain.Calls_With(0x1010), 4 + 63 * 4);
}

TEST(Hsv_To_Rgb, Sectors_Of_The_Hue_Circle) {
    struct Case {
        double H, S, V;
        int R, G, B;
    };
    const Case cases[] = {
        {0, 1, 1, 63, 0, 0},          // k 0: (v, t, p), f 0
        {360, 1, 1, 63, 0, 0},        // 360 counts as 0
        {60, 1, 1, 63, 63, 0},        // k 1, f 0: (q, v, p) with q = v
        {90, 1, 1, 31, 63, 0},        // k 1, f 0.5: q = 0.5
        {120, 0.5, 0.5, 15, 31, 15},  // k 2: (p, v, t); p = t = 0.25
        {210, 1, 1, 0, 31, 63},       // k 3, f 0.5: (p, q, v)
        {270, 1, 1, 31, 0, 63},       // k 4, f 0.5: (t, p, v)
        {330, 1, 1, 63, 0, 31},       // k 5, f 0.5: (v, p, q)
        {400, 1, 1, 0, 0, 0},         // beyond the circle: black
        {30, 0, 0.5, 31, 31, 31},     // no saturation: grey
    };
    for (const Case& c : cases) {
        const Dac_Colour rgb = Hsv_To_Rgb(c.H, c.S, c.V);
        EXPECT_EQ(rgb.Red, c.R) << c.H;
        EXPECT_EQ(rgb.Green, c.G) << c.H;
        EXPECT_EQ(rgb.Blue, c.B) << c.H;
    }
}

TEST(Rgb_To_Hsv, Hue_Saturation_And_Value_Of_Bytes) {
    struct Case {
        uint8_t R, G, B;
        double H, S, V;
    };
    const Case cases[] = {
        {255, 0, 0, 360, 1, 1},  // red is hue 360, not 0
        {0, 255, 0, 120, 1, 1},   {0, 0, 255, 240, 1, 1},   {255, 255, 0, 60, 1, 1},
        {0, 255, 255, 180, 1, 1}, {255, 0, 255, 300, 1, 1}, {100, 100, 100, 0, 0, 100 / 255.0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Hsv hsv = Rgb_To_Hsv(c.R, c.G, c.B);
        EXPECT_NEAR(hsv.Hue, c.H, 1e-9) << int(c.R) << " " << int(c.G) << " " << int(c.B);
        EXPECT_NEAR(hsv.Saturation, c.S, 1e-12);
        EXPECT_NEAR(hsv.Value, c.V, 1e-12);
    }
}

TEST(Palette_Index, Each_Palette_Option) {
    struct Case {
        char Palette;
        uint8_t R, G, B;
        int Index;
    };
    const Case cases[] = {
        // Grey: the green byte in quarters.
        {'G', 0, 255, 0, 63},
        {'G', 252, 252, 252, 63},
        {'G', 3, 3, 3, 0},
        {'G', 4, 4, 4, 1},
        // 3-3-2: 32 trunc(7r / 255) + 4 trunc(7g / 255) + trunc(3b / 255).
        {'3', 255, 255, 255, 255},
        {'3', 0, 0, 0, 0},
        {'3', 200, 100, 50, 168},  // 5, 2, 0
        {'3', 36, 37, 85, 5},      // 0, 1, 1
        // Hue palette; greys by value alone.
        {'0', 255, 0, 0, 255},  // hue 360: 64 lowered to 63, high value, high saturation
        {'0', 100, 100, 100, 128},
        {'0', 128, 128, 128, 192},  // value just above 0.5
        {'0', 250, 250, 250, 64},
        {'0', 20, 20, 20, 0},
        // From Python.
        {'0', 0, 255, 0, 213},
        {'0', 0, 0, 128, 234},
        {'0', 255, 128, 128, 191},  // saturation 0.498: not high
        {'0', 255, 255, 0, 202},
        {'0', 10, 200, 180, 222},
        {'0', 120, 60, 200, 239},
        {'0', 60, 40, 30, 3},  // saturation exactly 0.5: not high; hue 20 gives 3
        {'0', 1, 0, 255, 234},
        // Any other letter is the hue palette.
        {'X', 255, 0, 0, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Palette_Index(c.Palette, c.R, c.G, c.B), c.Index)
            << c.Palette << " " << int(c.R) << " " << int(c.G) << " " << int(c.B);
    }
}

TEST(High_Colour_Word, Five_Bits_Each_Red_Highest) {
    EXPECT_EQ(High_Colour_Word(255, 255, 255), 0x7FFF);
    EXPECT_EQ(High_Colour_Word(0, 0, 0), 0);
    EXPECT_EQ(High_Colour_Word(8, 16, 24), (1 << 10) | (2 << 5) | 3);
    EXPECT_EQ(High_Colour_Word(7, 7, 7), 0);  // below one step
    EXPECT_EQ(High_Colour_Word(255, 0, 0), 0x7C00);
}

}  // namespace
