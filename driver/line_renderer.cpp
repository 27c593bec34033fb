/*
 * Produces the colours of one picture line at a time and, with antialiasing, retraces pixels that
 * differ too much from the left or upper neighbour. Colours come from rays traced here or from a
 * source of lines traced ahead, whose texts and errors are replayed pixel by pixel so they appear
 * in picture order. Trace_Line fills Current_Line, and Next_Line must follow it before the next
 * line, because refinement compares against Previous_Line and may still rewrite it. Messages and
 * counters go to the shared render context.
 */
#include "driver/line_renderer.h"

#include <new>
#include <utility>

#include "base/fatal_error.h"
#include "driver/refinement.h"
#include "textures/noise.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// The offsets of the nine samples of a refined pixel, a third of a pixel apart, in the order
// they are traced.
constexpr double SAMPLE_STEP = 0.3333333;
constexpr double SAMPLE_OFFSETS[9][2] = {
    {0, 0},
    {-SAMPLE_STEP, -SAMPLE_STEP},
    {-SAMPLE_STEP, 0},
    {-SAMPLE_STEP, SAMPLE_STEP},
    {0, -SAMPLE_STEP},
    {0, SAMPLE_STEP},
    {SAMPLE_STEP, -SAMPLE_STEP},
    {SAMPLE_STEP, 0},
    {SAMPLE_STEP, SAMPLE_STEP},
};
// Slightly less than 1/9, so that nine white samples add up to just under white.
constexpr double SAMPLE_WEIGHT = 0.11111111;

// Main prints this text to stderr, shuts the outputs down and exits with status 1.
Fatal_Error Line_Buffers_Error() {
    return Fatal_Error{"Cannot allocate memory for line buffers\n", Message_Stream::Error, 1, true};
}

template <class T>
std::unique_ptr<T[]> Allocate_Cleared(size_t count) {
    // The trailing parentheses zero the elements, so refined flags start out unset. The nothrow
    // form returns null on exhaustion, which becomes the same error the colour buffers raise.
    std::unique_ptr<T[]> storage(new (std::nothrow) T[count]());
    if (!storage) throw Line_Buffers_Error();
    return storage;
}

}  // namespace

// The jitter depends only on the coordinates and the table, so a pixel refined on another thread
// or in another order gets the same samples.
double Pixel_Jitter(int x, int y, const uint16_t* hash_table) {
    const auto& crc16 = Crc16_Table();
    // The coordinates are 16-bit values, so the reference line's -1 counts as 0xFFFF.
    uint16_t h = hash_table[static_cast<uint16_t>(x) & 0xFFF];
    // The mask keeps the index within 4096 entries whatever the coordinates are.
    h = hash_table[(h ^ static_cast<uint16_t>(y)) & 0xFFF];
    // The mask leaves 0 to 32767. For example, 0 gives -0.16666666 and 16384 gives almost exactly
    // 0.
    const int r = crc16[h & 0xFF] & 0x7FFF;
    return r / 32768.0 * 0.33333333 - 0.16666666;
}

void Trace_Sample(Render_Context& context, Ray& camera, int width, int height, double x, double y,
                  Colour& colour) {
    Make_Primary_Ray(camera, width, height, x, y, context);
    context.Trace_Level = 0;
    colour = Colour{};
    Trace(camera, colour, context);
    Clip_Colour(colour, colour);
}

void Refine_Pixel(Render_Context& context, Ray& camera, int width, int height, int x, int y,
                  Colour& colour) {
    context.Stats.Pixels_Supersampled += 1;
    const double jitter = Pixel_Jitter(x, y, context.Noise.Hash_Table.data());
    Colour sum;
    for (const auto& offset : SAMPLE_OFFSETS) {
        Colour sample;
        // One jitter shifts all nine samples equally on both axes. An offset of 0.3333333 plus a
        // jitter below 0.16666666 stays under 0.5, so samples stay within half a pixel of (x, y).
        Trace_Sample(context, camera, width, height, x + jitter + offset[0], y + jitter + offset[1],
                     sample);
        // The sample is already clipped, so it adds at most 0.11111111 per channel and the sum
        // needs no clipping of its own.
        Scale_Colour(sample, sample, SAMPLE_WEIGHT);
        Sum_Colours(sum, sum, sample);
    }
    // Written only after the ninth sample, so an error thrown while tracing leaves the caller's
    // pixel as it was.
    colour = sum;
}

