// Micro benchmarks of the paths every pixel goes through: the sphere hit test, the bicubic patch
// hit test of each patch type, lattice noise, and one Trace through a small lit scene with
// shadows and reflection.
//
//   halvo_bench                       all of them
//   halvo_bench --benchmark_filter=Trace

#include <benchmark/benchmark.h>

#include <string>

#include "scene/parser.h"
#include "scene/primary_caches.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/bicubic_patch.h"
#include "shapes/sphere.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// A context over an empty frame, with the queue pool and the noise tables built.
struct Bench_Context {
    Frame frame;
    Scene_Settings settings;
    Render_Context context{frame, Noise_Setup(), Render_Settings{}};
    Bench_Context() {
        Initialise_Queues(context.Queues);
        Count_Noise_Setup(context.Stats);
    }
};

// A secondary ray (not the primary, so no cache) against the unit sphere from (0, 0, -5); the
// direction sweeps across the sphere and past its rim, so hits and misses both count.
void Sphere_Collect(benchmark::State& state) {
    Bench_Context bench;
    Object owner;
    Sphere* sphere = New_Sphere();
    sphere->Parent = &owner;
    Ray ray;
    ray.Origin = {0, 0, -5};
    int step = 0;
    for (auto _ : state) {
        const double sx = (step++ % 64) / 64.0 - 0.5;
        ray.Direction = Normalise({sx, 0.1, 1});
        Prioq* queue = Get_Queue(bench.context.Queues, 128);
        benchmark::DoNotOptimize(Collect_Intersections(sphere, ray, queue, bench.context));
        Release_Queue(bench.context.Queues, queue);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Sphere_Collect);

// A ray from above onto a dome-shaped patch over [-1.5, 1.5]^2, sweeping across it and past its
// rim. Every type is given the same triangles: a grid of n x n cells (types 0, 1, 4), or with
// flatness 0 the log2(n) halvings each way that cut the same n x n pieces (types 2, 3).
// Arguments: the patch type, n.
void Bicubic_Collect(benchmark::State& state) {
    Bench_Context bench;
    Object owner;
    const int type = static_cast<int>(state.range(0));
    const int cells = static_cast<int>(state.range(1));
    int halvings = 0;
    while ((1 << halvings) < cells) ++halvings;
    const double heights[4][4] = {
        {0, 0.3, 0.3, 0}, {0.3, 1.2, 1.0, 0.3}, {0.3, 1.0, 1.2, 0.3}, {0, 0.3, 0.3, 0}};
    Bicubic_Patch* patch = New_Bicubic_Patch();
    patch->Parent = &owner;
    patch->Patch_Type = static_cast<int16_t>(type);
    const bool subdivides = type == 2 || type == 3;
    patch->Flatness = subdivides ? 0 : DEFAULT_FLATNESS;
    patch->U_Steps = patch->V_Steps = static_cast<int16_t>(subdivides ? halvings : cells);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) patch->Control_Points[i][j] = {j - 1.5, i - 1.5, heights[i][j]};
    Precompute_Patch(*patch);
    Ray ray;
    ray.Direction = {0, 0, -1};
    int step = 0;
    for (auto _ : state) {
        const int k = step++;
        ray.Origin = {(k % 37) / 9.0 - 2, (k / 37 % 41) / 10.0 - 2, 5};
        Prioq* queue = Get_Queue(bench.context.Queues, 128);
        benchmark::DoNotOptimize(Collect_Intersections(patch, ray, queue, bench.context));
        Release_Queue(bench.context.Queues, queue);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Bicubic_Collect)->ArgsProduct({{0, 1, 2, 3, 4}, {8, 32}});

void Noise_At_Points(benchmark::State& state) {
    Bench_Context bench;
    Vector point{0.37, 1.21, -2.53};
    for (auto _ : state) {
        point.x += 0.013;
        benchmark::DoNotOptimize(Noise(point, bench.context));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Noise_At_Points);

// Three balls (one a mirror, one marble) on a chequered floor under one lamp, at quality 9.
const char* const SMALL_SCENE = R"(
VIEW_POINT LOCATION <0 2 -6> LOOK_AT <0 0.8 0> END_VIEW_POINT
OBJECT PLANE <0 1 0> 0 END_PLANE
  TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 GREEN 0.2 BLUE 0.2
    TRANSLATE <0 0.5 0> REFLECTION 0.2 END_TEXTURE
END_OBJECT
OBJECT SPHERE <-1.5 1 0> 1 END_SPHERE
  TEXTURE COLOUR RED 0.8 GREEN 0.2 BLUE 0.1 PHONG 0.7 END_TEXTURE
END_OBJECT
OBJECT SPHERE <0.8 0.7 -0.8> 0.7 END_SPHERE
  TEXTURE COLOUR RED 0.1 GREEN 0.1 BLUE 0.1 REFLECTION 0.8 END_TEXTURE
END_OBJECT
OBJECT SPHERE <1.2 1 1.5> 1 END_SPHERE
  TEXTURE MARBLE TURBULENCE 0.8 SPECULAR 0.5 END_TEXTURE
END_OBJECT
OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-5 8 -5>
  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1
END_OBJECT
)";

// One primary ray per iteration, through the pixels of a 64 x 48 picture in turn.
void Trace_Small_Scene(benchmark::State& state) {
    Bench_Context bench;
    bench.frame.Screen_Width = 64;
    bench.frame.Screen_Height = 48;
    Tokenizer tokenizer(bench.settings);
    tokenizer.Open_Scene_Text("small.dat", SMALL_SCENE);
    Parse_Scene(tokenizer, bench.frame, bench.settings);
    tokenizer.Close_Scene();

    Ray camera;
    camera.Origin = bench.frame.View_Point.Location;
    bench.context.Primary_Ray = &camera;
    Fill_Primary_Caches(bench.frame);
    int pixel = 0;
    for (auto _ : state) {
        const int x = pixel % 64, y = pixel / 64 % 48;
        ++pixel;
        Make_Primary_Ray(camera, 64, 48, x, y, bench.context);
        bench.context.Trace_Level = 0;
        Colour colour;
        Trace(camera, colour, bench.context);
        benchmark::DoNotOptimize(colour);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rays_per_pixel"] =
        benchmark::Counter(bench.context.Stats.Rays, benchmark::Counter::kDefaults) /
        static_cast<double>(state.iterations());
}
BENCHMARK(Trace_Small_Scene);

}  // namespace

BENCHMARK_MAIN();
