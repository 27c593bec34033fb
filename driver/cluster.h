#pragma once
// One picture rendered by several processes that mpirun started (on one machine or many). Process
// 0 is the run everybody sees: it reads the options and the scene, owns the output file, the
// screen and every text, and takes the lines in order as the serial render loop does. The other
// processes read the same options and scene without a word, then trace bands of lines that
// process 0 hands out one at a time, each band on the threads of their machine, and send back the
// primary colours with the texts each pixel wrote. Process 0 traces bands on its own threads too.
// Only this file pair knows of MPI; without MPI, or when mpirun did not start the program with
// other processes, Join_Cluster gives nothing and the run is the serial one.

#include <memory>

class Line_Source;
class Display;
class Keyboard;
struct Run_State;
class Cluster_State;

class Cluster {
  public:
    explicit Cluster(std::unique_ptr<Cluster_State> state);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    bool Is_Process_Zero() const;
    int Processes() const;

    // Process 0, once Prepare_Run is done: hears from every other process that it read the
    // options and the scene (the first that failed ends the run with its error), then tells them
    // the picture's size (read back from the file when resuming) and the tracer's settings. False
    // when the scene is rendered by process 0 alone (random dither and debug texts depend on
    // the order of every ray; nothing left to trace), said once with option v.
    bool Start(Run_State& run);
    // Process 0: the source of the lines first to end - 1 for the run's renderer, traced by every
    // process. A process that stopped ends the run with a resumable file.
    std::unique_ptr<Line_Source> Lines(Run_State& run, int first, int end);
    // Process 0, at the end of its run with that exit status: tells the others to end with the
    // same status and leaves MPI. The status.
    int End(int status);

    // Every other process: its whole silent run, from the options to the last band. The exit
    // status process 0 ended with.
    int Work(int argc, char** argv, Display& screen, Keyboard& keys);

  private:
    std::unique_ptr<Cluster_State> state_;
};

// When mpirun started this program with others and MPI was built in: joins them (MPI is started
// only then). The other processes' standard output and error stream are closed from here on.
// Built without MPI, the processes other than 0 get a cluster whose Work ends at once, and
// process 0 renders alone.
std::unique_ptr<Cluster> Join_Cluster(int& argc, char**& argv);
