// Renders on several threads are exact: the real program renders each scene with +n1 (every ray
// traced in the render loop) and with +n2, +n3 and +n7 (lines traced ahead on other threads), and
// the Targa bytes, the statistics report (its time line aside) and the error stream must be the
// very same. The scenes are the example scenes, with and without antialiasing, and seeded random
// scenes of every shape, CSG operation, bound, clip, finish and colour pattern the language has,
// at every quality, some with fog. Pictures are small so that all of it stays fast.
//
// A texture's bare number (random dither of the diffuse light) makes a picture depend on the
// order of every random draw, so such a scene is rendered on one thread whatever +n asks; the
// random scenes never use one, and one scene of its own checks that case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/refinement_scene.h"
#include "tests/support/render_picture.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Program_Run;
using test_support::Temporary_Directory;
using test_support::Write_File;

constexpr int WIDTH = 24;
constexpr int HEIGHT = 18;
const char* const THREADS[] = {"+n1", "+n2", "+n3", "+n7"};

using Render = test_support::Rendered_Picture;  // Picture: the Targa file

// Renders the scene in directory (its name as given to -i) with the options and a thread count,
// at width x height.
Render Render_Scene(const std::string& directory, const std::string& scene,
                    const std::vector<std::string>& options, const std::string& threads,
                    const Temporary_Directory& output, int width = WIDTH, int height = HEIGHT) {
    Program_Run run;
    run.Directory = directory;
    const std::string picture = output.File("out.tga");  // the same name: it shows in the texts
    run.Arguments = {"-i" + scene,
                     "+ft",
                     "-o" + picture,
                     "+w" + std::to_string(width),
                     "+h" + std::to_string(height),
                     threads};
    run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
    return test_support::Render_Picture(HALVO_BINARY, run, {picture});
}

// Every thread count gives what one thread gives.
void Expect_Exact_On_Every_Thread_Count(const std::string& directory, const std::string& scene,
                                        const std::vector<std::string>& options) {
    Temporary_Directory output;
    const Render alone = Render_Scene(directory, scene, options, THREADS[0], output);
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_EQ(alone.Picture.size(), 18u + WIDTH * HEIGHT * 3);
    ASSERT_NE(alone.Out.find("Statistics"), std::string::npos) << alone.Out;
    for (const char* threads : THREADS) {
        if (threads == THREADS[0]) continue;
        SCOPED_TRACE(threads);
        const Render render = Render_Scene(directory, scene, options, threads, output);
        EXPECT_EQ(render.Status, 0) << render.Err;
        EXPECT_TRUE(render.Picture == alone.Picture) << "the pictures differ";
        EXPECT_EQ(render.Out, alone.Out);
        EXPECT_EQ(render.Err, alone.Err);
    }
}

// ---- the example scenes ----------------------------------------------------------------------

struct Example {
    std::string Scene;
    const char* Antialias;  // +a with its threshold, or -a
};

void PrintTo(const Example& e, std::ostream* os) {
    *os << e.Scene << " " << e.Antialias;
}

// Every scene of scenes/, in name order, with and without antialiasing.
std::vector<Example> Examples() {
    std::vector<std::string> scenes;
    for (const auto& entry : std::filesystem::directory_iterator(HALVO_SOURCE_DIR "/scenes"))
        if (entry.path().extension() == ".dat") scenes.push_back(entry.path().filename().string());
    std::sort(scenes.begin(), scenes.end());
    std::vector<Example> examples;
    for (const std::string& scene : scenes) {
        examples.push_back({scene, "+a0.3"});
        examples.push_back({scene, "-a"});
    }
    return examples;
}

class Example_Scene_Threads : public ::testing::TestWithParam<Example> {};

TEST_P(Example_Scene_Threads, GiveTheBytesOfOneThread) {
    const Example& e = GetParam();
    Expect_Exact_On_Every_Thread_Count(HALVO_SOURCE_DIR, "scenes/" + e.Scene,
                                       {"-lscenes/include", e.Antialias});
}

