// The modelled PC: its video BIOS (modes, colour registers, the chips' own calls, VESA), the
// window into video memory, the probe word, the ROM, the clock and messages. The registers and
// ports are in vga_registers.cpp, the screen as shown in vga_screen.cpp.

#include "display/vga_machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Models the PC's video BIOS, memory window, ROM and clock. Video_Bios finds a requested mode in
// the chip's table, checks that the memory holds it and passes it to Enter_Mode, which resets the
// registers, usually clears the memory and works out the window again. Bytes written to the window
// land at window_base_ plus the offset, through Store, which also widens the range of changed
// addresses. Memory is allocated by the first mode set or probe; until then window writes are
// dropped and reads give 0.
constexpr uint16_t ROM_SEGMENT = 0xC000;
constexpr uint16_t VESA_MODE_LIST = 0x0100;  // offset of the list of VESA modes in the ROM

// The 16 colours every graphics mode starts with; the other registers start black.
const Dac_Colour Default_Colours[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Low byte first, as the PC stores words, whatever the byte order of the host: 0102h becomes 02h,
// 01h.
void Put_Word(uint8_t* buffer, int offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value);
    buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A BIOS mode of a chip: its number, size and kind.
struct Mode {
    // Sixteen bits wide because the VESA numbers start at 100h; numbers set with AH = 0 have only
    // seven bits.
    uint16_t Number;
    int16_t Width, Height;
    bool Graphics;
    bool High_Colour;  // 15-bit words by itself (the ATI XL's mode 72h)
};

const Mode Common_Modes[] = {{0x03, 640, 400, false, false}, {0x13, 320, 200, true, false}};
const Mode Tseng_3000_Modes[] = {
    {0x2D, 640, 350, true, false}, {0x2E, 640, 480, true, false}, {0x30, 800, 600, true, false}};
const Mode Tseng_4000_Modes[] = {{0x2D, 640, 350, true, false},
                                 {0x2E, 640, 480, true, false},
                                 {0x2F, 640, 400, true, false},
                                 {0x30, 800, 600, true, false},
                                 {0x38, 1024, 768, true, false}};
const Mode Paradise_Modes[] = {{0x5E, 640, 400, true, false}, {0x5F, 640, 480, true, false}};
const Mode Oak_Modes[] = {{0x53, 640, 480, true, false}};
// Set through call 6F05h with the mode in BL.
const Mode Video_7_Modes[] = {
    {0x66, 640, 400, true, false}, {0x67, 640, 480, true, false}, {0x69, 800, 600, true, false}};
const Mode Ahead_Modes[] = {{0x60, 640, 400, true, false}, {0x61, 640, 480, true, false}};
const Mode Chips_Modes[] = {{0x78, 640, 400, true, false}, {0x79, 640, 480, true, false}};
// The ATI XL has mode 72h besides; the plain ATI only the first four.
const Mode Ati_Modes[] = {{0x61, 640, 400, true, false},
                          {0x62, 640, 480, true, false},
                          {0x63, 800, 600, true, false},
                          {0x64, 1024, 768, true, false},
                          {0x72, 640, 480, true, true}};
// Set through mode 70h with the mode in BL.
const Mode Everex_Modes[] = {{0x30, 640, 480, true, false}, {0x31, 800, 600, true, false}};
const Mode Trident_Modes[] = {{0x5C, 640, 400, true, false},
                              {0x5D, 640, 480, true, false},
                              {0x5E, 800, 600, true, false},
                              {0x62, 1024, 768, true, false}};
const Mode Vesa_Modes_Table[] = {{0x100, 640, 400, true, false},
                                 {0x101, 640, 480, true, false},
                                 {0x103, 800, 600, true, false},
                                 {0x105, 1024, 768, true, false},
                                 {0x107, 1280, 1024, true, false}};

// A count below N hides the entries at the end of a table. The result points into a constant
// table, so it stays valid, and it is null when the number is not listed.
template <size_t N>
const Mode* Find_In(const Mode (&table)[N], uint16_t number, size_t count = N) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].Number == number) return &table[i];
    }
    return nullptr;
}

