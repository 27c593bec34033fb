// The two ways an output file can go wrong: a trace stopped inside a line, which a resume must
// finish into a whole file, and writes the disk refuses, which must be reported.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/imagefiles/output_test_support.h"

namespace {

using namespace output_test;
using test_support::Temporary_Directory;

constexpr int WIDTH = 5, HEIGHT = 4;

class Output_Mend : public ::testing::Test {
  protected:
    Temporary_Directory directory;
    std::string name = directory.File("picture");
};

// Resumed the way the driver does it: read back to the end of the data, close, open for
// appending and write the lines after the last whole one. The files must then equal those of a
// run never stopped. Dump records are 17 bytes after 4, Targa lines 15 after 18, raw lines 5.
TEST_F(Output_Mend, ResumingAFileCutShortFinishesItWhole) {
    struct Case {
        Format Kind;
        std::vector<size_t> Lengths;  // each file cut to this many bytes
        int End_Result;               // of the last Read_Line
        int16_t Buffer_Size;
    };
    const Case cases[] = {
        {Format::Dump, {4 + 17 + 1}, -1, 0},   // inside a line number
        {Format::Dump, {4 + 34 + 10}, -1, 0},  // inside the green run
        {Format::Dump, {4 + 5}, -1, 0},        // no whole line at all
        {Format::Dump, {4 + 17 + 3}, -1, 1024},
        {Format::Dump, {4 + 34}, 0, 0},  // stopped between lines
        {Format::Targa, {18 + 15 + 1}, -1, 0},
        {Format::Targa, {18 + 45 - 1}, -1, 0},
        {Format::Targa, {18 + 7}, -1, 1024},
        {Format::Targa, {18 + 30}, 0, 0},
        {Format::Raw, {15, 12, 10}, -1, 0},  // three red lines, two green and a bit, two blue
        {Format::Raw, {15, 10, 10}, -1, 0},  // green ends where the third line would start
        {Format::Raw, {20, 20, 19}, -1, 1024},
        {Format::Raw, {3, 0, 0}, -1, 0},
        {Format::Raw, {10, 15, 15}, 0, 0},  // red ends cleanly; the others are trimmed to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Lengths));
        std::vector<Bytes> expected = Expected_Files(c.Kind, WIDTH, HEIGHT, 0);
        std::vector<std::string> files = Files_Of(c.Kind, name);
        for (size_t i = 0; i < files.size(); ++i) {
            Write_Bytes_To(files[i],
                           Bytes(expected[i].begin(), expected[i].begin() + c.Lengths[i]));
        }
        Handle handle = Create(c.Kind);
        int16_t width = WIDTH, height = HEIGHT;
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, c.Buffer_Size, OPEN_READ), 1);
        std::vector<Colour> line(WIDTH);
        int number = -1, last = -1, result;
        while ((result = Read_Line(handle.get(), line.data(), number)) == 1) last = number;
        EXPECT_EQ(result, c.End_Result);
        ASSERT_TRUE(Close_Output(handle.get()));
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, c.Buffer_Size, OPEN_APPEND), 1);
        Write_Test_Lines(handle.get(), WIDTH, last + 1, HEIGHT);
        ASSERT_TRUE(Close_Output(handle.get()));
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(File_Bytes(files[i]), expected[i]);
    }
}

// /dev/full accepts the open and refuses every write with "no space left on device". Each file
// of the picture is made a link to it.
class Output_Write_Errors : public Output_Mend {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    }

    Handle Open_On_Full_Disk(Format kind, int16_t width, int16_t buffer_size, int expected) {
        for (const std::string& file : Files_Of(kind, name)) {
            std::filesystem::create_symlink("/dev/full", file);
        }
        Handle handle = Create(kind);
        int16_t height = HEIGHT;
        EXPECT_EQ(Open_Output(handle.get(), name, width, height, buffer_size, OPEN_WRITE),
                  expected);
        return handle;
    }
};

// Without a buffer the header is committed by the open itself, which then fails.
TEST_F(Output_Write_Errors, AHeaderThatCannotBeCommittedFailsTheOpen) {
    for (Format kind : {Format::Dump, Format::Targa}) {
        Handle handle = Open_On_Full_Disk(kind, WIDTH, 0, 0);
        EXPECT_EQ(handle->File, nullptr);
        std::filesystem::remove(name);
    }
}

TEST_F(Output_Write_Errors, ALineThatCannotBeWrittenIsReportedAndSoIsTheClose) {
    struct Case {
        Format Kind;
        int16_t Width;
        int16_t Buffer_Size;  // a line's bytes for one file do not fit a buffer of 1024
    };
    const Case cases[] = {{Format::Dump, 400, 1024},
                          {Format::Targa, 400, 1024},
                          {Format::Raw, WIDTH, 0},
                          {Format::Raw, 1200, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.Kind)) + " width " +
                     std::to_string(c.Width));
        Handle handle = Open_On_Full_Disk(c.Kind, c.Width, c.Buffer_Size, 1);
        std::vector<Colour> line(c.Width);
        EXPECT_FALSE(Write_Line(handle.get(), line.data(), 0));
        EXPECT_FALSE(Close_Output(handle.get()));
        for (const std::string& file : Files_Of(c.Kind, name)) std::filesystem::remove(file);
    }
}

// A line that fits the buffer is accepted; the failure shows when the close writes it out.
TEST_F(Output_Write_Errors, ABufferThatCannotBeWrittenOutFailsTheClose) {
    for (const Family& family : FAMILIES) {
        SCOPED_TRACE(family.Name);
        Handle handle = Open_On_Full_Disk(family.Kind, WIDTH, 1024, 1);
        std::vector<Colour> line(WIDTH);
        EXPECT_TRUE(Write_Line(handle.get(), line.data(), 0));
        EXPECT_FALSE(Close_Output(handle.get()));
        for (const std::string& file : Files_Of(family.Kind, name)) std::filesystem::remove(file);
    }
}

}  // namespace
