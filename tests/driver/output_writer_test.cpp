// The output file's own thread: every line handed over reaches the file once, in order, however
// the writer ends, and a failure of the file comes back to the render loop as the error the loop
// would have raised writing the file itself.

#include "driver/output_writer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "imagefiles/output_handle.h"
#include "tests/support/expect_fatal.h"

namespace {

using test_support::Expect_Fatal;
using test_support::SHUTS_DOWN;

// A family whose line is two bytes, its number and the first pixel's red in hundredths, and
// which records what is written; the open or one line's write can be made to fail.
struct Recording_Family : Output_Handle {
    // joining: a family whose lines may be written joined, many in one call.
    explicit Recording_Family(bool joining = false)
        : Output_Handle(joining ? &Joining_Table : &Table) {}

    static Recording_Family& Self(Output_Handle* handle) {
        return *static_cast<Recording_Family*>(handle);
    }
    static const char* Name_Of(Output_Handle*) { return "recorded"; }
    static int Open(Output_Handle* handle, const std::string& name, int16_t& width, int16_t& height,
                    int16_t, int16_t mode) {
        Recording_Family& self = Self(handle);
        std::unique_lock<std::mutex> lock(self.Mutex);
        self.Opening.wait(lock, [&] { return !self.Hold_Open; });
        self.Opened_Name = name;
        self.Opened_Mode = mode;
        self.Opened_Width = width;
        self.Opened_Height = height;
        if (!self.Fail_Open) return OPEN_DONE;
        self.Failure = name + ": No space left on device";
        return OPEN_FAILED;
    }
    static bool Write(Output_Handle*, const Colour*, int) { return false; }  // never called
    static int Read(Output_Handle*, Colour*, int&) { return 0; }
    static bool Close(Output_Handle* handle) {
        Recording_Family& self = Self(handle);
        std::lock_guard<std::mutex> lock(self.Mutex);
        self.Lines_At_Close.push_back(self.Written.size());
        return !self.Fail_Close;
    }
    static void Encode(const Colour* line, size_t width, int line_number,
                       std::vector<uint8_t>& bytes) {
        bytes = {static_cast<uint8_t>(line_number),
                 static_cast<uint8_t>(width > 0 ? line[0].red * 100 : 0)};
    }
    static bool Write_Encoded(Output_Handle* handle, const uint8_t* bytes, size_t size,
                              int line_number) {
        Recording_Family& self = Self(handle);
        std::lock_guard<std::mutex> lock(self.Mutex);
        if (line_number == self.Failing_Line) return false;
        self.Written.push_back({line_number, std::vector<uint8_t>(bytes, bytes + size)});
        return true;
    }
    static constexpr Output_Methods Table = {Name_Of, Open,   Write,        Read,
                                             Close,   Encode, Write_Encoded};
    static constexpr Output_Methods Joining_Table = {Name_Of, Open,   Write,         Read,
                                                     Close,   Encode, Write_Encoded, true};

    // Lets a held open go on.
    void Release_Open() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Hold_Open = false;
        }
        Opening.notify_all();
    }

    struct Line {
        int Number;
        std::vector<uint8_t> Bytes;
        bool operator==(const Line& other) const {
            return Number == other.Number && Bytes == other.Bytes;
        }
    };
    std::mutex Mutex;
    std::vector<Line> Written;
    std::string Opened_Name;
    int16_t Opened_Mode = -1, Opened_Width = 0, Opened_Height = 0;
    std::vector<size_t> Lines_At_Close;  // lines written when each close came
    bool Fail_Open = false, Fail_Close = false;
    int Failing_Line = -1;
    bool Hold_Open = false;  // the open waits for Release_Open
    std::condition_variable Opening;
};

// Line y of a picture 3 pixels wide, its first pixel's red y / 100 (a byte of y in hundredths).
std::vector<Colour> Line_Of(int y) {
    return std::vector<Colour>(3, Colour{(y % 100) / 100.0 + 0.001, 0, 0, 0});
}

const std::string NAME = "picture.out";

// More lines than the writer holds at once, so the loop also waits for free slots.
constexpr int LINES = 700;

TEST(Output_Writer, OpensTheFileAndWritesEveryLineInOrderOnce) {
    Recording_Family family;
    {
        Output_Writer writer(&family, NAME, 3, LINES, 0);
        for (int y = 0; y < LINES; ++y) writer.Write(y, Line_Of(y).data());
        writer.Finish();
    }
    EXPECT_EQ(family.Opened_Name, NAME);
    EXPECT_EQ(family.Opened_Mode, OPEN_WRITE);
    EXPECT_EQ(family.Opened_Width, 3);
    EXPECT_EQ(family.Opened_Height, LINES);
    ASSERT_EQ(family.Written.size(), static_cast<size_t>(LINES));
    for (int y = 0; y < LINES; ++y) {
        // The first pixel's red, y % 100 hundredths and a little, encodes as y % 100.
        const Recording_Family::Line expected{
            y, {static_cast<uint8_t>(y), static_cast<uint8_t>(y % 100)}};
        EXPECT_EQ(family.Written[static_cast<size_t>(y)], expected) << "line " << y;
    }
}

