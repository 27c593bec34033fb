// The run sequence: banner, options, output handle, scene, screen, output file, tables, the render
// loop, and the end of the run.

#include "driver/run.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "base/fatal_error.h"
#include "driver/cluster.h"
#include "driver/help.h"
#include "driver/line_pool.h"
#include "driver/line_renderer.h"
#include "driver/output_claim.h"
#include "driver/output_writer.h"
#include "driver/render.h"
#include "driver/report.h"
#include "driver/scene_digest.h"
#include "imagefiles/output_formats.h"
#include "accel/acceleration_build.h"
#include "scene/parser.h"
#include "trace/scene_model.h"
#include "scene/tokenizer.h"
#include "textures/noise.h"
#include "trace/prioq.h"

namespace {

// The handle of the format option f chose, with the default name when none was given.
void Create_Output_Handle(Run_State& run) {
    Options& options = run.Options;
    if (run.Output == nullptr) {
        const Output_Format* format = Find_Output_Format(options.Output_Format);
        if (format == nullptr) {
            throw Fatal(Format_Text("Unrecognized output file format %c\n", options.Output_Format));
        }
        run.Output = format->Create(options.Start_Line, options.End_Line);
        // The create operation has said why.
        if (run.Output == nullptr) throw Fatal_Error{"", Message_Stream::Error, 1, true};
        run.Owns_Output = true;
    }
    if (options.Output_File_Name.empty()) {
        options.Output_File_Name = Default_Name(run.Output);
    }
}

// Start and end lines beyond the picture are held to it, both to 0 ... height (the end line is
// the first one not traced), so that the file never holds a line its header does not describe:
// "+e100 +h24" ends at 24, "+s-5" starts at 0, and an end at or before the start traces nothing.
void Fit_Lines_To(Options& options, int16_t height) {
    auto fit = [height](int16_t line) {
        return line < 0 ? int16_t{0} : line > height ? height : line;
    };
    options.Start_Line = fit(options.Start_Line);
    options.End_Line = fit(options.End_Line);
}

// A picture of no pixels would make a file of a header and nothing else, or of lines of no
// bytes: it is refused before anything is read or written.
void Refuse_Empty_Picture(const Options& options) {
    if (options.Screen_Width >= 1 && options.Screen_Height >= 1) return;
    throw Fatal(
        Format_Text("Picture size %d x %d has no pixels: width and height must be at "
                    "least 1\n",
                    options.Screen_Width, options.Screen_Height));
}

// A file that is not one of the format's pictures, or holds more than its header describes, is
// left as it is.
void Open_Output_File(Run_State& run, int16_t mode) {
    const Options& options = run.Options;
    const int result = Open_Output(run.Output, options.Output_File_Name, run.Frame.Screen_Width,
                                   run.Frame.Screen_Height, options.Output_Buffer_Size, mode);
    if (result == OPEN_NOT_OURS) {
        throw Fatal_Error{"Error reading aborted data file\n", Message_Stream::Error, 1, true};
    }
    if (result != OPEN_DONE) throw Output_Open_Error(*run.Output);
}

void Read_Scene(Run_State& run) {
    Scene_Settings settings = run.Options.Scene();
    settings.Read_Files = &run.Scene_Files;
    Tokenizer tokenizer(settings);
    if (run.Scene_From_Text) {
        tokenizer.Open_Scene_Text(run.Options.Input_File_Name, run.Scene_Text);
    } else {
        tokenizer.Open_Scene(run.Options.Input_File_Name);
    }
    std::fprintf(stderr, "Parsing...");
    Parse_Scene(tokenizer, run.Frame, settings);
    tokenizer.Close_Scene();
}

// Debug texts follow the order every ray is traced in, and random dither the order of every
// draw, so either keeps the whole render on one thread (of one process, under mpirun).
int Threads_Wanted(const Run_State& run) {
    const Options& options = run.Options;
    const int threads = Thread_Count(options.Threads);
    if (threads <= 1 || options.On(SW_DEBUG) || Frame_Uses_Random_Dither(run.Frame)) return 1;
    return threads;
}

// The same, saying so when the scene's dither keeps the render on one thread, and under mpirun
// also when debug texts keep it in one process.
int Threads_For(const Run_State& run) {
    const Options& options = run.Options;
    const int threads = Threads_Wanted(run);
    const bool processes = run.Processes != nullptr;
    if (threads == 1 && options.On(SW_VERBOSE)) {
        if (options.On(SW_DEBUG)) {
            if (processes) {
                std::fprintf(stderr,
                             "Debug texts follow the order of every ray: rendering on one "
                             "thread of one process\n");
            }
        } else if ((Thread_Count(options.Threads) > 1 || processes) &&
                   Frame_Uses_Random_Dither(run.Frame)) {
            std::fprintf(stderr, processes ? "The scene dithers its light at random: rendering "
                                             "on one thread of one process\n"
                                           : "The scene dithers its light at random: rendering "
                                             "on one thread\n");
        }
    }
    return threads;
}

// A new file of a render on several threads, or on several processes (whose lines come to the
// render loop as fast as all of them trace), is opened and written by a thread of its own, which
// the render loop keeps up with before it prints anything; progress texts, printed every line,
// would leave that thread nothing to do ahead.
bool Writes_On_A_Thread(const Run_State& run, bool resume) {
#if defined(__EMSCRIPTEN__)
    // In the browser a thread's file calls are handed to the module's main thread, which is the
    // render loop's: the loop writes the file itself.
    (void)run, (void)resume;
    return false;
#else
    const Options& options = run.Options;
    const bool processes = run.Processes != nullptr && run.Processes->Processes() > 1 &&
                           !options.On(SW_DEBUG) && !Frame_Uses_Random_Dither(run.Frame);
    return options.On(SW_FILE_OUTPUT) && !resume && !options.Verbose_Text() &&
           Can_Encode_Lines(run.Output) && (Threads_Wanted(run) > 1 || processes);
#endif
}

// What the other processes of a render under mpirun are told. Debug texts and random dither
// follow the order of every ray, so either keeps the render in process 0.
Cluster_Start Cluster_Start_Of(const Run_State& run) {
    const Options& options = run.Options;
    Cluster_Start start;
    start.Width = run.Frame.Screen_Width;
    start.Height = run.Frame.Screen_Height;
    start.Settings = run.Context->Settings;
    start.Start_Line = options.Start_Line;
    const int first = options.On(SW_ANTIALIAS) ? options.Start_Line - 1 : options.Start_Line;
    start.Shared =
        !options.On(SW_DEBUG) && !Frame_Uses_Random_Dither(run.Frame) && first < options.End_Line;
    start.Colours_Read = options.On(SW_ANTIALIAS) || options.On(SW_DISPLAY);
    start.Antialias = options.On(SW_ANTIALIAS);
    start.Output = options.On(SW_FILE_OUTPUT) ? run.Output : nullptr;
    return start;
}

}  // namespace

