// The test-only hold of the render loop (see test_hold.h).

#include "driver/test_hold.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "driver/keyboard.h"

Test_Hold Read_Test_Hold() {
    Test_Hold hold;
    const char* text = std::getenv("HALVO_TEST_HOLD");
    if (text == nullptr) return hold;
    char* end = nullptr;
    const long line = std::strtol(text, &end, 10);
    if (end == text || *end != ':' || end[1] == '\0' || line < 0) return hold;
    hold.Line = static_cast<int>(line);
    hold.Path = end + 1;
    return hold;
}

void Hold_Here(const Test_Hold& hold, Keyboard* keys, const std::function<bool()>& stop_asked) {
    if (std::FILE* file = std::fopen(hold.Path.c_str(), "w")) std::fclose(file);
    if (keys != nullptr) {
        keys->Wait_For_Key();
        return;
    }
    // Polled, not timed: the test removes the file (or ends the program) when it is ready.
    const timespec pause = {0, 10'000'000};
    while (access(hold.Path.c_str(), F_OK) == 0 && !(stop_asked && stop_asked()))
        nanosleep(&pause, nullptr);
}
