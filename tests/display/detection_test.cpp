// Detection of the adapter on modelled machines: the type found, the memory it reports and the
// exact messages of Display_Open, and the probes leaving the hardware as they found it.

#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "display/adapter_detection.h"
#include "display/display_state.h"
#include "tests/display/vga_test_support.h"

namespace {

using vga_test::Machine;
using vga_test::Option_D;
using vga_test::Rig;

struct Detection_Case {
    const char* Name;
    Vga_Machine_Config Config;
    int Type;
    bool Has_512K;
    const char* Messages;  // everything Display_Open says, in order
};

Vga_Machine_Config With_Everex_Bios(Vga_Chip chip, uint16_t id) {
    Vga_Machine_Config config = Machine(chip, 512);
    config.Everex_Bios_Id = id;
    return config;
}

const Detection_Case Detection_Cases[] = {
    {"plain VGA", Machine(Vga_Chip::Standard_Vga, 256), 1, false,
     "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
    {"VESA BIOS, 1 MB", Machine(Vga_Chip::Standard_Vga, 1024, false, true), 23, true,
     "Display detected: (G) VESA Standard SVGA Adapter, with >= 512K RAM\n"},
    // 256 KB is four 64 KB units, under the eight that mean 512 KB.
    {"VESA BIOS, 256 KB", Machine(Vga_Chip::Standard_Vga, 256, false, true), 23, false,
     "Display detected: (G) VESA Standard SVGA Adapter, with < 512K RAM\n"},
    // The VESA BIOS is asked first, whatever the chip under it.
    {"Tseng 4000 with a VESA BIOS", Machine(Vga_Chip::Tseng_4000, 1024, false, true), 23, true,
     "Display detected: (G) VESA Standard SVGA Adapter, with >= 512K RAM\n"},
    {"ATI, 512 KB", Machine(Vga_Chip::Ati, 512), 20, true,
     "Display detected: (D) ATI SVGA Adapter, with >= 512K RAM\n"},
    {"ATI, 256 KB", Machine(Vga_Chip::Ati, 256), 20, false,
     "Display detected: (D) ATI SVGA Adapter, with < 512K RAM\n"},
    {"ATI XL (found as an ATI)", Machine(Vga_Chip::Ati_Xl, 1024), 20, true,
     "Display detected: (D) ATI SVGA Adapter, with >= 512K RAM\n"},
    {"Everex E6730", With_Everex_Bios(Vga_Chip::Everex, 0x6730), 21, true,
     "\nE6730\nDisplay detected: (E) Everex SVGA Adapter, with >= 512K RAM\n"},
    {"Everex of another chip number", With_Everex_Bios(Vga_Chip::Everex, 0x1234), 21, true,
     "\nE0000\nDisplay detected: (E) Everex SVGA Adapter, with >= 512K RAM\n"},
    {"Everex BIOS on a Trident 6780", With_Everex_Bios(Vga_Chip::Trident, 0x6782), 22, true,
     "\nT6780\nDisplay detected: (F) Trident SVGA Adapter, with >= 512K RAM\n"},
    {"Everex BIOS on a Trident 2360", With_Everex_Bios(Vga_Chip::Trident, 0x236F), 22, true,
     "\nT2360\nDisplay detected: (F) Trident SVGA Adapter, with >= 512K RAM\n"},
    {"Everex, 256 KB", Machine(Vga_Chip::Everex, 256), 21, false,
     "\nE6730\nDisplay detected: (E) Everex SVGA Adapter, with < 512K RAM\n"},
    // A Trident is taken to have 512 KB whatever it has.
    {"Trident, 256 KB", Machine(Vga_Chip::Trident, 256), 22, true,
     "\nT0000\nDisplay detected: (F) Trident SVGA Adapter, with >= 512K RAM\n"},
    {"Video 7 Vega (Cirrus)", Machine(Vga_Chip::Video_7_Vega, 256), 8, false,
     "Display detected: (8) Video 7 Vega (Cirrus) VGA Adapter, with < 512K RAM\n"},
    {"Video 7, 512 KB", Machine(Vga_Chip::Video_7, 512), 7, true,
     "Display detected: (7) Video 7 SVGA Adapter, with >= 512K RAM\n"},
    {"Video 7, 256 KB", Machine(Vga_Chip::Video_7, 256), 7, false,
     "Display detected: (7) Video 7 SVGA Adapter, with < 512K RAM\n"},
    {"Paradise, 512 KB", Machine(Vga_Chip::Paradise, 512), 9, true,
     "Display detected: (9) Paradise SVGA Adapter, with >= 512K RAM\n"},
    // Bank 40h is 256 KB up: on a 256 KB board it reaches bank 0 again.
    {"Paradise, 256 KB", Machine(Vga_Chip::Paradise, 256), 9, false,
     "Display detected: (9) Paradise SVGA Adapter, with < 512K RAM\n"},
    {"AT&T VDC600 (found as a Paradise)", Machine(Vga_Chip::Att_Vdc600, 512), 9, true,
     "Display detected: (9) Paradise SVGA Adapter, with >= 512K RAM\n"},
    {"Chips & Technologies, 1 MB", Machine(Vga_Chip::Chips_And_Technologies, 1024), 19, true,
     "Display detected: (C) Chips & Technologies SVGA Adapter, with >= 512K RAM\n"},
    {"Chips & Technologies, 256 KB", Machine(Vga_Chip::Chips_And_Technologies, 256), 19, false,
     "Display detected: (C) Chips & Technologies SVGA Adapter, with < 512K RAM\n"},
    {"Tseng 4000, 1 MB", Machine(Vga_Chip::Tseng_4000, 1024), 4, true,
     "Display detected: (4) Tseng Labs 4000 SVGA Adapter, with >= 512K RAM\n"},
    // Any board that keeps what is written to port 3CDh counts as having 512 KB.
    {"Tseng 4000, 256 KB", Machine(Vga_Chip::Tseng_4000, 256), 4, true,
     "Display detected: (4) Tseng Labs 4000 SVGA Adapter, with >= 512K RAM\n"},
    {"Tseng 3000", Machine(Vga_Chip::Tseng_3000, 512), 3, true,
     "Display detected: (3) Tseng Labs 3000 SVGA Adapter, with >= 512K RAM\n"},
    {"Ahead version A", Machine(Vga_Chip::Ahead_A, 512), 17, true,
     "Display detected: (A) Ahead Systems Ver. A SVGA Adapter, with >= 512K RAM\n"},
    {"Ahead version B", Machine(Vga_Chip::Ahead_B, 512), 18, true,
     "Display detected: (B) Ahead Systems Ver. B SVGA Adapter, with >= 512K RAM\n"},
    {"Oak, 512 KB", Machine(Vga_Chip::Oak, 512), 6, true,
     "Display detected: (6) Oak Technologies SVGA Adapter, with >= 512K RAM\n"},
    {"Oak, 256 KB", Machine(Vga_Chip::Oak, 256), 6, false,
     "Display detected: (6) Oak Technologies SVGA Adapter, with < 512K RAM\n"},
};

TEST(Detect_Adapter, Finds_Each_Adapter_And_Its_Memory) {
    for (const Detection_Case& c : Detection_Cases) {
        SCOPED_TRACE(c.Name);
        Vga_Machine machine(c.Config);
        Display_State state;
        EXPECT_EQ(Detect_Adapter(state, machine), c.Type);
        EXPECT_EQ(state.Has_512K, c.Has_512K);
    }
}

TEST(Display_Open, Says_What_Was_Detected) {
    for (const Detection_Case& c : Detection_Cases) {
        SCOPED_TRACE(c.Name);
        Rig rig(c.Config);
        rig.Open(640, 480, Option_D('0'));
        EXPECT_EQ(rig.Machine.Messages(), c.Messages);
        // Without 512 KB the picture goes to the 360 x 480 mode built on mode 13h.
        const int expected = c.Has_512K ? (c.Type == 8 ? 2 : c.Type) : 2;
        EXPECT_EQ(rig.Screen.State().Adapter_Type, expected);
    }
}

TEST(Display_Open, Names_No_Adapter_When_The_Letter_Gives_It) {
    Rig rig(Machine(Vga_Chip::Tseng_4000, 1024));
    rig.Open(640, 480, Option_D('4'));
    EXPECT_EQ(rig.Machine.Messages(), "");
    EXPECT_EQ(rig.Screen.State().Adapter_Type, 4);
}

// The probes write to registers and memory of adapters they are not looking for; each puts back
// what it changed.
TEST(Detect_Adapter, Leaves_Registers_And_Memory_As_Found) {
    for (const Detection_Case& c : Detection_Cases) {
        SCOPED_TRACE(c.Name);
        Vga_Machine machine(c.Config);
        // Something to find again in the probe word of every bank the probes reach; bank 0
        // last, where the banks are one.
        for (uint32_t bank : {0x40u, 1u, 0u}) {
            machine.Port_Out_Word(0x3CE, 0x050F);  // unlock a Paradise's bank register
            machine.Port_Out_Word(0x3CE, static_cast<uint16_t>(0x09 | bank << 8));
            machine.Probe_Write(static_cast<uint16_t>(0xBEE0 + bank));
        }
        machine.Port_Out_Word(0x3CE, 0x0009);
        machine.Port_Out_Word(0x3D4, 0x5A0C);  // CR 0Ch, which the Cirrus probe clears
        machine.Port_Out(0x3CD, machine.Port_In(0x3CD) == 0xFF ? 0 : 0x23);
        const uint8_t segment = machine.Port_In(0x3CD);
        const uint8_t cr33 = machine.Crtc(0x33);

        Display_State state;
        Detect_Adapter(state, machine);

        EXPECT_EQ(machine.Crtc(0x0C), 0x5A);
        EXPECT_EQ(machine.Crtc(0x33), cr33);
        EXPECT_EQ(machine.Port_In(0x3CD), segment);
        EXPECT_EQ(machine.Probe_Read(), 0xBEE0);
        EXPECT_EQ(machine.Memory(0), 0xE0);
        EXPECT_EQ(machine.Memory(1), 0xBE);
        if (c.Config.Chip == Vga_Chip::Paradise || c.Config.Chip == Vga_Chip::Att_Vdc600) {
            EXPECT_EQ(machine.Memory(4096), 0xE1);
            EXPECT_EQ(machine.Memory(4097), 0xBE);
            if (c.Config.Memory_Kilobytes >= 512) {
                EXPECT_EQ(machine.Memory(0x40000), 0x20);
            }
        }
    }
}

TEST(Probe_Bank_Memory, Tells_Separate_Banks_From_Aliases) {
    struct Probe_Case {
        Vga_Chip Chip;
        uint32_t Kilobytes;
        uint8_t A, B;
        bool Different;
    };
    const Probe_Case cases[] = {
        {Vga_Chip::Paradise, 512, 0, 1, true},       // 4 KB apart
        {Vga_Chip::Paradise, 512, 0, 0x40, true},    // 256 KB apart, inside 512 KB
        {Vga_Chip::Paradise, 256, 0, 0x40, false},   // 256 KB on: bank 0 again
        {Vga_Chip::Paradise, 256, 0, 0, false},      // one bank
        {Vga_Chip::Standard_Vga, 256, 0, 1, false},  // no bank register: the same word
    };
    for (const Probe_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "banks " << int(c.A) << " and " << int(c.B) << ", "
                                        << c.Kilobytes << " KB");
        Vga_Machine machine(Machine(c.Chip, c.Kilobytes));
        machine.Port_Out_Word(0x3CE, 0x050F);
        // The same word in both banks, so that only aliasing can tell them apart.
        for (uint8_t bank : {c.A, c.B}) {
            machine.Port_Out_Word(0x3CE, static_cast<uint16_t>(0x09 | bank << 8));
            machine.Probe_Write(0x7777);
        }
        EXPECT_EQ(Probe_Bank_Memory(machine, c.A, c.B), c.Different);
    }
}

TEST(Cirrus_Present, Only_On_The_Cirrus_Chip) {
    const Vga_Chip chips[] = {Vga_Chip::Video_7_Vega, Vga_Chip::Video_7, Vga_Chip::Standard_Vga,
                              Vga_Chip::Trident, Vga_Chip::Tseng_4000};
    for (Vga_Chip chip : chips) {
        SCOPED_TRACE(static_cast<int>(chip));
        Vga_Machine machine(Machine(chip, 512));
        EXPECT_EQ(Cirrus_Present(machine), chip == Vga_Chip::Video_7_Vega);
    }
}

// "+d?" detects, prints, and waits five seconds by the clock before the mode hides the message.
TEST(Display_Open, Question_Mark_Pauses_Five_Seconds_After_The_Message) {
    Rig pausing(Machine(Vga_Chip::Tseng_4000, 1024));
    pausing.Open(640, 480, Option_D('?'));
    EXPECT_EQ(pausing.Machine.Messages(),
              "Display detected: (4) Tseng Labs 4000 SVGA Adapter, with >= 512K RAM\n");
    EXPECT_EQ(pausing.Machine.Clock_Seconds(), 5);
    EXPECT_EQ(pausing.Machine.Mode_Number(), 0x2E);  // and then goes on as with '0'

    Rig plain(Machine(Vga_Chip::Tseng_4000, 1024));
    plain.Open(640, 480, Option_D('0'));
    EXPECT_EQ(plain.Machine.Clock_Seconds(), 0);
}

TEST(Adapter_Name, Empty_Outside_The_Table) {
    EXPECT_STREQ(Adapter_Name(1), "Standard VGA");
    EXPECT_STREQ(Adapter_Name(32), "Hercules GWS/TIGA 24-bit");
    EXPECT_STREQ(Adapter_Name(12), "");
    EXPECT_STREQ(Adapter_Name(27), "");
    EXPECT_STREQ(Adapter_Name(33), "");
    EXPECT_STREQ(Adapter_Name(-3), "");
}

}  // namespace
