// The parsed scene is only read while rays are traced; everything a render changes lives in its
// Render_Context. So two contexts can trace one scene at the same time, on two threads, and each
// sees exactly what a render on its own sees.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scene/parser.h"
#include "trace/scene_model.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

namespace {

constexpr int WIDTH = 48;
constexpr int HEIGHT = 36;

// Every pixel of the picture traced with one context, in the order the render loop takes them.
// The context's generator starts where the noise set-up left it, as in a run.
std::vector<Colour> Render(const Frame& frame, const Noise_Tables& noise) {
    Render_Context context(frame, noise, Render_Settings{});
    Initialise_Queues(context.Queues);
    EXPECT_EQ(context.Random.seed, noise.Random_After_Setup.seed);
    Ray camera;
    camera.Origin = frame.View_Point.Location;
    context.Primary_Ray = &camera;
    std::vector<Colour> picture;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            Make_Primary_Ray(camera, WIDTH, HEIGHT, x, y, context);
            context.Trace_Level = 0;
            Colour colour;
            Trace(camera, colour, context);
            picture.push_back(colour);
        }
    }
    return picture;
}

bool Same_Bits(const std::vector<Colour>& a, const std::vector<Colour>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Colour)) == 0;
}

TEST(Concurrent_Render, TwoContextsTraceOneSceneWithTheSameBitsAsOne) {
    Scene_Settings settings;
    settings.Library_Paths = {HALVO_SOURCE_DIR "/scenes/include"};
    Frame frame;
    frame.Screen_Width = WIDTH;
    frame.Screen_Height = HEIGHT;
    {
        Tokenizer tokenizer(settings);
        tokenizer.Open_Scene(HALVO_SOURCE_DIR "/scenes/showcase.dat");
        Parse_Scene(tokenizer, frame, settings);
        tokenizer.Close_Scene();
    }
    Fill_Primary_Caches(frame);
    // The noise tables are built once, before any ray, and only read afterwards.
    const Noise_Tables& noise = Noise_Setup();
    const std::vector<Colour> alone = Render(frame, noise);

    std::vector<Colour> first, second;
    std::thread one([&] { first = Render(frame, noise); });
    std::thread two([&] { second = Render(frame, noise); });
    one.join();
    two.join();

    EXPECT_TRUE(Same_Bits(first, alone));
    EXPECT_TRUE(Same_Bits(second, alone));
}

}  // namespace
