// An outside judge of the Targa format: netpbm's converters must read the files we write, and
// we must read the files they write, pixel for pixel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tests/imagefiles/output_test_support.h"
#include "tests/support/find_program.h"

namespace {

using namespace output_test;
using test_support::Find_On_Path;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;

constexpr const char* INSTALL_HINT = "not on PATH; run scripts/install-deps to install netpbm";

struct Ppm {
    int Width = -1, Height = -1, Maxval = -1;
    Bytes Pixels;  // red, green, blue for each pixel, top line first
};

// A binary PPM: "P6", width, height and maxval as decimal numbers separated by white space
// (a '#' starts a comment to the end of the line), one white-space byte, then the pixels.
bool Parse_Ppm(const std::string& text, Ppm& ppm) {
    if (text.compare(0, 2, "P6") != 0) return false;
    size_t at = 2;
    int* fields[] = {&ppm.Width, &ppm.Height, &ppm.Maxval};
    for (int* field : fields) {
        while (at < text.size() &&
               (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
            if (text[at] == '#') at = text.find('\n', at);
            if (at == std::string::npos) return false;
            ++at;
        }
        size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        if (at == digits) return false;
        *field = std::stoi(text.substr(digits, at - digits));
    }
    ++at;  // the single white-space byte before the pixels
    if (at > text.size()) return false;
    ppm.Pixels.assign(text.begin() + static_cast<long>(at), text.end());
    return true;
}

// The test picture's lines first to first + height - 1 as a PPM raster.
Bytes Test_Raster(int width, int height, int first) {
    Bytes raster;
    for (int y = first; y < first + height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 3; ++channel)
                raster.push_back(Test_Byte(x, y, channel));
        }
    }
    return raster;
}

TEST(Output_Netpbm, TgatoppmReadsOurTargaFile) {
    std::string tgatoppm = Find_On_Path("tgatoppm");
    if (tgatoppm.empty()) GTEST_SKIP() << "tgatoppm " << INSTALL_HINT;
    Temporary_Directory directory;
    std::string name = directory.File("picture.tga");
    // Started at line 3, so the y origin field holds 3; it places the picture, it does not
    // change which lines the file holds.
    Write_Picture(Format::Targa, name, 7, 5, 3);
    Program_Run run;
    run.Arguments = {name};
    auto result = Run_Program(tgatoppm, run);
    ASSERT_EQ(result.Exit_Status, 0) << result.Err;
    Ppm ppm;
    ASSERT_TRUE(Parse_Ppm(result.Out, ppm));
    EXPECT_EQ(ppm.Width, 7);
    EXPECT_EQ(ppm.Height, 5);
    EXPECT_EQ(ppm.Maxval, 255);
    EXPECT_EQ(ppm.Pixels, Test_Raster(7, 5, 3));
}

// pamtotga (ppmtotga is the same program) always stores the bottom line first (image
// descriptor 0) and has no option to store the top line first, the order our reader takes for
// granted, and refuses otherwise. So the picture is turned upside down with pamflip before the
// conversion, and the one bit of the descriptor that tells the order is set: the lines stored
// then come in the picture's own order, and the test still judges our reading of the other
// header fields and of the blue-green-red pixels of a file we did not write.
TEST(Output_Netpbm, WeReadATargaFileWrittenByPamtotga) {
    std::string pamflip = Find_On_Path("pamflip"), pamtotga = Find_On_Path("pamtotga");
    if (pamflip.empty() || pamtotga.empty()) GTEST_SKIP() << "pamflip or pamtotga " << INSTALL_HINT;
    constexpr int width = 6, height = 4;
    Bytes raster = Test_Raster(width, height, 0);
    Program_Run flip;
    flip.Arguments = {"-topbottom"};
    flip.Input = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                 std::string(raster.begin(), raster.end());
    auto flipped = Run_Program(pamflip, flip);
    ASSERT_EQ(flipped.Exit_Status, 0) << flipped.Err;
    Program_Run convert;
    convert.Arguments = {"-rgb", "-norle"};  // 24-bit true colour, uncompressed
    convert.Input = flipped.Out;
    auto targa = Run_Program(pamtotga, convert);
    ASSERT_EQ(targa.Exit_Status, 0) << targa.Err;
    ASSERT_GE(targa.Out.size(), 18u);
    EXPECT_EQ(targa.Out[0], 0);  // no identification field, so the pixels start at byte 18
    EXPECT_EQ(targa.Out[2], 2);
    EXPECT_EQ(targa.Out[16], 24);
    EXPECT_EQ(targa.Out[17], 0);  // the bottom line first

    Temporary_Directory directory;
    std::string name = directory.File("netpbm.tga");
    test_support::Write_File(name, targa.Out);
    Handle handle = Create(Format::Targa);
    int16_t read_width = 1, read_height = 1;
    // Lines appended when resuming go below the last one stored, so a file that stores its
    // bottom line first is not one this family can go on with: it is refused, and left alone.
    EXPECT_EQ(Open_Output(handle.get(), name, read_width, read_height, 0, OPEN_READ),
              OPEN_NOT_OURS);
    EXPECT_EQ(test_support::Read_File(name), targa.Out);
    // Marked as storing the top line first, which after the flip it does, it is read.
    std::string top_first = targa.Out;
    top_first[17] = 0x20;
    test_support::Write_File(name, top_first);
    ASSERT_EQ(Open_Output(handle.get(), name, read_width, read_height, 0, OPEN_READ), 1);
    EXPECT_EQ(read_width, width);
    EXPECT_EQ(read_height, height);
    std::vector<Colour> line(width);
    std::vector<double> read_back, expected;  // components: byte / 255.0 exactly
    for (uint8_t byte : raster) expected.push_back(byte / 255.0);
    int number = -1;
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(Read_Line(handle.get(), line.data(), number), 1);
        EXPECT_EQ(number, y);
        for (const Colour& pixel : line) {
            read_back.insert(read_back.end(), {pixel.red, pixel.green, pixel.blue});
        }
    }
    EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 0);
    EXPECT_TRUE(Close_Output(handle.get()));
    EXPECT_EQ(read_back, expected);
}

}  // namespace
