// The program entry: runs halvo and turns the error that ended a run into its message and exit
// status.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// (glibc's own header, once a standard header has said whose C library this is.)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/fatal_error.h"
#include "display/screen_window.h"
#include "display/vga_display.h"
#include "display/vga_machine.h"
#include "display/windowed_display.h"
#include "driver/cluster.h"
#include "driver/cluster_worker.h"
#include "driver/keyboard.h"
#include "driver/run.h"
#include "driver/window_keyboard.h"
#include "driver/worker_scene.h"

namespace {

// The machine option d draws on: a Tseng Labs ET4000 with 1 MB and a high-colour converter,
// unless HALVO_VGA describes another.
Vga_Machine_Config Display_Machine() {
    Vga_Machine_Config config = Machine_With(Vga_Chip::Tseng_4000, 1024);
    config.High_Colour_Dac = true;
    if (const char* description = std::getenv("HALVO_VGA")) {
        std::string error;
        Vga_Machine_Config described = config;
        if (Parse_Machine_Description(description, described, error)) {
            config = described;
        } else {
            std::fprintf(stderr, "HALVO_VGA: %s\n", error.c_str());
        }
    }
    config.Real_Clock = true;
    config.Print_Messages = true;
    return config;
}

// The program is over once the picture is: memory freed on the way out (the threads' ring of
// lines, the scene) need not go back to the system, which costs a millisecond or two of page
// unmapping when fifteen threads have touched it. glibc gives back the top of a heap above the
// trim threshold and unmaps blocks above the map threshold when they are freed; both are raised.
void Keep_Freed_Memory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    Keep_Freed_Memory();
    // Nothing of the machine is allocated, and no window opened, unless option d opens it.
    Vga_Machine machine(Display_Machine());
    Vga_Display adapter(machine);
    Screen_Window window(machine);
    Windowed_Display screen(adapter, window);
    Terminal_Keyboard terminal;
    Window_Keyboard keyboard(terminal, window);
    // Under mpirun with other processes, this one may be one that only traces lines.
    std::unique_ptr<Cluster> processes = Join_Cluster(argc, argv);
    if (processes != nullptr && !processes->Is_Process_Zero())
        return processes->Work(*Scene_For_Worker(argc, argv, screen, keyboard));
    Run_State run(screen, keyboard);
    run.Processes = processes.get();
    int status;
    try {
        status = Run_Halvo(argc, argv, run);
    } catch (const Fatal_Error& error) {
        std::FILE* stream = error.Stream == Message_Stream::Output ? stdout : stderr;
        std::fwrite(error.Text.data(), 1, error.Text.size(), stream);
        if (error.Shut_Down) Shut_Down_Outputs(run);
        status = error.Status;
    } catch (const Out_Of_Memory& error) {
        std::fprintf(stderr, "%s\n", error.Message);
        Shut_Down_Outputs(run);
        status = 1;
    } catch (const std::bad_alloc&) {
        // The file keeps the whole lines written, as after any other error.
        std::fprintf(stderr, "Out of memory\n");
        Shut_Down_Outputs(run);
        status = 1;
    }
    // The other processes end with this one's status.
    if (processes != nullptr) status = processes->End(status);
    return status;
}
