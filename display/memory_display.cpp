// The in-memory screen: a picture of the size opened, filled by plots.

#include "display/display.h"

#include <cstddef>

// Reopening discards the old pixels and their plot counts, while Open_Count, Plot_Count and
// Outside_Plot_Count run on across openings.
void Memory_Display::Open(int16_t width, int16_t height, const Display_Settings& settings) {
    Open_Count += 1;
    Is_Open = true;
    Width = width;
    Height = height;
    Settings = settings;
    Lines_Done.clear();
    // A size below one pixel shows nothing rather than being an error.
    const std::size_t columns = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
    pixels_.assign(columns * rows, Pixel{});
}

void Memory_Display::Plot(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) {
    Plot_Count += 1;
    // At does the bounds check for reading and plotting alike; the cast only removes the const it
    // adds, since pixels_ belongs to this non-const object.
    Pixel* pixel = const_cast<Pixel*>(At(x, y));
    if (pixel == nullptr) {
        Outside_Plot_Count += 1;
        return;
    }
    pixel->Red = red;
    pixel->Green = green;
    pixel->Blue = blue;
    pixel->Plots += 1;
}

void Memory_Display::Line_Done(int16_t y) {
    Lines_Done.push_back(y);
}

// The pixels, size and settings stay, so the picture can still be examined after closing.
void Memory_Display::Close() {
    Close_Count += 1;
    Is_Open = false;
}

const Memory_Display::Pixel* Memory_Display::At(int x, int y) const {
    // With a zero or negative size every coordinate fails here, so the empty vector is never
    // indexed.
    if (x < 0 || y < 0 || x >= Width || y >= Height) return nullptr;
    return &pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                    static_cast<std::size_t>(x)];
}