INSTANTIATE_TEST_SUITE_P(Scenes, Example_Scene_Threads, ::testing::ValuesIn(Examples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                             const std::string& scene = info.param.Scene;
                             return scene.substr(0, scene.find('.')) +
                                    (info.param.Antialias[0] == '+' ? "_antialiased" : "");
                         });

// ---- seeded random scenes --------------------------------------------------------------------

// A 32-bit xorshift generator written out here, so the scenes are the same everywhere.
class Draw {
  public:
    explicit Draw(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double Uniform(double low, double high) {
        return low + (high - low) * (static_cast<double>(Next()) / 4294967296.0);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    bool Chance(double p) { return Uniform(0, 1) < p; }

    std::string Number(double low, double high) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", Uniform(low, high));
        return text;
    }
    std::string Point(double low, double high) {
        std::string x = Number(low, high), y = Number(low, high);
        return "< " + x + " " + y + " " + Number(low, high) + " >";
    }
    // A colour; with an alpha when asked, for what lets light through.
    std::string Colour(bool alpha = false) {
        std::string r = Number(0, 1), g = Number(0, 1);
        std::string text = "COLOUR RED " + r + " GREEN " + g + " BLUE " + Number(0, 1);
        if (alpha) text += " ALPHA " + Number(0.3, 0.9);
        return text;
    }

  private:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t state_;
};

std::string Random_Sphere(Draw& draw) {
    return "SPHERE " + draw.Point(-2.5, 2.5) + " " + draw.Number(0.5, 1.8) + " END_SPHERE ";
}

std::string Random_Plane(Draw& draw) {
    std::string normal = draw.Point(-1, 1);
    if (normal == "< 0.00 0.00 0.00 >") normal = "< 0 1 0 >";
    return "PLANE " + normal + " " + draw.Number(-1, 1) + " END_PLANE ";
}

std::string Random_Shape(Draw& draw, int depth = 0) {
    const int pick = draw.Below(depth < 2 ? 6 : 3);
    if (pick < 2) return Random_Sphere(draw);
    if (pick == 2) return Random_Plane(draw);
    static const char* const operations[] = {"UNION", "INTERSECTION", "DIFFERENCE"};
    const std::string operation = operations[draw.Below(3)];
    std::string text = operation + " ";
    const int members = 2 + draw.Below(2);
    for (int i = 0; i < members; ++i) text += Random_Shape(draw, depth + 1);
    return text + "END_" + operation + " ";
}

// A colour map over 0 to 1 in two or three entries.
std::string Random_Colour_Map(Draw& draw) {
    std::string text = "COLOUR_MAP ";
    const double cuts[] = {0, draw.Uniform(0.2, 0.5), draw.Uniform(0.6, 0.9), 1};
    const int skip = draw.Below(2);  // two entries or three
    for (int i = 0; i < 3; ++i) {
        if (skip && i == 1) continue;
        char range[48];
        std::snprintf(range, sizeof range, "[ %.2f %.2f ", cuts[i],
                      skip && i == 0 ? cuts[2] : cuts[i + 1]);
        text += range + draw.Colour() + " " + draw.Colour() + " ] ";
    }
    return text + "END_COLOUR_MAP ";
}

// A texture: a colour or a pattern, a finish, now and then a normal perturbation. Never a bare
// number: that is the random dither.
std::string Random_Texture(Draw& draw) {
    std::string text = "TEXTURE ";
    static const char* const patterns[] = {"BOZO",     "MARBLE",   "WOOD",    "SPOTTED",
                                           "AGATE",    "GRANITE",  "ONION",   "LEOPARD",
                                           "PAINTED1", "PAINTED2", "PAINTED3"};
    const int look = draw.Below(14);
    const bool clear = draw.Chance(0.3);
    if (look < 3) {
        text += draw.Colour(clear) + " ";
    } else if (look == 3) {
        text += "CHECKER " + draw.Colour(clear) + " " + draw.Colour() + " ";
    } else if (look == 4) {
        text += "GRADIENT " + draw.Point(-1, 1) + " " + Random_Colour_Map(draw);
    } else {
        text += patterns[look - 5] + std::string(" ");
        if (draw.Chance(0.5)) text += Random_Colour_Map(draw);
    }
    if (draw.Chance(0.4)) text += "TURBULENCE " + draw.Number(0, 1) + " ";
    if (draw.Chance(0.5)) text += "SCALE " + draw.Point(0.3, 2) + " ";
    text += "AMBIENT " + draw.Number(0, 0.4) + " DIFFUSE " + draw.Number(0.3, 0.9) + " ";
    if (draw.Chance(0.3)) text += "REFLECTION " + draw.Number(0.2, 0.9) + " ";
    if (clear || draw.Chance(0.15))
        text += "REFRACTION " + draw.Number(0.5, 1) + " IOR " + draw.Number(1, 1.6) + " ";
    if (draw.Chance(0.3))
        text += "PHONG " + draw.Number(0.3, 1) + " PHONGSIZE " + draw.Number(5, 80) + " ";
    if (draw.Chance(0.2))
        text += "SPECULAR " + draw.Number(0.2, 0.8) + " ROUGHNESS " + draw.Number(0.01, 0.2) + " ";
    if (draw.Chance(0.1)) text += "METALLIC ";
    static const char* const bumps[] = {"WAVES", "RIPPLES", "WRINKLES", "BUMPS", "DENTS"};
    if (draw.Chance(0.2))
        text += bumps[draw.Below(5)] + std::string(" ") + draw.Number(0.1, 0.6) + " ";
    return text + "END_TEXTURE ";
}

std::string Random_Object(Draw& draw) {
    std::string text = "OBJECT " + Random_Shape(draw);
    if (draw.Chance(0.3)) text += "BOUNDED_BY " + Random_Sphere(draw) + "END_BOUND ";
    if (draw.Chance(0.3)) text += "CLIPPED_BY " + Random_Plane(draw) + "END_CLIP ";
    text += Random_Texture(draw);
    if (draw.Chance(0.3)) text += "ROTATE " + draw.Point(-45, 45) + " ";
    if (draw.Chance(0.3)) text += "TRANSLATE " + draw.Point(-1, 1) + " ";
    text += draw.Colour() + " ";  // the flat colour of the low qualities
    return text + "END_OBJECT\n";
}

std::string Random_Scene(uint32_t seed) {
    Draw draw(seed);
    const std::string x = draw.Number(-3, 3), y = draw.Number(1, 4);
    std::string scene = "VIEW_POINT LOCATION < " + x + " " + y + " " + draw.Number(-10, -7) +
                        " > LOOK_AT < 0 0 0 > END_VIEW_POINT\n";
    const int lights = 1 + draw.Below(2);
    for (int i = 0; i < lights; ++i)
        scene += "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE " + draw.Point(-8, 8) +
                 " LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";
    if (draw.Chance(0.3)) scene += "FOG " + draw.Colour() + " " + draw.Number(5, 40) + " END_FOG\n";
    if (draw.Chance(0.6))
        scene += "OBJECT PLANE < 0 1 0 > -3 END_PLANE TEXTURE CHECKER " + draw.Colour() + " " +
                 draw.Colour() + " REFLECTION " + draw.Number(0, 0.4) + " END_TEXTURE END_OBJECT\n";
    const int objects = 3 + draw.Below(4);
    std::string composite;
    for (int i = 0; i < objects; ++i) {
        if (draw.Chance(0.15))
            composite += Random_Object(draw);
        else
            scene += Random_Object(draw);
    }
    if (!composite.empty()) scene += "COMPOSITE " + composite + "END_COMPOSITE\n";
    return scene;
}

constexpr uint32_t RANDOM_SCENES = 36;

class Random_Scene_Threads : public ::testing::TestWithParam<uint32_t> {};

// Seed s renders at quality s mod 10, antialiased for every other seed.
TEST_P(Random_Scene_Threads, GiveTheBytesOfOneThread) {
    const uint32_t seed = GetParam();
    Temporary_Directory directory;
    const std::string scene = Random_Scene(seed);
    Write_File(directory.File("scene.dat"), scene);
    SCOPED_TRACE(scene);
    std::vector<std::string> options = {"+q" + std::to_string(seed % 10)};
    options.push_back(seed % 4 < 2 ? "+a0.2" : "-a");
    Expect_Exact_On_Every_Thread_Count(directory.Path(), "scene.dat", options);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Random_Scene_Threads, ::testing::Range(1u, RANDOM_SCENES + 1),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

// ---- an error while tracing ------------------------------------------------------------------

// A small ball inside 33 nested composites, bounded by a sphere: every ray that meets the bound
// takes a queue for each composite and the pool of 32 runs out, which ends the run at the first
// such pixel, in the middle of the picture. On any number of threads the run ends there as on
// one: the same texts, the same status, the same lines in the file. Antialiased, the threads
// refining ahead meet the error too (in a primary ray, or in a refinement the loop may never
// take) and must leave it to the loop, which raises it where one thread does.
TEST(Fatal_Error_Threads, EndsTheRunAsOneThreadDoes) {
    std::string nested = "OBJECT SPHERE < 0 0 0 > 0.5 END_SPHERE END_OBJECT ";
    for (int level = 0; level < 33; ++level) nested = "COMPOSITE " + nested + "END_COMPOSITE ";
    const std::string scene =
        "VIEW_POINT LOCATION < 0 0 -10 > END_VIEW_POINT\n"
        "OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 5 5 -40 > LIGHT_SOURCE COLOUR RED 1 "
        "GREEN 1 BLUE 1 END_OBJECT\n"
        "OBJECT PLANE < 0 1 0 > -2 END_PLANE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n"
        "COMPOSITE " +
        nested + "BOUNDED_BY SPHERE < 0 0 0 > 1 END_SPHERE END_BOUND END_COMPOSITE\n";
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), scene);
    Temporary_Directory output;
    for (const char* antialias : {"-a", "+a0.3"}) {
        SCOPED_TRACE(antialias);
        const Render alone =
            Render_Scene(directory.Path(), "scene.dat", {antialias}, "+n1", output);
        ASSERT_EQ(alone.Status, 1);
        EXPECT_NE(alone.Err.find("Parsing...\nOut of prioqs"), std::string::npos) << alone.Err;
        EXPECT_GT(alone.Picture.size(), 18u);                       // some lines were written
        EXPECT_LT(alone.Picture.size(), 18u + WIDTH * HEIGHT * 3);  // not all of them
        for (const char* threads : {"+n1", "+n2", "+n3", "+n7", "+n15"}) {
            SCOPED_TRACE(threads);
            const Render render =
                Render_Scene(directory.Path(), "scene.dat", {antialias}, threads, output);
            EXPECT_EQ(render.Status, 1);
            EXPECT_TRUE(render.Picture == alone.Picture) << "the files differ";
            EXPECT_EQ(render.Out, alone.Out);
            EXPECT_EQ(render.Err, alone.Err);
        }
    }
}

