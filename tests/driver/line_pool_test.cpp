// The one pool of tracing threads: whatever its source of lines (one range, or ranges given one
// at a time with gaps between them, as the bands of a process under mpirun) and however many
// threads it has, the taker gets the source's lines in the source's order, each with the very
// colours a context of its own gives tracing that line alone, and the pool's counters are those
// of tracing those lines alone. A pixel whose trace fails ends its line with that error. A
// taker that must look after other things gets nothing while no line is traced, and a pool
// stopped while its threads wait for lines, or for the taker, ends. Refining ahead, each
// refinement a line brings is the one traced alone, with its own counters, kept apart from the
// pool's.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/statistics.h"
#include "driver/line_pool.h"
#include "driver/line_renderer.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

constexpr int WIDTH = 20;
constexpr int HEIGHT = 12;

// A lit ball with a patterned texture over a reflecting floor: every line differs.
const char* const BALL_SCENE =
    "VIEW_POINT LOCATION < 0 1 -6 > DIRECTION < 0 0 1 > END_VIEW_POINT\n"
    "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 6 -8 > "
    "LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
    "OBJECT SPHERE < 0 1 0 > 1.4 END_SPHERE TEXTURE CHECKER COLOUR RED 1 COLOUR BLUE 1 "
    "SCALE < 0.4 0.4 0.4 > END_TEXTURE END_OBJECT\n"
    "OBJECT PLANE < 0 1 0 > -0.5 END_PLANE TEXTURE COLOUR GREEN 0.7 REFLECTION 0.4 END_TEXTURE "
    "END_OBJECT\n";

// A small ball inside 33 nested composites, bounded by a sphere: a ray that meets the bound takes
// a queue for each composite, and the pool of 32 runs out.
std::string Nested_Scene() {
    std::string nested = "OBJECT SPHERE < 0 0 0 > 0.5 END_SPHERE END_OBJECT ";
    for (int level = 0; level < 33; ++level) nested = "COMPOSITE " + nested + "END_COMPOSITE ";
    return "VIEW_POINT LOCATION < 0 0 -10 > END_VIEW_POINT\n"
           "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -40 > LIGHT_SOURCE "
           "COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\nCOMPOSITE " +
           nested + "BOUNDED_BY SPHERE < 0 0 0 > 1 END_SPHERE END_BOUND END_COMPOSITE\n";
}

struct Scene {
    Frame frame;
    explicit Scene(const std::string& text) {
        const Scene_Settings settings;
        frame.Screen_Width = WIDTH;
        frame.Screen_Height = HEIGHT;
        Tokenizer tokenizer(settings);
        tokenizer.Open_Scene_Text("scene.dat", text);
        Parse_Scene(tokenizer, frame, settings);
        tokenizer.Close_Scene();
        Fill_Primary_Caches(frame);
    }
};

// Line y traced pixel by pixel in a context of its own, as the render loop traces a pixel, up to
// a pixel whose trace fails (its number and error kept); what the trace counted is added to
// stats.
struct Alone_Line {
    std::vector<Colour> Colours;
    int Failed_Pixel = -1;
    std::string Failure;
};

Alone_Line Trace_Alone(const Frame& frame, int y, Statistics& stats) {
    Render_Context context(frame, Noise_Setup(), Render_Settings{});
    Initialise_Queues(context.Queues);
    Ray camera;
    camera.Origin = frame.View_Point.Location;
    context.Primary_Ray = &camera;
    Alone_Line line;
    for (int x = 0; x < WIDTH; ++x) {
        Make_Primary_Ray(camera, WIDTH, HEIGHT, x, y, context);
        context.Trace_Level = 0;
        Colour colour;
        try {
            Trace(camera, colour, context);
        } catch (const Fatal_Error& error) {
            line.Failed_Pixel = x;
            line.Failure = error.Text;
            break;
        }
        Clip_Colour(colour, colour);
        line.Colours.push_back(colour);
    }
    Merge_Statistics(stats, context.Stats);
    return line;
}

