#include "driver/refinement.h"

#include <algorithm>
#include <new>

#include "driver/line_pool.h"
#include "driver/line_renderer.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// The pixels of a traced line that hold colours: those before a pixel whose trace failed.
int Traced_Width(const Traced_Line& line, int width) {
    return line.Error_Pixel >= 0 ? std::min(line.Error_Pixel, width) : width;
}

// Pixels a walk settles between the times it says how far it is.
constexpr int WALK_STEP = 32;

void Publish_Walk(Line_Refinements& refined, int settled) {
    refined.Walked_Up_To.store(settled, std::memory_order_release);
}

// Refines pixel x of the line ahead unless that was done or tried; whether its colour is there.
bool Refine_One(Render_Context& context, Ray& camera, int width, int height, Traced_Line& line,
                int x) {
    Line_Refinements& refined = *line.Refined;
    const auto pixel = static_cast<size_t>(x);
    const int32_t index = refined.Index[pixel].load(std::memory_order_relaxed);
    if (index != Line_Refinements::NONE) return index >= 0;
    const Statistics kept = context.Stats;
    context.Stats = Statistics{};
    Colour colour;
    try {
        Refine_Pixel(context, camera, width, height, x, line.Line, colour);
        Refinement record;
        record.Counted = context.Stats;
        const std::string& output = context.Messages.Output_Text();
        const std::string& error = context.Messages.Error_Text();
        record.Output_Begin = static_cast<uint32_t>(refined.Output.size());
        record.Error_Begin = static_cast<uint32_t>(refined.Error.size());
        if (!output.empty()) refined.Output += output;
        if (!error.empty()) refined.Error += error;
        record.Output_End = static_cast<uint32_t>(refined.Output.size());
        record.Error_End = static_cast<uint32_t>(refined.Error.size());
        refined.Records.push_back(record);
    } catch (...) {
        // A failed trace (or no memory for its record) is the loop's to trace and report.
        context.Stats = kept;
        Recover_From_Failed_Trace(context);
        refined.Index[pixel].store(Line_Refinements::FAILED, std::memory_order_relaxed);
        return false;
    }
    context.Stats = kept;
    context.Messages.Clear();
    refined.Colours[pixel] = colour;
    refined.Index[pixel].store(static_cast<int32_t>(refined.Records.size() - 1),
                               std::memory_order_release);
    return true;
}

}  // namespace

void Recover_From_Failed_Trace(Render_Context& context) {
    Reclaim_Queues(context.Queues);
    context.Trace_Level = 0;
    context.Shadow_Test = 0;
    context.Messages.Clear();
}

void Clear_Refinements(Line_Refinements& refined, int width) {
    const auto pixels = static_cast<size_t>(width > 0 ? width : 0);
    if (refined.Width < pixels || refined.Index == nullptr) {
        refined.Index.reset(new std::atomic<int32_t>[pixels + 1]);
        refined.Walked.reset(new uint8_t[pixels + 1]);
        refined.Colours.resize(pixels + 1);
        refined.Width = pixels;
    }
    refined.Walked_Up_To.store(-1, std::memory_order_relaxed);
    for (size_t x = 0; x < pixels; ++x)
        refined.Index[x].store(Line_Refinements::NONE, std::memory_order_relaxed);
    refined.Records.clear();
    refined.Output.clear();
    refined.Error.clear();
}

void Refine_Ahead(Render_Context& context, Ray& camera, int width, int height,
                  const Traced_Line* above, Traced_Line& line, const Traced_Line* below) {
    const double threshold = context.Settings.Antialias_Threshold;
    const int traced = Traced_Width(line, width);
    const Colour* colours = line.Colours.data();
    // First the pixels that differ from a neighbour as traced: nearly all of those the loop
    // refines, and nearly all of these are (one that differs from its right neighbour, or from
    // the pixel below, is refined whatever the loop decides before it).
    const int below_traced = below != nullptr ? Traced_Width(*below, width) : 0;
    const int above_traced = above != nullptr ? Traced_Width(*above, width) : 0;
    for (int x = 0; x < traced; ++x) {
        const Colour& colour = colours[x];
        if ((x + 1 < traced && Colour_Distance(colour, colours[x + 1]) >= threshold) ||
            (x > 0 && Colour_Distance(colour, colours[x - 1]) >= threshold) ||
            (x < below_traced && Colour_Distance(colour, below->Colours[x]) >= threshold) ||
            (x < above_traced && Colour_Distance(colour, above->Colours[x]) >= threshold))
            Refine_One(context, camera, width, height, line, x);
    }
    // Then the loop's own walk along the line, for the few more that refined neighbours make: a
    // pixel is refined when it differs from its left neighbour (as that one ended its own step)
    // or from the pixel above (as the walk along the line above left it, where that walk has
    // got to; else as refined so far: no walk waits for another, and a wrong guess costs at most
    // a pixel the loop traces itself). A line above that failed, or whose refinements are not
    // traced ahead, is taken as it was traced.
    Line_Refinements* above_refined =
        above != nullptr && above->Error == nullptr ? above->Refined : nullptr;
    Line_Refinements& refined = *line.Refined;
    int above_walked = -1;  // pixels of the line above known to be settled
    Publish_Walk(refined, 0);
    Colour left;
    bool left_refined = false;
    for (int x = 0; x < traced; ++x) {
        const Colour& colour = colours[x];
        bool refine = false;
        if (x > 0 && Colour_Distance(left, colour) >= threshold) {
            refine = true;
            if (!left_refined) {
                Refine_One(context, camera, width, height, line, x - 1);
                left_refined = true;
            }
        }
        if (x > 0) {
            // Pixel x - 1 is settled: the walk refines it at its own step or at this one.
            refined.Walked[static_cast<size_t>(x - 1)] = left_refined ? 1 : 0;
            if (x % WALK_STEP == 0) Publish_Walk(refined, x);
        }
        if (x < above_traced) {
            const auto pixel = static_cast<size_t>(x);
            const Colour* up = &above->Colours[pixel];
            if (above_refined != nullptr) {
                if (x >= above_walked)
                    above_walked = above_refined->Walked_Up_To.load(std::memory_order_acquire);
                const bool walked = x >= above_walked || above_refined->Walked[pixel];
                if (walked && above_refined->Index[pixel].load(std::memory_order_acquire) >= 0)
                    up = &above_refined->Colours[pixel];
            }
            if (Colour_Distance(*up, colour) >= threshold) refine = true;
        }
        left = colour;
        left_refined = refine;
        if (refine && Refine_One(context, camera, width, height, line, x))
            left = refined.Colours[static_cast<size_t>(x)];
    }
    if (traced > 0) refined.Walked[static_cast<size_t>(traced - 1)] = left_refined ? 1 : 0;
    Publish_Walk(refined, traced);
}
