#pragma once
// One run of the ray tracer, from the banner to the statistics, in three steps: Prepare_Run reads
// the options and the scene and opens the outputs, Render_Frame (driver/render.h) traces the
// lines, Finish_Run ends the run. Everything a run holds lives in one Run_State, which main owns,
// so that an error anywhere can still shut the outputs down.

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "display/display.h"
#include "driver/keyboard.h"
#include "driver/options.h"
#include "imagefiles/output_handle.h"
#include "imagefiles/output_lock.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

class Line_Pool;
class Line_Sink;
class Cluster;
class Line_Renderer;
class Output_Writer;

struct Run_State {
    Run_State(Display& screen, Keyboard& keys);
    ~Run_State();
    Run_State(const Run_State&) = delete;
    Run_State& operator=(const Run_State&) = delete;

    struct Options Options;
    struct Frame Frame;
    // Made once the options are read and the scene is parsed: the one renderer of the run.
    std::unique_ptr<Render_Context> Context;
    std::unique_ptr<Line_Renderer> Renderer;
    // Every file the scene read (scene, includes, pictures), recorded as it was opened; none for
    // a scene read from text.
    Files_Read Scene_Files;
    // Set before Prepare_Run, the scene is read from this text instead of the input file (under
    // the input file's name).
    std::string Scene_Text;
    bool Scene_From_Text = false;

    Display& Screen;
    bool Display_Opened = false;
    Keyboard& Keys;
    // Created from the output format and freed with the run, unless one was given before
    // Prepare_Run (Owns_Output false).
    Output_Handle* Output = nullptr;
    bool Owns_Output = true;
    // The output files' locks, held from before they are opened to the end of the run.
    Output_Lock Output_Locks;
    // With several threads (and no progress texts), the output file is opened and written by a
    // thread of its own; null when the render loop writes it itself.
    std::unique_ptr<Output_Writer> Writer;
#if defined(__EMSCRIPTEN__)
    // The browser's build only (the program has none, and its hot code keeps its shape): sinks
    // the caller adds, told of every line after the run's own, such as the page's picture.
    std::vector<Line_Sink*> More_Sinks;
#endif

    // Threads tracing lines ahead of the render loop; 1 traces every ray in the loop itself.
    int Threads = 1;
    // Those threads, started while the scene is read and waiting for the render loop; null
    // when none were started or the render traces on one thread after all.
    std::unique_ptr<Line_Pool> Started_Threads;
    // The processes mpirun started with this one (none for an ordinary run), and whether they
    // trace the lines of this render.
    Cluster* Processes = nullptr;
    bool Lines_From_Processes = false;
    bool Stop_Requested = false;
    std::time_t Start_Time = 0, End_Time = 0;
    double Elapsed_Seconds = 0;
};

void Show_Banner();
// The line on the error stream, after the options in effect, of a run without option f.
constexpr const char* NO_FILE_NOTICE = "No file will be written: +f writes the picture to one\n";
// The whole run: the banner, Read_Options, Prepare_Run, Render_Frame, Finish_Run. Returns the exit
// status (0 after a normal run or a stop by key, 1 when the output file could not be completed);
// every other error is thrown as a Fatal_Error (or Out_Of_Memory) for main to print.
int Run_Halvo(int argc, char** argv, Run_State& run);
// The options of the four sources, in order: defaults, "halvo.def", "HALVOOPT", the command
// line (with its option file).
void Read_Options(int argc, char** argv, Options& options);
// From the options read: output handle, scene, screen, output file (read back when resuming), the
// render context and the shapes' primary-ray terms: everything up to the first ray.
void Prepare_Run(Run_State& run);
// After the render loop: with a complete render, the end prompt, the outputs shut down and the
// statistics; after a stop by key, the outputs shut down only. The exit status.
int Finish_Run(Run_State& run, bool completed);
// The screen back to text, the output file closed, so the lines already written can be resumed.
// False when the file's last lines could not be written; safe to call more than once.
bool Shut_Down_Outputs(Run_State& run);
// The error that ends a run whose output file did not open: "Error opening output file\n", then
// the system's reason on a line of its own when it gave one; the outputs are shut down with it.
Fatal_Error Output_Open_Error(const Output_Handle& handle);
// The same for a line or a close the file refused: "Error writing output file\n", then the
// system's reason on a line of its own when the handle (if any) has one.
Fatal_Error Output_Write_Error(const Output_Handle* handle);
// With option p: two bells, then waits for a key (an extended key sends two codes, both read).
// Without a terminal no key can come, so the bells are all there is.
void Prompt_Exit(Run_State& run);
// What the screen is told of the options.
Display_Settings Display_Settings_From(const Options& options);
// What the tracer is told of the options.
Render_Settings Render_Settings_From(const Options& options);
