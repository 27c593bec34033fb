// The command line's habits, run through the real program in a fresh directory: --help and
// --version on standard output with status 0 before anything else is read, the hint that follows
// the error of a scene named where an option file goes, and the line that says a run without +f
// writes no file. Also where an installed program finds its include folder.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "driver/install_paths.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Exists;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const std::string BANNER =
    "\n  Halvo Raytracer\n  BETA Version 0.51\n  -------------------------------\n";

const char* const A_SCENE = "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n";

Program_Result Halvo(const Temporary_Directory& dir, std::vector<std::string> arguments,
                     std::vector<std::string> environment = {}) {
    Program_Run run;
    run.Arguments = std::move(arguments);
    run.Directory = dir.Path();
    run.Environment = std::move(environment);
    run.Unset = {"HALVOOPT", "DISPLAY", "WAYLAND_DISPLAY"};
    return Run_Program(HALVO_BINARY, run);
}

std::vector<std::string> Lines_Of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A directory where every other source of options would speak up: a defaults file with a bad
// character, an environment variable with an invalid option, and a scene that would be traced.
struct Noisy_Directory : Temporary_Directory {
    Noisy_Directory() {
        Write_File(File("halvo.def"), "+w4 # a comment\n");
        Write_File(File("object.dat"), A_SCENE);
    }
};
const std::vector<std::string> NOISY_ENVIRONMENT = {"HALVOOPT=+y +fp"};

// --help and --version wherever they stand among the arguments: their text alone, on standard
// output, status 0, no file written and nothing else read.
TEST(Long_Options, AreAnsweredBeforeAnythingElseIsRead) {
    const std::vector<std::vector<std::string>> calls = {{"--help"},
                                                         {"+fp", "--help", "-iabsent.dat"},
                                                         {"--version"},
                                                         {"x.opt", "--version", "+fp"},
                                                         // The first of the two is answered.
                                                         {"--version", "--help"}};
    for (const auto& arguments : calls) {
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        Noisy_Directory dir;
        const Program_Result result = Halvo(dir, arguments, NOISY_ENVIRONMENT);
        EXPECT_EQ(result.Exit_Status, 0);
        EXPECT_EQ(result.Err, "");
        bool help = false;
        for (const std::string& argument : arguments) {
            if (argument == "--help" || argument == "--version") {
                help = argument == "--help";
                break;
            }
        }
        EXPECT_EQ(result.Out.rfind(help ? "Usage: halvo " : "halvo ", 0), 0u) << result.Out;
        EXPECT_FALSE(File_Exists(dir.File("data.png")));
    }
}

