// The real program end to end: exact texts on both streams, exit statuses and output bytes.
// Every run happens in a fresh directory with HALVOOPT unset, so only the files and words each
// test gives count. The programs run without a controlling terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/driver/driver_test_support.h"
#include "tests/driver/usage_text.h"
#include "tests/support/find_program.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Exists;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const std::string BANNER =
    "\n  Halvo Raytracer\n  BETA Version 0.51\n  -------------------------------\n";

// The tokenizer ends the main scene file with a line end on standard output.
const std::string AFTER_PARSING = "\n";

// After the options in effect, a run without option f says it writes no file.
const std::string NO_FILE = "No file will be written: +f writes the picture to one\n";

Program_Result Halvo(const Temporary_Directory& dir, std::vector<std::string> arguments,
                     std::vector<std::string> environment = {}) {
    Program_Run run;
    run.Arguments = std::move(arguments);
    run.Directory = dir.Path();
    run.Environment = std::move(environment);
    // No display either: option d then draws on the built-in modelled machine and opens no window.
    run.Unset = {"HALVOOPT", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "HALVO_VGA"};
    run.Timeout_Seconds = 30;
    return Run_Program(HALVO_BINARY, run);
}

// The error stream without the display's one line saying that no window can be shown (its
// reason depends on the build), and whether that line was there.
std::string Without_Display_Notice(const std::string& err, bool& had_notice) {
    const std::string start = "Display: nothing can be shown, ";
    const size_t at = err.find(start);
    had_notice = at != std::string::npos;
    if (!had_notice) return err;
    const size_t end = err.find('\n', at);
    return err.substr(0, at) + (end == std::string::npos ? "" : err.substr(end + 1));
}

// A directory holding an empty scene, "empty.dat", which parses to an empty frame.
struct Scene_Directory : Temporary_Directory {
    Scene_Directory() {
        Write_File(File("empty.dat"), "");
        Write_File(File("ball.dat"), driver_test::BALL_SCENE);
    }
};

// The clock has whole seconds, so a run may or may not cross into the next one; the time line
// is dropped before comparing (its format is checked in process).
std::string Without_Time(const std::string& out) {
    static const std::regex time_line(
        "  Time For Trace:   [ 0-9]{2} hours [ 0-9]{2} minutes [0-9]+\\.00 seconds\n$");
    return std::regex_replace(out, time_line, "");
}

// The report of a scene without objects. Setting up the noise tables makes ten DNoise calls
// (for the ten wave sources), which count like any others.
std::string Empty_Scene_Report(int pixels, int rays, const char* name = "empty.dat") {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers,
                  "# Rays:  %10d    # Pixels:  %10d  # Pixels supersampled: %10d\n", rays, pixels,
                  0);
    return std::string(name) + " Statistics\n" + "--------------------------------------\n" +
           numbers + " Intersection Tests:\n" + "   Type       Tests    Succeeded\n" +
           "   ----    ----------  ----------\n" + "  Calls to DNoise:          10\n";
}

// The pixel count as the report prints it.
std::string Pixels_Text(int pixels) {
    char text[32];
    std::snprintf(text, sizeof text, "# Pixels:  %10d ", pixels);
    return text;
}

std::string Little_Endian(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// --- start-up and options ---------------------------------------------------------------------

TEST(Halvo_Program, No_Argument_Prints_The_Usage) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, BANNER + driver_test::USAGE);
}

