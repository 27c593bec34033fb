// The render loop in process: line order and numbering, antialiasing, the screen, the key stop,
// resuming, the end of a run and the statistics report.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/random.h"
#include "driver/line_renderer.h"
#include "driver/render.h"
#include "driver/report.h"
#include "driver/run.h"
#include "driver/sinks.h"
#include "driver/test_hold.h"
#include "tests/driver/driver_test_support.h"
#include "tests/support/expect_fatal.h"
#include "textures/noise.h"

namespace {

using driver_test::Line;
using driver_test::Prepared_Run;
using test_support::Expect_Fatal;

bool Same_Bytes(const Screen_Bytes& a, const Screen_Bytes& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

Screen_Bytes Shown(const Memory_Display& screen, int x, int y) {
    const Memory_Display::Pixel* pixel = screen.At(x, y);
    return pixel ? Screen_Bytes{pixel->Red, pixel->Green, pixel->Blue} : Screen_Bytes{};
}

double Jitter(int x, int y) {
    return Pixel_Jitter(x, y, Noise_Setup().Hash_Table.data());
}

// A run that only reports: its context is made here, as Prepare_Run would make it.
void Give_Context(Run_State& run) {
    run.Context = std::make_unique<Render_Context>(run.Frame, Noise_Setup(), Render_Settings{});
}

TEST(Screen_Bytes, Truncated_Components_And_Grey) {
    struct Case {
        Colour In;
        char Palette;
        int Red, Green, Blue;
    };
    const Case cases[] = {
        {{1, 1, 1, 0}, '0', 255, 255, 255},
        {{0.999, 0.5, 0, 0}, '0', 254, 127, 0},
        // The grey weights add up to 0.99: white is 252, and mid grey 0.99 x 127.5 = 126.2.
        {{1, 1, 1, 0}, 'G', 252, 252, 252},
        {{0.5, 0.5, 0.5, 0}, 'G', 126, 126, 126},
        // Pure green: 0.589 x 255 = 150.2.
        {{0, 1, 0, 0}, 'G', 150, 150, 150},
    };
    for (const auto& c : cases) {
        Screen_Bytes bytes = Colour_To_Screen(c.In, c.Palette);
        EXPECT_EQ(bytes.Red, c.Red);
        EXPECT_EQ(bytes.Green, c.Green);
        EXPECT_EQ(bytes.Blue, c.Blue);
    }
}

// The jitter worked out from tables built here from their definitions: the hash table is the
// shuffle of 0..4095 by the program's generator seeded with 0, the CRC table that of CRC-16/ARC
// (reflected polynomial 0xA001).
TEST(Refine_Pixel, Jitter_From_The_Hash_And_Crc_Tables) {
    Prepared_Run prepared;
    prepared.Prepare("+w4 +h4");  // builds the noise tables

    std::vector<uint16_t> hash(4096);
    for (int i = 0; i < 4096; ++i) hash[i] = static_cast<uint16_t>(i);
    Random_Generator generator;
    Seed_Random(generator, 0);
    for (int i = 4095; i >= 0; --i) std::swap(hash[i], hash[Random_Number(generator) % 4096]);
    std::array<uint16_t, 256> crc;
    for (int n = 0; n < 256; ++n) {
        uint16_t c = static_cast<uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        crc[n] = c;
    }
    ASSERT_EQ(crc[1], 0xC0C1);  // the table's well-known second entry

    struct Pixel {
        int X, Y;
    };
    for (Pixel p : {Pixel{0, 0}, Pixel{5, 3}, Pixel{319, 199}, Pixel{7, -1}, Pixel{4100, 2}}) {
        uint16_t h = hash[p.X % 4096];
        h = hash[(h ^ static_cast<uint16_t>(p.Y)) % 4096];  // line -1 is 0xFFFF
        double expected = (crc[h % 256] & 0x7FFF) / 32768.0 * 0.33333333 - 0.16666666;
        EXPECT_DOUBLE_EQ(Jitter(p.X, p.Y), expected) << p.X << "," << p.Y;
        EXPECT_GE(Jitter(p.X, p.Y), -0.16666666);
        EXPECT_LT(Jitter(p.X, p.Y), 0.16666667);
    }
}

// In a white fog every sample is white, so the refined pixel is nine times 0.11111111.
TEST(Refine_Pixel, Nine_Samples_Weighted_Just_Under_A_Ninth) {
    Prepared_Run prepared;
    prepared.Prepare("+w4 +h4", "FOG COLOUR RED 1 GREEN 1 BLUE 1 1000 END_FOG\n");
    Colour colour{0.5, 0.5, 0.5, 0.5};
    prepared.Run.Renderer->Refine_Pixel(colour, 1, 2);
    double expected = 0;
    for (int i = 0; i < 9; ++i) expected += 0.11111111;
    EXPECT_DOUBLE_EQ(colour.red, expected);
    EXPECT_DOUBLE_EQ(colour.green, expected);
    EXPECT_DOUBLE_EQ(colour.blue, expected);
    EXPECT_LT(colour.red, 1.0);
    EXPECT_EQ(prepared.Run.Context->Stats.Pixels_Supersampled, 1u);
    EXPECT_EQ(prepared.Run.Context->Stats.Rays, 9u);
}

// Where the nine samples go. In a 4 x 4 picture the rays of line 1 look level (sy = (1 - y) / 4)
// and those of column 2 straight ahead (sx = (x - 2) / 4). A floor below the camera is met by a
// sample of line 1 exactly when it lies below the line's centre, y + j + dy > 1; a wall to the
// right by a sample of column 2 when x + j + dx > 2. Of the three offsets -d, 0, +d (d = 0.3333333)
// and a jitter |j| < 1/6, +d always meets the surface, -d never, and 0 when j > 0; each of the
// three rows (or columns) has three samples. At quality 0 a sample that meets the surface shows
// its flat red 1 and one that misses is black, so the pixel's red is 0.11111111 per sample met.
TEST(Refine_Pixel, Samples_Shifted_By_The_Jitter_And_A_Third) {
    struct Case {
        const char* Name;
        const char* Scene;
        bool Along_Y;  // the pixels (x, 1), else (2, y)
    };
    const Case cases[] = {
        {"floor",
         "VIEW_POINT LOCATION <0 1 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n"
         "OBJECT PLANE <0 1 0> 0 END_PLANE COLOUR RED 1 END_OBJECT\n",
         true},
        {"wall",
         "VIEW_POINT LOCATION <-1 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> "
         "END_VIEW_POINT\n"
         "OBJECT PLANE <1 0 0> 0 END_PLANE COLOUR RED 1 END_OBJECT\n",
         false},
    };
    for (const auto& c : cases) {
        Prepared_Run prepared;
        prepared.Prepare("+w4 +h4 +q0", c.Scene);
        int positive = 0, negative = 0;
        for (int i = 0; i < 4; ++i) {
            const int x = c.Along_Y ? i : 2;
            const int y = c.Along_Y ? 1 : i;
            const double jitter = Jitter(x, y);
            ASSERT_GT(std::abs(jitter), 1e-3) << c.Name;  // clear of the centre line
            const int met = jitter > 0 ? 6 : 3;
            (jitter > 0 ? positive : negative) += 1;
            double expected = 0;
            for (int s = 0; s < met; ++s) expected += 0.11111111;
            Colour colour;
            prepared.Run.Renderer->Refine_Pixel(colour, x, y);
            EXPECT_DOUBLE_EQ(colour.red, expected) << c.Name << " " << x << "," << y;
            EXPECT_EQ(colour.green, 0) << c.Name;
        }
        // Both signs of the jitter occur, or the middle samples would prove nothing.
        EXPECT_GT(positive, 0) << c.Name;
        EXPECT_GT(negative, 0) << c.Name;
    }
}

TEST(Render_Frame, Every_Line_Written_Once_In_Order_And_Shown) {
    Prepared_Run prepared;
    prepared.Prepare("+w8 +h6 +f +d");
    ASSERT_TRUE(Render_Frame(prepared.Run));
    const auto& written = prepared.Output.Written;
    ASSERT_EQ(written.size(), 6u);
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(written[y].Number, y);
        for (int x = 0; x < 8; ++x) {
            const Memory_Display::Pixel* pixel = prepared.Screen.At(x, y);
            ASSERT_NE(pixel, nullptr);
            EXPECT_EQ(pixel->Plots, 1);
            EXPECT_TRUE(Same_Bytes(Shown(prepared.Screen, x, y),
                                   Colour_To_Screen(written[y].Colours[x], '0')));
        }
    }
    EXPECT_EQ(prepared.Screen.Plot_Count, 48);
    EXPECT_EQ(prepared.Run.Context->Stats.Pixels, 48u);
    EXPECT_EQ(prepared.Run.Context->Stats.Rays, 48u);
    // The picture is not flat, or the antialiasing tests below would prove nothing.
    EXPECT_FALSE(Same_Bytes(Colour_To_Screen(written[0].Colours[0], '0'),
                            Colour_To_Screen(written[3].Colours[4], '0')));
}

TEST(Render_Frame, Starts_And_Ends_Where_The_Options_Say) {
    Prepared_Run prepared;
    prepared.Prepare("+w8 +h6 +f +s2 +e5");
    ASSERT_TRUE(Render_Frame(prepared.Run));
    const auto& written = prepared.Output.Written;
    ASSERT_EQ(written.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(written[i].Number, 2 + i);
    EXPECT_EQ(prepared.Run.Context->Stats.Pixels, 24u);
}

// With antialiasing a reference line above the range is traced and counted, but never shown
// or written; neighbours refined because of a pixel keep their first colour on the screen and
// reach the file refined.
TEST(Render_Frame, Antialiasing) {
    Prepared_Run plain;
    plain.Prepare("+w8 +h6 +f");
    ASSERT_TRUE(Render_Frame(plain.Run));

    Prepared_Run refined;
    refined.Prepare("+w8 +h6 +f +d +a0.3");
    ASSERT_TRUE(Render_Frame(refined.Run));
    const auto& written = refined.Output.Written;
    ASSERT_EQ(written.size(), 6u);
    const Statistics& stats = refined.Run.Context->Stats;
    EXPECT_EQ(stats.Pixels, 7u * 8u);
    EXPECT_GT(stats.Pixels_Supersampled, 0u);
    EXPECT_EQ(stats.Rays, stats.Pixels + 9 * stats.Pixels_Supersampled);
    EXPECT_EQ(refined.Screen.Plot_Count, 48);
    EXPECT_EQ(refined.Screen.Outside_Plot_Count, 0);

    int shown_unrefined = 0, refined_in_file = 0;
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(written[y].Number, y);
        for (int x = 0; x < 8; ++x) {
            Screen_Bytes shown = Shown(refined.Screen, x, y);
            Screen_Bytes in_file = Colour_To_Screen(written[y].Colours[x], '0');
            Screen_Bytes single = Colour_To_Screen(plain.Output.Written[y].Colours[x], '0');
            EXPECT_EQ(refined.Screen.At(x, y)->Plots, 1);
            // The screen shows either what went to the file or the single-sample colour.
            EXPECT_TRUE(Same_Bytes(shown, in_file) || Same_Bytes(shown, single)) << x << "," << y;
            if (!Same_Bytes(shown, in_file)) ++shown_unrefined;
            if (!Same_Bytes(in_file, single)) ++refined_in_file;
        }
    }
    EXPECT_GT(shown_unrefined, 0);
    EXPECT_GT(refined_in_file, 0);
}

// A threshold no colour distance reaches refines nothing, and one of 0 refines every pixel
// once: each pixel is refined on its own account, never twice.
TEST(Render_Frame, Threshold_Bounds) {
    Prepared_Run none;
    none.Prepare("+w8 +h6 +a9");
    ASSERT_TRUE(Render_Frame(none.Run));
    EXPECT_EQ(none.Run.Context->Stats.Pixels_Supersampled, 0u);

    Prepared_Run all;
    all.Prepare("+w8 +h6 +a0");
    ASSERT_TRUE(Render_Frame(all.Run));
    // Every traced pixel, the reference line's included, is refined exactly once.
    EXPECT_EQ(all.Run.Context->Stats.Pixels_Supersampled, 7u * 8u);
}

// Two flat colours, black where no ray hits and red 0.5 on a plane: the colour distance across
// their border is exactly 0.5. The plane x = 0 seen from x = -1 fills the right of the picture
// (a border between left and right neighbours), the plane y = 0 seen from y = 1 its lower part
// (a border between a pixel and the one above it).
constexpr const char* HALF_PLANE_RIGHT = R"(
VIEW_POINT LOCATION <-1 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT
OBJECT PLANE <1 0 0> 0 END_PLANE
  TEXTURE COLOUR RED 0.5 AMBIENT 1.0 DIFFUSE 0.0 END_TEXTURE
END_OBJECT
)";
constexpr const char* HALF_PLANE_BELOW = R"(
VIEW_POINT LOCATION <0 1 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT
OBJECT PLANE <0 1 0> 0 END_PLANE
  TEXTURE COLOUR RED 0.5 AMBIENT 1.0 DIFFUSE 0.0 END_TEXTURE