bool Same_Bits(const Colour* a, const Colour* b, size_t count) {
    return std::memcmp(a, b, count * sizeof(Colour)) == 0;
}

bool Same_Counts(const Statistics& a, const Statistics& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Pool_Case {
    const char* Name;
    int Threads;
    std::vector<std::array<int, 2>> Ranges;  // first and end line of each
    bool As_One_Range;    // the single range through One_Range, else through Given_Ranges
    bool Given_As_Taken;  // each range given only once the lines before it are taken
};

const Pool_Case POOL_CASES[] = {
    {"one range on one thread", 1, {{-1, HEIGHT}}, true, false},
    {"one range on three threads", 3, {{-1, HEIGHT}}, true, false},
    {"two lines on seven threads", 7, {{4, 6}}, true, false},
    {"ranges with gaps, given at once", 2, {{0, 3}, {5, 6}, {8, HEIGHT}}, false, false},
    {"ranges given as the lines are taken", 3, {{0, 2}, {2, 3}, {6, HEIGHT}}, false, true},
    {"ranges on one thread given as taken", 1, {{-1, 1}, {3, 9}}, false, true},
    {"ranges on more threads than lines", 9, {{2, 3}, {7, 9}}, false, true},
};

TEST(Line_Pool_Threads, GivesTheSourcesLinesInOrderAsTracedAlone) {
    const Scene scene(BALL_SCENE);
    for (const Pool_Case& c : POOL_CASES) {
        SCOPED_TRACE(c.Name);
        std::vector<int> expected_lines;
        for (const auto& range : c.Ranges)
            for (int y = range[0]; y < range[1]; ++y) expected_lines.push_back(y);
        std::unique_ptr<Range_Source> source;
        Given_Ranges* given = nullptr;
        if (c.As_One_Range) {
            source = std::make_unique<One_Range>(c.Ranges[0][0], c.Ranges[0][1]);
        } else {
            auto ranges = std::make_unique<Given_Ranges>();
            given = ranges.get();
            if (!c.Given_As_Taken)
                for (const auto& range : c.Ranges) given->Add(range[0], range[1]);
            source = std::move(ranges);
        }
        Line_Pool pool(c.Threads);
        pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, *source, HEIGHT + 1, nullptr);
        Statistics alone_counts;
        size_t taken = 0;
        for (const auto& range : c.Ranges) {
            if (c.Given_As_Taken) given->Add(range[0], range[1]);
            for (int y = range[0]; y < range[1]; ++y, ++taken) {
                Traced_Line& line = pool.Take(static_cast<int>(expected_lines.size() - taken - 1));
                ASSERT_EQ(line.Line, y);
                const Alone_Line alone = Trace_Alone(scene.frame, y, alone_counts);
                EXPECT_EQ(line.Error_Pixel, -1) << y;
                ASSERT_GE(line.Colours.size(), static_cast<size_t>(WIDTH));
                EXPECT_TRUE(Same_Bits(line.Colours.data(), alone.Colours.data(), WIDTH)) << y;
                EXPECT_EQ(line.Output_Text, "");
                EXPECT_EQ(line.Error_Text, "");
                pool.Release();
            }
        }
        Statistics counts;
        pool.Finish(counts);
        EXPECT_GT(counts.Rays, 0u);
        EXPECT_TRUE(Same_Counts(counts, alone_counts));
    }
}

// Pixel (x, y) refined in a context of its own, as the render loop refines it; what its trace
// counted is its counters.
struct Alone_Refinement {
    Colour Refined;
    Statistics Counted;
};

Alone_Refinement Refine_Alone(const Frame& frame, int x, int y) {
    Render_Context context(frame, Noise_Setup(), Render_Settings{});
    Initialise_Queues(context.Queues);
    Ray camera;
    camera.Origin = frame.View_Point.Location;
    context.Primary_Ray = &camera;
    Alone_Refinement alone;
    Refine_Pixel(context, camera, WIDTH, HEIGHT, x, y, alone.Refined);
    alone.Counted = context.Stats;
    return alone;
}

