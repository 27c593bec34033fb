// Reading output files back, as a resumed trace does: round trips, the picture size taken from
// the file, line numbers, the results at the end of the data, open failures, and when the lines
// reach the disk.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/imagefiles/output_test_support.h"

namespace {

using namespace output_test;
using test_support::File_Exists;
using test_support::Temporary_Directory;

constexpr int WIDTH = 5, HEIGHT = 4;

class Output_Readback : public ::testing::Test {
  protected:
    Temporary_Directory directory;
    std::string name = directory.File("picture");

    // Reads until the result is not 1, keeping results and line numbers; checks every whole
    // line against the test picture line it should be (expected_first onwards).
    std::vector<int> Read_All(Output_Handle* handle, std::vector<int>& numbers,
                              int expected_first) {
        std::vector<int> results;
        std::vector<Colour> line(WIDTH);
        int number = -99;
        for (int result = 1; result == 1;) {
            std::vector<Colour> before = line;
            result = Read_Line(handle, line.data(), number);
            results.push_back(result);
            if (result == 1) {
                numbers.push_back(number);
                Expect_Test_Line(line, expected_first + static_cast<int>(numbers.size()) - 1);
            } else {
                Expect_Same(line, before);  // a line cut short leaves the caller's line alone
            }
        }
        return results;
    }

    static void Expect_Test_Line(const std::vector<Colour>& line, int y) {
        std::vector<Colour> expected = Test_Line(WIDTH, y);
        for (int x = 0; x < WIDTH; ++x) {
            EXPECT_EQ(line[x].red, expected[x].red) << "x " << x << " y " << y;
            EXPECT_EQ(line[x].green, expected[x].green) << "x " << x << " y " << y;
            EXPECT_EQ(line[x].blue, expected[x].blue) << "x " << x << " y " << y;
        }
    }

    static void Expect_Same(const std::vector<Colour>& line, const std::vector<Colour>& before) {
        for (size_t x = 0; x < line.size(); ++x) {
            EXPECT_EQ(line[x].red, before[x].red);
            EXPECT_EQ(line[x].blue, before[x].blue);
        }
    }
};

// Dump files keep the line numbers written; a Targa file numbers its lines from the start line
// in its header, whatever the reading handle was created with; raw planes, which record nothing,
// from the reading handle's start line. Dump and Targa reading replaces the caller's size with
// the file's.
TEST_F(Output_Readback, EveryFormatReadsBackWhatItWrote) {
    struct Case {
        Format Kind;
        int16_t Given_Width, Given_Height;  // the caller's size before the read
        int16_t Reading_Start;              // the start line the reading handle is made with
        int First_Number;                   // of the first line read back
    };
    // The picture is TALL lines high, of which the lines 3 to TALL - 1 were traced.
    constexpr int TALL = 3 + HEIGHT;
    const Case cases[] = {{Format::Dump, 640, 480, 3, 3},
                          {Format::Targa, 640, 480, 3, 3},
                          {Format::Targa, 640, 480, 0, 3},
                          {Format::Raw, WIDTH, TALL, 3, 3},
                          {Format::Raw, WIDTH, TALL, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        {
            Handle writing = Create(c.Kind, 3);
            int16_t w = WIDTH, h = TALL;
            ASSERT_EQ(Open_Output(writing.get(), name, w, h, 0, OPEN_WRITE), 1);
            Write_Test_Lines(writing.get(), WIDTH, 3, TALL);
            ASSERT_TRUE(Close_Output(writing.get()));
        }
        Handle handle = Create(c.Kind, c.Reading_Start);
        int16_t width = c.Given_Width, height = c.Given_Height;
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_READ), 1);
        EXPECT_EQ(width, WIDTH);
        EXPECT_EQ(height, TALL);
        std::vector<int> numbers;
        EXPECT_EQ(Read_All(handle.get(), numbers, 3), (std::vector<int>{1, 1, 1, 1, 0}));
        std::vector<int> expected_numbers;
        for (int i = 0; i < HEIGHT; ++i) expected_numbers.push_back(c.First_Number + i);
        EXPECT_EQ(numbers, expected_numbers);
        EXPECT_TRUE(Close_Output(handle.get()));
    }
}

