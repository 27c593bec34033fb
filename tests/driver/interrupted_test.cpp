// A render killed part-way resumes with +c into exactly the file an uninterrupted render writes,
// in every format: killed while it holds at a line (so the kill always lands mid-render), and cut
// in the middle of a line.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using test_support::File_Size;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_And_Kill_At_Line;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

using test_support::BUSY_SCENE;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 60;
constexpr int HOLD_LINE = 21;  // where the killed render holds: lines 0 to 19 are in its file

struct Format_Case {
    const char* Letter;
    std::vector<std::string> Files;  // what the format writes, all compared
    long Header;                     // bytes before the first line (first file)
    long Line;                       // bytes per line (first file)
};

void PrintTo(const Format_Case& format, std::ostream* out) {
    *out << "+f" << format.Letter;
}

class Killed_Render : public testing::TestWithParam<Format_Case> {};

TEST_P(Killed_Render, ResumesIntoTheUninterruptedFile) {
    const Format_Case& format = GetParam();
    Temporary_Directory whole, killed;
    for (const auto* dir : {&whole, &killed}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> options = {"-iscene.dat", std::string("+f") + format.Letter,
                                              "+w" + std::to_string(WIDTH),
                                              "+h" + std::to_string(HEIGHT)};
    Program_Run run;
    run.Unset = {"HALVOOPT"};
    run.Arguments = options;
    run.Directory = whole.Path();
    ASSERT_EQ(Run_Program(HALVO_BINARY, run).Exit_Status, 0);

    ASSERT_TRUE(Run_And_Kill_At_Line(HALVO_BINARY, killed.Path(), options, HOLD_LINE))
        << "the render did not hold at line " << HOLD_LINE;
    // Killed between two lines: the lines before the one above the hold, whole, in every file.
    for (size_t i = 0; i < format.Files.size(); ++i) {
        const long header = i == 0 ? format.Header : 0;
        EXPECT_EQ(File_Size(killed.File(format.Files[i])), header + (HOLD_LINE - 1) * format.Line)
            << format.Files[i];
        EXPECT_EQ(Read_File(killed.File(format.Files[i])),
                  Read_File(whole.File(format.Files[i]))
                      .substr(0, header + (HOLD_LINE - 1) * format.Line))
            << format.Files[i];
    }

    run.Arguments = options;
    run.Arguments.push_back("+c");
    run.Directory = killed.Path();
    auto resumed = Run_Program(HALVO_BINARY, run);
    ASSERT_EQ(resumed.Exit_Status, 0) << resumed.Err;
    EXPECT_EQ(resumed.Err.find("Error reading aborted data file"), std::string::npos);
    for (const auto& file : format.Files) {
        EXPECT_EQ(Read_File(killed.File(file)), Read_File(whole.File(file))) << file;
    }
}

// A picture started part-way down (+s) and cut off resumes where it stopped: a Targa file
// records its first line in the header, raw planes take it from the resuming run's +s, and a dump
// numbers every line.
TEST_P(Killed_Render, APictureStartedPartWayDownResumesWhereItStopped) {
    const Format_Case& format = GetParam();
    Temporary_Directory whole, cut;
    for (const auto* dir : {&whole, &cut}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> options = {"-iscene.dat", std::string("+f") + format.Letter,
                                              "+w" + std::to_string(WIDTH), "+h40", "+s5"};
    Program_Run run;
    run.Unset = {"HALVOOPT"};
    run.Arguments = options;
    run.Directory = whole.Path();
    ASSERT_EQ(Run_Program(HALVO_BINARY, run).Exit_Status, 0);

    // Lines 5 to 11 whole, and half of line 12, in every file of the format.
    for (size_t i = 0; i < format.Files.size(); ++i) {
        const std::string bytes = Read_File(whole.File(format.Files[i]));
        const long header = i == 0 ? format.Header : 0;
        ASSERT_EQ(static_cast<long>(bytes.size()), header + 35 * format.Line);
        Write_File(cut.File(format.Files[i]),
                   bytes.substr(0, header + 7 * format.Line + format.Line / 2));
    }
    run.Arguments.push_back("+c");
    run.Directory = cut.Path();
    auto resumed = Run_Program(HALVO_BINARY, run);
    ASSERT_EQ(resumed.Exit_Status, 0) << resumed.Err;
    EXPECT_NE(resumed.Err.find("Error reading aborted data file\n"), std::string::npos);
    for (const auto& file : format.Files) {
        EXPECT_EQ(Read_File(cut.File(file)), Read_File(whole.File(file))) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Killed_Render,
                         testing::Values(Format_Case{"d", {"data.dis"}, 4, 3 * WIDTH + 2},
                                         Format_Case{"t", {"data.tga"}, 18, 3 * WIDTH},
                                         Format_Case{
                                             "r", {"data.r8", "data.g8", "data.b8"}, 0, WIDTH}),
                         [](const testing::TestParamInfo<Format_Case>& info) {
                             return std::string(info.param.Letter[0] == 'd'   ? "Dump"
                                                : info.param.Letter[0] == 't' ? "Targa"
                                                                              : "Raw");
                         });

}  // namespace
