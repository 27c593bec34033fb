// The run sequence: banner, options, output handle, scene, screen, output file, tables, the render
// loop, and the end of the run.

#include "driver/run.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "driver/fatal_error.h"
#include "driver/render.h"
#include "driver/report.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/primary_caches.h"
#include "textures/noise.h"
#include "trace/prioq.h"

namespace {

// The handle of the family option f chose, with the default name when none was given.
void Create_Output_Handle(Run_State& run) {
    Options& options = run.Options;
    switch (options.Output_Format) {
        case 'd':
        case 'D':
            run.Output = Create_Dump_Handle();
            break;
        case 'r':
        case 'R':
            run.Output = Create_Raw_Handle(options.Start_Line);
            break;
        case 't':
        case 'T':
            run.Output = Create_Targa_Handle(options.Start_Line);
            break;
        default:
            throw Fatal(Format_Text("Unrecognized output file format %c\n", options.Output_Format));
    }
    // The create operation has said why.
    if (run.Output == nullptr) throw Fatal_Error{"", Message_Stream::Error, 1, true};
    if (options.Output_File_Name.empty()) {
        options.Output_File_Name = run.Output->Default_Name(run.Output);
    }
}

void Open_Output_File(Run_State& run, int16_t mode) {
    const Options& options = run.Options;
    if (run.Output->Open_Output(run.Output, options.Output_File_Name, run.Frame.Screen_Width,
                                run.Frame.Screen_Height, options.Output_Buffer_Size, mode) != 1) {
        throw Fatal_Error{"Error opening output file\n", Message_Stream::Error, 1, true};
    }
}

void Read_Scene(Run_State& run) {
    Tokenizer tokenizer(run.Options);
    tokenizer.Open_Scene(run.Options.Input_File_Name);
    std::fprintf(stderr, "Parsing...");
    Parse_Scene(tokenizer, run.Frame, run.Options);
    tokenizer.Close_Scene();
}

// Shuts the outputs down at the end of a run; status 1 when the file could not be finished.
int Finish_Run(Run_State& run) {
    if (Shut_Down_Outputs(run)) return 0;
    std::fprintf(stderr, "Error writing output file\n");
    return 1;
}

}  // namespace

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

int Run_Halvo(int argc, char** argv, Run_State& run) {
    Options& options = run.Options;
    Frame& frame = run.Frame;

    Show_Banner();
    if (argc < 2) Show_Usage();

    Set_Default_Options(options);
    run.Context.Stats = Statistics{};
    run.Output = nullptr;
    Load_Default_Options(options);
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '+' || argv[i][0] == '-') {
            Apply_Option(options, argv[i]);
        } else {
            Load_Option_File(options, argv[i]);
        }
    }
    if (options.End_Line == -1) options.End_Line = options.Screen_Height;

    if (options.On(SW_FILE_OUTPUT)) Create_Output_Handle(run);
    Show_Options_In_Effect(options);

    frame.Screen_Width = options.Screen_Width;
    frame.Screen_Height = options.Screen_Height;
    Read_Scene(run);

    if (options.On(SW_DISPLAY)) {
        std::printf("Displaying...\n");
        Display_Open(run.Screen, frame.Screen_Width, frame.Screen_Height,
                     Display_Settings_From(options));
        run.Display_Opened = true;
    }

    if (options.On(SW_FILE_OUTPUT)) {
        const bool resume = options.On(SW_RESUME);
        // Reading back replaces the picture size with the file's, so the line buffers are sized
        // only afterwards.
        Open_Output_File(run, resume ? OPEN_READ : OPEN_WRITE);
        Prepare_Line_Buffers(run);
        if (resume) Resume_From_Output(run);
    } else {
        // Without an output file there is nothing to resume from.
        Prepare_Line_Buffers(run);
    }

    Initialise_Queues(run.Context.Queues);
    Noise_Setup(run.Context);
    // The scene and the camera's origin are final now, so the shapes' primary-ray terms can be
    // worked out once, before the first ray.
    run.Context.Primary_Ray = &run.Camera_Ray;
    Fill_Primary_Caches(frame);

    run.Start_Time = std::time(nullptr);
    if (options.Verbose_Text()) {
        if (options.Verbose_Format == '1') {
            std::fprintf(stderr, "Halvo rendering %s to %s :\n", options.Input_File_Name.c_str(),
                         options.Output_File_Name.c_str());
        } else {
            std::printf("Rendering...\n");
        }
    }

    if (!Render_Frame(run)) return Finish_Run(run);  // stopped by a key: no statistics

    if (options.Verbose_Text() && options.Verbose_Format == '1') std::fprintf(stderr, "\n");
    run.End_Time = std::time(nullptr);
    run.Elapsed_Seconds = static_cast<double>(run.End_Time - run.Start_Time);

    Prompt_Exit(run);
    if (Finish_Run(run) != 0) return 1;
    Report_Statistics(run);
    return 0;
}

bool Shut_Down_Outputs(Run_State& run) {
    if (run.Options.On(SW_DISPLAY) && run.Display_Opened) {
        Display_Close(run.Screen);
        run.Display_Opened = false;
    }
    // Closing a handle twice, or one whose file never opened, does nothing.
    if (run.Output != nullptr) return run.Output->Close_Output(run.Output);
    return true;
}

void Prompt_Exit(Run_State& run) {
    if (!run.Options.On(SW_PROMPT_EXIT)) return;
    run.Keys.Start_Listening();
    std::printf("\a\a");
    std::fflush(stdout);
    if (!run.Keys.Wait_For_Key()) return;
    if (run.Keys.Read_Key() == 0) run.Keys.Read_Key();
}
