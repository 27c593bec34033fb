// What the processes of a render under mpirun send each other: a traced line comes out as it went
// in (colours bit for bit, or the file's bytes, or nothing of its pixels, as asked; each pixel's
// texts, the failed pixel and its error, which an exception cannot do across processes), a line
// that wrote texts or failed always with its colours, a ready message with its threads or its
// failure likewise, and a message cut short or holding what no process sends is a damaged
// message, never read past its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "driver/cluster_wire.h"
#include "driver/line_pool.h"

namespace {

const std::string DAMAGED = "A rendering process sent a damaged message\n";

// Three pixels; the first says "ab" on standard output, the third "c" there and "warn" on the
// error stream.
Traced_Line Three_Pixels() {
    Traced_Line line;
    line.Line = 7;
    line.Colours = {{0.25, 0.5, 1, 0}, {1.0 / 3, 0, 0.1, 0.5}, {0, 0, 0, 0}, {9, 9, 9, 9}};
    line.Output_Text = "abc";
    line.Output_Ends = {2, 2, 3};
    line.Error_Text = "warn";
    line.Error_Ends = {0, 0, 4};
    return line;
}

struct Failure_Case {
    const char* Name;
    std::exception_ptr Raised;
    Fatal_Error Expected;  // what the other side raises
};

std::vector<Failure_Case> Failure_Cases() {
    return {
        {"a fatal error as it is",
         std::make_exception_ptr(Fatal_Error{"Out of prioqs\n", Message_Stream::Output, 3, true}),
         {"Out of prioqs\n", Message_Stream::Output, 3, true}},
        {"memory the parser ran out of",
         std::make_exception_ptr(Out_Of_Memory{"Cannot allocate object"}),
         {"Cannot allocate object\n", Message_Stream::Error, 1, false}},
        {"a failed allocation",
         std::make_exception_ptr(std::bad_alloc()),
         {"Out of memory\n", Message_Stream::Error, 1, false}},
        {"anything else",
         std::make_exception_ptr(std::runtime_error("x")),
         {"A rendering process failed\n", Message_Stream::Error, 1, true}},
    };
}

void Expect_Same_Error(const Fatal_Error& got, const Fatal_Error& expected) {
    EXPECT_EQ(got.Text, expected.Text);
    EXPECT_EQ(got.Stream, expected.Stream);
    EXPECT_EQ(got.Status, expected.Status);
    EXPECT_EQ(got.Shut_Down, expected.Shut_Down);
}

Fatal_Error Raised_By(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Fatal_Error& fatal) {
        return fatal;
    } catch (...) {
    }
    ADD_FAILURE() << "not a Fatal_Error";
    return {};
}

// A line that wrote texts goes with its colours whatever the form asked for: the render loop
// takes it pixel by pixel.
TEST(Cluster_Wire, ALineWithTextsComesOutAsItWentIn) {
    for (const Line_Form form : {LINE_COLOURS, LINE_ENCODED, LINE_BARE}) {
        SCOPED_TRACE(form);
        Traced_Line sent = Three_Pixels();
        sent.Encoded = {1, 2, 3};
        Packer out;
        Put_Line(out, sent.Line, sent, 3, form);
        Unpacker in(out.Bytes());
        Traced_Line got;
        got.Error_Pixel = 5;  // a record used before
        got.Encoded = {9};
        EXPECT_EQ(Get_Line(in, got, 3), 7);
        EXPECT_EQ(got.Line, 7);
        ASSERT_EQ(got.Colours.size(), 4u) << "the spare entry of a line buffer";
        EXPECT_EQ(std::memcmp(got.Colours.data(), sent.Colours.data(), 3 * sizeof(Colour)), 0);
        EXPECT_TRUE(got.Encoded.empty());
        EXPECT_EQ(got.Output_Text, "abc");
        EXPECT_EQ(got.Output_Ends, sent.Output_Ends);
        EXPECT_EQ(got.Error_Text, "warn");
        EXPECT_EQ(got.Error_Ends, sent.Error_Ends);
        EXPECT_EQ(got.Error_Pixel, -1);
        EXPECT_EQ(got.Error, nullptr);
        EXPECT_THROW(in.Get<char>(), Fatal_Error) << "nothing left";
    }
}

