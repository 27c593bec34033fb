// Triangles, quadrics and polynomial surfaces through the real program: degenerate triangles
// refuse the scene after it has been read, the statistics count their tests, and small renders
// whose centre pixels are worked out by hand from the lighting formula.
//
// Every render here is 4 x 4 pixels from (0, 0, -5) along +z unless it says otherwise; pixel
// (2, 1) looks exactly along the direction, so it meets the surface where the z axis does. The
// surfaces are white (or the colour named) with ambient 0.3 and diffuse 0.7, and one white light
// at (0, 4, -3). A pixel is floor(255 x (0.3 + 0.7 cos)) of the colour, with cos the cosine
// between the normal (turned to face the viewer) and the direction to the light.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dump_picture.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Dump_Picture;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Rgb;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const char* const Camera = "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n";
const char* const Light =
    "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 4 -3>\n"
    "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1\n"
    "END_OBJECT\n";
const char* const White = "TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE";
const char* const Orange =
    "TEXTURE COLOUR RED 1 GREEN 0.5 BLUE 0.25 AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE";

class Surfaces : public ::testing::Test {
  protected:
    Program_Result Run(const std::string& scene, std::vector<std::string> options) {
        Write_File(directory.File("scene.dat"), scene);
        Program_Run run;
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-iscene.dat"};
        run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
        return Run_Program(HALVO_BINARY, run);
    }
    // Renders at quality 9 (shadows included) into a dump file and reads it back.
    Dump_Picture Draw(const std::string& scene, int size = 4) {
        result = Run(scene, {"+fd", "-oout.dis", "+w" + std::to_string(size),
                             "+h" + std::to_string(size), "+q9"});
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        return Dump_Picture(Read_File(directory.File("out.dis")));
    }
    Rgb Centre(const std::string& objects) {
        return Draw(std::string(Camera) + Light + objects).Pixel(2, 1);
    }

    Temporary_Directory directory;
    Program_Result result;
};

// Each degenerate triangle is named with its line (counted from 0) as soon as it is read; when
// the scene has been read to its end it is refused, and no picture is made.
TEST_F(Surfaces, DegenerateTrianglesRefuseTheScene) {
    const Program_Result run =
        Run("OBJECT TRIANGLE <0 0 0> <1 1 1>\n"
            "  <2 2 2> END_TRIANGLE END_OBJECT\n"
            "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
            "OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 1> <0 0 0> <0 0 1> <5 5 5> <0 0 1> END_TRIANGLE\n"
            "END_OBJECT\n",
            {"+fd", "-oout.dis"});
    EXPECT_EQ(run.Exit_Status, 1);
    const std::string tail =
        "Parsing...Degenerate triangle on line 1.  Please remove.\n"
        "Degenerate triangle on line 3.  Please remove.\n"
        "Cannot continue due to degenerate triangles.\n";
    ASSERT_GE(run.Err.size(), tail.size()) << run.Err;
    EXPECT_EQ(run.Err.substr(run.Err.size() - tail.size()), tail);
    EXPECT_EQ(run.Out.find("Statistics"), std::string::npos);
}

// At quality 0 every pixel is one ray that tests every object once. The triangle at z = 5 and
// the plane z = 10 written as a quadric are met by all 16 rays; the sphere written as a POLY
// lies far to the side and no ray's polynomial has a root.
TEST_F(Surfaces, StatisticsCountTheTests) {
    result =
        Run(std::string(Camera) +
                "OBJECT TRIANGLE <-100 -100 5> <100 -100 5> <0 100 5> END_TRIANGLE END_OBJECT\n"
                "OBJECT QUADRIC <0 0 0> <0 0 0> <0 0 1> -10 END_QUADRIC END_OBJECT\n"
                "OBJECT POLY 2 < 1 0 0 -100 1 0 0 1 0 2499 > END_POLY END_OBJECT\n",
            {"+fd", "-oout.dis", "+w4", "+h4", "+q0"});
    ASSERT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_NE(result.Out.find("  Triangle         16          16\n"), std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("  Quadric          16          16\n"), std::string::npos);
    EXPECT_NE(result.Out.find("  Poly             16           0\n"), std::string::npos);
}

// The triangle faces the camera; its normal (0, 0, -1) makes cos 0.6 with the light direction
// (0, 0.8, -0.6) from the origin: 0.72 of (1, 0.5, 0.25).
TEST_F(Surfaces, TriangleFacingTheCamera) {
    EXPECT_EQ(Centre(std::string("OBJECT TRIANGLE <-1 -1 0> <1 -1 0> <0 1 0> END_TRIANGLE ") +
                     Orange + " END_OBJECT\n"),
              (Rgb{183, 91, 45}));
}

// Moved there by SCALE and TRANSLATE, the unit quadric sphere becomes x^2 / 4 + y^2 + (z - 1)^2
// = 1, met at the origin with normal (0, 0, -1); the same light as the triangle's. A POLY sphere
// moved the same way gives the same pixel.
TEST_F(Surfaces, MovedQuadricAndPolySpheres) {
    EXPECT_EQ(Centre(std::string("OBJECT QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 SCALE <2 1 1> "
                                 "TRANSLATE <0 0 1> END_QUADRIC ") +
                     Orange + " END_OBJECT\n"),
              (Rgb{183, 91, 45}));
    EXPECT_EQ(Centre(std::string("OBJECT POLY 2 < 1 0 0 0 1 0 0 1 0 -1 > SCALE <2 1 1> "
                                 "TRANSLATE <0 0 1> END_POLY ") +
                     Orange + " END_OBJECT\n"),
              (Rgb{183, 91, 45}));
}