// halvo.def < HALVOOPT < command line; an option file counts at its place on the line.
TEST(Halvo_Program, Precedence_Of_The_Four_Sources) {
    Scene_Directory dir;
    Write_File(dir.File("halvo.def"), "+w10 +h20 +q1 +s1 +e9\n-iempty.dat\n");
    Write_File(dir.File("more.opt"), "+s3 +e8\n+q6\n");
    Program_Result result = Halvo(dir, {"+q3", "more.opt", "+s4"}, {"HALVOOPT=+h21 +q2 +s2"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_EQ(result.Err, BANNER +
                              "Options in effect: -c -d -v -f -g -j -k -p -x -a -q6 -w10 -h21 "
                              "-s4 -e8\n-iempty.dat \n" +
                              NO_FILE + "Parsing...");
    EXPECT_EQ(Without_Time(result.Out), AFTER_PARSING + Empty_Scene_Report(4 * 10, 4 * 10));
}

TEST(Halvo_Program, Bad_Character_In_The_Defaults_File) {
    Scene_Directory dir;
    Write_File(dir.File("halvo.def"), "+w10\n# a comment\n");
    Program_Result result = Halvo(dir, {"+h5"});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_EQ(result.Err, BANNER + "\nBad default file format.  Offending char: (#), val: 35.\n");
}

TEST(Halvo_Program, Bad_Character_In_The_Environment) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+h5"}, {"HALVOOPT=+w10 w"});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_EQ(result.Err, BANNER + "\nBad default file format.  Offending char: (w), val: 119.\n");
}

TEST(Halvo_Program, An_Invalid_Option_Is_Reported_And_The_Run_Goes_On) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+y", "-iempty.dat", "+w2", "+h2"});
    EXPECT_EQ(result.Exit_Status, 0);
    EXPECT_EQ(result.Err, BANNER + "\nInvalid option: +y\n\n" +
                              "Options in effect: -c -d -v -f -g -j -k -p -x -a -q9 -w2 -h2 -s0 "
                              "-e2\n-iempty.dat \n" +
                              NO_FILE + "Parsing...");
    EXPECT_EQ(Without_Time(result.Out), AFTER_PARSING + Empty_Scene_Report(4, 4));
}

TEST(Halvo_Program, Option_Errors_End_The_Run) {
    Scene_Directory dir;
    Write_File(dir.File("one.opt"), "+w2\n");
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back("+ldir" + std::to_string(i));
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {eleven, "Too many library directories specified\n"},
        {{"one.opt", "one.opt"}, "\nOnly 1 file names are allowed in a command line."},
        {{"+fx"}, "Unrecognized output file format x\n"},
        {{"+f5"}, "Unrecognized output file format 5\n"},
    };
    for (const auto& c : cases) {
        Program_Result result = Halvo(dir, c.Arguments);
        EXPECT_EQ(result.Exit_Status, 1) << c.Message;
        EXPECT_EQ(result.Err, BANNER + c.Message);
        EXPECT_EQ(result.Out, "");
    }
}

// --- output files -----------------------------------------------------------------------------

TEST(Halvo_Program, Dump_Of_An_Empty_Scene) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+w320", "+h200", "+fd", "-iempty.dat"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_EQ(result.Err, BANNER +
                              "Options in effect: -c -d -v +fd -g -j -k -p -x -a -q9 -w320 -h200 "
                              "-s0 -e200\n-iempty.dat -odata.dis \nParsing...");
    EXPECT_EQ(Without_Time(result.Out), AFTER_PARSING + Empty_Scene_Report(64000, 64000));

    const std::string dump = Read_File(dir.File("data.dis"));
    ASSERT_EQ(dump.size(), 4u + 200u * 962u);
    EXPECT_EQ(dump.substr(0, 4), std::string("\x40\x01\xC8\x00", 4));
    std::string expected = dump.substr(0, 4);
    for (int y = 0; y < 200; ++y) expected += Little_Endian(y) + std::string(960, '\0');
    EXPECT_TRUE(dump == expected);
}

std::string Targa_Header(int y_origin, int width, int height) {
    return std::string("\0\0\2\0\0\0\0\0\0\0", 10) + Little_Endian(y_origin) +
           Little_Endian(width) + Little_Endian(height) + "\x18\x20";
}