struct Form_Case {
    const char* Name;
    Line_Form Asked;
    std::vector<uint8_t> Encoded;  // the line's bytes for the file
    size_t Message_Bytes;          // worked out from the layout
    bool Colours, Bytes;           // what comes: the colours, the encoded bytes
};

// A line that said nothing: its number, failed pixel and form (three 32-bit words), then its
// pixels, then the two texts' lengths (two more words), no text ends, and the count of its
// refinements (one more word, 0).
const Form_Case FORM_CASES[] = {
    // 12 + 3 colours of 4 doubles (96) + 8 + 4
    {"colours", LINE_COLOURS, {5, 6}, 12 + 96 + 8 + 4, true, false},
    // 12 + a length (4) and the 7 bytes + 8 + 4
    {"encoded", LINE_ENCODED, {1, 2, 3, 4, 5, 6, 7}, 12 + 4 + 7 + 8 + 4, false, true},
    // nothing of its pixels: 12 + 8 + 4
    {"bare", LINE_BARE, {1, 2}, 12 + 8 + 4, false, false},
    // a line its thread could not encode goes with its colours
    {"encoded without bytes", LINE_ENCODED, {}, 12 + 96 + 8 + 4, true, false},
};

TEST(Cluster_Wire, ALineBringsWhatOfItsPixelsIsAskedFor) {
    for (const Form_Case& c : FORM_CASES) {
        SCOPED_TRACE(c.Name);
        Traced_Line sent = Three_Pixels();
        sent.Output_Text.clear();
        sent.Error_Text.clear();
        sent.Output_Ends = {0, 0, 0};
        sent.Error_Ends = {0, 0, 0};
        sent.Encoded = c.Encoded;
        Packer out;
        Put_Line(out, 12, sent, 3, c.Asked);
        EXPECT_EQ(out.Size(), c.Message_Bytes);
        Unpacker in(out.Bytes());
        // A record that held another line, its colours and its text ends.
        Traced_Line got = Three_Pixels();
        got.Colours[0].red = 0.75;
        got.Encoded = {9, 9};
        EXPECT_EQ(Get_Line(in, got, 3), 12);
        EXPECT_EQ(got.Line, 12);
        EXPECT_EQ(got.Error_Pixel, -1);
        ASSERT_EQ(got.Colours.size(), 4u);
        EXPECT_EQ(got.Colours[0].red, c.Colours ? 0.25 : 0.75)
            << "colours that did not come are the record's";
        if (c.Colours) {
            EXPECT_EQ(std::memcmp(got.Colours.data(), sent.Colours.data(), 3 * sizeof(Colour)), 0);
        }
        EXPECT_EQ(got.Encoded, c.Bytes ? c.Encoded : std::vector<uint8_t>{});
        EXPECT_EQ(got.Output_Text, "");
        EXPECT_EQ(got.Error_Text, "");
        EXPECT_TRUE(got.Output_Ends.empty()) << "no texts, no text ends";
        EXPECT_TRUE(got.Error_Ends.empty());
        EXPECT_EQ(in.Left(), 0u);
    }
}

TEST(Cluster_Wire, AFailedPixelTravelsWithItsError) {
    for (const Failure_Case& c : Failure_Cases()) {
        SCOPED_TRACE(c.Name);
        Traced_Line sent = Three_Pixels();
        sent.Error_Pixel = 1;
        sent.Error = c.Raised;
        sent.Encoded = {1, 2, 3};
        Packer out;
        // Asked to go bare, a failed line comes with its colours all the same.
        Put_Line(out, 4, sent, 3, LINE_BARE);
        Unpacker in(out.Bytes());
        Traced_Line got;
        EXPECT_EQ(Get_Line(in, got, 3), 4);
        EXPECT_EQ(got.Colours[1].alpha, 0.5);
        EXPECT_EQ(got.Error_Pixel, 1);
        ASSERT_NE(got.Error, nullptr);
        Expect_Same_Error(Raised_By(got.Error), c.Expected);
    }
}

