// One picture rendered by several processes under mpirun gives the bytes, the texts and the exit
// status of the same render in one process: every output format, with and without antialiasing,
// with progress texts, a scene that ends in an error while tracing, a scene that does not parse,
// random dither and debug texts (rendered by process 0 alone, and said so), a resumed file. A
// process that cannot read its scene leaves every file as it was, and processes that read
// different scenes (a file, an include, a map, the options) refuse to start, naming the process
// and what differs. A process killed in the middle of a render ends the run with process 0's
// message and a file that +c finishes, on another number of processes or on one.
//
// The tests need a build with MPI and mpirun; they are skipped without. They run as root in CI
// and on machines with fewer cores than processes, hence the flags.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mpi_run.h"
#include "tests/support/refinement_scene.h"
#include "tests/support/render_picture.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Size;
using test_support::Mpi_Environment;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::REFINEMENT_SCENE;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const char* const MPIEXEC = test_support::Mpiexec();

#define SKIP_WITHOUT_MPI()                                                          \
    do {                                                                            \
        if (MPIEXEC == nullptr) GTEST_SKIP() << "halvo was built without MPI";      \
        if (access(MPIEXEC, X_OK) != 0) GTEST_SKIP() << "no mpirun at " << MPIEXEC; \
    } while (0)

using Render = test_support::Rendered_Picture;  // Picture: the output files

// mpirun's words for processes run as root, more processes than cores, no network, and none of
// its own messages (the exit status is still the processes').
std::vector<std::string> Mpirun_Words(int processes) {
    return {"--allow-run-as-root",
            "--oversubscribe",
            "--bind-to",
            "none",
            "--mca",
            "btl",
            "self,vader",
            "-q",
            "-np",
            std::to_string(processes),
            HALVO_BINARY};
}

// Renders in directory with the arguments, on that many processes (0: halvo alone, without
// mpirun), into the files named there (kept one after the other in Picture).
Render Render_In(const std::string& directory, int processes,
                 const std::vector<std::string>& arguments, const std::vector<std::string>& files,
                 const std::vector<std::string>& mpirun_words = {}) {
    Program_Run run;
    run.Directory = directory;
    std::string program = HALVO_BINARY;
    if (processes > 0) {
        program = MPIEXEC;
        run.Arguments = mpirun_words;
        const std::vector<std::string> words = Mpirun_Words(processes);
        run.Arguments.insert(run.Arguments.end(), words.begin(), words.end());
        run.Environment = Mpi_Environment(directory);
    }
    run.Arguments.insert(run.Arguments.end(), arguments.begin(), arguments.end());
    return test_support::Render_Picture(program, run, files);
}

void Expect_Same(const Render& render, const Render& alone) {
    EXPECT_EQ(render.Status, alone.Status) << render.Err;
    EXPECT_TRUE(render.Picture == alone.Picture) << "the files differ (" << render.Picture.size()
                                                 << " and " << alone.Picture.size() << " bytes)";
    EXPECT_EQ(render.Out, alone.Out);
    EXPECT_EQ(render.Err, alone.Err);
}

// ---- the example scene in every format -------------------------------------------------------

struct Format_Case {
    const char* Format;
    std::vector<std::string> Files;
    const char* Antialias;
    const char* Verbose;
    const char* Threads;  // per process
    int Processes;
};

void PrintTo(const Format_Case& c, std::ostream* out) {
    *out << c.Format << " " << c.Antialias << " " << c.Verbose << " " << c.Threads << " on "
         << c.Processes;
}

class Mpi_Render : public testing::TestWithParam<Format_Case> {};

