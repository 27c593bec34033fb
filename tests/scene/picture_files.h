#pragma once
// Small picture files for scene tests, written byte by byte: GIF pictures whose LZW stream holds
// every pixel as a code of its own (a clear code comes before the table would widen the codes),
// and dump pictures (width, height, then numbered lines of red, green and blue bytes).

#include <cstdint>
#include <string>
#include <vector>

namespace picture_files {

inline void Little_16(std::string& bytes, int value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

struct Rgb {
    uint8_t Red, Green, Blue;
};

// A GIF87a picture with a global colour table of 2^colour_bits entries (the palette given,
// padded with black) and the pixels' indices, top row first.
inline std::string Gif_File(int width, int height, int colour_bits, const std::vector<Rgb>& palette,
                            const std::vector<uint8_t>& pixels) {
    std::string bytes = "GIF87a";
    Little_16(bytes, width);
    Little_16(bytes, height);
    bytes.push_back(static_cast<char>(0x80 | ((colour_bits - 1) << 4) | (colour_bits - 1)));
    bytes.push_back(0);
    bytes.push_back(0);
    for (int i = 0; i < (1 << colour_bits); ++i) {
        const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{0, 0, 0};
        bytes.push_back(static_cast<char>(c.Red));
        bytes.push_back(static_cast<char>(c.Green));
        bytes.push_back(static_cast<char>(c.Blue));
    }
    bytes.push_back(',');
    Little_16(bytes, 0);
    Little_16(bytes, 0);
    Little_16(bytes, width);
    Little_16(bytes, height);
    bytes.push_back(0);

    const int code_size = colour_bits < 2 ? 2 : colour_bits;
    const int clear = 1 << code_size, width_bits = code_size + 1;
    // After a clear the table grows by one entry a code from the second code on; it would widen
    // the codes at 2^(code_size + 1) entries, so a clear comes every 2^code_size - 2 codes.
    const int run = (1 << code_size) - 2;
    std::vector<int> codes{clear};
    int since_clear = 0;
    for (uint8_t pixel : pixels) {
        if (since_clear == run) {
            codes.push_back(clear);
            since_clear = 0;
        }
        codes.push_back(pixel);
        ++since_clear;
    }
    codes.push_back(clear + 1);
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width_bits;
        while (count >= 8) {
            data.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));

    bytes.push_back(static_cast<char>(code_size));
    for (size_t start = 0; start < data.size(); start += 255) {
        const std::string block = data.substr(start, 255);
        bytes.push_back(static_cast<char>(block.size()));
        bytes += block;
    }
    bytes.push_back(0);
    bytes.push_back(';');
    return bytes;
}

// A grey palette picture: entry i is (i, i, i).
inline std::string Grey_Gif(int width, int height, const std::vector<uint8_t>& pixels) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
    return Gif_File(width, height, 8, palette, pixels);
}

// A dump picture of the pixels, top row first, its lines in order.
inline std::string Dump_File(int width, int height, const std::vector<Rgb>& pixels) {
    std::string bytes;
    Little_16(bytes, width);
    Little_16(bytes, height);
    for (int y = 0; y < height; ++y) {
        Little_16(bytes, y);
        for (int channel = 0; channel < 3; ++channel)
            for (int x = 0; x < width; ++x) {
                const Rgb& c = pixels[static_cast<size_t>(y * width + x)];
                bytes.push_back(static_cast<char>(channel == 0   ? c.Red
                                                  : channel == 1 ? c.Green
                                                                 : c.Blue));
            }
    }
    return bytes;
}

}  // namespace picture_files
