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
    Terminal_Run(const std::string& directory, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), HALVO_BINARY);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("HALVOOPT");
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

// A key stops the trace: status 0, no statistics, and every line but the last two traced is in
// the file, whole.
TEST(Terminal, A_Key_Stops_The_Trace) {
    Temporary_Directory dir;
    Write_File(dir.File("ball.dat"), driver_test::BALL_SCENE);
    const int width = 2000;
    // On one thread, so the trace outlasts the key even on a fast machine.
    Terminal_Run run(dir.Path(), {"+x", "+v", "+fd", "+w2000", "+h2000", "+n1", "-iball.dat"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Wait_For("Calc line    4")) << run.Seen();
    run.Type("s");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.Seen().find("Statistics"), std::string::npos);
    EXPECT_EQ(run.Local_Modes() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));

    const std::string dump = Read_File(dir.File("data.dis"));
    const size_t record = 3 * width + 2;
    ASSERT_GE(dump.size(), 4u + 3 * record);
    ASSERT_EQ((dump.size() - 4) % record, 0u);
    const size_t lines = (dump.size() - 4) / record;
    EXPECT_LT(lines, 1998u);
    for (size_t y = 0; y < lines; ++y) {
        const auto* number = reinterpret_cast<const unsigned char*>(&dump[4 + y * record]);
        ASSERT_EQ(number[0] | (number[1] << 8), static_cast<int>(y));
    }
    // The progress shows the line it stopped in: two lines after the last one written. (The
    // line number fills four columns, however late the key came.)
    const auto progress = [](size_t line) {
        char text[40];
        std::snprintf(text, sizeof text, "Calc line %4zu of 2000", line);
        return std::string(text);
    };
    EXPECT_NE(run.Seen().find(progress(lines + 1)), std::string::npos) << progress(lines + 1);
    EXPECT_EQ(run.Seen().find(progress(lines + 2)), std::string::npos) << progress(lines + 2);
}

// On several threads without progress texts the file is written on a thread of its own, behind
// the loop; a key still leaves a file of whole records, every line from the first, in order.
TEST(Terminal, A_Key_Stops_A_Trace_On_Several_Threads_With_A_Whole_File) {
    Temporary_Directory dir;
    Write_File(dir.File("ball.dat"), driver_test::BALL_SCENE);
    const size_t width = 2000, record = 3 * width + 2;
    Terminal_Run run(dir.Path(), {"+x", "+fd", "+w2000", "+h2000", "+n3", "-iball.dat"});
    ASSERT_TRUE(run.Started());
    // A few lines in the file show the trace is under way.
    const std::string file = dir.File("data.dis");
    for (int tries = 0; tries < 2000 && File_Size(file) < static_cast<long>(4 + 3 * record);
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(File_Size(file), static_cast<long>(4 + 3 * record)) << run.Seen();
    run.Type("s");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.Seen().find("Statistics"), std::string::npos);

    const std::string dump = Read_File(file);
    ASSERT_EQ((dump.size() - 4) % record, 0u);
    const size_t lines = (dump.size() - 4) / record;
    EXPECT_LT(lines, 1999u) << "the render ended before the key";
    for (size_t y = 0; y < lines; ++y) {
        const auto* number = reinterpret_cast<const unsigned char*>(&dump[4 + y * record]);
        ASSERT_EQ(number[0] | (number[1] << 8), static_cast<int>(y));
    }
}

}  // namespace