// The output file's name is the same in both runs, since the options text shows it.
TEST_P(Mpi_Render, GivesTheBytesAndTextsOfOneProcess) {
    SKIP_WITHOUT_MPI();
    const Format_Case& c = GetParam();
    Temporary_Directory serial, parallel;
    const std::vector<std::string> arguments = {"-i" HALVO_SOURCE_DIR "/scenes/showcase.dat",
                                                "-l" HALVO_SOURCE_DIR "/scenes/include",
                                                c.Format,
                                                "-opicture",
                                                "+w40",
                                                "+h30",
                                                c.Antialias,
                                                c.Verbose,
                                                c.Threads};
    const Render alone = Render_In(serial.Path(), 0, arguments, c.Files);
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_GT(alone.Picture.size(), 40u * 30u);
    ASSERT_NE(alone.Out.find("Statistics"), std::string::npos) << alone.Out;
    Expect_Same(Render_In(parallel.Path(), c.Processes, arguments, c.Files), alone);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Mpi_Render,
    testing::Values(
        Format_Case{"+ft", {"picture"}, "+a0.3", "-v", "+n1", 2},
        Format_Case{"+ft", {"picture"}, "-a", "+v", "+n2", 4},
        Format_Case{"+fd", {"picture"}, "+a0.3", "+v", "+n1", 4},
        Format_Case{"+fd", {"picture"}, "-a", "-v", "+n2", 2},
        Format_Case{"+fr", {"picture.r8", "picture.g8", "picture.b8"}, "+a0.1", "+v1", "+n2", 2},
        Format_Case{"+fr", {"picture.r8", "picture.g8", "picture.b8"}, "-a", "-v", "+n1", 4},
        Format_Case{"+fp", {"picture"}, "+a0.3", "-v", "+n2", 4},
        Format_Case{"+fp", {"picture"}, "-a", "+v", "+n1", 2}),
    [](const testing::TestParamInfo<Format_Case>& info) {
        const Format_Case& c = info.param;
        return std::string(c.Format + 2) + (c.Antialias[0] == '+' ? "_antialiased" : "") +
               (c.Verbose[0] == '+' ? "_verbose" : "") + "_on_" + std::to_string(c.Processes);
    });

// ---- what of its pixels a line brings ---------------------------------------------------------

// A plane coloured by height through a map with a gap: the pixels of a few bands of lines find no
// colour and each says so ("No colour for value: ..."), the others say nothing.
constexpr const char* GAP_SCENE = R"(
VIEW_POINT LOCATION <0 0 -5> LOOK_AT <0 0 0> END_VIEW_POINT
OBJECT PLANE <0 0 1> 2 END_PLANE
  TEXTURE GRADIENT <0 1 0> COLOUR_MAP [0 0.4 COLOUR RED 1 COLOUR RED 1]
    [0.6 1 COLOUR BLUE 1 COLOUR BLUE 1] END_COLOUR_MAP SCALE <3 3 3> END_TEXTURE
END_OBJECT
OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <2 4 -6> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE
END_OBJECT
)";

struct Form_Case {
    const char* Name;
    std::vector<std::string> Output;  // the output options
    std::vector<std::string> Files;
    const char* Antialias;
    int Processes;
};

void PrintTo(const Form_Case& c, std::ostream* out) {
    *out << c.Name << " " << c.Antialias << " on " << c.Processes;
}

class Mpi_Line_Forms : public testing::TestWithParam<Form_Case> {};

// Without antialiasing a line goes to process 0 as the file's bytes (or, without a file, as
// nothing of its pixels) unless its pixels wrote texts: every form gives the bytes, the texts in
// pixel order and the report of one process, on any number of processes.
TEST_P(Mpi_Line_Forms, GiveTheBytesAndTextsOfOneProcess) {
    SKIP_WITHOUT_MPI();
    const Form_Case& c = GetParam();
    Temporary_Directory serial, parallel;
    for (const auto* dir : {&serial, &parallel}) Write_File(dir->File("gap.dat"), GAP_SCENE);
    std::vector<std::string> arguments = {"-igap.dat", "+w40", "+h30", c.Antialias, "+n1"};
    arguments.insert(arguments.end(), c.Output.begin(), c.Output.end());
    const Render alone = Render_In(serial.Path(), 0, arguments, c.Files);
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_NE(alone.Out.find("No colour for value: "), std::string::npos) << alone.Out;
    ASSERT_NE(alone.Out.find("Statistics"), std::string::npos) << alone.Out;
    Expect_Same(Render_In(parallel.Path(), c.Processes, arguments, c.Files), alone);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Mpi_Line_Forms,
    testing::Values(
        Form_Case{"targa", {"+ft", "-opicture"}, {"picture"}, "-a", 4},
        Form_Case{"png", {"+fp", "-opicture"}, {"picture"}, "-a", 3},
        Form_Case{"raw", {"+fr", "-opicture"}, {"picture.r8", "picture.g8", "picture.b8"}, "-a", 5},
        Form_Case{"no_file", {"-f"}, {}, "-a", 6},
        Form_Case{"no_file_antialiased", {"-f"}, {}, "+a0.2", 3}),
    [](const testing::TestParamInfo<Form_Case>& info) {
        return std::string(info.param.Name) + "_on_" + std::to_string(info.param.Processes);
    });

// ---- antialiasing traced ahead ---------------------------------------------------------------

// The number after the label in the report ("# Pixels supersampled:      1593").
long Count_After(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::stol(report.substr(at + label.size()));
}

struct Refinement_Case {
    const char* Name;
    std::vector<std::string> Options;
};

