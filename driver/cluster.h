#pragma once
// One picture rendered by several processes that mpirun started (on one machine or many). Process
// 0 is the run everybody sees: it reads the options and the scene, owns the output file, the
// screen and every text, and takes the lines in order as the serial render loop does. The other
// processes read the same options and scene without a word, then trace bands of lines that
// process 0 hands out one at a time, each band on the pool of threads of their machine, and send
// back the primary colours with the texts each pixel wrote. Process 0 traces bands on its own
// pool too. Only the cluster's files know of MPI (driver/mpi_library.h loads it,
// driver/cluster_link.h talks through it, driver/cluster_wire.h says what is said,
// driver/band_hand_out.h hands the bands out, driver/cluster_lines.h is process 0's source of
// lines, driver/cluster_worker.h the other processes' run); without MPI, or when mpirun did not
// start the program with other processes, Join_Cluster gives nothing and the run is the serial
// one.

#include <cstdint>
#include <memory>

#include "base/render_settings.h"
#include "driver/scene_digest.h"

struct Frame;
struct Noise_Tables;
struct Output_Handle;
class Line_Pool;
class Line_Source;
class Worker_Scene;
class Cluster_Link;

// What process 0 tells the others of the render once they are ready.
struct Cluster_Start {
    int16_t Width = 0, Height = 0;  // the picture's size (read back from the file when resuming)
    Render_Settings Settings;
    int Start_Line = 0;  // the first line of the picture traced: the file holds those before it
    // False when process 0 renders the scene alone: random dither and debug texts depend on the
    // order of every ray, and there may be nothing left to trace.
    bool Shared = true;
    // Whether the render loop reads the colours of the lines (antialiasing, the screen), and the
    // output file's handle (null without one): what of its pixels a line need bring.
    bool Colours_Read = true;
    const Output_Handle* Output = nullptr;
    bool Antialias = false;  // option a: the refinements are traced ahead with the lines
};

class Cluster {
  public:
    explicit Cluster(std::unique_ptr<Cluster_Link> link);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    bool Is_Process_Zero() const;
    int Processes() const;
    // Whether mpirun has asked this process to stop, as it does once a process of the run died.
    bool Stop_Asked() const;

    // Process 0, once the scene is read and before the output file is touched: hears from every
    // other process that it read the options and the scene, and the same scene as this digest
    // says. The first that failed, or read another scene, ends the run ("Rendering process N
    // could not start:" and its error, or "Rendering process N read another scene than process
    // 0:" and what differs), so a run that cannot start changes nothing.
    void Hear_Ready(const Scene_Digest& digest);
    // Process 0, once the file is read back: unless process 0 renders alone, tells the others the
    // picture's size and the tracer's settings. Whether the others trace the render.
    bool Start(const Cluster_Start& start);
    // Process 0: the source of the lines first to end - 1 of the frame's picture for the run's
    // renderer, traced by every process, this one on the pool given (started, not begun, of
    // that many threads), which encodes its lines with the handle when they go encoded. A
    // process that stopped ends the run with a resumable file.
    std::unique_ptr<Line_Source> Lines(std::unique_ptr<Line_Pool> pool, const Frame& frame,
                                       const Noise_Tables& noise, const Render_Settings& settings,
                                       int threads, int start_line, int first, int end,
                                       const Output_Handle* encoding);
    // Process 0, at the end of its run with that exit status: tells the others to end with the
    // same status and leaves MPI. The status.
    int End(int status);

    // Every other process: its whole silent run, from the options to the last band. The exit
    // status process 0 ended with.
    int Work(Worker_Scene& scene);

  private:
    std::unique_ptr<Cluster_Link> link_;
};

// When mpirun started this program with others and MPI was built in: joins them (MPI is started
// only then). The other processes' standard output and error stream are closed from here on.
// Built without MPI, the processes other than 0 get a cluster whose Work ends at once, and
// process 0 renders alone.
std::unique_ptr<Cluster> Join_Cluster(int& argc, char**& argv);
