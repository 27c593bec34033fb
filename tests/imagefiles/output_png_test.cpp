// The PNG output family through its handle: the chunks it writes, judged by our own walk and by
// netpbm's and ImageMagick's decoders; the read-back; a file cut at every byte, resumed into the
// bytes of the whole file; and the files it refuses.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/imagefiles/output_test_support.h"
#include "tests/imagefiles/picture_test_support.h"
#include "tests/support/png_bytes.h"

namespace {

using output_test::File_Bytes;
using output_test::Handle;
using output_test::Test_Byte;
using output_test::Test_Line;
using output_test::Write_Bytes_To;
using output_test::Write_Test_Lines;
using png_bytes::Bytes;
using png_bytes::Chunks_Of;
using png_bytes::Found_Chunk;
using test_support::Temporary_Directory;

constexpr int WIDTH = 7;

Handle Create(int16_t start_line, int16_t end_line) {
    return Handle(Create_Png_Handle(start_line, end_line));
}

// The test picture's lines first to first + height - 1 written through a PNG handle of that range,
// in a picture picture_height high.
void Write_Png(const std::string& name, int width, int first, int height, int picture_height,
               int16_t buffer_size = 0) {
    Handle handle = Create(static_cast<int16_t>(first), static_cast<int16_t>(first + height));
    int16_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(picture_height);
    ASSERT_EQ(Open_Output(handle.get(), name, w, h, buffer_size, OPEN_WRITE), 1);
    Write_Test_Lines(handle.get(), width, first, first + height);
    ASSERT_TRUE(Close_Output(handle.get()));
}

// The test picture's lines as a PPM raster: red, green, blue of each pixel, top line first.
std::string Raster(int width, int first, int count) {
    std::string raster;
    for (int y = first; y < first + count; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                raster += static_cast<char>(Test_Byte(x, y, channel));
            }
        }
    }
    return raster;
}

std::string Ppm(int width, int height, const std::string& raster) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + raster;
}

Bytes Text_Data(const std::string& key, const std::string& text) {
    Bytes data(key.begin(), key.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

// The chunks, from the layout: the header (7 wide, the range's rows, 8-bit RGB), the program,
// the start line and the picture's height in text chunks, one IDAT chunk per row, the IEND.
TEST(Png_Output, ChunksOfAPictureStartedPartWayDown) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    Write_Png(name, WIDTH, 3, 5, 40);
    const Bytes file = File_Bytes(name);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), png_bytes::SIGNATURE);
    const std::vector<Found_Chunk> chunks = Chunks_Of(file);
    ASSERT_EQ(chunks.size(), 10u);
    EXPECT_EQ(chunks.back().End, file.size());
    const char* types[] = {"IHDR", "tEXt", "tEXt", "tEXt", "IDAT",
                           "IDAT", "IDAT", "IDAT", "IDAT", "IEND"};
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].Type, types[i]) << i;
        EXPECT_TRUE(chunks[i].Crc_Right) << i;
    }
    EXPECT_EQ(chunks[0].Data, png_bytes::Header_Data(WIDTH, 5, 8, 2));
    EXPECT_EQ(chunks[1].Data, Text_Data("Software", "halvo"));
    EXPECT_EQ(chunks[2].Data, Text_Data("Start line", "3"));
    EXPECT_EQ(chunks[3].Data, Text_Data("Picture height", "40"));
    EXPECT_TRUE(chunks[9].Data.empty());
}

TEST(Png_Output, PngtopnmAndImageMagickDecodeOurFile) {
    using picture_test::Missing_Tool;
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    // Wide enough for every filter to be chosen somewhere, with a buffer of our own.
    Write_Png(name, 300, 2, 9, 20, 4096);
    const std::string expected = Ppm(300, 9, Raster(300, 2, 9));
    if (Missing_Tool({"pngtopnm"}).empty()) {
        EXPECT_EQ(picture_test::Shell("pngtopnm " + name), expected);
        // The text chunks, as netpbm reads them.
        const std::string texts = directory.File("texts");
        picture_test::Shell("pngtopnm -text " + texts + " " + name + " > /dev/null");
        EXPECT_EQ(test_support::Read_File(texts),
                  "Software        halvo\n\"Start line\"    2\n\"Picture height\" 20\n");
    }
    if (Missing_Tool({"convert"}).empty()) {
        EXPECT_EQ(picture_test::Shell("convert " + name + " -depth 8 ppm:-"), expected);
    }
}

