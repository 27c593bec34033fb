// Adapter detection. Each test looks only at what its own adapter answers, so it leaves the others
// alone; the order matters where two answer alike (a Video 7 board built on a Cirrus chip answers
// the Cirrus test first).

#include "display/adapter_detection.h"

#include <cstring>

#include "display/display_state.h"
#include "display/vga_platform.h"

namespace {

// The adapter type is the index, so the blank entries hold the numbering in place. The types from
// 17 up follow a character's distance from '0': 'A' is 65 - 48 = 17 and 'P' is 80 - 48 = 32, the
// last entry.
const char* const Adapter_Names[] = {
    "",                           // 0: detect
    "Standard VGA",               // 1
    "Simulated SVGA",             // 2
    "Tseng Labs 3000 SVGA",       // 3
    "Tseng Labs 4000 SVGA",       // 4
    "AT&T VDC600 SVGA",           // 5
    "Oak Technologies SVGA",      // 6
    "Video 7 SVGA",               // 7
    "Video 7 Vega (Cirrus) VGA",  // 8
    "Paradise SVGA",              // 9
    "",
    "",
    "",
    "",
    "",
    "",
    "",                           // 10 to 16: the characters between '9' and 'A'
    "Ahead Systems Ver. A SVGA",  // 17: A
    "Ahead Systems Ver. B SVGA",  // 18: B
    "Chips & Technologies SVGA",  // 19: C
    "ATI SVGA",                   // 20: D
    "Everex SVGA",                // 21: E
    "Trident SVGA",               // 22: F
    "VESA Standard SVGA",         // 23: G
    "ATI XL 32K Color",           // 24: H
    "",
    "",
    "",
    "",
    "",
    "",                          // 25 to 30: I to N
    "Hercules GWS/TIGA 16-bit",  // 31: O
    "Hercules GWS/TIGA 24-bit",  // 32: P
};

// Being non-zero, it changes any word it is XORed with, and a second XOR brings the old word back.
// Probe_Bank_Memory relies on both.
constexpr uint16_t PROBE_PATTERN = 0x1234;

// Writes value to the probe word and says whether it reads back.
bool Probe_Takes(Vga_Platform& platform, uint16_t value) {
    // The value stays in memory afterwards, so the caller must have read the old word first and
    // must write it back.
    platform.Probe_Write(value);
    return platform.Probe_Read() == value;
}

void Select_Probe_Bank(Vga_Platform& platform, uint8_t bank) {
    Write_Register(platform, GRAPHICS, 0x09, bank);
}

// The signature is compared only after the BIOS has answered 0x004F. Detect_Adapter later reads
// the memory size from the same buffer, so nothing may overwrite it in between.
bool Vesa_Present(Display_State& state, Vga_Platform& platform) {
    Bios_Registers answer = Call_Bios(platform, 0x4F00, 0, state.Vesa_Buffer);
    return answer.AX == 0x004F && std::memcmp(state.Vesa_Buffer, "VESA", 4) == 0;
}

// The low byte comes first: 0x10 followed by 0x00 gives 16.
uint16_t Buffer_Word(const uint8_t* buffer, int offset) {
    return static_cast<uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

int16_t Everex_Type(Display_State& state, Vga_Platform& platform, const Bios_Registers& answer) {
    state.Has_512K = (answer.CH() & 0xC0) != 0;
    // The mask drops the low four bits, so 0x6783 counts as 0x6780.
    switch (answer.DX & 0xFFF0) {
        case 0x6780:
            platform.Message("\nT6780\n");
            return ADAPTER_TRIDENT;
        case 0x2360:
            platform.Message("\nT2360\n");
            return ADAPTER_TRIDENT;
        case 0x6730:
            platform.Message("\nE6730\n");
            return ADAPTER_EVEREX;
        default:
            platform.Message("\nE0000\n");
            return ADAPTER_EVEREX;
    }
}

// The Tseng test: an ET4000 has a CR 33h that keeps four bits; both chips keep whatever is
// written to the segment select port 3CDh.
bool Tseng_Present(Display_State& state, Vga_Platform& platform, bool& et4000) {
    const uint8_t saved_33 = Read_Register(platform, CRT_CONTROLLER, 0x33);
    et4000 = false;
    // 0x0A and 0x05 are opposites in the low four bits, so each bit has to hold both a 0 and a 1.
    // A register stuck at one value can match only one of them.
    Write_Register(platform, CRT_CONTROLLER, 0x33, 0x0A);
    if ((Read_Register(platform, CRT_CONTROLLER, 0x33) & 0x0F) == 0x0A) {
        Write_Register(platform, CRT_CONTROLLER, 0x33, 0x05);
        et4000 = (Read_Register(platform, CRT_CONTROLLER, 0x33) & 0x0F) == 0x05;
    }
    if (et4000) state.Has_512K = (Read_Register(platform, CRT_CONTROLLER, 0x37) & 0x0A) == 0x0A;
    // Put back on every board: on another adapter CR 33h may be a register in use.
    Write_Register(platform, CRT_CONTROLLER, 0x33, saved_33);
    if (et4000) {
        platform.Port_Out(0x3BF, 0x03);
        platform.Port_Out(0x3D8, 0xA0);
        platform.Port_Out(0x3D8, 0x29);
    }
    const uint8_t saved_segment = platform.Port_In(0x3CD);
    platform.Port_Out(0x3CD, 0xAA);
    const bool keeps_aa = platform.Port_In(0x3CD) == 0xAA;
    platform.Port_Out(0x3CD, 0x55);
    const bool keeps_55 = platform.Port_In(0x3CD) == 0x55;
    if (!(keeps_aa && keeps_55)) return false;
    platform.Port_Out(0x3CD, saved_segment);
    state.Has_512K = true;
    return true;
}

}  // namespace

// Out-of-range types and unused numbers both give an empty string, never null.
const char* Adapter_Name(int adapter_type) {
    const int count = static_cast<int>(sizeof Adapter_Names / sizeof Adapter_Names[0]);
    if (adapter_type < 0 || adapter_type >= count) return "";
    return Adapter_Names[adapter_type];
}

bool Cirrus_Present(Vga_Platform& platform) {
    const uint8_t saved_0c = Read_Register(platform, CRT_CONTROLLER, 0x0C);
    // CR 0Ch must be zero before CR 1Fh is read for the key, so its old value is saved first and
    // put back whatever the outcome.
    Write_Register(platform, CRT_CONTROLLER, 0x0C, 0x00);
    const uint8_t key = Read_Register(platform, CRT_CONTROLLER, 0x1F);
    // Swaps the two halves of the byte: a key of 0xEC gives 0xCE.
    const uint8_t swapped = static_cast<uint8_t>((key << 4) | (key >> 4));
    bool present = false;
    Write_Register(platform, SEQUENCER, 0x06, swapped);
    // The register must answer 0 to the swapped key and 1 to the key itself. One that merely
    // stored all eight bits would fail: it reads 0 only if the key is 0, and then the second read
    // is 0 as well.
    if (Read_Register(platform, SEQUENCER, 0x06) == 0) {
        Write_Register(platform, SEQUENCER, 0x06, key);
        present = Read_Register(platform, SEQUENCER, 0x06) == 1;
    }
    Write_Register(platform, CRT_CONTROLLER, 0x0C, saved_0c);
    return present;
}

// True only if both banks hold writable memory and are not the same memory. Each return puts the
// old words back and leaves bank_a selected.
bool Probe_Bank_Memory(Vga_Platform& platform, uint8_t bank_a, uint8_t bank_b) {
    Select_Probe_Bank(platform, bank_a);
    const uint16_t old_a = platform.Probe_Read();
    if (!Probe_Takes(platform, old_a ^ PROBE_PATTERN)) {
        platform.Probe_Write(old_a);
        return false;
    }
    Select_Probe_Bank(platform, bank_b);
    const uint16_t old_b = platform.Probe_Read();
    if (!Probe_Takes(platform, old_b ^ PROBE_PATTERN)) {
        platform.Probe_Write(old_b);
        Select_Probe_Bank(platform, bank_a);
        platform.Probe_Write(old_a);
        return false;
    }
    bool different;
    // If both banks are one memory, old_b is already the changed word, and changing it again
    // restores old_a. With old_a = 0x1111, bank a becomes 0x0325, old_b reads 0x0325 and the
    // second write gives 0x1111. Any other value therefore proves the banks separate, while
    // equality may still be chance.
    if (platform.Probe_Read() != old_a) {
        different = true;
    } else {
        // Bank b now holds what bank a held before: look at bank a to tell a copy from an alias.
        Select_Probe_Bank(platform, bank_a);
        const uint16_t seen_in_a = platform.Probe_Read();
        different = seen_in_a != old_a;
        Select_Probe_Bank(platform, bank_b);
    }
    // Bank a must be restored last: where the banks share memory, old_b is the altered word and
    // old_a has to overwrite it.
    platform.Probe_Write(old_b);
    Select_Probe_Bank(platform, bank_a);
    platform.Probe_Write(old_a);
    return different;
}

// The first match wins, so a board with a VESA BIOS is reported as VESA whatever its maker.
int16_t Detect_Adapter(Display_State& state, Vga_Platform& platform) {
    if (Vesa_Present(state, platform)) {
        // Total memory in 64 KB units.
        state.Has_512K = Buffer_Word(state.Vesa_Buffer, 0x12) >= 8;
        return ADAPTER_VESA;
    }
    // The ROM signature is checked first, so ports 1CEh and 1CFh are touched only on a board that
    // carries it.
    if (platform.Rom_Byte(0x40) == '3' && platform.Rom_Byte(0x41) == '1') {
        platform.Port_Out(0x1CE, 0xBB);
        state.Has_512K = (platform.Port_In(0x1CF) & 0x20) != 0;
        return ADAPTER_ATI;
    }
    Bios_Registers everex = Call_Bios(platform, 0x7000, 0);
    if (everex.AL() == 0x70) return Everex_Type(state, platform, everex);

    const uint8_t trident_version = Read_Register(platform, SEQUENCER, 0x0B);
    // The upper limit also rejects 0xFF, which has every bit set.
    if (trident_version >= 2 && trident_version <= 15) {
        state.Has_512K = true;
        platform.Message("\nT0000\n");
        return ADAPTER_TRIDENT;
    }
    if (Cirrus_Present(platform)) return ADAPTER_VIDEO_7_VEGA;

    Bios_Registers video_7 = Call_Bios(platform, 0x6F00, 0);
    if (video_7.BH() == 'V' && video_7.BL() == '7') {
        Bios_Registers memory = Call_Bios(platform, 0x6F07);
        // The top bit is masked off before the comparison: 0x82 counts as 2 and passes, 0x81
        // counts as 1 and does not.
        state.Has_512K = (memory.AH() & 0x7F) > 1;
        return ADAPTER_VIDEO_7;
    }
    if (Read_Register(platform, GRAPHICS, 0x09) == 0) {
        Write_Register(platform, GRAPHICS, 0x0F, 0x05);
        // Bank 1 must be distinct from bank 0 before bank 0x40 is tried for the memory size. Both
        // probes end on bank 0, the value the register held before.
        if (Probe_Bank_Memory(platform, 0, 1)) {
            state.Has_512K = Probe_Bank_Memory(platform, 0, 0x40);
            return ADAPTER_PARADISE;
        }
    }
    Bios_Registers chips = Call_Bios(platform, 0x5F00, 0);
    if (chips.AL() == 0x5F) {
        state.Has_512K = chips.BH() >= 1;
        return ADAPTER_CHIPS;
    }
    bool et4000 = false;
    // et4000 has meaning only when this returns true, because the CR 33h test can pass while the
    // segment port test fails.
    if (Tseng_Present(state, platform, et4000)) {
        return et4000 ? ADAPTER_TSENG_4000 : ADAPTER_TSENG_3000;
    }
    platform.Port_Out_Word(GRAPHICS, 0x200F);
    const uint8_t ahead = platform.Port_In(GRAPHICS + 1);
    if (ahead == 0x21 || ahead == 0x20) {
        state.Has_512K = true;
        return ahead == 0x21 ? ADAPTER_AHEAD_B : ADAPTER_AHEAD_A;
    }
    // Only the top three bits count, so any value from 0x60 to 0x7F matches.
    if ((platform.Port_In(0x3DE) & 0xE0) == 0x60) {
        platform.Port_Out(0x3DE, 0x0D);
        state.Has_512K = (platform.Port_In(0x3DF) & 0x80) != 0;
        return ADAPTER_OAK;
    }
    // Reached when no test matched, so an unrecognised board is treated as a plain VGA.
    return ADAPTER_STANDARD_VGA;
}