Line_Renderer::Line_Renderer(const Frame& frame, Render_Context& context, bool antialias,
                             int start_line)
    : frame_(frame),
      context_(context),
      antialias_(antialias),
      start_line_(start_line),
      // A width below one pixel traces nothing; the buffers still hold their one spare entry.
      width_(frame.Screen_Width > 0 ? frame.Screen_Width : 0),
      height_(frame.Screen_Height),
      camera_rays_(width_, height_, context) {
    const size_t entries = static_cast<size_t>(width_) + 1;
    try {
        for (auto& storage : line_storage_) storage.resize(entries);
    } catch (const std::bad_alloc&) {
        throw Line_Buffers_Error();
    }
    Previous_Line = line_storage_[0].data();
    Current_Line = line_storage_[1].data();
    if (antialias_) {
        for (auto& storage : refined_storage_) storage = Allocate_Cleared<uint8_t>(entries);
        previous_refined_ = refined_storage_[0].get();
        current_refined_ = refined_storage_[1].get();
    }
    camera_ray_.Origin = frame.View_Point.Location;
    // The context keeps a pointer to a member of this object, so the pointer is good only while
    // the renderer lives.
    context_.Primary_Ray = &camera_ray_;
}

Line_Renderer::~Line_Renderer() = default;

int Line_Renderer::Trace_Ahead(std::unique_ptr<Line_Pool> threads, const Noise_Tables& noise,
                               const Render_Settings& settings, int first, int end,
                               const Output_Handle* encoding) {
    int tracing = 0;
    // An antialiased line is encoded here, once refined: bytes encoded ahead would go unused.
    source_ = Lines_From_Pool(std::move(threads), frame_, noise, settings, first, end,
                              antialias_ ? nullptr : encoding, antialias_, tracing);
    // A null source means no thread is tracing; Trace_Line then traces each pixel itself.
    refined_ahead_ = source_ != nullptr && antialias_;
    return tracing;
}

void Line_Renderer::Take_Lines_From(std::unique_ptr<Line_Source> source, bool refined) {
    source_ = std::move(source);
    // Tests the member, since the parameter is empty after the move.
    refined_ahead_ = source_ != nullptr && refined && antialias_;
}

void Line_Renderer::Finish_Tracing_Ahead() {
    // These point at lines the source owns, so they are cleared before it is destroyed.
    current_ahead_ = previous_ahead_ = nullptr;
    refined_ahead_ = false;
    if (source_ == nullptr) return;
    source_->Finish(context_.Stats);
    source_.reset();
}

void Line_Renderer::Use_Traced(const Traced_Line& line, int x, Colour& colour) {
    const size_t pixel = static_cast<size_t>(x);
    // A line that failed for want of memory holds no texts.
    if (pixel < line.Output_Ends.size() && pixel < line.Error_Ends.size()) {
        // The ends are running totals over the line. With ends 0, 5, 5, 9, pixel 1 owns bytes 0 to
        // 4, pixel 2 owns nothing and pixel 3 owns bytes 5 to 8.
        const uint32_t output_start = pixel == 0 ? 0 : line.Output_Ends[pixel - 1];
        const uint32_t error_start = pixel == 0 ? 0 : line.Error_Ends[pixel - 1];
        // Most pixels say nothing.
        if (line.Output_Ends[pixel] != output_start)
            context_.Messages.Write(line.Output_Text.data() + output_start,
                                    line.Output_Ends[pixel] - output_start);
        if (line.Error_Ends[pixel] != error_start)
            context_.Messages.Write_Error(line.Error_Text.data() + error_start,
                                          line.Error_Ends[pixel] - error_start);
    }
    // Comes after the texts, so what the pixel wrote before failing is still shown. A negative
    // Error_Pixel matches no x.
    if (x == line.Error_Pixel) std::rethrow_exception(line.Error);
    colour = line.Colours[pixel];
}

void Line_Renderer::Count_Pixel() {
    context_.Stats.Pixels += 1;
}