// A file whose writing stopped after three of five rows holds them whole: pngtopnm, reading row
// by row, gives those three and then reports the end of the file.
TEST(Png_Output, AStoppedFileDecodesAsFarAsItsWholeRows) {
    if (!picture_test::Missing_Tool({"pngtopnm"}).empty()) GTEST_SKIP() << "pngtopnm is missing";
    Temporary_Directory directory;
    const std::string name = directory.File("stopped.png");
    {
        Handle handle = Create(0, 5);
        int16_t w = WIDTH, h = 5;
        ASSERT_EQ(Open_Output(handle.get(), name, w, h, 0, OPEN_WRITE), 1);
        Write_Test_Lines(handle.get(), WIDTH, 0, 3);
        // Each row is on disk as soon as it is written.
        const std::vector<Found_Chunk> chunks = Chunks_Of(File_Bytes(name));
        ASSERT_EQ(chunks.size(), 7u);
        EXPECT_EQ(chunks.back().Type, "IDAT");
        EXPECT_TRUE(Close_Output(handle.get()));
    }
    EXPECT_EQ(Chunks_Of(File_Bytes(name)).back().Type, "IDAT");  // no IEND
    test_support::Program_Run run;
    run.Arguments = {"-byrow", name};
    const test_support::Program_Result result =
        test_support::Run_Program(picture_test::Find_On_Path("pngtopnm"), run);
    EXPECT_NE(result.Exit_Status, 0);
    EXPECT_EQ(result.Out, Ppm(WIDTH, 5, Raster(WIDTH, 0, 3)));
}

TEST(Png_Output, ReadBackGivesTheLinesFromTheStartLine) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    Write_Png(name, WIDTH, 4, 3, 30);
    Handle handle = Create(0, 100);
    int16_t width = 1, height = 1;
    ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_READ), 1);
    EXPECT_EQ(width, WIDTH);
    EXPECT_EQ(height, 30);
    std::vector<Colour> line(WIDTH);
    int number = -1;
    for (int y = 4; y < 7; ++y) {
        ASSERT_EQ(Read_Line(handle.get(), line.data(), number), 1);
        EXPECT_EQ(number, y);
        const std::vector<Colour> expected = Test_Line(WIDTH, y);
        for (int x = 0; x < WIDTH; ++x) {
            EXPECT_EQ(line[x].red, expected[x].red);
            EXPECT_EQ(line[x].green, expected[x].green);
            EXPECT_EQ(line[x].blue, expected[x].blue);
        }
    }
    EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 0);
    EXPECT_TRUE(Close_Output(handle.get()));
}

