#pragma once
// A window on the desktop that shows the modelled machine's screen while the picture is traced:
// its video memory decoded through its mode and colour registers, at the mode's size. Keys typed
// into the window are kept for the keyboard of the run (option x and the end prompt).
//
// Built with SDL2 when the build finds it; otherwise Open always says no window can be shown.

#include <memory>
#include <string>

class Vga_Machine;

class Screen_Window {
  public:
    explicit Screen_Window(Vga_Machine& machine);
    ~Screen_Window();
    Screen_Window(const Screen_Window&) = delete;
    Screen_Window& operator=(const Screen_Window&) = delete;

    // Opens the window at the size of the machine's screen. False, with the reason, when no
    // window can be shown here: built without SDL2, or no display to open one on.
    bool Open(std::string& reason);
    // Shows what changed on the machine's screen: at once when asked, otherwise only when a few
    // milliseconds have passed since the last time, so that showing costs little. Handles the
    // window's events (keys, the window being closed) either way.
    void Update(bool at_once);
    void Close();
    bool Is_Open() const;

    // A key typed in the window is waiting. Handles the window's events.
    bool Key_Waiting();
    // The next key typed in the window, with the codes of a PC keyboard: a character's code, an
    // extended key (arrows, function keys) as 0 and then its scan code. -1 when none is waiting.
    // Closing the window counts as the Escape key.
    int Read_Key();
    // Waits until something happens in the window, at most milliseconds.
    void Wait(int milliseconds);

  private:
    struct Backend;
    Vga_Machine& machine_;
    std::unique_ptr<Backend> backend_;
};
