// Primary rays through the picture plane, Trace (background, recursion limit, nearest entry),
// the products the quadric reads, the containing stack with its three fatal messages, and a
// plane's crossing depth.

#include "trace/ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/expect_fatal.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;
using test_support::Expect_Fatal;
using test_support::SHUTS_DOWN;

// One row of the table. Width and Height go to Make_Primary_Ray as arguments, while Frame_Height
// is stored in the frame, so a row can make the two disagree: FrameHeight passes 100 lines with a
// Screen_Height of 200.
struct Primary_Case {
    const char* Name;
    int Width, Height;
    int16_t Frame_Height;  // the frame's Screen_Height, which the line count uses
    double X, Y;
    // Kept unnormalised so a row can be checked on paper; the test normalises it before comparing.
    Vector Before_Normalising;  // Direction + sy Up + sx Right, worked out by hand
};

class Primary_Ray : public ::testing::TestWithParam<Primary_Case> {};

// Default camera: Direction (0, 0, 1), Up (0, 1, 0), Right (1, 0, 0), so the unnormalised
// direction is (sx, sy, 1) with sx = (x - width / 2) / width and
// sy = ((Screen_Height - 1) - y - height / 2) / height.
TEST_P(Primary_Ray, AimsThroughTheSample) {
    const Primary_Case& c = GetParam();
    Render render;
    Reset_Viewpoint(render.frame.View_Point);
    render.frame.Screen_Height = c.Frame_Height;
    Ray ray;
    ray.Origin = {1, 2, 3};
    // A ray is reused from pixel to pixel, so it starts here with a stack that isn't empty. The
    // check for -1 below then shows that Make_Primary_Ray empties it; a fresh ray already holds -1
    // and would prove nothing.
    ray.Containing_Index = 4;
    Make_Primary_Ray(ray, c.Width, c.Height, c.X, c.Y, render.context);
    Vector expected = Normalise(c.Before_Normalising);
    // The direction may differ by rounding, but the origin gets a tolerance of 0 because aiming
    // must leave it exactly as the caller set it.
    EXPECT_VECTOR_NEAR(ray.Direction, expected.x, expected.y, expected.z, 1e-15);
    EXPECT_VECTOR_NEAR(ray.Origin, 1, 2, 3, 0);
    EXPECT_EQ(ray.Containing_Index, -1);
}