// Cut at every byte, the file reads back as many lines as it holds whole (a row whose IDAT
// chunk lost only its last bytes may still be whole), says whether it ended between rows or
// after the last (0) or inside a row (-1), and resumes into the bytes of the whole file. A file cut
// inside its signature or header cannot be opened.
TEST(Png_Output, AFileCutAnywhereResumesIntoTheWholeFile) {
    Temporary_Directory directory;
    const std::string whole_name = directory.File("whole.png"), name = directory.File("cut.png");
    constexpr int FIRST = 2, ROWS = 4;
    Write_Png(whole_name, WIDTH, FIRST, ROWS, 12);
    const Bytes whole = File_Bytes(whole_name);
    const std::vector<Found_Chunk> chunks = Chunks_Of(whole);
    const size_t header_end = chunks[0].End;
    for (size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        Write_Bytes_To(name, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        bool between_chunks = size == 8;
        int whole_rows = 0;
        for (const Found_Chunk& chunk : chunks) {
            if (chunk.End <= size && chunk.Type == "IDAT") ++whole_rows;
            if (chunk.End == size) between_chunks = true;
        }
        // The resuming run's options are the first run's: they stand in for texts cut off.
        Handle handle = Create(FIRST, FIRST + ROWS);
        int16_t width = 1, height = 12;
        const int opened = Open_Output(handle.get(), name, width, height, 0, OPEN_READ);
        ASSERT_EQ(opened, size >= header_end ? 1 : 0);
        if (opened == 0) continue;
        std::vector<Colour> line(WIDTH);
        int number = -1, read = 0, result;
        while ((result = Read_Line(handle.get(), line.data(), number)) == 1) {
            EXPECT_EQ(number, FIRST + read);
            ++read;
        }
        if (whole_rows == ROWS || read == ROWS) {
            // Nothing is read past the last row: a file missing only the end of its data or its
            // IEND ends cleanly.
            EXPECT_EQ(read, ROWS);
            EXPECT_EQ(result, 0);
        } else if (between_chunks) {
            EXPECT_EQ(read, whole_rows);
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_TRUE(read == whole_rows || read == whole_rows + 1) << read;
            EXPECT_EQ(result, -1);
        }
        EXPECT_TRUE(Close_Output(handle.get()));
        ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_APPEND), 1);
        Write_Test_Lines(handle.get(), WIDTH, FIRST + read, FIRST + ROWS);
        ASSERT_TRUE(Close_Output(handle.get()));
        ASSERT_EQ(File_Bytes(name), whole);
    }
}

// The bytes do not depend on the stream buffer (option b): only when they reach the disk does.
TEST(Png_Output, ABufferOfItsOwnWritesTheSameBytes) {
    Temporary_Directory directory;
    Write_Png(directory.File("plain.png"), 40, 0, 6, 6);
    Write_Png(directory.File("buffered.png"), 40, 0, 6, 6, 1024);
    EXPECT_EQ(File_Bytes(directory.File("plain.png")), File_Bytes(directory.File("buffered.png")));
}

// Only lines of the file's range go to it, in order: one before the range or after it is passed
// over, one that would leave a row out is refused.
TEST(Png_Output, LinesOutsideTheRangeArePassedOverAndGapsRefused) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    Handle handle = Create(3, 5);
    int16_t w = WIDTH, h = 10;
    ASSERT_EQ(Open_Output(handle.get(), name, w, h, 0, OPEN_WRITE), 1);
    EXPECT_TRUE(Write_Line(handle.get(), Test_Line(WIDTH, 2).data(), 2));
    EXPECT_FALSE(Write_Line(handle.get(), Test_Line(WIDTH, 4).data(), 4));
    Write_Test_Lines(handle.get(), WIDTH, 3, 5);
    EXPECT_TRUE(Write_Line(handle.get(), Test_Line(WIDTH, 5).data(), 5));
    ASSERT_TRUE(Close_Output(handle.get()));
    const std::string other = directory.File("other.png");
    Write_Png(other, WIDTH, 3, 2, 10);
    EXPECT_EQ(File_Bytes(name), File_Bytes(other));
}

// The three texts this family writes after the header: the program, the start line, the picture's
// height.
std::vector<Bytes> Our_Texts(const std::string& start, const std::string& height) {
    return {png_bytes::Chunk("tEXt", Text_Data("Software", "halvo")),
            png_bytes::Chunk("tEXt", Text_Data("Start line", start)),
            png_bytes::Chunk("tEXt", Text_Data("Picture height", height))};
}