// A line whose thread had no memory for it holds no colours and no text ends: it travels with
// zeros for its colours, failed at its first pixel, and holds no text ends.
TEST(Cluster_Wire, ALineWithoutMemoryTravelsWithZeros) {
    Traced_Line sent;
    sent.Error_Pixel = 0;
    sent.Error = std::make_exception_ptr(std::bad_alloc());
    Packer out;
    Put_Line(out, 9, sent, 3, LINE_ENCODED);
    Unpacker in(out.Bytes());
    Traced_Line got = Three_Pixels();
    EXPECT_EQ(Get_Line(in, got, 3), 9);
    EXPECT_EQ(got.Error_Pixel, 0);
    ASSERT_EQ(got.Colours.size(), 4u);
    for (size_t x = 0; x < 3; ++x) EXPECT_EQ(got.Colours[x].red, 0);
    EXPECT_TRUE(got.Output_Ends.empty());
    EXPECT_TRUE(got.Error_Ends.empty());
    EXPECT_EQ(got.Output_Text, "");
    EXPECT_EQ(got.Error_Text, "");
    Expect_Same_Error(Raised_By(got.Error), {"Out of memory\n", Message_Stream::Error, 1, false});
}

// Ready, with the threads and the digest of the scene read; or not, with the error and nothing
// of a scene.
TEST(Cluster_Wire, ReadyOrWhyNot) {
    {
        Scene_Digest digest;
        digest.Options = "-a -q9 -w8 -h6 -to";
        digest.Files = {{"scene.dat", 0x0123456789abcdefull, true}, {"/dev/stdin", 0, false}};
        Packer out;
        Put_Ready(out, nullptr, 6, digest);
        Unpacker in(out.Bytes());
        const Ready_Message ready = Get_Ready(in);
        EXPECT_TRUE(ready.Ready);
        EXPECT_EQ(ready.Threads, 6);
        EXPECT_EQ(ready.Digest.Options, digest.Options);
        ASSERT_EQ(ready.Digest.Files.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(ready.Digest.Files[i].Name, digest.Files[i].Name);
            EXPECT_EQ(ready.Digest.Files[i].Content, digest.Files[i].Content);
            EXPECT_EQ(ready.Digest.Files[i].Checked, digest.Files[i].Checked);
        }
        EXPECT_EQ(Scene_Difference(digest, ready.Digest), "");
    }
    {
        const Fatal_Error failure{"Cannot open input file\n", Message_Stream::Error, 1, true};
        Packer out;
        Put_Ready(out, &failure, 0, Scene_Digest{});
        Unpacker in(out.Bytes());
        const Ready_Message ready = Get_Ready(in);
        EXPECT_FALSE(ready.Ready);
        EXPECT_EQ(ready.Threads, 1) << "a process traces with one thread at least";
        Expect_Same_Error(ready.Failure, failure);
        EXPECT_THROW(in.Get<char>(), Fatal_Error) << "nothing more";
    }
}

// Reading a line of width 3 from the bytes is refused as a damaged message.
void Expect_Damaged(const std::vector<char>& bytes) {
    Unpacker in(bytes);
    Traced_Line got;
    try {
        Get_Line(in, got, 3);
        ADD_FAILURE() << "read a damaged line";
    } catch (const Fatal_Error& error) {
        EXPECT_EQ(error.Text, DAMAGED);
        EXPECT_TRUE(error.Shut_Down);
    }
}

