#include "driver/cluster.h"

#include <cstdlib>
#include <memory>

#include "driver/cluster_worker.h"
#include "driver/line_pool.h"

#if HALVO_MPI

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "base/fatal_error.h"
#include "driver/cluster_lines.h"
#include "driver/cluster_link.h"
#include "driver/cluster_wire.h"
#include "driver/mpi_library.h"
#include "imagefiles/output_formats.h"
#include "imagefiles/output_handle.h"

Cluster::Cluster(std::unique_ptr<Cluster_Link> link) : link_(std::move(link)) {}
Cluster::~Cluster() = default;

bool Cluster::Is_Process_Zero() const {
    return link_->Rank == 0;
}

int Cluster::Processes() const {
    return link_->Size;
}

bool Cluster::Stop_Asked() const {
    return Cluster_Link::Stop_Asked();
}

void Cluster::Hear_Ready(const Scene_Digest& digest) {
    Cluster_Link& link = *link_;
    // The first process that could not read the options or the scene, or read another one, ends
    // the run.
    std::map<int, Fatal_Error> failures;
    link.Hear_Everyone([&](const Message& message) {
        if (message.Tag != TAG_READY) throw Damaged_Message();
        Unpacker in(message.Bytes);
        const Ready_Message ready = Get_Ready(in);
        link.Threads[static_cast<size_t>(message.Source)] = ready.Threads;
        if (!ready.Ready) {
            Fatal_Error failure = ready.Failure;
            failure.Text =
                Format_Text("\nRendering process %d could not start:\n", message.Source) +
                failure.Text;
            failures.emplace(message.Source, failure);
            return true;
        }
        const std::string difference = Scene_Difference(digest, ready.Digest);
        if (!difference.empty()) {
            failures.emplace(
                message.Source,
                Fatal(Format_Text("\nRendering process %d read another scene than process 0: ",
                                  message.Source) +
                      difference));
        }
        return true;
    });
    if (!failures.empty()) {
        Fatal_Error failure = failures.begin()->second;
        failure.Shut_Down = true;
        throw failure;
    }
}

bool Cluster::Start(const Cluster_Start& start) {
    Cluster_Link& link = *link_;
    link.File_End = start.Start_Line;
    if (!start.Shared) return false;
    // Antialiasing reads the colours of neighbours, and the screen plots the colours; a file alone
    // takes its own bytes, which the other processes make with the same format's encoding; a
    // render with neither needs no pixel at all, only the texts and the counts.
    char format_letter = 0;
    link.Form = LINE_BARE;
    if (start.Colours_Read) {
        link.Form = LINE_COLOURS;
    } else if (start.Output != nullptr) {
        const Output_Format* format = Output_Format_Of(start.Output);
        link.Form = LINE_COLOURS;
        if (format != nullptr && Can_Encode_Lines(start.Output)) {
            link.Form = LINE_ENCODED;
            format_letter = format->Letter;
        }
    }

    const Render_Settings& settings = start.Settings;
    link.Refine = start.Antialias;
    // Antialiased, the others trace ahead the refinements of their lines as well.
    Order order{{ORDER_START, start.Width, start.Height, settings.Quality, settings.Debug,
                 settings.Accelerate, link.Form, format_letter, start.Antialias}};
    Put_Order_Double(order, 9, settings.Antialias_Threshold);
    for (int process = 1; process < link.Size; ++process) link.Send_Order(process, order);
    // From now on a stop by mpirun is seen while waiting for lines, and ends the run with a
    // resumable file.
    Catch_Stop_Signal();
    return true;
}

std::unique_ptr<Line_Source> Cluster::Lines(std::unique_ptr<Line_Pool> pool, const Frame& frame,
                                            const Noise_Tables& noise,
                                            const Render_Settings& settings, int threads,
                                            int start_line, int first, int end,
                                            const Output_Handle* encoding) {
    return Cluster_Line_Source(*link_, std::move(pool), frame, noise, settings, threads, start_line,
                               first, end, encoding);
}