// Where the data ends decides the last result: 0 on a line boundary, -1 inside a line.
// Dump records are 2 + 3 x 5 = 17 bytes after a 4-byte header; Targa lines 15 bytes after 18.
TEST_F(Output_Readback, EndOfDataOnALineBoundaryGives0AndInsideALineGivesMinus1) {
    struct Case {
        Format Kind;
        std::vector<size_t> Lengths;  // each file cut to this many bytes
        std::vector<int> Results;
    };
    const Case cases[] = {
        {Format::Dump, {4}, {0}},
        {Format::Dump, {4 + 17}, {1, 0}},
        {Format::Dump, {4 + 17 + 1}, {1, -1}},  // inside the line number
        {Format::Dump, {4 + 17 + 2}, {1, -1}},  // just after the line number
        {Format::Dump, {4 + 34 - 1}, {1, -1}},  // last blue byte missing
        {Format::Targa, {18}, {0}},
        {Format::Targa, {18 + 15}, {1, 0}},
        {Format::Targa, {18 + 16}, {1, -1}},
        {Format::Targa, {18 + 29}, {1, -1}},
        {Format::Raw, {0, 0, 0}, {0}},
        {Format::Raw, {5, 5, 5}, {1, 0}},
        {Format::Raw, {6, 5, 5}, {1, -1}},    // red goes on into a second line
        {Format::Raw, {10, 7, 5}, {1, -1}},   // green ends inside it
        {Format::Raw, {10, 10, 9}, {1, -1}},  // blue ends inside it
        {Format::Raw, {5, 10, 10}, {1, 0}},   // red ends on a boundary: a clean end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Lengths));
        Write_Picture(c.Kind, name, WIDTH, HEIGHT);
        std::vector<std::string> files = Files_Of(c.Kind, name);
        for (size_t i = 0; i < files.size(); ++i)
            std::filesystem::resize_file(files[i], c.Lengths[i]);
        Handle handle = Create(c.Kind);
        int16_t width = WIDTH, height = HEIGHT;
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_READ), 1);
        std::vector<int> numbers;
        EXPECT_EQ(Read_All(handle.get(), numbers, 0), c.Results);
        EXPECT_TRUE(Close_Output(handle.get()));
    }
}

