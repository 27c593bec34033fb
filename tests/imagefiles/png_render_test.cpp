// PNG pictures through the real program: +fp renders judged by pngtopnm against the Targa render
// of the same scene, a render killed part-way (its whole rows decode; +c resumes it into the
// uninterrupted file's bytes), PNG pictures as maps, and the messages of bad PNG files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/imagefiles/picture_test_support.h"
#include "tests/scene/picture_files.h"
#include "tests/support/png_bytes.h"
#include "tests/support/run_program.h"

namespace {

using picture_test::Missing_Tool;
using picture_test::Shell;
using test_support::File_Size;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_And_Kill_At_Line;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

using test_support::BUSY_SCENE;

Program_Result Halvo(const Temporary_Directory& directory, std::vector<std::string> arguments) {
    Program_Run run;
    run.Unset = {"HALVOOPT"};
    run.Arguments = std::move(arguments);
    run.Directory = directory.Path();
    return Run_Program(HALVO_BINARY, run);
}

std::string Ppm_Header(int width, int height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

bool Tools_Missing(std::string& why) {
    const std::string missing = Missing_Tool({"pngtopnm", "tgatoppm"});
    why = missing + " is missing; " + picture_test::INSTALL_HINT;
    return !missing.empty();
}

// The same scene as PNG and as Targa: every pixel alike. With +s and +e the PNG holds the
// lines of that range, and its text chunks say where they belong.
TEST(Png_Render, PngAndTargaRendersHoldTheSamePixels) {
    std::string why;
    if (Tools_Missing(why)) GTEST_SKIP() << why;
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), BUSY_SCENE);
    ASSERT_EQ(Halvo(directory, {"-iscene.dat", "+ft", "+w64", "+h48"}).Exit_Status, 0);
    ASSERT_EQ(Halvo(directory, {"-iscene.dat", "+fp", "+w64", "+h48"}).Exit_Status, 0);
    const std::string targa = Shell("tgatoppm " + directory.File("data.tga"));
    ASSERT_EQ(targa.size(), Ppm_Header(64, 48).size() + 64 * 48 * 3);
    EXPECT_EQ(Shell("pngtopnm " + directory.File("data.png")), targa);

    ASSERT_EQ(Halvo(directory, {"-iscene.dat", "+fp", "+w64", "+h48", "+s5", "+e20", "-opart.png"})
                  .Exit_Status,
              0);
    const size_t header = Ppm_Header(64, 48).size();
    EXPECT_EQ(Shell("pngtopnm " + directory.File("part.png")),
              Ppm_Header(64, 15) + targa.substr(header + 5 * 64 * 3, 15 * 64 * 3));
    Shell("pngtopnm -text " + directory.File("texts") + " " + directory.File("part.png") +
          " > /dev/null");
    EXPECT_EQ(Read_File(directory.File("texts")),
              "Software        halvo\n\"Start line\"    5\n\"Picture height\" 48\n");
}

// Killed while it holds at a line (so the kill always lands mid-render), the file's whole rows
// decode (pngtopnm, reading row by row, gives them and then reports the missing end) and are the
// uninterrupted render's first rows; +c then makes the file the uninterrupted one, byte for byte.
TEST(Png_Render, AKilledRenderDecodesAndResumesIntoTheUninterruptedFile) {
    std::string why;
    if (Tools_Missing(why)) GTEST_SKIP() << why;
    constexpr int width = 320, height = 60, hold_line = 21;
    Temporary_Directory whole, killed;
    for (const auto* dir : {&whole, &killed}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> options = {"-iscene.dat", "+fp", "+w320", "+h60"};
    ASSERT_EQ(Halvo(whole, options).Exit_Status, 0);
    const std::string whole_file = Read_File(whole.File("data.png"));

    ASSERT_TRUE(Run_And_Kill_At_Line(HALVO_BINARY, killed.Path(), options, hold_line));
    const std::string cut_file = Read_File(killed.File("data.png"));
    ASSERT_GT(cut_file.size(), 0u) << "the killed render left no file";
    ASSERT_LT(cut_file.size(), whole_file.size());

    Program_Run decode;
    decode.Arguments = {"-byrow", killed.File("data.png")};
    const Program_Result rows = Run_Program(picture_test::Find_On_Path("pngtopnm"), decode);
    const std::string header = Ppm_Header(width, height);
    ASSERT_EQ(rows.Out.compare(0, header.size(), header), 0) << rows.Err;
    // The rows before the one above the hold, and no more.
    const size_t decoded = (rows.Out.size() - header.size()) / (3 * width);
    EXPECT_EQ(decoded, static_cast<size_t>(hold_line - 1));
    const std::string whole_rows = Shell("pngtopnm " + whole.File("data.png"));
    EXPECT_EQ(rows.Out.substr(0, header.size() + decoded * 3 * width),
              whole_rows.substr(0, header.size() + decoded * 3 * width));

    std::vector<std::string> resume = options;
    resume.push_back("+c");
    const Program_Result resumed = Halvo(killed, resume);
    ASSERT_EQ(resumed.Exit_Status, 0) << resumed.Err;
    EXPECT_EQ(Read_File(killed.File("data.png")), whole_file);
}

// A picture started part-way down and cut inside a row: the resume, given no +s, +w or +h,
// takes the start line and the size from the file, reports the cut row, and the file becomes
// the uninterrupted one.
TEST(Png_Render, APictureStartedPartWayDownResumesFromWhatItRecords) {
    Temporary_Directory whole, cut;
    for (const auto* dir : {&whole, &cut}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    ASSERT_EQ(Halvo(whole, {"-iscene.dat", "+fp", "+w80", "+h40", "+s5", "+e40"}).Exit_Status, 0);
    const std::string bytes = Read_File(whole.File("data.png"));
    const png_bytes::Bytes file(bytes.begin(), bytes.end());
    const std::vector<png_bytes::Found_Chunk> chunks = png_bytes::Chunks_Of(file);
    ASSERT_EQ(chunks.size(), 4u + 35u + 1u);
    // Rows 5 to 11 whole, and half of the chunk of row 12.
    const size_t cut_at = chunks[10].End + (chunks[11].End - chunks[10].End) / 2;
    Write_File(cut.File("data.png"), bytes.substr(0, cut_at));
    const Program_Result resumed = Halvo(cut, {"-iscene.dat", "+fp", "+c"});
    ASSERT_EQ(resumed.Exit_Status, 0) << resumed.Err;
    EXPECT_NE(resumed.Err.find("Error reading aborted data file\n"), std::string::npos);
    EXPECT_EQ(Read_File(cut.File("data.png")), bytes);
}

// A PNG file holds at least one row: a render of no lines cannot have one.
TEST(Png_Render, AnEmptyLineRangeCannotBeWritten) {
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), BUSY_SCENE);
    const Program_Result result =
        Halvo(directory, {"-iscene.dat", "+fp", "+w10", "+h10", "+s4", "+e4"});
    EXPECT_EQ(result.Exit_Status, 1);
    EXPECT_NE(result.Err.find("Error opening output file\n"), std::string::npos);
}