TEST(Halvo_Program, Targa_Of_An_Empty_Scene) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+w8", "+h4", "+ft", "-iempty.dat"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    const std::string targa = Read_File(dir.File("data.tga"));
    EXPECT_TRUE(targa == Targa_Header(0, 8, 4) + std::string(8 * 4 * 3, '\0'));

    // Started at line 1, the file says so in its y origin and holds lines 1 to 3.
    Program_Result later = Halvo(dir, {"+w8", "+h4", "+f", "+s1", "-iempty.dat", "-olater.tga"});
    EXPECT_EQ(later.Exit_Status, 0) << later.Err;
    EXPECT_TRUE(Read_File(dir.File("later.tga")) == Targa_Header(1, 8, 4) + std::string(72, '\0'));
}

TEST(Halvo_Program, Targa_Read_By_Netpbm) {
    const std::string tgatoppm = test_support::Find_On_Path("tgatoppm");
    if (tgatoppm.empty()) GTEST_SKIP() << "tgatoppm is not on PATH: run scripts/install-deps";
    Scene_Directory dir;
    ASSERT_EQ(Halvo(dir, {"+w8", "+h4", "+ft", "-iempty.dat"}).Exit_Status, 0);
    Program_Run run;
    run.Arguments = {dir.File("data.tga")};
    Program_Result converted = Run_Program(tgatoppm, run);
    EXPECT_EQ(converted.Exit_Status, 0) << converted.Err;
    EXPECT_TRUE(converted.Out == "P6\n8 4\n255\n" + std::string(8 * 4 * 3, '\0'));
}

TEST(Halvo_Program, Raw_Planes_Of_An_Empty_Scene) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+w8", "+h4", "+fR", "-iempty.dat", "-oplanes"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    for (const char* plane : {"planes.r8", "planes.g8", "planes.b8"}) {
        EXPECT_TRUE(Read_File(dir.File(plane)) == std::string(32, '\0')) << plane;
    }
}

TEST(Halvo_Program, Default_Names) {
    Scene_Directory dir;
    ASSERT_EQ(Halvo(dir, {"+w2", "+h2", "+fr", "-iempty.dat"}).Exit_Status, 0);
    EXPECT_TRUE(File_Exists(dir.File("data.r8")));
    EXPECT_TRUE(File_Exists(dir.File("data.g8")));
    EXPECT_TRUE(File_Exists(dir.File("data.b8")));
    ASSERT_EQ(Halvo(dir, {"+w2", "+h2", "+f", "-iempty.dat"}).Exit_Status, 0);
    EXPECT_TRUE(File_Exists(dir.File("data.tga")));
}

TEST(Halvo_Program, Output_File_That_Cannot_Be_Created) {
    Scene_Directory dir;
    Program_Result result =
        Halvo(dir, {"+w2", "+h2", "+ft", "-iempty.dat", "-o" + dir.File("no/such/x.tga")});
    EXPECT_EQ(result.Exit_Status, 1);
    // The system's reason follows on a line of its own, naming the file.
    const std::string tail = "Parsing...Error opening output file\n" + dir.File("no/such/x.tga") +
                             ": No such file or directory\n";
    ASSERT_GE(result.Err.size(), tail.size());
    EXPECT_EQ(result.Err.substr(result.Err.size() - tail.size()), tail);
    EXPECT_EQ(result.Out, AFTER_PARSING);
}