TEST_F(Output_Readback, OpenFailuresGive0AndLeaveNothingOpen) {
    struct Case {
        const char* What;
        Format Kind;
        int16_t Mode;
        std::vector<std::string> Files;  // made before the open, each holding Contents
        Bytes Contents;
        int16_t Buffer_Size;
        std::string Failure;  // the system's reason, with the file it concerns
    };
    std::string missing_directory = directory.File("none/picture");
    const std::string missing = ": No such file or directory";
    const std::string cut = ": the file ends inside its header";
    const Case cases[] = {
        {"missing dump", Format::Dump, OPEN_READ, {}, {}, 0, name + missing},
        {"missing targa", Format::Targa, OPEN_READ, {}, {}, 0, name + missing},
        {"missing raw", Format::Raw, OPEN_READ, {}, {}, 0, name + ".r8" + missing},
        {"dump header of 3 bytes", Format::Dump, OPEN_READ, {name}, Bytes(3, 1), 0, name + cut},
        {"targa header of 17 bytes", Format::Targa, OPEN_READ, {name}, Bytes(17, 1), 0, name + cut},
        {"raw without blue",
         Format::Raw,
         OPEN_READ,
         {name + ".r8", name + ".g8"},
         Bytes(5, 1),
         0,
         name + ".b8" + missing},
        {"buffer size out of range", Format::Targa, OPEN_WRITE, {}, {}, -1024, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const std::string& file : c.Files) Write_Bytes_To(file, c.Contents);
        Handle handle = Create(c.Kind);
        int16_t width = WIDTH, height = HEIGHT;
        EXPECT_EQ(Open_Output(handle.get(), name, width, height, c.Buffer_Size, c.Mode), 0);
        EXPECT_EQ(handle->Failure, c.Failure);
        EXPECT_EQ(handle->File, nullptr);
        if (c.Kind == Format::Raw) {
            const auto& planes = static_cast<const Raw_Handle&>(*handle);
            EXPECT_EQ(planes.Red_File, nullptr);
            EXPECT_EQ(planes.Green_File, nullptr);
            EXPECT_EQ(planes.Blue_File, nullptr);
        }
        EXPECT_TRUE(Close_Output(handle.get()));
        for (const std::string& file : Files_Of(c.Kind, name)) std::filesystem::remove(file);
    }
    for (const Family& family : FAMILIES) {
        SCOPED_TRACE(std::string("not creatable ") + family.Name);
        Handle handle = Create(family.Kind);
        int16_t width = WIDTH, height = HEIGHT;
        EXPECT_EQ(Open_Output(handle.get(), missing_directory, width, height, 0, OPEN_WRITE), 0);
        EXPECT_EQ(handle->Failure,
                  Files_Of(family.Kind, missing_directory)[0] + ": No such file or directory");
    }
    // A directory of the file's name opens for reading on this system, and reads as nothing.
    for (const Family& family : FAMILIES) {
        for (int16_t mode : {OPEN_READ, OPEN_WRITE, OPEN_APPEND}) {
            SCOPED_TRACE(std::string("directory ") + family.Name + " mode " + std::to_string(mode));
            const std::string first = Files_Of(family.Kind, name)[0];
            std::filesystem::create_directory(first);
            for (const std::string& file : Files_Of(family.Kind, name)) {
                if (file != first) Write_Bytes_To(file, {});
            }
            Handle handle = Create(family.Kind);
            int16_t width = WIDTH, height = HEIGHT;
            EXPECT_EQ(Open_Output(handle.get(), name, width, height, 0, mode), 0);
            EXPECT_EQ(handle->Failure, first + ": Is a directory");
            EXPECT_TRUE(std::filesystem::is_directory(first));
            for (const std::string& file : Files_Of(family.Kind, name)) {
                std::filesystem::remove(file);
            }
        }
    }
}