// A PNG file holds at least one row of at least one pixel, so an empty range or picture cannot
// be written; only 8-bit RGB files that are not interlaced are read back. A file that ends
// before its header does cannot be opened; any other is not one of this family's pictures, and
// is refused as such (and left alone), as is one whose rows do not lie inside its picture.
TEST(Png_Output, FilesItCannotWriteOrReadBack) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    int16_t w = WIDTH, h = 10, none = 0;
    EXPECT_EQ(Open_Output(Create(4, 4).get(), name, w, h, 0, OPEN_WRITE), 0);
    EXPECT_EQ(Open_Output(Create(0, 4).get(), name, none, h, 0, OPEN_WRITE), 0);

    const std::vector<Bytes> texts = Our_Texts("0", "10");
    const Bytes grey = png_bytes::Png_File(1, 1, 8, 0, {0, 7}, texts);
    const Bytes interlaced = png_bytes::Png_File(1, 1, 8, 2, {0, 1, 2, 3}, texts, 1);
    const Bytes rgb_16 = png_bytes::Png_File(1, 1, 16, 2, {0, 1, 2, 3, 4, 5, 6}, texts);
    Bytes bad_header = png_bytes::Png_File(1, 1, 8, 2, {0, 1, 2, 3}, texts);
    bad_header[20] ^= 1;
    const Bytes rgb_8 = png_bytes::Png_File(1, 1, 8, 2, {0, 1, 2, 3}, texts);
    Bytes not_png = rgb_8;
    not_png[1] = 'Q';
    const std::pair<Bytes, int> cases[] = {
        {Bytes{}, OPEN_FAILED},
        {Bytes(rgb_8.begin(), rgb_8.begin() + 7), OPEN_FAILED},   // inside the signature
        {Bytes(rgb_8.begin(), rgb_8.begin() + 20), OPEN_FAILED},  // inside the header
        {not_png, OPEN_NOT_OURS},
        {grey, OPEN_NOT_OURS},
        {interlaced, OPEN_NOT_OURS},
        {rgb_16, OPEN_NOT_OURS},
        {bad_header, OPEN_NOT_OURS},
        {png_bytes::Png_File(1, 1, 8, 2, {0, 1, 2, 3}), OPEN_NOT_OURS},  // no texts
        {rgb_8, OPEN_DONE},
    };
    for (const auto& [file, result] : cases) {
        SCOPED_TRACE(file.size());
        Write_Bytes_To(name, file);
        Handle handle = Create(0, 4);
        EXPECT_EQ(Open_Output(handle.get(), name, w, h, 0, OPEN_READ), result);
        EXPECT_EQ(File_Bytes(name), file);
    }
    // Rows 8 and 9 of a picture 10 high lie inside it; rows 9 and 10 do not.
    const Bytes two_rows = {0, 1, 2, 3, 0, 4, 5, 6};
    Write_Bytes_To(name, png_bytes::Png_File(1, 2, 8, 2, two_rows, Our_Texts("8", "10")));
    EXPECT_EQ(Open_Output(Create(0, 4).get(), name, w, h, 0, OPEN_READ), OPEN_DONE);
    Write_Bytes_To(name, png_bytes::Png_File(1, 2, 8, 2, two_rows, Our_Texts("9", "10")));
    EXPECT_EQ(Open_Output(Create(0, 4).get(), name, w, h, 0, OPEN_READ), OPEN_NOT_OURS);
    EXPECT_EQ(Open_Output(Create(0, 4).get(), directory.File("none.png"), w, h, 0, OPEN_READ), 0);
}

