// Window keys merged with the terminal's.

#include "driver/window_keyboard.h"

#include "display/screen_window.h"

namespace {

// How long one wait for the window lasts before the terminal is looked at again.
constexpr int POLL_MILLISECONDS = 20;

}  // namespace

void Window_Keyboard::Start_Listening() {
    terminal_.Start_Listening();
    window_.Update(true);
}

bool Window_Keyboard::Key_Waiting() {
    return window_.Key_Waiting() || terminal_.Key_Waiting();
}

int Window_Keyboard::Read_Key() {
    if (window_.Key_Waiting()) return window_.Read_Key();
    if (!window_.Is_Open()) return terminal_.Read_Key();
    if (!Wait_For_Key()) return -1;
    return window_.Key_Waiting() ? window_.Read_Key() : terminal_.Read_Key();
}

bool Window_Keyboard::Wait_For_Key() {
    window_.Update(true);
    for (;;) {
        if (window_.Key_Waiting()) return true;
        if (!window_.Is_Open()) return terminal_.Wait_For_Key();
        if (terminal_.Key_Waiting()) return true;
        window_.Wait(POLL_MILLISECONDS);
    }
}
