// Mode choice and mode setting: per adapter and picture size, the BIOS registers that set the
// mode, the mode size the screen code works with, and the mode the machine then shows.

#include <gtest/gtest.h>

#include <optional>

#include "base/fatal_error.h"
#include "tests/display/vga_test_support.h"
#include "tests/support/expect_fatal.h"

namespace {

using vga_test::Machine;
using vga_test::Option_D;
using vga_test::Rig;

// Each row pairs a machine and the -free open arguments, down to Force_Svga, with what must
// follow. AX to Mode_Height are compared with the display's own state; Machine_Mode and the screen
// fields are read back from the machine, so a mode that is recorded but never takes effect still
// fails. Rows are filled by position: moving or inserting a field shifts the meaning of the values
// after it.
struct Mode_Case {
    const char* Name;
    Vga_Machine_Config Config;
    char Letter, Palette;
    int Width, Height;
    bool Force_Svga;
    // Normally the letter's character code minus that of '0', so 'A' is 65 - 48 = 17 and ':' is
    // 10. Two rows end elsewhere: the Vega's '8' becomes 2, and '4' with a 320 x 200 picture
    // becomes 1 unless Force_Svga is set.
    int Type;  // the adapter type in use after Display_Open
    // BX is 0 where AX alone names the mode. The VESA, Video 7 and Everex rows carry the mode
    // number in BX instead, as in 4F02h with 101h.
    uint16_t AX, BX;
    int Mode_Width, Mode_Height;
    // Equals BX where that is not 0, otherwise AX, except for the Tseng high colour row at 640 x
    // 400: AX stays 78h in the state while the machine ends in 2Fh.
    uint16_t Machine_Mode;  // what the machine shows then
    int Screen_Width, Screen_Height;
    // Not tied to palette 'H' alone: the ATI XL row expects it with palette '0'.
    bool High_Colour;
};

// Mode_Cases copies these configurations, and objects at namespace scope in one file are
// initialised from top to bottom, so they have to stay above the table.
const Vga_Machine_Config VGA = Machine(Vga_Chip::Standard_Vga, 256);
const Vga_Machine_Config ET3000 = Machine(Vga_Chip::Tseng_3000, 1024);
const Vga_Machine_Config ET4000 = Machine(Vga_Chip::Tseng_4000, 1024);
const Vga_Machine_Config ET4000_HC = Machine(Vga_Chip::Tseng_4000, 1024, true);
const Vga_Machine_Config ATI = Machine(Vga_Chip::Ati, 1024);
// The three VESA machines differ only in memory, which decides the modes on offer. At one byte per
// pixel, 1024 x 768 takes 786432 bytes: too many for 512 KB (524288), but within 1 MB (1048576).
const Vga_Machine_Config VESA_1M = Machine(Vga_Chip::Standard_Vga, 1024, false, true);
const Vga_Machine_Config VESA_2M = Machine(Vga_Chip::Standard_Vga, 2048, false, true);
const Vga_Machine_Config VESA_512K = Machine(Vga_Chip::Standard_Vga, 512, false, true);

// Neighbouring rows pin the edges of the choice: 800 columns stay in 800 x 600 while 801 move to
// 1024 x 768. Width and height count separately, so a picture of 100 x 401 leaves the 400-line
// mode for its height alone.
const Mode_Case Mode_Cases[] = {
    {"VGA", VGA, '1', '0', 320, 200, false, 1, 0x0013, 0, 320, 200, 0x13, 320, 200, false},
    // Mode 13h reprogrammed: the machine's CRT timing then shows 360 x 480.
    {"simulated SVGA", VGA, '2', '0', 640, 480, false, 2, 0x0013, 0, 360, 480, 0x13, 360, 480,
     false},
    {"the Vega gets the simulated SVGA", Machine(Vga_Chip::Video_7_Vega, 256), '8', '0', 640, 480,
     false, 2, 0x0013, 0, 360, 480, 0x13, 360, 480, false},
    {"a picture that fits 320 x 200 gets the VGA mode", ET4000, '4', '0', 320, 200, false, 1,
     0x0013, 0, 320, 200, 0x13, 320, 200, false},
    {"unless k is given", ET4000, '4', '0', 320, 200, true, 4, 0x002D, 0, 640, 350, 0x2D, 640, 350,
     false},
    {"Tseng 4000, 640 x 350", ET4000, '4', '0', 640, 350, false, 4, 0x002D, 0, 640, 350, 0x2D, 640,
     350, false},
    {"Tseng 4000, 640 x 400", ET4000, '4', '0', 640, 400, false, 4, 0x002F, 0, 640, 400, 0x2F, 640,
     400, false},
    {"Tseng 4000, 640 x 480", ET4000, '4', '0', 640, 480, false, 4, 0x002E, 0, 640, 480, 0x2E, 640,
     480, false},
    {"Tseng 4000, 800 x 600", ET4000, '4', '0', 800, 600, false, 4, 0x0030, 0, 800, 600, 0x30, 800,
     600, false},
    {"Tseng 4000, a column over 800", ET4000, '4', '0', 801, 600, false, 4, 0x0038, 0, 1024, 768,
     0x38, 1024, 768, false},
    {"Tseng 3000 has no 640 x 400", ET3000, '3', '0', 640, 400, false, 3, 0x002E, 0, 640, 480, 0x2E,
     640, 480, false},
    {"Tseng 3000 stops at 800 x 600", ET3000, '3', '0', 1000, 700, false, 3, 0x0030, 0, 800, 600,
     0x30, 800, 600, false},
    // High colour: mode 78h is set, then the converter call with 2Fh makes it 640 x 400.
    {"Tseng 4000 high colour, 640 x 400", ET4000_HC, '4', 'H', 640, 400, false, 4, 0x0078, 0, 640,
     400, 0x2F, 640, 400, true},
    {"Tseng 4000 high colour, small picture", ET4000_HC, '4', 'H', 300, 200, false, 4, 0x0013, 0,
     320, 200, 0x13, 320, 200, true},
    {"Tseng 4000 high colour, large picture", ET4000_HC, '4', 'H', 1000, 700, false, 4, 0x0030, 0,
     800, 600, 0x30, 800, 600, true},
    {"AT&T VDC600", Machine(Vga_Chip::Att_Vdc600, 512), '5', '0', 640, 480, false, 5, 0x005E, 0,
     640, 400, 0x5E, 640, 400, false},
    {"Oak", Machine(Vga_Chip::Oak, 512), '6', '0', 640, 480, false, 6, 0x0053, 0, 640, 480, 0x53,
     640, 480, false},
    {"Video 7", Machine(Vga_Chip::Video_7, 512), '7', '0', 640, 480, false, 7, 0x6F05, 0x67, 640,
     480, 0x67, 640, 480, false},
    {"Paradise", Machine(Vga_Chip::Paradise, 512), '9', '0', 640, 480, false, 9, 0x005F, 0, 640,
     480, 0x5F, 640, 480, false},
    {"Ahead A", Machine(Vga_Chip::Ahead_A, 512), 'A', '0', 640, 480, false, 17, 0x0061, 0, 640, 480,
     0x61, 640, 480, false},
    {"Ahead B", Machine(Vga_Chip::Ahead_B, 512), 'B', '0', 640, 480, false, 18, 0x0061, 0, 640, 480,
     0x61, 640, 480, false},
    {"Chips & Technologies, 400 lines", Machine(Vga_Chip::Chips_And_Technologies, 512), 'C', '0',
     640, 400, false, 19, 0x0078, 0, 640, 400, 0x78, 640, 400, false},
    {"Chips & Technologies, 401 lines", Machine(Vga_Chip::Chips_And_Technologies, 512), 'C', '0',
     100, 401, false, 19, 0x0079, 0, 640, 480, 0x79, 640, 480, false},
    {"ATI, 640 x 480", ATI, 'D', '0', 640, 480, false, 20, 0x0062, 0, 640, 480, 0x62, 640, 480,
     false},
    {"ATI, 700 x 500", ATI, 'D', '0', 700, 500, false, 20, 0x0063, 0, 800, 600, 0x63, 800, 600,
     false},
    {"ATI, 1000 x 700", ATI, 'D', '0', 1000, 700, false, 20, 0x0064, 0, 1024, 768, 0x64, 1024, 768,
     false},
    // No mode holds it: the largest, and the picture is scaled down.
    {"ATI, larger than every mode", ATI, 'D', '0', 2000, 1000, false, 20, 0x0064, 0, 1024, 768,
     0x64, 1024, 768, false},
    {"Everex", Machine(Vga_Chip::Everex, 512), 'E', '0', 640, 480, false, 21, 0x0070, 0x30, 640,
     480, 0x30, 640, 480, false},
    {"Trident", Machine(Vga_Chip::Trident, 512), 'F', '0', 640, 480, false, 22, 0x005D, 0, 640, 480,
     0x5D, 640, 480, false},
    {"ATI XL 15-bit", Machine(Vga_Chip::Ati_Xl, 1024), 'H', '0', 640, 480, false, 24, 0x0072, 0,
     640, 480, 0x72, 640, 480, true},
    {"a letter without a name", VGA, ':', '0', 640, 480, false, 10, 0x0013, 0, 320, 200, 0x13, 320,
     200, false},
    {"VESA, 640 x 400", VESA_1M, 'G', '0', 640, 400, false, 23, 0x4F02, 0x100, 640, 400, 0x100, 640,
     400, false},
    {"VESA, 640 x 480", VESA_1M, 'G', '0', 640, 480, false, 23, 0x4F02, 0x101, 640, 480, 0x101, 640,
     480, false},
    // Wider than 640 skips 640 x 480.
    {"VESA, 641 x 400", VESA_1M, 'G', '0', 641, 400, false, 23, 0x4F02, 0x103, 800, 600, 0x103, 800,
     600, false},
    {"VESA, 1024 x 768", VESA_1M, 'G', '0', 1024, 768, false, 23, 0x4F02, 0x105, 1024, 768, 0x105,
     1024, 768, false},
    {"VESA, 1280 x 1024", VESA_2M, 'G', '0', 1280, 1024, false, 23, 0x4F02, 0x107, 1280, 1024,
     0x107, 1280, 1024, false},
    // 1280 x 1024 needs more than 1 MB, 1024 x 768 more than 512 KB: the BIOS does not list
    // them and the last mode found stays.
    {"VESA 1 MB, 1280 x 1024", VESA_1M, 'G', '0', 1280, 1024, false, 23, 0x4F02, 0x105, 1024, 768,
     0x105, 1024, 768, false},
    {"VESA 512 KB, 1024 x 768", VESA_512K, 'G', '0', 1024, 768, false, 23, 0x4F02, 0x103, 800, 600,
     0x103, 800, 600, false},
};

TEST(Display_Open, Chooses_And_Sets_The_Mode) {
    for (const Mode_Case& c : Mode_Cases) {
        SCOPED_TRACE(c.Name);
        // A new rig for each row keeps registers and mode from one case out of the next.
        Rig rig(c.Config);
        rig.Open(c.Width, c.Height, Option_D(c.Letter, c.Palette, false, false, c.Force_Svga));
        const Display_State& state = rig.Screen.State();
        EXPECT_EQ(state.Adapter_Type, c.Type);
        EXPECT_EQ(state.Mode.AX, c.AX);
        EXPECT_EQ(state.Mode.BX, c.BX);
        EXPECT_EQ(state.Mode_Width, c.Mode_Width);
        EXPECT_EQ(state.Mode_Height, c.Mode_Height);
        EXPECT_EQ(rig.Machine.Mode_Number(), c.Machine_Mode);
        // The mode number alone cannot tell plain mode 13h from the reprogrammed one, as both
        // report 13h. The decoded geometry can: 320 x 200 against 360 x 480.
        const Screen_Geometry screen = rig.Machine.Screen();
        EXPECT_TRUE(screen.Graphics);
        EXPECT_EQ(screen.Width, c.Screen_Width);
        EXPECT_EQ(screen.Height, c.Screen_Height);
        EXPECT_EQ(screen.High_Colour, c.High_Colour);
        // The scale is picture pixels per screen pixel: 2000 x 1000 on 1024 x 768 gives 1.953125
        // across and about 1.302 down, and 300 columns on 320 give 0.9375. Without the cast,
        // integer division would turn these into 1, 1 and 0.
        EXPECT_DOUBLE_EQ(state.X_Scale, static_cast<double>(c.Width) / c.Mode_Width);
        EXPECT_DOUBLE_EQ(state.Y_Scale, static_cast<double>(c.Height) / c.Mode_Height);

        Display_Close(rig.Screen);
        // Closing must bring back text mode 3 from every mode in the table, including those set
        // through VESA or by rewriting registers.
        EXPECT_EQ(rig.Machine.Mode_Number(), 0x03);
        EXPECT_FALSE(rig.Machine.Screen().Graphics);
    }
}

// The step is the granularity in bytes: 64 KB gives 65536, 4 KB gives 4096, and 0 gives 1024. The
// first of these no longer fits in 16 bits.
TEST(Display_Open, Vesa_Granularity_Sets_The_Bank_Step) {
    for (uint16_t kilobytes : {64, 4, 0}) {
        SCOPED_TRACE(kilobytes);
        // Works on a copy, since VESA_1M is shared with the other tests.
        Vga_Machine_Config config = VESA_1M;
        config.Vesa_Granularity_Kilobytes = kilobytes;
        Rig rig(config);
        rig.Open(640, 480, Option_D('G'));
        // A granularity of 0 counts as 1 KB.
        EXPECT_EQ(rig.Screen.State().Bank_Step, (kilobytes == 0 ? 1u : kilobytes) * 1024u);
    }
}

// A detected VESA BIOS is not asked again whether it is there.
TEST(Display_Open, Asks_For_Vesa_Once_When_Detected) {
    // Letter '0' leaves the adapter to detection, whose own query is the one call counted; asking
    // again while opening would make it 2. Mode 101h shows that the VESA path was really taken.
    Rig detected(VESA_1M);
    detected.Open(640, 480, Option_D('0'));
    EXPECT_EQ(detected.Calls_With(0x4F00), 1);
    EXPECT_EQ(detected.Machine.Mode_Number(), 0x101);

    // Naming 'G' must not skip the query: a count of 0 would mean the mode was set without
    // checking for the BIOS.
    Rig named(VESA_1M);
    named.Open(640, 480, Option_D('G'));
    EXPECT_EQ(named.Calls_With(0x4F00), 1);
}

TEST(Display_Open, Ends_The_Run_When_The_Hardware_Lacks_What_Is_Asked) {
    struct Error_Case {
        const char* Name;
        Vga_Machine_Config Config;
        char Letter, Palette;
        const char* Text;
    };
    // The same H palette is tried with a named and with a detected adapter, so the converter check
    // has to cover both ways of arriving at a type.
    const Error_Case cases[] = {
        {"high colour without a converter", ET4000, '4', 'H',
         "Error - High Color Palette Option Unavailable\n"},
        {"high colour on a detected plain VGA", VGA, '0', 'H',
         "Error - High Color Palette Option Unavailable\n"},
        {"VESA named, no VESA BIOS", ET4000, 'G', '0',
         "Error - VESA BIOS Extensions Not Available.\n"},
    };
    for (const Error_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig rig(c.Config);
        // The rig lives outside the lambda, which captures it by reference, so its machine can
        // still be examined after the failed open.
        test_support::Expect_Fatal([&] { rig.Open(640, 480, Option_D(c.Letter, c.Palette)); },
                                   c.Text, {Message_Stream::Output, 1, std::nullopt});
        // Nothing was set: the screen is still in text mode.
        EXPECT_EQ(rig.Machine.Mode_Number(), 0x03);
    }
}

// Letters from 'I' on name no VGA: nothing is set, drawn or closed, whatever the palette.
TEST(Display_Open, Other_Adapters_Touch_Nothing) {
    // Both ends of the range and two letters between them.
    for (char letter : {'I', 'O', 'P', 'Z'}) {
        SCOPED_TRACE(letter);
        Rig rig(ET4000);
        // Palette 'H' on this machine, which has no converter, ends the run when the letter is
        // '4'. Here it must not, so these letters have to be ruled out before the high colour
        // check.
        rig.Open(100, 100, Option_D(letter, 'H', true, true, false));
        rig.Plot(0, 0, 255, 255, 255);
        Display_Close(rig.Screen);
        // The type is still recorded: 'I' gives 25 and 'Z' gives 42.
        EXPECT_EQ(rig.Screen.State().Adapter_Type, letter - '0');
        // Checked after the plot and the close, so one look at each log covers all three calls.
        EXPECT_TRUE(rig.Machine.Bios_Calls().empty());
        EXPECT_TRUE(rig.Machine.Port_Writes().empty());
        EXPECT_EQ(rig.Machine.Mode_Number(), 0x03);
    }
}

// The 360 x 480 mode: four planes, a 28 MHz clock, and the CRT controller's timing rewritten
// (which needs its write protection lifted first).
TEST(Display_Open, Builds_The_Simulated_Svga_Mode_From_Mode_13h) {
    Rig rig(VGA);
    rig.Open(640, 480, Option_D('2'));
    const Vga_Machine& m = rig.Machine;
    // Bit 3, which chains the planes into one byte per address, is clear, so each plane is
    // addressed by itself. The map mask 0Fh below then leaves all four open for writing.
    EXPECT_EQ(m.Sequencer(0x04), 0x06);
    EXPECT_EQ(m.Sequencer(0x02), 0x0F);
    // Both reset bits are set, which means the sequencer is running again at the end.
    EXPECT_EQ(m.Sequencer(0x00), 0x03);
    // Bits 2 and 3 hold 01, the 28 MHz clock; bits 6 and 7 are both set, the sync polarity of
    // 480-line modes.
    EXPECT_EQ(m.Misc_Output(), 0xE7);
    // CR 1 gives the width: (59h + 1) x 4 = 360. CR 12h with bit 1 of CR 7 as its ninth bit gives
    // 1DFh = 479, the last of 480 lines. CR 13h is 45 words, or 90 bytes in each of four planes,
    // again 360 pixels. CR 11h ends with bit 7 set, so protection is back on, and CR 0 to 7 must
    // be written before that value.
    const uint8_t crtc[][2] = {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E},
                               {0x05, 0x8A}, {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA},
                               {0x11, 0xAC}, {0x12, 0xDF}, {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7},
                               {0x16, 0x06}, {0x17, 0xE3}};
    for (const auto& reg : crtc) {
        // The cast makes the register print as a number; a uint8_t would go out as a character.
        EXPECT_EQ(m.Crtc(reg[0]), reg[1]) << "CR " << std::hex << int(reg[0]);
    }
}

}  // namespace