// Only a file whose chunks are those this family writes is resumed: the header, the program's
// name, a start line from 0 to 32767 and a height from 1 to 32767 written as std::to_string
// writes them, in that order and nothing between, rows inside that picture in IDAT chunks, and
// at most the IEND after the last row. Anything else (texts damaged or missing, other chunks,
// data that does not decode) is refused and left byte for byte as it was: trusting a damaged
// height or start line would resume into a picture that differs from the uninterrupted one. The
// file is 1 pixel wide and 2 rows high, from line 3 of a picture 10 high.
TEST(Png_Output, AFileWhoseChunksAreNotOursIsRefused) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.png");
    const Bytes rows = {0, 1, 2, 3, 0, 4, 5, 6};
    using png_bytes::Chunk;
    const Bytes software = Chunk("tEXt", Text_Data("Software", "halvo"));
    const Bytes start = Chunk("tEXt", Text_Data("Start line", "3"));
    const Bytes height = Chunk("tEXt", Text_Data("Picture height", "10"));
    auto file = [&](const std::vector<Bytes>& chunks, const Bytes& scanlines) {
        return png_bytes::Png_File(1, 2, 8, 2, scanlines, chunks);
    };
    auto with_start = [&](const std::string& text) {
        return file({software, Chunk("tEXt", Text_Data("Start line", text)), height}, rows);
    };
    auto with_height = [&](const std::string& text) {
        return file({software, start, Chunk("tEXt", Text_Data("Picture height", text))}, rows);
    };
    const Bytes ours = file({software, start, height}, rows);
    // The same file with chunks added before the IEND (its last 12 bytes), or after it.
    auto before_end = [&](const Bytes& chunk) {
        Bytes changed(ours.begin(), ours.end() - 12);
        changed.insert(changed.end(), chunk.begin(), chunk.end());
        changed.insert(changed.end(), ours.end() - 12, ours.end());
        return changed;
    };
    auto after_end = [&](const Bytes& more) {
        Bytes changed = ours;
        changed.insert(changed.end(), more.begin(), more.end());
        return changed;
    };
    Bytes damaged_text = ours;
    damaged_text[33 + 12 + 3] ^= 1;  // in the data of the first text, after the header's 33 bytes
    Bytes bad_filter = file({software, start, height}, {0, 1, 2, 3, 7, 4, 5, 6});
    // The image data in a chunk of its own, with its CRC right: a zlib stream whose first byte
    // names no compression method (8 is deflate).
    Bytes not_deflate = png_bytes::SIGNATURE;
    for (const Bytes& chunk :
         {Chunk("IHDR", png_bytes::Header_Data(1, 2, 8, 2)), software, start, height,
          Chunk("IDAT", {0x77, 0x01, 0, 0, 0, 0}), Chunk("IEND", {})}) {
        not_deflate.insert(not_deflate.end(), chunk.begin(), chunk.end());
    }
    struct Case {
        const char* What;
        Bytes Contents;
        int Result;
    };
    const Case cases[] = {
        {"ours", ours, OPEN_DONE},
        {"ours, starting at line 0 of a picture 2 high",
         file({software, Chunk("tEXt", Text_Data("Start line", "0")),
               Chunk("tEXt", Text_Data("Picture height", "2"))},
              rows),
         OPEN_DONE},
        {"height 32767", with_height("32767"), OPEN_DONE},
        {"height 32768", with_height("32768"), OPEN_NOT_OURS},
        {"height 0", with_height("0"), OPEN_NOT_OURS},
        {"height -48", with_height("-48"), OPEN_NOT_OURS},
        {"height 010", with_height("010"), OPEN_NOT_OURS},
        {"height +10", with_height("+10"), OPEN_NOT_OURS},
        {"height with a space", with_height("10 "), OPEN_NOT_OURS},
        {"height empty", with_height(""), OPEN_NOT_OURS},
        {"height 4, below the rows", with_height("4"), OPEN_NOT_OURS},
        {"height missing", file({software, start}, rows), OPEN_NOT_OURS},
        {"start abc", with_start("abc"), OPEN_NOT_OURS},
        {"start 10^20", with_start("100000000000000000000"), OPEN_NOT_OURS},
        {"start -1", with_start("-1"), OPEN_NOT_OURS},
        {"start 03", with_start("03"), OPEN_NOT_OURS},
        {"start 9, its rows below the picture", with_start("9"), OPEN_NOT_OURS},
        {"start missing", file({software, height}, rows), OPEN_NOT_OURS},
        {"another program",
         file({Chunk("tEXt", Text_Data("Software", "povray")), start, height}, rows),
         OPEN_NOT_OURS},
        {"program missing", file({start, height}, rows), OPEN_NOT_OURS},
        {"texts in another order", file({software, height, start}, rows), OPEN_NOT_OURS},
        {"a comment among the texts",
         file({software, Chunk("tEXt", Text_Data("Comment", "x")), start, height}, rows),
         OPEN_NOT_OURS},
        {"a gamma chunk before the data",
         file({software, start, height, Chunk("gAMA", {0, 0, 0xB1, 0x8F})}, rows), OPEN_NOT_OURS},
        {"a text whose CRC fails", damaged_text, OPEN_NOT_OURS},
        {"a text after the data", before_end(Chunk("tEXt", Text_Data("Comment", "x"))),
         OPEN_NOT_OURS},
        {"data after the last row", before_end(Chunk("IDAT", {0})), OPEN_NOT_OURS},
        {"bytes after the end", after_end({1, 2, 3}), OPEN_NOT_OURS},
        {"a second end", after_end(Chunk("IEND", {})), OPEN_NOT_OURS},
        {"a filter that does not exist", bad_filter, OPEN_NOT_OURS},
        {"data that is no deflate stream", not_deflate, OPEN_NOT_OURS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Write_Bytes_To(name, c.Contents);
        Handle handle = Create(0, 100);
        int16_t w = 1, h = 50;
        EXPECT_EQ(Open_Output(handle.get(), name, w, h, 0, OPEN_READ), c.Result);
        if (c.Result == OPEN_DONE) {
            std::vector<Colour> line(1);
            int number = -1;
            EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 1);
            EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 1);
            EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 0);
        }
        EXPECT_TRUE(Close_Output(handle.get()));
        EXPECT_EQ(File_Bytes(name), c.Contents);
    }
}

