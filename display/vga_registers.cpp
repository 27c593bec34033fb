// The modelled adapters' registers and ports: which registers each chip has, what reading and
// writing them does, and where their bank registers put the window into video memory.

#include "display/vga_machine.h"

namespace {

constexpr uint8_t CIRRUS_KEY = 0xEC;  // CR 1Fh of the Cirrus chip with CR 0Ch at 0

}  // namespace

// Indexes 0 to 4 exist on all chips; the rest depend on the chip. F6h and F9h of the Video 7 come
// and go with its extension switch, so the answer can change while the machine runs.
bool Vga_Machine::Sequencer_Exists(uint8_t index) const {
    if (index <= 4) return true;
    switch (config_.Chip) {
        case Vga_Chip::Video_7:
            return index == 0x06 || ((index == 0xF6 || index == 0xF9) && video_7_extensions_);
        case Vga_Chip::Video_7_Vega:
            return index == 0x06;
        case Vga_Chip::Everex:
            return index == 0x08;
        case Vga_Chip::Trident:
            return index == 0x0B || index == 0x0E;
        default:
            return false;
    }
}

bool Vga_Machine::Graphics_Exists(uint8_t index) const {
    if (index <= 8) return true;
    if (Paradise_Like()) return index >= 0x09 && index <= 0x0F;
    if (Chip_Is(Vga_Chip::Ahead_A) || Chip_Is(Vga_Chip::Ahead_B)) {
        return index == 0x0D || index == 0x0F;
    }
    return false;
}

bool Vga_Machine::Crtc_Exists(uint8_t index) const {
    if (index <= 0x18) return true;
    if (Chip_Is(Vga_Chip::Tseng_4000)) return index == 0x33 || index == 0x37;
    if (Chip_Is(Vga_Chip::Video_7_Vega)) return index == 0x1F;
    return false;
}

// Not a plain lookup: on the Trident, reading index 0Bh also switches to the new register set,
// which Write_Sequencer demands before it accepts index 0Eh. An index the chip lacks reads FFh.
uint8_t Vga_Machine::Read_Sequencer(uint8_t index) {
    if (!Sequencer_Exists(index)) return 0xFF;
    if (index == 0x06 && Chip_Is(Vga_Chip::Video_7)) return video_7_extensions_ ? 1 : 0;
    if (index == 0x06 && Chip_Is(Vga_Chip::Video_7_Vega)) return cirrus_unlocked_ ? 1 : 0;
    if (index == 0x0B && Chip_Is(Vga_Chip::Trident)) {
        trident_new_registers_ = true;
        return config_.Trident_Version;
    }
    return sequencer_[index];
}

uint8_t Vga_Machine::Read_Graphics(uint8_t index) {
    if (!Graphics_Exists(index)) return 0xFF;
    if (index == 0x0F && (Chip_Is(Vga_Chip::Ahead_A) || Chip_Is(Vga_Chip::Ahead_B))) {
        // Enabled with 20h, the register reads the chip version in its low bits.
        if ((graphics_[0x0F] & 0xF0) != 0x20) return 0;
        return Chip_Is(Vga_Chip::Ahead_B) ? 0x21 : 0x20;
    }
    return graphics_[index];
}

uint8_t Vga_Machine::Read_Crtc(uint8_t index) {
    if (!Crtc_Exists(index)) return 0xFF;
    if (index == 0x33 && Chip_Is(Vga_Chip::Tseng_4000)) return crtc_[0x33] & 0x0F;
    if (index == 0x37 && Chip_Is(Vga_Chip::Tseng_4000)) {
        // Bits 1 and 3 set: at least 512 KB.
        return config_.Memory_Kilobytes >= 512 ? 0x0B : 0x01;
    }
    if (index == 0x1F && Chip_Is(Vga_Chip::Video_7_Vega)) {
        // The key follows the present CR 0Ch: with 12h there, this reads ECh xor 12h = FEh.
        return static_cast<uint8_t>(CIRRUS_KEY ^ crtc_[0x0C]);
    }
    return crtc_[index];
}

void Vga_Machine::Write_Sequencer(uint8_t index, uint8_t value) {
    if (index == 0x06 && Chip_Is(Vga_Chip::Video_7)) {
        // EAh opens F6h and F9h, AEh closes them, and other values are ignored. The state is kept
        // apart from sequencer_; Read_Sequencer reports it as 1 or 0.
        if (value == 0xEA) video_7_extensions_ = true;
        if (value == 0xAE) video_7_extensions_ = false;
        return;
    }
    if (index == 0x06 && Chip_Is(Vga_Chip::Video_7_Vega)) {
        const uint8_t key = static_cast<uint8_t>(CIRRUS_KEY ^ crtc_[0x0C]);
        // The key with its halves exchanged locks again: with CR 0Ch at 0, ECh unlocks and CEh
        // locks.
        const uint8_t swapped = static_cast<uint8_t>((key << 4) | (key >> 4));
        if (value == key) cirrus_unlocked_ = true;
        if (value == swapped) cirrus_unlocked_ = false;
        return;
    }
    if (index == 0x0B && Chip_Is(Vga_Chip::Trident)) {
        trident_new_registers_ = false;  // writing selects the old register set
        return;
    }
    // Dropped until index 0Bh has been read; a write to 0Bh closes the register again.
    if (index == 0x0E && Chip_Is(Vga_Chip::Trident) && !trident_new_registers_) return;
    if (!Sequencer_Exists(index)) return;
    sequencer_[index] = value;
}

