// The render loop over lines and pixels, its antialiasing, its progress texts, and the read-back
// of an aborted trace.

#include "driver/render.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "driver/fatal_error.h"
#include "driver/run.h"
#include "textures/noise.h"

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

template <class T>
std::unique_ptr<T[]> Allocate_Cleared(size_t count) {
    std::unique_ptr<T[]> storage(new (std::nothrow) T[count]());
    if (!storage) {
        throw Fatal_Error{"Cannot allocate memory for line buffers\n", Message_Stream::Error, 1,
                          true};
    }
    return storage;
}

// A failed write ends the run with the lines already on disk left resumable.
void Write_Output_Line(Run_State& run, const Colour* line, int line_number) {
    if (!run.Output->Write_Line(run.Output, line, line_number)) {
        throw Fatal_Error{"Error writing output file\n", Message_Stream::Error, 1, true};
    }
}

void Plot_Colour(Run_State& run, int x, int y, const Colour& colour) {
    Screen_Bytes bytes = Colour_To_Screen(colour, run.Options.Palette_Option);
    Display_Plot(run.Screen, static_cast<int16_t>(x), static_cast<int16_t>(y), bytes.Red,
                 bytes.Green, bytes.Blue);
}

// One sample through (x, y) with the camera ray, clipped to [0, 1].
void Trace_Sample(Run_State& run, int width, int height, double x, double y, Colour& colour) {
    Render_Context& context = run.Context;
    Make_Primary_Ray(run.Camera_Ray, width, height, x, y, context);
    context.Trace_Level = 0;
    colour = Colour{};
    Trace(run.Camera_Ray, colour, context);
    Clip_Colour(colour, colour);
}

}  // namespace

Screen_Bytes Colour_To_Screen(const Colour& colour, char palette_option) {
    if (palette_option == 'G') {
        // The weights add up to 0.99, so white shows as 252.
        auto grey = static_cast<uint8_t>(
            (0.287 * colour.red + 0.589 * colour.green + 0.114 * colour.blue) * Colour_Scale);
        return {grey, grey, grey};
    }
    return {static_cast<uint8_t>(colour.red * Colour_Scale),
            static_cast<uint8_t>(colour.green * Colour_Scale),
            static_cast<uint8_t>(colour.blue * Colour_Scale)};
}

void Prepare_Line_Buffers(Run_State& run) {
    // A width below one pixel traces nothing; the buffers still hold their one spare entry.
    const int width = run.Frame.Screen_Width > 0 ? run.Frame.Screen_Width : 0;
    const size_t entries = static_cast<size_t>(width) + 1;
    for (auto& storage : run.Line_Storage) storage = Allocate_Cleared<Colour>(entries);
    run.Previous_Line = run.Line_Storage[0].get();
    run.Current_Line = run.Line_Storage[1].get();
    if (run.Options.On(SW_ANTIALIAS)) {
        for (auto& storage : run.Refined_Storage) storage = Allocate_Cleared<uint8_t>(entries);
        run.Previous_Refined = run.Refined_Storage[0].get();
        run.Current_Refined = run.Refined_Storage[1].get();
    }
    run.Camera_Ray.Origin = run.Frame.View_Point.Location;
    run.Camera_Ray.Quadric_Terms_Valid = 0;
}

void Resume_From_Output(Run_State& run) {
    Options& options = run.Options;
    Output_Handle* handle = run.Output;
    int line_number = 0;
    int last_line = 0;
    bool any_line = false;
    int result;
    while ((result = handle->Read_Line(handle, run.Previous_Line, line_number)) == 1) {
        any_line = true;
        last_line = line_number;
        if (options.On(SW_DISPLAY)) {
            for (int x = 0; x < run.Frame.Screen_Width; ++x) {
                Plot_Colour(run, x, line_number, run.Previous_Line[x]);
            }
        }
    }
    // A file without one whole line leaves the trace to start where the options say.
    if (any_line) {
        const int next = last_line + 1;
        options.Start_Line = static_cast<int16_t>(next > INT16_MAX ? INT16_MAX : next);
    }
    if (result != 0) std::fprintf(stderr, "Error reading aborted data file\n");
    // A line cut short is dropped when the file is opened for appending (the file is cut back to
    // its last whole line), so both endings go on the same way and the finished file is whole.
    handle->Close_Output(handle);
    if (handle->Open_Output(handle, options.Output_File_Name, run.Frame.Screen_Width,
                            run.Frame.Screen_Height, options.Output_Buffer_Size,
                            OPEN_APPEND) != 1) {
        throw Fatal_Error{"Error opening output file\n", Message_Stream::Error, 1, true};
    }
}