// Whether pixel x of the line differs by the threshold from a neighbour as traced (the line
// above and below, when given).
bool Differs(const Traced_Line& line, const Traced_Line* above, const Traced_Line* below, int x,
             double threshold) {
    const Colour* c = line.Colours.data();
    return (x > 0 && Colour_Distance(c[x], c[x - 1]) >= threshold) ||
           (x + 1 < WIDTH && Colour_Distance(c[x], c[x + 1]) >= threshold) ||
           (above != nullptr && Colour_Distance(c[x], above->Colours[x]) >= threshold) ||
           (below != nullptr && Colour_Distance(c[x], below->Colours[x]) >= threshold);
}

// Refining ahead on any number of threads: every pixel that differs from a neighbour as traced
// comes refined with the line, each refinement with the colour and the counters of the pixel
// refined alone, and the pool's own counters are those of the primary rays alone (what the
// refinements counted is theirs, for the taker to add when it takes them). The line above a
// taken line stays as it was until the line is released.
TEST(Line_Pool_Threads, RefinesAheadAsEachPixelIsRefinedAlone) {
    const Scene scene(BALL_SCENE);
    Render_Settings settings;
    settings.Antialias_Threshold = 0.3;
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        One_Range lines(-1, HEIGHT);
        Line_Pool pool(threads);
        pool.Begin(scene.frame, Noise_Setup(), settings, lines, HEIGHT + 1, nullptr, 0, true);
        Statistics alone_counts;
        std::vector<std::vector<Colour>> primaries;
        const Traced_Line* above = nullptr;
        std::vector<Colour> above_colours;
        int refined = 0;
        for (int y = -1; y < HEIGHT; ++y) {
            Traced_Line& line = pool.Take(HEIGHT - 1 - y);
            ASSERT_EQ(line.Line, y);
            ASSERT_NE(line.Refined, nullptr);
            Trace_Alone(scene.frame, y, alone_counts);
            if (above != nullptr) {
                EXPECT_EQ(above->Line, y - 1) << "the line above was given up";
                EXPECT_TRUE(Same_Bits(above->Colours.data(), above_colours.data(), WIDTH));
            }
            // The line below is traced by now: the refinements needed it.
            for (int x = 0; x < WIDTH; ++x) {
                const int32_t index = line.Refined->Index[x].load();
                if (index < 0) {
                    // What differs as traced from the left, right or above neighbour is never
                    // missing (the line below is checked from its own side).
                    EXPECT_FALSE(Differs(line, above, nullptr, x, settings.Antialias_Threshold))
                        << x << ", " << y;
                    continue;
                }
                ++refined;
                const Alone_Refinement alone = Refine_Alone(scene.frame, x, y);
                EXPECT_TRUE(Same_Bits(&line.Refined->Colours[x], &alone.Refined, 1))
                    << x << ", " << y;
                EXPECT_TRUE(Same_Counts(line.Refined->Records[index].Counted, alone.Counted))
                    << x << ", " << y;
                EXPECT_EQ(alone.Counted.Pixels_Supersampled, 1u);
            }
            above = &line;
            above_colours.assign(line.Colours.begin(), line.Colours.begin() + WIDTH);
            pool.Release();
        }
        EXPECT_GT(refined, WIDTH) << "the scene has edges";
        Statistics counts;
        pool.Finish(counts);
        EXPECT_TRUE(Same_Counts(counts, alone_counts));
    }
}