// The bytes of a line of width 3 written word by word: number 1, no failed pixel, the form, then
// (for the encoded form) a length and that many bytes, two texts, and no refinements.
std::vector<char> Line_Bytes(int32_t form, uint32_t encoded, const std::string& output_text) {
    Packer out;
    out.Put(int32_t{1});
    out.Put(int32_t{-1});
    out.Put(form);
    if (form == LINE_ENCODED) {
        out.Put(encoded);
        for (uint32_t i = 0; i < std::min<uint32_t>(encoded, 4); ++i) out.Put(char{0});
    }
    out.Put_Text(output_text);
    out.Put_Text("");
    if (!output_text.empty())
        for (int i = 0; i < 6; ++i) out.Put(uint32_t{0});
    out.Put(int32_t{0});
    return out.Bytes();
}

// Every message cut short, at every byte and in every form, is damaged; so is a line whose text
// ends lie beyond its texts, whose failed pixel lies beyond the line, whose form is none of
// them, whose encoded bytes run past the message, or that wrote texts without its colours.
TEST(Cluster_Wire, DamagedMessagesAreRefused) {
    struct Whole_Case {
        const char* Name;
        Line_Form Form;
        bool Failed;
    };
    const Whole_Case wholes[] = {
        {"a failed line", LINE_COLOURS, true},
        {"an encoded line", LINE_ENCODED, false},
        {"a bare line", LINE_BARE, false},
    };
    for (const Whole_Case& c : wholes) {
        SCOPED_TRACE(c.Name);
        Traced_Line sent = Three_Pixels();
        sent.Encoded = {1, 2, 3, 4};
        if (c.Failed) {
            sent.Error_Pixel = 2;
            sent.Error = std::make_exception_ptr(Fatal("boom\n"));
        } else {
            sent.Output_Text.clear();
            sent.Error_Text.clear();
        }
        Packer whole;
        Put_Line(whole, 1, sent, 3, c.Form);
        for (size_t size = 0; size < whole.Size(); ++size) {
            SCOPED_TRACE(size);
            Expect_Damaged(std::vector<char>(whole.Bytes().begin(), whole.Bytes().begin() + size));
        }
    }
    struct Bad_Case {
        const char* Name;
        void (*Spoil)(Traced_Line& line);
    };
    const Bad_Case bad_cases[] = {
        {"an output text end beyond the text", [](Traced_Line& l) { l.Output_Ends[1] = 4; }},
        {"an error text end beyond the text", [](Traced_Line& l) { l.Error_Ends[2] = 5; }},
        {"a failed pixel beyond the line", [](Traced_Line& l) { l.Error_Pixel = 3; }},
    };
    for (const Bad_Case& c : bad_cases) {
        SCOPED_TRACE(c.Name);
        Traced_Line spoilt = Three_Pixels();
        c.Spoil(spoilt);
        if (spoilt.Error_Pixel >= 0) spoilt.Error = std::make_exception_ptr(Fatal("boom\n"));
        Packer out;
        Put_Line(out, 1, spoilt, 3, LINE_COLOURS);
        Expect_Damaged(out.Bytes());
    }
    struct Bytes_Case {
        const char* Name;
        std::vector<char> Bytes;
    };
    const Bytes_Case byte_cases[] = {
        {"a form that is none", Line_Bytes(3, 0, "")},
        {"encoded bytes past the end", Line_Bytes(LINE_ENCODED, 0xFFFFFFF0u, "")},
        {"texts of an encoded line", Line_Bytes(LINE_ENCODED, 4, "x")},
        {"texts of a bare line", Line_Bytes(LINE_BARE, 0, "x")},
    };
    for (const Bytes_Case& c : byte_cases) {
        SCOPED_TRACE(c.Name);
        Expect_Damaged(c.Bytes);
    }
    // The same bytes with a form that may hold texts are read.
    const std::vector<char> bytes = Line_Bytes(LINE_ENCODED, 4, "");
    Unpacker fine(bytes);
    Traced_Line got;
    EXPECT_EQ(Get_Line(fine, got, 3), 1);
}

