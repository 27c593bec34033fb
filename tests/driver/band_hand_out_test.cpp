// The bands of a render under mpirun: handed out in order without a gap or an overlap, each of as
// many lines as its asker wants but at most half a process's share of what is left, never
// reaching a window or more past the line the render loop waits for; the window holds what fits
// in 64 MB. A process wants enough lines for two round trips of a band and 2 ms more, at the pace
// its own lines come.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/band_hand_out.h"

namespace {

struct Band_Case {
    const char* Name;
    int First, End, Processes, Window;
    std::vector<int> Asked;                 // the lines each asker wants, in turn
    std::vector<std::array<int, 2>> Bands;  // what each is given, worked out by hand
};

// A band is max(1, min(asked, left, room, max(1, left / 2p))) lines, for p processes, left lines
// not yet out and room lines before the window's end.
const Band_Case BAND_CASES[] = {
    // 1000 lines, 2 processes: a share of 1000 / 4 = 250 holds nobody back.
    {"as many as asked", 0, 1000, 2, 1000, {8, 3, 20}, {{0, 8}, {8, 11}, {11, 31}}},
    // 100 lines, 4 processes: 100 / 8 = 12, then 88 / 8 = 11; 5 asked are 5.
    {"half a process's share", 0, 100, 4, 1000, {50, 50, 5}, {{0, 12}, {12, 23}, {23, 28}}},
    // 5 lines left for 3 processes: 5 / 6 = 0, so one line a band; then 4 / 6 = 0 again.
    {"the last lines", 95, 100, 3, 1000, {10, 10}, {{95, 96}, {96, 97}}},
    // The reference line above the picture is a line like the others.
    {"from the reference line", -1, 399, 2, 1000, {4, 4}, {{-1, 3}, {3, 7}}},
    // A window of 5 past line 0: 3 lines, then the 2 left in the window, then none.
    {"the window", 0, 20, 1, 5, {3, 3, 3}, {{0, 3}, {3, 5}}},
    // Asking for none still gives a line.
    {"at least one", 0, 20, 1, 100, {0}, {{0, 1}}},
};

TEST(Band_Hand_Out, BandsInOrderSizedForTheAsker) {
    for (const Band_Case& c : BAND_CASES) {
        SCOPED_TRACE(c.Name);
        Band_Hand_Out hand_out(c.First, c.End, c.Processes, c.Window);
        std::vector<std::array<int, 2>> given;
        for (int lines : c.Asked) {
            int first = 0, end = 0;
            if (hand_out.Next_Band(lines, first, end)) given.push_back({first, end});
        }
        EXPECT_EQ(given, c.Bands);
        EXPECT_EQ(hand_out.Next(), c.Bands.back()[1]);
    }
}

// The window moves with the line the loop waits for; once every line is out nothing more is
// given, whatever the window.
TEST(Band_Hand_Out, TheWindowMovesWithTheLoopAndTheEndStops) {
    Band_Hand_Out hand_out(0, 9, 1, 4);
    int first = 0, end = 0;
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));  // 0 to 2
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));  // 2 to 4
    EXPECT_EQ(end, 4);
    EXPECT_FALSE(hand_out.Next_Band(2, first, end)) << "4 is a window past line 0";
    hand_out.Taken(1);
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(end, 5) << "the window ends at 1 + 4";
    hand_out.Taken(8);
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 7) << "half of one process's share of 4 left is 2";
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));
    ASSERT_TRUE(hand_out.Next_Band(2, first, end));
    EXPECT_EQ(first, 8);
    EXPECT_EQ(end, 9) << "the one line left";
    EXPECT_TRUE(hand_out.All_Out());
    EXPECT_FALSE(hand_out.Next_Band(4, first, end));
}

// As many lines as fit in 64 MB (67108864 bytes), at least 64, never more than there are.
TEST(Band_Hand_Out, WindowOfWhatFitsInSixtyFourMegabytes) {
    struct Window_Case {
        size_t Line_Bytes;
        int Lines, Window;
    };
    const Window_Case cases[] = {
        // 67108864 / 409600 = 163.84
        {409600, 7681, 163},
        // 67108864 / 256 = 262144, more than the 7680 lines
        {256, 7680, 7680},
        // 67108864 / 2097152 = 32, raised to 64
        {2097152, 1000, 64},
        // ... but never past the 10 lines there are
        {2097152, 10, 10},
        {0, 5, 5},
    };
    for (const Window_Case& c : cases) {
        SCOPED_TRACE(c.Line_Bytes);
        EXPECT_EQ(Band_Hand_Out::Window_For(c.Line_Bytes, c.Lines), c.Window);
    }
}

