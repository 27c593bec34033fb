/*
 * Starts programs with fork and exec and watches them from the test process, with the file helpers
 * such tests need. Run_Program feeds the input and gathers both outputs in one poll loop, then
 * collects the exit status. Run_And_Kill_At_Line instead discards the output and waits for a file
 * to appear before it kills the program. Errors in setting up a run are thrown as runtime_error,
 * while those in the child after the fork show only as exit status 126 or 127.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

// Reads errno, so it has to come straight after the call that failed.
void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Program_Result Run_Program(const std::string& program, const Program_Run& run) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) Fail("pipe");

    // Build argv and envp before forking so the child only calls async-signal-safe functions.
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), run.Arguments.begin(), run.Arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Inherited entries that are unset or given anew are left out, so a new value never stands
    // beside the old one: with A=1 inherited and A=2 in run.Environment, the child gets only A=2.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const auto& u : run.Unset) dropped = dropped || u == name;
        for (const auto& extra : run.Environment) {
            dropped = dropped || extra.substr(0, extra.find('=')) == name;
        }
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), run.Environment.begin(), run.Environment.end());
    // These pointers lead into the strings of env, which must not change from here until execve.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must not keep the write end of its own input pipe, or it would never see the
        // end of its input.
        for (int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        // A new session: the program has no controlling terminal, as in a batch run.
        setsid();
        if (!run.Directory.empty() && chdir(run.Directory.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's copies of the write ends open, the reads below would never meet end of
    // file and the loop would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    Program_Result result;
    size_t input_written = 0;
    int in_fd = in_pipe[1];
    if (run.Input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a long input could stall while the program itself waits for its
        // output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    // Writing to a program that has closed its input then fails with an error instead of ending
    // the test process. The setting stays in force after the return.
    signal(SIGPIPE, SIG_IGN);
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(run.Timeout_Seconds * 1000));
    bool killed = false;
    while (out_fd >= 0 || err_fd >= 0) {
        std::vector<pollfd> fds;
        if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
        if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
        if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
        // Wakes at least every 100 ms, so the deadline is noticed even when the program is silent.
        int ready = poll(fds.data(), fds.size(), 100);
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == in_fd) {
                ssize_t n = write(in_fd, run.Input.data() + input_written,
                                  run.Input.size() - input_written);
                if (n > 0) input_written += static_cast<size_t>(n);
                // A failed write gives up the rest of the input; closing the pipe tells the
                // program that its input has ended.
                if (n < 0 || input_written == run.Input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            // Chosen before the descriptor is set to -1 below. A closed pipe also arrives here,
            // where read returns 0 and retires it.
            std::string& sink = p.fd == out_fd ? result.Out : result.Err;
            if (n > 0) {
                sink.append(buffer, static_cast<size_t>(n));
            } else {
                close(p.fd);
                (p.fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal, the kill at the deadline included, gives -1.
    result.Exit_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Temporary_Directory::Temporary_Directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvo-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    path_ = pattern;
}

Temporary_Directory::~Temporary_Directory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void Write_File(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << contents;
}

bool File_Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Gives -1 when stat fails, which sets a missing file apart from an empty one.
long File_Size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The program is told the line and a file name through HALVO_TEST_HOLD, for example
// "5:/tmp/d/held-at-line", and the appearance of that file counts as reaching the line. Returns
// false when the program ends first or the deadline passes.
bool Run_And_Kill_At_Line(const std::string& program, const std::string& directory,
                          const std::vector<std::string>& arguments, int line) {
    const std::string held = directory + "/held-at-line";
    const std::string hold = "HALVO_TEST_HOLD=" + std::to_string(line) + ":" + held;
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<std::string> words = {program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        setsid();
        unsetenv("HALVOOPT");
        // putenv keeps the pointer rather than a copy; hold lives on until execv replaces the
        // process.
        putenv(const_cast<char*>(hold.c_str()));
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The deadline is a safety net against a program that never gets there, not a measure.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        // The child is already reaped here, so its pid must not be signalled any more.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended without holding
        reached = File_Exists(held);
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so the program gets no chance to tidy up or finish its files.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // A file left behind would make the next run in this directory seem to have reached its line
    // at once.
    std::remove(held.c_str());
    return reached;
}

// Cuts the first such line together with its newline: "a\n  Time For Trace: 3\nb" becomes "a\nb".
// Text before the label on the same line would stay.
std::string Without_Time(const std::string& report) {
    const std::string::size_type start = report.find("  Time For Trace:");
    if (start == std::string::npos) return report;
    const std::string::size_type end = report.find('\n', start);
    return report.substr(0, start) + (end == std::string::npos ? "" : report.substr(end + 1));
}

}  // namespace test_support
