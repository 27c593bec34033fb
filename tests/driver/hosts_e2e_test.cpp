// One picture rendered by processes on four hosts that talk to each other only over TCP gives the
// bytes, the statistics report and the exit status of the same render in one process, with and
// without a delay on every link; a host that dies in the middle of a render leaves a file that
// +c finishes on the hosts that are left.
//
// The hosts are network namespaces on this machine, joined by a bridge (tests/support/
// host_cluster); mpirun starts its daemons in them through a launch agent that enters the
// host's namespace. Making namespaces needs root, iproute2 and, for the delay, vde2; without
// them, or in a build without MPI, the tests skip and say why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mpi_run.h"
#include "tests/support/run_program.h"

namespace {

using test_support::BUSY_SCENE;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Without_Time;
using test_support::Write_File;

const char* const MPIEXEC = test_support::Mpiexec();

const std::string HOST_CLUSTER = HALVO_SOURCE_DIR "/tests/support/host_cluster";
constexpr int HOSTS = 4;

// The cluster's hosts for as long as the object lives; Reason says why there are none.
class Host_Cluster {
  public:
    Host_Cluster(const std::string& folder, int delay_ms) : folder_(folder + "/cluster") {
        if (MPIEXEC == nullptr) {
            reason_ = "halvo was built without MPI";
            return;
        }
        if (access(MPIEXEC, X_OK) != 0) {
            reason_ = std::string("no mpirun at ") + MPIEXEC;
            return;
        }
        if (geteuid() != 0) {
            reason_ = "making the hosts' network namespaces needs root";
            return;
        }
        Program_Run run;
        run.Arguments = {"up", folder_, std::to_string(HOSTS), std::to_string(delay_ms)};
        const Program_Result up = Run_Program(HOST_CLUSTER, run);
        if (up.Exit_Status != 0) reason_ = "no test hosts: " + up.Err;
    }
    ~Host_Cluster() {
        Program_Run run;
        run.Arguments = {"down", folder_};
        Run_Program(HOST_CLUSTER, run);
    }
    Host_Cluster(const Host_Cluster&) = delete;
    Host_Cluster& operator=(const Host_Cluster&) = delete;

    const std::string& Reason() const { return reason_; }

    // mpirun's words for processes on the hosts (every host but the one left out, if any), two
    // a host, speaking TCP on the cluster's subnet alone, with the variable of the environment
    // named by forwarded (if any) passed on to them.
    std::vector<std::string> Mpirun_Words(int processes, int left_out,
                                          const std::string& forwarded) const {
        const std::string subnet = Trimmed(Read_File(folder_ + "/subnet"));
        std::string hostfile = folder_ + "/hostfile";
        if (left_out > 0) {
            std::istringstream lines(Read_File(hostfile));
            std::string kept;
            int host = 1;
            for (std::string line; std::getline(lines, line); ++host)
                if (host != left_out) kept += line + "\n";
            hostfile += "-without-" + std::to_string(left_out);
            Write_File(hostfile, kept);
        }
        std::vector<std::string> words = {
            "--allow-run-as-root", "--hostfile", hostfile, "--mca", "plm_rsh_agent",
            folder_ + "/agent", "--mca", "btl", "tcp,self", "--mca", "btl_tcp_if_include", subnet,
            "--mca", "oob_tcp_if_include", subnet,
            // mpirun's signal to the others after a death is followed by SIGKILL a second
            // later; on a busy machine process 0 may need longer to say why it stops.
            "--mca", "odls_base_sigkill_timeout", "10",
            // The daemons' hwloc component writes the topology into shared memory at a fixed
            // address, which on some kernels crashes mpirun or a daemon at start; the tests
            // bind nothing, so they need none of it.
            "--mca", "rtc", "^hwloc", "--bind-to", "none", "-q"};
        if (!forwarded.empty()) words.insert(words.end(), {"-x", forwarded});
        words.insert(words.end(), {"-np", std::to_string(processes), HALVO_BINARY});
        return words;
    }