// ---- antialiasing traced ahead ---------------------------------------------------------------

// The threads trace ahead the refinements a line may need, and the render loop takes those it
// decides on; the scene (tests/support/refinement_scene.h) shows in the report which samples were
// traced for which pixel and in what order.
using test_support::REFINEMENT_SCENE;

struct Antialiased_Case {
    const char* Name;
    std::vector<std::string> Options;
    int Width, Height;
};

// The number after the label in the report ("# Pixels supersampled:      1593").
long Count_After(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::stol(report.substr(at + label.size()));
}

size_t Occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

TEST(Antialias_Threads, TakeEachRefinementAsOneThreadTracesIt) {
    const Antialiased_Case cases[] = {
        // Where neighbours differ by a third: about half the pixels.
        {"threshold 0.3", {"+a0.3"}, 64, 48},
        // Every pixel, the reference line above the picture too.
        {"threshold 0", {"+a0.0"}, 40, 30},
        // Few pixels, each at a strong edge; their neighbours' refinements make others.
        {"threshold 1", {"+a1.0"}, 64, 48},
        // Lines 10 to 29 only: the reference line is line 9, a line of the picture.
        {"a band of lines", {"+a0.3", "+s10", "+e30"}, 64, 48},
        // One pixel a line, so no left or right neighbours, and many lines per thread.
        {"one column", {"+a0.1"}, 1, 60},
        // One line below the reference line: fewer lines than threads.
        {"one line", {"+a0.1"}, 64, 1},
    };
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), REFINEMENT_SCENE);
    Temporary_Directory output;
    for (const Antialiased_Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Render alone = Render_Scene(directory.Path(), "scene.dat", c.Options, "+n1", output,
                                          c.Width, c.Height);
        ASSERT_EQ(alone.Status, 0) << alone.Err;
        // Some of it is refined and says so (the case of one line at its edges alone).
        EXPECT_GT(Count_After(alone.Out, "# Pixels supersampled:"), 0) << alone.Out;
        EXPECT_GT(Occurrences(alone.Out, "No colour for value:"), 0u) << alone.Out;
        for (const char* threads : {"+n2", "+n9", "+n15"}) {
            SCOPED_TRACE(threads);
            const Render render = Render_Scene(directory.Path(), "scene.dat", c.Options, threads,
                                               output, c.Width, c.Height);
            EXPECT_EQ(render.Status, 0) << render.Err;
            EXPECT_TRUE(render.Picture == alone.Picture) << "the pictures differ";
            EXPECT_EQ(render.Out, alone.Out);
            EXPECT_EQ(render.Err, alone.Err);
        }
    }
}