// A file another program wrote with this family's three texts reads back with the start line
// and height they give; its own filters and compression (pnmtopng's) are undone. Without the
// texts it is no picture of ours, and is refused.
TEST(Png_Output, WeReadBackAFileOfPnmtopngWithOurTexts) {
    if (!picture_test::Missing_Tool({"pnmtopng"}).empty()) GTEST_SKIP() << "pnmtopng is missing";
    Temporary_Directory directory;
    const std::string ppm = directory.File("in.ppm"), name = directory.File("netpbm.png");
    const std::string texts = directory.File("texts.txt");
    constexpr int width = 90, rows = 6;
    test_support::Write_File(ppm, Ppm(width, rows, Raster(width, 0, rows)));
    test_support::Write_File(texts, "Software halvo\n\"Start line\" 5\n\"Picture height\" 77\n");
    picture_test::Shell("pnmtopng -force -compression 9 -text " + texts + " " + ppm + " > " + name);
    Handle handle = Create(0, 100);
    int16_t w = 1, h = 12;
    ASSERT_EQ(Open_Output(handle.get(), name, w, h, 0, OPEN_READ), 1);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, 77);
    std::vector<Colour> line(width);
    int number = -1;
    std::string read_back;
    for (int y = 0; y < rows; ++y) {
        ASSERT_EQ(Read_Line(handle.get(), line.data(), number), 1);
        EXPECT_EQ(number, 5 + y);
        for (const Colour& pixel : line) {
            for (double component : {pixel.red, pixel.green, pixel.blue}) {
                read_back += static_cast<char>(static_cast<int>(component * 255 + 0.5));
            }
        }
    }
    EXPECT_EQ(Read_Line(handle.get(), line.data(), number), 0);
    EXPECT_EQ(read_back, Raster(width, 0, rows));

    picture_test::Shell("pnmtopng -force " + ppm + " > " + name);
    const Bytes plain = File_Bytes(name);
    EXPECT_EQ(Open_Output(Create(5, 100).get(), name, w, h, 0, OPEN_READ), OPEN_NOT_OURS);
    EXPECT_EQ(File_Bytes(name), plain);
}

}  // namespace
