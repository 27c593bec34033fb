// The adapter logic with its window.

#include "display/windowed_display.h"

#include <cstdio>
#include <string>

#include "display/screen_window.h"

void Windowed_Display::Open(int16_t width, int16_t height, const Display_Settings& settings) {
    adapter_.Open(width, height, settings);
    std::string reason;
    // The window is tried first in the test, so each Open tries it again even after a failure was
    // told; the flag silences only the message.
    if (!window_.Open(reason) && !told_nothing_shown_) {
        std::fprintf(stderr, "Display: nothing can be shown, %s\n", reason.c_str());
        told_nothing_shown_ = true;
    }
}

void Windowed_Display::Line_Done(int16_t y) {
    // The adapter goes first, so the window's update comes after its work on line y.
    adapter_.Line_Done(y);
    window_.Update(false);
}

void Windowed_Display::Close() {
    adapter_.Close();
    window_.Close();
}