// Every process traces ahead the refinements of the lines it is given, where it holds the lines
// beside them, and process 0 takes those its render loop decides on, tracing the rest itself. The
// scene's texts tell which samples were traced for which pixel, in what order: a refinement taken
// from another pixel or line changes the picture, counters merged twice (or not at all) change
// the report, texts out of turn change their order.
TEST(Mpi_Antialias, TakesEachRefinementAsOneProcessTracesIt) {
    SKIP_WITHOUT_MPI();
    const Refinement_Case cases[] = {
        // Where neighbours differ by a third: about half the pixels.
        {"threshold 0.3", {"+w64", "+h48", "+a0.3"}},
        // Every pixel, the reference line above the picture too.
        {"threshold 0", {"+w40", "+h30", "+a0.0"}},
        // Few pixels, each at a strong edge; their neighbours' refinements make others.
        {"threshold 1", {"+w64", "+h48", "+a1.0"}},
        // Lines 10 to 29 only: the reference line is line 9, a line of the picture.
        {"a band of lines", {"+w64", "+h48", "+a0.3", "+s10", "+e30"}},
        // One pixel a line: no left or right neighbours, and bands of many lines.
        {"one column", {"+w1", "+h60", "+a0.1"}},
    };
    Temporary_Directory serial, parallel;
    for (const auto* dir : {&serial, &parallel})
        Write_File(dir->File("scene.dat"), REFINEMENT_SCENE);
    for (const Refinement_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> arguments = {"-iscene.dat", "+ft", "-opicture.tga", "+v"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        std::vector<std::string> one = arguments;
        one.push_back("+n1");
        const Render alone = Render_In(serial.Path(), 0, one, {"picture.tga"});
        ASSERT_EQ(alone.Status, 0) << alone.Err;
        ASSERT_GT(Count_After(alone.Out, "# Pixels supersampled:"), 0) << alone.Out;
        ASSERT_NE(alone.Out.find("No colour for value: "), std::string::npos) << alone.Out;
        struct Spread {
            int Processes;
            const char* Threads;
        };
        for (const Spread spread :
             {Spread{2, "+n1"}, Spread{5, "+n1"}, Spread{8, "+n1"}, Spread{3, "+n3"}}) {
            SCOPED_TRACE(std::to_string(spread.Processes) + " processes " + spread.Threads);
            std::vector<std::string> words = arguments;
            words.push_back(spread.Threads);
            Expect_Same(Render_In(parallel.Path(), spread.Processes, words, {"picture.tga"}),
                        alone);
        }
    }
}

// With a threshold of 0 every pixel of the picture and of the reference line above it is
// refined once, each with nine samples: the counts follow from the size alone, whichever
// process traced the refinement.
TEST(Mpi_Antialias, RefinesEveryPixelOnceAtThresholdZero) {
    SKIP_WITHOUT_MPI();
    constexpr int width = 40, height = 30;
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), REFINEMENT_SCENE);
    const Render render = Render_In(
        directory.Path(), 4, {"-iscene.dat", "-f", "+v", "+w40", "+h30", "+a0.0", "+n1"}, {});
    ASSERT_EQ(render.Status, 0) << render.Err;
    EXPECT_EQ(Count_After(render.Out, "# Pixels:"), width * (height + 1));
    EXPECT_EQ(Count_After(render.Out, "# Pixels supersampled:"), width * (height + 1));
}

// ---- what process 0 renders alone, and errors ------------------------------------------------

// A scene of one ball; with a bare number in its texture the diffuse light is dithered at random.
std::string Ball_Scene(const char* texture) {
    return std::string(
               "VIEW_POINT LOCATION < 0 0 -5 > END_VIEW_POINT\n"
               "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -10 > "
               "LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
               "OBJECT SPHERE < 0 0 0 > 1.5 END_SPHERE TEXTURE ") +
           texture + " END_TEXTURE END_OBJECT\n";
}

