// The screen's sink: each pixel plotted as its line's pass leaves it, and the screen told once a
// line is done, so that a window is redrawn per line rather than per pixel.

#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "driver/sinks.h"

namespace {

Colour Grey(double level) {
    Colour c;
    c.red = c.green = c.blue = level;
    return c;
}

TEST(Display_Sink, Plots_Pixels_And_Tells_The_Screen_When_A_Line_Is_Done) {
    Memory_Display screen;
    Display_Open(screen, 3, 2, Display_Settings{});
    Display_Sink sink(screen, '0');
    sink.Pixel_Traced(0, 0, Grey(1));
    sink.Pixel_Traced(1, 0, Grey(0.5));
    EXPECT_TRUE(screen.Lines_Done.empty());  // not per pixel
    sink.Line_Traced(0, 0);
    EXPECT_EQ(screen.Lines_Done, std::vector<int16_t>{0});
    EXPECT_EQ(screen.At(0, 0)->Red, 255);
    EXPECT_EQ(screen.At(1, 0)->Red, 127);  // 0.5 x 255, truncated

    // A line read back from a resumed file: every pixel, then the line done once.
    const Colour line[3] = {Grey(0.2), Grey(0.4), Grey(0.6)};
    sink.Plot_Line(1, line, 3);
    EXPECT_EQ(screen.Lines_Done, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(screen.At(2, 1)->Green, 153);  // 0.6 x 255 = 153
    EXPECT_EQ(screen.Plot_Count, 5);
}

}  // namespace