// The same picture as a palette PNG and as a GIF makes the same image map, pixel for pixel.
TEST(Png_Render, APngImageMapShowsAsTheSameGifDoes) {
    Temporary_Directory directory;
    const std::vector<picture_files::Rgb> colours = {
        {250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 20}};
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 3, 0, 2};
    Write_File(directory.File("map.gif"), picture_files::Gif_File(4, 3, 2, colours, indices));
    png_bytes::Bytes palette, scanlines;
    for (const auto& colour : colours)
        palette.insert(palette.end(), {colour.Red, colour.Green, colour.Blue});
    for (int y = 0; y < 3; ++y) {
        scanlines.push_back(0);
        scanlines.insert(scanlines.end(), indices.begin() + 4 * y, indices.begin() + 4 * y + 4);
    }
    const png_bytes::Bytes png =
        png_bytes::Png_File(4, 3, 8, 3, scanlines, {png_bytes::Chunk("PLTE", palette)});
    Write_File(directory.File("map.png"), std::string(png.begin(), png.end()));
    for (const char* format : {"GIF", "PNG"}) {
        const std::string lower = format[0] == 'G' ? "gif" : "png";
        Write_File(directory.File(lower + ".dat"),
                   std::string("VIEW_POINT LOCATION <0 0 -3> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                               "OBJECT PLANE <0 0 1> 0 END_PLANE TEXTURE IMAGEMAP ") +
                       format + " \"map." + lower +
                       "\" END_MAP SCALE <2 2 2> AMBIENT 1 DIFFUSE 0 END_TEXTURE "
                       "END_OBJECT\n");
        ASSERT_EQ(
            Halvo(directory, {"-i" + lower + ".dat", "+ft", "+w40", "+h30", "-o" + lower + ".tga"})
                .Exit_Status,
            0)
            << format;
    }
    const std::string gif = Read_File(directory.File("gif.tga"));
    EXPECT_EQ(gif.size(), 18u + 40 * 30 * 3);
    EXPECT_EQ(Read_File(directory.File("png.tga")), gif);
}

// Bad PNG pictures end the run with the reader's message and status 1.
TEST(Png_Render, BadPngPicturesEndTheRun) {
    Temporary_Directory directory;
    const png_bytes::Bytes rgb = png_bytes::Png_File(2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6});
    Write_File(directory.File("rgb.png"), std::string(rgb.begin(), rgb.end()));
    Write_File(directory.File("cut.png"), std::string(rgb.begin(), rgb.begin() + 40));
    struct Case {
        const char* Scene;
        const char* Message;
    } cases[] = {
        {"OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE IMAGEMAP PNG \"cut.png\" END_MAP END_TEXTURE "
         "END_OBJECT",
         "Invalid PNG file cut.png\n"},
        {"OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE BUMPMAP PNG \"none.png\" END_MAP END_TEXTURE "
         "END_OBJECT",
         "Cannot open PNG file none.png\n"},
        {"OBJECT HEIGHT_FIELD PNG \"rgb.png\" END_HEIGHT_FIELD END_OBJECT",
         "A height field needs a grey or palette PNG picture: rgb.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scene);
        Write_File(directory.File("scene.dat"), c.Scene);
        const Program_Result result = Halvo(directory, {"-iscene.dat", "+w4", "+h4"});
        EXPECT_EQ(result.Exit_Status, 1);
        const std::string message = c.Message;
        ASSERT_GE(result.Err.size(), message.size());
        EXPECT_EQ(result.Err.substr(result.Err.size() - message.size()), message);
    }
}

}  // namespace