bool Render_Frame(Run_State& run) {
    const Options& options = run.Options;
    const int width = run.Frame.Screen_Width;
    const int height = run.Frame.Screen_Height;
    const int start = options.Start_Line;
    const bool antialias = options.On(SW_ANTIALIAS);
    // With antialiasing the line above the range is traced too, as the reference the first line
    // is compared with; it is never shown or written.
    const int first = antialias ? start - 1 : start;
    if (options.On(SW_KEY_STOP)) run.Keys.Start_Listening();

    for (int y = first; y < options.End_Line; ++y) {
        Report_Line_Start(y, run);
        for (int x = 0; x < width; ++x) {
            if (options.On(SW_KEY_STOP) && run.Keys.Key_Waiting()) {
                run.Stop_Requested = true;
                run.Keys.Read_Key();
            }
            if (run.Stop_Requested) return false;

            run.Context.Stats.Pixels += 1;
            Colour colour;
            Trace_Sample(run, width, height, x, y, colour);
            run.Current_Line[x] = colour;
            if (antialias) Antialias_Pixel(x, y, colour, run);
            if (y != start - 1 && options.On(SW_DISPLAY)) Plot_Colour(run, x, y, colour);
        }
        Finish_Line(y, run);
    }
    // The last line traced is still waiting in Previous_Line. An empty range traced nothing of
    // the picture (a complete file that was resumed, say), so nothing is added to the file then.
    if (options.On(SW_FILE_OUTPUT) && start < options.End_Line) {
        Write_Output_Line(run, run.Previous_Line, options.End_Line - 1);
    }
    return true;
}

void Report_Line_Start(int y, Run_State& run) {
    const Options& options = run.Options;
    const int width = run.Frame.Screen_Width;
    const int height = run.Frame.Screen_Height;
    if (options.Verbose_Text()) {
        switch (options.Verbose_Format) {
            case '0':
                std::printf("Halvo rendering %s to %s :\n", options.Input_File_Name.c_str(),
                            options.Output_File_Name.c_str());
                std::printf("Res %4d X %4d. Calc line %4d of %4d", width, height, y, height);
                if (!options.On(SW_ANTIALIAS)) std::printf("%c", '.');
                break;
            case 'O':
                std::printf("Line %4d", y);
                break;
            case '1':
                std::fprintf(stderr, "Res %4d X %4d. Calc line %4d of %4d", width, height, y,
                             height);
                if (!options.On(SW_ANTIALIAS)) std::fprintf(stderr, ".");
                break;
            default:
                break;
        }
    }
    if (options.On(SW_ANTIALIAS)) run.Line_Refine_Count = 0;
}

void Finish_Line(int y, Run_State& run) {
    const Options& options = run.Options;
    if (options.On(SW_FILE_OUTPUT) && y > options.Start_Line) {
        Write_Output_Line(run, run.Previous_Line, y - 1);
    }
    if (options.Verbose_Text()) {
        const bool on_error_stream = options.Verbose_Format == '1';
        if (options.On(SW_ANTIALIAS)) {
            std::fprintf(on_error_stream ? stderr : stdout, " supersampled %d times.",
                         run.Line_Refine_Count);
        }
        if (on_error_stream) {
            std::fprintf(stderr, "\r");
        } else {
            std::printf("\n");
        }
    }
    std::swap(run.Previous_Line, run.Current_Line);
    std::swap(run.Previous_Refined, run.Current_Refined);
}

void Antialias_Pixel(int x, int y, Colour& colour, Run_State& run) {
    const double threshold = run.Frame.Antialias_Threshold;
    const int width = run.Frame.Screen_Width;
    const int height = run.Frame.Screen_Height;
    Colour* current = run.Current_Line;
    Colour* previous = run.Previous_Line;

    run.Current_Refined[x] = 0;
    bool refine = false;
    if (x > 0 && Colour_Distance(current[x - 1], current[x]) >= threshold) {
        refine = true;
        if (!run.Current_Refined[x - 1]) {
            Refine_Pixel(current[x - 1], x - 1, y, width, height, run);
            run.Current_Refined[x - 1] = 1;
            run.Line_Refine_Count += 1;
        }
    }
    if (y != run.Options.Start_Line - 1 && Colour_Distance(previous[x], current[x]) >= threshold) {
        refine = true;
        if (!run.Previous_Refined[x]) {
            Refine_Pixel(previous[x], x, y - 1, width, height, run);
            run.Previous_Refined[x] = 1;
            run.Line_Refine_Count += 1;
        }
    }
    if (refine) {
        Refine_Pixel(current[x], x, y, width, height, run);
        run.Current_Refined[x] = 1;
        colour = current[x];
        run.Line_Refine_Count += 1;
    }
}

double Pixel_Jitter(int x, int y) {
    const uint16_t* hash_table = Noise_Data().Hash_Table;
    const auto& crc16 = Crc16_Table();
    // The coordinates are 16-bit values, so the reference line's -1 counts as 0xFFFF.
    uint16_t h = hash_table[static_cast<uint16_t>(x) & 0xFFF];
    h = hash_table[(h ^ static_cast<uint16_t>(y)) & 0xFFF];
    const int r = crc16[h & 0xFF] & 0x7FFF;
    return r / 32768.0 * 0.33333333 - 0.16666666;
}

void Refine_Pixel(Colour& colour, int x, int y, int width, int height, Run_State& run) {
    run.Context.Stats.Pixels_Supersampled += 1;
    const double jitter = Pixel_Jitter(x, y);
    Colour sum;
    for (const auto& offset : SAMPLE_OFFSETS) {
        Colour sample;
        Trace_Sample(run, width, height, x + jitter + offset[0], y + jitter + offset[1], sample);
        Scale_Colour(sample, sample, SAMPLE_WEIGHT);
        Sum_Colours(sum, sum, sample);
    }
    colour = sum;
}