void Vga_Machine::Write_Graphics(uint8_t index, uint8_t value) {
    if (!Graphics_Exists(index)) return;
    // Index 0Fh lies outside the locked range, since it holds the key: 5 in its low three bits
    // opens 09h to 0Eh. Reading is not locked.
    if (Paradise_Like() && index >= 0x09 && index <= 0x0E && (graphics_[0x0F] & 0x07) != 0x05) {
        return;  // locked
    }
    const bool ahead = Chip_Is(Vga_Chip::Ahead_A) || Chip_Is(Vga_Chip::Ahead_B);
    if (ahead && index == 0x0D && (graphics_[0x0F] & 0xF0) != 0x20) return;  // not enabled
    graphics_[index] = value;
}

void Vga_Machine::Write_Crtc(uint8_t index, uint8_t value) {
    if (!Crtc_Exists(index)) return;
    // CR 11h itself is beyond the protected range, so the protection can be lifted by clearing its
    // bit 7.
    if ((crtc_[0x11] & 0x80) != 0 && index <= 0x07) {
        // Write-protected; only the line compare bit of CR 7 still changes.
        if (index == 0x07)
            crtc_[0x07] = static_cast<uint8_t>((crtc_[0x07] & ~0x10) | (value & 0x10));
        return;
    }
    crtc_[index] = value;
}

// A data port answers for the register last selected through its index port. Extension ports of a
// chip other than the modelled one read FFh, as do unknown ports. Reading 3C5h can change state
// through Read_Sequencer.
uint8_t Vga_Machine::Port_In(uint16_t port) {
    const bool tseng = Chip_Is(Vga_Chip::Tseng_3000) || Chip_Is(Vga_Chip::Tseng_4000);
    const bool ati = Chip_Is(Vga_Chip::Ati) || Chip_Is(Vga_Chip::Ati_Xl);
    switch (port) {
        case 0x3C4:
            return sequencer_index_;
        case 0x3C5:
            return Read_Sequencer(sequencer_index_);
        case 0x3CE:
            return graphics_index_;
        case 0x3CF:
            return Read_Graphics(graphics_index_);
        case 0x3D4:
            return crtc_index_;
        case 0x3D5:
            return Read_Crtc(crtc_index_);
        case 0x3CC:
            return misc_;
        case 0x3CD:
            return tseng ? tseng_segment_ : 0xFF;
        case 0x1CE:
            return ati ? ati_index_ : 0xFF;
        case 0x1CF:
            if (!ati) return 0xFF;
            // Computed from the configuration, so a value written to index BBh is stored but not
            // read back.
            if (ati_index_ == 0xBB) return config_.Memory_Kilobytes >= 512 ? 0x20 : 0x00;
            return ati_[ati_index_];
        case 0x3DE:
            return Chip_Is(Vga_Chip::Oak) ? static_cast<uint8_t>(0x60 | (oak_index_ & 0x1F)) : 0xFF;
        case 0x3DF:
            if (!Chip_Is(Vga_Chip::Oak)) return 0xFF;
            if (oak_index_ == 0x0D) return config_.Memory_Kilobytes >= 512 ? 0x80 : 0x00;
            return oak_[oak_index_];
        case 0x3D6:
            return Chip_Is(Vga_Chip::Chips_And_Technologies) ? chips_index_ : 0xFF;
        case 0x3D7:
            if (!Chip_Is(Vga_Chip::Chips_And_Technologies) || !chips_enabled_) return 0xFF;
            return chips_[chips_index_];
        case 0x3D0:
            return Chip_Is(Vga_Chip::Ahead_A) ? ahead_a_port_3d0_ : 0xFF;
        default:
            return 0xFF;
    }
}

