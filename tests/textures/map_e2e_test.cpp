// Image maps rendered by the real program and compared pixel by pixel with the picture as an
// outside tool (netpbm) decodes it.
//
// Pixel (x, y) of a w x h render looks along Direction + sy Up + sx Right with
// sx = (x - w/2) / w and sy = ((h - 1) - y - h/2) / h. From the origin along +z with unit Up and
// Right it meets the plane z = 1 at (sx, sy). The planar map takes a point p to the picture
// column p.x w and the row h - (p.y h + 0.001); with the texture moved by
// (-(0.5 + 0.5/w), -(0.5 + 0.499/h)) the ray of pixel (x, y) lands on the middle of picture pixel
// (x, y). With AMBIENT 1 and DIFFUSE 0 a surface shows its colour c as floor(255 c), so a picture
// byte b (shown as b / 255) comes out as b again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/find_program.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb& o) const {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

std::ostream& operator<<(std::ostream& stream, const Rgb& c) {
    return stream << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

struct Image {
    int Width = 0, Height = 0;
    std::vector<Rgb> Pixels;  // top row first
    Rgb At(int x, int y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

// A binary PGM (P5) or PPM (P6) file of maxval 255.
Image Parse_Pnm(const std::string& bytes) {
    Image image;
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> image.Width >> image.Height >> maxval;
    in.get();
    if ((magic != "P5" && magic != "P6") || maxval != 255) {
        ADD_FAILURE() << "not a binary PNM of maxval 255: " << magic;
        return image;
    }
    const int channels = magic == "P6" ? 3 : 1;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data.size(), static_cast<size_t>(image.Width * image.Height * channels));
    for (size_t at = 0; at + channels <= data.size(); at += channels) {
        auto byte = [&](size_t k) { return static_cast<int>(static_cast<uint8_t>(data[at + k])); };
        image.Pixels.push_back(channels == 3 ? Rgb{byte(0), byte(1), byte(2)}
                                             : Rgb{byte(0), byte(0), byte(0)});
    }
    return image;
}

// A dump file: width, height, then per line its number and its red, green and blue bytes.
Image Parse_Dump(const std::string& bytes) {
    auto byte = [&](size_t at) { return static_cast<int>(static_cast<uint8_t>(bytes.at(at))); };
    auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
    Image image;
    image.Width = word(0);
    image.Height = word(2);
    image.Pixels.resize(static_cast<size_t>(image.Width * image.Height));
    const size_t record = 2 + 3 * static_cast<size_t>(image.Width);
    for (size_t at = 4; at + record <= bytes.size(); at += record) {
        const int y = word(at);
        for (int x = 0; x < image.Width; ++x)
            image.Pixels[static_cast<size_t>(y * image.Width + x)] = {
                byte(at + 2 + x), byte(at + 2 + image.Width + x),
                byte(at + 2 + 2 * image.Width + x)};
    }
    return image;
}

bool Have_Tool(const std::string& tool) {
    return !test_support::Find_On_Path(tool).empty();
}

// The output of a netpbm tool run on a file.
std::string Tool_Output(const std::string& tool, const std::string& file) {
    Program_Run run;
    run.Arguments = {file};
    const Program_Result result = Run_Program(test_support::Find_On_Path(tool), run);
    EXPECT_EQ(0, result.Exit_Status) << tool << ": " << result.Err;
    return result.Out;
}

class Image_Map_Render : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"giftopnm", "ppmtoilbm"})
            if (!Have_Tool(tool)) GTEST_SKIP() << tool << " missing: run scripts/install-deps";
    }

    // Renders the scene text from the source tree's top, with the example pictures on the
    // library path, into a dump file and reads it back.
    Image Render(const std::string& scene, int width, int height) {
        Write_File(directory.File("scene.dat"), scene);
        Program_Run run;
        run.Directory = HALVO_SOURCE_DIR;
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-i" + directory.File("scene.dat"),
                         "-lscenes/include",
                         "-l" + directory.Path(),
                         "+fd",
                         "-o" + directory.File("out.dis"),
                         "+w" + std::to_string(width),
                         "+h" + std::to_string(height)};
        result = Run_Program(HALVO_BINARY, run);
        EXPECT_EQ(0, result.Exit_Status) << result.Out << result.Err;
        return Parse_Dump(Read_File(directory.File("out.dis")));
    }

    // The plane z = 1 facing the camera at the origin, with the picture laid on it pixel for
    // pixel at a render of the picture's own size.
    static std::string Plane_Scene(const std::string& file, int width, int height) {
        char translate[96];
        std::snprintf(translate, sizeof translate, "TRANSLATE <%.17g %.17g 0>",
                      -(0.5 + 0.5 / width), -(0.5 + 0.499 / height));
        return "VIEW_POINT LOCATION <0 0 0> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> "
               "END_VIEW_POINT\n"
               "OBJECT PLANE <0 0 1> 1 END_PLANE\n"
               "  TEXTURE IMAGEMAP " +
               file + " END_MAP " + translate +
               " AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
               "END_OBJECT\n";
    }

    static void Expect_Same(const Image& expected, const Image& rendered) {
        ASSERT_EQ(expected.Width, rendered.Width);
        ASSERT_EQ(expected.Height, rendered.Height);
        int wrong = 0;
        for (int y = 0; y < expected.Height; ++y)
            for (int x = 0; x < expected.Width; ++x)
                if (!(expected.At(x, y) == rendered.At(x, y)) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): picture "
                                  << expected.At(x, y) << ", render " << rendered.At(x, y);
        EXPECT_EQ(0, wrong);
    }

    Temporary_Directory directory;
    Program_Result result;
};