// Lines taken a millisecond apart by two threads that always have lines: after the first eight
// times are known, their mean, 1 ms.
void Take_Lines_A_Millisecond_Apart(Band_Pace& pace, int lines) {
    for (int n = 0; n <= lines; ++n) pace.Line_Taken(n * 0.001, 10);
}

// Four lines a thread until the pace is known: the first eight times between lines and a round
// trip.
TEST(Band_Pace, FourLinesAThreadUntilThePaceIsKnown) {
    EXPECT_EQ(Band_Pace::First_Lines_Wanted(3), 12);
    EXPECT_EQ(Band_Pace::First_Lines_Wanted(0), 4) << "a process traces on one thread at least";
    Band_Pace pace(2);
    EXPECT_EQ(pace.Lines_Wanted(), 8);
    Take_Lines_A_Millisecond_Apart(pace, 7);
    pace.Asked(0.0, 20, 10);
    pace.Given(0.00425, 20);
    EXPECT_EQ(pace.Lines_Wanted(), 8) << "seven times between lines";
    pace.Line_Taken(0.008, 10);
    // (2 x 4.25 ms + 2 ms) / 1 ms = 10.5
    EXPECT_EQ(pace.Lines_Wanted(), 11);
}

// The times between lines count only while every thread had a line: a line taken with no more
// lines waiting than threads leaves the time to the next one out.
TEST(Band_Pace, OnlyTheTimesOfBusyThreadsCount) {
    Band_Pace pace(2);
    Take_Lines_A_Millisecond_Apart(pace, 8);
    pace.Asked(1.0, 30, 20);
    pace.Given(1.00425, 30);
    ASSERT_EQ(pace.Lines_Wanted(), 11);
    // A ninth time of 1 ms; but then two lines waiting (this one counted) for two threads: one
    // thread has nothing to do.
    pace.Line_Taken(0.009, 2);
    pace.Line_Taken(1.5, 10);
    EXPECT_EQ(pace.Lines_Wanted(), 11) << "the time up to 1.5 s is left out";
    // A tenth time of 17 ms moves the mean by a sixteenth of the difference: 1 + 16 / 16 = 2 ms;
    // (8.5 + 2) / 2 = 5.25.
    pace.Line_Taken(1.517, 10);
    EXPECT_EQ(pace.Lines_Wanted(), 6);
}

// The round trip is timed from the first ask beyond what was given to the band that gives all it
// asked; a later time moves the mean by a quarter of the difference.
TEST(Band_Pace, TheRoundTripOfAnAsk) {
    Band_Pace pace(1);
    Take_Lines_A_Millisecond_Apart(pace, 8);
    pace.Asked(2.0, 10, 10);  // nothing more than given: not timed
    pace.Asked(2.001, 14, 10);
    pace.Asked(2.003, 16, 10);  // the first ask is still being timed
    pace.Given(2.004, 12);      // not all it asked
    pace.Given(2.00525, 14);
    // 4.25 ms: (8.5 + 2) / 1 = 10.5
    EXPECT_EQ(pace.Lines_Wanted(), 11);
    pace.Asked(3.0, 20, 14);
    pace.Given(3.00825, 20);
    // 4.25 + (8.25 - 4.25) / 4 = 5.25 ms: (10.5 + 2) / 1 = 12.5
    EXPECT_EQ(pace.Lines_Wanted(), 13);
    pace.Given(3.5, 40);  // no ask being timed
    EXPECT_EQ(pace.Lines_Wanted(), 13);
}

// Never fewer than two lines a thread, however slow the lines; a pace of no time at all between
// lines asks for the most, 65536.
TEST(Band_Pace, HeldToTwoLinesAThreadAndTheMost) {
    Band_Pace slow(3);
    for (int n = 0; n <= 8; ++n) slow.Line_Taken(n * 0.5, 10);
    slow.Asked(0.0, 5, 0);
    slow.Given(0.001, 5);
    // (2 + 2) ms / 500 ms rounds up to one line, held to 2 x 3
    EXPECT_EQ(slow.Lines_Wanted(), 6);
    Band_Pace fast(1);
    for (int n = 0; n <= 8; ++n) fast.Line_Taken(1.0, 10);
    fast.Asked(1.0, 5, 0);
    fast.Given(1.001, 5);
    EXPECT_EQ(fast.Lines_Wanted(), 65536);
}

}  // namespace
