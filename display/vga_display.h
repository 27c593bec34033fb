#pragma once
// The screen of option d on a VGA or super-VGA adapter: finds the adapter (or takes the one the
// option names), sets a mode big enough for the picture, loads the palette, and maps each pixel
// to the adapter's memory, scaled down by dropping lines and columns when the picture is larger
// than the mode and centred (option j) when it is smaller. Everything it does to the hardware
// goes through a Vga_Platform.

#include <cstdint>

#include "display/display.h"
#include "display/display_state.h"

class Vga_Platform;

class Vga_Display : public Display {
  public:
    explicit Vga_Display(Vga_Platform& platform) : platform_(platform) {}

    // Ends the run (a Fatal_Error on standard output) when high colour is asked of an adapter
    // without a high-colour converter, or a VESA adapter is named and no VESA BIOS answers.
    void Open(int16_t width, int16_t height, const Display_Settings& settings) override;
    void Plot(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) override;
    void Close() override;

    const Display_State& State() const { return state_; }

  private:
    // The white outline of the picture, plotted before anything is traced.
    void Draw_Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    // The 15-bit word of a pixel at screen position (x, y) in high colour.
    void Plot_High_Colour(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue);

    Vga_Platform& platform_;
    Display_State state_;
};
