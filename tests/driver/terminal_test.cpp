// Options x and p on a real terminal: the program runs on a pseudo-terminal, as from a shell,
// and the test types the keys.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/driver/driver_test_support.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Size;
using test_support::Read_File;
using test_support::Temporary_Directory;
using test_support::Write_File;

// The program with the pseudo-terminal as its controlling terminal and all three streams.
class Terminal_Run {
  public:
    // environment: extra "NAME=value" entries for the program.
    Terminal_Run(const std::string& directory, std::vector<std::string> arguments,
                 std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), HALVO_BINARY);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("HALVOOPT");
            for (auto& entry : environment) putenv(entry.data());
            if (chdir(directory.c_str()) != 0) _exit(126);
            execv(HALVO_BINARY, argv.data());
            _exit(127);
        }
    }
    ~Terminal_Run() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool Started() const { return pid_ > 0; }

    // Reads what the program writes until the text appears; false if it ends first or nothing
    // comes for a long while (a safety net against a hang, not a measure of speed).
    bool Wait_For(const std::string& text) {
        while (seen_.find(text) == std::string::npos) {
            struct pollfd request = {master_, POLLIN, 0};
            if (poll(&request, 1, 60000) <= 0) return false;
            char buffer[4096];
            ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0) return false;
            seen_.append(buffer, static_cast<size_t>(count));
        }
        return true;
    }

    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The terminal's local modes as the program left them.
    tcflag_t Local_Modes() const {
        struct termios mode = {};
        tcgetattr(master_, &mode);
        return mode.c_lflag;
    }

    // The exit status once the program has ended, reading the rest of its output meanwhile.
    int Finish() {
        Wait_For("\x01never\x01");  // drains until the program closes the terminal
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Seen() const { return seen_; }

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool finished_ = false;
    std::string seen_;
};

TEST(Terminal, Prompt_Waits_For_A_Key_Without_Echo) {
    Temporary_Directory dir;
    Write_File(dir.File("empty.dat"), "");
    Terminal_Run run(dir.Path(), {"+p", "+w2", "+h2", "-iempty.dat"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_For("\a\a")) << run.Seen();
    // Waiting: no statistics yet, and the key will be neither echoed nor need a line end.
    EXPECT_EQ(run.Seen().find("Statistics"), std::string::npos);
    EXPECT_EQ(run.Local_Modes() & (ECHO | ICANON), 0u);
    run.Type("k");
    EXPECT_EQ(run.Finish(), 0);
    const std::string after_bells = run.Seen().substr(run.Seen().find("\a\a"));
    EXPECT_NE(after_bells.find("empty.dat Statistics"), std::string::npos);
    EXPECT_EQ(after_bells.find('k'), std::string::npos);  // not echoed
    EXPECT_EQ(run.Local_Modes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

// True once the file exists; false if it does not within two minutes (a safety net against a
// program that never gets there, not a measure of speed).
bool Wait_For_File(const std::string& path) {
    for (int tries = 0; tries < 120000; ++tries) {
        if (test_support::File_Exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The test-only hold at the start of a line, which waits there for the key: the key always
// lands in the middle of the render.
std::vector<std::string> Hold_At(int line, const std::string& path) {
    return {"HALVO_TEST_HOLD=" + std::to_string(line) + ":" + path};
}

// A key stops the trace: status 0, no statistics, and every line but the last two traced is in
// the file, whole.
TEST(Terminal, A_Key_Stops_The_Trace) {
    Temporary_Directory dir;
    Write_File(dir.File("ball.dat"), driver_test::BALL_SCENE);
    const int width = 200, hold_line = 5;
    Terminal_Run run(dir.Path(), {"+x", "+v", "+fd", "+w200", "+h100", "+n1", "-iball.dat"},
                     Hold_At(hold_line, dir.File("held")));
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_For("Calc line    5")) << run.Seen();
    ASSERT_TRUE(Wait_For_File(dir.File("held")));
    run.Type("s");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.Seen().find("Statistics"), std::string::npos);
    EXPECT_EQ(run.Local_Modes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));

    // Stopped at the start of line 5: lines 0 to 3 are in the file, line 4 (traced) is not.
    const std::string dump = Read_File(dir.File("data.dis"));
    const size_t record = 3 * width + 2;
    ASSERT_EQ(dump.size(), 4u + (hold_line - 1) * record);
    const size_t lines = (dump.size() - 4) / record;
    for (size_t y = 0; y < lines; ++y) {
        const auto* number = reinterpret_cast<const unsigned char*>(&dump[4 + y * record]);
        ASSERT_EQ(number[0] | (number[1] << 8), static_cast<int>(y));
    }
    // The progress shows the line it stopped in: two lines after the last one written. (The
    // line number fills four columns.)
    const auto progress = [](size_t line) {
        char text[40];
        std::snprintf(text, sizeof text, "Calc line %4zu of  100", line);
        return std::string(text);
    };
    EXPECT_NE(run.Seen().find(progress(lines + 1)), std::string::npos) << progress(lines + 1);
    EXPECT_EQ(run.Seen().find(progress(lines + 2)), std::string::npos) << progress(lines + 2);
}

// On several threads without progress texts the file is written on a thread of its own, behind
// the loop; a key still leaves a file of whole records, every line handed over, in order.
TEST(Terminal, A_Key_Stops_A_Trace_On_Several_Threads_With_A_Whole_File) {
    Temporary_Directory dir;
    Write_File(dir.File("ball.dat"), driver_test::BALL_SCENE);
    const size_t width = 200, record = 3 * width + 2;
    const int hold_line = 4;
    Terminal_Run run(dir.Path(), {"+x", "+fd", "+w200", "+h100", "+n3", "-iball.dat"},
                     Hold_At(hold_line, dir.File("held")));
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(Wait_For_File(dir.File("held"))) << run.Seen();
    const std::string file = dir.File("data.dis");
    // Held, the lines handed over so far are in the file already.
    EXPECT_EQ(File_Size(file), static_cast<long>(4 + (hold_line - 1) * record));
    run.Type("s");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.Seen().find("Statistics"), std::string::npos);

    const std::string dump = Read_File(file);
    ASSERT_EQ(dump.size(), 4 + (hold_line - 1) * record);
    const size_t lines = (dump.size() - 4) / record;
    for (size_t y = 0; y < lines; ++y) {
        const auto* number = reinterpret_cast<const unsigned char*>(&dump[4 + y * record]);
        ASSERT_EQ(number[0] | (number[1] << 8), static_cast<int>(y));
    }
}

}  // namespace
