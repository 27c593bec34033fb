#pragma once
// One run of the ray tracer, from the banner to the statistics: the options, the frame, the
// render context and the render loop's state all live in one Run_State, which main owns, so that
// an error anywhere can still shut the outputs down.

#include <cstdint>
#include <ctime>
#include <memory>

#include "display/display.h"
#include "driver/keyboard.h"
#include "driver/options.h"
#include "imagefiles/output_handle.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/vector.h"

struct Run_State {
    Run_State(Display& screen, Keyboard& keys) : Screen(screen), Keys(keys) {}
    Run_State(const Run_State&) = delete;
    Run_State& operator=(const Run_State&) = delete;

    struct Options Options;
    struct Frame Frame;
    Render_Context Context{Frame, Options};

    Display& Screen;
    bool Display_Opened = false;
    Keyboard& Keys;
    Output_Handle* Output = nullptr;  // created from the output format; never freed

    // The one ray every primary and sub-pixel sample uses; its origin is the view point.
    Ray Camera_Ray;

    // Two lines of width + 1 colours, swapped after every line so that Previous_Line is always
    // the line above Current_Line; and, with antialiasing, a refined flag for each of their
    // pixels.
    std::unique_ptr<Colour[]> Line_Storage[2];
    std::unique_ptr<uint8_t[]> Refined_Storage[2];
    Colour* Previous_Line = nullptr;
    Colour* Current_Line = nullptr;
    uint8_t* Previous_Refined = nullptr;
    uint8_t* Current_Refined = nullptr;
    int16_t Line_Refine_Count = 0;

    bool Stop_Requested = false;
    std::time_t Start_Time = 0, End_Time = 0;
    double Elapsed_Seconds = 0;
};

// A colour component in [0, 1] to a screen byte: the factor 2 to the power 8, minus 1.
constexpr double Colour_Scale = 255;

void Show_Banner();
// The whole run. Returns the exit status (0 after a normal run or a stop by key, 1 when the
// output file could not be completed); every other error is thrown as a Fatal_Error (or
// Out_Of_Memory) for main to print.
int Run_Halvo(int argc, char** argv, Run_State& run);
// The screen back to text, the output file closed, so the lines already written can be resumed.
// False when the file's last lines could not be written; safe to call more than once.
bool Shut_Down_Outputs(Run_State& run);
// With option p: two bells, then waits for a key (an extended key sends two codes, both read).
// Without a terminal no key can come, so the bells are all there is.
void Prompt_Exit(Run_State& run);
// What the screen is told of the options.
Display_Settings Display_Settings_From(const Options& options);