END_OBJECT
)";

// A pixel is refined when its distance from the left or the upper neighbour reaches the
// threshold: at exactly 0.5 the border is refined, at the next double above 0.5 nothing is.
TEST(Render_Frame, A_Distance_Equal_To_The_Threshold_Refines) {
    const struct {
        const char* Name;
        const char* Scene;
    } borders[] = {{"left neighbour", HALF_PLANE_RIGHT}, {"upper neighbour", HALF_PLANE_BELOW}};
    for (const auto& border : borders) {
        SCOPED_TRACE(border.Name);
        // Unrefined, the picture holds the two colours only, and both of them.
        Prepared_Run plain;
        plain.Prepare("+w8 +h6 +f", border.Scene);
        ASSERT_TRUE(Render_Frame(plain.Run));
        int black = 0, red = 0;
        for (const auto& line : plain.Output.Written) {
            for (const Colour& c : line.Colours) {
                ASSERT_EQ(c.green, 0);
                ASSERT_EQ(c.blue, 0);
                ASSERT_TRUE(c.red == 0 || c.red == 0.5) << c.red;
                (c.red == 0 ? black : red) += 1;
            }
        }
        ASSERT_GT(black, 0);
        ASSERT_GT(red, 0);

        Prepared_Run at;
        at.Prepare("+w8 +h6 +f +a0.5", border.Scene);
        ASSERT_EQ(at.Run.Options.Antialias_Threshold, 0.5);
        ASSERT_TRUE(Render_Frame(at.Run));
        EXPECT_GT(at.Run.Context->Stats.Pixels_Supersampled, 0u);

        Prepared_Run above;
        above.Prepare("+w8 +h6 +f +a0.5000000000000001", border.Scene);
        ASSERT_GT(above.Run.Options.Antialias_Threshold, 0.5);
        ASSERT_TRUE(Render_Frame(above.Run));
        EXPECT_EQ(above.Run.Context->Stats.Pixels_Supersampled, 0u);
    }
}