// One byte a pixel, or two in high colour: 640 x 480 needs 307200 or 614400 bytes. The sum is done
// in 32 bits because these sizes do not fit in 16.
uint32_t Mode_Bytes(const Mode& mode, bool high_colour) {
    return static_cast<uint32_t>(mode.Width) * static_cast<uint32_t>(mode.Height) *
           (high_colour ? 2u : 1u);
}

// A mode set with AH = 0 on the chip, or null.
const Mode* Find_Mode(Vga_Chip chip, uint16_t number) {
    // Text mode 03h and mode 13h are looked up first, so every chip has them.
    const Mode* found = Find_In(Common_Modes, number);
    if (found != nullptr) return found;
    switch (chip) {
        case Vga_Chip::Tseng_3000:
            return Find_In(Tseng_3000_Modes, number);
        case Vga_Chip::Tseng_4000:
            return Find_In(Tseng_4000_Modes, number);
        case Vga_Chip::Paradise:
        case Vga_Chip::Att_Vdc600:
            return Find_In(Paradise_Modes, number);
        case Vga_Chip::Oak:
            return Find_In(Oak_Modes, number);
        case Vga_Chip::Ahead_A:
        case Vga_Chip::Ahead_B:
            return Find_In(Ahead_Modes, number);
        case Vga_Chip::Chips_And_Technologies:
            return Find_In(Chips_Modes, number);
        case Vga_Chip::Ati:
            // The count of 4 stops before the table's last entry, mode 72h.
            return Find_In(Ati_Modes, number, 4);
        case Vga_Chip::Ati_Xl:
            return Find_In(Ati_Modes, number);
        case Vga_Chip::Trident:
            return Find_In(Trident_Modes, number);
        // Standard VGA, Video 7 and Everex chips have no further modes here; Video_Bios looks up
        // the Video 7 and Everex tables itself.
        default:
            return nullptr;
    }
}

}  // namespace

Vga_Machine::Vga_Machine(const Vga_Machine_Config& config) : config_(config), rom_(0x8000, 0) {
    if (Chip_Is(Vga_Chip::Ati) || Chip_Is(Vga_Chip::Ati_Xl)) {
        rom_[0x40] = '3';
        rom_[0x41] = '1';
    }
    // The list holds only the modes that fit the memory and ends with FFFFh, as VESA callers
    // expect. Call 4F00h hands out its address.
    if (config_.Vesa_Bios) {
        const std::vector<uint16_t> modes = Vesa_Modes();
        uint16_t offset = VESA_MODE_LIST;
        for (uint16_t mode : modes) {
            Put_Word(rom_.data(), offset, mode);
            offset = static_cast<uint16_t>(offset + 2);
        }
        Put_Word(rom_.data(), offset, 0xFFFF);
    }
    const char* oem = "Modelled VGA BIOS";
    // The name goes to 200h, where call 4F00h points. The mode list at 100h takes at most 12 bytes
    // (five modes and the end mark), so the two do not meet.
    std::memcpy(rom_.data() + 0x200, oem, std::strlen(oem) + 1);
    Reset_Registers(false);
}

// Can be called repeatedly: only the first call allocates, so contents survive. The floor of 64 KB
// keeps the size above zero, which the remainder in Store relies on.
void Vga_Machine::Memory_Ready() {
    if (memory_.empty()) {
        const uint32_t kilobytes = config_.Memory_Kilobytes < 64 ? 64 : config_.Memory_Kilobytes;
        memory_.assign(static_cast<size_t>(kilobytes) * 1024, 0);
    }
}

uint8_t Vga_Machine::Memory(uint32_t address) const {
    if (memory_.empty()) return 0;
    // Addresses past the end wrap round: with 256 KB, address 327680 reads byte 65536.
    return memory_[address % memory_.size()];
}

