// Micro benchmarks of the paths every pixel goes through: the sphere hit test, the bicubic patch
// hit test of each patch type, lattice noise, one Trace through a small lit scene with shadows
// and reflection, and the root solvers and hit tests of the polynomial surfaces, quadrics and
// triangles.
//
//   halvo_bench                       all of them
//   halvo_bench --benchmark_filter=Trace

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scene/parser.h"
#include "trace/scene_model.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/bicubic_patch.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/roots.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"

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

// --- Root solvers, polynomial surfaces, quadrics and triangles ---

// lead x the product of (t - root) and of the quadratic factors (t^2 + p t + q), highest power
// first.
std::vector<double> Polynomial(const std::vector<double>& roots,
                               const std::vector<std::pair<double, double>>& quadratics) {
    std::vector<double> c = {1};
    auto times = [&c](const std::vector<double>& factor) {
        std::vector<double> product(c.size() + factor.size() - 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = 0; j < factor.size(); ++j) product[i + j] += c[i] * factor[j];
        c = product;
    };
    for (double root : roots) times({1, -root});
    for (const auto& q : quadratics) times({1, q.first, q.second});
    return c;
}

// 64 polynomials of the degree: quartics with four, two or no real roots (like a ray that
// crosses a torus's tube twice, once or not at all), and for degree 6 those with two more roots
// or one more complex pair.
std::vector<std::vector<double>> Test_Polynomials(int degree) {
    std::vector<std::vector<double>> set;
    for (int n = 0; n < 64; ++n) {
        const double a = 1 + 0.05 * n, b = a + 0.5, c = b + 1.5 + 0.01 * n, d = c + 0.4;
        std::vector<double> roots;
        std::vector<std::pair<double, double>> quadratics;
        if (n % 3 == 0) {
            for (double root : {a, b, c, d}) roots.push_back(root);
        } else if (n % 3 == 1) {
            roots.push_back(a);
            roots.push_back(d);
            quadratics.push_back({-2 * b, b * b + 0.1});
        } else {
            quadratics.push_back({-2 * a, a * a + 0.2});
            quadratics.push_back({-2 * c, c * c + 0.05});
        }
        if (degree == 6 && n % 2 == 0) {
            roots.push_back(-0.5 * a);
            roots.push_back(d + 2);
        } else if (degree == 6) {
            quadratics.push_back({1, 3});
        }
        set.push_back(Polynomial(roots, quadratics));
    }
    return set;
}

void Quartic_Closed_Form(benchmark::State& state) {
    const auto set = Test_Polynomials(4);
    double roots[4];
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Roots_Of_Quartic(set[n++ % 64].data(), roots));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Quartic_Closed_Form);

// The Sturm solver on the same quartics, and on polynomials of degree 6 (range(0)).
void Sturm_Solver(benchmark::State& state) {
    const int degree = static_cast<int>(state.range(0));
    const auto set = Test_Polynomials(degree);
    double roots[MAX_POLY_ORDER];
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Sturm_Roots(degree, set[n++ % 64].data(), roots));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Sturm_Solver)->Arg(4)->Arg(6);

// The torus of radii 1 and 0.25, in the term order of a quartic.
Poly* New_Torus() {
    Poly* torus = New_Poly(4);
    auto set = [torus](int i, int j, int k, double value) {
        torus->Coefficients[Term_Index(4, i, j, k)] = value;
    };
    // (x^2 + y^2 + z^2 + 0.9375)^2 - 4 (x^2 + z^2), multiplied out.
    set(4, 0, 0, 1), set(0, 4, 0, 1), set(0, 0, 4, 1);
    set(2, 2, 0, 2), set(2, 0, 2, 2), set(0, 2, 2, 2);
    set(2, 0, 0, -2.125), set(0, 2, 0, 1.875), set(0, 0, 2, -2.125), set(0, 0, 0, 0.87890625);
    return torus;
}

// A secondary ray from (0, 0.1, -5) sweeping across a shape: hits and misses both count.
void Sweep(benchmark::State& state, const Shape* shape) {
    Bench_Context bench;
    Ray ray;
    ray.Origin = {0, 0.1, -5};
    int step = 0;
    for (auto _ : state) {
        const double sx = (step++ % 64) / 64.0 - 0.5;
        ray.Direction = Normalise({sx, 0.01, 1});
        Prioq* queue = Get_Queue(bench.context.Queues, 128);
        benchmark::DoNotOptimize(Collect_Intersections(shape, ray, queue, bench.context));
        Release_Queue(bench.context.Queues, queue);
    }
    state.SetItemsProcessed(state.iterations());
}

// The torus by the closed formula (range(0) = 0) or by the Sturm solver (1).
void Torus_Collect(benchmark::State& state) {
    Object owner;
    Poly* torus = New_Torus();
    torus->Parent = &owner;
    torus->Sturm = static_cast<int16_t>(state.range(0));
    Sweep(state, torus);
}
BENCHMARK(Torus_Collect)->Arg(0)->Arg(1);

// The same torus as a polynomial of order 6 (times x^2 + y^2 + z^2 - 9), which goes through the
// general expansion along the ray and the Sturm solver.
void Order_Six_Collect(benchmark::State& state) {
    Object owner;
    Poly* torus = New_Torus();
    Poly* sextic = New_Poly(6);
    sextic->Parent = &owner;
    for (int index = 0; index < Term_Count(4); ++index) {
        int e[4];
        Term_Exponents(4, index, e);
        const double a = torus->Coefficients[index];
        if (a == 0) continue;
        sextic->Coefficients[Term_Index(6, e[0] + 2, e[1], e[2])] += a;
        sextic->Coefficients[Term_Index(6, e[0], e[1] + 2, e[2])] += a;
        sextic->Coefficients[Term_Index(6, e[0], e[1], e[2] + 2)] += a;
        sextic->Coefficients[Term_Index(6, e[0], e[1], e[2])] -= 9 * a;
    }
    Sweep(state, sextic);
}
BENCHMARK(Order_Six_Collect);

void Quadric_Collect(benchmark::State& state) {
    Object owner;
    Quadric* ellipsoid = New_Quadric();
    ellipsoid->Parent = &owner;
    ellipsoid->Square_Terms = {1, 4, 1};
    ellipsoid->Constant_Term = -1;
    Set_Has_Square_Terms(*ellipsoid);
    Sweep(state, ellipsoid);
}
BENCHMARK(Quadric_Collect);

// A flat triangle (range(0) = 0) or a smooth one (1): the same hit test.
void Triangle_Collect(benchmark::State& state) {
    Object owner;
    Triangle* triangle = state.range(0) ? New_Smooth_Triangle() : New_Triangle();
    triangle->Parent = &owner;
    triangle->P1 = {-0.3, -1, 0};
    triangle->P2 = {0.3, -1, 0};
    triangle->P3 = {0, 1, 0.2};
    Compute_Triangle(*triangle);
    Sweep(state, triangle);
}
BENCHMARK(Triangle_Collect)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
