#pragma once
// The screen of a run: the adapter logic drawing into the modelled machine, and a window showing
// the machine's screen, brought up to date as lines are finished. When no window can be opened
// the model still runs, and the run is told once on the error stream that nothing is shown.

#include <cstdint>

#include "display/display.h"

class Screen_Window;

class Windowed_Display : public Display {
  public:
    Windowed_Display(Display& adapter, Screen_Window& window)
        : adapter_(adapter), window_(window) {}

    void Open(int16_t width, int16_t height, const Display_Settings& settings) override;
    void Plot(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) override {
        adapter_.Plot(x, y, red, green, blue);
    }
    void Line_Done(int16_t y) override;
    void Close() override;

  private:
    Display& adapter_;
    Screen_Window& window_;
    bool told_nothing_shown_ = false;
};