// The lambda at the end turns Name into part of the test's name, so GoogleTest needs each Name to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Samples, Primary_Ray,
    ::testing::Values(
        // sx = (50 - 50) / 100 = 0, sy = (99 - 49 - 50) / 100 = 0.
        Primary_Case{"Centre", 100, 100, 100, 50, 49, {0, 0, 1}},
        // sy = (99 - 0 - 50) / 100 = 0.49: the top line looks up.
        Primary_Case{"TopLine", 100, 100, 100, 50, 0, {0, 0.49, 1}},
        // sy = (99 - 99 - 50) / 100 = -0.5.
        Primary_Case{"BottomLine", 100, 100, 100, 50, 99, {0, -0.5, 1}},
        Primary_Case{"LeftColumn", 100, 100, 100, 0, 49, {-0.5, 0, 1}},
        // Half of an odd width is 50.5, not 50: column 0 still gives exactly -0.5.
        Primary_Case{"OddWidth", 101, 100, 100, 0, 49, {-0.5, 0, 1}},
        // Sub-pixel offsets pass straight through: sx = (25.5 - 50) / 100 = -0.245.
        Primary_Case{"SubPixel", 100, 100, 100, 25.5, 49, {-0.245, 0, 1}},
        // The line is counted from the frame's height: sy = (199 - 49 - 50) / 100 = 1.
        Primary_Case{"FrameHeight", 100, 100, 200, 50, 49, {0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Primary_Ray_Camera, UsesTheFramesViewPoint) {
    Render render;
    Reset_Viewpoint(render.frame.View_Point);
    // The axes are turned, and Up and Right aren't unit length, so a direction that ignored the
    // view point or normalised its axes would miss the expected value. The 0.49 below also needs a
    // Screen_Height of 100, which this test doesn't set itself.
    render.frame.View_Point.Direction = {1, 0, 0};
    render.frame.View_Point.Up = {0, 0, 2};
    render.frame.View_Point.Right = {0, -1.5, 0};
    Ray ray;
    Make_Primary_Ray(ray, 100, 100, 0, 0, render.context);
    // sx = -0.5, sy = 0.49: (1, 0, 0) + 0.49 (0, 0, 2) - 0.5 (0, -1.5, 0) = (1, 0.75, 0.98).
    Vector expected = Normalise({1, 0.75, 0.98});
    EXPECT_VECTOR_NEAR(ray.Direction, expected.x, expected.y, expected.z, 1e-15);
}

class Trace_Test : public ::testing::Test {
  protected:
    // Adds a sphere of radius 1. The fixture's ray starts at z = -5 and looks along +z, so a
    // centre at z is first hit at depth z + 4. The object keeps the addresses of the colour and of
    // the fixture's texture, so the caller's colour must live until the last trace.
    Object* Add_Sphere_Object(Vector center, const Colour* colour) {
        Object* object = records.Keep(Make_Object(Make_Sphere(center, 1)));
        // The field isn't const but the tests pass const colours, so nothing may write through
        // this pointer.
        object->Colour = const_cast<Colour*>(colour);
        object->Texture = &texture;
        return object;
    }

    Colour Trace_Ray(const Ray& ray) {
        // Filled with a value no test expects, so a component that Trace leaves unwritten fails
        // the comparison instead of passing as black.
        Colour colour{9, 9, 9, 9};
        Trace(ray, colour, render.context);
        return colour;
    }

    // Declared before render and so destroyed after it, which keeps the kept objects alive as long
    // as the frame that points to them.
    Records records;
    // Lighting is out of the way at quality 0, where a hit shows the flat colour of its surface.
    Render render{Render_Settings{0, false}};
    Texture texture;
    const Ray ray = Make_Ray({0, 0, -5}, {0, 0, 1});
};

TEST_F(Trace_Test, AnEmptySceneIsBlack) {
    Colour colour = Trace_Ray(ray);
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 0);
    EXPECT_EQ(colour.blue, 0);
    EXPECT_EQ(colour.alpha, 0);
    // A ray counts even when it meets nothing.
    EXPECT_EQ(render.context.Stats.Rays, 1u);
}

TEST_F(Trace_Test, WithFogTheBackgroundIsTheFogColour) {
    render.frame.Fog_Distance = 100;
    // Four different values show up any mixed channels, alpha included, and each is exact in
    // binary, so EXPECT_EQ is fair.
    render.frame.Fog_Colour = {0.25, 0.5, 0.75, 0.125};
    Colour colour = Trace_Ray(ray);
    EXPECT_EQ(colour.red, 0.25);
    EXPECT_EQ(colour.green, 0.5);
    EXPECT_EQ(colour.blue, 0.75);
    EXPECT_EQ(colour.alpha, 0.125);
}

TEST_F(Trace_Test, AHitShowsItsSurface) {
    const Colour red{1, 0, 0, 0};
    Set_Objects(render.frame, {Add_Sphere_Object({0, 0, 0}, &red)});
    Colour colour = Trace_Ray(ray);
    EXPECT_EQ(colour.red, 1);
    EXPECT_EQ(colour.green, 0);
    EXPECT_EQ(colour.blue, 0);
}

// Both spheres are hit at depth 4: the entry nearer the head of the list wins.
TEST_F(Trace_Test, AtEqualDepthTheEarlierEntryWins) {
    const Colour red{1, 0, 0, 0}, green{0, 1, 0, 0};
    Object* first = Add_Sphere_Object({0, 0, 0}, &red);
    Object* second = Add_Sphere_Object({0, 0, 0}, &green);
    Set_Objects(render.frame, {first, second});
    EXPECT_EQ(Trace_Ray(ray).red, 1);
    // Relisting the same two objects the other way round shows that the list decides, not the
    // order in which they were made.
    Set_Objects(render.frame, {second, first});
    EXPECT_EQ(Trace_Ray(ray).green, 1);
}

TEST_F(Trace_Test, ALaterEntryWinsOnlyWhenStrictlyNearer) {
    const Colour red{1, 0, 0, 0}, green{0, 1, 0, 0};
    Object* far_one = Add_Sphere_Object({0, 0, 3}, &red);     // depth 7
    Object* near_one = Add_Sphere_Object({0, 0, 0}, &green);  // depth 4
    // The farther sphere comes first, so Trace must replace a hit it already holds; 7 gives way to
    // 4.
    Set_Objects(render.frame, {far_one, near_one});
    Colour colour = Trace_Ray(ray);
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 1);
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 2u);
    // Every queue taken during the trace must be back in the pool, or repeated rays would run it
    // dry.
    EXPECT_EQ(Free_Queues(render.context.Queues), QUEUE_POOL_SIZE);
}

TEST_F(Trace_Test, LevelSixIsBlackButCountsARay) {
    const Colour red{1, 0, 0, 0};
    Set_Objects(render.frame, {Add_Sphere_Object({0, 0, 0}, &red)});
    // With a sphere ahead and grey fog behind, black can come only from the level limit, not from
    // a hit or the background.
    render.frame.Fog_Distance = 100;
    render.frame.Fog_Colour = {0.5, 0.5, 0.5, 0};
    render.context.Trace_Level = 6;
    Colour colour = Trace_Ray(ray);
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 0);
    EXPECT_EQ(colour.blue, 0);
    EXPECT_EQ(colour.alpha, 0);
    EXPECT_EQ(render.context.Stats.Rays, 1u);
    // The limit is applied before any shape is tested.
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 0u);

    // Fog is turned off so that it has no part in the red expected next.
    render.frame.Fog_Distance = 0;
    render.context.Trace_Level = 5;  // the deepest level still traced
    EXPECT_EQ(Trace_Ray(ray).red, 1);
    EXPECT_EQ(render.context.Stats.Rays, 2u);
    // Trace leaves the level as the caller set it.
    EXPECT_EQ(render.context.Trace_Level, 5);
}

