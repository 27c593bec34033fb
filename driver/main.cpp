// The program entry: runs halvo and turns the error that ended a run into its message and exit
// status.

#include <cstdio>
#include <new>

#include "display/display.h"
#include "base/fatal_error.h"
#include "driver/keyboard.h"
#include "driver/run.h"


int main(int argc, char** argv) {
    // No screen adapter is driven yet: with option d the picture goes to a screen in memory and
    // nothing is shown.
    Memory_Display screen;
    Terminal_Keyboard keyboard;
    Run_State run(screen, keyboard);
    try {
        return Run_Halvo(argc, argv, run);
    } catch (const Fatal_Error& error) {
        std::FILE* stream = error.Stream == Message_Stream::Output ? stdout : stderr;
        std::fwrite(error.Text.data(), 1, error.Text.size(), stream);
        if (error.Shut_Down) Shut_Down_Outputs(run);
        return error.Status;
    } catch (const Out_Of_Memory& error) {
        std::fprintf(stderr, "%s\n", error.Message);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Out of memory\n");
        return 1;
    }
}