// Every option has a line of its own that starts with it.
TEST(Long_Options, HelpGivesEveryOptionALine) {
    Temporary_Directory dir;
    const Program_Result result = Halvo(dir, {"--help"});
    ASSERT_EQ(result.Exit_Status, 0);
    const std::vector<std::string> lines = Lines_Of(result.Out);
    const char* const options[] = {"+a",  "+b",  "+c", "+d",     "+e",       "+f", "+ft", "+fp",
                                   "+fd", "+fr", "+g", "+h",     "-i",       "+j", "+k",  "-l",
                                   "+n",  "-o",  "+p", "+q",     "+s",       "+t", "+u",  "+v",
                                   "+w",  "+x",  "+z", "--help", "--version"};
    for (const std::string option : options) {
        bool found = false;
        for (const std::string& line : lines) {
            // The first word of an option's line, after two blanks: the option as it is, or the
            // option with its argument ("+bn", "-iname", "+a[n]").
            if (line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
            const std::string word = line.substr(2, line.find_first_of(" ,", 2) - 2);
            const bool with_argument = option.size() == 2 && word.size() > 2 &&
                                       word.compare(0, 2, option) == 0 &&
                                       (word[2] == '[' || std::islower(word[2]));
            if (word == option || with_argument) found = true;
        }
        EXPECT_TRUE(found) << option << " has no line of its own in\n" << result.Out;
    }
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

// The version the build was given, then the libraries, by the versions of their own headers.
TEST(Long_Options, VersionNamesTheLibraries) {
    Temporary_Directory dir;
    const Program_Result result = Halvo(dir, {"--version"});
    ASSERT_EQ(result.Exit_Status, 0);
    const std::vector<std::string> lines = Lines_Of(result.Out);
    ASSERT_EQ(lines.size(), 4u) << result.Out;
    EXPECT_EQ(lines[0], std::string("halvo ") + PROJECT_VERSION);
    EXPECT_EQ(lines[1], std::string("libpng ") + PNG_LIBPNG_VER_STRING + ", zlib " + ZLIB_VERSION);
    EXPECT_EQ(lines[2].rfind("SDL2", 0), 0u) << lines[2];
    EXPECT_NE(lines[3].find("MPI"), std::string::npos) << lines[3];
}

// Standard output that cannot be written makes the answer fail.
TEST(Long_Options, FailWhenStandardOutputCannotBeWritten) {
    if (!File_Exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
    Temporary_Directory dir;
    Program_Run run;
    run.Arguments = {"-c", std::string("exec '") + HALVO_BINARY + "' --help > /dev/full"};
    run.Directory = dir.Path();
    const Program_Result result = Run_Program("/bin/sh", run);
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_EQ(result.Err, "Error writing standard output\n");
}

// A first argument that is no option word and ends in .dat or .hlv is read as an option file, as
// ever, and its error is followed by one line on how to name a scene.
TEST(Scene_Name_Hint, FollowsTheErrorOfAFirstArgumentThatLooksLikeAScene) {
    const std::string hint = "to render a scene, name it with -i: halvo -i";
    const struct {
        std::vector<std::string> Arguments;
        std::string Err;  // the beginning of the error stream after the banner
        int Status;
    } cases[] = {
        {{"scene.dat"},
         "\nBad default file format.  Offending char: (O), val: 79.\n" + hint + "scene.dat\n",
         1},
        {{"SCENE.DAT", "+w2"},
         "\nBad default file format.  Offending char: (O), val: 79.\n" + hint + "SCENE.DAT\n",
         1},
        {{"scene.hlv"},
         "\nBad default file format.  Offending char: (/), val: 47.\n" + hint + "scene.hlv\n",
         1},
        // Not there: the run goes on, as it does for any option file that does not open.
        {{"absent.dat", "+w2", "+h2"},
         "Cannot open option file absent.dat: No such file or directory\n" + hint +
             "absent.dat\nOptions in effect:",
         0},
        // Not the first argument, or not a scene's name: the error alone.
        {{"+w2", "scene.dat"}, "\nBad default file format.  Offending char: (O), val: 79.\n", 1},
        {{"scene.txt"}, "\nBad default file format.  Offending char: (O), val: 79.\n", 1},
        // A .dat file of option words is an option file like any other.
        {{"words.dat"}, "Options in effect:", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments[0]);
        Temporary_Directory dir;
        Write_File(dir.File("scene.dat"), A_SCENE);
        Write_File(dir.File("SCENE.DAT"), A_SCENE);
        Write_File(dir.File("scene.txt"), A_SCENE);
        Write_File(dir.File("scene.hlv"), "// Halvo Raytracer\nobject {\n");
        Write_File(dir.File("words.dat"), "+w2 +h2 -iscene.dat\n");
        Write_File(dir.File("object.dat"), A_SCENE);
        const Program_Result result = Halvo(dir, c.Arguments);
        EXPECT_EQ(result.Exit_Status, c.Status);
        EXPECT_EQ(result.Err.substr(0, BANNER.size() + c.Err.size()), BANNER + c.Err);
        if (c.Status == 1) {
            EXPECT_EQ(result.Err, BANNER + c.Err);
        }
        EXPECT_EQ(result.Out.find(hint), std::string::npos);
    }
}

// Without +f the run says, once, on the error stream, after the options in effect, that no file
// will be written; with +f it does not.
TEST(No_File_Line, IsOnTheErrorStreamOfARunWithoutOptionF) {
    const std::string line = "No file will be written: +f writes the picture to one\n";
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "+f" : "no +f");
        Temporary_Directory dir;
        Write_File(dir.File("object.dat"), A_SCENE);
        std::vector<std::string> arguments = {"+w2", "+h2", "+v"};
        if (file) arguments.push_back("+fp");
        const Program_Result result = Halvo(dir, arguments);
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        if (!file) {
            EXPECT_NE(result.Err.find("\n-iobject.dat \n" + line + "Parsing..."), std::string::npos)
                << result.Err;
        }
        const size_t at = result.Err.find(line);
        EXPECT_EQ(at == std::string::npos, file);
        if (at != std::string::npos) {
            EXPECT_EQ(result.Err.find(line, at + 1), std::string::npos) << "said twice";
        }
        EXPECT_EQ(result.Out.find(line), std::string::npos);
        EXPECT_EQ(File_Exists(dir.File("data.png")), file);
    }
}

// The installed include folder lies beside the bin folder the program runs from.
TEST(Installed_Include_Folder, IsFoundFromWhereTheProgramLies) {
    const struct {
        const char* Program;
        const char* Bin;
        const char* Include;
        const char* Folder;
    } cases[] = {
        {"/usr/bin/halvo", "bin", "share/halvo/include", "/usr/share/halvo/include"},
        {"/opt/x/bin/halvo", "bin", "share/halvo/include", "/opt/x/share/halvo/include"},
        {"/p/local/bin/halvo", "local/bin", "data/halvo", "/p/data/halvo"},
        {"/usr/bin/halvo", "bin", "/etc/halvo", "/etc/halvo"},  // an absolute folder as it is
        // Not in an installed bin folder: none.
        {"/work/build/halvo", "bin", "share/halvo/include", ""},
        {"/work/sbin/halvo", "bin", "share/halvo/include", ""},
        {"halvo", "bin", "share/halvo/include", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Installed_Include_Folder_For(c.Program, c.Bin, c.Include), c.Folder) << c.Program;
    }
}

}  // namespace
