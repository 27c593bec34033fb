// The in-memory screen keeps what was plotted where, and counts opens, closes and stray plots.

#include <gtest/gtest.h>

#include "display/display.h"

namespace {

TEST(Memory_Display, Keeps_Plots_Inside_The_Picture) {
    Memory_Display screen;
    Display_Settings settings;
    settings.Palette_Option = 'G';
    Display_Open(screen, 3, 2, settings);
    EXPECT_TRUE(screen.Is_Open);
    EXPECT_EQ(screen.Settings.Palette_Option, 'G');
    Display_Plot(screen, 2, 1, 10, 20, 30);
    Display_Plot(screen, 2, 1, 40, 50, 60);
    Display_Plot(screen, 3, 0, 1, 1, 1);   // beyond the right edge
    Display_Plot(screen, 0, -1, 1, 1, 1);  // above the top
    const Memory_Display::Pixel* pixel = screen.At(2, 1);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel->Red, 40);
    EXPECT_EQ(pixel->Green, 50);
    EXPECT_EQ(pixel->Blue, 60);
    EXPECT_EQ(pixel->Plots, 2);
    EXPECT_EQ(screen.At(0, 0)->Plots, 0);
    EXPECT_EQ(screen.At(3, 0), nullptr);
    EXPECT_EQ(screen.Plot_Count, 4);
    EXPECT_EQ(screen.Outside_Plot_Count, 2);
    Display_Close(screen);
    EXPECT_FALSE(screen.Is_Open);
    EXPECT_EQ(screen.Open_Count, 1);
    EXPECT_EQ(screen.Close_Count, 1);
}

}  // namespace
