// Bicubic patches through the real program: a patch seen only in a mirror stays in the mirror
// however many rays met it, the statement's errors end the run with their messages, a patch's
// grid and tree stay within their memory, and the example scene renders the same every time.
//
// Pictures are read from dump files: a 4-byte header (width, height, little-endian), then per
// line its number (2 bytes) and width red, width green and width blue bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dump_picture.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Dump_Picture;
using test_support::Rgb;

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

class Patch_Run : public ::testing::Test {
  protected:
    Program_Result Run(const std::string& scene, std::vector<std::string> arguments) {
        Write_File(directory.File("scene.dat"), scene);
        Program_Run run;
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-iscene.dat"};
        run.Arguments.insert(run.Arguments.end(), arguments.begin(), arguments.end());
        return Run_Program(HALVO_BINARY, run);
    }
    Temporary_Directory directory;
};

// The camera at the origin looks along z at a mirror filling the view (the plane z = 10). Behind
// the camera, at z = -15, a square patch spans x and y from -6 to 6, glowing red by its ambient
// alone; its bound, a sphere of radius 9 round it, lies wholly behind the camera, so no camera
// ray ever reaches the patch: only rays reflected in the mirror do.
//
// Pixel (x, y) of the 32 x 32 picture looks along (sx, sy, 1) with sx = (x - 16) / 32 and
// sy = (15 - y) / 32; it meets the mirror at (10 sx, 10 sy, 10) and the reflected ray runs on
// along (sx, sy, -1), reaching z = -15 at (35 sx, 35 sy). That lies on the patch when
// |x - 16| <= 5 and |15 - y| <= 5 (35 x 5 / 32 = 5.47 < 6 < 35 x 6 / 32): 11 x 11 = 121 pixels
// are pure red, one reflected hit each, and all the others black.
std::string Mirror_Scene(const std::string& head) {
    return "VIEW_POINT LOCATION <0 0 0> END_VIEW_POINT\n"
           "OBJECT PLANE <0 0 1> 10 END_PLANE\n"
           "  TEXTURE COLOUR RED 0 GREEN 0 BLUE 0 AMBIENT 0 DIFFUSE 0 REFLECTION 1 END_TEXTURE\n"
           "END_OBJECT\n"
           "OBJECT\n"
           "  BICUBIC_PATCH " +
           head +
           "\n"
           "    <-6 -6 -15> <-2 -6 -15> <2 -6 -15> <6 -6 -15>\n"
           "    <-6 -2 -15> <-2 -2 -15> <2 -2 -15> <6 -2 -15>\n"
           "    <-6 2 -15> <-2 2 -15> <2 2 -15> <6 2 -15>\n"
           "    <-6 6 -15> <-2 6 -15> <2 6 -15> <6 6 -15>\n"
           "  END_BICUBIC\n"
           "  BOUNDED_BY SPHERE <0 0 -15> 9 END_SPHERE END_BOUND\n"
           "  TEXTURE COLOUR RED 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
           "END_OBJECT\n";
}

// Far more than 32 reflected rays meet the patch with no camera ray in between, and every one of
// them still shows it: the patch never runs out of hits. Traced on one thread or on four, the
// picture is the same.
TEST_F(Patch_Run, PatchSeenOnlyInAMirrorShowsInEveryPixel) {
    // The grids' 3 x 3 cells put no cell corner where a reflected ray lands.
    for (const char* head : {"0 3 3", "1 3 3", "2 0.1 3 3", "3 0.1 3 3", "4 3 3"}) {
        SCOPED_TRACE(head);
        const Program_Result threads =
            Run(Mirror_Scene(head), {"+fd", "-oout4.dis", "+w32", "+h32", "+q9", "+n4"});
        ASSERT_EQ(threads.Exit_Status, 0) << threads.Err;
        const Program_Result result =
            Run(Mirror_Scene(head), {"+fd", "-oout.dis", "+w32", "+h32", "+q9", "+n1"});
        ASSERT_EQ(result.Exit_Status, 0) << result.Err;
        const std::string bytes = Read_File(directory.File("out.dis"));
        EXPECT_EQ(Read_File(directory.File("out4.dis")), bytes);
        const Dump_Picture picture(bytes);
        int red = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Rgb pixel = picture.Pixel_If_Present(x, y);
                const bool on_patch = x >= 11 && x <= 21 && y >= 10 && y <= 20;
                EXPECT_EQ(pixel.red, on_patch ? 255 : 0) << x << ", " << y;
                EXPECT_EQ(pixel.green, 0);
                EXPECT_EQ(pixel.blue, 0);
                red += pixel.red == 255;
            }
        EXPECT_EQ(red, 121);
        // One collect with a hit per red pixel, and never one from a camera ray.
        unsigned long tests = 0, succeeded = 0;
        const size_t row = result.Out.find("  Bicubic ");
        ASSERT_NE(row, std::string::npos) << result.Out;
        ASSERT_EQ(std::sscanf(result.Out.c_str() + row, "  Bicubic %lu %lu", &tests, &succeeded),
                  2);
        EXPECT_EQ(succeeded, 121u);
    }
}

