#pragma once
// The refinements traced ahead of the render loop. A refined pixel is the mean of nine jittered
// camera rays whose jitter comes from the noise tables' hash table (Refine_Pixel,
// driver/line_renderer.h), so its colour, its counters and its texts depend on the pixel alone
// (random dither, whose draws follow the order of every ray, keeps a render on one thread): a
// thread may trace a refinement before the loop knows it is needed, and the loop takes it as if
// traced there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/statistics.h"
#include "base/vector.h"

struct Ray;
struct Render_Context;
struct Traced_Line;

// A pixel refined ahead: what its trace counted and where its texts lie in the Output and Error
// of its line's Line_Refinements.
struct Refinement {
    Statistics Counted;
    uint32_t Output_Begin = 0, Output_End = 0;
    uint32_t Error_Begin = 0, Error_End = 0;
};

// The refinements traced ahead of one line. The thread tracing the next line's refinements walks
// that line as the render loop will: it reads which pixels of this line the walk along it left
// refined, and their colours, as far as Walked_Up_To says they are settled. The records and
// texts are read by the render loop only, once the line is done.
struct Line_Refinements {
    std::unique_ptr<std::atomic<int32_t>[]> Index;  // per pixel: its record, or NONE (or FAILED)
    size_t Width = 0;                               // pixels Index, Colours and Walked hold
    std::vector<Colour> Colours;                    // per pixel, once its index is stored
    std::vector<Refinement> Records;
    std::string Output, Error;  // the texts the refinements wrote, one after the other
    // Per pixel: whether the loop's walk along the line, as foreseen, leaves it refined; settled
    // for the pixels before Walked_Up_To, which is -1 until the walk begins.
    std::unique_ptr<uint8_t[]> Walked;
    std::atomic<int> Walked_Up_To{0};

    static constexpr int32_t NONE = -1;
    static constexpr int32_t FAILED = -2;  // its trace failed: the loop traces it itself
};

// Readies the record for a line of that width: no refinement traced. Raises std::bad_alloc.
void Clear_Refinements(Line_Refinements& refined, int width);

// Makes a context whose trace failed part way fit to trace again: the queues it kept given back,
// its trace level and shadow test ended, the failed trace's texts dropped (not its counters).
void Recover_From_Failed_Trace(Render_Context& context);

// Traces ahead, on a thread of its own with the context (the camera ray its primary ray), the
// refinements the render loop may want of the line (of a width x height picture) once it walks
// it: every pixel that differs by the threshold from a neighbour as traced (left, right, above,
// below), then those the loop's own walk refines besides, walking the line as the loop does with
// the line above as far as its own walk has got (above: null for the first line of the render,
// which is compared with nothing above, and for a line whose line above is traced elsewhere;
// below: null for the last, or when the line below is not at hand: what is then not foreseen
// the loop traces itself). The counters and texts of
// each are kept with it, apart from the context's. A refinement whose trace fails is left out
// (the loop traces it, and fails, in order), and the context is made ready for the next trace.
void Refine_Ahead(Render_Context& context, Ray& camera, int width, int height,
                  const Traced_Line* above, Traced_Line& line, const Traced_Line* below);
