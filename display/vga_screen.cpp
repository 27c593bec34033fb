// The modelled machine's screen as the window shows it: the mode's size, its memory decoded
// through the colour registers (or as 15-bit words), and the rows changed since last shown.

#include <algorithm>

#include "display/vga_machine.h"

namespace {

// Colour register values of 6 bits, and high-colour fields of 5, widened to 8 bits by repeating
// their top bits: 63 and 31 both become 255, 0 stays 0.
uint32_t Expand_6(uint8_t v) {
    return static_cast<uint32_t>((v << 2) | (v >> 4));
}
uint32_t Expand_5(unsigned v) {
    return static_cast<uint32_t>((v << 3) | (v >> 2));
}

}  // namespace

Screen_Geometry Vga_Machine::Screen() const {
    Screen_Geometry screen;
    screen.Graphics = mode_graphics_;
    screen.High_Colour = mode_graphics_ && dac_high_colour_;
    if (mode_ == 0x13 && !dac_high_colour_) {
        // Mode 13h and what is built on it: the size the CRT controller's timing shows.
        const int end_line =
            crtc_[0x12] | ((crtc_[0x07] & 0x02) << 7) | ((crtc_[0x07] & 0x40) << 3);
        const int scan_lines = (crtc_[0x09] & 0x1F) + 1;
        const int doubled = (crtc_[0x09] & 0x80) ? 2 : 1;
        screen.Width = (crtc_[0x01] + 1) * 4;
        screen.Height = (end_line + 1) / (scan_lines * doubled);
    } else {
        screen.Width = mode_width_;
        screen.Height = mode_height_;
    }
    return screen;
}

uint8_t Vga_Machine::Pixel_Index(int x, int y) const {
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    if (mode_ == 0x13 && (sequencer_[0x04] & 0x08) == 0) {
        // Four planes side by side: pixel x is in plane x mod 4, at byte x / 4 of its line.
        const uint32_t line_bytes = crtc_[0x13] * 2u;
        return Memory((uy * line_bytes + ux / 4) * 4 + ux % 4);
    }
    if (mode_ == 0x13) return Memory(uy * crtc_[0x13] * 8u + ux);
    return Memory(uy * static_cast<uint32_t>(mode_width_) + ux);
}

uint32_t Vga_Machine::Pixel_Colour(const Screen_Geometry& screen, int x, int y) const {
    if (screen.High_Colour) {
        const uint32_t a = 2 * (static_cast<uint32_t>(y) * static_cast<uint32_t>(screen.Width) +
                                static_cast<uint32_t>(x));
        const unsigned word = Memory(a) | (Memory(a + 1) << 8);
        return Expand_5((word >> 10) & 31) << 16 | Expand_5((word >> 5) & 31) << 8 |
               Expand_5(word & 31);
    }
    const Dac_Colour& c = dac_[Pixel_Index(x, y)];
    return Expand_6(c.Red) << 16 | Expand_6(c.Green) << 8 | Expand_6(c.Blue);
}

uint32_t Vga_Machine::Screen_Pixel(int x, int y) const {
    const Screen_Geometry screen = Screen();
    if (!screen.Graphics || x < 0 || y < 0 || x >= screen.Width || y >= screen.Height) return 0;
    return Pixel_Colour(screen, x, y);
}

bool Vga_Machine::Take_Changed_Rows(int& first, int& last) {
    const Screen_Geometry screen = Screen();
    const bool all = all_changed_;
    const bool some = changed_low_ <= changed_high_;
    all_changed_ = false;
    const uint32_t low = changed_low_, high = changed_high_;
    changed_low_ = UINT32_MAX;
    changed_high_ = 0;
    if (screen.Height <= 0 || screen.Width <= 0) return false;
    if (all) {
        first = 0;
        last = screen.Height - 1;
        return true;
    }
    if (!some) return false;
    // Bytes of memory per screen row.
    uint32_t row_bytes;
    if (screen.High_Colour) {
        row_bytes = 2u * static_cast<uint32_t>(screen.Width);
    } else if (mode_ == 0x13) {
        // Chained, CR 13h counts 8 bytes; as four planes, 2 bytes of each plane.
        row_bytes = crtc_[0x13] * 8u;
    } else {
        row_bytes = static_cast<uint32_t>(screen.Width);
    }
    if (row_bytes == 0) return false;
    const uint32_t first_row = low / row_bytes, last_row = high / row_bytes;
    if (first_row >= static_cast<uint32_t>(screen.Height)) return false;
    first = static_cast<int>(first_row);
    last = static_cast<int>(std::min<uint32_t>(last_row, static_cast<uint32_t>(screen.Height - 1)));
    return true;
}

void Vga_Machine::Screen_Rows(std::vector<uint32_t>& pixels, int first, int last) const {
    const Screen_Geometry screen = Screen();
    const size_t size = static_cast<size_t>(screen.Width) * static_cast<size_t>(screen.Height);
    if (pixels.size() != size) pixels.assign(size, 0);
    if (first < 0) first = 0;
    if (last >= screen.Height) last = screen.Height - 1;
    for (int y = first; y <= last; ++y) {
        uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(screen.Width);
        for (int x = 0; x < screen.Width; ++x) {
            row[x] = screen.Graphics && !memory_.empty() ? Pixel_Colour(screen, x, y) : 0;
        }
    }
}

void Vga_Machine::Screen_Pixels(std::vector<uint32_t>& pixels) const {
    const Screen_Geometry screen = Screen();
    pixels.assign(static_cast<size_t>(screen.Width) * static_cast<size_t>(screen.Height), 0);
    if (!screen.Graphics || memory_.empty()) return;
    size_t i = 0;
    for (int y = 0; y < screen.Height; ++y) {
        for (int x = 0; x < screen.Width; ++x) pixels[i++] = Pixel_Colour(screen, x, y);
    }
}
