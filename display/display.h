#pragma once
// The screen the picture is shown on while it is traced (option d). The render loop reaches it
// only through this small interface. Behind it: the VGA adapter logic (display/vga_display.h) on
// a modelled machine, shown in a window when one can be opened (display/windowed_display.h), and
// the plain in-memory picture below that tests of the render loop look at.

#include <cstdint>
#include <vector>

// What the screen needs to know of the options: the two letters of option d, and whether g, j
// and k were given (with either sign).
struct Display_Settings {
    char Display_Type = '0';
    char Palette_Option = '0';
    bool Box_Given = false;
    bool Center_Given = false;
    bool Force_SVGA_Given = false;
};

class Display {
  public:
    virtual ~Display() = default;
    // Prepares the screen for a width x height picture.
    virtual void Open(int16_t width, int16_t height, const Display_Settings& settings) = 0;
    // One pixel at image coordinates, as three bytes 0 to 255.
    virtual void Plot(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) = 0;
    // Every pixel of line y that is going to be plotted now has been: a moment to show what was
    // drawn. Plots come one by one; a screen that shows them somewhere does so here, not per pixel.
    virtual void Line_Done(int16_t y) { (void)y; }
    // Back to text.
    virtual void Close() = 0;
};

inline void Display_Open(Display& display, int16_t width, int16_t height,
                         const Display_Settings& settings) {
    display.Open(width, height, settings);
}
inline void Display_Plot(Display& display, int16_t x, int16_t y, uint8_t red, uint8_t green,
                         uint8_t blue) {
    display.Plot(x, y, red, green, blue);
}
inline void Display_Line_Done(Display& display, int16_t y) {
    display.Line_Done(y);
}
inline void Display_Close(Display& display) {
    display.Close();
}

// A screen in memory that keeps the last picture opened and counts what was done to it, so
// tests can look at what the render loop showed.
class Memory_Display : public Display {
  public:
    struct Pixel {
        uint8_t Red = 0, Green = 0, Blue = 0;
        int Plots = 0;  // times this pixel was plotted
    };

    void Open(int16_t width, int16_t height, const Display_Settings& settings) override;
    void Plot(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) override;
    void Line_Done(int16_t y) override;
    void Close() override;

    // The pixel at (x, y) of the picture, or null outside it.
    const Pixel* At(int x, int y) const;

    int Open_Count = 0;
    int Close_Count = 0;
    int Plot_Count = 0;               // every plot, inside the picture or not
    int Outside_Plot_Count = 0;       // plots that fell outside the picture (and were dropped)
    std::vector<int16_t> Lines_Done;  // the lines told done, in order
    bool Is_Open = false;
    int16_t Width = 0, Height = 0;
    Display_Settings Settings;

  private:
    std::vector<Pixel> pixels_;
};