TEST(Render_Frame, A_Key_Stops_The_Trace_With_Two_Lines_Unwritten) {
    Prepared_Run prepared;
    prepared.Prepare("+w8 +h6 +f +x");
    prepared.Keys.Key_At = 4;  // the keyboard is asked once a line: at the start of line 3
    EXPECT_FALSE(Render_Frame(prepared.Run));
    EXPECT_TRUE(prepared.Run.Stop_Requested);
    EXPECT_EQ(prepared.Keys.Polls, 4);
    EXPECT_EQ(prepared.Keys.Keys_Read, 1);
    EXPECT_EQ(prepared.Run.Context->Stats.Pixels, 3u * 8u);
    // Line 2 was traced but is not in the file (a line is written once the next one is traced), and
    // line 3 was never begun.
    const auto& written = prepared.Output.Written;
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].Number, 0);
    EXPECT_EQ(written[1].Number, 1);
}

// A key waiting when the trace starts stops it before the first line: nothing is traced.
TEST(Render_Frame, A_Key_Before_The_First_Line_Stops_Before_Any_Pixel) {
    for (const char* words : {"+w8 +h6 +f +x", "+w8 +h6 +f +x +a0.3"}) {
        SCOPED_TRACE(words);
        Prepared_Run prepared;
        prepared.Prepare(words);
        prepared.Keys.Key_At = 1;
        EXPECT_FALSE(Render_Frame(prepared.Run));
        EXPECT_EQ(prepared.Keys.Polls, 1);
        EXPECT_EQ(prepared.Run.Context->Stats.Pixels, 0u);
        EXPECT_TRUE(prepared.Output.Written.empty());
    }
}

