// Where traced pixels land: pictures larger than the mode lose lines and columns, smaller ones
// are centred with option j, and option g outlines the picture before tracing starts.

#include <gtest/gtest.h>

#include <vector>

#include "tests/display/vga_test_support.h"

namespace {

using vga_test::Bytes_For_332;
using vga_test::Machine;
using vga_test::Option_D;
using vga_test::Rig;

// A picture of indices, plotted in render order through the 3-3-2 palette.
int Pattern(int x, int y) {
    return (x * 7 + y * 3 + x * y) & 0xFF;
}

void Plot_Picture(Rig& rig, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const vga_test::Bytes b = Bytes_For_332(Pattern(x, y));
            rig.Plot(x, y, b.R, b.G, b.B);
        }
    }
}

// 1024 x 768 on the 320 x 200 mode: screen column s shows the first picture column x with
// trunc(x x 320 / 1024) = s, that is x = ceil(s x 1024 / 320); lines alike with 768 / 200.
TEST(Display_Plot, Drops_Lines_And_Columns_Of_A_Larger_Picture) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(1024, 768, Option_D('1', '3'));
    Plot_Picture(rig, 1024, 768);
    int wrong = 0;
    for (int sy = 0; sy < 200; ++sy) {
        for (int sx = 0; sx < 320; ++sx) {
            const int x = (sx * 1024 + 319) / 320, y = (sy * 768 + 199) / 200;
            if (rig.Machine.Memory(static_cast<uint32_t>(sy * 320 + sx)) != Pattern(x, y)) {
                if (++wrong < 5) ADD_FAILURE() << "screen " << sx << ", " << sy;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Screen column 1 is picture column 4 (3 x 0.3125 is still 0), line 1 is picture line 4.
    EXPECT_EQ(rig.Machine.Memory(320 + 1), Pattern(4, 4));
}

// Taller than the mode only: lines are dropped, columns kept.
TEST(Display_Plot, Drops_Only_Lines_Of_A_Taller_Picture) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(100, 400, Option_D('1', '3'));
    Plot_Picture(rig, 100, 400);
    for (int sy : {0, 1, 57, 199}) {
        for (int sx : {0, 1, 50, 99}) {
            EXPECT_EQ(rig.Machine.Memory(static_cast<uint32_t>(sy * 320 + sx)), Pattern(sx, 2 * sy))
                << sx << ", " << sy;
        }
    }
    EXPECT_EQ(rig.Machine.Memory(100), 0);  // right of the picture: untouched
}

struct Centre_Case {
    const char* Name;
    Vga_Machine_Config Config;
    char Letter;
    bool Force_Svga;
    int Width, Height;
    bool Center;
    int X_Offset, Y_Offset;  // expected offsets, applied only with j
};

const Centre_Case Centre_Cases[] = {
    {"VGA, 100 x 100", Machine(Vga_Chip::Standard_Vga, 256), '1', false, 100, 100, true, 110, 50},
    {"VGA, 100 x 100 without j", Machine(Vga_Chip::Standard_Vga, 256), '1', false, 100, 100, false,
     110, 50},
    {"VGA, odd sizes", Machine(Vga_Chip::Standard_Vga, 256), '1', false, 101, 51, true, 110, 75},
    {"Tseng 4000, 500 x 300 in 640 x 350", Machine(Vga_Chip::Tseng_4000, 1024), '4', true, 500, 300,
     true, 70, 25},
    {"simulated SVGA, 300 x 400 in 360 x 480", Machine(Vga_Chip::Standard_Vga, 256), '2', false,
     300, 400, true, 30, 40},
};

TEST(Display_Plot, Centres_A_Smaller_Picture_With_Option_J) {
    for (const Centre_Case& c : Centre_Cases) {
        SCOPED_TRACE(c.Name);
        Rig rig(c.Config);
        rig.Open(c.Width, c.Height, Option_D(c.Letter, '3', false, c.Center, c.Force_Svga));
        EXPECT_EQ(rig.Screen.State().X_Offset, c.X_Offset);
        EXPECT_EQ(rig.Screen.State().Y_Offset, c.Y_Offset);
        Plot_Picture(rig, c.Width, c.Height);
        const int dx = c.Center ? c.X_Offset : 0, dy = c.Center ? c.Y_Offset : 0;
        const int corners[][2] = {{0, 0},
                                  {c.Width - 1, 0},
                                  {0, c.Height - 1},
                                  {c.Width - 1, c.Height - 1},
                                  {c.Width / 2, c.Height / 3}};
        for (const auto& p : corners) {
            const uint32_t shown = rig.Machine.Screen_Pixel(p[0] + dx, p[1] + dy);
            const Dac_Colour dac = rig.Machine.Dac(Pattern(p[0], p[1]));
            const uint32_t expected = static_cast<uint32_t>(
                ((dac.Red << 2) | (dac.Red >> 4)) << 16 |
                ((dac.Green << 2) | (dac.Green >> 4)) << 8 | ((dac.Blue << 2) | (dac.Blue >> 4)));
            EXPECT_EQ(shown, expected) << p[0] << ", " << p[1];
        }
        // Nothing left of or above the picture.
        if (dx > 0 && dy > 0) {
            EXPECT_EQ(rig.Machine.Screen_Pixel(dx - 1, dy - 1), 0u);
        }
    }
}

// 400 x 100 centred on 320 x 200: the offset is -40 across and 50 down, and the width is scaled
// by 1.25. Column x lands on trunc((x - 40) / 1.25), truncated toward zero, so column 39
// (-0.8) is the first on screen column 0 and column 42 (1.6) the first on column 1.
TEST(Display_Plot, Centres_And_Scales_A_Picture_Wider_Than_The_Mode) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(400, 100, Option_D('1', '3', false, true));
    EXPECT_EQ(rig.Screen.State().X_Offset, -40);
    EXPECT_EQ(rig.Screen.State().Y_Offset, 50);
    Plot_Picture(rig, 400, 100);
    EXPECT_EQ(rig.Machine.Memory(50 * 320 + 0), Pattern(39, 0));
    EXPECT_EQ(rig.Machine.Memory(50 * 320 + 1), Pattern(42, 0));
    EXPECT_EQ(rig.Machine.Memory(149 * 320 + 287), Pattern(399, 99));  // 359 / 1.25 = 287.2
    EXPECT_EQ(rig.Machine.Memory(149 * 320 + 288), 0);
    EXPECT_EQ(rig.Machine.Memory(49 * 320 + 5), 0);
}

