// The render loop over lines, and the read-back of an aborted trace.

#include "driver/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "driver/cluster.h"
#include "driver/line_pool.h"
#include "driver/line_renderer.h"
#include "driver/output_writer.h"
#include "driver/run.h"
#include "driver/sinks.h"
#include "driver/test_hold.h"

void Resume_From_Output(Run_State& run) {
    Options& options = run.Options;
    Output_Handle* handle = run.Output;
    Display_Sink screen(run.Screen, options.Palette_Option);
    // The lines read back pass through the renderer's line buffer, the only one of its size.
    Colour* line = run.Renderer->Previous_Line;
    int line_number = 0;
    int last_line = 0;
    bool any_line = false;
    int result;
    while ((result = Read_Line(handle, line, line_number)) == 1) {
        any_line = true;
        last_line = line_number;
        if (options.On(SW_DISPLAY)) screen.Plot_Line(line_number, line, run.Frame.Screen_Width);
    }
    // A file without one whole line starts where the picture does: where its header says (a
    // Targa file), or else where the options say.
    if (any_line) {
        const int next = last_line + 1;
        options.Start_Line = static_cast<int16_t>(next > INT16_MAX ? INT16_MAX : next);
    } else {
        options.Start_Line = handle->Start_Line;
    }
    if (result != 0) std::fprintf(stderr, "Error reading aborted data file\n");
    // A line cut short is dropped when the file is opened for appending (the file is cut back to
    // its last whole line), so both endings go on the same way and the finished file is whole.
    Close_Output(handle);
    if (Open_Output(handle, options.Output_File_Name, run.Frame.Screen_Width,
                    run.Frame.Screen_Height, options.Output_Buffer_Size,
                    OPEN_APPEND) != OPEN_DONE) {
        throw Output_Open_Error(*handle);
    }
}

namespace {

// The sinks of the run, in the order they hear of each line.
struct Run_Sinks {
    std::unique_ptr<Output_File_Sink> File;
    std::unique_ptr<Display_Sink> Screen;
    std::unique_ptr<Progress_Sink> Progress;
    std::vector<Line_Sink*> All;
    std::vector<Line_Sink*> Pixels;  // those that hear of single pixels: the screen

