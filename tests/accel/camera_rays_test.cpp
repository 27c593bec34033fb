// Camera rays traced in stages (a block aimed and looked up, then shaded in pixel order) give
// what each pixel aimed and traced on its own gives: the same colours to the last bit, the same
// counters of every kind, the same debug text and the same random draws, whichever way the
// scene's entries fall into the camera grid's cells. And a line's directions worked out two at a
// time are the ones Make_Primary_Ray gives, bit for bit.

#include "accel/camera_rays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "accel/acceleration.h"
#include "accel/acceleration_build.h"
#include "accel/grid_build.h"
#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/scene_query.h"

namespace {

constexpr int WIDTH = 75;  // odd, and not a multiple of any block
constexpr int HEIGHT = 40;

const char* const CAMERA = R"(
VIEW_POINT LOCATION <0 2 -8> RIGHT <1.333333 0 0> LOOK_AT <0 0.5 0> END_VIEW_POINT
OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <5 10 -10>
  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT
)";

// Plain spheres and planes only. Two spheres share a place (the earlier one in the list is
// seen), one is behind the camera, one reaches past the picture's edge, and a ceiling at the
// camera's own height meets the rays near the horizon almost edge-on.
const char* const FLAT = R"(
OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE END_OBJECT
OBJECT PLANE <0 1 0> -2 END_PLANE TEXTURE COLOUR RED 0.2 GREEN 0.3 BLUE 0.9 END_TEXTURE END_OBJECT
OBJECT SPHERE <-1 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <-1 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR GREEN 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <1 0.8 1> 0.8 END_SPHERE
  TEXTURE COLOUR RED 0.9 GREEN 0.8 REFLECTION 0.5 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 2 -12> 1 END_SPHERE TEXTURE COLOUR BLUE 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <6 1 3> 2 END_SPHERE TEXTURE COLOUR RED 0.5 BLUE 0.5 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 0.3 -2> 0.3 END_SPHERE
  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 0.1 DIFFUSE 0.7 0.3 END_TEXTURE END_OBJECT
)";

// The camera inside a sphere, which every ray leaves through.
const char* const INSIDE = R"(
OBJECT SPHERE <0 1 0> 30 END_SPHERE TEXTURE COLOUR RED 0.3 GREEN 0.3 BLUE 0.3 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 2 -8> 0.5 END_SPHERE TEXTURE COLOUR GREEN 1 END_TEXTURE END_OBJECT
)";

// Entries the grid keeps beside its spheres (a CSG lens, a bounded composite), so that some
// cells list more than flat spheres and their rays take the full search.
const char* const MIXED = R"(
OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE END_OBJECT
OBJECT SPHERE <-2 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <2 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR GREEN 1 END_TEXTURE END_OBJECT
OBJECT
  INTERSECTION SPHERE <0 0 -0.6> 1 END_SPHERE SPHERE <0 0 0.6> 1 END_SPHERE END_INTERSECTION
  TEXTURE COLOUR BLUE 1 END_TEXTURE TRANSLATE <0 1 0>
END_OBJECT
COMPOSITE
  OBJECT SPHERE <0 0 0> 0.4 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 END_TEXTURE END_OBJECT
  OBJECT SPHERE <0.5 0 0> 0.3 END_SPHERE TEXTURE COLOUR GREEN 1 BLUE 1 END_TEXTURE END_OBJECT
  BOUNDED_BY SPHERE <0.2 0 0> 0.8 END_SPHERE END_BOUND
  TRANSLATE <1 0.4 -2>
END_COMPOSITE
)";

// An entry tested for every ray (a clipped plane reaches without end), so no cell is answered
// by the flat shapes alone.
const char* const UNBOUNDED = R"(
OBJECT PLANE <0 1 0> 0 END_PLANE CLIPPED_BY PLANE <1 0 0> 0 END_PLANE END_CLIP
  TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE END_OBJECT
OBJECT SPHERE <-1 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT
OBJECT SPHERE <1 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR GREEN 1 END_TEXTURE END_OBJECT
)";

// Three lights besides the camera's: a coloured one beside the scene, a white one low behind the
// spheres, whose shadow rays pass among them, and one among the spheres, whose shadow rays come
// from many sides of its cube. Every point is lit by each in list order, with a dither draw for
// each.
const char* const LIGHTS = R"(
OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <-6 3 2>
  LIGHT_SOURCE COLOUR RED 0.4 GREEN 0.3 BLUE 0.9 END_OBJECT
OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <2 0.4 6> LIGHT_SOURCE END_OBJECT
OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <0 1.2 0.2>
  LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.5 BLUE 0.5 END_OBJECT
)";

const char* const FOG = R"(
FOG COLOUR RED 0.7 GREEN 0.74 BLUE 0.8 6 END_FOG
)";

struct Picture {
    std::vector<Colour> Colours;
    Statistics Stats;
    std::string Text;
    uint32_t Seed = 0;
};