// The hue palette shows white as index 64.
constexpr int WHITE = 64;

TEST(Draw_Box, Outlines_The_Picture_Before_It_Is_Traced) {
    for (bool center : {false, true}) {
        SCOPED_TRACE(center);
        Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
        rig.Open(10, 8, Option_D('1', '0', true, center));
        const int dx = center ? 155 : 0, dy = center ? 96 : 0;
        for (int y = -1; y <= 8; ++y) {
            for (int x = -1; x <= 10; ++x) {
                const bool edge = (x >= 0 && x <= 9 && y >= 0 && y <= 7) &&
                                  (x == 0 || x == 9 || y == 0 || y == 7);
                const int sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0) continue;
                EXPECT_EQ(rig.Machine.Memory(static_cast<uint32_t>(sy * 320 + sx)),
                          edge ? WHITE : 0)
                    << x << ", " << y;
            }
        }
    }
}

// The box on a picture taller than the mode: its last plot is near the bottom of the screen,
// yet the traced lines that follow from the top are still shown.
TEST(Draw_Box, Leaves_The_Lines_Of_A_Taller_Picture_Shown) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(100, 400, Option_D('1', '3', true));
    EXPECT_EQ(rig.Machine.Memory(199 * 320 + 50), 255);  // the bottom edge, white
    Plot_Picture(rig, 100, 400);
    for (int sy : {0, 1, 100, 198}) {
        EXPECT_EQ(rig.Machine.Memory(static_cast<uint32_t>(sy * 320 + 50)), Pattern(50, 2 * sy))
            << sy;
    }
}

// A picture without pixels draws no box: nothing is written anywhere (not even the corner,
// which would fall at the centre with option j).
TEST(Draw_Box, Of_An_Empty_Picture_Writes_Nothing) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(0, 0, Option_D('1', '0', true, true));
    for (uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(rig.Machine.Memory(a), 0) << a;
}

}  // namespace