int Cluster::End(int status) {
    Cluster_Link& link = *link_;
    // After a process stopped, MPI can do nothing more: the run just ends.
    if (link.Broken) return status;
    // Everything this process said is out before the others end: once one of them ends with a
    // failing status, mpirun stops the rest.
    std::fflush(stdout);
    std::fflush(stderr);
    try {
        for (int process = 1; process < link.Size; ++process)
            link.Send_Order(process, Order{{ORDER_STOP, status}});
        // What they still send (a process may be preparing, or sending lines) is taken, so that
        // every message has arrived before MPI ends.
        link.Hear_Everyone([](const Message& message) { return message.Tag == TAG_STOPPED; });
    } catch (const Fatal_Error&) {
        return status;
    }
    Mpi().Finalize();
    return status;
}

int Cluster::Work(Worker_Scene& scene) {
    return Work_For_Process_Zero(scene);
}

std::unique_ptr<Cluster> Join_Cluster(int& argc, char**& argv) {
    // Only a run that mpirun started with other processes starts MPI, which is slow to start and
    // talks on its own.
    const char* size_text = std::getenv("OMPI_COMM_WORLD_SIZE");
    if (size_text == nullptr || std::atoi(size_text) < 2) return nullptr;
    // Messages between processes of one machine go through shared memory without reading the
    // other process's memory directly, which containers often forbid and which fails noisily
    // when that process has just died. A setting given to mpirun wins.
    setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 0);
    // Each process would otherwise render the whole picture into the same file.
    std::string failure;
    if (!Load_Mpi(failure)) {
        std::fprintf(stderr, "Cannot load MPI to render across processes: %s\n", failure.c_str());
        std::exit(1);
    }
    int provided = 0;
    if (Mpi().Init_Thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS)
        return nullptr;
    // A process that is gone makes calls fail instead of ending this process at once.
    Mpi().Comm_Set_Errhandler(Mpi().World, Mpi().Errors_Return);
    int rank = 0, size = 1;
    Mpi().Comm_Rank(Mpi().World, &rank);
    Mpi().Comm_Size(Mpi().World, &size);

    // Every process reads the options process 0 reads: mpirun does not carry the environment
    // to other machines.
    std::string halvo_options;
    int32_t length = -1;
    if (rank == 0) {
        if (const char* text = std::getenv("HALVOOPT")) {
            halvo_options = text;
            length = static_cast<int32_t>(halvo_options.size());
        }
    }
    Mpi().Bcast(&length, 1, Mpi().Int32, 0, Mpi().World);
    if (length > 0) {
        halvo_options.resize(static_cast<size_t>(length));
        Mpi().Bcast(&halvo_options[0], length, Mpi().Char, 0, Mpi().World);
    }
    if (rank != 0) {
        if (length >= 0) {
            setenv("HALVOOPT", halvo_options.c_str(), 1);
        } else {
            unsetenv("HALVOOPT");
        }
        // Process 0 says everything there is to say.
        const int nothing = open("/dev/null", O_WRONLY);
        if (nothing >= 0) {
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            close(nothing);
        }
    }
    return std::make_unique<Cluster>(std::make_unique<Cluster_Link>(rank, size));
}

#else  // built without MPI: every run is the serial one

// Started by mpirun with others all the same, only process 0 renders (the others would write the
// same file at the same time); the others end at once.
class Cluster_Link {
  public:
    int Rank = 0;
};

Cluster::Cluster(std::unique_ptr<Cluster_Link> link) : link_(std::move(link)) {}
Cluster::~Cluster() = default;
bool Cluster::Is_Process_Zero() const {
    return link_->Rank == 0;
}
int Cluster::Processes() const {
    return 1;
}
bool Cluster::Stop_Asked() const {
    return false;
}
void Cluster::Hear_Ready(const Scene_Digest&) {}
bool Cluster::Start(const Cluster_Start&) {
    return false;
}
std::unique_ptr<Line_Source> Cluster::Lines(std::unique_ptr<Line_Pool>, const Frame&,
                                            const Noise_Tables&, const Render_Settings&, int, int,
                                            int, int, const Output_Handle*) {
    return nullptr;
}
int Cluster::End(int status) {
    return status;
}
int Cluster::Work(Worker_Scene&) {
    return 0;
}
std::unique_ptr<Cluster> Join_Cluster(int&, char**&) {
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (rank == nullptr || std::atoi(rank) == 0) return nullptr;
    auto link = std::make_unique<Cluster_Link>();
    link->Rank = std::atoi(rank);
    return std::make_unique<Cluster>(std::move(link));
}

#endif
