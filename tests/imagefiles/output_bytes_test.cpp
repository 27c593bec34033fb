// The bytes each output format writes: headers, line layouts, little-endian fields and the
// colour-to-byte rule floor(component x 255), checked against bytes worked out by hand.

#include <gtest/gtest.h>

#include <limits>

#include "tests/imagefiles/output_test_support.h"

namespace {

using namespace output_test;
using test_support::Temporary_Directory;

class Output_Bytes : public ::testing::Test {
  protected:
    Temporary_Directory directory;
    std::string name = directory.File("picture");

    // Opens a handle of kind for writing a width x height picture, without a buffer.
    Handle Open_For_Writing(Format kind, int16_t width, int16_t height, int16_t start_line = 0) {
        Handle handle = Create(kind, start_line);
        EXPECT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_WRITE), 1);
        return handle;
    }
};

TEST_F(Output_Bytes, DumpOf320By200StartsWithItsSizeAndHas962ByteRecords) {
    Handle handle = Open_For_Writing(Format::Dump, 320, 200);
    std::vector<Colour> line(320);
    ASSERT_TRUE(Write_Line(handle.get(), line.data(), 0));
    ASSERT_TRUE(Write_Line(handle.get(), line.data(), 1));
    ASSERT_TRUE(Close_Output(handle.get()));
    Bytes file = File_Bytes(name);
    ASSERT_EQ(file.size(), 4u + 2 * 962);  // 3 x 320 + 2 per record
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0x40, 0x01, 0xC8, 0x00}));
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 6), (Bytes{0x00, 0x00}));
    EXPECT_EQ(Bytes(file.begin() + 966, file.begin() + 968), (Bytes{0x01, 0x00}));
}

TEST_F(Output_Bytes, DumpRecordIsLineNumberThenRedGreenAndBlueRuns) {
    Handle handle = Open_For_Writing(Format::Dump, 2, 1);
    std::vector<Colour> line = {{1.0, 0.999, 0.5, 0}, {0.0, 1 / 255.0, 0.25, 0}};
    ASSERT_TRUE(Write_Line(handle.get(), line.data(), 7));
    ASSERT_TRUE(Close_Output(handle.get()));
    Bytes expected = {0x02, 0x00, 0x01, 0x00,  // width 2, height 1
                      0x07, 0x00,              // line 7
                      0xFF, 0x00,              // red: 1.0, 0.0
                      0xFE, 0x01,              // green: 0.999 -> 254.745, 1/255 -> 1
                      0x7F, 0x3F};             // blue: 0.5 -> 127.5, 0.25 -> 63.75
    EXPECT_EQ(File_Bytes(name), expected);
}

TEST_F(Output_Bytes, TargaHeaderCarriesStartLineAndPixelsAreBlueGreenRed) {
    Handle handle = Open_For_Writing(Format::Targa, 3, 2, 10);
    std::vector<Colour> line = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.004, 0.5, 0.999, 0}};
    ASSERT_TRUE(Write_Line(handle.get(), line.data(), 10));
    ASSERT_TRUE(Close_Output(handle.get()));
    Bytes expected = {0,    0,    2,           // no identification, no colour map, true colour
                      0,    0,    0,    0, 0,  // colour map specification
                      0,    0,                 // x origin
                      0x0A, 0x00,              // y origin: the start line, 10
                      0x03, 0x00,              // width 3
                      0x02, 0x00,              // height 2
                      0x18, 0x20,              // 24 bits per pixel, top line first
                      0x00, 0x00, 0xFF,        // red
                      0x00, 0xFF, 0x00,        // green
                      0xFE, 0x7F, 0x01};       // blue 0.999, green 0.5, red 0.004 -> 1.02
    EXPECT_EQ(File_Bytes(name), expected);
}

