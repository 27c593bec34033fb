// The dump reader on files built byte by byte, and the table that finds the readers and the
// library paths they search.

#include <sys/stat.h>

#include "tests/imagefiles/picture_test_support.h"

namespace {

using namespace picture_test;

Outcome Read_Dump(const Bytes& bytes) {
    return Read_Bytes(Read_Dump_Picture, bytes);
}

// Component c (0 red, 1 green, 2 blue) of pixel x of a record for line y.
uint8_t Byte_Of(int x, int y, int c) {
    return static_cast<uint8_t>(10 + 60 * c + 9 * x + 31 * y);
}

Bytes Header(int width, int height) {
    Bytes bytes;
    Little_16(bytes, width);
    Little_16(bytes, height);
    return bytes;
}

// A line record: the line number, then width red, width green and width blue bytes made from
// the line number source (so a record can be stored under a number other than its own).
Bytes Record(int number, int width, int source) {
    Bytes bytes;
    Little_16(bytes, number);
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < width; ++x) bytes.push_back(Byte_Of(x, source, c));
    }
    return bytes;
}

void Expect_Row(const Picture& picture, int y, int width, int source) {
    for (int x = 0; x < width; ++x) {
        EXPECT_EQ(Colour_At(picture, x, y),
                  (Rgb{Byte_Of(x, source, 0), Byte_Of(x, source, 1), Byte_Of(x, source, 2)}))
            << x << ", " << y;
    }
}

TEST(Dump_Picture, RowsArePlacedByTheirLineNumbers) {
    Bytes file = Header(3, 4);
    for (int line : {2, 0, 3, 1}) Append(file, Record(line, 3, line));
    Outcome outcome = Read_Dump(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 3, 4, false);
    for (int y = 0; y < 4; ++y) Expect_Row(outcome.Result, y, 3, y);
}

// A record for a line outside the picture is dropped, a later record for a line replaces an
// earlier one, and a line without a record stays empty.
TEST(Dump_Picture, StrayRepeatedAndMissingLines) {
    Bytes file = Header(2, 3);
    Append(file, Record(0, 2, 0));
    Append(file, Record(3, 2, 5));
    Append(file, Record(0xFFFF, 2, 6));
    Append(file, Record(2, 2, 7));
    Append(file, Record(0, 2, 8));
    Outcome outcome = Read_Dump(file);
    ASSERT_TRUE(outcome.Read) << outcome.Error.Text;
    Expect_Shape(outcome.Result, 2, 3, false);
    Expect_Row(outcome.Result, 0, 2, 8);
    EXPECT_TRUE(outcome.Result.Colour_Rows[1].empty());
    Expect_Row(outcome.Result, 2, 2, 7);
}

TEST(Dump_Picture, HeadersThatHoldNoPicture) {
    const Bytes headers[] = {
        {}, {5}, {5, 0, 2}, Header(0, 2), Header(2, 0), Header(40000, 1), Header(1, 0x8000)};
    for (const Bytes& header : headers) {
        Outcome outcome = Read_Dump(header);
        Expect_Error(outcome, "Cannot open dump file " + outcome.Path + "\n");
    }
    Expect_Error(Read_Path(Read_Dump_Picture, "no/such/picture.dis"),
                 "Cannot open dump file no/such/picture.dis\n");
}

// A file cut at the end of a record is a whole picture of the records so far; one cut inside a
// record ends the run with a message naming the file and the line the record was to hold (or,
// cut after the first byte of its number, that it ends inside a line number).
TEST(Dump_Picture, EveryCut) {
    const int width = 3;
    const int lines[] = {1, 0, 2};
    Bytes file = Header(width, 3);
    for (int line : lines) Append(file, Record(line, width, line));
    const size_t record = 2 + 3 * width;
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        Outcome outcome = Read_Dump(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        const size_t inside = (cut - 4) % record;
        if (cut < 4) {
            Expect_Error(outcome, "Cannot open dump file " + outcome.Path + "\n");
        } else if (inside == 1) {
            Expect_Error(outcome, "Dump file " + outcome.Path + " ends inside a line number\n");
        } else if (inside != 0) {
            Expect_Error(outcome, "Dump file " + outcome.Path + " ends inside line " +
                                      std::to_string(lines[(cut - 4) / record]) + "\n");
        } else {
            ASSERT_TRUE(outcome.Read);
            size_t records = (cut - 4) / record;
            // Three pixels of three bytes each in a row a record filled.
            EXPECT_EQ(outcome.Result.Colour_Rows[1].size(), records >= 1 ? 9u : 0u);
            EXPECT_EQ(outcome.Result.Colour_Rows[0].size(), records >= 2 ? 9u : 0u);
            EXPECT_EQ(outcome.Result.Colour_Rows[2].size(), records >= 3 ? 9u : 0u);
        }
    }
}

TEST(Picture_Readers, TheTableNamesEachReaderExactly) {
    ASSERT_NE(Find_Picture_Reader("IFF"), nullptr);
    EXPECT_EQ(Find_Picture_Reader("IFF")->Read, &Read_Iff_Picture);
    ASSERT_NE(Find_Picture_Reader("GIF"), nullptr);
    EXPECT_EQ(Find_Picture_Reader("GIF")->Read, &Read_Gif_Picture);
    ASSERT_NE(Find_Picture_Reader("DUMP"), nullptr);
    EXPECT_EQ(Find_Picture_Reader("DUMP")->Read, &Read_Dump_Picture);
    for (const char* other : {"gif", "Dump", "POT", "TGA", ""}) {
        EXPECT_EQ(Find_Picture_Reader(other), nullptr) << other;
    }
}

// Each reader finds its file in the library directories when the name alone does not open.
TEST(Picture_Readers, PicturesAreFoundAlongTheLibraryPaths) {
    test_support::Temporary_Directory directory;
    Bytes dump = Header(1, 1);
    Append(dump, Record(0, 1, 0));
    Bytes gif = Flat_Gif("GIF87a", 0, {{1, 2, 3}, {4, 5, 6}}, 1, 1, {1}, 2);
    Bytes iff = Ilbm({Bmhd(1, 1, 1), Cmap({{7, 8, 9}, {1, 1, 1}}), Chunk("BODY", {0, 0})});
    const struct {
        const char* Format;
        const char* Name;
        Bytes File;
        Rgb Colour;
    } cases[] = {
        {"DUMP", "p.dis", dump, {Byte_Of(0, 0, 0), Byte_Of(0, 0, 1), Byte_Of(0, 0, 2)}},
        {"GIF", "p.gif", gif, {4, 5, 6}},
        {"IFF", "p.iff", iff, {7, 8, 9}},
    };
    std::string empty = directory.File("empty"), pictures = directory.File("pictures");
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
    for (const auto& c : cases) {
        test_support::Write_File(pictures + "/" + c.Name,
                                 std::string(c.File.begin(), c.File.end()));
        Outcome outcome = Read_Path(Find_Picture_Reader(c.Format)->Read, c.Name, {empty, pictures});
        ASSERT_TRUE(outcome.Read) << c.Format << ": " << outcome.Error.Text;
        EXPECT_EQ(Colour_At(outcome.Result, 0, 0), c.Colour) << c.Format;
    }
}

}  // namespace
