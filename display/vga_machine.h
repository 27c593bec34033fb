#pragma once
// A PC with a VGA or super-VGA adapter, in software: the video BIOS, the adapter's registers, its
// video memory seen through the 64 KB window with the adapter's own way of choosing the bank, the
// colour registers, the ROM bytes detection reads, and a clock. Each adapter answers only what
// its own hardware answers, closely enough that detection, mode setting, bank switching and the
// palettes of the screen code can be checked on it, and its screen can be shown: the memory
// decoded through the mode and the colour registers into RGB.
//
// Example: Vga_Machine machine(Machine_With(Vga_Chip::Tseng_4000, 1024)) is a Tseng Labs ET4000
// with 1 MB; after mode 2Eh it shows 640 x 480 pixels, each byte of memory an index into the
// colour registers, and port 3CDh selects which 64 KB of memory the window at A000h reaches.

#include <cstdint>
#include <string>
#include <vector>

#include "display/palettes.h"
#include "display/vga_platform.h"

enum class Vga_Chip {
    Standard_Vga,
    Tseng_3000,
    Tseng_4000,
    Att_Vdc600,
    Oak,
    Video_7,
    Video_7_Vega,  // a Video 7 board on a Cirrus chip
    Paradise,
    Ahead_A,
    Ahead_B,
    Chips_And_Technologies,
    Ati,
    Ati_Xl,
    Everex,
    Trident,
};

struct Vga_Machine_Config {
    Vga_Chip Chip = Vga_Chip::Standard_Vga;
    uint32_t Memory_Kilobytes = 256;
    // A high-colour colour converter (answers BIOS 10F1h and 10F0h).
    bool High_Colour_Dac = false;
    // A VESA BIOS: modes 100h to 107h as far as the memory holds them, and bank switching by call.
    bool Vesa_Bios = false;
    uint16_t Vesa_Granularity_Kilobytes = 64;
    // The chip number an Everex BIOS answers (in DX of call 7000h); 0 for no Everex BIOS.
    uint16_t Everex_Bios_Id = 0;
    // What a Trident chip reads in SR 0Bh.
    uint8_t Trident_Version = 4;
    // Time from the real clock, waiting by sleeping; otherwise a clock of its own that each wait
    // moves on by a tenth of a second, so tests never wait.
    bool Real_Clock = false;
    // Messages also go to standard output (they are always kept for Messages()).
    bool Print_Messages = false;
    // Keep a record of port writes, BIOS calls and window moves (for tests).
    bool Keep_Log = false;
};

// The usual set-up of an adapter: an Everex chip gets its own BIOS (chip E6730); the rest as
// the defaults say.
Vga_Machine_Config Machine_With(Vga_Chip chip, uint32_t kilobytes);

// Reads a machine description such as "tseng4000 1m hicolour" or "paradise 512k" or
// "vga vesa": an adapter name, a memory size (with k or m), and the words hicolour,
// no-hicolour and vesa, in any order, separated by blanks or commas. False with a reason in
// error when a word is not understood; the config keeps what it had for missing parts.
bool Parse_Machine_Description(const std::string& text, Vga_Machine_Config& config,
                               std::string& error);
// The adapter names Parse_Machine_Description knows, in one line.
std::string Machine_Names();

struct Screen_Geometry {
    int Width = 0, Height = 0;
    bool Graphics = false;     // false in text mode: the screen shows black
    bool High_Colour = false;  // 15-bit words rather than colour register indices
};

struct Bios_Call {
    Bios_Registers In;
};
struct Port_Write {
    uint16_t Port;
    uint8_t Value;
};

class Vga_Machine : public Vga_Platform {
  public:
    explicit Vga_Machine(const Vga_Machine_Config& config);

    void Video_Bios(Bios_Registers& registers, uint8_t* buffer) override;
    uint8_t Port_In(uint16_t port) override;
    void Port_Out(uint16_t port, uint8_t value) override;
    void Port_Out_Word(uint16_t port, uint16_t value) override;
    void Window_Write_Byte(uint16_t offset, uint8_t value) override;
    void Window_Write_Word(uint16_t offset, uint16_t value) override;
    uint16_t Probe_Read() override;
    void Probe_Write(uint16_t value) override;
    uint8_t Rom_Byte(uint16_t offset) override;
    uint16_t Far_Word(uint16_t segment, uint16_t offset) override;
    long Clock_Seconds() override;
    void Wait_A_Moment() override;
    void Message(const std::string& text) override;