TEST_F(Output_Bytes, RawPlanesHoldBareBytesLineAfterLine) {
    Handle handle = Open_For_Writing(Format::Raw, 2, 2);
    std::vector<Colour> first = {{1, 0.5, 0, 0}, {0.25, 0.75, 0.003, 0}};
    std::vector<Colour> second = {{0, 0, 1, 0}, {0.999, 0.004, 1 / 255.0, 0}};
    ASSERT_TRUE(Write_Line(handle.get(), first.data(), 0));
    ASSERT_TRUE(Write_Line(handle.get(), second.data(), 1));
    ASSERT_TRUE(Close_Output(handle.get()));
    EXPECT_EQ(File_Bytes(name + ".r8"), (Bytes{0xFF, 0x3F, 0x00, 0xFE}));
    EXPECT_EQ(File_Bytes(name + ".g8"), (Bytes{0x7F, 0xBF, 0x00, 0x01}));
    EXPECT_EQ(File_Bytes(name + ".b8"), (Bytes{0x00, 0x00, 0xFF, 0x01}));
}

TEST_F(Output_Bytes, ComponentByteIsFloorOfComponentTimes255) {
    struct Case {
        double Component;
        uint8_t Byte;
    };
    const Case cases[] = {
        {1.0, 255},
        {0.999, 254},  // 254.745
        {0.0, 0},
        {0.5, 127},  // 127.5
        {0.25, 63},
        {0.75, 191},  // 63.75, 191.25
        {0.003, 0},
        {0.004, 1},  // 0.765, 1.02
        {1 / 255.0, 1},
        // Outside [0, 1], or not a number, the byte is held to its range.
        {-0.0, 0},
        {-0.5, 0},  // -127.5
        {1.5, 255},
        {1e300, 255},  // 382.5
        {std::numeric_limits<double>::infinity(), 255},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    std::vector<Colour> line;
    Bytes expected;
    for (const Case& c : cases) {
        line.push_back({c.Component, 0, 0, 0});
        expected.push_back(c.Byte);
    }
    Handle handle = Open_For_Writing(Format::Raw, static_cast<int16_t>(line.size()), 1);
    ASSERT_TRUE(Write_Line(handle.get(), line.data(), 0));
    ASSERT_TRUE(Close_Output(handle.get()));
    EXPECT_EQ(File_Bytes(name + ".r8"), expected);

    // The same rule for each component of a Targa pixel, whatever the others and the alpha
    // (never written) hold: each case as red, then as green, then as blue, beside 0.5 (127).
    line.clear();
    Bytes targa;
    const double alphas[] = {0, std::numeric_limits<double>::quiet_NaN(), -1e300};
    for (const Case& c : cases) {
        for (int component = 0; component < 3; ++component) {
            Colour colour{0.5, 0.5, 0.5, alphas[component]};
            (component == 0   ? colour.red
             : component == 1 ? colour.green
                              : colour.blue) = c.Component;
            line.push_back(colour);
            targa.push_back(component == 2 ? c.Byte : 127);  // blue, green, red
            targa.push_back(component == 1 ? c.Byte : 127);
            targa.push_back(component == 0 ? c.Byte : 127);
        }
    }
    Handle targa_handle = Open_For_Writing(Format::Targa, static_cast<int16_t>(line.size()), 1);
    ASSERT_TRUE(Write_Line(targa_handle.get(), line.data(), 0));
    ASSERT_TRUE(Close_Output(targa_handle.get()));
    const Bytes written = File_Bytes(name);
    ASSERT_EQ(written.size(), 18 + targa.size());  // after the 18-byte header
    EXPECT_EQ(Bytes(written.begin() + 18, written.end()), targa);
}

// A picture of several lines against the layout worked out independently, in every format and
// with a buffer of the file's own as well as without.
TEST_F(Output_Bytes, WholePicturesMatchTheirLayout) {
    for (const Family& family : FAMILIES) {
        for (int16_t buffer_size : {0, 1024}) {
            SCOPED_TRACE(std::string(family.Name) + " buffer " + std::to_string(buffer_size));
            Write_Picture(family.Kind, name, 4, 3, 5, buffer_size);
            std::vector<Bytes> expected = Expected_Files(family.Kind, 4, 3, 5);
            std::vector<std::string> files = Files_Of(family.Kind, name);
            for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(File_Bytes(files[i]), expected[i]);
        }
    }
}

}  // namespace
