// The screen window through SDL2: the machine's screen copied into the window's surface, only the
// rows that changed and at most every few milliseconds; keys turned into PC keyboard codes.

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "display/screen_window.h"
#include "display/sdl_library.h"
#include "display/vga_machine.h"

namespace {

// The window is redrawn at most this often while lines arrive (25 times a second).
constexpr Uint32 UPDATE_INTERVAL_MS = 40;

// Video drivers that put a window on a real desktop. SDL falls back to drivers that draw
// nowhere (offscreen, dummy) when there is no display: those show nothing.
bool Shows_Windows(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// The scan code an extended key sends after its 0, or 0 for a key that is not one.
int Extended_Code(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return 72;
        case SDLK_DOWN:
            return 80;
        case SDLK_LEFT:
            return 75;
        case SDLK_RIGHT:
            return 77;
        case SDLK_HOME:
            return 71;
        case SDLK_END:
            return 79;
        case SDLK_PAGEUP:
            return 73;
        case SDLK_PAGEDOWN:
            return 81;
        case SDLK_INSERT:
            return 82;
        case SDLK_DELETE:
            return 83;
        case SDLK_F11:
            return 133;
        case SDLK_F12:
            return 134;
        default:
            if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + static_cast<int>(key - SDLK_F1);
            return 0;
    }
}

// The character code of a key on a US layout, or -1 for a key without one (shift alone, say).
int Character_Code(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const SDL_Keycode sym = key.sym;
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_ESCAPE:
            return 27;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        default:
            break;
    }
    if (sym >= 'a' && sym <= 'z') {
        if (ctrl) return static_cast<int>(sym - 'a' + 1);
        return static_cast<int>(shift != caps ? sym - 'a' + 'A' : sym);
    }
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<int>('1' + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return '0';
    if (sym >= 32 && sym < 127) {
        if (!shift) return static_cast<int>(sym);
        static const char plain[] = "1234567890-=[]\\;',./`";
        static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
        const char* at = std::strchr(plain, static_cast<int>(sym));
        return at != nullptr ? shifted[at - plain] : static_cast<int>(sym);
    }
    return -1;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of a sanitizer build: the D-Bus library SDL opens keeps a little memory until
// the process ends, by design.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

struct Screen_Window::Backend {
    const Sdl_Library* Sdl = nullptr;
    SDL_Window* Window = nullptr;
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    Uint32 Last_Shown = 0;
    bool Shown_Once = false;
    bool Redraw_All = true;  // the window lost what it showed (exposed, resized)
    std::deque<int> Keys;

    void Handle_Events() {
        SDL_Event event;
        while (Sdl->PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) {
                const int extended = Extended_Code(event.key.keysym.sym);
                if (extended != 0) {
                    Keys.push_back(0);
                    Keys.push_back(extended);
                } else {
                    const int code = Character_Code(event.key.keysym);
                    if (code >= 0) Keys.push_back(code);
                }
            } else if (event.type == SDL_WINDOWEVENT) {
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    Redraw_All = true;
                } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    Keys.push_back(27);
                    Destroy();
                    return;
                }
            } else if (event.type == SDL_QUIT) {
                Keys.push_back(27);
                Destroy();
                return;
            }
        }
    }

    // Closes the window. SDL's video part stays up until the program ends: shutting it down
    // would unload the X libraries it opened, and with them the record of what they still hold.
    void Destroy() {
        if (Window != nullptr) Sdl->DestroyWindow(Window);
        Window = nullptr;
        Sdl->PumpEvents();  // the server hears of it now
    }
};

Screen_Window::Screen_Window(Vga_Machine& machine) : machine_(machine) {}

Screen_Window::~Screen_Window() {
    Close();
}

