#pragma once
// Helpers of the output-file tests: the three families side by side, test pictures whose bytes
// are known, the bytes each format must hold worked out from its layout, and files on disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagefiles/output_handle.h"
#include "tests/support/run_program.h"

namespace output_test {

using Handle = std::unique_ptr<Output_Handle>;
using Bytes = std::vector<uint8_t>;

enum class Format { Dump, Targa, Raw };

struct Family {
    const char* Name;
    Format Kind;
};

const Family FAMILIES[] = {{"dump", Format::Dump}, {"targa", Format::Targa}, {"raw", Format::Raw}};

// A Targa handle records start_line in its header and numbers lines read back from it, a raw
// handle numbers them from it; the dump records each line's own number.
inline Handle Create(Format kind, int16_t start_line = 0) {
    switch (kind) {
        case Format::Dump:
            return Handle(Create_Dump_Handle(start_line));
        case Format::Targa:
            return Handle(Create_Targa_Handle(start_line));
        default:
            return Handle(Create_Raw_Handle(start_line));
    }
}

// The files of a picture named name: the name itself, or the three raw planes.
inline std::vector<std::string> Files_Of(Format kind, const std::string& name) {
    if (kind != Format::Raw) return {name};
    return {name + ".r8", name + ".g8", name + ".b8"};
}

// Byte of channel (0 red, 1 green, 2 blue) of pixel x on line y of every test picture: each
// channel, pixel and line differs, so a swap of any of them shows.
inline uint8_t Test_Byte(int x, int y, int channel) {
    return static_cast<uint8_t>(1 + 80 * channel + 7 * x + 29 * y);
}

// Components byte / 255.0, which every format stores as that byte again.
inline std::vector<Colour> Test_Line(int width, int y) {
    std::vector<Colour> line(width);
    for (int x = 0; x < width; ++x) {
        line[x].red = Test_Byte(x, y, 0) / 255.0;
        line[x].green = Test_Byte(x, y, 1) / 255.0;
        line[x].blue = Test_Byte(x, y, 2) / 255.0;
        line[x].alpha = 0.5;  // never stored
    }
    return line;
}

inline void Put_16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// What each file of a test picture of lines first to first + height - 1 must hold, built from
// the layouts alone: dump header and numbered records of red, green, blue runs; Targa header
// and blue-green-red pixels; raw planes of bare bytes.
inline std::vector<Bytes> Expected_Files(Format kind, int width, int height, int first) {
    std::vector<Bytes> files(kind == Format::Raw ? 3 : 1);
    Bytes& file = files[0];
    if (kind == Format::Dump) {
        Put_16(file, width);
        Put_16(file, height);
    } else if (kind == Format::Targa) {
        file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        Put_16(file, first);
        Put_16(file, width);
        Put_16(file, height);
        file.push_back(24);
        file.push_back(32);
    }
    for (int y = first; y < first + height; ++y) {
        if (kind == Format::Targa) {
            for (int x = 0; x < width; ++x) {
                for (int channel = 2; channel >= 0; --channel)
                    file.push_back(Test_Byte(x, y, channel));
            }
            continue;
        }
        if (kind == Format::Dump) Put_16(file, y);
        for (int channel = 0; channel < 3; ++channel) {
            Bytes& plane = kind == Format::Raw ? files[channel] : file;
            for (int x = 0; x < width; ++x) plane.push_back(Test_Byte(x, y, channel));
        }
    }
    return files;
}

inline Bytes File_Bytes(const std::string& path) {
    std::string text = test_support::Read_File(path);
    return Bytes(text.begin(), text.end());
}

inline void Write_Bytes_To(const std::string& path, const Bytes& bytes) {
    test_support::Write_File(path, std::string(bytes.begin(), bytes.end()));
}

// Writes the test picture's lines first to first + height - 1 through an open handle.
inline void Write_Test_Lines(Output_Handle* handle, int width, int from, int to) {
    for (int y = from; y < to; ++y) {
        ASSERT_TRUE(Write_Line(handle, Test_Line(width, y).data(), y)) << "line " << y;
    }
}

// A whole test picture written and closed; name must outlive the handle's use of it.
inline void Write_Picture(Format kind, const std::string& name, int width, int height,
                          int first = 0, int16_t buffer_size = 0) {
    Handle handle = Create(kind, static_cast<int16_t>(first));
    int16_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    ASSERT_EQ(Open_Output(handle.get(), name, w, h, buffer_size, OPEN_WRITE), 1);
    Write_Test_Lines(handle.get(), width, first, first + height);
    ASSERT_TRUE(Close_Output(handle.get()));
}

}  // namespace output_test