// The counter wraps as count single steps would.
void Line_Renderer::Count_Pixels(int count) {
    context_.Stats.Pixels += static_cast<uint32_t>(count);
}

void Line_Renderer::Next_Line() {
    // Swapping exchanges the buffers without copying colours, so both public pointers must be read
    // again afterwards.
    line_storage_[0].swap(line_storage_[1]);
    Previous_Line = line_storage_[0].data();
    Current_Line = line_storage_[1].data();
    // The flags that become current are stale; Antialias_Pixel clears each one as it reaches the
    // pixel.
    std::swap(previous_refined_, current_refined_);
    previous_encoded_.swap(current_encoded_);
    previous_ahead_ = current_ahead_;
    current_ahead_ = nullptr;
}

void Line_Renderer::Trace_Sample(double x, double y, Colour& colour) {
    ::Trace_Sample(context_, camera_ray_, width_, height_, x, y, colour);
}

void Line_Renderer::Trace_Pixel(int x, int y, Colour& colour) {
    camera_rays_.Trace_Pixel(camera_ray_, x, y, colour);
}

void Line_Renderer::Antialias_Pixel(int x, int y, Colour& colour) {
    const double threshold = context_.Settings.Antialias_Threshold;
    Colour* current = Current_Line;
    Colour* previous = Previous_Line;

    current_refined_[x] = 0;
    bool refine = false;
    // A distance equal to the threshold already refines. The left colour may itself be a refined
    // one by now.
    if (x > 0 && Colour_Distance(current[x - 1], current[x]) >= threshold) {
        refine = true;
        // The flag keeps a pixel from being traced and counted twice when several neighbours
        // differ from it.
        if (!current_refined_[x - 1]) {
            Refine_Pixel(current[x - 1], x - 1, y);
            current_refined_[x - 1] = 1;
            Line_Refine_Count += 1;
        }
    }
    // The reference line has no line above it to compare with.
    if (y != start_line_ - 1 && Colour_Distance(previous[x], current[x]) >= threshold) {
        refine = true;
        if (!previous_refined_[x]) {
            // This changes a line already traced, so its colours are final only once the line
            // below is done.
            Refine_Pixel(previous[x], x, y - 1);
            previous_refined_[x] = 1;
            Line_Refine_Count += 1;
        }
    }
    if (refine) {
        // The pixel itself goes last, so both comparisons above see its single-ray colour.
        Refine_Pixel(current[x], x, y);
        current_refined_[x] = 1;
        colour = current[x];
        Line_Refine_Count += 1;
    }
}

bool Line_Renderer::Use_Refined(const Traced_Line& line, int x, Colour& colour) {
    const Line_Refinements* refined = line.Refined;
    const auto pixel = static_cast<size_t>(x);
    if (refined == nullptr || x < 0 || pixel >= refined->Width) return false;
    // The line was handed over once its refinements were all traced.
    const int32_t index = refined->Index[pixel].load(std::memory_order_relaxed);
    if (index < 0) return false;
    const Refinement& record = refined->Records[static_cast<size_t>(index)];
    // Counters and texts are added only when a refinement is used, so one traced ahead but not
    // needed adds nothing here.
    Merge_Statistics(context_.Stats, record.Counted);
    if (record.Output_End != record.Output_Begin)
        context_.Messages.Write(refined->Output.data() + record.Output_Begin,
                                record.Output_End - record.Output_Begin);
    if (record.Error_End != record.Error_Begin)
        context_.Messages.Write_Error(refined->Error.data() + record.Error_Begin,
                                      record.Error_End - record.Error_Begin);
    colour = refined->Colours[pixel];
    return true;
}

void Line_Renderer::Refine_Pixel(Colour& colour, int x, int y) {
    // Antialias_Pixel also asks for pixels of the line above, so y decides which line's
    // refinements apply. A pixel not refined ahead falls through to be traced here.
    if (current_ahead_ != nullptr && current_ahead_->Line == y) {
        if (Use_Refined(*current_ahead_, x, colour)) return;
    } else if (previous_ahead_ != nullptr && previous_ahead_->Line == y) {
        if (Use_Refined(*previous_ahead_, x, colour)) return;
    }
    ::Refine_Pixel(context_, camera_ray_, width_, height_, x, y, colour);
}