// With no line given yet, a taker that cannot wait long gets nothing; once a range is given, its
// line comes. The threads waiting for more lines when the pool is stopped end with it.
TEST(Line_Pool_Threads, ATakerThatCannotWaitGetsNothingUntilALineIsTraced) {
    const Scene scene(BALL_SCENE);
    Given_Ranges ranges;
    Line_Pool pool(2);
    pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, ranges, HEIGHT, nullptr);
    EXPECT_EQ(pool.Take_Within(2000000), nullptr);
    EXPECT_EQ(pool.Take_Within(0), nullptr);
    ranges.Add(5, 6);
    Traced_Line* line = nullptr;
    while (line == nullptr) line = pool.Take_Within(1000000);
    EXPECT_EQ(line->Line, 5);
    pool.Release();
    EXPECT_EQ(pool.Take_Within(1000000), nullptr);
    Statistics counts, alone_counts;
    Trace_Alone(scene.frame, 5, alone_counts);
    pool.Finish(counts);
    EXPECT_TRUE(Same_Counts(counts, alone_counts));
}

// A render stopped part way (a key, an error): threads waiting for the taker to free a slot, for
// the start, or for lines, all end.
TEST(Line_Pool_Threads, StopsWhereverItsThreadsWait) {
    const Scene scene(BALL_SCENE);
    {
        One_Range lines(-1, HEIGHT);
        Line_Pool pool(3);
        pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, lines, 4, nullptr);
        EXPECT_EQ(pool.Take(HEIGHT).Line, -1);
        pool.Release();
        EXPECT_EQ(pool.Take(HEIGHT - 1).Line, 0);
        Statistics counts;
        pool.Finish(counts);
    }
    // Refining ahead, with lines held for the taker and refinements waiting for their lines.
    for (int threads : {1, 3, 6}) {
        One_Range lines(-1, HEIGHT);
        Line_Pool pool(threads);
        pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, lines, 4, nullptr, 0, true);
        EXPECT_EQ(pool.Take(HEIGHT).Line, -1);
        pool.Release();
        EXPECT_EQ(pool.Take(HEIGHT - 1).Line, 0);
        Statistics counts;
        pool.Finish(counts);
    }
    {
        Line_Pool never_begun(4);
        Statistics counts;
        never_begun.Finish(counts);
        EXPECT_TRUE(Same_Counts(counts, Statistics{}));
    }
    {
        Given_Ranges ranges;
        Line_Pool pool(4);
        pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, ranges, HEIGHT, nullptr);
        // Destroyed without a Finish of its own.
    }
}

// The first pixel whose trace fails ends its line: the pixels before it are the ones traced
// alone, and the line carries the pixel and the error, which reaches the taker as it was raised.
TEST(Line_Pool_Threads, APixelWhoseTraceFailsEndsItsLineWithTheError) {
    const Scene scene(Nested_Scene());
    Statistics ignored;
    int failing_line = -1;
    Alone_Line alone;
    for (int y = 0; y < HEIGHT && failing_line < 0; ++y) {
        alone = Trace_Alone(scene.frame, y, ignored);
        if (alone.Failed_Pixel >= 0) failing_line = y;
    }
    ASSERT_GE(failing_line, 0) << "the scene fails nowhere";
    ASSERT_EQ(alone.Failure, "\nOut of prioqs");
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        Given_Ranges ranges;
        ranges.Add(failing_line, failing_line + 1);
        Line_Pool pool(threads);
        pool.Begin(scene.frame, Noise_Setup(), Render_Settings{}, ranges, HEIGHT, nullptr);
        Traced_Line& line = pool.Take(0);
        EXPECT_EQ(line.Line, failing_line);
        ASSERT_EQ(line.Error_Pixel, alone.Failed_Pixel);
        EXPECT_TRUE(Same_Bits(line.Colours.data(), alone.Colours.data(), alone.Colours.size()));
        ASSERT_NE(line.Error, nullptr);
        try {
            std::rethrow_exception(line.Error);
        } catch (const Fatal_Error& error) {
            EXPECT_EQ(error.Text, alone.Failure);
        } catch (...) {
            ADD_FAILURE() << "another kind of error";
        }
        pool.Release();
        Statistics counts;
        pool.Finish(counts);
    }
}

}  // namespace
