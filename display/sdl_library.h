#pragma once
// SDL2, opened when a window is first wanted rather than when the program starts: the library
// brings some fifty others with it (X, Wayland, sound), whose loading would otherwise cost every
// run, with or without a window, some ten milliseconds.

#include <SDL.h>

#include <string>

// The functions of SDL2 the window uses, with SDL's own types.
struct Sdl_Library {
    decltype(&::SDL_PollEvent) PollEvent;
    decltype(&::SDL_PumpEvents) PumpEvents;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout;
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_getenv) getenv;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&::SDL_CreateWindow) CreateWindow;
    decltype(&::SDL_DestroyWindow) DestroyWindow;
    decltype(&::SDL_SetWindowSize) SetWindowSize;
    decltype(&::SDL_GetWindowSurface) GetWindowSurface;
    decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&::SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects;
    decltype(&::SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom;
    decltype(&::SDL_UpperBlit) UpperBlit;  // what SDL_BlitSurface stands for
    decltype(&::SDL_FreeSurface) FreeSurface;
    decltype(&::SDL_GetTicks) GetTicks;
};

// The library, opened on the first call; null, with the reason, when it cannot be had here.
const Sdl_Library* Open_Sdl(std::string& reason);
