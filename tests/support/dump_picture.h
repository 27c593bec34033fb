#pragma once
// Reading the pixels of a dump file in end-to-end tests: width and height (2 bytes each), then
// per line its number (2 bytes) and the red, green and blue bytes of its pixels.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace test_support {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const Rgb& c) {
    return stream << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

class Dump_Picture {
  public:
    explicit Dump_Picture(std::string bytes) : bytes_(std::move(bytes)) {}
    int Width() const { return Word(0); }
    int Height() const { return Word(2); }
    // Pixel (x, y), found by the line's stored number; (-1, -1, -1) and a test failure when the
    // file has no such line.
    Rgb Pixel(int x, int y) const {
        const Rgb pixel = Pixel_If_Present(x, y);
        if (pixel.red < 0) ADD_FAILURE() << "no line " << y << " in the dump file";
        return pixel;
    }
    // The same, without the failure: (-1, -1, -1) for a missing line.
    Rgb Pixel_If_Present(int x, int y) const {
        const size_t record = 3 * static_cast<size_t>(Width()) + 2;
        for (size_t at = 4; at + record <= bytes_.size(); at += record) {
            if (Word(at) != y) continue;
            const size_t red = at + 2 + static_cast<size_t>(x);
            return {Byte_At(red), Byte_At(red + Width()), Byte_At(red + 2 * Width())};
        }
        return {-1, -1, -1};
    }

  private:
    int Byte_At(size_t at) const { return static_cast<uint8_t>(bytes_.at(at)); }
    int Word(size_t at) const { return Byte_At(at) | Byte_At(at + 1) << 8; }
    std::string bytes_;
};

}  // namespace test_support