TEST_F(Trace_Test, DebugModeNamesTheLevel) {
    Render debug{Debugging(0)};
    Colour colour;
    debug.context.Trace_Level = 3;
    testing::internal::CaptureStdout();
    Trace(ray, colour, debug.context);
    // The text waits in the renderer's messages, never printed straight away.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(debug.context.Messages.Output_Text(), "Calculating intersections level 3\n");

    // Messages accumulate, so the unchanged text shows that a ray past the limit adds no line.
    debug.context.Trace_Level = 6;
    Trace(ray, colour, debug.context);
    EXPECT_EQ(debug.context.Messages.Output_Text(), "Calculating intersections level 3\n");
}

TEST(Quadric_Terms, AreTheEighteenProductsInOrder) {
    Ray ray;
    ray.Origin = {1, 2, 3};
    ray.Direction = {4, 5, 6};
    double terms[18];
    Compute_Quadric_Terms(ray, terms);
    // The position of each term is part of the contract: squares of the origin, squares of the
    // direction, origin times direction per axis, the xy, xz and yz products of the origin and
    // then of the direction, and last the three mixed sums.
    const double expected[18] = {
        1, 4, 9, 16, 25, 36, 4, 10, 18, 2, 3, 6, 20, 24, 30, 13 /* 1*5+4*2 */, 18 /* 1*6+4*3 */,
        27 /* 2*6+5*3 */};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(terms[i], expected[i]) << "term " << i;
}

TEST(Containing_Stack, HoldsTenTexturesWithTheirIors) {
    Texture textures[MAX_CONTAINING];
    Ray ray;
    for (int i = 0; i < MAX_CONTAINING; ++i) {
        // Entering stores the texture's Ior beside its pointer, so slot 3 must hold 1 + 3 / 10 =
        // 1.3.
        textures[i].Ior = 1 + i / 10.0;
        Enter_Refracting(ray, &textures[i]);
    }
    // The index names the top entry rather than counting entries: -1 is empty and 9 is full.
    EXPECT_EQ(ray.Containing_Index, 9);
    EXPECT_EQ(ray.Containing_Textures[0], &textures[0]);
    EXPECT_EQ(ray.Containing_Textures[9], &textures[9]);
    EXPECT_EQ(ray.Containing_Iors[3], 1.3);

    Ray copy;
    Copy_Containing(copy, ray);
    EXPECT_EQ(copy.Containing_Index, 9);
    for (int i = 0; i < MAX_CONTAINING; ++i) {
        EXPECT_EQ(copy.Containing_Textures[i], &textures[i]);
        EXPECT_EQ(copy.Containing_Iors[i], ray.Containing_Iors[i]);
    }
    Exit_Refracting(copy);
    EXPECT_EQ(copy.Containing_Index, 8);
    EXPECT_EQ(ray.Containing_Index, 9);  // the copy is the secondary ray's own
    Clear_Containing(copy);
    EXPECT_EQ(copy.Containing_Index, -1);
}

TEST(Containing_Stack, AnEleventhEntryEndsTheRun) {
    Texture texture;
    Ray ray;
    // One texture entered ten times fills the stack, so repeats take a slot each.
    for (int i = 0; i < MAX_CONTAINING; ++i) Enter_Refracting(ray, &texture);
    Expect_Fatal([&] { Enter_Refracting(ray, &texture); }, "Too many nested refracting objects\n",
                 SHUTS_DOWN);
}

TEST(Containing_Stack, LeavingMoreThanWasEnteredEndsTheRun) {
    Texture texture;
    Ray ray;
    Enter_Refracting(ray, &texture);
    Exit_Refracting(ray);
    // Returning to -1 is legal; only an exit from an already empty stack is fatal.
    EXPECT_EQ(ray.Containing_Index, -1);
    Expect_Fatal([&] { Exit_Refracting(ray); }, "Too many exits from refractions\n", SHUTS_DOWN);
}

TEST(Containing_Stack, CopyingAnOverfullStackEndsTheRun) {
    Ray source, destination;
    // Set by hand, since Enter_Refracting would end the run before reaching this state. 10 is the
    // first index outside the slots 0 to 9.
    source.Containing_Index = MAX_CONTAINING;
    Expect_Fatal([&] { Copy_Containing(destination, source); },
                 "ERROR - Containing Index too high\n", SHUTS_DOWN);
}

}  // namespace