// Needs allocated memory, or the remainder divides by zero: Window_Write_Byte checks for it and
// Probe_Write calls Memory_Ready. The range is inclusive and is updated with the wrapped address.
void Vga_Machine::Store(uint32_t address, uint8_t value) {
    address = static_cast<uint32_t>(address % memory_.size());
    memory_[address] = value;
    if (address < changed_low_) changed_low_ = address;
    if (address > changed_high_) changed_high_ = address;
}

bool Vga_Machine::Paradise_Like() const {
    return Chip_Is(Vga_Chip::Paradise) || Chip_Is(Vga_Chip::Att_Vdc600);
}

std::vector<uint16_t> Vga_Machine::Vesa_Modes() const {
    std::vector<uint16_t> modes;
    for (const Mode& mode : Vesa_Modes_Table) {
        // With 512 KB (524288 bytes) modes 100h, 101h and 103h stay, the last needing 480000
        // bytes; 105h needs 786432 and is left out.
        if (Mode_Bytes(mode, false) <= config_.Memory_Kilobytes * 1024) {
            modes.push_back(mode.Number);
        }
    }
    return modes;
}

void Vga_Machine::Reset_Registers(bool graphics) {
    // What a mode set leaves in the registers that decide the screen's layout.
    sequencer_[0x00] = 0x03;
    sequencer_[0x02] = 0x0F;
    // Bit 3 chains the planes, so that each window byte is one pixel. Window_Write_Byte tests it,
    // and clearing it in mode 13h gives the four-plane layout.
    sequencer_[0x04] = graphics ? 0x0E : 0x02;
    // Bit 3 is set for text and clear for graphics; while it is set, Window_Write_Byte drops
    // everything.
    graphics_[0x06] = graphics ? 0x05 : 0x0E;
    misc_ = graphics ? 0x63 : 0x67;
    if (graphics) misc_ = static_cast<uint8_t>(misc_ | 0x80);
    crtc_[0x01] = 0x4F;
    crtc_[0x07] = 0x1F;
    crtc_[0x09] = graphics ? 0x41 : 0x4F;
    crtc_[0x11] = 0x8E;
    crtc_[0x12] = 0x8F;
    crtc_[0x13] = 0x28;
    crtc_[0x14] = graphics ? 0x40 : 0x1F;
    crtc_[0x17] = 0xA3;
    // Every bank back to 0.
    tseng_segment_ = 0;
    graphics_[0x09] = 0;
    graphics_[0x0D] = 0;
    oak_[0x11] = 0;
    sequencer_[0xF9] = 0;
    sequencer_[0xF6] = 0;
    sequencer_[0x08] = 0;
    sequencer_[0x0E] = 0x02;  // Trident: bank 0 reads back inverted in bit 1
    ahead_a_port_3d0_ = 0;
    chips_[0x10] = 0;
    ati_[0xB2] = 0;
    vesa_position_ = 0;
    // A mode set discards any palette loaded earlier, so callers load theirs afterwards.
    for (int i = 0; i < 256; ++i) dac_[i] = i < 16 ? Default_Colours[i] : Dac_Colour{};
    dac_high_colour_ = false;
}

// Does not check the size against the memory: callers do that before they get here.
void Vga_Machine::Enter_Mode(uint16_t number, int width, int height, bool graphics,
                             bool high_colour, bool clear) {
    Memory_Ready();
    mode_ = number;
    mode_width_ = width;
    mode_height_ = height;
    mode_graphics_ = graphics;
    mode_vesa_ = false;
    Reset_Registers(graphics);
    // Must come after Reset_Registers, which turns high colour off.
    dac_high_colour_ = high_colour;
    if (clear) std::fill(memory_.begin(), memory_.end(), 0);
    // The reset put the bank registers back to 0, so the window base has to be worked out again.
    Window_Moved();
}

bool Vga_Machine::Set_Mode(uint16_t number, bool clear, bool high_colour, bool graphics_only) {
    const Mode* mode = Find_Mode(config_.Chip, number);
    // The graphics_only test matters for call 10F0h, which passes just the low byte of a mode:
    // VESA mode 103h arrives as 03h and would otherwise set text mode.
    if (mode == nullptr || (graphics_only && !mode->Graphics)) return false;
    const bool words = high_colour || mode->High_Colour;
    // All refusals come before Enter_Mode, so a failed call leaves the mode as it was. Mode 2Eh in
    // high colour needs 614400 bytes and is refused with 512 KB.
    if (Mode_Bytes(*mode, words) > config_.Memory_Kilobytes * 1024) return false;
    Enter_Mode(number, mode->Width, mode->Height, mode->Graphics, words, clear);
    return true;
}

