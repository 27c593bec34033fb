#pragma once
// One renderer's lines: the camera ray, the two line buffers and the antialiasing that refines a
// pixel, and the neighbours it differs from, with nine jittered rays. The render loop asks it for
// one line at a time and hands the finished lines on to its sinks.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/render_settings.h"
#include "base/vector.h"
#include "driver/line_pool.h"
#include "driver/refinement.h"
#include "trace/ray.h"
#include "trace/scene_query.h"

struct Frame;
struct Noise_Tables;
struct Output_Handle;
struct Render_Context;
struct Statistics;

class Line_Renderer {
  public:
    // Both line buffers cleared to black (and the refined flags, with antialiasing); the camera
    // ray starts at the view point and becomes the context's primary ray. "Cannot allocate
    // memory for line buffers\n" when memory runs out. start_line is the first line of the
    // picture being traced: with antialiasing the line above it is only a reference.
    Line_Renderer(const Frame& frame, Render_Context& context, bool antialias, int start_line);
    ~Line_Renderer();
    Line_Renderer(const Line_Renderer&) = delete;
    Line_Renderer& operator=(const Line_Renderer&) = delete;

    // Traces line y into Current_Line, refining where neighbours differ (the line above too).
    // The pixel callback hears of each pixel as the line's own pass finishes it, when pixels are
    // wanted (a render that only writes a file takes a line traced ahead whole).
    template <class Pixel_Done>
    void Trace_Line(int y, bool pixels_wanted, Pixel_Done&& pixel_done);
    // After a line: the line just traced becomes Previous_Line.
    void Next_Line();

    // From now on the primary rays of lines first to end - 1 are traced ahead on the pool's
    // threads (started and not begun; with contexts of the given settings); Trace_Line takes
    // them from there. With an output handle whose family encodes lines, the threads also encode
    // the lines for its file; with antialiasing they trace ahead the refinements the lines may
    // need instead, which Refine_Pixel takes when it needs them. The threads tracing; with none
    // (none could start or make its context) every ray is traced here after all.
    int Trace_Ahead(std::unique_ptr<Line_Pool> threads, const Noise_Tables& noise,
                    const Render_Settings& settings, int first, int end,
                    const Output_Handle* encoding);
    // The same with the lines coming from another source of traced lines (none encoded), which
    // with refined traces ahead the refinements of an antialiased render too.
    void Take_Lines_From(std::unique_ptr<Line_Source> source, bool refined);
    // Stops the threads tracing ahead, if any, and adds what they counted to the context.
    void Finish_Tracing_Ahead();

    // The mean of nine jittered samples around the pixel: as traced ahead, with its texts and
    // counters, when it was; else traced here.
    void Refine_Pixel(Colour& colour, int x, int y);
    // Refines the pixel, and the neighbours it differs from, when they differ by the threshold.
    void Antialias_Pixel(int x, int y, Colour& colour);
    // One sample through (x, y) with the camera ray, clipped to [0, 1].
    void Trace_Sample(double x, double y, Colour& colour);
    // The same through the whole pixel (x, y).
    void Trace_Pixel(int x, int y, Colour& colour);

    Colour* Previous_Line = nullptr;  // the line above Current_Line
    Colour* Current_Line = nullptr;
    int Line_Refine_Count = 0;  // pixels refined while the last line was traced
    // Previous_Line's bytes for the output file, as a thread tracing ahead encoded them; empty
    // when they were not (a line refined, or traced here). The same object from line to line.
    const std::vector<uint8_t>& Previous_Encoded() const { return previous_encoded_; }

  private:
    void Count_Pixel();
    void Count_Pixels(int count);
    // Pixel x of a line traced ahead, with the texts its trace wrote; an error its trace ended
    // with is raised here, where tracing it in order would have raised it.
    void Use_Traced(const Traced_Line& line, int x, Colour& colour);
    // Pixel x of the line's refinements traced ahead, with its texts and counters, if it was.
    bool Use_Refined(const Traced_Line& line, int x, Colour& colour);

    const Frame& frame_;
    Render_Context& context_;
    const bool antialias_;
    const int start_line_;
    const int width_, height_;
    Ray camera_ray_;
    Camera_Pixels camera_rays_;
    // The previous line's colours, then the current line's (width + 1 each).
    std::vector<Colour> line_storage_[2];
    std::unique_ptr<uint8_t[]> refined_storage_[2];
    uint8_t* previous_refined_ = nullptr;
    uint8_t* current_refined_ = nullptr;
    std::vector<uint8_t> previous_encoded_, current_encoded_;
    std::unique_ptr<Line_Source> source_;  // null: every ray is traced here
    // The lines traced ahead that Current_Line and Previous_Line came from, when their
    // refinements were traced ahead too (the source holds the line above until the next is
    // released); else null.
    const Traced_Line* current_ahead_ = nullptr;
    const Traced_Line* previous_ahead_ = nullptr;
    bool refined_ahead_ = false;  // the source traces refinements ahead
};

// The refinement of a pixel, for the render loop and the threads refining ahead alike.

// The jitter of the pixel's nine samples, in [-0.16666666, 0.16666666), from the noise tables'
// hash table.
double Pixel_Jitter(int x, int y, const uint16_t* hash_table);

// One sample through (x, y) of a width x height picture with the camera ray (the context's
// primary ray), clipped to [0, 1].
void Trace_Sample(Render_Context& context, Ray& camera, int width, int height, double x, double y,
                  Colour& colour);

// The mean of nine jittered samples around pixel (x, y), counted as a pixel supersampled.
void Refine_Pixel(Render_Context& context, Ray& camera, int width, int height, int x, int y,
                  Colour& colour);

template <class Pixel_Done>
void Line_Renderer::Trace_Line(int y, bool pixels_wanted, Pixel_Done&& pixel_done) {
    Line_Refine_Count = 0;
    current_encoded_.clear();
    Traced_Line* ahead = source_ != nullptr ? &source_->Take(y) : nullptr;
    current_ahead_ = refined_ahead_ ? ahead : nullptr;
    // A line traced ahead that said nothing and needs no refining is taken whole.
    if (ahead != nullptr && !antialias_ && ahead->Error_Pixel < 0 && ahead->Output_Text.empty() &&
        ahead->Error_Text.empty()) {
        Count_Pixels(width_);
        // The traced colours become the current line, and the slot gets the old buffer.
        line_storage_[1].swap(ahead->Colours);
        Current_Line = line_storage_[1].data();
        current_encoded_.swap(ahead->Encoded);
        if (pixels_wanted)
            for (int x = 0; x < width_; ++x) pixel_done(x, Current_Line[x]);
        source_->Release(y);
        return;
    }
    for (int x = 0; x < width_; ++x) {
        Count_Pixel();
        Colour colour;
        if (ahead != nullptr) {
            Use_Traced(*ahead, x, colour);
        } else {
            Trace_Pixel(x, y, colour);
        }
        Current_Line[x] = colour;
        if (antialias_) Antialias_Pixel(x, y, colour);
        if (pixels_wanted) pixel_done(x, colour);
    }
    if (ahead != nullptr) source_->Release(y);
}
