/*
 * Loads SDL2 at run time and hands out a table of its functions, so the program needs no link-time
 * dependency on it. Open_Sdl tries two library names, then Find_All fills the table through Find,
 * one symbol at a time. The table is handed out only when every function was found. The outcome,
 * good or bad, is kept in statics and answers all later calls.
 */
#include "display/sdl_library.h"

#include <dlfcn.h>

namespace {

// The member passed in supplies the pointer type for the cast; a missing symbol leaves it null.
template <class Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The chain stops at the first missing name and leaves the later members unfilled, so the table is
// usable only after true.
bool Find_All(void* library, Sdl_Library& sdl) {
    return Find(library, "SDL_PollEvent", sdl.PollEvent) &&
           Find(library, "SDL_PumpEvents", sdl.PumpEvents) &&
           Find(library, "SDL_WaitEventTimeout", sdl.WaitEventTimeout) &&
           Find(library, "SDL_SetHint", sdl.SetHint) && Find(library, "SDL_getenv", sdl.getenv) &&
           Find(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
           Find(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
           Find(library, "SDL_GetError", sdl.GetError) &&
           Find(library, "SDL_GetCurrentVideoDriver", sdl.GetCurrentVideoDriver) &&
           Find(library, "SDL_CreateWindow", sdl.CreateWindow) &&
           Find(library, "SDL_DestroyWindow", sdl.DestroyWindow) &&
           Find(library, "SDL_SetWindowSize", sdl.SetWindowSize) &&
           Find(library, "SDL_GetWindowSurface", sdl.GetWindowSurface) &&
           Find(library, "SDL_UpdateWindowSurface", sdl.UpdateWindowSurface) &&
           Find(library, "SDL_UpdateWindowSurfaceRects", sdl.UpdateWindowSurfaceRects) &&
           Find(library, "SDL_CreateRGBSurfaceWithFormatFrom",
                sdl.CreateRGBSurfaceWithFormatFrom) &&
           Find(library, "SDL_UpperBlit", sdl.UpperBlit) &&
           Find(library, "SDL_FreeSurface", sdl.FreeSurface) &&
           Find(library, "SDL_GetTicks", sdl.GetTicks);
}

}  // namespace

// The library stays open until the program ends, as SDL's video part does (see the window).
const Sdl_Library* Open_Sdl(std::string& reason) {
    static Sdl_Library sdl;
    static bool tried = false, found = false;
    static std::string why;
    // A failure is remembered too: later calls do not search again.
    if (!tried) {
        tried = true;
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // SDL's symbols out of the lookup for libraries loaded afterwards.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            // dlerror reports the latest failure, so the text concerns the second name tried.
            const char* error = dlerror();
            why = std::string("SDL2 cannot be loaded (") + (error != nullptr ? error : "?") + ")";
        } else if (!Find_All(library, sdl)) {
            why = "SDL2 cannot be loaded (a function is missing from the library)";
        } else {
            found = true;
        }
    }
    // On success the caller's reason is left untouched.
    if (!found) reason = why;
    return found ? &sdl : nullptr;
}