// What process 0 tells of a scene it renders alone: where one process on several threads says
// it renders on one thread, it says that and of one process.
TEST(Mpi_Render_Alone, RandomDitherIsRenderedByProcessZeroAndSaidOnce) {
    SKIP_WITHOUT_MPI();
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), Ball_Scene("0.4 COLOUR RED 1 GREEN 0.5"));
    const std::vector<std::string> arguments = {
        "-iscene.dat", "+ft", "-opicture.tga", "+w24", "+h18", "+v", "+n3"};
    const Render alone = Render_In(directory.Path(), 0, arguments, {"picture.tga"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    const std::string threads_text =
        "The scene dithers its light at random: rendering on one thread\n";
    const std::string::size_type said = alone.Err.find(threads_text);
    ASSERT_NE(said, std::string::npos) << alone.Err;
    Render expected = alone;
    expected.Err.replace(said, threads_text.size(),
                         "The scene dithers its light at random: rendering on one thread of one "
                         "process\n");
    Expect_Same(Render_In(directory.Path(), 2, arguments, {"picture.tga"}), expected);
}

TEST(Mpi_Render_Alone, DebugTextsComeInTheOrderOfOneProcess) {
    SKIP_WITHOUT_MPI();
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), Ball_Scene("COLOUR RED 1 GREEN 0.5"));
    const std::vector<std::string> arguments = {"-iscene.dat", "+ft", "-opicture.tga", "+w4", "+h3",
                                                "+z",          "+v"};
    const Render alone = Render_In(directory.Path(), 0, arguments, {"picture.tga"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_GT(alone.Out.size(), 1000u) << "the debug texts";
    // The texts up to the end of the parse, then the line the serial run does not have.
    const std::string::size_type parsed = alone.Err.find("Parsing...") + 10;
    ASSERT_NE(parsed, std::string::npos + 10) << alone.Err;
    Render expected = alone;
    expected.Err.insert(
        alone.Err.find_first_not_of('.', parsed),
        "Debug texts follow the order of every ray: rendering on one thread of one process\n");
    Expect_Same(Render_In(directory.Path(), 4, arguments, {"picture.tga"}), expected);
}

// A small ball inside 33 nested composites, bounded by a sphere: every ray that meets the bound
// takes a queue for each composite and the pool of 32 runs out, which ends the run at the first
// such pixel, in the middle of the picture, with the lines above it in the file.
TEST(Mpi_Render_Errors, AnErrorWhileTracingEndsTheRunAsInOneProcess) {
    SKIP_WITHOUT_MPI();
    std::string nested = "OBJECT SPHERE < 0 0 0 > 0.5 END_SPHERE END_OBJECT ";
    for (int level = 0; level < 33; ++level) nested = "COMPOSITE " + nested + "END_COMPOSITE ";
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"),
               "VIEW_POINT LOCATION < 0 0 -10 > END_VIEW_POINT\n"
               "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -40 > LIGHT_SOURCE "
               "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
               "OBJECT PLANE < 0 1 0 > -2 END_PLANE TEXTURE COLOUR RED 1 END_TEXTURE "
               "END_OBJECT\nCOMPOSITE " +
                   nested + "BOUNDED_BY SPHERE < 0 0 0 > 1 END_SPHERE END_BOUND END_COMPOSITE\n");
    const std::vector<std::string> arguments = {"-iscene.dat", "+ft",  "-opicture.tga",
                                                "+w24",        "+h18", "+n2"};
    const Render alone = Render_In(directory.Path(), 0, arguments, {"picture.tga"});
    ASSERT_EQ(alone.Status, 1);
    ASSERT_NE(alone.Err.find("Parsing...\nOut of prioqs"), std::string::npos) << alone.Err;
    ASSERT_GT(alone.Picture.size(), 18u);
    ASSERT_LT(alone.Picture.size(), 18u + 24 * 18 * 3);
    for (int processes : {2, 4}) {
        SCOPED_TRACE(processes);
        Expect_Same(Render_In(directory.Path(), processes, arguments, {"picture.tga"}), alone);
    }
}

TEST(Mpi_Render_Errors, ASceneErrorIsReportedOnceWithItsStatus) {
    SKIP_WITHOUT_MPI();
    Temporary_Directory directory;
    Write_File(
        directory.File("scene.dat"),
        "VIEW_POINT LOCATION < 0 0 -5 > END_VIEW_POINT\nOBJECT SPHERE < 0 0 0 > END_OBJECT\n");
    const std::vector<std::string> arguments = {"-iscene.dat", "+ft", "-opicture.tga", "+w8",
                                                "+h6"};
    const Render alone = Render_In(directory.Path(), 0, arguments, {"picture.tga"});
    ASSERT_NE(alone.Status, 0);
    ASSERT_NE(alone.Err.find("scene.dat"), std::string::npos) << alone.Err;
    Expect_Same(Render_In(directory.Path(), 2, arguments, {"picture.tga"}), alone);
}