    const Vga_Machine_Config& Config() const { return config_; }
    // What the screen shows now.
    Screen_Geometry Screen() const;
    // The colour of screen pixel (x, y) as 0xRRGGBB; black outside the screen.
    uint32_t Screen_Pixel(int x, int y) const;
    // The whole screen, row by row, as 0xRRGGBB.
    void Screen_Pixels(std::vector<uint32_t>& pixels) const;
    // Grows whenever anything that can change the screen is written.
    uint64_t Change_Count() const { return changes_; }
    // The rows of the screen that may look different since the last call: all of them after a
    // mode, colour register or timing change, else those whose memory was written. False, with
    // first and last untouched, when nothing changed.
    bool Take_Changed_Rows(int& first, int& last);
    // Rows first to last of the screen into pixels (Width x Height, row by row, 0xRRGGBB).
    void Screen_Rows(std::vector<uint32_t>& pixels, int first, int last) const;

    uint16_t Mode_Number() const { return mode_; }
    uint8_t Sequencer(uint8_t index) const { return sequencer_[index]; }
    uint8_t Graphics(uint8_t index) const { return graphics_[index]; }
    uint8_t Crtc(uint8_t index) const { return crtc_[index]; }
    uint8_t Misc_Output() const { return misc_; }
    Dac_Colour Dac(int index) const { return dac_[index & 0xFF]; }
    // A byte of video memory (planar modes keep plane p of address a at 4a + p).
    uint8_t Memory(uint32_t address) const;
    uint32_t Memory_Size() const { return static_cast<uint32_t>(memory_.size()); }
    // The byte of video memory where offset 0 of the window lands.
    uint32_t Window_Base() const { return window_base_; }

    const std::string& Messages() const { return messages_; }
    const std::vector<Bios_Call>& Bios_Calls() const { return bios_calls_; }
    const std::vector<Port_Write>& Port_Writes() const { return port_writes_; }
    // Every window base the adapter's bank registers (or the VESA BIOS) moved the window to.
    const std::vector<uint32_t>& Window_Bases() const { return window_bases_; }

  private:
    // Sets a mode of the chip's BIOS table; false (nothing changes) for a mode the chip does not
    // have or its memory does not hold. high_colour: 15-bit words instead of colour indices.
    bool Set_Mode(uint16_t number, bool clear, bool high_colour, bool graphics_only = false);
    void Enter_Mode(uint16_t number, int width, int height, bool graphics, bool high_colour,
                    bool clear);
    void Reset_Registers(bool graphics);
    void Memory_Ready();
    uint32_t Chip_Window_Base() const;
    void Window_Moved();
    bool Chip_Is(Vga_Chip a) const { return config_.Chip == a; }
    bool Paradise_Like() const;
    bool Sequencer_Exists(uint8_t index) const;
    bool Graphics_Exists(uint8_t index) const;
    bool Crtc_Exists(uint8_t index) const;
    uint8_t Read_Sequencer(uint8_t index);
    uint8_t Read_Graphics(uint8_t index);
    uint8_t Read_Crtc(uint8_t index);
    void Write_Sequencer(uint8_t index, uint8_t value);
    void Write_Graphics(uint8_t index, uint8_t value);
    void Write_Crtc(uint8_t index, uint8_t value);
    void Vesa_Call(Bios_Registers& registers, uint8_t* buffer);
    std::vector<uint16_t> Vesa_Modes() const;
    void Store(uint32_t address, uint8_t value);
    uint8_t Pixel_Index(int x, int y) const;
    uint32_t Pixel_Colour(const Screen_Geometry& screen, int x, int y) const;

    Vga_Machine_Config config_;
    std::vector<uint8_t> memory_;  // allocated at first use
    std::vector<uint8_t> rom_;
    uint8_t sequencer_[256] = {}, graphics_[256] = {}, crtc_[256] = {};
    uint8_t sequencer_index_ = 0, graphics_index_ = 0, crtc_index_ = 0;
    uint8_t misc_ = 0x67;
    Dac_Colour dac_[256];
    bool dac_high_colour_ = false;
    uint16_t mode_ = 0x03;
    int mode_width_ = 640, mode_height_ = 400;
    bool mode_graphics_ = false;
    bool mode_vesa_ = false;
    // Extended registers of the chips.
    uint8_t tseng_segment_ = 0;
    uint8_t ati_index_ = 0, ati_[256] = {};
    uint8_t oak_index_ = 0, oak_[256] = {};
    uint8_t chips_index_ = 0, chips_[256] = {};
    bool chips_setup_ = false, chips_enabled_ = false;
    uint8_t ahead_a_port_3d0_ = 0;
    bool video_7_extensions_ = false;
    bool cirrus_unlocked_ = false;
    bool trident_new_registers_ = false;
    uint16_t vesa_position_ = 0;
    uint32_t window_base_ = 0;
    uint64_t changes_ = 0;
    // What the screen has not shown yet: everything, or the memory from low to high.
    bool all_changed_ = true;
    uint32_t changed_low_ = UINT32_MAX, changed_high_ = 0;
    long clock_milliseconds_ = 0;
    std::string messages_;
    std::vector<Bios_Call> bios_calls_;
    std::vector<Port_Write> port_writes_;
    std::vector<uint32_t> window_bases_;
};