// A stop by key or an error ends the render without Finish: the writer going away still writes
// every line handed over, so the file is as the loop left it.
TEST(Output_Writer, EndingWithoutFinishStillWritesEveryLine) {
    Recording_Family family;
    {
        Output_Writer writer(&family, NAME, 3, LINES, 0);
        for (int y = 0; y < 9; ++y) writer.Write(y, Line_Of(y).data());
    }
    ASSERT_EQ(family.Written.size(), 9u);
    EXPECT_EQ(family.Written.back().Number, 8);
}

TEST(Output_Writer, LinesEncodedAlreadyAreWrittenAsTheyCame) {
    Recording_Family family;
    {
        Output_Writer writer(&family, NAME, 3, 2, 0);
        writer.Write_Encoded(0, {9, 8, 7});
        writer.Write(1, Line_Of(42).data());
        writer.Finish();
    }
    ASSERT_EQ(family.Written.size(), 2u);
    EXPECT_EQ(family.Written[0], (Recording_Family::Line{0, {9, 8, 7}}));
    EXPECT_EQ(family.Written[1], (Recording_Family::Line{1, {1, 42}}));
}

// After a line fails nothing more is written; the failure is raised when the loop catches up,
// and at every line handed over after that.
TEST(Output_Writer, AFailedLineEndsTheFileAndIsRaised) {
    Recording_Family family;
    family.Failing_Line = 3;
    Output_Writer writer(&family, NAME, 3, LINES, 0);
    for (int y = 0; y < 3; ++y) writer.Write(y, Line_Of(y).data());
    writer.Catch_Up();  // nothing has failed yet
    writer.Write(3, Line_Of(3).data());
    Expect_Fatal([&] { writer.Catch_Up(); }, "Error writing output file\n", SHUTS_DOWN);
    Expect_Fatal([&] { writer.Write(4, Line_Of(4).data()); }, "Error writing output file\n",
                 SHUTS_DOWN);
    Expect_Fatal([&] { writer.Finish(); }, "Error writing output file\n", SHUTS_DOWN);
    ASSERT_EQ(family.Written.size(), 3u);
    EXPECT_EQ(family.Written.back().Number, 2);
}

// At the end of a render the thread closes the file once every line is written, and keeps what
// the close answered for the outputs' shut-down; a file that failed is left to that shut-down.
TEST(Output_Writer, ClosesTheFileAfterTheLastLineWhenAsked) {
    for (bool fail_close : {false, true}) {
        Recording_Family family;
        family.Fail_Close = fail_close;
        Output_Writer writer(&family, NAME, 3, LINES, 0);
        for (int y = 0; y < 40; ++y) writer.Write(y, Line_Of(y).data());
        writer.Close_When_Done();
        writer.Finish();
        EXPECT_EQ(family.Lines_At_Close, std::vector<size_t>{40}) << fail_close;
        EXPECT_EQ(writer.Closed_Soundly(), !fail_close);
    }
    Recording_Family failed;
    failed.Failing_Line = 5;
    Output_Writer writer(&failed, NAME, 3, LINES, 0);
    for (int y = 0; y < 6; ++y) writer.Write(y, Line_Of(y).data());
    writer.Close_When_Done();
    Expect_Fatal([&] { writer.Finish(); }, "Error writing output file\n", SHUTS_DOWN);
    writer.End();
    EXPECT_TRUE(failed.Lines_At_Close.empty());
    EXPECT_TRUE(writer.Closed_Soundly());
}

// Lines waiting together are written together where the family allows it: joined in their order,
// in one call given the first line's number. Here the file opens only once forty lines wait, so
// the first write holds all of them; a family that does not join gets them one at a time.
TEST(Output_Writer, LinesWaitingTogetherAreJoinedWhereTheFamilyAllows) {
    for (bool joining : {true, false}) {
        Recording_Family family(joining);
        family.Hold_Open = true;
        Output_Writer writer(&family, NAME, 3, LINES, 0);
        std::vector<uint8_t> all;
        for (int y = 0; y < 40; ++y) {
            writer.Write(y, Line_Of(y).data());
            all.push_back(static_cast<uint8_t>(y));
            all.push_back(static_cast<uint8_t>(y));
        }
        family.Release_Open();
        writer.Finish();
        if (joining) {
            ASSERT_EQ(family.Written.size(), 1u);
            EXPECT_EQ(family.Written[0], (Recording_Family::Line{0, all}));
        } else {
            ASSERT_EQ(family.Written.size(), 40u);
            EXPECT_EQ(family.Written[39], (Recording_Family::Line{39, {39, 39}}));
        }
    }
}

// A file that does not open is reported as the loop reports it, with the system's reason.
TEST(Output_Writer, AFileThatDoesNotOpenIsRaisedWithItsReason) {
    Recording_Family family;
    family.Fail_Open = true;
    Output_Writer writer(&family, NAME, 3, LINES, 0);
    Expect_Fatal([&] { writer.Catch_Up(); },
                 "Error opening output file\npicture.out: No space left on device\n", SHUTS_DOWN);
    Expect_Fatal([&] { writer.Write(0, Line_Of(0).data()); },
                 "Error opening output file\npicture.out: No space left on device\n", SHUTS_DOWN);
    EXPECT_TRUE(family.Written.empty());
}

}  // namespace