// The torus of radii 1 and 0.25 about the y axis: the centre ray meets its tube at
// P = (0, 0, -1.25), where the gradient is along -z. The light lies along (0, 4, -1.75) from P,
// cos = 1.75 / sqrt(19.0625) = 0.40082: 0.58057 of (1, 0.5, 0.25). The shadow ray starts on the
// tube and leaves it. Turned about x, the torus lies across the view and the centre ray passes
// through its hole: black.
TEST_F(Surfaces, TorusByBothSolvers) {
    const std::string torus =
        "QUARTIC < 1 0 0 0 2 0 0 2 0 -2.125 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.875 0 0 0 0 1 0 "
        "-2.125 0 0.87890625 > ";
    for (const char* sturm : {"", "STURM "}) {
        SCOPED_TRACE(sturm);
        EXPECT_EQ(Centre("OBJECT " + torus + sturm + "END_QUARTIC " + Orange + " END_OBJECT\n"),
                  (Rgb{148, 74, 37}));
        EXPECT_EQ(Centre("OBJECT " + torus + sturm + "ROTATE <90 0 0> END_QUARTIC " + Orange +
                         " END_OBJECT\n"),
                  (Rgb{0, 0, 0}));
    }
}

// The cylinder x^2 + y^2 = 1 turned about x so its axis is y, clipped to z >= -0.5: the front
// wall is cut away and the centre ray sees the back wall from inside, at P = (0, 0, 1), normal
// turned to (0, 0, -1). The light, inside the cylinder at (0, 0.5, 0), lies along
// (0, 0.5, -1) / 1.118: cos 0.89443, 0.3 + 0.7 x 0.89443 = 0.92610 of white.
TEST_F(Surfaces, ClippedCylinderShowsItsInside) {
    const std::string scene = std::string(Camera) +
                              "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 0.5 0>\n"
                              "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1\n"
                              "END_OBJECT\n"
                              "OBJECT QUADRIC <1 1 0> <0 0 0> <0 0 0> -1 ROTATE <90 0 0> "
                              "END_QUADRIC " +
                              White +
                              "\n  CLIPPED_BY PLANE <0 0 -1> 0.5 END_PLANE END_CLIP\n"
                              "END_OBJECT\n";
    EXPECT_EQ(Draw(scene).Pixel(2, 1), (Rgb{236, 236, 236}));
}

// The smooth triangle (-1, -1, 0), (2, -1, 0), (-1, 2, 0) has its centroid on the z axis, where
// the normal is the normalised mean of the vertex normals (0, 0, -1), (0, 0, -1) and
// (0, 1, -1) / sqrt 2: (0, 0.25272, -0.96754). With the light direction (0, 0.8, -0.6),
// cos = 0.78270 and 0.3 + 0.7 cos = 0.84789 of white. It is built at the origin's corner and
// moved there, so its interpolation must move with it.
TEST_F(Surfaces, SmoothTriangleInterpolatesItsNormal) {
    EXPECT_EQ(Centre(std::string("OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 -1> <3 0 0> <0 0 -1> "
                                 "<0 3 0> <0 1 -1> TRANSLATE <-1 -1 0> END_SMOOTH_TRIANGLE ") +
                     White + " END_OBJECT\n"),
              (Rgb{216, 216, 216}));
}

// The floor y = 0 seen from above, lit from straight above at (0, 10, 0): white. A torus at
// height 7 lets the light through its hole; turned about x it lies across the light and the
// floor below keeps its ambient 0.3 only: floor(76.5) = 76.
TEST_F(Surfaces, TorusShadowsTheFloor) {
    const std::string scene_start =
        "VIEW_POINT LOCATION <0 5 0> DIRECTION <0 -1 0> UP <0 0 1> RIGHT <1 0 0>\n"
        "END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> 0 END_PLANE " +
        std::string(White) +
        " END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 10 0>\n"
        "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1\n"
        "END_OBJECT\n"
        "OBJECT QUARTIC < 1 0 0 0 2 0 0 2 0 -2.125 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.875 0 0 0 0 1 "
        "0 -2.125 0 0.87890625 > ";
    EXPECT_EQ(Draw(scene_start + "TRANSLATE <0 7 0> END_QUARTIC END_OBJECT\n").Pixel(2, 1),
              (Rgb{255, 255, 255}));
    EXPECT_EQ(Draw(scene_start + "ROTATE <90 0 0> TRANSLATE <0 7 0> END_QUARTIC END_OBJECT\n")
                  .Pixel(2, 1),
              (Rgb{76, 76, 76}));
}

// A triangle has no inside, so as a clip it removes the whole sphere: the wall behind shows.
TEST_F(Surfaces, TriangleAsClipRemovesEverything) {
    const std::string scene = std::string(Camera) + "OBJECT SPHERE <0 0 0> 1 END_SPHERE " + White +
                              "\n  CLIPPED_BY TRIANGLE <-5 -5 0> <5 -5 0> <0 5 0> END_TRIANGLE "
                              "END_CLIP\n"
                              "END_OBJECT\n"
                              "OBJECT PLANE <0 0 1> 5 END_PLANE\n"
                              "  TEXTURE COLOUR RED 0 GREEN 1 BLUE 0 AMBIENT 1 DIFFUSE 0 "
                              "END_TEXTURE\n"
                              "END_OBJECT\n";
    EXPECT_EQ(Draw(scene).Pixel(2, 1), (Rgb{0, 255, 0}));
}

}  // namespace