// ---- refinements traced ahead ----------------------------------------------------------------

// Pixels 2 and 0 of a line of width 3 refined ahead, in that order: pixel 2 counted a refined
// pixel and 9 rays and said "r2" and "w", pixel 0 counted a refined pixel and 3 shadow rays and
// said nothing; pixel 1's trace failed, which is the render loop's to trace again.
void Two_Refinements(Line_Refinements& refined) {
    Clear_Refinements(refined, 3);
    Refinement second;
    second.Counted.Pixels_Supersampled = 1;
    second.Counted.Rays = 9;
    refined.Output = "r2";
    refined.Error = "w";
    second.Output_End = 2;
    second.Error_End = 1;
    Refinement first;
    first.Counted.Pixels_Supersampled = 1;
    first.Counted.Shadow_Ray_Tests = 3;
    first.Output_Begin = first.Output_End = 2;
    first.Error_Begin = first.Error_End = 1;
    refined.Records = {second, first};
    refined.Colours[2] = {0.5, 0.25, 0.125, 0};
    refined.Colours[0] = {1, 0, 1.0 / 3, 0};
    refined.Index[2].store(0);
    refined.Index[0].store(1);
    refined.Index[1].store(Line_Refinements::FAILED);
}

// The refinements come in the order of their pixels, each with its colour bit for bit, its
// counters and its own texts; the pixel whose trace failed comes as not refined.
TEST(Cluster_Wire, TheRefinementsOfALineComeOutAsTheyWentIn) {
    Traced_Line sent = Three_Pixels();
    Line_Refinements refined;
    Two_Refinements(refined);
    sent.Refined = &refined;
    Packer out;
    Put_Line(out, 7, sent, 3, LINE_COLOURS);
    // After the line as before: a count, then for pixel 0 its number, colour (32 bytes), the
    // mask of its one counter besides the refined pixel and the two words, two empty texts (8);
    // for pixel 2 the same with its texts of 2 and 1 bytes.
    Packer plain;
    Traced_Line unrefined = Three_Pixels();
    Put_Line(plain, 7, unrefined, 3, LINE_COLOURS);
    EXPECT_EQ(out.Size(), plain.Size() + (4 + 32 + 12 + 8) + (4 + 32 + 12 + 8 + 3));
    Unpacker in(out.Bytes());
    Traced_Line got;
    Line_Refinements into;
    // A record used before, with refinements of its own.
    Clear_Refinements(into, 3);
    into.Index[1].store(0);
    into.Records.resize(1);
    into.Output = "old";
    EXPECT_EQ(Get_Line(in, got, 3, &into), 7);
    EXPECT_EQ(in.Left(), 0u);
    ASSERT_EQ(got.Refined, &into);
    ASSERT_EQ(into.Records.size(), 2u);
    EXPECT_EQ(into.Index[0].load(), 0);
    EXPECT_EQ(into.Index[1].load(), Line_Refinements::NONE);
    EXPECT_EQ(into.Index[2].load(), 1);
    EXPECT_EQ(std::memcmp(&into.Colours[0], &refined.Colours[0], sizeof(Colour)), 0);
    EXPECT_EQ(std::memcmp(&into.Colours[2], &refined.Colours[2], sizeof(Colour)), 0);
    const Refinement& first = into.Records[0];
    const Refinement& second = into.Records[1];
    EXPECT_EQ(first.Counted.Pixels_Supersampled, 1u);
    EXPECT_EQ(first.Counted.Shadow_Ray_Tests, 3u);
    EXPECT_EQ(first.Counted.Rays, 0u);
    EXPECT_EQ(second.Counted.Pixels_Supersampled, 1u);
    EXPECT_EQ(second.Counted.Rays, 9u);
    EXPECT_EQ(second.Counted.Shadow_Ray_Tests, 0u);
    EXPECT_EQ(first.Output_Begin, first.Output_End);
    EXPECT_EQ(first.Error_Begin, first.Error_End);
    EXPECT_EQ(into.Output.substr(second.Output_Begin, second.Output_End - second.Output_Begin),
              "r2");
    EXPECT_EQ(into.Error.substr(second.Error_Begin, second.Error_End - second.Error_Begin), "w");
    // Without a record for them they are read and dropped.
    Unpacker again(out.Bytes());
    Traced_Line dropped;
    EXPECT_EQ(Get_Line(again, dropped, 3), 7);
    EXPECT_EQ(dropped.Refined, nullptr);
    EXPECT_EQ(again.Left(), 0u);
}