// Resuming appends to the file read back, so a file that is not a picture of the family, or
// that holds more than the lines its header describes (a whole number of them and at most one
// cut short), is refused with OPEN_NOT_OURS, closed and left byte for byte as it was. A dump's
// records must be numbered as they are written, one line after another, and a record cut short
// carry, as far as it goes, the next line's number (with no whole record before it, the start
// line of the resume). Headers are written out here from the layouts; the picture is WIDTH x
// HEIGHT, a Targa line 15 bytes, a dump record 17.
TEST_F(Output_Readback, FilesThatAreNotOurPicturesAreRefusedAndLeftAlone) {
    auto targa = [](int start, int width, int height, const std::vector<int>& changes = {}) {
        Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        Put_16(header, start);
        Put_16(header, width);
        Put_16(header, height);
        header.push_back(24);
        header.push_back(32);
        for (size_t i = 0; i + 1 < changes.size(); i += 2) header[changes[i]] = changes[i + 1];
        return header;
    };
    auto dump = [](int width, int height, const std::vector<int>& numbers) {
        Bytes file;
        Put_16(file, width);
        Put_16(file, height);
        for (int number : numbers) {
            Put_16(file, number);
            file.insert(file.end(), 3 * 5, 7);
        }
        return file;
    };
    auto plus = [](Bytes bytes, size_t count) {
        bytes.insert(bytes.end(), count, 9);
        return bytes;
    };
    // A dump record cut short after count bytes, the first two its line number.
    auto cut = [](Bytes bytes, int number, size_t count) {
        Bytes record;
        Put_16(record, number);
        record.resize(count < 2 ? 2 : count, 7);
        bytes.insert(bytes.end(), record.begin(), record.begin() + static_cast<long>(count));
        return bytes;
    };
    auto text = [](const std::string& words) { return Bytes(words.begin(), words.end()); };
    struct Case {
        const char* What;
        Format Kind;
        Bytes Contents;  // of every file (each raw plane alike)
        int Result;
        int16_t Start_Line = 0;  // of the reading handle (raw)
    };
    const Case cases[] = {
        {"targa of 4 lines", Format::Targa, plus(targa(0, 5, 4), 60), OPEN_DONE},
        {"targa of 4 lines and a cut one", Format::Targa, plus(targa(0, 5, 4), 61), OPEN_NOT_OURS},
        {"targa of 5 lines", Format::Targa, plus(targa(0, 5, 4), 75), OPEN_NOT_OURS},
        {"targa from line 2, 1 line and a cut one", Format::Targa, plus(targa(2, 5, 4), 29),
         OPEN_DONE},
        {"targa from line 2, 3 lines", Format::Targa, plus(targa(2, 5, 4), 45), OPEN_NOT_OURS},
        {"targa from line 4, empty", Format::Targa, targa(4, 5, 4), OPEN_DONE},
        {"targa from line 5", Format::Targa, targa(5, 5, 4), OPEN_NOT_OURS},
        {"targa from line -1", Format::Targa, targa(0xFFFF, 5, 4), OPEN_NOT_OURS},
        {"targa 32768 wide", Format::Targa, targa(0, 0x8000, 4), OPEN_NOT_OURS},
        {"targa 0 wide", Format::Targa, targa(0, 0, 4), OPEN_NOT_OURS},
        {"targa 0 high", Format::Targa, targa(0, 5, 0), OPEN_NOT_OURS},
        {"targa with an identification", Format::Targa, targa(0, 5, 4, {0, 3}), OPEN_NOT_OURS},
        {"targa with a colour map", Format::Targa, targa(0, 5, 4, {1, 1}), OPEN_NOT_OURS},
        {"targa compressed", Format::Targa, targa(0, 5, 4, {2, 10}), OPEN_NOT_OURS},
        {"targa colour map length", Format::Targa, targa(0, 5, 4, {5, 1}), OPEN_NOT_OURS},
        {"targa x origin", Format::Targa, targa(0, 5, 4, {8, 1}), OPEN_NOT_OURS},
        {"targa of 32 bits", Format::Targa, targa(0, 5, 4, {16, 32}), OPEN_NOT_OURS},
        {"targa bottom line first", Format::Targa, targa(0, 5, 4, {17, 0}), OPEN_NOT_OURS},
        {"dump read as targa", Format::Targa, dump(5, 4, {0, 1}), OPEN_NOT_OURS},
        {"dump of 4 lines", Format::Dump, dump(5, 4, {0, 1, 2, 3}), OPEN_DONE},
        {"dump from line 1, 2 lines and a cut one", Format::Dump, cut(dump(5, 4, {1, 2}), 3, 16),
         OPEN_DONE},
        {"dump of lines 2 and 3 and a cut one below them", Format::Dump,
         plus(dump(5, 4, {2, 3}), 16), OPEN_NOT_OURS},
        {"dump header alone", Format::Dump, dump(5, 4, {}), OPEN_DONE},
        {"dump cut inside its first line number", Format::Dump, plus(dump(5, 4, {}), 1),
         OPEN_NOT_OURS},
        {"dump cut inside the next line number", Format::Dump, cut(dump(5, 4, {0}), 1, 1),
         OPEN_DONE},
        {"dump cut inside a wrong line number", Format::Dump, cut(dump(5, 4, {0}), 2, 1),
         OPEN_NOT_OURS},
        {"dump cut in a line numbered wrong", Format::Dump, cut(dump(5, 4, {0}), 2, 5),
         OPEN_NOT_OURS},
        {"dump of one cut line, the start line", Format::Dump, cut(dump(5, 4, {}), 2, 9), OPEN_DONE,
         2},
        {"dump of one cut line, not the start line", Format::Dump, cut(dump(5, 4, {}), 2, 9),
         OPEN_NOT_OURS},
        {"dump with a line left out", Format::Dump, dump(5, 4, {0, 2}), OPEN_NOT_OURS},
        // "my" is 31085 wide, " n" 28192 high, and the first record, cut short, is numbered
        // "ot", 29807: no line of that picture.
        {"text as a dump", Format::Dump, text("my notes\nimportant text\n"), OPEN_NOT_OURS},
        // 89h "P" is 20617 wide, "NG" 18254 high, its first record cut short and numbered by
        // CR LF, 2573: not the line a resume would start at.
        {"png as a dump", Format::Dump,
         Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
         OPEN_NOT_OURS},
        {"dump of 4 lines and a cut one", Format::Dump, plus(dump(5, 4, {0, 1, 2, 3}), 1),
         OPEN_NOT_OURS},
        {"dump 65535 wide", Format::Dump, {0xFF, 0xFF, 0x01, 0x00}, OPEN_NOT_OURS},
        {"dump 0 high", Format::Dump, dump(5, 0, {}), OPEN_NOT_OURS},
        {"dump lines out of order", Format::Dump, dump(5, 4, {0, 2, 1}), OPEN_NOT_OURS},
        {"dump line twice", Format::Dump, dump(5, 4, {1, 1}), OPEN_NOT_OURS},
        {"dump line below the picture", Format::Dump, dump(5, 4, {0, 4}), OPEN_NOT_OURS},
        {"dump line -1", Format::Dump, dump(5, 4, {0xFFFF}), OPEN_NOT_OURS},
        {"targa read as dump", Format::Dump, plus(targa(0, 5, 4), 60), OPEN_NOT_OURS},
        {"raw of 4 lines", Format::Raw, Bytes(20, 1), OPEN_DONE},
        {"raw of 4 lines and a cut one", Format::Raw, Bytes(21, 1), OPEN_NOT_OURS},
        {"raw from line 2, 2 lines", Format::Raw, Bytes(10, 1), OPEN_DONE, 2},
        {"raw from line 2, 2 lines and a cut one", Format::Raw, Bytes(11, 1), OPEN_NOT_OURS, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const std::string& file : Files_Of(c.Kind, name)) Write_Bytes_To(file, c.Contents);
        Handle handle = Create(c.Kind, c.Start_Line);
        int16_t width = WIDTH, height = HEIGHT;
        EXPECT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_READ), c.Result);
        if (c.Result == OPEN_NOT_OURS) {
            EXPECT_EQ(handle->File, nullptr);
            EXPECT_EQ(handle->Failure, "");
        }
        EXPECT_TRUE(Close_Output(handle.get()));
        for (const std::string& file : Files_Of(c.Kind, name)) {
            EXPECT_EQ(File_Bytes(file), c.Contents);
            std::filesystem::remove(file);
        }
    }
}

