#pragma once
// The keys of a run with a screen window: those typed into the window and those typed on the
// terminal count alike, for a stop by key (option x) and the end prompt (option p).

#include "driver/keyboard.h"

class Screen_Window;

class Window_Keyboard : public Keyboard {
  public:
    Window_Keyboard(Keyboard& terminal, Screen_Window& window)
        : terminal_(terminal), window_(window) {}

    // Also brings the window up to date, so that what the program asks about is on the screen.
    void Start_Listening() override;
    bool Key_Waiting() override;
    // A key of the window first, then one of the terminal; waits for either.
    int Read_Key() override;
    // Waits for a key from either. With the window open it waits even without a terminal;
    // false at once when neither can send a key.
    bool Wait_For_Key() override;

  private:
    Keyboard& terminal_;
    Screen_Window& window_;
};
