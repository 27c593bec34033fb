#pragma once
// What the screen code remembers between Display_Open, the plots and Display_Close: the adapter
// in use, the mode, the picture's place on it, the bank selected last and how far the dropping of
// lines and columns of a picture larger than the mode has got.

#include <cstdint>

#include "display/display.h"
#include "display/vga_platform.h"

// Adapter types: the letter of option d minus '0'.
constexpr int16_t ADAPTER_DETECT = 0;
constexpr int16_t ADAPTER_STANDARD_VGA = 1;
constexpr int16_t ADAPTER_SIMULATED_SVGA = 2;  // 360 x 480 built on mode 13h
constexpr int16_t ADAPTER_TSENG_3000 = 3;
constexpr int16_t ADAPTER_TSENG_4000 = 4;
constexpr int16_t ADAPTER_ATT_VDC600 = 5;
constexpr int16_t ADAPTER_OAK = 6;
constexpr int16_t ADAPTER_VIDEO_7 = 7;
constexpr int16_t ADAPTER_VIDEO_7_VEGA = 8;
constexpr int16_t ADAPTER_PARADISE = 9;
constexpr int16_t ADAPTER_AHEAD_A = 17;
constexpr int16_t ADAPTER_AHEAD_B = 18;
constexpr int16_t ADAPTER_CHIPS = 19;
constexpr int16_t ADAPTER_ATI = 20;
constexpr int16_t ADAPTER_EVEREX = 21;
constexpr int16_t ADAPTER_TRIDENT = 22;
constexpr int16_t ADAPTER_VESA = 23;
constexpr int16_t ADAPTER_ATI_XL = 24;
// From this type on the screen is not a VGA: no mode is set and nothing is drawn.
constexpr int16_t ADAPTER_FIRST_OTHER = 25;

// The name the detection message gives the adapter type; empty for types without a name.
const char* Adapter_Name(int adapter_type);

struct Display_State {
    Display_Settings Settings;
    int16_t Adapter_Type = ADAPTER_STANDARD_VGA;
    bool Has_512K = false;
    int16_t Mode_Width = 640, Mode_Height = 480;
    int16_t Image_Width = 0, Image_Height = 0;
    int16_t X_Offset = 0, Y_Offset = 0;
    double X_Scale = 1, Y_Scale = 1;
    // -1 until a bank is selected. Wider than a byte: with a small VESA window granularity a
    // large mode has more than 255 banks.
    int32_t Current_Bank = -1;
    uint32_t Bank_Step = 65536;
    uint16_t Vesa_Mode = 0;
    uint16_t Vesa_Window = 0;
    int16_t Last_Screen_X = -1, Current_Screen_Y = -1, Previous_Screen_Y = 0;
    // The video BIOS mode registers chosen for the picture (set with one call).
    Bios_Registers Mode;
    uint8_t Vesa_Buffer[Vesa_Buffer_Size] = {};
};