// The globe's picture, a GIF made by scripts/make-scene-pictures, shown on a plane.
TEST_F(Image_Map_Render, GifOnAPlaneIsThePicture) {
    const Image picture = Parse_Pnm(
        Tool_Output("giftopnm", std::string(HALVO_SOURCE_DIR) + "/scenes/include/world.gif"));
    ASSERT_EQ(128, picture.Width);
    Expect_Same(picture, Render(Plane_Scene("GIF \"world.gif\"", 128, 64), 128, 64));
}

// An ILBM made by netpbm from a picture of eight colours (a palette picture with a CMAP).
TEST_F(Image_Map_Render, IffOnAPlaneIsThePicture) {
    const int width = 24, height = 10;
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const Rgb colours[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},    {0, 0, 255},
                            {255, 255, 0}, {0, 255, 255}, {200, 100, 50}, {255, 255, 255}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& c = colours[(x * 3 + y * 5 + x * y) % 8];
            ppm += static_cast<char>(c.red);
            ppm += static_cast<char>(c.green);
            ppm += static_cast<char>(c.blue);
        }
    Write_File(directory.File("p.ppm"), ppm);
    Write_File(directory.File("p.iff"), Tool_Output("ppmtoilbm", directory.File("p.ppm")));
    Expect_Same(Parse_Pnm(ppm), Render(Plane_Scene("IFF \"p.iff\"", width, height), width, height));
}

// The print's picture, a true-colour dump file made by scripts/make-scene-pictures.
TEST_F(Image_Map_Render, DumpOnAPlaneIsThePicture) {
    const Image picture =
        Parse_Dump(Read_File(std::string(HALVO_SOURCE_DIR) + "/scenes/include/poster.dis"));
    ASSERT_EQ(96, picture.Width);
    Expect_Same(picture, Render(Plane_Scene("DUMP \"poster.dis\"", 96, 64), 96, 64));
}

// The globe's picture wrapped round a unit sphere at (0, 0, 3). The middle ray of a 64 x 64
// render (pixel (32, 31), straight along +z) meets it at (0, 0, -1) from its centre: a quarter
// turn from +x towards -z, three quarters of the way across (column 96), half way up (row 31 after
// the flip). Every pixel that meets the sphere shows one of the picture's own colours.
TEST_F(Image_Map_Render, GifOnASphereWrapsThePicture) {
    const Image picture = Parse_Pnm(
        Tool_Output("giftopnm", std::string(HALVO_SOURCE_DIR) + "/scenes/include/world.gif"));
    const Image rendered = Render(
        "VIEW_POINT LOCATION <0 0 0> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
        "  TEXTURE IMAGEMAP 1 GIF \"world.gif\" END_MAP AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
        "  TRANSLATE <0 0 3>\n"
        "END_OBJECT\n",
        64, 64);
    EXPECT_EQ(picture.At(96, 31), rendered.At(32, 31));
    int on_sphere = 0;
    for (const Rgb& pixel : rendered.Pixels) {
        if (pixel == Rgb{0, 0, 0}) continue;
        ++on_sphere;
        bool found = false;
        for (const Rgb& colour : picture.Pixels) found = found || colour == pixel;
        EXPECT_TRUE(found) << pixel << " is none of the picture's colours";
    }
    EXPECT_GT(on_sphere, 64 * 64 / 4);
}

// A texture squashed flat (scaled by 0 across) carries every point off to infinity: no wrap
// brings it onto the picture, and the run ends with the program's message on standard output.
TEST_F(Image_Map_Render, PointOffThePictureEndsTheRun) {
    Write_File(directory.File("scene.dat"),
               "OBJECT PLANE <0 0 1> 1 END_PLANE\n"
               "  TEXTURE IMAGEMAP GIF \"world.gif\" END_MAP SCALE <0 1 1> AMBIENT 1 END_TEXTURE\n"
               "END_OBJECT\n");
    Program_Run run;
    run.Directory = HALVO_SOURCE_DIR;
    run.Unset = {"HALVOOPT"};
    run.Arguments = {"-i" + directory.File("scene.dat"),
                     "-lscenes/include",
                     "+fd",
                     "-o" + directory.File("out.dis"),
                     "+w4",
                     "+h4",
                     "-v"};
    const Program_Result ended = Run_Program(HALVO_BINARY, run);
    EXPECT_EQ(1, ended.Exit_Status);
    EXPECT_NE(std::string::npos, ended.Out.find("\nPicture index out of range\n")) << ended.Out;
}

}  // namespace