class Camera_Rays_Test : public ::testing::Test {
  protected:
    void Read(const std::string& text) {
        frame.Screen_Width = WIDTH;
        frame.Screen_Height = HEIGHT;
        Scene_Settings settings;
        Tokenizer tokenizer(settings);
        tokenizer.Open_Scene_Text("camera.dat", std::string(CAMERA) + text);
        try {
            Parse_Scene(tokenizer, frame, settings);
        } catch (const Fatal_Error& error) {
            FAIL() << "the scene was refused: " << error.Text;
        }
        tokenizer.Close_Scene();
        Fill_Primary_Caches(frame);
        Prepare_Acceleration(frame);
    }

    // Every pixel in the render loop's order, through Camera_Rays (staged) or aimed and traced
    // one by one; lines may be taken right to left.
    Picture Render(const Render_Settings& settings, bool staged, bool backwards = false) {
        const Noise_Tables& noise = Noise_Setup();
        Render_Context context(frame, noise, settings);
        Initialise_Queues(context.Queues);
        Ray camera;
        camera.Origin = frame.View_Point.Location;
        context.Primary_Ray = &camera;
        Camera_Pixels rays(WIDTH, HEIGHT, context);
        Primary_Rays aim(WIDTH, HEIGHT, context);
        Picture picture;
        picture.Colours.resize(WIDTH * HEIGHT);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int i = 0; i < WIDTH; ++i) {
                const int x = backwards ? WIDTH - 1 - i : i;
                Colour colour;
                if (staged) {
                    rays.Trace_Pixel(camera, x, y, colour);
                } else {
                    aim.Aim(camera, x, y);
                    context.Trace_Level = 0;
                    Trace(camera, colour, context);
                    Clip_Colour(colour, colour);
                }
                picture.Colours[static_cast<size_t>(y * WIDTH + x)] = colour;
            }
        }
        picture.Stats = context.Stats;
        picture.Text = context.Messages.Output_Text();
        picture.Seed = context.Random.seed;
        return picture;
    }

    void Expect_Same(const Picture& alone, const Picture& staged, const std::string& name) {
        ASSERT_EQ(alone.Colours.size(), staged.Colours.size());
        for (size_t i = 0; i < alone.Colours.size(); ++i)
            ASSERT_EQ(std::memcmp(&alone.Colours[i], &staged.Colours[i], sizeof(Colour)), 0)
                << name << ": pixel " << i % WIDTH << ", " << i / WIDTH;
        // Every counter, the tests of each kind included (Statistics holds nothing else).
        EXPECT_EQ(std::memcmp(&alone.Stats, &staged.Stats, sizeof(Statistics)), 0) << name;
        EXPECT_EQ(alone.Stats.Sphere_Tests, staged.Stats.Sphere_Tests) << name;
        EXPECT_EQ(alone.Stats.Plane_Succeeded, staged.Stats.Plane_Succeeded) << name;
        EXPECT_EQ(alone.Text, staged.Text) << name;
        EXPECT_EQ(alone.Seed, staged.Seed) << name;
    }

    Frame frame;
};

struct Scene_Case {
    const char* Name;
    std::string Text;
};

struct Settings_Case {
    const char* Name;
    Render_Settings Settings;
};

TEST_F(Camera_Rays_Test, StagedPixelsAreThePixelsTracedOneByOne) {
    const Scene_Case scenes[] = {
        {"flat", FLAT},
        {"inside", INSIDE},
        {"mixed", MIXED},
        {"unbounded", UNBOUNDED},
        {"flat with fog", std::string(FOG) + FLAT},
        {"flat with four lights", std::string(LIGHTS) + FLAT},
        {"mixed with four lights", std::string(LIGHTS) + MIXED},
    };
    const Settings_Case settings[] = {
        {"quality 9", Render_Settings{9, false, true}},
        {"quality 5", Render_Settings{5, false, true}},
        {"quality 1", Render_Settings{1, false, true}},
        {"every entry tested", Render_Settings{9, false, false}},
        {"debug", Render_Settings{9, true, true}},
    };
    for (const Scene_Case& scene : scenes) {
        frame = Frame();
        Read(scene.Text);
        ASSERT_NE(frame.Query, nullptr) << scene.Name;
        for (const Settings_Case& setting : settings) {
            const std::string name = std::string(scene.Name) + ", " + setting.Name;
            const Picture alone = Render(setting.Settings, false);
            Expect_Same(alone, Render(setting.Settings, true), name);
            // The scenes are seen: not every pixel is the background.
            bool seen = false;
            for (const Colour& colour : alone.Colours)
                seen = seen || colour.red != 0 || colour.green != 0 || colour.blue != 0;
            EXPECT_TRUE(seen) << name;
        }
    }
}