// Sixteen control points in rows of four, for the statements below.
const char* const POINTS =
    "<0 0 0> <1 0 0> <2 0 0> <3 0 0> <0 1 0> <1 1 1> <2 1 1> <3 1 0>\n"
    "<0 2 0> <1 2 1> <2 2 1> <3 2 0> <0 3 0> <1 3 0> <2 3 0> <3 3 0>\n";

TEST_F(Patch_Run, StepCountBelowOneIsAParseError) {
    const Program_Result result =
        Run("OBJECT BICUBIC_PATCH 1 4\n0\n" + std::string(POINTS) + "END_BICUBIC END_OBJECT\n",
            {"+fd", "-oout.dis", "+w8", "+h8"});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_NE(result.Err.find("Error in file scene.dat line 1\n0\n^\n"
                              "Bicubic patch step count 0 is out of range (1 to 32767)\n"),
              std::string::npos)
        << result.Err;
}

// The patch lies in front of the camera, so the first pixel's ray reaches it and ends the run.
TEST_F(Patch_Run, BadTypeEndsTheRenderAtItsStatement) {
    const Program_Result result =
        Run("VIEW_POINT LOCATION <1.5 1.5 -5> END_VIEW_POINT\n"
            "OBJECT BICUBIC_PATCH 7 2 2\n" +
                std::string(POINTS) + "END_BICUBIC END_OBJECT\n",
            {"+fd", "-oout.dis", "+w8", "+h8"});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_NE(result.Err.find("Error in file scene.dat line 1\nBad patch type\n"),
              std::string::npos)
        << result.Err;
}

// A patch's grid or tree may take 256 MB. With flatness 0 a tree of h halvings in v and k in u
// has 2^(h + k) leaves, (4^10 - 1) / 3 interior nodes for 10 and 10: 1,398,101 nodes of 48 bytes,
// 4 x 2^20 corners of 24 and 4 x 349,525 child indices of 4 bytes, 173.4 MB, which is built; 11
// and 10 give 2^21 leaves below 1,398,101 interior nodes, 391.5 MB, which is refused, as is
// every count up to the largest. A grid point of type 1 holds 88 bytes (a point, two normals, two plane
// constants), of type 4 112 (its smooth normal too): 1000 x 1000 cells (1001^2 points, 88 or
// 112 MB) are built, 1800 x 1800 (3.2 million points, 285 MB at 88 bytes) are not.
TEST_F(Patch_Run, PatchMemoryIsBounded) {
    const struct {
        const char* head;
        bool refused;
    } cases[] = {
        {"3 0 10 10", false},   {"3 0 11 10", true},       {"3 0 10 11", true},
        {"3 -1 20 20", true},   {"3 0 32767 32767", true}, {"1 1000 1000", false},
        {"4 1000 1000", false}, {"1 1800 1800", true},     {"4 32767 32767", true},
    };
    const std::string message =
        "Error in file scene.dat line 0\nBicubic patch needs more than the 256 MB a patch may "
        "take: a larger flatness or smaller step counts make fewer triangles\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const Program_Result result = Run("OBJECT BICUBIC_PATCH " + std::string(c.head) + "\n" +
                                              POINTS + "END_BICUBIC END_OBJECT\n",
                                          {"+fd", "-oout.dis", "+w2", "+h2"});
        EXPECT_EQ(result.Exit_Status, c.refused ? 1 : 0) << result.Err;
        EXPECT_EQ(result.Err.find(message) != std::string::npos, c.refused) << result.Err;
    }
}

// A tree within the limit that the memory given cannot hold ends the run at once with status 1
// and one of the tree's own messages on standard output.
TEST_F(Patch_Run, TreeBeyondMemoryEndsTheRunWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#else
    Write_File(directory.File("scene.dat"), "OBJECT BICUBIC_PATCH 3 0 10 10\n" +
                                                std::string(POINTS) + "END_BICUBIC END_OBJECT\n");
    Program_Run run;
    run.Directory = directory.Path();
    run.Unset = {"HALVOOPT"};
    run.Arguments = {"-c", "ulimit -v 120000 && exec \"$0\" -iscene.dat +fd -oout.dis +w8 +h8",
                     HALVO_BINARY};
    const Program_Result result = Run_Program("/bin/sh", run);
    EXPECT_EQ(result.Exit_Status, 1) << result.Err;
    bool one_of_them = false;
    for (const char* message :
         {"Failed to allocate Bezier node\n", "Failed to allocate Bezier vertices\n",
          "Failed to allocate Bezier children\n"}) {
        const std::string text = message;
        one_of_them |= result.Out.size() >= text.size() &&
                       result.Out.compare(result.Out.size() - text.size(), text.size(), text) == 0;
    }
    EXPECT_TRUE(one_of_them) << result.Out;
    EXPECT_EQ(result.Out.find("Statistics"), std::string::npos);
#endif
}

}  // namespace
