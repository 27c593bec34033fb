// Mode choice, mode setting and bank switching per adapter.

#include "display/video_modes.h"

#include "base/fatal_error.h"
#include "display/display_state.h"
#include "display/vga_platform.h"

namespace {

// Records the choice without touching the adapter; Set_Mode sends the registers later. Resetting
// Mode first clears CX and DX left by an earlier choice.
void Use_Mode(Display_State& state, uint16_t ax, int16_t width, int16_t height, uint16_t bx = 0) {
    state.Mode = Bios_Registers{};
    state.Mode.AX = ax;
    state.Mode.BX = bx;
    state.Mode_Width = width;
    state.Mode_Height = height;
}

uint16_t Buffer_Word(const uint8_t* buffer, int offset) {
    return static_cast<uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

// True if the VESA BIOS lists mode. The list is read from the far pointer at offset 0Eh of the
// controller information up to its end mark FFFFh, and never past the end of its segment.
bool Vesa_Lists(const Display_State& state, Vga_Platform& platform, uint16_t mode) {
    const uint16_t list_offset = Buffer_Word(state.Vesa_Buffer, 0x0E);
    const uint16_t list_segment = Buffer_Word(state.Vesa_Buffer, 0x10);
    // The counter has 32 bits, because a 16-bit one would wrap from FFFEh to 0 and could loop
    // without end. A word at FFFFh is not read, as its second byte lies beyond the segment.
    for (uint32_t offset = list_offset; offset + 1 <= 0xFFFF; offset += 2) {
        const uint16_t listed = platform.Far_Word(list_segment, static_cast<uint16_t>(offset));
        if (listed == 0xFFFF) return false;
        if (listed == mode) return true;
    }
    return false;
}

// Climbs a table of sizes to pick a mode, then asks the BIOS for that mode's window granularity,
// which becomes Bank_Step. With from_letter false, Vesa_Buffer must already hold the controller
// information, since the mode list is found through it.
void Choose_Vesa_Mode(Display_State& state, Vga_Platform& platform, int16_t width, int16_t height,
                      bool from_letter) {
    if (from_letter) {
        Bios_Registers answer = Call_Bios(platform, 0x4F00, 0, state.Vesa_Buffer);
        const uint8_t* b = state.Vesa_Buffer;
        if (answer.AX != 0x004F || b[0] != 'V' || b[1] != 'E' || b[2] != 'S' || b[3] != 'A') {
            throw Fatal("Error - VESA BIOS Extensions Not Available.\n", Message_Stream::Output);
        }
    }
    // Each larger mode is taken only when the picture needs it and the BIOS offers it; the
    // first one missing ends the search.
    struct Step {
        bool (*Needed)(int16_t width, int16_t height);
        uint16_t Mode;
        int16_t Width, Height;
    };
    static const Step steps[] = {
        {[](int16_t, int16_t h) { return h > 400; }, 0x101, 640, 480},
        {[](int16_t w, int16_t h) { return h > 480 || w > 640; }, 0x103, 800, 600},
        {[](int16_t w, int16_t h) { return h > 600 || w > 800; }, 0x105, 1024, 768},
        {[](int16_t w, int16_t h) { return h > 768 || w > 1024; }, 0x107, 1280, 1024},
    };
    state.Vesa_Mode = 0x100;
    state.Mode_Width = 640;
    state.Mode_Height = 400;
    for (const Step& step : steps) {
        // A size that is not needed is skipped, whereas a needed one missing from the list ends
        // the search: a 1000 x 700 picture with 101h listed but not 103h stays at 640 x 480, even
        // if 105h is offered.
        if (!step.Needed(width, height)) continue;
        if (!Vesa_Lists(state, platform, step.Mode)) break;
        state.Vesa_Mode = step.Mode;
        state.Mode_Width = step.Width;
        state.Mode_Height = step.Height;
    }
    Bios_Registers query;
    query.AX = 0x4F01;
    query.CX = state.Vesa_Mode;
    // This overwrites the controller information in the buffer, so the mode list has to be
    // searched before.
    platform.Video_Bios(query, state.Vesa_Buffer);
    uint16_t granularity = Buffer_Word(state.Vesa_Buffer, 4);
    // Keeps Bank_Step from becoming 0. A granularity of 64 gives a step of 65536 bytes.
    if (granularity == 0) granularity = 1;
    state.Bank_Step = static_cast<uint32_t>(granularity) * 1024;
    state.Mode = Bios_Registers{};
    state.Mode.AX = 0x4F02;
    state.Mode.BX = state.Vesa_Mode;
}

// Tries the sizes from small to large and takes the first that holds the picture, so the order of
// the tests matters. The 640 x 400 modes are for the Tseng 4000; on the Tseng 3000 such a picture
// gets 640 x 480.
void Choose_Tseng_Mode(Display_State& state, int16_t width, int16_t height) {
    auto fits = [&](int w, int h) { return width <= w && height <= h; };
    const bool high_colour = state.Settings.Palette_Option == 'H';
    const bool et4000 = state.Adapter_Type == ADAPTER_TSENG_4000;
    if (fits(320, 200) && high_colour) {
        Use_Mode(state, 0x0013, 320, 200);
    } else if (fits(640, 350)) {
        Use_Mode(state, 0x002D, 640, 350);
    } else if (fits(640, 400) && et4000) {
        Use_Mode(state, high_colour ? 0x0078 : 0x002F, 640, 400);
    } else if (fits(640, 480)) {
        Use_Mode(state, 0x002E, 640, 480);
    } else {
        Use_Mode(state, 0x0030, 800, 600);
    }
    // The chain above has already settled on 800 x 600 for a picture this large; without high
    // colour the Tseng 4000 moves up to 1024 x 768.
    if (et4000 && !fits(800, 600)) {
        if (high_colour) {
            Use_Mode(state, 0x0030, 800, 600);
        } else {
            Use_Mode(state, 0x0038, 1024, 768);
        }
    }
}

// Bit 5 of the miscellaneous output register set to bit.
void Set_Misc_Bit_5(Vga_Platform& platform, bool bit) {
    // The register is read and written at different ports. Its other bits must survive, since they
    // also select the clock and the sync polarity.
    uint8_t misc = platform.Port_In(MISC_OUTPUT_READ);
    misc = static_cast<uint8_t>(bit ? (misc | 0x20) : (misc & ~0x20));
    platform.Port_Out(MISC_OUTPUT_WRITE, misc);
}

void Set_Ati_Bank(Vga_Platform& platform, unsigned bank) {
    const uint8_t old = Read_Register(platform, 0x1CE, 0xB2);
    // Mask E1h clears bits 1 to 4, where the bank goes: bank 5 puts in 0Ah. A bank above 15 would
    // spill into the preserved bits.
    Write_Register(platform, 0x1CE, 0xB2, static_cast<uint8_t>((old & 0xE1) | (bank * 2)));
}

// The 17 CRT controller words that make mode 13h's timing 360 x 480: horizontal total, display
// end and blanking for 90 characters, vertical timing for 480 lines without line doubling, and
// byte addressing with 90 bytes per line.
const uint16_t Simulated_Svga_Crtc[17] = {
    0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
    0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317,
};

void Make_Simulated_Svga(Vga_Platform& platform) {
    Write_Register(platform, SEQUENCER, 0x04, 0x06);  // planes, not chained
    Write_Register(platform, SEQUENCER, 0x02, 0x0F);  // write all four planes
    // 360 x 480 pixels over four planes make 43200 bytes a plane, and with the plane mask at 0Fh
    // one write clears four pixels.
    for (uint16_t offset = 0; offset < 43200; ++offset) platform.Window_Write_Byte(offset, 0);
    Write_Register(platform, SEQUENCER, 0x00, 0x01);  // synchronous reset
    platform.Port_Out(MISC_OUTPUT_WRITE, 0xE7);       // 28 MHz dot clock, 480 lines
    Write_Register(platform, SEQUENCER, 0x00, 0x03);
    const uint8_t protect = Read_Register(platform, CRT_CONTROLLER, 0x11);
    // CR 0 to 7 ignore writes while bit 7 of CR 11h is set, so it is cleared before the table is
    // sent. The table's ACh for CR 11h sets it again, after those registers are done.
    Write_Register(platform, CRT_CONTROLLER, 0x11, static_cast<uint8_t>(protect & 0x7F));
    for (uint16_t word : Simulated_Svga_Crtc) platform.Port_Out_Word(CRT_CONTROLLER, word);
}

}  // namespace

// Settles mode and size in the state; programming the adapter waits for Set_Mode. Adapters with a
// single mode here ignore the picture's size, and from_letter matters to VESA alone.
void Choose_Mode(Display_State& state, Vga_Platform& platform, int16_t width, int16_t height,
                 bool from_letter) {
    auto fits = [&](int w, int h) { return width <= w && height <= h; };
    switch (state.Adapter_Type) {
        case ADAPTER_SIMULATED_SVGA:
            Use_Mode(state, 0x0013, 360, 480);
            break;
        case ADAPTER_TSENG_3000:
        case ADAPTER_TSENG_4000:
            Choose_Tseng_Mode(state, width, height);
            break;
        case ADAPTER_ATT_VDC600:
            Use_Mode(state, 0x005E, 640, 400);
            break;
        case ADAPTER_OAK:
            Use_Mode(state, 0x0053, 640, 480);
            break;
        case ADAPTER_VIDEO_7:
            Use_Mode(state, 0x6F05, 640, 480, 0x67);
            break;
        case ADAPTER_PARADISE:
            Use_Mode(state, 0x005F, 640, 480);
            break;
        case ADAPTER_AHEAD_A:
        case ADAPTER_AHEAD_B:
            Use_Mode(state, 0x0061, 640, 480);
            break;
        case ADAPTER_CHIPS:
            if (height <= 400) {
                Use_Mode(state, 0x0078, 640, 400);
            } else {
                Use_Mode(state, 0x0079, 640, 480);
            }
            break;
        case ADAPTER_ATI:
            // The largest mode serves a picture larger than all three; it is scaled down.
            Use_Mode(state, 0x0064, 1024, 768);
            // Later matches replace earlier ones, so the smallest fitting mode wins: 700 x 500
            // passes this test, fails the next and keeps 63h.
            if (fits(800, 600)) Use_Mode(state, 0x0063, 800, 600);
            if (fits(640, 480)) Use_Mode(state, 0x0062, 640, 480);
            break;
        case ADAPTER_EVEREX:
            Use_Mode(state, 0x0070, 640, 480, 0x30);
            break;
        case ADAPTER_TRIDENT:
            Use_Mode(state, 0x005D, 640, 480);
            break;
        case ADAPTER_VESA:
            Choose_Vesa_Mode(state, platform, width, height, from_letter);
            break;
        case ADAPTER_ATI_XL:
            Use_Mode(state, 0x0072, 640, 480);
            break;
        default:
            Use_Mode(state, 0x0013, 320, 200);
            break;
    }
}

void Set_Mode(const Display_State& state, Vga_Platform& platform) {
    // A copy, because a BIOS call hands its answers back in the same registers and state is const.
    // The simulated mode is built afterwards, on top of the mode 13h set here.
    Bios_Registers mode = state.Mode;
    platform.Video_Bios(mode, nullptr);
    if (state.Adapter_Type == ADAPTER_SIMULATED_SVGA) Make_Simulated_Svga(platform);
}

// Moves the window to Current_Bank, which must be set beforehand. Banks lie 64 KB apart except for
// VESA. Several adapters split the number over two registers, so the window can pass through
// another bank on the way.
void Set_Bank(const Display_State& state, Vga_Platform& platform) {
    const unsigned bank = static_cast<unsigned>(state.Current_Bank);
    switch (state.Adapter_Type) {
        case ADAPTER_TSENG_3000:
            // Times 9 copies the bank into bits 0 to 2 and 3 to 5: bank 5 gives 40h + 2Dh = 6Dh.
            platform.Port_Out(0x3CD, static_cast<uint8_t>(0x40 + 9 * (bank % 8)));
            break;
        case ADAPTER_TSENG_4000:
            platform.Port_Out(0x3CD, static_cast<uint8_t>(0x11 * (bank % 16)));
            break;
        case ADAPTER_ATT_VDC600:
        case ADAPTER_PARADISE:
            // Unlocks index 09h; without it the bank write below would be ignored.
            Write_Register(platform, GRAPHICS, 0x0F, 0x05);
            Write_Register(platform, GRAPHICS, 0x09, static_cast<uint8_t>(bank * 16));
            break;
        case ADAPTER_OAK:
            // 3DFh is the data port of the index at 3DEh; the segment register is index 11h.
            platform.Port_Out(0x3DE, 0x11);
            platform.Port_Out(0x3DF, static_cast<uint8_t>(0x11 * (bank % 16)));
            break;
        case ADAPTER_VIDEO_7: {
            Write_Register(platform, SEQUENCER, 0x06, 0xEA);  // extensions on
            Write_Register(platform, SEQUENCER, 0xF9, static_cast<uint8_t>(bank & 1));
            const uint8_t f6 = Read_Register(platform, SEQUENCER, 0xF6);
            const uint8_t high = static_cast<uint8_t>(bank & 0x0C);
            // Bits 2 and 3 of the bank go in twice: bank 6 has high = 4, so the low half becomes 4
            // | 1 = 5.
            Write_Register(platform, SEQUENCER, 0xF6,
                           static_cast<uint8_t>((f6 & 0xF0) | high | (high >> 2)));
            Set_Misc_Bit_5(platform, (bank & 2) != 0);
            break;
        }
        case ADAPTER_AHEAD_A: {
            platform.Port_Out_Word(GRAPHICS, 0x200F);
            Set_Misc_Bit_5(platform, (bank & 1) != 0);
            // The graphics index still points at 0Fh from the word write above, so this zero ends
            // the access opened there.
            platform.Port_Out(GRAPHICS + 1, 0);
            const uint8_t old = platform.Port_In(0x3D0);
            platform.Port_Out(0x3D0, static_cast<uint8_t>((old & 0xF8) | ((bank / 2) & 7)));
            break;
        }
        case ADAPTER_AHEAD_B:
            platform.Port_Out_Word(GRAPHICS, 0x200F);
            Write_Register(platform, GRAPHICS, 0x0D, static_cast<uint8_t>(0x11 * bank));
            break;
        case ADAPTER_CHIPS:
            // Relies on port 3D6h already selecting index 10h. The register counts 16 KB steps, so
            // bank 3 is written as 12.
            platform.Port_Out(0x3D7, static_cast<uint8_t>(bank * 4));
            break;
        case ADAPTER_ATI:
            Set_Ati_Bank(platform, bank);
            break;
        case ADAPTER_EVEREX: {
            const uint8_t sr8 = Read_Register(platform, SEQUENCER, 0x08);
            Write_Register(platform, SEQUENCER, 0x08,
                           static_cast<uint8_t>((sr8 & 0x7F) | ((bank & 1) << 7)));
            Set_Misc_Bit_5(platform, (bank & 2) == 0);
            break;
        }
        case ADAPTER_TRIDENT: {
            const uint8_t gr6 = Read_Register(platform, GRAPHICS, 0x06);
            Write_Register(platform, GRAPHICS, 0x06, static_cast<uint8_t>(gr6 | 0x04));
            Read_Register(platform, SEQUENCER, 0x0B);  // the reading selects the new registers
            Write_Register(platform, SEQUENCER, 0x0E, static_cast<uint8_t>(bank ^ 2));
            break;
        }
        case ADAPTER_VESA: {
            Bios_Registers call;
            call.AX = 0x4F05;
            call.BX = state.Vesa_Window;
            // The position counts steps of the window granularity, the same unit as Bank_Step:
            // bank 3 at 4 KB lies at byte 12288.
            call.DX = static_cast<uint16_t>(bank);
            platform.Video_Bios(call, nullptr);
            break;
        }
        default:
            break;
    }
}