// The driver refuses a picture of no pixels, but a handle asked for one still writes only what
// such lines hold: the dump's line numbers, nothing else (and hands no empty array to a write,
// which the sanitizers would report).
TEST_F(Output_Readback, APictureOfNoWidthWritesLinesOfNoPixels) {
    const std::pair<Format, size_t> cases[] = {
        {Format::Dump, 4 + 2 * 2}, {Format::Targa, 18}, {Format::Raw, 0}};
    for (const auto& [kind, size] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        Handle handle = Create(kind);
        int16_t width = 0, height = 2;
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_WRITE), 1);
        std::vector<Colour> no_pixels;
        EXPECT_TRUE(Write_Line(handle.get(), no_pixels.data(), 0));
        EXPECT_TRUE(Write_Line(handle.get(), no_pixels.data(), 1));
        EXPECT_TRUE(Close_Output(handle.get()));
        for (const std::string& file : Files_Of(kind, name)) {
            EXPECT_EQ(std::filesystem::file_size(file), size) << file;
        }
    }
}

TEST_F(Output_Readback, DefaultNamesAndUnknownModes) {
    const std::pair<Format, std::string> defaults[] = {
        {Format::Dump, "data.dis"}, {Format::Targa, "data.tga"}, {Format::Raw, "data"}};
    for (const auto& [kind, default_name] : defaults) {
        Handle handle = Create(kind);
        EXPECT_EQ(Default_Name(handle.get()), default_name);
        // Any other mode is stored with the name, and nothing is opened or created.
        int16_t width = WIDTH, height = HEIGHT;
        EXPECT_EQ(Open_Output(handle.get(), name, width, height, 0, 3), 1);
        EXPECT_EQ(handle->Name, &name);
        EXPECT_EQ(handle->Mode, 3);
        for (const std::string& file : Files_Of(kind, name)) EXPECT_FALSE(File_Exists(file));
    }
}