// The test-only hold asks for a line and a file; anything else asks for no hold, so a stray
// value never stops a render.
TEST(Test_Hold, Only_A_Line_And_A_File_Ask_For_A_Hold) {
    const struct {
        const char* Value;  // nullptr: not set
        int Line;
        const char* Path;
    } cases[] = {
        {"7:/tmp/held", 7, "/tmp/held"},
        {"0:held", 0, "held"},
        {nullptr, -1, ""},
        {"", -1, ""},
        {"7", -1, ""},
        {"7:", -1, ""},
        {":held", -1, ""},
        {"x:held", -1, ""},
        {"-1:held", -1, ""},
        {"7/held", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(not set)");
        if (c.Value != nullptr) {
            setenv("HALVO_TEST_HOLD", c.Value, 1);
        } else {
            unsetenv("HALVO_TEST_HOLD");
        }
        const Test_Hold hold = Read_Test_Hold();
        EXPECT_EQ(hold.Line, c.Line);
        EXPECT_EQ(hold.Path, c.Path);
    }
    unsetenv("HALVO_TEST_HOLD");
}

TEST(Render_Frame, Keys_Are_Not_Looked_At_Without_Option_X) {
    Prepared_Run prepared;
    prepared.Prepare("+w8 +h6");
    prepared.Keys.Key_At = 1;
    EXPECT_TRUE(Render_Frame(prepared.Run));
    EXPECT_EQ(prepared.Keys.Polls, 0);
}

TEST(Render_Frame, A_Failed_Write_Ends_The_Run) {
    Prepared_Run prepared;
    prepared.Prepare("+w8 +h6 +f");
    prepared.Output.Fail_Writes = true;
    Expect_Fatal([&] { Render_Frame(prepared.Run); }, "Error writing output file\n",
                 test_support::SHUTS_DOWN);
    // It stopped at the first write: line 0, once line 1 was finished.
    EXPECT_EQ(prepared.Run.Context->Stats.Pixels, 16u);
}

// An empty range (an already complete picture resumed, say) adds no line to the file.
TEST(Render_Frame, An_Empty_Range_Writes_Nothing) {
    for (const char* words : {"+w8 +h6 +f +s6", "+w8 +h6 +f +s6 +a", "+w8 +h6 +f +s4 +e2"}) {
        Prepared_Run prepared;
        prepared.Prepare(words);
        EXPECT_TRUE(Render_Frame(prepared.Run));
        EXPECT_TRUE(prepared.Output.Written.empty()) << words;
    }
}

Line Flat_Line(int width, double red) {
    return Line(width, Colour{red, 0, 0, 0});
}

// With option c the preparation reads the file back before the first ray.
TEST(Resume_From_Output, Starts_After_The_Last_Line_Read_And_Shows_It) {
    Prepared_Run prepared;
    prepared.Output.Lines_To_Read = {Flat_Line(8, 1.0), Flat_Line(8, 0.5)};
    prepared.Output.Read_Numbers = {0, 1};
    prepared.Prepare("+w8 +h6 +fd +c +d");
    EXPECT_EQ(prepared.Prepare_Err.find("Error reading"), std::string::npos);
    EXPECT_EQ(prepared.Prepare_Err.substr(prepared.Prepare_Err.size() - 10), "Parsing...");
    EXPECT_EQ(prepared.Run.Options.Start_Line, 2);
    EXPECT_EQ(prepared.Output.Opens, (std::vector<int16_t>{OPEN_READ, OPEN_APPEND}));
    EXPECT_EQ(prepared.Output.Closes, 1);
    EXPECT_EQ(Shown(prepared.Screen, 3, 0).Red, 255);
    EXPECT_EQ(Shown(prepared.Screen, 3, 1).Red, 127);
    EXPECT_EQ(prepared.Screen.Plot_Count, 16);

    ASSERT_TRUE(Render_Frame(prepared.Run));
    const auto& written = prepared.Output.Written;
    ASSERT_EQ(written.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(written[i].Number, 2 + i);
}

TEST(Resume_From_Output, Uses_The_Line_Numbers_Read) {
    Prepared_Run prepared;
    prepared.Output.Lines_To_Read = {Flat_Line(8, 0), Flat_Line(8, 0)};
    prepared.Output.Read_Numbers = {4, 5};
    prepared.Prepare("+w8 +h10 +fd +c");
    EXPECT_EQ(prepared.Run.Options.Start_Line, 6);
}

// A line cut short is reported; the file is then opened for appending like a clean end.
TEST(Resume_From_Output, A_Line_Cut_Short) {
    Prepared_Run prepared;
    prepared.Output.Lines_To_Read = {Flat_Line(8, 0)};
    prepared.Output.Read_Numbers = {0};
    prepared.Output.Read_End = -1;
    prepared.Prepare("+w8 +h6 +fd +c");
    const std::string tail = "Parsing...Error reading aborted data file\n";
    ASSERT_GE(prepared.Prepare_Err.size(), tail.size());
    EXPECT_EQ(prepared.Prepare_Err.substr(prepared.Prepare_Err.size() - tail.size()), tail);
    EXPECT_EQ(prepared.Run.Options.Start_Line, 1);
    EXPECT_EQ(prepared.Output.Opens, (std::vector<int16_t>{OPEN_READ, OPEN_APPEND}));
}

// With no whole line in the file the trace starts where the options say.
TEST(Resume_From_Output, No_Whole_Line) {
    for (int end : {0, -1}) {
        Prepared_Run prepared;
        prepared.Output.Read_End = end;
        prepared.Prepare("+w8 +h6 +fd +c +s3");
        EXPECT_EQ(prepared.Run.Options.Start_Line, 3);
        EXPECT_EQ(prepared.Output.Opens, (std::vector<int16_t>{OPEN_READ, OPEN_APPEND}));
    }
}

TEST(Resume_From_Output, Re_Opening_Fails) {
    Prepared_Run prepared;
    prepared.Output.Failing_Open = 2;  // the read-back opens, the re-opening for appending fails
    // Whether the outputs are shut down first is left open: the lines read back may be on show.
    Expect_Fatal([&] { prepared.Prepare("+w8 +h6 +fd +c"); }, "Error opening output file\n",
                 {Message_Stream::Error, 1, std::nullopt});
    EXPECT_EQ(prepared.Output.Opens, (std::vector<int16_t>{OPEN_READ, OPEN_APPEND}));
}

TEST(Shut_Down_Outputs, Closes_Screen_And_File_Once) {
    Prepared_Run prepared;
    prepared.Prepare("+w4 +h4 +d +f");
    EXPECT_TRUE(Shut_Down_Outputs(prepared.Run));
    EXPECT_EQ(prepared.Screen.Close_Count, 1);
    EXPECT_EQ(prepared.Output.Closes, 1);
    Shut_Down_Outputs(prepared.Run);
    EXPECT_EQ(prepared.Screen.Close_Count, 1);

    Prepared_Run failing;
    failing.Prepare("+w4 +h4 +f");
    failing.Output.Fail_Close = true;
    EXPECT_FALSE(Shut_Down_Outputs(failing.Run));
    EXPECT_EQ(failing.Screen.Close_Count, 0);
}

TEST(Prompt_Exit, Bells_Then_One_Key) {
    struct Case {
        const char* Words;
        bool Terminal;
        std::vector<int> Codes;
        const char* Out;
        int Keys_Read;
    };
    const Case cases[] = {
        {"+p", true, {'a'}, "\a\a", 1},
        {"+p", true, {0, 59}, "\a\a", 2},  // an extended key sends 0 and a second code
        {"+p", false, {}, "\a\a", 0},      // no terminal: nothing to wait for
        {"-p", true, {'a'}, "", 0},
    };
    for (const auto& c : cases) {
        Prepared_Run prepared;
        prepared.Prepare(c.Words);
        prepared.Keys.Has_Terminal = c.Terminal;
        prepared.Keys.Codes = c.Codes;
        testing::internal::CaptureStdout();
        Prompt_Exit(prepared.Run);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Out);
        EXPECT_EQ(prepared.Keys.Keys_Read, c.Keys_Read);
    }
}

TEST(Report_Statistics, Exact_Text) {
    Memory_Display screen;
    driver_test::Scripted_Keyboard keys;
    Run_State run(screen, keys);
    Give_Context(run);
    run.Options.Input_File_Name = "ball.dat";
    Statistics& stats = run.Context->Stats;
    stats.Rays = 1234567;
    stats.Pixels = 64000;
    stats.Pixels_Supersampled = 12;
    stats.Sphere_Tests = 100;
    stats.Sphere_Succeeded = 40;
    stats.Quadric_Tests = 5;  // succeeded 0 is still printed
    stats.Clip_Tests = 7;
    stats.Clip_Succeeded = 3;
    stats.Noise_Calls = 0x80000000u;  // reported as a signed 32-bit number
    stats.Shadow_Ray_Tests = 9;
    stats.Refracted_Rays = 2;
    run.Elapsed_Seconds = 3725;  // 1 hour, 2 minutes, 5 seconds

    testing::internal::CaptureStdout();
    Report_Statistics(run);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ball.dat Statistics\n"
              "--------------------------------------\n"
              "# Rays:     1234567    # Pixels:       64000  # Pixels supersampled:         12\n"
              " Intersection Tests:\n"
              "   Type       Tests    Succeeded\n"
              "   ----    ----------  ----------\n"
              "  Sphere          100          40\n"
              "  Quadric           5           0\n"
              "  Clips             7           3\n"
              "  Calls to Noise:   -2147483648\n"
              "  Shadow Ray Tests:          9     Blocking Objects Found:           0\n"
              "  Refracted Rays:            2\n"
              "  Time For Trace:    1 hours  2 minutes 5.00 seconds\n");

    run.Context->Stats = Statistics{};
    run.Elapsed_Seconds = 0;
    testing::internal::CaptureStdout();
    Report_Statistics(run);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ball.dat Statistics\n"
              "--------------------------------------\n"
              "# Rays:           0    # Pixels:           0  # Pixels supersampled:          0\n"
              " Intersection Tests:\n"
              "   Type       Tests    Succeeded\n"
              "   ----    ----------  ----------\n");
}