// Each block handles one family of calls and returns. A call that no block takes leaves the
// registers as they came in, which is how a caller sees that the function is absent.
void Vga_Machine::Video_Bios(Bios_Registers& r, uint8_t* buffer) {
    ++changes_;
    // Any call, even a query, marks the whole screen as changed, so no case below has to work out
    // whether it altered the picture.
    all_changed_ = true;
    // Recorded before the call is carried out, because the answers overwrite the same registers.
    if (config_.Keep_Log) bios_calls_.push_back({r});
    const uint8_t ah = r.AH(), al = r.AL();
    if (ah == 0x00) {
        // Bit 7 of AL asks to keep the memory: 93h sets mode 13h without clearing it.
        const bool clear = (al & 0x80) == 0;
        const uint8_t number = al & 0x7F;
        if (number == 0x70 && config_.Everex_Bios_Id != 0) {
            // The Everex BIOS sets its own modes through mode 70h, the mode in BL.
            const Mode* mode = Find_In(Everex_Modes, r.BL());
            if (mode != nullptr && Mode_Bytes(*mode, false) <= config_.Memory_Kilobytes * 1024) {
                Enter_Mode(mode->Number, mode->Width, mode->Height, true, false, clear);
            }
            return;
        }
        Set_Mode(number, clear, false);
        return;
    }
    if (r.AX == 0x1010) {
        // Colour registers hold 6 bits a component, so a value of 64 wraps to 0. Red comes in DH,
        // green in CH and blue in CL.
        dac_[r.BX & 0xFF] = {static_cast<uint8_t>(r.DH() & 0x3F),
                             static_cast<uint8_t>(r.CH() & 0x3F),
                             static_cast<uint8_t>(r.CL() & 0x3F)};
        return;
    }
    // Without the converter AL stays F1h, so the test for 10h in Vga_Display::Open fails and high
    // colour is refused.
    if (r.AX == 0x10F1 && config_.High_Colour_Dac) {
        r.AX = 0x1010;  // AL = 10h: supported
        r.BX = static_cast<uint16_t>((r.BX & 0xFF00) | 0x01);
        return;
    }
    if (r.AX == 0x10F0 && config_.High_Colour_Dac) {
        // A graphics mode the BIOS knows is set in high colour; otherwise the mode in use
        // switches to 15-bit words.
        if (!Set_Mode(r.BL(), true, true, true)) {
            dac_high_colour_ = true;
            ++changes_;
        }
        r.AX = 0x1010;
        return;
    }
    if (ah == 0x4F && config_.Vesa_Bios) {
        Vesa_Call(r, buffer);
        // Needed after the call: 4F05h moves the bank position, and 4F02h sets mode_vesa_ only
        // after Enter_Mode has already worked out the window.
        Window_Moved();
        return;
    }
    if (Chip_Is(Vga_Chip::Video_7) && ah == 0x6F) {
        if (al == 0x00) {
            r.BX = static_cast<uint16_t>(('V' << 8) | '7');
        } else if (al == 0x07) {
            // AH: memory in 256 KB units, bit 7 set for video RAM.
            const uint16_t units = static_cast<uint16_t>(config_.Memory_Kilobytes / 256);
            // With 1024 KB there are 4 units, so AX becomes 846Fh.
            r.AX = static_cast<uint16_t>(((0x80 | (units & 0x7F)) << 8) | 0x6F);
        } else if (al == 0x05) {
            const Mode* mode = Find_In(Video_7_Modes, r.BL());
            if (mode != nullptr && Mode_Bytes(*mode, false) <= config_.Memory_Kilobytes * 1024) {
                Enter_Mode(mode->Number, mode->Width, mode->Height, true, false, true);
            }
        }
        return;
    }
    if (Chip_Is(Vga_Chip::Chips_And_Technologies) && r.AX == 0x5F00) {
        const uint8_t memory = config_.Memory_Kilobytes >= 1024  ? 2
                               : config_.Memory_Kilobytes >= 512 ? 1
                                                                 : 0;
        r.AX = 0x5F5F;
        r.BX = static_cast<uint16_t>((memory << 8) | 0x01);
        return;
    }
    if (config_.Everex_Bios_Id != 0 && r.AX == 0x7000) {
        // CH bits 6 and 7: 0 for 256 KB, 1 for 512 KB, 2 for 1 MB, 3 for 2 MB.
        const uint8_t memory = config_.Memory_Kilobytes >= 2048   ? 3
                               : config_.Memory_Kilobytes >= 1024 ? 2
                               : config_.Memory_Kilobytes >= 512  ? 1
                                                                  : 0;
        r.AX = 0x7070;
        // Only the top two bits of CX are replaced: 1 MB gives 2, shifted to 8000h.
        r.CX = static_cast<uint16_t>((memory << 14) | (r.CX & 0x3FFF));
        r.DX = config_.Everex_Bios_Id;
        return;
    }
}

