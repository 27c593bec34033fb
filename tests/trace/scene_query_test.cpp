// The door to the scene: which search a context's rays go through, and a renderer's camera rays
// asked of that search, anew when the context turns to another.

#include "trace/scene_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "textures/noise.h"
#include "textures/texture.h"
#include "trace/ray.h"
#include "trace/shading.h"

namespace {

// A search that answers nothing itself and hands out camera tracers that note every pixel.
class Noting_Query : public Scene_Query {
  public:
    struct Pixel {
        int Tracer, X, Y;
    };

    bool Nearest(const Ray&, Nearest_Hit&, Render_Context&) const override { return false; }
    bool Blockers(const Ray& light_ray, Light_Filter& filter, Render_Context&) const override {
        Shadow_Rays.push_back({light_ray.Direction, filter.Distance()});
        return Blocks;
    }
    std::unique_ptr<Camera_Tracer> Camera_Rays(int width, int height,
                                               Render_Context&) const override {
        Sizes.push_back({width, height});
        return std::make_unique<Noting_Tracer>(*this, static_cast<int>(Sizes.size()));
    }

    struct Shadow_Ray {
        Vector Direction;
        double Distance;
    };
    bool Blocks = false;
    mutable std::vector<std::pair<int, int>> Sizes;  // of every tracer asked for
    mutable std::vector<Pixel> Pixels;
    mutable std::vector<Shadow_Ray> Shadow_Rays;

  private:
    class Noting_Tracer : public Camera_Tracer {
      public:
        Noting_Tracer(const Noting_Query& query, int number) : query_(query), number_(number) {}
        void Trace_Pixel(Ray&, int x, int y, Colour& colour) override {
            query_.Pixels.push_back({number_, x, y});
            colour = Colour{0.5, 0.25, 0.125, 0};
        }

      private:
        const Noting_Query& query_;
        const int number_;
    };
};

Render_Settings With_Acceleration(bool on) {
    Render_Settings settings;
    settings.Accelerate = on;
    return settings;
}

// The frame's own search when it has one and the render may skip entries; else every entry.
TEST(Query_Of, IsTheFramesSearchUnlessEveryEntryIsToBeTested) {
    const Noting_Query built;
    const struct {
        const char* Name;
        bool Has_Search, Accelerate, Frames;
    } cases[] = {
        {"built and on", true, true, true},
        {"built, option u off", true, false, false},
        {"none built", false, true, false},
        {"none built, option u off", false, false, false},
    };
    for (const auto& c : cases) {
        Frame frame;
        frame.Query = c.Has_Search ? &built : nullptr;
        const Render_Context context(frame, Noise_Setup(), With_Acceleration(c.Accelerate));
        const Scene_Query& expected =
            c.Frames ? static_cast<const Scene_Query&>(built) : Every_Entry();
        EXPECT_EQ(&Query_Of(context), &expected) << c.Name;
    }
}

// The first pixel asks the context's search for its camera rays (of the renderer's size); later
// pixels go to the same tracer until the frame gets a search of its own, whose tracer takes over.
TEST(Camera_Pixels, AskTheContextsSearchAndAskAgainWhenItChanges) {
    Frame frame;
    Noting_Query first, second;
    frame.Query = &first;
    Render_Context context(frame, Noise_Setup(), With_Acceleration(true));
    Camera_Pixels pixels(7, 5, context);
    Ray camera;
    Colour colour;
    pixels.Trace_Pixel(camera, 0, 0, colour);
    pixels.Trace_Pixel(camera, 1, 0, colour);
    EXPECT_EQ(colour.red, 0.5);
    EXPECT_EQ(colour.blue, 0.125);
    frame.Query = &second;
    pixels.Trace_Pixel(camera, 2, 3, colour);
    ASSERT_EQ(first.Sizes.size(), 1u);
    EXPECT_EQ(first.Sizes[0], std::make_pair(7, 5));
    ASSERT_EQ(first.Pixels.size(), 2u);
    EXPECT_EQ(first.Pixels[1].X, 1);
    ASSERT_EQ(second.Sizes.size(), 1u);
    ASSERT_EQ(second.Pixels.size(), 1u);
    EXPECT_EQ(second.Pixels[0].X, 2);
    EXPECT_EQ(second.Pixels[0].Y, 3);
}

// Without a search of the frame's, a camera ray is aimed through its pixel and traced: it counts
// as a ray and sees the fog colour of an empty scene.
TEST(Camera_Pixels, AimAndTraceEachPixelThroughTheTestOfEveryEntry) {
    Frame frame;
    frame.Fog_Distance = 10;
    frame.Fog_Colour = Colour{0.2, 0.4, 0.6, 0};
    Render_Context context(frame, Noise_Setup(), With_Acceleration(true));
    Initialise_Queues(context.Queues);
    Camera_Pixels pixels(100, 100, context);
    Ray camera;
    Colour colour;
    pixels.Trace_Pixel(camera, 50, 49, colour);
    EXPECT_EQ(context.Stats.Rays, 1u);
    EXPECT_EQ(colour.green, 0.4);
    // The default camera's ray through the centre, as Make_Primary_Ray aims it.
    EXPECT_EQ(camera.Direction.x, 0);
    EXPECT_EQ(camera.Direction.y, 0);
    EXPECT_EQ(camera.Direction.z, 1);
}

// The light loop a search makes its own asks that search for the blockers of each light's shadow
// ray: a light 5 away straight along the normal lights a layer of diffuse 1 with cosine 1, so the
// point gets the surface's colour times the light's (white), unless the search says it is blocked.
TEST(Light_Sources, AskTheSearchForEachShadowRaysBlockers) {
    Frame frame;
    Object light;
    light.Light_Source = true;
    light.Light_Position = {0, 0, -5};
    frame.Light_Sources = &light;
    Noting_Query query;
    frame.Query = &query;
    Render_Context context(frame, Noise_Setup(), With_Acceleration(true));
    Initialise_Queues(context.Queues);
    Texture layer;
    layer.Diffuse = 1;
    const Colour surface{1, 0.5, 0.25, 0};
    Ray viewing;
    viewing.Direction = {0, 0, 1};
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "blocked" : "not blocked");
        query.Blocks = blocks;
        query.Shadow_Rays.clear();
        Colour accumulator{};
        Light_Sources_Lighting(layer, {0, 0, 0}, viewing, {0, 0, -1}, surface, accumulator, 1,
                               context);
        ASSERT_EQ(query.Shadow_Rays.size(), 1u);
        EXPECT_EQ(query.Shadow_Rays[0].Distance, 5);
        EXPECT_EQ(query.Shadow_Rays[0].Direction.z, -1);
        EXPECT_EQ(accumulator.red, blocks ? 0 : 1);
        EXPECT_EQ(accumulator.green, blocks ? 0 : 0.5);
        EXPECT_EQ(accumulator.blue, blocks ? 0 : 0.25);
        EXPECT_EQ(context.Shadow_Test, 0);
    }
}

}  // namespace