// A process that cannot read what process 0 read (here it is given another scene through
// mpirun's colon syntax) ends the run with process 0 saying so, and the process's own error.
TEST(Mpi_Render_Errors, AProcessThatCannotStartEndsTheRun) {
    SKIP_WITHOUT_MPI();
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), Ball_Scene("COLOUR RED 1"));
    Program_Run run;
    run.Directory = directory.Path();
    run.Unset = {"HALVOOPT"};
    run.Environment = Mpi_Environment(directory.Path());
    run.Arguments = Mpirun_Words(1);
    for (const char* word : {"-iscene.dat", "+ft", "-opicture.tga", "+w8", "+h6", ":"})
        run.Arguments.push_back(word);
    const std::vector<std::string> other = Mpirun_Words(1);
    // Only the process count and the program again after the colon.
    run.Arguments.insert(run.Arguments.end(), other.end() - 3, other.end());
    for (const char* word : {"-imissing.dat", "+ft", "-opicture.tga", "+w8", "+h6"})
        run.Arguments.push_back(word);
    const Program_Result result = Run_Program(MPIEXEC, run);
    EXPECT_EQ(result.Exit_Status, 1);
    const std::string ending =
        "Parsing...\nRendering process 1 could not start:\nCannot open input file\n";
    ASSERT_GE(result.Err.size(), ending.size()) << result.Err;
    EXPECT_EQ(result.Err.substr(result.Err.size() - ending.size()), ending) << result.Err;
}

// ---- nothing is touched until every process is ready with the same scene ---------------------

// One program of an mpirun command line: that many processes started in directory with the
// arguments (mpirun's colon syntax joins several).
struct Context {
    int Processes;
    std::string Directory;
    std::vector<std::string> Arguments;
};

Program_Result Run_Contexts(const std::string& session, const std::vector<Context>& contexts) {
    Program_Run run;
    run.Directory = contexts[0].Directory;
    run.Unset = {"HALVOOPT"};
    run.Environment = Mpi_Environment(session);
    // mpirun's own words, without the process count and the program, which each context gives.
    const std::vector<std::string> words = Mpirun_Words(1);
    run.Arguments.assign(words.begin(), words.end() - 3);
    for (size_t i = 0; i < contexts.size(); ++i) {
        if (i > 0) run.Arguments.push_back(":");
        const Context& c = contexts[i];
        for (const std::string& word :
             {std::string("-np"), std::to_string(c.Processes), std::string("-wdir"), c.Directory,
              std::string(HALVO_BINARY)})
            run.Arguments.push_back(word);
        run.Arguments.insert(run.Arguments.end(), c.Arguments.begin(), c.Arguments.end());
    }
    return Run_Program(MPIEXEC, run);
}

std::string Ending(const std::string& text, size_t size) {
    return text.size() >= size ? text.substr(text.size() - size) : text;
}

struct Untouched_Case {
    const char* Name;
    const char* Format;
    std::vector<std::string> Files;
    const char* Threads;
    bool Resume;  // a file cut at line 3, resumed
};

void PrintTo(const Untouched_Case& c, std::ostream* out) {
    *out << c.Name;
}

class Mpi_Render_Untouched : public testing::TestWithParam<Untouched_Case> {};

// A finished picture (or one cut at line 3, to be resumed) stays as it is, byte for byte, when a
// process of the run cannot read its scene: the run ends before any file is opened for writing.
TEST_P(Mpi_Render_Untouched, AProcessThatCannotStartChangesNoFile) {
    SKIP_WITHOUT_MPI();
    const Untouched_Case& c = GetParam();
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), Ball_Scene("COLOUR RED 1 GREEN 0.5"));
    std::vector<std::string> arguments = {"-iscene.dat", c.Format, "-opicture",
                                          "+w8",         "+h6",    c.Threads};
    std::vector<std::string> first = arguments;
    if (c.Resume) first.push_back("+e3");
    ASSERT_EQ(Render_In(directory.Path(), 0, first, c.Files).Status, 0);
    std::vector<std::string> before;
    for (const std::string& file : c.Files) before.push_back(Read_File(directory.File(file)));
    ASSERT_GT(before[0].size(), 0u);

    if (c.Resume) arguments.push_back("+c");
    std::vector<std::string> missing = arguments;
    missing[0] = "-imissing.dat";
    const Program_Result result = Run_Contexts(
        directory.Path(), {{1, directory.Path(), arguments}, {2, directory.Path(), missing}});
    EXPECT_EQ(result.Exit_Status, 1);
    const std::string ending = "Rendering process 1 could not start:\nCannot open input file\n";
    EXPECT_EQ(Ending(result.Err, ending.size()), ending) << result.Err;
    for (size_t i = 0; i < c.Files.size(); ++i) {
        EXPECT_TRUE(Read_File(directory.File(c.Files[i])) == before[i]) << c.Files[i] << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Mpi_Render_Untouched,
    testing::Values(Untouched_Case{"targa", "+ft", {"picture"}, "+n1", false},
                    Untouched_Case{"targa_written_on_a_thread", "+ft", {"picture"}, "+n2", false},
                    Untouched_Case{"targa_resumed", "+ft", {"picture"}, "+n1", true},
                    Untouched_Case{"dump", "+fd", {"picture"}, "+n2", false},
                    Untouched_Case{"dump_resumed", "+fd", {"picture"}, "+n2", true},
                    Untouched_Case{"png", "+fp", {"picture"}, "+n1", false},
                    Untouched_Case{"png_resumed", "+fp", {"picture"}, "+n1", true},
                    Untouched_Case{
                        "raw", "+fr", {"picture.r8", "picture.g8", "picture.b8"}, "+n2", false}),
    [](const testing::TestParamInfo<Untouched_Case>& info) {
        return std::string(info.param.Name);
    });