// A field of small balls far denser than a camera cell of eight pixels can list: the camera's
// cells are made smaller until few are crowded (or they are the smallest), and every pixel, staged
// or traced alone, is bit for bit the pixel of the render that tests every entry. Balls sharing a
// place tie at equal depths, where the earlier in the list is seen.
TEST_F(Camera_Rays_Test, CrowdedFieldsGetSmallerCameraCellsAndTheSamePixels) {
    for (uint32_t seed : {29u, 31u}) {
        std::mt19937 random(seed);
        auto number = [&random](double low, double high) {
            return low + (high - low) * static_cast<double>(random() % 1000000) / 1000000;
        };
        std::ostringstream field;
        field.precision(17);
        field << "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 END_TEXTURE END_OBJECT\n";
        const int balls = seed == 29 ? 3000 : 12000;
        for (int i = 0; i < balls; ++i) {
            const double x = number(-4, 4), y = number(0, 2), z = number(-3, 8);
            const double radius = number(0.01, 0.06);
            const int copies = i % 50 == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy)
                field << "OBJECT SPHERE <" << x << " " << y << " " << z << "> " << radius
                      << " END_SPHERE TEXTURE COLOUR RED " << number(0, 1) << " GREEN " << copy
                      << " END_TEXTURE END_OBJECT\n";
        }
        frame = Frame();
        Read(field.str());
        const auto* query = dynamic_cast<const Accelerated_Query*>(frame.Query);
        ASSERT_NE(query, nullptr);
        const Direction_Grid& grid = query->Structure.Camera_Grid;
        ASSERT_TRUE(query->Structure.Has_Camera_Grid);
        const double pixels = WIDTH / grid.U_Scale;
        EXPECT_LT(pixels, CAMERA_CELL_PIXELS) << seed;
        EXPECT_EQ(pixels, HEIGHT / grid.V_Scale) << seed;
        const size_t crowded =
            static_cast<size_t>(std::count(grid.Crowded.begin(), grid.Crowded.end(), uint8_t{1}));
        EXPECT_TRUE(pixels == SMALLEST_CAMERA_CELL ||
                    crowded * CROWDED_SHARE <= grid.Crowded.size())
            << seed;
        const Picture every = Render(Render_Settings{9, false, false}, false);
        const Picture alone = Render(Render_Settings{9, false, true}, false);
        const Picture staged = Render(Render_Settings{9, false, true}, true);
        const std::string name = "field " + std::to_string(seed);
        for (size_t i = 0; i < every.Colours.size(); ++i)
            ASSERT_EQ(std::memcmp(&every.Colours[i], &alone.Colours[i], sizeof(Colour)), 0)
                << name << ": pixel " << i % WIDTH << ", " << i / WIDTH;
        EXPECT_EQ(every.Text, alone.Text) << name;
        Expect_Same(alone, staged, name);
    }
}

// Pixels taken in another order than the blocks' still get their own rays.
TEST_F(Camera_Rays_Test, PixelsTakenRightToLeftAreTheirOwn) {
    Read(FLAT);
    const Render_Settings settings{9, false, true};
    Picture alone = Render(settings, false, true);
    Expect_Same(alone, Render(settings, true, true), "right to left");
}

// The debug text is written while a nearest hit is searched for, so a debug render traces each
// pixel on its own: its lines come in pixel order, one "level 0" line per pixel.
TEST_F(Camera_Rays_Test, DebugRendersSayEveryPixelsSearchInOrder) {
    Read(FLAT);
    const Picture staged = Render(Render_Settings{1, true, true}, true);
    size_t lines = 0;
    for (size_t at = staged.Text.find("Calculating intersections level 0\n");
         at != std::string::npos;
         at = staged.Text.find("Calculating intersections level 0\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(WIDTH * HEIGHT));
}

struct Line_Case {
    const char* Name;
    int Width, First, End;
};

// Directions two at a time, from an even or an odd first pixel to an even or an odd end, on a
// camera whose vectors are neither unit nor at right angles, are Make_Primary_Ray's.
TEST(Primary_Rays_Directions, AreMakePrimaryRaysToTheLastBit) {
    const Line_Case cases[] = {
        {"whole even line", 8, 0, 8}, {"whole odd line", 7, 0, 7}, {"odd start", 9, 3, 9},
        {"odd end", 10, 2, 7},        {"one pixel", 5, 4, 5},      {"none", 4, 2, 2},
    };
    for (const Line_Case& c : cases) {
        Frame frame;
        frame.Screen_Width = static_cast<int16_t>(c.Width);
        frame.Screen_Height = 6;
        frame.View_Point.Direction = {0.3, -0.2, 1.7};
        frame.View_Point.Up = {0.1, 0.9, 0.05};
        frame.View_Point.Right = {1.3, 0.2, -0.4};
        Render_Context context(frame, Noise_Setup(), Render_Settings{});
        Primary_Rays aim(c.Width, 6, context);
        for (int y = 0; y < 6; ++y) {
            Vector directions[16];
            aim.Directions(y, c.First, c.End, directions);
            for (int x = c.First; x < c.End; ++x) {
                Ray ray;
                Make_Primary_Ray(ray, c.Width, 6, x, y, context);
                const Vector& d = directions[x - c.First];
                EXPECT_TRUE(d.x == ray.Direction.x && d.y == ray.Direction.y &&
                            d.z == ray.Direction.z)
                    << c.Name << ": pixel " << x << ", " << y;
            }
        }
    }
}

}  // namespace
