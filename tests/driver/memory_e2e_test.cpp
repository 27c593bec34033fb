// The real program short of memory while it traces, under a limit on its address space (ulimit -v),
// with many threads or very long lines: it is never ended by a signal. Either it renders the whole
// picture (with the threads that could start) or it ends with status 1 and the message of the
// allocation that failed as its last line, its file a picture cut after a whole line.
//
// Skipped under the sanitizers, whose shadow memory needs far more address space than any limit
// here.

#include <gtest/gtest.h>

#include <ostream>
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

const char* const BALL =
    "VIEW_POINT LOCATION < 0 0 -5 > END_VIEW_POINT\n"
    "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -10 > "
    "LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
    "OBJECT SPHERE < 0 0 0 > 1.5 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.5 END_TEXTURE "
    "END_OBJECT\n";

struct Memory_Case {
    const char* Name;
    std::vector<std::string> Options;  // besides the scene and the file
    long Kilobytes;                    // the limit
    int Width, Height;
};

void PrintTo(const Memory_Case& c, std::ostream* out) {
    *out << c.Name;
}

Program_Result Render(const std::string& directory, const std::vector<std::string>& options,
                      long kilobytes) {
    Program_Run run;
    run.Directory = directory;
    run.Unset = {"HALVOOPT"};
    run.Arguments = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\"",
                     HALVO_BINARY, "-iscene.dat", "+ft", "-opicture.tga"};
    if (kilobytes == 0) run.Arguments[1] = "exec \"$0\" \"$@\"";
    run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
    return Run_Program("/bin/sh", run);
}

class Short_Of_Memory_Threads : public testing::TestWithParam<Memory_Case> {};

TEST_P(Short_Of_Memory_Threads, EndsWithTheWholePictureOrWholeLinesAndTheMessage) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    const Memory_Case& c = GetParam();
    Temporary_Directory whole, short_of_memory;
    for (const auto* dir : {&whole, &short_of_memory}) Write_File(dir->File("scene.dat"), BALL);
    std::vector<std::string> alone = c.Options;
    alone.push_back("+n1");
    const Program_Result full = Render(whole.Path(), alone, 0);
    ASSERT_EQ(full.Exit_Status, 0) << full.Err;
    const std::string picture = Read_File(whole.File("picture.tga"));
    const size_t line_bytes = static_cast<size_t>(c.Width) * 3;
    ASSERT_EQ(picture.size(), 18 + line_bytes * static_cast<size_t>(c.Height));

    const Program_Result result = Render(short_of_memory.Path(), c.Options, c.Kilobytes);
    ASSERT_NE(result.Exit_Status, -1) << "ended by a signal:\n" << result.Err;
    EXPECT_EQ(result.Err.find("terminate called"), std::string::npos) << result.Err;
    const std::string written = Read_File(short_of_memory.File("picture.tga"));
    if (result.Exit_Status == 0) {
        EXPECT_TRUE(written == picture) << "the pictures differ";
        return;
    }
    EXPECT_EQ(result.Exit_Status, 1) << result.Err;
    // The last line says which memory was missing.
    ASSERT_GE(result.Err.size(), 2u);
    const std::string last = result.Err.substr(result.Err.rfind('\n', result.Err.size() - 2) + 1);
    EXPECT_TRUE(last.find("memory") != std::string::npos ||
                last.find("allocate") != std::string::npos)
        << result.Err;
    if (written.empty()) return;  // no memory even to open the file
    ASSERT_GE(written.size(), 18u);
    EXPECT_EQ((written.size() - 18) % line_bytes, 0u) << "whole lines only";
    EXPECT_EQ(picture.compare(0, written.size(), written), 0) << "the lines are the picture's";
}

// The runs of the trial that found the fault, which ended with "terminate called after throwing
// an instance of 'Fatal_Error'" (or of std::bad_alloc, std::system_error) and SIGABRT.
INSTANTIATE_TEST_SUITE_P(
    Runs, Short_Of_Memory_Threads,
    testing::Values(
        Memory_Case{"n64", {"+w64", "+h3000", "-v", "+n64"}, 300000, 64, 3000},
        Memory_Case{"n1000", {"+w64", "+h3000", "-v", "+n1000"}, 300000, 64, 3000},
        Memory_Case{"n64_less", {"+w64", "+h300", "+v", "+n64"}, 200000, 64, 300},
        Memory_Case{"long_lines", {"+w32767", "+h4", "+a", "-v"}, 60000, 32767, 4},
        Memory_Case{"long_lines_more", {"+w32767", "+h4", "+a", "-v", "+n8"}, 200000, 32767, 4}),
    [](const testing::TestParamInfo<Memory_Case>& info) { return std::string(info.param.Name); });

}  // namespace
