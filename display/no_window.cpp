// The screen window of a build without SDL2: nothing can be shown, no key comes from it.

#include "display/screen_window.h"

#include "display/vga_machine.h"

struct Screen_Window::Backend {};

Screen_Window::Screen_Window(Vga_Machine& machine) : machine_(machine) {}
Screen_Window::~Screen_Window() = default;

bool Screen_Window::Open(std::string& reason) {
    reason = "this halvo was built without SDL2";
    return false;
}
void Screen_Window::Update(bool) {}
void Screen_Window::Close() {}
bool Screen_Window::Is_Open() const {
    return false;
}
bool Screen_Window::Key_Waiting() {
    return false;
}
int Screen_Window::Read_Key() {
    return -1;
}
void Screen_Window::Wait(int) {}
