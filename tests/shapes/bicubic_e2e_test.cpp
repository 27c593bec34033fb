// Bicubic patches through the real program: a patch seen only in a mirror stays in the mirror
// however many rays met it, the statement's errors end the run with their messages, a tree too
// big for memory ends it quietly, and the example scene renders the same every time.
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

// Flatness 0 with 14 halvings each way asks for a tree of 4^14 leaves, far beyond the memory the
// run is given, and counts of 30000 for more still: each ends at once with status 0 and one of
// the tree's own messages.
TEST_F(Patch_Run, TreeBeyondMemoryEndsTheRunWithStatusZero) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a memory limit";
#else
    for (const char* counts : {"14 14", "30000 30000"}) {
        SCOPED_TRACE(counts);
        Write_File(directory.File("scene.dat"), "OBJECT BICUBIC_PATCH 3 0 " + std::string(counts) +
                                                    "\n" + POINTS + "END_BICUBIC END_OBJECT\n");
        Program_Run run;
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-c", "ulimit -v 400000 && exec \"$0\" -iscene.dat +fd -oout.dis +w8 +h8",
                         HALVO_BINARY};
        const Program_Result result = Run_Program("/bin/sh", run);
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        bool one_of_them = false;
        for (const char* message :
             {"Failed to allocate Bezier node\n", "Failed to allocate Bezier vertices\n",
              "Failed to allocate Bezier children\n"}) {
            const std::string text = message;
            one_of_them |=
                result.Out.size() >= text.size() &&
                result.Out.compare(result.Out.size() - text.size(), text.size(), text) == 0;
        }
        EXPECT_TRUE(one_of_them) << result.Out;
        EXPECT_EQ(result.Out.find("Statistics"), std::string::npos);
    }
#endif
}

}  // namespace