// A full disk. Without a buffer the header is committed when the file is opened, so the open
// fails; with one, nothing reaches the disk until the file is closed at the end, and that fails.
// Either way the run reports it, with the file and the system's reason, and fails (a write
// failing later, line by line, is tested in process).
TEST(Halvo_Program, Full_Disk_Ends_With_Status_1) {
    Scene_Directory dir;
    struct Case {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    const Case cases[] = {
        {{"+w8", "+h6", "+fd", "-iempty.dat", "-o/dev/full"},
         "Error opening output file\n/dev/full: No space left on device\n"},
        {{"+w8", "+h6", "+fd", "-iempty.dat", "-o/dev/full", "+b8"},
         "Error writing output file\n/dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        Program_Result result = Halvo(dir, c.Arguments);
        EXPECT_EQ(result.Exit_Status, 1) << c.Arguments.back();
        EXPECT_EQ(result.Err, BANNER + "Options in effect: -c -d -v +fd -g -j -k -p -x -a " +
                                  (c.Arguments.back() == "+b8" ? "-b8 " : "") +
                                  "-q9 -w8 -h6 -s0 -e6\n-iempty.dat -o/dev/full \nParsing..." +
                                  c.Message);
        EXPECT_EQ(result.Out, AFTER_PARSING) << c.Arguments.back();
    }
}

// --- progress texts ---------------------------------------------------------------------------

struct Verbose_Case {
    std::vector<std::string> Words;
    const char* Summary;  // the switches of the summary line that differ by case
    std::string Err;      // after "Parsing..."
    std::string Out;      // before the report
    int Pixels;
};

TEST(Halvo_Program, Progress_Texts) {
    const std::string line0 = "Res    3 X    2. Calc line    0 of    2";
    const std::string line1 = "Res    3 X    2. Calc line    1 of    2";
    const std::string above = "Res    3 X    2. Calc line   -1 of    2";
    const std::string header = "Halvo rendering empty.dat to  :\n";
    const std::string none = " supersampled 0 times.";
    const Verbose_Case cases[] = {
        {{"+v"},
         "-d +v1 -f -g -j -k -p -x -a",
         header + line0 + "." + "\r" + line1 + "." + "\r" + "\n",
         "",
         6},
        {{"+v1", "+a"},
         "-d +v1 -f -g -j -k -p -x +a0.300000",
         header + above + none + "\r" + line0 + none + "\r" + line1 + none + "\r" + "\n",
         "",
         9},
        {{"+v0"},
         "-d +v0 -f -g -j -k -p -x -a",
         "",
         "Rendering...\n" + header + line0 + ".\n" + header + line1 + ".\n",
         6},
        {{"+v0", "+a"},
         "-d +v0 -f -g -j -k -p -x +a0.300000",
         "",
         "Rendering...\n" + header + above + none + "\n" + header + line0 + none + "\n" + header +
             line1 + none + "\n",
         9},
        {{"+vo"}, "-d +vO -f -g -j -k -p -x -a", "", "Rendering...\nLine    0\nLine    1\n", 6},
        {{"+vO", "+a"},
         "-d +vO -f -g -j -k -p -x +a0.300000",
         "",
         "Rendering...\nLine   -1" + none + "\nLine    0" + none + "\nLine    1" + none + "\n",
         9},
        // Any other letter: only the line ends.
        {{"+vq"}, "-d +vQ -f -g -j -k -p -x -a", "", "Rendering...\n\n\n", 6},
        {{"+vq", "+a"},
         "-d +vQ -f -g -j -k -p -x +a0.300000",
         "",
         "Rendering...\n" + none + "\n" + none + "\n" + none + "\n",
         9},
        // Nothing verbose while the display is on; the display says what it found.
        {{"+v", "+d"},
         "+d00 -v -f -g -j -k -p -x -a",
         "",
         "Displaying...\nDisplay detected: (4) Tseng Labs 4000 SVGA Adapter, with >= 512K RAM\n",
         6},
        {{"+v", "-v"}, "-d -v -f -g -j -k -p -x -a", "", "", 6},
    };
    Scene_Directory dir;
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.Words;
        arguments.insert(arguments.end(), {"+w3", "+h2", "-iempty.dat"});
        Program_Result result = Halvo(dir, arguments);
        EXPECT_EQ(result.Exit_Status, 0) << c.Summary;
        bool notice = false;
        EXPECT_EQ(Without_Display_Notice(result.Err, notice),
                  BANNER + "Options in effect: -c " + c.Summary +
                      " -q9 -w3 -h2 -s0 -e2\n-iempty.dat \n" + NO_FILE + "Parsing..." + c.Err);
        EXPECT_EQ(notice, c.Summary[0] == '+') << c.Summary;
        EXPECT_EQ(Without_Time(result.Out),
                  AFTER_PARSING + c.Out + Empty_Scene_Report(c.Pixels, c.Pixels))
            << c.Summary;
    }
}

// Without a terminal no key is ever waiting: +x traces to the end, +p rings and does not wait.
TEST(Halvo_Program, Keys_Without_A_Terminal) {
    Scene_Directory dir;
    Program_Result stop = Halvo(dir, {"+x", "+w3", "+h2", "-iempty.dat"});
    EXPECT_EQ(stop.Exit_Status, 0);
    EXPECT_EQ(Without_Time(stop.Out), AFTER_PARSING + Empty_Scene_Report(6, 6));
    Program_Result prompt = Halvo(dir, {"+p", "+w3", "+h2", "-iempty.dat"});
    EXPECT_EQ(prompt.Exit_Status, 0);
    EXPECT_EQ(Without_Time(prompt.Out), AFTER_PARSING + "\a\a" + Empty_Scene_Report(6, 6));
}

// --- resuming ---------------------------------------------------------------------------------

struct Format_Case {
    const char* Letter;
    std::vector<std::string> Files;  // the files of one picture
    size_t Header;                   // bytes before the first line, in each file
    size_t Line;                     // bytes per line, in each file
};

const int WIDTH = 8, HEIGHT = 6;
const Format_Case FORMATS[] = {
    {"+fd", {"pic"}, 4, 3 * WIDTH + 2},
    {"+ft", {"pic"}, 18, 3 * WIDTH},
    {"+fr", {"pic.r8", "pic.g8", "pic.b8"}, 0, WIDTH},
};

std::vector<std::string> Render_Words(const Format_Case& format) {
    return {format.Letter, "+w8", "+h6", "-iball.dat", "-opic"};
}

// What an interrupted run leaves: the first `lines` lines, and `extra` bytes of the next one
// (for the raw planes, as the kill would leave them: red a line ahead, green in between).
void Write_Interrupted(const Temporary_Directory& dir, const Format_Case& format,
                       const std::vector<std::string>& full, size_t lines, size_t extra) {
    for (size_t i = 0; i < format.Files.size(); ++i) {
        size_t length = format.Header + lines * format.Line;
        if (format.Files.size() == 1) {
            length += extra;
        } else if (extra > 0) {
            length += i == 0 ? format.Line : (i == 1 ? extra : 0);
        }
        Write_File(dir.File(format.Files[i]), full[i].substr(0, length));
    }
}

TEST(Halvo_Program, Resuming_Gives_The_Uninterrupted_Bytes) {
    for (const auto& format : FORMATS) {
        Scene_Directory reference;
        Program_Result whole = Halvo(reference, Render_Words(format));
        ASSERT_EQ(whole.Exit_Status, 0) << whole.Err;
        std::vector<std::string> full;
        for (const auto& file : format.Files) full.push_back(Read_File(reference.File(file)));
        ASSERT_EQ(full[0].size(), format.Header + HEIGHT * format.Line) << format.Letter;
        // The picture must not be flat, or lines in the wrong place would go unnoticed.
        const std::set<char> bytes(full[0].begin() + format.Header, full[0].end());
        ASSERT_GE(bytes.size(), 2u) << format.Letter;

        struct Cut {
            size_t Lines, Extra;
            bool Reported;
        };
        for (Cut cut : {Cut{2, 0, false}, Cut{2, 5, true}, Cut{0, 0, false}, Cut{0, 3, true},
                        Cut{HEIGHT - 1, 7, true}}) {
            Scene_Directory dir;
            Write_Interrupted(dir, format, full, cut.Lines, cut.Extra);
            std::vector<std::string> words = Render_Words(format);
            words.push_back("+c");
            Program_Result resumed = Halvo(dir, words);
            const std::string what = std::string(format.Letter) + " after " +
                                     std::to_string(cut.Lines) + " lines and " +
                                     std::to_string(cut.Extra) + " bytes";
            EXPECT_EQ(resumed.Exit_Status, 0) << what << resumed.Err;
            EXPECT_EQ(resumed.Err.find("Error reading aborted data file\n") != std::string::npos,
                      cut.Reported)
                << what << resumed.Err;
            for (size_t i = 0; i < format.Files.size(); ++i) {
                EXPECT_TRUE(Read_File(dir.File(format.Files[i])) == full[i])
                    << what << ": " << format.Files[i];
            }
            // Only the missing lines were traced.
            const int traced = static_cast<int>((HEIGHT - cut.Lines) * WIDTH);
            EXPECT_NE(resumed.Out.find(Pixels_Text(traced)), std::string::npos)
                << what << resumed.Out;
        }
    }
}

// The dump and Targa files carry the picture's size, which replaces the one on the command line
// when they are read back: the missing lines are traced across the file's width (the rays aimed
// for an 8-pixel-wide picture) and the progress text shows that width. End_Line was already set
// from the command line's height, which is why the heights agree here.
TEST(Halvo_Program, Resuming_Takes_The_Width_From_The_File) {
    for (const auto& format : {FORMATS[0], FORMATS[1]}) {
        Scene_Directory reference;
        ASSERT_EQ(Halvo(reference, Render_Words(format)).Exit_Status, 0) << format.Letter;
        const std::string full = Read_File(reference.File("pic"));

        Scene_Directory dir;
        Write_Interrupted(dir, format, {full}, 2, 0);
        Program_Result resumed =
            Halvo(dir, {format.Letter, "+w4", "+h6", "-iball.dat", "-opic", "+c", "+v1"});
        EXPECT_EQ(resumed.Exit_Status, 0) << format.Letter << resumed.Err;
        EXPECT_TRUE(Read_File(dir.File("pic")) == full) << format.Letter;
        EXPECT_NE(resumed.Err.find("Res    8 X    6. Calc line    2 of    6.\r"), std::string::npos)
            << format.Letter << resumed.Err;
        EXPECT_NE(resumed.Out.find(Pixels_Text(4 * WIDTH)), std::string::npos)
            << format.Letter << resumed.Out;
    }
}

// A complete picture resumed traces nothing and adds nothing.
TEST(Halvo_Program, Resuming_A_Complete_Picture) {
    for (const auto& format : FORMATS) {
        Scene_Directory dir;
        ASSERT_EQ(Halvo(dir, Render_Words(format)).Exit_Status, 0);
        std::vector<std::string> before;
        for (const auto& file : format.Files) before.push_back(Read_File(dir.File(file)));
        std::vector<std::string> words = Render_Words(format);
        words.push_back("+c");
        Program_Result resumed = Halvo(dir, words);
        EXPECT_EQ(resumed.Exit_Status, 0) << resumed.Err;
        EXPECT_NE(resumed.Out.find(Pixels_Text(0)), std::string::npos) << resumed.Out;
        for (size_t i = 0; i < format.Files.size(); ++i) {
            EXPECT_TRUE(Read_File(dir.File(format.Files[i])) == before[i]) << format.Letter;
        }
    }
}

TEST(Halvo_Program, Resuming_A_Missing_File) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+fd", "+c", "+w2", "+h2", "-iempty.dat"});
    EXPECT_EQ(result.Exit_Status, 1);
    const std::string tail =
        "Parsing...Error opening output file\ndata.dis: No such file or directory\n";
    ASSERT_GE(result.Err.size(), tail.size());
    EXPECT_EQ(result.Err.substr(result.Err.size() - tail.size()), tail);
}

// Option c without option f has nothing to resume from and traces from Start_Line.
TEST(Halvo_Program, Resume_Without_An_Output_File) {
    Scene_Directory dir;
    Program_Result result = Halvo(dir, {"+c", "+vO", "+s1", "+w3", "+h3", "-iempty.dat"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_EQ(Without_Time(result.Out),
              AFTER_PARSING + "Rendering...\nLine    1\nLine    2\n" + Empty_Scene_Report(6, 6));
}

}  // namespace