Run_State::Run_State(Display& screen, Keyboard& keys) : Screen(screen), Keys(keys) {}

Run_State::~Run_State() {
    // The threads tracing ahead encode lines through the output handle: they stop first.
    Started_Threads.reset();
    Renderer.reset();
    // The writer's last lines go to the file before it is closed.
    Writer.reset();
    if (Owns_Output) Free_Output_Handle(Output);
}

Fatal_Error Output_Open_Error(const Output_Handle& handle) {
    std::string text = "Error opening output file\n";
    if (!handle.Failure.empty()) text += handle.Failure + "\n";
    return Fatal_Error{text, Message_Stream::Error, 1, true};
}

Fatal_Error Output_Write_Error(const Output_Handle* handle) {
    std::string text = "Error writing output file\n";
    if (handle != nullptr && !handle->Failure.empty()) text += handle->Failure + "\n";
    return Fatal_Error{text, Message_Stream::Error, 1, true};
}

void Show_Banner() {
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  Halvo Raytracer\n");
    std::fprintf(stderr, "  BETA Version 0.51\n");
    std::fprintf(stderr, "  -------------------------------\n");
}

Display_Settings Display_Settings_From(const Options& options) {
    Display_Settings settings;
    settings.Display_Type = options.Display_Type;
    settings.Palette_Option = options.Palette_Option;
    settings.Box_Given = options.Box_Given != 0;
    settings.Center_Given = options.Center_Given != 0;
    settings.Force_SVGA_Given = options.Force_SVGA_Given != 0;
    return settings;
}

