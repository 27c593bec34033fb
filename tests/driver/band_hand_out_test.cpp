// The bands of a render under mpirun: handed out in order without a gap or an overlap, each of
// 2 to 4 lines a thread of its asker (the quarter of a process's share of what is left when that
// is between), fewer at the end, and never starting a window or more past the line the render
// loop waits for.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/band_hand_out.h"

namespace {

struct Band_Case {
    const char* Name;
    int First, End, Processes, Window;
    std::vector<int> Threads;               // of each asker in turn
    std::vector<std::array<int, 2>> Bands;  // what each is given, worked out by hand
};

// A band is min(max(2t, left / 4p), 4t + 8, left) lines for t threads, p processes and left
// lines not yet out.
const Band_Case BAND_CASES[] = {
    // 100 lines, 2 processes: max(2, 100 / 8 = 12) = 12 and 4 + 8 = 12 give 12; then
    // 88 / 8 = 11; 77 / 8 = 9; 68 / 8 = 8; 60 / 8 = 7; and so on down to two lines a band.
    {"one thread each",
     0,
     100,
     2,
     1000,
     {1, 1, 1, 1, 1},
     {{0, 12}, {12, 23}, {23, 32}, {32, 40}, {40, 47}}},
    // 4 threads: max(8, 400 / 16 = 25) = 25, held to 4 x 4 + 8 = 24; then 376 / 16 = 23.
    {"four threads, held to 24", -1, 399, 4, 1000, {4, 4}, {{-1, 23}, {23, 46}}},
    // Near the end: 5 lines left for 3 threads: max(6, 0) = 6, held to the 5 left.
    {"the last lines", 95, 100, 3, 1000, {3, 3}, {{95, 100}}},
    // 10 lines, 4 processes of 1 thread: max(2, 10 / 16 = 0) = 2 lines a band.
    {"two lines a band",
     0,
     10,
     4,
     1000,
     {1, 1, 1, 1, 1, 1},
     {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}}},
    // A window of 5 past line 0: bands of two lines start at 0, 2 and 4; the one at 6 waits.
    {"the window", 0, 20, 4, 5, {1, 1, 1, 1}, {{0, 2}, {2, 4}, {4, 6}}},
};

TEST(Band_Hand_Out, BandsInOrderSizedForTheAsker) {
    for (const Band_Case& c : BAND_CASES) {
        SCOPED_TRACE(c.Name);
        Band_Hand_Out hand_out(c.First, c.End, c.Processes, c.Window);
        std::vector<std::array<int, 2>> given;
        for (int threads : c.Threads) {
            int first = 0, end = 0;
            if (hand_out.Next_Band(threads, first, end)) given.push_back({first, end});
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
    ASSERT_TRUE(hand_out.Next_Band(1, first, end));  // 0 to 2
    ASSERT_TRUE(hand_out.Next_Band(1, first, end));  // 2 to 4
    EXPECT_EQ(end, 4);
    EXPECT_FALSE(hand_out.Next_Band(1, first, end)) << "4 is a window past line 0";
    hand_out.Taken(1);
    ASSERT_TRUE(hand_out.Next_Band(1, first, end));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(end, 6);
    hand_out.Taken(8);
    ASSERT_TRUE(hand_out.Next_Band(1, first, end));
    ASSERT_TRUE(hand_out.Next_Band(1, first, end));
    EXPECT_EQ(first, 8);
    EXPECT_EQ(end, 9) << "the one line left";
    EXPECT_TRUE(hand_out.All_Out());
    EXPECT_FALSE(hand_out.Next_Band(4, first, end));
}

// Eight lines a thread of every process, and at least 64.
TEST(Band_Hand_Out, WindowOfEightLinesAThreadOfEveryProcess) {
    EXPECT_EQ(Band_Hand_Out::Window_For(2, 1), 64);
    EXPECT_EQ(Band_Hand_Out::Window_For(4, 2), 64);
    EXPECT_EQ(Band_Hand_Out::Window_For(3, 3), 72);
    EXPECT_EQ(Band_Hand_Out::Window_For(4, 15), 480);
}

}  // namespace