// With a threshold of 0 every pixel of the picture and of the reference line above it is
// refined once, each with nine samples: the counts follow from the size alone.
TEST(Antialias_Threads, RefineEveryPixelOnceAtThresholdZero) {
    constexpr int width = 40, height = 30;
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"), REFINEMENT_SCENE);
    Temporary_Directory output;
    for (const char* threads : {"+n1", "+n9"}) {
        SCOPED_TRACE(threads);
        const Render render =
            Render_Scene(directory.Path(), "scene.dat", {"+a0.0"}, threads, output, width, height);
        ASSERT_EQ(render.Status, 0) << render.Err;
        EXPECT_EQ(Count_After(render.Out, "# Pixels:"), width * (height + 1));
        EXPECT_EQ(Count_After(render.Out, "# Pixels supersampled:"), width * (height + 1));
    }
}

// ---- random dither ---------------------------------------------------------------------------

TEST(Random_Dither_Threads, KeepsTheRenderOnOneThreadAndSaysSo) {
    const std::string message = "The scene dithers its light at random: rendering on one thread\n";
    Temporary_Directory directory;
    Write_File(directory.File("scene.dat"),
               Random_Scene(7) +
                   "OBJECT SPHERE < 0 0 0 > 1.5 END_SPHERE TEXTURE 0.4 COLOUR RED 1 GREEN 0.5 "
                   "END_TEXTURE END_OBJECT\n");
    Temporary_Directory output;
    const Render alone = Render_Scene(directory.Path(), "scene.dat", {"+v", "+q9"}, "+n1", output);
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    EXPECT_EQ(alone.Err.find(message), std::string::npos) << "one thread was asked for";
    const Render asked = Render_Scene(directory.Path(), "scene.dat", {"+v", "+q9"}, "+n3", output);
    EXPECT_EQ(asked.Status, 0) << asked.Err;
    EXPECT_NE(asked.Err.find(message), std::string::npos) << asked.Err;
    EXPECT_TRUE(asked.Picture == alone.Picture) << "the pictures differ";
    EXPECT_EQ(asked.Out, alone.Out);

    // Without the dither nothing is said.
    Write_File(directory.File("scene.dat"), Random_Scene(7));
    const Render plain = Render_Scene(directory.Path(), "scene.dat", {"+v", "+q9"}, "+n3", output);
    EXPECT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(plain.Err.find(message), std::string::npos);
}

}  // namespace
