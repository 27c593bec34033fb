// The machine model itself: what a description names, how its screen is decoded for the window,
// and which rows it reports as changed.

#include <gtest/gtest.h>

#include <vector>

#include "display/palettes.h"
#include "display/vga_machine.h"
#include "tests/display/vga_test_support.h"

namespace {

TEST(Parse_Machine_Description, Adapter_Memory_And_Extras) {
    struct Case {
        const char* Text;
        bool Ok;
        Vga_Chip Chip;
        uint32_t Kilobytes;
        bool High_Colour, Vesa;
        uint16_t Everex;
    };
    const Case cases[] = {
        {"tseng4000 1m hicolour", true, Vga_Chip::Tseng_4000, 1024, true, false, 0},
        {"Paradise,512K", true, Vga_Chip::Paradise, 512, false, false, 0},
        {"vga vesa 2m", true, Vga_Chip::Standard_Vga, 2048, false, true, 0},
        {"everex", true, Vga_Chip::Everex, 256, false, false, 0x6730},
        {"256k ati-xl no-hicolour", true, Vga_Chip::Ati_Xl, 256, false, false, 0},
        {"", true, Vga_Chip::Standard_Vga, 256, false, false, 0},
        {"s3", false, Vga_Chip::Standard_Vga, 256, false, false, 0},
        {"vga 3k", false, Vga_Chip::Standard_Vga, 256, false, false, 0},  // below 64 KB
        {"vga 99999m", false, Vga_Chip::Standard_Vga, 256, false, false, 0},
        {"vga 1g", false, Vga_Chip::Standard_Vga, 256, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Vga_Machine_Config config;
        std::string error;
        EXPECT_EQ(Parse_Machine_Description(c.Text, config, error), c.Ok);
        EXPECT_EQ(error.empty(), c.Ok);
        if (!c.Ok) continue;
        EXPECT_EQ(config.Chip, c.Chip);
        EXPECT_EQ(config.Memory_Kilobytes, c.Kilobytes);
        EXPECT_EQ(config.High_Colour_Dac, c.High_Colour);
        EXPECT_EQ(config.Vesa_Bios, c.Vesa);
        EXPECT_EQ(config.Everex_Bios_Id, c.Everex);
    }
}

Bios_Registers Registers(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Bios_Registers r;
    r.AX = ax, r.BX = bx, r.CX = cx, r.DX = dx;
    return r;
}

// Mode 13h: one byte per pixel, through the colour registers, 6 bits widened to 8.
TEST(Vga_Machine, Shows_Memory_Through_The_Colour_Registers) {
    Vga_Machine machine(Machine_With(Vga_Chip::Standard_Vga, 256));
    Bios_Registers mode = Registers(0x0013);
    machine.Video_Bios(mode, nullptr);
    Bios_Registers dac = Registers(0x1010, 7, 0x2A3F, 0x0100);  // (1, 42, 63)
    machine.Video_Bios(dac, nullptr);
    machine.Window_Write_Byte(5 * 320 + 9, 7);
    EXPECT_EQ(machine.Screen_Pixel(9, 5), 0x04AAFFu);  // 1 -> 4, 42 -> 170, 63 -> 255
    EXPECT_EQ(machine.Screen_Pixel(10, 5), 0u);
    std::vector<uint32_t> pixels;
    machine.Screen_Pixels(pixels);
    ASSERT_EQ(pixels.size(), 320u * 200u);
    EXPECT_EQ(pixels[5 * 320 + 9], 0x04AAFFu);
}

// Back in text mode the window at A000h is not there: writes are lost, the screen is black.
TEST(Vga_Machine, Text_Mode_Shows_No_Graphics) {
    Vga_Machine machine(Machine_With(Vga_Chip::Standard_Vga, 256));
    machine.Window_Write_Byte(0, 9);
    EXPECT_EQ(machine.Memory(0), 0);
    EXPECT_FALSE(machine.Screen().Graphics);
    EXPECT_EQ(machine.Screen_Pixel(0, 0), 0u);
}

// CR 0 to 7 keep their values while bit 7 of CR 11h protects them.
TEST(Vga_Machine, Protects_The_Timing_Registers) {
    Vga_Machine machine(Machine_With(Vga_Chip::Standard_Vga, 256));
    Bios_Registers mode = Registers(0x0013);
    machine.Video_Bios(mode, nullptr);
    machine.Port_Out_Word(0x3D4, 0x5901);
    EXPECT_EQ(machine.Crtc(0x01), 0x4F);
    EXPECT_EQ(machine.Screen().Width, 320);
    machine.Port_Out_Word(0x3D4, 0x0E11);  // protection off
    machine.Port_Out_Word(0x3D4, 0x5901);
    EXPECT_EQ(machine.Crtc(0x01), 0x59);
    EXPECT_EQ(machine.Screen().Width, 360);  // 90 characters of 4 pixels
}

// The window redraws only what changed: the rows written, or everything after the palette or
// the mode changed.
TEST(Vga_Machine, Reports_The_Rows_That_Changed) {
    Vga_Machine machine(Machine_With(Vga_Chip::Tseng_4000, 1024));
    Bios_Registers mode = Registers(0x002E);  // 640 x 480
    machine.Video_Bios(mode, nullptr);
    int first = -5, last = -5;
    ASSERT_TRUE(machine.Take_Changed_Rows(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 479);
    EXPECT_FALSE(machine.Take_Changed_Rows(first, last));

    machine.Window_Write_Byte(3 * 640 + 10, 1);
    machine.Port_Out(0x3CD, 0x11);                // bank 1: nothing shown changes
    machine.Window_Write_Byte(2 * 640 + 600, 1);  // 65536 + 1880: row 105
    ASSERT_TRUE(machine.Take_Changed_Rows(first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 105);

    Bios_Registers dac = Registers(0x1010, 1, 0, 0x3F00);
    machine.Video_Bios(dac, nullptr);
    ASSERT_TRUE(machine.Take_Changed_Rows(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 479);
}

// A mode the memory does not hold is refused: 1024 x 768 needs more than 512 KB.
TEST(Vga_Machine, Refuses_Modes_Larger_Than_Its_Memory) {
    Vga_Machine small(Machine_With(Vga_Chip::Tseng_4000, 512));
    Bios_Registers mode = Registers(0x0038);
    small.Video_Bios(mode, nullptr);
    EXPECT_EQ(small.Mode_Number(), 0x03);
    Vga_Machine large(Machine_With(Vga_Chip::Tseng_4000, 1024));
    large.Video_Bios(mode, nullptr);
    EXPECT_EQ(large.Mode_Number(), 0x38);
}

}  // namespace
