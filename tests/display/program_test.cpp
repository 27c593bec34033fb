// Option d through the real program, on the machines HALVO_VGA describes, with no display to
// open a window on: the detection and error messages where they belong, the exit status, and the
// one notice that nothing can be shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const char* const SCENE = R"(
VIEW_POINT LOCATION <0 2 -6> LOOK_AT <0 0.5 0> END_VIEW_POINT
OBJECT PLANE <0 1 0> 0 END_PLANE
  TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 GREEN 0.3 BLUE 0.8 END_TEXTURE
END_OBJECT
OBJECT SPHERE <0 1 0> 1 END_SPHERE TEXTURE COLOUR RED 0.9 GREEN 0.4 PHONG 0.6 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <4 8 -6> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT
)";

const char* const NOTHING_SHOWN = "Display: nothing can be shown, ";

struct Render_Result {
    Program_Result Result;
    std::string Picture;  // the Targa file written
};

// A 32 x 24 render with the given option words, no display, and HALVO_VGA as given ("" unset).
Render_Result Render(const std::vector<std::string>& options, const std::string& machine,
                     std::vector<std::string> environment = {}) {
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), SCENE);
    Program_Run run;
    run.Directory = directory.Path();
    run.Arguments = {"-iscene.dat", "+w32", "+h24", "+ft", "-opicture.tga"};
    run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
    run.Unset = {"DISPLAY", "WAYLAND_DISPLAY", "HALVOOPT", "HALVO_VGA", "SDL_VIDEODRIVER"};
    if (!machine.empty()) environment.push_back("HALVO_VGA=" + machine);
    run.Environment = environment;
    Render_Result result;
    result.Result = Run_Program(HALVO_BINARY, run);
    if (test_support::File_Exists(directory.File("picture.tga"))) {
        result.Picture = Read_File(directory.File("picture.tga"));
    }
    return result;
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct Message_Case {
    const char* Name;
    const char* Machine;  // HALVO_VGA; "" for the built-in Tseng Labs 4000 with 1 MB
    const char* Option;
    int Status;
    const char* Said;  // on standard output, right after "Displaying...\n"
};

const Message_Case Message_Cases[] = {
    {"detected on the built-in machine", "", "+d", 0,
     "Display detected: (4) Tseng Labs 4000 SVGA Adapter, with >= 512K RAM\n"},
    {"detected plain VGA", "vga", "+d", 0,
     "Display detected: (1) Standard VGA Adapter, with < 512K RAM\n"},
    {"detected VESA", "vga vesa 1m", "+d0G", 0,
     "Display detected: (G) VESA Standard SVGA Adapter, with >= 512K RAM\n"},
    {"detected Everex says its chip first", "everex", "+d", 0,
     "\nE6730\nDisplay detected: (E) Everex SVGA Adapter, with >= 512K RAM\n"},
    {"named adapter: nothing detected", "", "+d4", 0, ""},
    {"high colour without a converter", "tseng4000 no-hicolour", "+d4H", 1,
     "Error - High Color Palette Option Unavailable\n"},
    {"VESA named, none there", "", "+dg", 1, "Error - VESA BIOS Extensions Not Available.\n"},
};

TEST(Display_Program, Says_What_The_Display_Found) {
    for (const Message_Case& c : Message_Cases) {
        SCOPED_TRACE(c.Name);
        // k keeps the small picture on the adapter rather than on the plain VGA mode.
        const Render_Result run = Render({c.Option, "+k"}, c.Machine);
        const std::string& out = run.Result.Out;
        EXPECT_EQ(run.Result.Exit_Status, c.Status) << run.Result.Err;
        const std::string said = std::string("Displaying...\n") + c.Said;
        EXPECT_NE(out.find(said), std::string::npos) << out;
        EXPECT_EQ(out.find("Display detected"), out.rfind("Display detected"));
        if (c.Status == 0) {
            EXPECT_NE(out.find(" Statistics\n"), std::string::npos);
            EXPECT_EQ(Count(run.Result.Err, NOTHING_SHOWN), 1) << run.Result.Err;
        } else {
            // The run ends at once: no statistics, and no window was to be opened.
            EXPECT_EQ(out.find("Statistics"), std::string::npos);
            EXPECT_EQ(out.substr(out.size() - std::string(c.Said).size()), c.Said);
            EXPECT_EQ(Count(run.Result.Err, NOTHING_SHOWN), 0);
        }
    }
}

// SDL falls back to video drivers that draw nowhere when asked or when nothing else works: that
// is no window, said once.
TEST(Display_Program, A_Driver_That_Draws_Nowhere_Shows_Nothing) {
    for (const char* driver : {"dummy", "offscreen"}) {
        SCOPED_TRACE(driver);
        const Render_Result run = Render({"+d"}, "", {std::string("SDL_VIDEODRIVER=") + driver});
        EXPECT_EQ(run.Result.Exit_Status, 0) << run.Result.Err;
        EXPECT_EQ(Count(run.Result.Err, NOTHING_SHOWN), 1) << run.Result.Err;
    }
}

// The screen changes nothing of the picture written, and without option d nothing of the
// screen is said.
TEST(Display_Program, Leaves_The_Picture_And_The_Run_As_They_Were) {
    const Render_Result shown = Render({"+d", "+g", "+j"}, "");
    const Render_Result plain = Render({"-d"}, "");
    ASSERT_EQ(shown.Result.Exit_Status, 0) << shown.Result.Err;
    ASSERT_EQ(plain.Result.Exit_Status, 0) << plain.Result.Err;
    EXPECT_FALSE(plain.Picture.empty());
    EXPECT_EQ(shown.Picture, plain.Picture);
    EXPECT_EQ(plain.Result.Out.find("Displaying"), std::string::npos);
    EXPECT_EQ(plain.Result.Err.find("Display:"), std::string::npos);
}

TEST(Display_Program, An_Unknown_Machine_Is_Reported_And_The_Built_In_One_Used) {
    const Render_Result run = Render({"+d"}, "s3 1m");
    EXPECT_EQ(run.Result.Exit_Status, 0);
    EXPECT_NE(run.Result.Err.find("HALVO_VGA: unknown word 's3'"), std::string::npos)
        << run.Result.Err;
    EXPECT_NE(run.Result.Out.find("(4) Tseng Labs 4000 SVGA Adapter"), std::string::npos);
}

}  // namespace