// Without a buffer every line is on disk once written; through a buffer of its own the file
// is complete only when closed.
TEST_F(Output_Readback, LinesReachTheDiskAtOnceOnlyWithoutABuffer) {
    for (const Family& family : FAMILIES) {
        for (int16_t buffer_size : {0, 1024}) {
            SCOPED_TRACE(std::string(family.Name) + " buffer " + std::to_string(buffer_size));
            std::vector<Bytes> whole = Expected_Files(family.Kind, WIDTH, HEIGHT, 0);
            size_t header = family.Kind == Format::Dump ? 4 : family.Kind == Format::Targa ? 18 : 0;
            size_t line_bytes = (whole[0].size() - header) / HEIGHT;
            Handle handle = Create(family.Kind);
            int16_t width = WIDTH, height = HEIGHT;
            ASSERT_EQ(Open_Output(handle.get(), name, width, height, buffer_size, OPEN_WRITE), 1);
            for (int y = 0; y < HEIGHT; ++y) {
                Write_Test_Lines(handle.get(), WIDTH, y, y + 1);
                size_t on_disk = buffer_size == 0 ? header + (y + 1) * line_bytes : 0;
                for (const std::string& file : Files_Of(family.Kind, name)) {
                    EXPECT_EQ(std::filesystem::file_size(file), on_disk) << file << " line " << y;
                }
            }
            ASSERT_TRUE(Close_Output(handle.get()));
            std::vector<std::string> files = Files_Of(family.Kind, name);
            for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(File_Bytes(files[i]), whole[i]);
        }
    }
}

// Appending to a dump or Targa file keeps the size its read-back found, whatever the caller
// passes; raw files take the caller's size every time.
TEST_F(Output_Readback, AppendKeepsTheSizeReadBack) {
    const std::pair<Format, size_t> cases[] = {
        {Format::Dump, 2 + 3 * WIDTH}, {Format::Targa, 3 * WIDTH}, {Format::Raw, 9}};
    for (const auto& [kind, growth] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        Write_Picture(kind, name, WIDTH, HEIGHT);
        std::string first_file = Files_Of(kind, name)[0];
        auto before = std::filesystem::file_size(first_file);
        Handle handle = Create(kind);
        int16_t width = WIDTH, height = HEIGHT;
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_READ), 1);
        ASSERT_TRUE(Close_Output(handle.get()));
        int16_t other_width = 9, other_height = 9;
        ASSERT_EQ(Open_Output(handle.get(), name, other_width, other_height, 0, OPEN_APPEND), 1);
        std::vector<Colour> line(9);
        ASSERT_TRUE(Write_Line(handle.get(), line.data(), HEIGHT));
        ASSERT_TRUE(Close_Output(handle.get()));
        EXPECT_EQ(std::filesystem::file_size(first_file), before + growth);
    }
}

}  // namespace