// A dump picture of 2 x 2 pixels for a map: width, height, then each line's number and its red,
// green and blue bytes.
std::string Dump_Map(char red) {
    return std::string("\x02\x00\x02\x00", 4) + std::string("\x00\x00", 2) + red + "\x10" +
           "\x20\x30" + "\x40\x50" + std::string("\x01\x00", 2) + "\x60\x70" + "\x80\x90" +
           "\xa0\xb0";
}

struct Scene_Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Zero_Files, Other_Files;  // name, text
    std::vector<std::string> Other_Arguments;  // given to process 1 besides process 0's
    const char* Ending;  // of the error stream, or null when the run renders as one process
};

void PrintTo(const Scene_Case& c, std::ostream* out) {
    *out << c.Name;
}

class Mpi_Render_Same_Scene : public testing::TestWithParam<Scene_Case> {};

const std::string LIT_BALL =
    "VIEW_POINT LOCATION < 0 0 -5 > END_VIEW_POINT\n"
    "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -10 > "
    "LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";
const std::string INCLUDING = "INCLUDE \"ball.inc\"\n";
const std::string MAPPED =
    LIT_BALL +
    "OBJECT SPHERE < 0 0 0 > 1.5 END_SPHERE TEXTURE IMAGEMAP < 1 -1 0 > DUMP \"map.dis\" "
    "END_MAP END_TEXTURE END_OBJECT\n";
std::string Ball(const char* colour) {
    return LIT_BALL + "OBJECT SPHERE < 0 0 0 > 1.5 END_SPHERE TEXTURE COLOUR " + colour +
           " END_TEXTURE END_OBJECT\n";
}

// Process 0 works in one directory and process 1 in another, each with the files given: the
// run starts only when every file the scene read has the same bytes in both (found by any name)
// and the options that shape the picture agree; otherwise it ends naming the process and what
// differs, before process 0's file is touched.
TEST_P(Mpi_Render_Same_Scene, ProcessesStartOnlyOnTheSameScene) {
    SKIP_WITHOUT_MPI();
    const Scene_Case& c = GetParam();
    Temporary_Directory zero, other, alone;
    for (const auto& [name, text] : c.Zero_Files) {
        Write_File(zero.File(name), text);
        Write_File(alone.File(name), text);
    }
    for (const auto& [name, text] : c.Other_Files) {
        std::filesystem::create_directories(std::filesystem::path(other.File(name)).parent_path());
        Write_File(other.File(name), text);
    }
    const std::vector<std::string> arguments = {"-iscene.dat", "+ft", "-opicture.tga",
                                                "+w8",         "+h6", "+n1"};
    std::vector<std::string> other_arguments = arguments;
    other_arguments.insert(other_arguments.end(), c.Other_Arguments.begin(),
                           c.Other_Arguments.end());
    Write_File(zero.File("picture.tga"), "a finished picture");
    const Program_Result result = Run_Contexts(
        zero.Path(), {{1, zero.Path(), arguments}, {1, other.Path(), other_arguments}});
    if (c.Ending != nullptr) {
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_EQ(Ending(result.Err, std::strlen(c.Ending)), c.Ending) << result.Err;
        EXPECT_EQ(Read_File(zero.File("picture.tga")), "a finished picture");
        return;
    }
    const Render one = Render_In(alone.Path(), 0, arguments, {"picture.tga"});
    ASSERT_EQ(one.Status, 0) << one.Err;
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_TRUE(Read_File(zero.File("picture.tga")) == one.Picture) << "the pictures differ";
    EXPECT_EQ(result.Err, one.Err);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Mpi_Render_Same_Scene,
    testing::Values(
        Scene_Case{"the_scene",
                   {{"scene.dat", Ball("RED 1")}},
                   {{"scene.dat", Ball("RED 0.9")}},
                   {},
                   "\nRendering process 1 read another scene than process 0: scene.dat differs\n"},
        Scene_Case{"an_include",
                   {{"scene.dat", INCLUDING}, {"ball.inc", Ball("RED 1")}},
                   {{"scene.dat", INCLUDING}, {"ball.inc", Ball("GREEN 1")}},
                   {},
                   "\nRendering process 1 read another scene than process 0: ball.inc differs\n"},
        Scene_Case{"a_map",
                   {{"scene.dat", MAPPED}, {"map.dis", Dump_Map('\x01')}},
                   {{"scene.dat", MAPPED}, {"map.dis", Dump_Map('\x02')}},
                   {},
                   "\nRendering process 1 read another scene than process 0: map.dis differs\n"},
        Scene_Case{"the_options",
                   {{"scene.dat", Ball("RED 1")}},
                   {{"scene.dat", Ball("RED 1")}, {"halvo.def", "+q5\n"}},
                   {},
                   "\nRendering process 1 read another scene than process 0: its options -a -q5 "
                   "-w8 -h6 -to are not -a -q9 -w8 -h6 -to\n"},
        Scene_Case{"the_same_bytes_found_elsewhere",
                   {{"scene.dat", INCLUDING}, {"ball.inc", Ball("RED 1")}},
                   {{"scene.dat", INCLUDING}, {"library/ball.inc", Ball("RED 1")}},
                   {"-llibrary"},
                   nullptr}),
    [](const testing::TestParamInfo<Scene_Case>& info) { return std::string(info.param.Name); });