Render_Settings Render_Settings_From(const Options& options) {
    Render_Settings settings;
    settings.Quality = options.Quality;
    settings.Debug = options.On(SW_DEBUG);
    settings.Accelerate = options.Accelerate;
    settings.Antialias_Threshold = options.Antialias_Threshold;
    return settings;
}

void Read_Options(int argc, char** argv, Options& options) {
    Set_Default_Options(options);
    Load_Default_Options(options);
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '+' || argv[i][0] == '-') {
            Apply_Option(options, argv[i]);
            continue;
        }
        // A scene named first, where an option file goes, is read as one and refused: the
        // message that says so is followed by how to name a scene.
        const std::string hint = i == 1 ? Scene_Name_Hint(argv[i]) : "";
        try {
            if (!Load_Option_File(options, argv[i])) std::fputs(hint.c_str(), stderr);
        } catch (Fatal_Error& error) {
            error.Text += hint;
            throw;
        }
    }
}

void Prepare_Run(Run_State& run) {
    Options& options = run.Options;
    Frame& frame = run.Frame;
    const bool end_at_bottom = options.End_Line == -1;
    if (end_at_bottom) options.End_Line = options.Screen_Height;
    Fit_Lines_To(options, options.Screen_Height);

    if (options.On(SW_FILE_OUTPUT)) Create_Output_Handle(run);
    Show_Options_In_Effect(options);
    // A render without option f is traced and counted, and then gone: said before it starts.
    if (!options.On(SW_FILE_OUTPUT)) std::fputs(NO_FILE_NOTICE, stderr);
    Refuse_Empty_Picture(options);

    frame.Screen_Width = options.Screen_Width;
    frame.Screen_Height = options.Screen_Height;
    // Starting the threads takes long enough to be worth doing while the scene is read; a scene
    // that must be rendered on one thread lets them go unused.
    const int threads = Thread_Count(options.Threads);
    if (threads > 1 && !options.On(SW_DEBUG)) {
        run.Started_Threads = std::make_unique<Line_Pool>(threads);
    }
    Read_Scene(run);

    if (options.On(SW_DISPLAY)) {
        std::printf("Displaying...\n");
        Display_Open(run.Screen, frame.Screen_Width, frame.Screen_Height,
                     Display_Settings_From(options));
        run.Display_Opened = true;
    }

    const Noise_Tables& noise = Noise_Setup();
    run.Context = std::make_unique<Render_Context>(frame, noise, Render_Settings_From(options));
    Count_Noise_Setup(run.Context->Stats);

    // Reading back replaces the picture size with the file's, so the line buffers are sized
    // only afterwards.
    const bool resume = options.On(SW_FILE_OUTPUT) && options.On(SW_RESUME);
    // A file written on a thread of its own is opened there, as the last step here.
    const bool writer = Writes_On_A_Thread(run, resume);
    // Under mpirun nothing is touched until every process has read the same scene.
    if (run.Processes != nullptr)
        run.Processes->Hear_Ready(Scene_Digest_Of(run.Scene_Files, options));
    // The file is claimed (none of the scene's own, locked against other runs) just before it is
    // opened, here or by the writer's thread.
    if (options.On(SW_FILE_OUTPUT) && !writer) {
        Claim_Output_Files(run, resume);
        Open_Output_File(run, resume ? OPEN_READ : OPEN_WRITE);
    }
    run.Renderer = std::make_unique<Line_Renderer>(frame, *run.Context, options.On(SW_ANTIALIAS),
                                                   options.Start_Line);
    if (resume) {
        // The picture is the file's now; the lines still to trace must lie inside it, and when
        // no end was given, go on to its bottom.
        Resume_From_Output(run);
        if (end_at_bottom) options.End_Line = frame.Screen_Height;
        Fit_Lines_To(options, frame.Screen_Height);
    }

    Initialise_Queues(run.Context->Queues);
    // The scene and the camera's origin are final now, so the shapes' primary-ray terms can be
    // worked out once, before the first ray.
    Fill_Primary_Caches(frame);
    // Debug texts tell of every object test, so a debug run tests every object.
    if (options.Accelerate && !options.On(SW_DEBUG))
        Prepare_Acceleration(frame, Thread_Count(options.Threads));
    run.Threads = Threads_For(run);
    if (run.Threads <= 1) run.Started_Threads.reset();
    if (writer) {
        Claim_Output_Files(run, false);
        // A thread the system will not start (or no memory for it) leaves the file to the render
        // loop.
        try {
            run.Writer = std::make_unique<Output_Writer>(run.Output, options.Output_File_Name,
                                                         frame.Screen_Width, frame.Screen_Height,
                                                         options.Output_Buffer_Size);
        } catch (const std::system_error&) {
            Open_Output_File(run, OPEN_WRITE);
        } catch (const std::bad_alloc&) {
            Open_Output_File(run, OPEN_WRITE);
        }
    }
}