    // Kills every process on the host (its mpirun daemon and its renderers) at once, as a
    // machine that loses its power would stop; the number of processes killed.
    int Kill_Host(int host) const {
        std::istringstream hosts(Read_File(folder_ + "/hosts"));
        std::string name, address;
        for (int i = 1; hosts >> name >> address; ++i) {
            if (i != host) continue;
            Program_Run run;
            run.Arguments = {"netns", "pids", name};
            const Program_Result pids = Run_Program("/usr/sbin/ip", run);
            std::istringstream list(pids.Out);
            int killed = 0;
            for (pid_t pid; list >> pid;) killed += kill(pid, SIGKILL) == 0;
            return killed;
        }
        return 0;
    }

  private:
    static std::string Trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    std::string folder_;
    std::string reason_;
};

struct Render {
    int Status = -1;
    std::string Picture;
    std::string Out;  // the statistics report, without its time line
    std::string Err;
};

// Renders in directory: alone when cluster is null, else on processes of the cluster's hosts
// (all of them, or all but the one left out); with hold (LINE:PATH) process 0 holds at the start
// of that line (driver/test_hold.h).
Render Render_In(const std::string& directory, const Host_Cluster* cluster, int processes,
                 const std::vector<std::string>& arguments, int left_out = 0,
                 const std::string& hold = "") {
    Program_Run run;
    run.Directory = directory;
    run.Unset = {"HALVOOPT"};
    run.Timeout_Seconds = 240;
    std::string program = HALVO_BINARY;
    if (cluster != nullptr) {
        program = MPIEXEC;
        run.Arguments =
            cluster->Mpirun_Words(processes, left_out, hold.empty() ? "" : "HALVO_TEST_HOLD");
        // PMIx keeps the processes' data in a store of shared files by default, whose files a
        // killed host's daemon leaves behind for the others to trip over ("PMIX ERROR:
        // NO-PERMISSIONS" after process 0's last line); its plain store in memory has no files.
        run.Environment = test_support::Mpi_Environment(directory);
        run.Environment.push_back("PMIX_MCA_gds=hash");
        if (!hold.empty()) run.Environment.push_back("HALVO_TEST_HOLD=" + hold);
    }
    run.Arguments.insert(run.Arguments.end(), arguments.begin(), arguments.end());
    const Program_Result result = Run_Program(program, run);
    Render render;
    render.Status = result.Exit_Status;
    if (test_support::File_Exists(directory + "/picture.tga"))
        render.Picture = Read_File(directory + "/picture.tga");
    render.Out = Without_Time(result.Out);
    render.Err = result.Err;
    return render;
}

class Hosts : public ::testing::TestWithParam<int> {};

// The antialiased picture of a scene with reflections and a marble texture, on eight processes
// of four hosts, is the one process's, texts and status too.
TEST_P(Hosts, RenderTheBytesAndTheReportOfOneProcess) {
    Temporary_Directory folder;
    const Host_Cluster cluster(folder.Path(), GetParam());
    if (!cluster.Reason().empty()) GTEST_SKIP() << cluster.Reason();
    Temporary_Directory alone_folder, hosts_folder;
    for (const auto* dir : {&alone_folder, &hosts_folder})
        Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> arguments = {"-iscene.dat", "+ft",   "-opicture.tga", "+w200",
                                                "+h150",       "+a0.3", "+n1",           "-v"};
    const Render alone = Render_In(alone_folder.Path(), nullptr, 0, arguments);
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    ASSERT_EQ(alone.Picture.size(), 18u + 200 * 150 * 3);
    const Render across = Render_In(hosts_folder.Path(), &cluster, 2 * HOSTS, arguments);
    EXPECT_EQ(across.Status, 0) << across.Err;
    EXPECT_TRUE(across.Picture == alone.Picture) << "the files differ (" << across.Picture.size()
                                                 << " and " << alone.Picture.size() << " bytes)";
    EXPECT_EQ(across.Out, alone.Out);
}

constexpr int SLOW_WIDTH = 320;
constexpr int SLOW_HEIGHT = 240;
constexpr long LINE_BYTES = SLOW_WIDTH * 3;
constexpr int HOLD_LINE = 40;

// A host that dies mid-render (every process on it killed at once) ends the run with process 0's
// message and a file of whole lines, which +c on the three hosts left finishes to the very bytes
// of an uninterrupted render.
TEST_P(Hosts, AHostThatDiesLeavesAFileThatResumes) {
    Temporary_Directory folder;
    const Host_Cluster cluster(folder.Path(), GetParam());
    if (!cluster.Reason().empty()) GTEST_SKIP() << cluster.Reason();
    Temporary_Directory whole, killed;
    for (const auto* dir : {&whole, &killed}) Write_File(dir->File("scene.dat"), BUSY_SCENE);
    const std::vector<std::string> arguments = {"-iscene.dat",
                                                "+ft",
                                                "-opicture.tga",
                                                "+w" + std::to_string(SLOW_WIDTH),
                                                "+h" + std::to_string(SLOW_HEIGHT),
                                                "+n1"};
    const Render alone = Render_In(whole.Path(), nullptr, 0, arguments);
    ASSERT_EQ(alone.Status, 0) << alone.Err;

    // Process 0 holds at a line until mpirun stops it; a watcher, forked before the run starts,
    // kills host 3 once the hold has begun, so the death always falls in the middle of the
    // render, however fast the machine (the hold's file is left: process 0 leaves the hold when
    // mpirun tells it to stop).
    const std::string held = folder.File("held");
    const pid_t watcher = fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (test_support::File_Exists(held) && cluster.Kill_Host(3) > 0) _exit(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        _exit(1);
    }
    const Render stopped = Render_In(killed.Path(), &cluster, 2 * HOSTS, arguments, 0,
                                     std::to_string(HOLD_LINE) + ":" + held);
    int watched = 0;
    waitpid(watcher, &watched, 0);
    ASSERT_TRUE(WIFEXITED(watched) && WEXITSTATUS(watched) == 0)
        << "no host was killed; the run ended with status " << stopped.Status << ":\n"
        << stopped.Err;

    // The lines before the one held at are in the file, the last of them written once the held
    // line would have been traced, so the file ends a line before it.
    EXPECT_NE(stopped.Status, 0);
    EXPECT_EQ(static_cast<long>(stopped.Picture.size()), 18 + (HOLD_LINE - 1) * LINE_BYTES);
    const std::string message =
        "\nA rendering process stopped; the file holds the lines before "
        "line " +
        std::to_string(HOLD_LINE - 1) + ". Resume with +c\n";
    ASSERT_GE(stopped.Err.size(), message.size()) << stopped.Err;
    EXPECT_EQ(stopped.Err.substr(stopped.Err.size() - message.size()), message) << stopped.Err;
    EXPECT_EQ(alone.Picture.compare(0, stopped.Picture.size(), stopped.Picture), 0)
        << "the lines written are the picture's";

    // The three hosts left finish it.
    std::vector<std::string> resume = arguments;
    resume.push_back("+c");
    const Render finished = Render_In(killed.Path(), &cluster, 2 * (HOSTS - 1), resume, 3);
    EXPECT_EQ(finished.Status, 0) << finished.Err;
    EXPECT_TRUE(finished.Picture == alone.Picture) << "the resumed file differs";
}

// Links without delay, and with 2 ms each way (a host-to-host message then waits 4 ms).
INSTANTIATE_TEST_SUITE_P(Delays, Hosts, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("NoDelay")
                                                    : "Delay" + std::to_string(info.param) + "ms";
                         });

}  // namespace