// A case that succeeds sets AX to 004Fh and returns; one that breaks out falls to the failure code
// at the end.
void Vga_Machine::Vesa_Call(Bios_Registers& r, uint8_t* buffer) {
    const std::vector<uint16_t> modes = Vesa_Modes();
    // Tests the modes the memory holds, not the whole table. It is asked before vesa_mode, so that
    // lookup cannot come back null.
    auto listed = [&](uint16_t mode) {
        for (uint16_t m : modes) {
            if (m == mode) return true;
        }
        return false;
    };
    auto vesa_mode = [&](uint16_t mode) -> const Mode* { return Find_In(Vesa_Modes_Table, mode); };
    switch (r.AL()) {
        case 0x00:
            if (buffer == nullptr) break;
            std::memset(buffer, 0, Vesa_Buffer_Size);
            std::memcpy(buffer, "VESA", 4);
            Put_Word(buffer, 0x04, 0x0102);
            // Far pointers are stored offset first, then segment: this pair is C000:0200, the
            // name, and the one at 0Eh is C000:0100, the mode list.
            Put_Word(buffer, 0x06, 0x0200);
            Put_Word(buffer, 0x08, ROM_SEGMENT);
            Put_Word(buffer, 0x0E, VESA_MODE_LIST);
            Put_Word(buffer, 0x10, ROM_SEGMENT);
            // Memory is given in 64 KB units: 1024 KB is 16.
            Put_Word(buffer, 0x12, static_cast<uint16_t>(config_.Memory_Kilobytes / 64));
            r.AX = 0x004F;
            return;
        case 0x01: {
            if (buffer == nullptr || !listed(r.CX)) break;
            const Mode* mode = vesa_mode(r.CX);
            std::memset(buffer, 0, Vesa_Buffer_Size);
            Put_Word(buffer, 0x00, 0x009B);
            buffer[0x02] = 0x07;  // window A: readable, writable
            Put_Word(buffer, 0x04, config_.Vesa_Granularity_Kilobytes);
            Put_Word(buffer, 0x06, 64);
            Put_Word(buffer, 0x08, 0xA000);
            // Bytes in a line, equal to the width in pixels at 12h because these modes use one
            // byte a pixel.
            Put_Word(buffer, 0x10, static_cast<uint16_t>(mode->Width));
            Put_Word(buffer, 0x12, static_cast<uint16_t>(mode->Width));
            Put_Word(buffer, 0x14, static_cast<uint16_t>(mode->Height));
            r.AX = 0x004F;
            return;
        }
        case 0x02: {
            // Bit 15 is the request to keep the memory, not part of the number: 8101h sets mode
            // 101h without clearing.
            const uint16_t number = r.BX & 0x7FFF;
            if (!listed(number)) break;
            const Mode* mode = vesa_mode(number);
            Enter_Mode(number, mode->Width, mode->Height, true, false, (r.BX & 0x8000) == 0);
            // Set after Enter_Mode, which clears it.
            mode_vesa_ = true;
            r.AX = 0x004F;
            return;
        }
        case 0x05:
            if (r.BH() != 0 || r.BL() != 0) break;  // only window A is set
            // Only stored here; the window moves when Video_Bios calls Window_Moved after this
            // returns.
            vesa_position_ = r.DX;
            r.AX = 0x004F;
            return;
        default:
            break;
    }
    r.AX = 0x014F;  // failed
}