// Routes a byte to its register, then recomputes the window, because bank bits are spread over
// sequencer, graphics, miscellaneous and chip-specific ports. The test for screen changes relies
// on the index selected by an earlier write.
void Vga_Machine::Port_Out(uint16_t port, uint8_t value) {
    ++changes_;
    if (config_.Keep_Log) port_writes_.push_back({port, value});
    // Timing, layout and the memory map change the whole screen; the plane mask and the banks
    // change nothing that is shown.
    if (port == 0x3D5 || port == 0x3C2 || (port == 0x3C5 && sequencer_index_ != 0x02) ||
        (port == 0x3CF && graphics_index_ <= 0x08)) {
        all_changed_ = true;
    }
    switch (port) {
        case 0x3C4:
            sequencer_index_ = value;
            break;
        case 0x3C5:
            Write_Sequencer(sequencer_index_, value);
            break;
        case 0x3CE:
            graphics_index_ = value;
            break;
        case 0x3CF:
            Write_Graphics(graphics_index_, value);
            break;
        case 0x3D4:
            crtc_index_ = value;
            break;
        case 0x3D5:
            Write_Crtc(crtc_index_, value);
            break;
        case 0x3C2:
            misc_ = value;
            break;
        case 0x3CD:
            if (Chip_Is(Vga_Chip::Tseng_3000) || Chip_Is(Vga_Chip::Tseng_4000))
                tseng_segment_ = value;
            break;
        case 0x1CE:
            ati_index_ = value;
            break;
        case 0x1CF:
            ati_[ati_index_] = value;
            break;
        case 0x3DE:
            oak_index_ = value;
            break;
        case 0x3DF:
            oak_[oak_index_] = value;
            break;
        case 0x46E8:
            // Two steps open the chip's registers: bit 4 here enters setup, then bit 7 at port
            // 103h, heeded during setup alone, enables them. Until then 3D7h ignores writes and
            // reads FFh.
            chips_setup_ = (value & 0x10) != 0;
            break;
        case 0x103:
            if (chips_setup_) chips_enabled_ = (value & 0x80) != 0;
            break;
        case 0x3D6:
            chips_index_ = value;
            break;
        case 0x3D7:
            if (chips_enabled_) chips_[chips_index_] = value;
            break;
        case 0x3D0:
            ahead_a_port_3d0_ = value;
            break;
        default:
            break;
    }
    Window_Moved();
}

void Vga_Machine::Port_Out_Word(uint16_t port, uint16_t value) {
    // Index first, then data: the other order would send the value to the register selected
    // before.
    Port_Out(port, static_cast<uint8_t>(value));
    Port_Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// Gives the byte address in video memory that offset 0 of the window reaches, decoded from the
// registers as they stand. Set_Bank encodes what is decoded here, so a change to a chip's layout
// must be made in both.
uint32_t Vga_Machine::Chip_Window_Base() const {
    constexpr uint32_t K64 = 65536;
    // A VESA mode goes by vesa_position_ and ignores the chip's own bank registers: position 2 at
    // 64 KB granularity gives 131072.
    if (mode_vesa_)
        return static_cast<uint32_t>(vesa_position_) * config_.Vesa_Granularity_Kilobytes * 1024;
    switch (config_.Chip) {
        case Vga_Chip::Tseng_3000:
            return (tseng_segment_ & 0x07) * K64;
        case Vga_Chip::Tseng_4000:
            return (tseng_segment_ & 0x0F) * K64;
        case Vga_Chip::Paradise:
        case Vga_Chip::Att_Vdc600:
            // Counted in 4 KB steps: bank 3 is written as 48, and 48 * 4096 = 196608 = 3 * 65536.
            return graphics_[0x09] * 4096u;
        case Vga_Chip::Oak:
            return (oak_[0x11] & 0x0F) * K64;
        case Vga_Chip::Video_7: {
            // Bank 6 arrives as bit 0 of F9h clear, miscellaneous bit 5 set and 1 in the low bits
            // of F6h: 0 | 2 | 4.
            const unsigned bank =
                (sequencer_[0xF9] & 1) | ((misc_ >> 5) & 1) << 1 | (sequencer_[0xF6] & 0x03) << 2;
            return bank * K64;
        }
        case Vga_Chip::Ahead_A: {
            const unsigned bank = ((misc_ >> 5) & 1) | (ahead_a_port_3d0_ & 0x07) << 1;
            return bank * K64;
        }
        case Vga_Chip::Ahead_B:
            return (graphics_[0x0D] & 0x0F) * K64;
        case Vga_Chip::Chips_And_Technologies:
            return chips_[0x10] * 16384u;
        case Vga_Chip::Ati:
        case Vga_Chip::Ati_Xl:
            return ((ati_[0xB2] >> 1) & 0x0F) * K64;
        case Vga_Chip::Everex: {
            // The miscellaneous bit counts inverted: clear adds 2 to the bank, set adds 0.
            const unsigned bank = ((sequencer_[0x08] >> 7) & 1) | (((~misc_) >> 5) & 1) << 1;
            return bank * K64;
        }
        case Vga_Chip::Trident:
            // Bit 1 is stored inverted, so register value 2 is bank 0 and value 0 is bank 2.
            return ((sequencer_[0x0E] ^ 0x02) & 0x0F) * K64;
        default:
            return 0;
    }
}

// Writes that leave the base alone are not logged. A bank spread over two registers can log a stop
// in between: Everex bank 1 to bank 2 passes through bank 0.
void Vga_Machine::Window_Moved() {
    const uint32_t base = Chip_Window_Base();
    if (base == window_base_) return;
    window_base_ = base;
    if (config_.Keep_Log) window_bases_.push_back(base);
}
