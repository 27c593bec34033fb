// Bank switching: a pixel anywhere on a screen larger than the 64 KB window lands at its place in
// video memory on every adapter, through that adapter's own bank registers, and shows there.

#include <gtest/gtest.h>

#include "display/palettes.h"
#include "tests/display/vga_test_support.h"

namespace {

using vga_test::Bytes_For_332;
using vga_test::Machine;
using vga_test::Option_D;
using vga_test::Rig;

uint32_t Expand_6(int v) {
    return static_cast<uint32_t>((v << 2) | (v >> 4));
}

uint32_t Shown(const Dac_Colour& c) {
    return Expand_6(c.Red) << 16 | Expand_6(c.Green) << 8 | Expand_6(c.Blue);
}

struct Bank_Case {
    const char* Name;
    Vga_Machine_Config Config;
    char Letter, Palette;
    int Width, Height;  // the mode's size: no scaling, no centring
    uint32_t Step;      // bytes per bank
    int Banks;          // banks 0 to Banks - 1 are tried
};

Vga_Machine_Config Vesa(uint16_t granularity) {
    Vga_Machine_Config config = Machine(Vga_Chip::Standard_Vga, 1024, false, true);
    config.Vesa_Granularity_Kilobytes = granularity;
    return config;
}

const Bank_Case Bank_Cases[] = {
    {"Tseng 3000", Machine(Vga_Chip::Tseng_3000, 512), '3', '3', 640, 480, 65536, 5},
    {"Tseng 4000", Machine(Vga_Chip::Tseng_4000, 1024), '4', '3', 1024, 768, 65536, 12},
    {"AT&T VDC600", Machine(Vga_Chip::Att_Vdc600, 512), '5', '3', 640, 400, 65536, 4},
    {"Oak", Machine(Vga_Chip::Oak, 512), '6', '3', 640, 480, 65536, 5},
    {"Video 7", Machine(Vga_Chip::Video_7, 512), '7', '3', 640, 480, 65536, 5},
    {"Paradise", Machine(Vga_Chip::Paradise, 512), '9', '3', 640, 480, 65536, 5},
    {"Ahead A", Machine(Vga_Chip::Ahead_A, 512), 'A', '3', 640, 480, 65536, 5},
    {"Ahead B", Machine(Vga_Chip::Ahead_B, 512), 'B', '3', 640, 480, 65536, 5},
    {"Chips & Technologies", Machine(Vga_Chip::Chips_And_Technologies, 512), 'C', '3', 640, 480,
     65536, 5},
    {"ATI", Machine(Vga_Chip::Ati, 1024), 'D', '3', 1024, 768, 65536, 12},
    // Two bank bits: four banks.
    {"Everex", Machine(Vga_Chip::Everex, 512), 'E', '3', 640, 480, 65536, 4},
    {"Trident", Machine(Vga_Chip::Trident, 512), 'F', '3', 640, 480, 65536, 5},
    {"VESA, 64 KB windows", Vesa(64), 'G', '3', 1024, 768, 65536, 12},
    {"VESA, 4 KB granularity", Vesa(4), 'G', '3', 640, 480, 4096, 75},
};

TEST(Display_Plot, Reaches_Every_Bank_Of_Every_Adapter) {
    for (const Bank_Case& c : Bank_Cases) {
        SCOPED_TRACE(c.Name);
        Rig rig(c.Config);
        rig.Open(c.Width, c.Height, Option_D(c.Letter, c.Palette));
        ASSERT_EQ(rig.Screen.State().Mode_Width, c.Width);
        ASSERT_EQ(rig.Screen.State().Mode_Height, c.Height);
        for (int bank = 0; bank < c.Banks; ++bank) {
            SCOPED_TRACE(testing::Message() << "bank " << bank);
            const uint32_t a = static_cast<uint32_t>(bank) * c.Step + 1000 + bank;
            const int x = static_cast<int>(a % c.Width), y = static_cast<int>(a / c.Width);
            ASSERT_LT(y, c.Height);
            const int index = (bank * 37 + 5) & 0xFF;
            const vga_test::Bytes bytes = Bytes_For_332(index);
            rig.Plot(x, y, bytes.R, bytes.G, bytes.B);
            EXPECT_EQ(rig.Machine.Window_Base(), static_cast<uint32_t>(bank) * c.Step);
            EXPECT_EQ(rig.Machine.Memory(a), index);
            EXPECT_EQ(rig.Machine.Screen_Pixel(x, y), Shown(rig.Machine.Dac(index)));
        }
    }
}

// The 15-bit word of high colour, two bytes a pixel: on a Tseng 4000 through port 3CDh, on a
// VESA BIOS through its call, on the ATI XL through its bank register set for every pixel.
TEST(Display_Plot, High_Colour_Words_Reach_Every_Bank) {
    struct Word_Case {
        const char* Name;
        Vga_Machine_Config Config;
        char Letter, Palette;
        int Width, Height;
        uint32_t Step;
        int Banks;
    };
    const Word_Case cases[] = {
        {"Tseng 4000", Machine(Vga_Chip::Tseng_4000, 1024, true), '4', 'H', 640, 480, 65536, 9},
        {"VESA", Machine(Vga_Chip::Standard_Vga, 1024, true, true), 'G', 'H', 640, 480, 65536, 9},
        {"ATI XL", Machine(Vga_Chip::Ati_Xl, 1024), 'H', '0', 640, 480, 65536, 9},
    };
    for (const Word_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig rig(c.Config);
        rig.Open(c.Width, c.Height, Option_D(c.Letter, c.Palette));
        ASSERT_TRUE(rig.Machine.Screen().High_Colour);
        for (int bank = 0; bank < c.Banks; ++bank) {
            SCOPED_TRACE(testing::Message() << "bank " << bank);
            const uint32_t a = static_cast<uint32_t>(bank) * c.Step + 2000 + 2 * bank;
            const int x = static_cast<int>(a / 2 % c.Width), y = static_cast<int>(a / 2 / c.Width);
            const uint8_t r = static_cast<uint8_t>(8 * bank), g = 200, b = 96;
            rig.Plot(x, y, r, g, b);
            // 5 bits each: red (8 x bank) / 8 = bank, green 200 / 8 = 25, blue 96 / 8 = 12.
            const unsigned word = static_cast<unsigned>(bank) << 10 | 25u << 5 | 12u;
            EXPECT_EQ(rig.Machine.Memory(a), word & 0xFF);
            EXPECT_EQ(rig.Machine.Memory(a + 1), word >> 8);
            const uint32_t expected = static_cast<uint32_t>(bank * 8 + bank / 4) << 16 |
                                      static_cast<uint32_t>(25 * 8 + 25 / 4) << 8 |
                                      static_cast<uint32_t>(12 * 8 + 12 / 4);
            EXPECT_EQ(rig.Machine.Screen_Pixel(x, y), expected);
        }
    }
}

// The bank is selected when it changes, not for every pixel: a whole 1024 x 768 picture in
// render order selects each of its 12 banks once.
TEST(Display_Plot, Selects_A_Bank_Only_When_It_Changes) {
    Rig rig(Machine(Vga_Chip::Tseng_4000, 1024));
    rig.Open(1024, 768, Option_D('4', '3'));
    const size_t before = rig.Machine.Port_Writes().size();
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) rig.Plot(x, y, 255, 255, 255);
    }
    std::vector<int> selected;
    const auto& writes = rig.Machine.Port_Writes();
    for (size_t i = before; i < writes.size(); ++i) {
        ASSERT_EQ(writes[i].Port, 0x3CD);
        selected.push_back(writes[i].Value);
    }
    // Port 3CDh takes the bank in both nibbles (read and write bank).
    const std::vector<int> expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                       0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    EXPECT_EQ(selected, expected);
}

// The simulated SVGA keeps four planes of 90 bytes a line: pixel x goes to plane x mod 4.
TEST(Display_Plot, Simulated_Svga_Writes_The_Plane_Of_Each_Pixel) {
    Rig rig(Machine(Vga_Chip::Standard_Vga, 256));
    rig.Open(360, 480, Option_D('2', '3'));
    const int points[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {359, 0}, {5, 1}, {358, 479}};
    int index = 1;
    for (const auto& p : points) {
        const vga_test::Bytes bytes = Bytes_For_332(index);
        rig.Plot(p[0], p[1], bytes.R, bytes.G, bytes.B);
        // Plane p of byte b of the window is kept at 4b + p.
        const uint32_t flat = (static_cast<uint32_t>(p[1]) * 90 + p[0] / 4) * 4 + p[0] % 4;
        EXPECT_EQ(rig.Machine.Memory(flat), index) << p[0] << ", " << p[1];
        EXPECT_EQ(rig.Machine.Sequencer(2), 1 << (p[0] % 4));
        EXPECT_EQ(rig.Machine.Screen_Pixel(p[0], p[1]), Shown(rig.Machine.Dac(index)));
        index += 9;
    }
}

}  // namespace