void Vga_Machine::Window_Write_Byte(uint16_t offset, uint8_t value) {
    // The window at A000h exists only while the memory map selects it (not in text mode).
    if ((graphics_[0x06] & 0x08) != 0 || memory_.empty()) return;
    ++changes_;
    const uint32_t address = window_base_ + offset;
    // Only mode 13h with the chain bit off is treated as planar. Every other graphics mode is
    // linear, one address for each byte.
    if ((sequencer_[0x04] & 0x08) != 0 || mode_ != 0x13) {
        Store(address, value);
        return;
    }
    // Planes not chained: the byte goes to every plane the map mask selects.
    for (uint32_t plane = 0; plane < 4; ++plane) {
        // Plane p of offset a is kept at 4a + p, so offset 80 with mask 0Fh fills addresses 320 to
        // 323, four pixels in one write.
        if ((sequencer_[0x02] >> plane) & 1) Store(address * 4 + plane, value);
    }
}

void Vga_Machine::Window_Write_Word(uint16_t offset, uint16_t value) {
    Window_Write_Byte(offset, static_cast<uint8_t>(value));
    // At offset FFFFh the high byte is dropped; without the test the sum would wrap and overwrite
    // offset 0.
    if (offset < 0xFFFF)
        Window_Write_Byte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// Goes straight to memory without the memory-map test of the window, so it also works in text
// mode.
uint16_t Vga_Machine::Probe_Read() {
    Memory_Ready();
    // On a Paradise board GR 9 moves the text window too, in 4 KB steps.
    const uint32_t base = Paradise_Like() ? graphics_[0x09] * 4096u : 0;
    return static_cast<uint16_t>(Memory(base) | (Memory(base + 1) << 8));
}

void Vga_Machine::Probe_Write(uint16_t value) {
    Memory_Ready();
    // The same base as in Probe_Read, so a word reads back as long as GR 9 is unchanged. With GR 9
    // at 1 a Paradise board uses address 4096, other chips still 0.
    const uint32_t base = Paradise_Like() ? graphics_[0x09] * 4096u : 0;
    Store(base, static_cast<uint8_t>(value));
    Store(base + 1, static_cast<uint8_t>(value >> 8));
}

uint8_t Vga_Machine::Rom_Byte(uint16_t offset) {
    return offset < rom_.size() ? rom_[offset] : 0xFF;
}

uint16_t Vga_Machine::Far_Word(uint16_t segment, uint16_t offset) {
    // Only the ROM is modelled; anything else reads as an empty bus.
    if (segment != ROM_SEGMENT || offset + 1u >= rom_.size()) return 0xFFFF;
    return static_cast<uint16_t>(rom_[offset] | (rom_[offset + 1] << 8));
}

long Vga_Machine::Clock_Seconds() {
    if (config_.Real_Clock) return static_cast<long>(std::time(nullptr));
    return clock_milliseconds_ / 1000;
}

void Vga_Machine::Wait_A_Moment() {
    if (config_.Real_Clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        // Ten waits make a second, so the five-second pause in Vga_Display::Open, begun at time 0,
        // ends after 50 waits. Time moves only here, and a loop on the clock that did not wait
        // would never end.
        clock_milliseconds_ += 100;
    }
}

void Vga_Machine::Message(const std::string& text) {
    messages_ += text;
    if (config_.Print_Messages) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Flushed at once so that the text is visible during a pause that follows it.
        std::fflush(stdout);
    }
}
