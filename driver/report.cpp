// The statistics report at the end of a run.

#include "driver/report.h"

#include <cstdint>
#include <cstdio>

#include "driver/run.h"

namespace {

// The counters are 32-bit and reported as signed numbers, as they always were.
long Signed(uint32_t counter) {
    // A count of 3000000000 comes out as -1294967296. The result is widened to long because the
    // formats below print it with %ld.
    return static_cast<int32_t>(counter);
}

// The format must hold exactly two %ld conversions, tests first. A kind never tested gets no row,
// while one tested without success still shows, with 0 in the second column.
void Test_Line(const char* format, uint32_t tests, uint32_t succeeded) {
    if (tests != 0) std::printf(format, Signed(tests), Signed(succeeded));
}

// Takes a format with a single %ld, and prints nothing for a zero counter.
void Counter_Line(const char* format, uint32_t counter) {
    if (counter != 0) std::printf(format, Signed(counter));
}

}  // namespace

// Needs run.Context, which Prepare_Run creates, and Elapsed_Seconds, which Finish_Run sets before
// calling this for a completed render whose outputs closed without error.
void Report_Statistics(const Run_State& run) {
    const Statistics& stats = run.Context->Stats;
    std::printf("%s Statistics\n", run.Options.Input_File_Name.c_str());
    std::printf("--------------------------------------\n");
    // These three totals are printed even when they are zero, unlike the rows below.
    std::printf("# Rays:  %10ld    # Pixels:  %10ld  # Pixels supersampled: %10ld\n",
                Signed(stats.Rays), Signed(stats.Pixels), Signed(stats.Pixels_Supersampled));
    std::printf(" Intersection Tests:\n");
    std::printf("   Type       Tests    Succeeded\n");
    std::printf("   ----    ----------  ----------\n");
    Test_Line("  Sphere   %10ld  %10ld\n", stats.Sphere_Tests, stats.Sphere_Succeeded);
    Test_Line("  Plane    %10ld  %10ld\n", stats.Plane_Tests, stats.Plane_Succeeded);
    Test_Line("  Triangle %10ld  %10ld\n", stats.Triangle_Tests, stats.Triangle_Succeeded);
    Test_Line("  Quadric  %10ld  %10ld\n", stats.Quadric_Tests, stats.Quadric_Succeeded);
    Test_Line("  Poly     %10ld  %10ld\n", stats.Poly_Tests, stats.Poly_Succeeded);
    Test_Line("  Bicubic  %10ld  %10ld\n", stats.Bicubic_Tests, stats.Bicubic_Succeeded);
    Test_Line("  Hght_Fld %10ld  %10ld\n", stats.Height_Field_Tests, stats.Height_Field_Succeeded);
    Test_Line("  Bounds   %10ld  %10ld\n", stats.Bounds_Tests, stats.Bounds_Succeeded);
    Test_Line("  Clips    %10ld  %10ld\n", stats.Clip_Tests, stats.Clip_Succeeded);
    Counter_Line("  Calls to Noise:   %10ld\n", stats.Noise_Calls);
    Counter_Line("  Calls to DNoise:  %10ld\n", stats.DNoise_Calls);
    // The number of tests alone decides, so a scene whose shadow rays met nothing still shows 0
    // blocking objects.
    if (stats.Shadow_Ray_Tests != 0) {
        std::printf("  Shadow Ray Tests: %10ld     Blocking Objects Found:  %10ld\n",
                    Signed(stats.Shadow_Ray_Tests), Signed(stats.Shadow_Blockers));
    }
    Counter_Line("  Reflected Rays:   %10ld\n", stats.Reflected_Rays);
    Counter_Line("  Refracted Rays:   %10ld\n", stats.Refracted_Rays);
    Counter_Line("  Transmitted Rays: %10ld\n", stats.Transmitted_Rays);

    // The clock counts whole seconds, so a trace within one second shows no time at all (and a
    // clock set back during the run shows none either).
    if (run.Elapsed_Seconds > 0) {
        // Hours and minutes are split off in whole numbers: 3725 seconds give 1 hour, then (3725 -
        // 3600) / 60 = 2 minutes, leaving 5.00 seconds.
        const long whole_seconds = static_cast<long>(run.Elapsed_Seconds);
        const long hours = whole_seconds / 3600;
        const long minutes = (whole_seconds - hours * 3600) / 60;
        // Taken from the uncut double, so any fraction dropped above would stay in the seconds.
        const double seconds = run.Elapsed_Seconds - hours * 3600.0 - minutes * 60.0;
        std::printf("  Time For Trace:   %2d hours %2d minutes %4.2f seconds\n",
                    static_cast<int>(hours), static_cast<int>(minutes), seconds);
    }
}