TEST(Report_Statistics, Every_Row_In_Its_Place) {
    Memory_Display screen;
    driver_test::Scripted_Keyboard keys;
    Run_State run(screen, keys);
    Give_Context(run);
    run.Options.Input_File_Name = "all.dat";
    Statistics& s = run.Context->Stats;
    uint32_t n = 1;
    for (uint32_t* counter : {&s.Rays,
                              &s.Pixels,
                              &s.Pixels_Supersampled,
                              &s.Sphere_Tests,
                              &s.Sphere_Succeeded,
                              &s.Plane_Tests,
                              &s.Plane_Succeeded,
                              &s.Triangle_Tests,
                              &s.Triangle_Succeeded,
                              &s.Quadric_Tests,
                              &s.Quadric_Succeeded,
                              &s.Poly_Tests,
                              &s.Poly_Succeeded,
                              &s.Bicubic_Tests,
                              &s.Bicubic_Succeeded,
                              &s.Height_Field_Tests,
                              &s.Height_Field_Succeeded,
                              &s.Bounds_Tests,
                              &s.Bounds_Succeeded,
                              &s.Clip_Tests,
                              &s.Clip_Succeeded,
                              &s.Noise_Calls,
                              &s.DNoise_Calls,
                              &s.Shadow_Ray_Tests,
                              &s.Shadow_Blockers,
                              &s.Reflected_Rays,
                              &s.Refracted_Rays,
                              &s.Transmitted_Rays}) {
        *counter = n++;
    }
    run.Elapsed_Seconds = 59;
    testing::internal::CaptureStdout();
    Report_Statistics(run);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "all.dat Statistics\n"
              "--------------------------------------\n"
              "# Rays:           1    # Pixels:           2  # Pixels supersampled:          3\n"
              " Intersection Tests:\n"
              "   Type       Tests    Succeeded\n"
              "   ----    ----------  ----------\n"
              "  Sphere            4           5\n"
              "  Plane             6           7\n"
              "  Triangle          8           9\n"
              "  Quadric          10          11\n"
              "  Poly             12          13\n"
              "  Bicubic          14          15\n"
              "  Hght_Fld         16          17\n"
              "  Bounds           18          19\n"
              "  Clips            20          21\n"
              "  Calls to Noise:           22\n"
              "  Calls to DNoise:          23\n"
              "  Shadow Ray Tests:         24     Blocking Objects Found:          25\n"
              "  Reflected Rays:           26\n"
              "  Refracted Rays:           27\n"
              "  Transmitted Rays:         28\n"
              "  Time For Trace:    0 hours  0 minutes 59.00 seconds\n");
}

}  // namespace