// Reading a line of width 3 with refinements from the bytes is refused as a damaged message.
void Expect_Damaged_Refinements(const std::vector<char>& bytes) {
    Unpacker in(bytes);
    Traced_Line got;
    Line_Refinements into;
    try {
        Get_Line(in, got, 3, &into);
        ADD_FAILURE() << "read a damaged line";
    } catch (const Fatal_Error& error) {
        EXPECT_EQ(error.Text, DAMAGED);
    }
}

// A bare line of width 3 (18 bytes as in Line_Bytes), then refinements written word by word:
// the count, then each given pixel with a black colour, the mask and no texts.
std::vector<char> Refinement_Bytes(int32_t count, const std::vector<int32_t>& pixels,
                                   uint32_t mask = 0, uint32_t text = 0) {
    std::vector<char> bytes = Line_Bytes(LINE_BARE, 0, "");
    bytes.resize(bytes.size() - sizeof(int32_t));
    Packer out;
    out.Put(count);
    for (const int32_t x : pixels) {
        out.Put(x);
        out.Put(Colour{});
        out.Put(mask);
        out.Put(text);
        out.Put(uint32_t{0});
    }
    bytes.insert(bytes.end(), out.Bytes().begin(), out.Bytes().end());
    return bytes;
}

// Cut short at any byte, or holding a refinement of a pixel beyond the line or of a pixel twice,
// more refinements than pixels, counters that are none of them, or a text past the message.
TEST(Cluster_Wire, DamagedRefinementsAreRefused) {
    Traced_Line sent = Three_Pixels();
    Line_Refinements refined;
    Two_Refinements(refined);
    sent.Refined = &refined;
    Packer whole;
    Put_Line(whole, 7, sent, 3, LINE_COLOURS);
    for (size_t size = 0; size < whole.Size(); ++size) {
        SCOPED_TRACE(size);
        Expect_Damaged_Refinements(
            std::vector<char>(whole.Bytes().begin(), whole.Bytes().begin() + size));
    }
    struct Bytes_Case {
        const char* Name;
        std::vector<char> Bytes;
    };
    const Bytes_Case cases[] = {
        {"a pixel beyond the line", Refinement_Bytes(1, {3})},
        {"a pixel before the line", Refinement_Bytes(1, {-1})},
        {"a pixel twice", Refinement_Bytes(2, {1, 1})},
        {"more refinements than pixels", Refinement_Bytes(4, {0, 1, 2, 2})},
        {"a count below zero", Refinement_Bytes(-1, {})},
        {"a counter that is none", Refinement_Bytes(1, {0}, 0x80000000u)},
        {"a text past the message", Refinement_Bytes(1, {0}, 0, 100)},
    };
    for (const Bytes_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Expect_Damaged_Refinements(c.Bytes);
    }
    // The same bytes with one refinement of a pixel of the line are read.
    const std::vector<char> bytes = Refinement_Bytes(1, {2});
    Unpacker fine(bytes);
    Traced_Line got;
    Line_Refinements into;
    EXPECT_EQ(Get_Line(fine, got, 3, &into), 1);
    EXPECT_EQ(into.Index[2].load(), 0);
    EXPECT_EQ(fine.Left(), 0u);
}

}  // namespace