    explicit Run_Sinks(Run_State& run) {
        const Options& options = run.Options;
        if (options.On(SW_FILE_OUTPUT)) {
            File = std::make_unique<Output_File_Sink>(run.Output, run.Writer.get(),
                                                      &run.Renderer->Previous_Encoded());
            All.push_back(File.get());
        }
        if (options.On(SW_DISPLAY)) {
            Screen = std::make_unique<Display_Sink>(run.Screen, options.Palette_Option);
            All.push_back(Screen.get());
            Pixels.push_back(Screen.get());
        }
        if (options.Verbose_Text()) {
            Progress = std::make_unique<Progress_Sink>(options, run.Frame.Screen_Width,
                                                       run.Frame.Screen_Height);
            All.push_back(Progress.get());
        }
#if defined(__EMSCRIPTEN__)
        All.insert(All.end(), run.More_Sinks.begin(), run.More_Sinks.end());
#endif
    }
};

// With option v: the threads the system would not start, or that had no memory for their render
// context, leave the lines to the others (to the render loop itself when there are none).
void Say_Fewer_Threads(int tracing, int asked) {
    if (tracing == 0) {
        std::fprintf(stderr, "No thread could be started: rendering on one thread\n");
    } else {
        std::fprintf(stderr, "Only %d of the %d threads could be started\n", tracing, asked);
    }
}

bool Render_Lines(Run_State& run) {
    const Options& options = run.Options;
    Line_Renderer& renderer = *run.Renderer;
    Text_Writer& messages = run.Context->Messages;
    Run_Sinks sinks(run);
    const int start = options.Start_Line;
    // With antialiasing the line above the range is traced too, as the reference the first line
    // is compared with; it is never shown or written.
    const int first = options.On(SW_ANTIALIAS) ? start - 1 : start;
    if (options.On(SW_KEY_STOP)) run.Keys.Start_Listening();
    // The pool of threads started while the scene was read, or one of the threads asked for;
    // under mpirun this process traces its share of the bands on it, with at least one thread.
    if (run.Lines_From_Processes || (run.Threads > 1 && first < options.End_Line)) {
        const int threads = std::max(1, run.Threads);
        std::unique_ptr<Line_Pool> pool = std::move(run.Started_Threads);
        if (pool == nullptr) pool = std::make_unique<Line_Pool>(threads);
        if (run.Lines_From_Processes) {
            // Antialiased, every process traces ahead the refinements of its lines.
            renderer.Take_Lines_From(
                run.Processes->Lines(std::move(pool), run.Frame, run.Context->Noise,
                                     run.Context->Settings, threads, start, first, options.End_Line,
                                     options.On(SW_FILE_OUTPUT) ? run.Output : nullptr),
                true);
        } else {
            const int tracing = renderer.Trace_Ahead(
                std::move(pool), run.Context->Noise, run.Context->Settings, first,
                options.End_Line, options.On(SW_FILE_OUTPUT) ? run.Output : nullptr);
            if (tracing < threads && options.On(SW_VERBOSE)) Say_Fewer_Threads(tracing, threads);
        }
    }

    const Test_Hold hold = Read_Test_Hold();
    for (int y = first; y < options.End_Line; ++y) {
        for (Line_Sink* sink : sinks.All) sink->Line_Started(y);
        if (y == hold.Line) {
            // Every line handed to the file is in it before the test is told of the hold.
            if (run.Writer != nullptr) run.Writer->Catch_Up();
            Hold_Here(hold, options.On(SW_KEY_STOP) ? &run.Keys : nullptr,
                      [&] { return run.Processes != nullptr && run.Processes->Stop_Asked(); });
        }
        if (options.On(SW_KEY_STOP) && run.Keys.Key_Waiting()) {
            run.Stop_Requested = true;
            run.Keys.Read_Key();
        }
        if (run.Stop_Requested) return false;
        const bool shown = y != start - 1;
        renderer.Trace_Line(y, shown && !sinks.Pixels.empty(), [&](int x, const Colour& colour) {
            for (Line_Sink* sink : sinks.Pixels) sink->Pixel_Traced(x, y, colour);
        });
        // The line's debug texts come before anything said about the line, and after the
        // failure of a line written before, which would have ended the run first.
        if (run.Writer != nullptr && !messages.Empty()) run.Writer->Catch_Up();
        messages.Flush();
        if (y > start) {
            for (Line_Sink* sink : sinks.All) sink->Line_Final(y - 1, renderer.Previous_Line);
        }
        for (Line_Sink* sink : sinks.All) sink->Line_Traced(y, renderer.Line_Refine_Count);
        renderer.Next_Line();
    }
    // The last line traced is still waiting in Previous_Line. An empty range traced nothing of
    // the picture (a complete file that was resumed, say), so nothing is added to the file then.
    if (start < options.End_Line) {
        for (Line_Sink* sink : sinks.All)
            sink->Line_Final(options.End_Line - 1, renderer.Previous_Line);
    }
    return true;
}

}  // namespace

bool Render_Frame(Run_State& run) {
    try {
        const bool completed = Render_Lines(run);
        // The writer catches up and closes the file while the threads tracing ahead end; a stop
        // by key too leaves every line handed over written.
        if (run.Writer != nullptr) run.Writer->Close_When_Done();
        run.Renderer->Finish_Tracing_Ahead();
        if (run.Writer != nullptr) run.Writer->Finish();
        return completed;
    } catch (...) {
        // Nothing more is traced.
        run.Renderer->Finish_Tracing_Ahead();
        // A line that failed to reach the file before the error would have ended the run there.
        if (run.Writer != nullptr) run.Writer->Catch_Up();
        // Whatever was traced before the error is said before the error itself.
        run.Context->Messages.Flush();
        throw;
    }
}
