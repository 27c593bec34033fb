#pragma once
// The few things of a PC the screen code touches: the video BIOS, the I/O ports, the 64 KB video
// window at A000h, the memory word at B800h:0000h, the video BIOS ROM, the clock and standard
// output. The adapter logic talks to nothing else, so it runs unchanged against the machine model
// (display/vga_machine.h) that tests inspect and the window shows.

#include <cstdint>
#include <string>

// The registers of a video BIOS call (interrupt 10h), in and out.
struct Bios_Registers {
    uint16_t AX = 0, BX = 0, CX = 0, DX = 0;

    uint8_t AH() const { return static_cast<uint8_t>(AX >> 8); }
    uint8_t AL() const { return static_cast<uint8_t>(AX); }
    uint8_t BH() const { return static_cast<uint8_t>(BX >> 8); }
    uint8_t BL() const { return static_cast<uint8_t>(BX); }
    uint8_t CH() const { return static_cast<uint8_t>(CX >> 8); }
    uint8_t CL() const { return static_cast<uint8_t>(CX); }
    uint8_t DH() const { return static_cast<uint8_t>(DX >> 8); }
    uint8_t DL() const { return static_cast<uint8_t>(DX); }
};

// Bytes in the buffer a VESA call fills (the controller or the mode information block).
constexpr int Vesa_Buffer_Size = 256;

class Vga_Platform {
  public:
    virtual ~Vga_Platform() = default;
    // Interrupt 10h. buffer (ES:DI) holds Vesa_Buffer_Size bytes; the VESA calls fill it.
    virtual void Video_Bios(Bios_Registers& registers, uint8_t* buffer) = 0;
    virtual uint8_t Port_In(uint16_t port) = 0;
    virtual void Port_Out(uint16_t port, uint8_t value) = 0;
    // The low byte to port, the high byte to port + 1: an index and its value in one write.
    virtual void Port_Out_Word(uint16_t port, uint16_t value) = 0;
    // Writes at an offset of the video window (segment A000h).
    virtual void Window_Write_Byte(uint16_t offset, uint8_t value) = 0;
    virtual void Window_Write_Word(uint16_t offset, uint16_t value) = 0;
    // The word at B800h:0000h, used to find out whether two banks reach different memory.
    virtual uint16_t Probe_Read() = 0;
    virtual void Probe_Write(uint16_t value) = 0;
    // A byte of the video BIOS ROM (segment C000h).
    virtual uint8_t Rom_Byte(uint16_t offset) = 0;
    // A word of memory at segment:offset, where a VESA BIOS keeps its list of modes.
    virtual uint16_t Far_Word(uint16_t segment, uint16_t offset) = 0;
    // The time in whole seconds.
    virtual long Clock_Seconds() = 0;
    // Called while waiting for the clock to move on: lets a moment pass.
    virtual void Wait_A_Moment() = 0;
    // Text for standard output.
    virtual void Message(const std::string& text) = 0;
};

// Register index of a pair of I/O ports (index port, data port = index port + 1).
constexpr uint16_t SEQUENCER = 0x3C4;
constexpr uint16_t GRAPHICS = 0x3CE;
constexpr uint16_t CRT_CONTROLLER = 0x3D4;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;

// Register `index` of an index/data pair set to value, in one word write.
inline void Write_Register(Vga_Platform& platform, uint16_t index_port, uint8_t index,
                           uint8_t value) {
    platform.Port_Out_Word(index_port, static_cast<uint16_t>(index | (value << 8)));
}

// Register `index` of an index/data pair, read through the data port.
inline uint8_t Read_Register(Vga_Platform& platform, uint16_t index_port, uint8_t index) {
    platform.Port_Out(index_port, index);
    return platform.Port_In(static_cast<uint16_t>(index_port + 1));
}

// One video BIOS call with only AX (and BX) set, returning the registers as they came back.
inline Bios_Registers Call_Bios(Vga_Platform& platform, uint16_t ax, uint16_t bx = 0,
                                uint8_t* buffer = nullptr) {
    Bios_Registers registers;
    registers.AX = ax;
    registers.BX = bx;
    platform.Video_Bios(registers, buffer);
    return registers;
}