bool Screen_Window::Open(std::string& reason) {
    if (backend_ && backend_->Window != nullptr) return true;
    std::string why;
    const Sdl_Library* sdl = Open_Sdl(why);
    if (sdl == nullptr) {
        reason = "no display to show a window on (" + why + ")";
        return false;
    }
    backend_ = std::make_unique<Backend>();
    backend_->Sdl = sdl;
    // The run keeps its own handlers (they put the terminal back); SDL must not take them.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's pixels go to the X server as they are; through OpenGL they would cost more
    // than the tracing where only a software renderer is to be had.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only drivers that show a window are tried (SDL_VIDEODRIVER still wins when set), and
    // Wayland only when there is one: asked without, its library complains on the error stream.
    const char* wayland = sdl->getenv("WAYLAND_DISPLAY");
    sdl->SetHint(SDL_HINT_VIDEODRIVER, wayland != nullptr && *wayland ? "wayland,x11" : "x11");
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = std::string("no display to show a window on (") + sdl->GetError() + ")";
        backend_.reset();
        return false;
    }
    const char* driver = sdl->GetCurrentVideoDriver();
    if (!Shows_Windows(driver)) {
        reason = std::string("no display to show a window on (only SDL's '") +
                 (driver != nullptr ? driver : "?") + "' video driver)";
        sdl->QuitSubSystem(SDL_INIT_VIDEO);
        backend_.reset();
        return false;
    }
    const Screen_Geometry screen = machine_.Screen();
    backend_->Width = screen.Width > 0 ? screen.Width : 320;
    backend_->Height = screen.Height > 0 ? screen.Height : 200;
    backend_->Window = sdl->CreateWindow("halvo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         backend_->Width, backend_->Height, SDL_WINDOW_SHOWN);
    if (backend_->Window == nullptr) {
        reason = std::string("the window could not be made (") + sdl->GetError() + ")";
        backend_.reset();
        return false;
    }
    Update(true);
    return true;
}

bool Screen_Window::Is_Open() const {
    return backend_ && backend_->Window != nullptr;
}

void Screen_Window::Update(bool at_once) {
    if (!Is_Open()) return;
    Backend& b = *backend_;
    b.Handle_Events();
    if (b.Window == nullptr) return;
    const Uint32 now = b.Sdl->GetTicks();
    if (!at_once && b.Shown_Once && now - b.Last_Shown < UPDATE_INTERVAL_MS) return;

    const Screen_Geometry screen = machine_.Screen();
    if (screen.Width > 0 && screen.Height > 0 &&
        (screen.Width != b.Width || screen.Height != b.Height)) {
        b.Width = screen.Width;
        b.Height = screen.Height;
        b.Sdl->SetWindowSize(b.Window, b.Width, b.Height);
        b.Redraw_All = true;
    }
    int first = 0, last = -1;
    const bool changed = machine_.Take_Changed_Rows(first, last);
    if (b.Redraw_All || !b.Shown_Once) {
        first = 0;
        last = b.Height - 1;
    } else if (!changed) {
        return;
    }
    if (screen.Width == b.Width && screen.Height == b.Height) {
        machine_.Screen_Rows(b.Pixels, first, last);
    } else {
        b.Pixels.assign(static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height), 0);
    }
    SDL_Surface* target = b.Sdl->GetWindowSurface(b.Window);
    if (target == nullptr) return;
    SDL_Surface* source = b.Sdl->CreateRGBSurfaceWithFormatFrom(
        b.Pixels.data(), b.Width, b.Height, 32, b.Width * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    SDL_Rect rows = {0, first, b.Width, last - first + 1};
    b.Sdl->UpperBlit(source, &rows, target, &rows);
    b.Sdl->FreeSurface(source);
    if (b.Redraw_All || !b.Shown_Once) {
        b.Sdl->UpdateWindowSurface(b.Window);
    } else {
        b.Sdl->UpdateWindowSurfaceRects(b.Window, &rows, 1);
    }
    b.Redraw_All = false;
    b.Shown_Once = true;
    b.Last_Shown = now;
}

void Screen_Window::Close() {
    if (!backend_) return;
    backend_->Destroy();
    backend_.reset();
}

bool Screen_Window::Key_Waiting() {
    if (!backend_) return false;
    if (backend_->Window != nullptr) backend_->Handle_Events();
    return !backend_->Keys.empty();
}

int Screen_Window::Read_Key() {
    if (!Key_Waiting()) return -1;
    const int code = backend_->Keys.front();
    backend_->Keys.pop_front();
    return code;
}

void Screen_Window::Wait(int milliseconds) {
    if (!Is_Open()) {
        // Without a window there is no need to open SDL for a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // The event stays queued for Handle_Events.
    backend_->Sdl->WaitEventTimeout(nullptr, milliseconds);
    Update(false);
}
