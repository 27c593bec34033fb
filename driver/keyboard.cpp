// The controlling terminal as a keyboard, polled without waiting.

#include "driver/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

// What a signal handler needs to put the terminal back: plain values, set before the handlers are
// installed. Only one terminal is ever changed by a run.
int saved_fd = -1;
struct termios saved_mode;
volatile sig_atomic_t mode_changed = 0;

void Restore_Terminal() {
    if (mode_changed) {
        // TCSAFLUSH also drops what is left of a key that sends several codes (an arrow key),
        // so it does not reach the shell after the program ends.
        tcsetattr(saved_fd, TCSAFLUSH, &saved_mode);
        mode_changed = 0;
    }
}

// Puts the terminal back and lets the signal do what it would have done.
void Restore_And_Reraise(int signal_number) {
    Restore_Terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void Install_Restoring_Handlers() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action = {};
        action.sa_handler = Restore_And_Reraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

Terminal_Keyboard::~Terminal_Keyboard() {
    Restore_Terminal();
    if (own_fd_) close(fd_);
}

bool Terminal_Keyboard::Start() {
    if (started_) return fd_ >= 0;
    started_ = true;
    if (isatty(STDIN_FILENO)) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        own_fd_ = fd_ >= 0;
    }
    if (fd_ < 0) return false;
    // A run in the background must leave the terminal to the foreground job: changing its mode
    // or reading from it would stop this process. It then has no keyboard, as with no terminal.
    if (tcgetpgrp(fd_) != getpgrp()) {
        if (own_fd_) close(fd_);
        fd_ = -1;
        own_fd_ = false;
        return false;
    }

    struct termios mode;
    if (tcgetattr(fd_, &mode) == 0) {
        saved_fd = fd_;
        saved_mode = mode;
        mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        Install_Restoring_Handlers();
        if (tcsetattr(fd_, TCSANOW, &mode) == 0) mode_changed = 1;
    }
    return true;
}

bool Terminal_Keyboard::Key_Waiting() {
    if (!Start()) return false;
    struct pollfd request = {fd_, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

int Terminal_Keyboard::Read_Key() {
    if (!Start()) return -1;
    unsigned char code = 0;
    for (;;) {
        ssize_t count = read(fd_, &code, 1);
        if (count == 1) return code;
        if (count < 0 && errno == EINTR) continue;
        return -1;
    }
}

bool Terminal_Keyboard::Wait_For_Key() {
    if (!Start()) return false;
    for (;;) {
        struct pollfd request = {fd_, POLLIN, 0};
        int ready = poll(&request, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        // A terminal that hangs up can send no more keys.
        return ready > 0 && (request.revents & POLLIN) != 0;
    }
}