int Finish_Run(Run_State& run, bool completed) {
    const Options& options = run.Options;
    if (completed) {
        if (options.Verbose_Text() && options.Verbose_Format == '1') std::fprintf(stderr, "\n");
        run.End_Time = std::time(nullptr);
        run.Elapsed_Seconds = static_cast<double>(run.End_Time - run.Start_Time);
        Prompt_Exit(run);
    }
    if (!Shut_Down_Outputs(run)) {
        std::fputs(Output_Write_Error(run.Output).Text.c_str(), stderr);
        return 1;
    }
    // A stop by key ends without statistics.
    if (completed) Report_Statistics(run);
    return 0;
}

int Run_Halvo(int argc, char** argv, Run_State& run) {
    const int answered = Answer_Long_Option(argc, argv);
    if (answered >= 0) return answered;
    Show_Banner();
    if (argc < 2) Show_Usage();
    Read_Options(argc, argv, run.Options);
    Prepare_Run(run);
    if (run.Processes != nullptr)
        run.Lines_From_Processes = run.Processes->Start(Cluster_Start_Of(run));

    const Options& options = run.Options;
    run.Start_Time = std::time(nullptr);
    if (options.Verbose_Text()) {
        if (options.Verbose_Format == '1') {
            std::fprintf(stderr, "Halvo rendering %s to %s :\n", options.Input_File_Name.c_str(),
                         options.Output_File_Name.c_str());
        } else {
            std::printf("Rendering...\n");
        }
    }
    return Finish_Run(run, Render_Frame(run));
}

bool Shut_Down_Outputs(Run_State& run) {
    if (run.Options.On(SW_DISPLAY) && run.Display_Opened) {
        Display_Close(run.Screen);
        run.Display_Opened = false;
    }
    // Every line handed to the writer is written before the file is closed; the writer may have
    // closed it already.
    bool closed = true;
    if (run.Writer != nullptr) {
        run.Writer->End();
        closed = run.Writer->Closed_Soundly();
        run.Writer.reset();
    }
    // Closing a handle twice, or one whose file never opened, does nothing.
    if (run.Output != nullptr) closed = Close_Output(run.Output) && closed;
    return closed;
}

void Prompt_Exit(Run_State& run) {
    if (!run.Options.On(SW_PROMPT_EXIT)) return;
    run.Keys.Start_Listening();
    std::printf("\a\a");
    std::fflush(stdout);
    if (!run.Keys.Wait_For_Key()) return;
    if (run.Keys.Read_Key() == 0) run.Keys.Read_Key();
}