struct Resume_Case {
    const char* Name;
    const char* Antialias;
    // The size the resuming run is given; the file's, 40 x 30, is the picture's all the same.
    const char* Width;
    const char* Height;
};

void PrintTo(const Resume_Case& c, std::ostream* out) {
    *out << c.Antialias << " " << c.Width << " " << c.Height;
}

class Mpi_Render_Resume : public testing::TestWithParam<Resume_Case> {};

// A file whose render ended at line 7 (option e) is finished with +c by several processes into
// the file, with the texts, that one process makes of it; also when the options name another
// size, where the counts of tests depend on the file's size being the one every process traces.
TEST_P(Mpi_Render_Resume, FinishesAFileAsOneProcessDoes) {
    SKIP_WITHOUT_MPI();
    const Resume_Case& c = GetParam();
    Temporary_Directory serial, parallel;
    const std::vector<std::string> arguments = {"-i" HALVO_SOURCE_DIR "/scenes/showcase.dat",
                                                "-l" HALVO_SOURCE_DIR "/scenes/include", "+ft",
                                                "-opicture.tga", c.Antialias};
    std::vector<std::string> first_part = arguments;
    first_part.insert(first_part.end(), {"+w40", "+h30", "+e7"});
    for (const auto* dir : {&serial, &parallel}) {
        ASSERT_EQ(Render_In(dir->Path(), 0, first_part, {"picture.tga"}).Picture.size(),
                  18u + 7 * 40 * 3);
    }
    std::vector<std::string> rest = arguments;
    rest.insert(rest.end(), {c.Width, c.Height, "+c"});
    const Render alone = Render_In(serial.Path(), 0, rest, {"picture.tga"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_EQ(alone.Picture.size(), 18u + 30 * 40 * 3);
    Expect_Same(Render_In(parallel.Path(), 4, rest, {"picture.tga"}), alone);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Mpi_Render_Resume,
    testing::Values(Resume_Case{"antialiased", "+a0.3", "+w40", "+h30"},
                    Resume_Case{"plain", "-a", "+w40", "+h30"},
                    Resume_Case{"plain_given_another_size", "-a", "+w80", "+h60"},
                    Resume_Case{"antialiased_given_another_size", "+a0.3", "+w64", "+h16"}),
    [](const testing::TestParamInfo<Resume_Case>& info) { return std::string(info.param.Name); });

// ---- a process killed in the middle ----------------------------------------------------------

// The whole file, or nothing when it cannot be read (a process that has just ended).
std::string Read_If_There(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

// The process of the given rank working in directory (a unique temporary one): its pid, or 0
// when there is none (yet).
pid_t Find_Process(const std::string& directory, int rank) {
    const std::string rank_entry = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
    char real[PATH_MAX];
    if (realpath(directory.c_str(), real) == nullptr) return 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        char cwd[PATH_MAX];
        const ssize_t length = readlink((dir + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (length <= 0) continue;
        cwd[length] = '\0';
        if (std::string(cwd) != real) continue;
        std::string environment = Read_If_There(dir + "/environ");
        for (char& c : environment)
            if (c == '\0') c = '\n';
        if (("\n" + environment).find("\n" + rank_entry + "\n") != std::string::npos) {
            found = pid;
            break;
        }
    }
    closedir(processes);
    return found;
}

// Every pixel of this render is refined (+a0.0), so the render takes a while (two seconds in one
// process). Once the killed process is gone, the lines it was given never come, so process 0
// waits for them until mpirun, which needs about a second to see the killed process, stops the
// others.
using test_support::BUSY_SCENE;

#ifdef __SANITIZE_ADDRESS__
// The sanitizers make every ray slower by about as much as these pictures are smaller.
constexpr int SLOW_WIDTH = 480;
constexpr int SLOW_HEIGHT = 360;
#else
constexpr int SLOW_WIDTH = 960;
constexpr int SLOW_HEIGHT = 720;
#endif
constexpr long LINE_BYTES = SLOW_WIDTH * 3;

// The watcher's work: kills process 2 of the render once ten lines are in the file (and ends
// there), or gives up after a minute.
void Kill_When_Lines_Are_In(const std::string& picture, const std::string& directory) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (File_Size(picture) >= 18 + 10 * LINE_BYTES) {
            const pid_t victim = Find_Process(directory, 2);
            if (victim > 0) {
                kill(victim, SIGKILL);
                _exit(0);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// mpirun follows the SIGTERM it ends the other processes with by SIGKILL a second later; on a
// busy machine process 0 may need longer than that to say why it stops (ten seconds is far more
// than it ever needed; the run ends as soon as it has).
const std::vector<std::string> KILL_GRACE = {"--mca", "odls_base_sigkill_timeout", "10"};

TEST(Mpi_Render_Killed, LeavesAFileThatResumesOnAnyNumberOfProcesses) {
    SKIP_WITHOUT_MPI();
    Temporary_Directory whole, killed;
    for (const auto* dir : {&whole, &killed}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> arguments = {"-iscene.dat",
                                                "+ft",
                                                "-opicture.tga",
                                                "+w" + std::to_string(SLOW_WIDTH),
                                                "+h" + std::to_string(SLOW_HEIGHT),
                                                "+a0.0",
                                                "+n1"};
    const Render alone = Render_In(whole.Path(), 0, arguments, {"picture.tga"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_EQ(alone.Picture.size(), 18u + SLOW_HEIGHT * LINE_BYTES);

    // A watcher, forked before the run starts, kills process 2 once ten lines are in the file.
    const std::string picture = killed.File({"picture.tga"});
    const pid_t watcher = fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        try {
            Kill_When_Lines_Are_In(picture, killed.Path());
        } catch (...) {
        }
        _exit(1);
    }
    const Render stopped = Render_In(killed.Path(), 4, arguments, {"picture.tga"}, KILL_GRACE);
    int watched = 0;
    waitpid(watcher, &watched, 0);
    ASSERT_TRUE(WIFEXITED(watched) && WEXITSTATUS(watched) == 0) << "nothing was killed";

    EXPECT_NE(stopped.Status, 0);
    const long lines = (static_cast<long>(stopped.Picture.size()) - 18) / LINE_BYTES;
    EXPECT_EQ(static_cast<long>(stopped.Picture.size()), 18 + lines * LINE_BYTES)
        << "whole lines only";
    EXPECT_GE(lines, 10);
    // The killed process may have been waiting for a band when it died, and on a busy machine
    // process 0 may then trace the whole picture before mpirun's signal comes: it hears of the
    // death only while it waits for the counters, and says so of a complete file. Either way the
    // message and the file are as checked here.
    EXPECT_LE(lines, SLOW_HEIGHT);
    const std::string message =
        "\nA rendering process stopped; the file holds the lines before "
        "line " +
        std::to_string(lines) + ". Resume with +c\n";
    ASSERT_GE(stopped.Err.size(), message.size());
    EXPECT_EQ(stopped.Err.substr(stopped.Err.size() - message.size()), message) << stopped.Err;
    EXPECT_EQ(alone.Picture.compare(0, stopped.Picture.size(), stopped.Picture), 0)
        << "the lines written are the picture's";

    // Resumed by one process, and by two.
    Temporary_Directory again;
    Write_File(again.File("scene.dat"), BUSY_SCENE);
    Write_File(again.File({"picture.tga"}), stopped.Picture);
    std::vector<std::string> resume = arguments;
    resume.push_back("+c");
    const Render two = Render_In(killed.Path(), 2, resume, {"picture.tga"});
    EXPECT_EQ(two.Status, 0) << two.Err;
    EXPECT_TRUE(two.Picture == alone.Picture) << "resumed on two processes, the files differ";
    const Render one = Render_In(again.Path(), 0, resume, {"picture.tga"});
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_TRUE(one.Picture == alone.Picture) << "resumed on one process, the files differ";
}

}  // namespace
