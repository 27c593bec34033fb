// The processes of one render under mpirun: process 0 hands out bands of lines and takes the
// traced lines back in order; every other process traces the bands it is given.
//
// The conversation is strict: every other process sends one message and then waits for exactly
// one order from process 0 before it sends the next. It says "ready" (or why it could not read
// the options and the scene), then asks for a band by sending the lines of its last band (none
// at first); process 0 answers with the picture's size and settings, a band, a request for the
// counters, or the order to end with an exit status. A process asking when every band is out
// gets its answer at the end (the request for the counters), so nothing is said twice.
//
// When a process dies, mpirun ends the others with SIGTERM (and SIGKILL a second later).
// Process 0 never blocks in MPI: it polls, sees the signal, and ends the run through the usual
// error path, which closes the output file after its last whole line.

#include "driver/cluster.h"

#include <cstdlib>
#include <memory>

#include "driver/line_renderer.h"

#if HALVO_MPI

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
// Only the C interface, whose calls are looked up when the library is loaded.
#define OMPI_SKIP_MPICXX 1
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/fatal_error.h"
#include "base/statistics.h"
#include "driver/line_pool.h"
#include "driver/options.h"
#include "driver/run.h"
#include "textures/noise.h"
#include "trace/scene_query.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// Open MPI, loaded only by a run that mpirun started with other processes: linked in, its dozen
// libraries would be loaded and started by every run, which took longer (a millisecond) than
// some renders. The calls and the predefined handles used here, found by name once loaded.
struct Mpi_Library {
    decltype(&MPI_Init_thread) Init_Thread = nullptr;
    decltype(&MPI_Finalize) Finalize = nullptr;
    decltype(&MPI_Comm_set_errhandler) Comm_Set_Errhandler = nullptr;
    decltype(&MPI_Comm_rank) Comm_Rank = nullptr;
    decltype(&MPI_Comm_size) Comm_Size = nullptr;
    decltype(&MPI_Bcast) Bcast = nullptr;
    decltype(&MPI_Send) Send = nullptr;
    decltype(&MPI_Isend) Isend = nullptr;
    decltype(&MPI_Irecv) Irecv = nullptr;
    decltype(&MPI_Iprobe) Iprobe = nullptr;
    decltype(&MPI_Test) Test = nullptr;
    decltype(&MPI_Get_count) Get_Count = nullptr;
    MPI_Comm World = nullptr;
    MPI_Datatype Byte = nullptr, Int32 = nullptr, Char = nullptr;
    MPI_Errhandler Errors_Return = nullptr;
};

// Set once, by Join_Cluster, before any thread is started; only read after that.
const Mpi_Library* loaded_mpi = nullptr;

const Mpi_Library& Mpi() {
    return *loaded_mpi;
}

// The library the build found, with every name it must have; false (and why) when it cannot
// be loaded. Its components are loaded by it later and need its names, hence RTLD_GLOBAL.
bool Load_Mpi(Mpi_Library& mpi, std::string& failure) {
    void* library = dlopen(HALVO_MPI_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        failure = reason != nullptr ? reason : HALVO_MPI_LIBRARY;
        return false;
    }
    bool found = true;
    auto find = [&](const char* name) {
        void* address = dlsym(library, name);
        if (address == nullptr && found) {
            found = false;
            failure = std::string(HALVO_MPI_LIBRARY) + ": no " + name;
        }
        return address;
    };
    auto call = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(find(name));
    };
    call(mpi.Init_Thread, "MPI_Init_thread");
    call(mpi.Finalize, "MPI_Finalize");
    call(mpi.Comm_Set_Errhandler, "MPI_Comm_set_errhandler");
    call(mpi.Comm_Rank, "MPI_Comm_rank");
    call(mpi.Comm_Size, "MPI_Comm_size");
    call(mpi.Bcast, "MPI_Bcast");
    call(mpi.Send, "MPI_Send");
    call(mpi.Isend, "MPI_Isend");
    call(mpi.Irecv, "MPI_Irecv");
    call(mpi.Iprobe, "MPI_Iprobe");
    call(mpi.Test, "MPI_Test");
    call(mpi.Get_Count, "MPI_Get_count");
    // Open MPI's predefined handles are the addresses of these objects (as its header's macros
    // take them).
    mpi.World = static_cast<MPI_Comm>(find("ompi_mpi_comm_world"));
    mpi.Byte = static_cast<MPI_Datatype>(find("ompi_mpi_byte"));
    mpi.Int32 = static_cast<MPI_Datatype>(find("ompi_mpi_int32_t"));
    mpi.Char = static_cast<MPI_Datatype>(find("ompi_mpi_char"));
    mpi.Errors_Return = static_cast<MPI_Errhandler>(find("ompi_mpi_errors_return"));
    return found;
}

// Set by SIGTERM, which is how mpirun ends the processes of a run in which one died. A signal
// handler can only reach a flag of this kind; the render loop's wait reads it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void On_Stop_Signal(int) {
    stop_signal = 1;
}

enum Tag : int {
    TAG_READY = 1,  // a process read its options and scene (or failed to)
    TAG_LINES = 2,  // the lines of a band, and a request for the next one
    TAG_STATS = 3,  // a process's counters
    TAG_ORDER = 4,  // process 0's answer
};

enum Order_Kind : int32_t {
    ORDER_START = 1,  // width, height, quality, debug, accelerate
    ORDER_BAND = 2,   // first line, end line
    ORDER_SEND_STATS = 3,
    ORDER_STOP = 4,  // exit status
};

constexpr int ORDER_WORDS = 6;

struct Order {
    int32_t Words[ORDER_WORDS] = {};
};

// Bytes of a message, written and read in the same order on both sides. The processes of one
// run are the same program on machines of one kind, so numbers travel as their bytes.
class Packer {
  public:
    template <class T>
    void Put(const T& value) {
        Put_Bytes(&value, sizeof value);
    }
    void Put_Bytes(const void* data, size_t size) {
        const char* bytes = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    void Put_Text(const std::string& text) {
        Put(static_cast<uint32_t>(text.size()));
        Put_Bytes(text.data(), text.size());
    }
    // Overwrites a value put earlier at offset.
    template <class T>
    void Patch(size_t offset, const T& value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    size_t Size() const { return bytes_.size(); }
    const std::vector<char>& Bytes() const { return bytes_; }

  private:
    std::vector<char> bytes_;
};

Fatal_Error Damaged_Message() {
    return Fatal_Error{"A rendering process sent a damaged message\n", Message_Stream::Error, 1,
                       true};
}

class Unpacker {
  public:
    explicit Unpacker(const std::vector<char>& bytes)
        : next_(bytes.data()), end_(next_ + bytes.size()) {}
    template <class T>
    T Get() {
        T value;
        Get_Bytes(&value, sizeof value);
        return value;
    }
    void Get_Bytes(void* data, size_t size) {
        if (static_cast<size_t>(end_ - next_) < size) throw Damaged_Message();
        std::memcpy(data, next_, size);
        next_ += size;
    }
    std::string Get_Text() {
        const uint32_t size = Get<uint32_t>();
        if (static_cast<size_t>(end_ - next_) < size) throw Damaged_Message();
        std::string text(next_, size);
        next_ += size;
        return text;
    }

  private:
    const char* next_;
    const char* end_;
};

// The error a trace ended with, as main would print it, so that it can travel.
Fatal_Error As_Fatal_Error(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Fatal_Error& fatal) {
        return fatal;
    } catch (const Out_Of_Memory& memory) {
        return Fatal_Error{std::string(memory.Message) + "\n", Message_Stream::Error, 1, false};
    } catch (const std::bad_alloc&) {
        return Fatal_Error{"Out of memory\n", Message_Stream::Error, 1, false};
    } catch (...) {
        return Fatal_Error{"A rendering process failed\n", Message_Stream::Error, 1, true};
    }
}

void Put_Error(Packer& out, const Fatal_Error& error) {
    out.Put(static_cast<int32_t>(error.Status));
    out.Put(static_cast<int32_t>(error.Stream == Message_Stream::Output));
    out.Put(static_cast<int32_t>(error.Shut_Down));
    out.Put_Text(error.Text);
}

Fatal_Error Get_Error(Unpacker& in) {
    Fatal_Error error;
    error.Status = in.Get<int32_t>();
    error.Stream = in.Get<int32_t>() != 0 ? Message_Stream::Output : Message_Stream::Error;
    error.Shut_Down = in.Get<int32_t>() != 0;
    error.Text = in.Get_Text();
    return error;
}

void Put_Line(Packer& out, int y, const Traced_Line& line, size_t width) {
    out.Put(static_cast<int32_t>(y));
    out.Put(static_cast<int32_t>(line.Error_Pixel));
    out.Put_Bytes(line.Colours.data(), width * sizeof(Colour));
    out.Put_Bytes(line.Output_Ends.data(), width * sizeof(uint32_t));
    out.Put_Bytes(line.Error_Ends.data(), width * sizeof(uint32_t));
    out.Put_Text(line.Output_Text);
    out.Put_Text(line.Error_Text);
    if (line.Error_Pixel >= 0) Put_Error(out, As_Fatal_Error(line.Error));
}

int Get_Line(Unpacker& in, Traced_Line& line, size_t width) {
    const int y = in.Get<int32_t>();
    line.Line = y;
    line.Claimed = line.Done = true;
    line.Error_Pixel = in.Get<int32_t>();
    line.Colours.resize(width);
    line.Output_Ends.resize(width);
    line.Error_Ends.resize(width);
    in.Get_Bytes(line.Colours.data(), width * sizeof(Colour));
    // The render loop takes the colours as its line buffer, which holds one spare entry.
    line.Colours.resize(width + 1);
    in.Get_Bytes(line.Output_Ends.data(), width * sizeof(uint32_t));
    in.Get_Bytes(line.Error_Ends.data(), width * sizeof(uint32_t));
    line.Output_Text = in.Get_Text();
    line.Error_Text = in.Get_Text();
    for (size_t x = 0; x < width; ++x) {
        if (line.Output_Ends[x] > line.Output_Text.size() ||
            line.Error_Ends[x] > line.Error_Text.size()) {
            throw Damaged_Message();
        }
    }
    if (line.Error_Pixel >= static_cast<int>(width)) throw Damaged_Message();
    if (line.Error_Pixel >= 0) line.Error = std::make_exception_ptr(Get_Error(in));
    return y;
}

// A short pause between polls: the wait of a process with nothing to do costs no core.
void Nap(long microseconds) {
    const timespec pause{0, microseconds * 1000};
    nanosleep(&pause, nullptr);
}

struct Message {
    int Source = 0;
    int Tag = 0;
    std::vector<char> Bytes;
};

}  // namespace

// What every process knows of the run; on process 0 also which process waits for an answer.
class Cluster_State {
  public:
    Cluster_State(int rank, int size)
        : Rank(rank),
          Size(size),
          Waiting(static_cast<size_t>(size), 0),
          Threads(static_cast<size_t>(size), 1) {}

    const int Rank, Size;
    // Process 0: the process has sent a message and waits for its order.
    std::vector<char> Waiting;
    // Process 0: the threads each process traces a band with.
    std::vector<int> Threads;
    // A process stopped: nothing more is said through MPI, and the run ends without leaving it.
    bool Broken = false;
    // The first line not yet in the file (as far as a stop would leave it).
    int File_End = 0;

    // Process 0: a message from any process, if one has come. A failing MPI call means a process
    // is gone.
    bool Receive(Message& message) {
        int flag = 0;
        MPI_Status status;
        Check(Mpi().Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, Mpi().World, &flag, &status));
        if (!flag) return false;
        int count = 0;
        Check(Mpi().Get_Count(&status, Mpi().Byte, &count));
        message.Source = status.MPI_SOURCE;
        message.Tag = status.MPI_TAG;
        message.Bytes.resize(static_cast<size_t>(count));
        MPI_Request request;
        Check(Mpi().Irecv(message.Bytes.data(), count, Mpi().Byte, message.Source, message.Tag,
                          Mpi().World, &request));
        Wait(request);
        if (message.Source <= 0 || message.Source >= Size) throw Damaged_Message();
        Waiting[static_cast<size_t>(message.Source)] = 1;
        return true;
    }

    void Send_Order(int process, Order order) {
        MPI_Request request;
        Check(Mpi().Isend(order.Words, ORDER_WORDS, Mpi().Int32, process, TAG_ORDER, Mpi().World,
                          &request));
        Wait(request);
        Waiting[static_cast<size_t>(process)] = 0;
    }

    // A message on its way to or from a process that dies on the way never arrives: process 0
    // waits for it with an eye on the stop signal.
    void Wait(MPI_Request& request) {
        for (;;) {
            int done = 0;
            Check(Mpi().Test(&request, &done, MPI_STATUS_IGNORE));
            if (done) return;
            Check_Stop();
            Nap(20);
        }
    }

    // Ends the run when mpirun has asked this process to stop.
    void Check_Stop() {
        if (stop_signal) throw Stopped();
    }

    // The error that ends the run when a process is gone; the file holds the lines before
    // File_End.
    Fatal_Error Stopped() {
        const int file_end = File_End;
        Broken = true;
        return Fatal_Error{Format_Text("\nA rendering process stopped; the file holds the lines "
                                       "before line %d. Resume with +c\n",
                                       file_end),
                           Message_Stream::Error, 1, true};
    }

    void Check(int result) {
        if (result != MPI_SUCCESS) throw Stopped();
    }

    // Process 0: waits until every other process has a message waiting for its order (those
    // that arrive meanwhile are handed to heard).
    template <class Heard>
    void Hear_Everyone(Heard&& heard) {
        for (;;) {
            Message message;
            bool busy = false;
            while (Receive(message)) {
                heard(message);
                busy = true;
            }
            if (std::all_of(Waiting.begin() + 1, Waiting.end(), [](char w) { return w != 0; }))
                return;
            Check_Stop();
            if (!busy) Nap(100);
        }
    }
};

namespace {

// Threads that trace the primary colours of bands of lines, as Line_Pool's threads do for one
// range of lines, but kept, each with its render context, from one band to the next: a band is
// a few lines per thread, and threads and contexts made afresh for each would cost more than
// some of the bands take to trace.
class Band_Tracer {
  public:
    Band_Tracer(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
                int threads)
        : frame_(frame), noise_(noise), settings_(settings) {
        stats_.resize(static_cast<size_t>(threads));
        for (int n = 0; n < threads; ++n) threads_.emplace_back(&Band_Tracer::Work, this, n);
    }
    ~Band_Tracer() {
        Statistics ignored;
        Finish(ignored);
    }
    Band_Tracer(const Band_Tracer&) = delete;
    Band_Tracer& operator=(const Band_Tracer&) = delete;

    // Traces lines first to end - 1 and hands each, in order, to take(y, line), which may move
    // from it and says whether to go on; the line whose trace failed is the last one handed on.
    // After a failure nothing more is traced.
    template <class Take>
    void Trace(int first, int end, Take&& take) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failed_ || first >= end) return;
            lines_.assign(static_cast<size_t>(end - first), Traced_Line{});
            first_ = first;
            next_ = first;
            end_ = end;
            abandon_ = false;
        }
        work_.notify_all();
        for (int y = first; y < end; ++y) {
            Traced_Line* line;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                line = &lines_[static_cast<size_t>(y - first)];
                done_.wait(lock, [&] { return line->Done; });
            }
            // A line marked done is no thread's any more.
            const bool failed = line->Error_Pixel >= 0;
            if (!take(y, *line) || failed) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        abandon_ = true;
        done_.wait(lock, [&] { return busy_ == 0; });
    }

    // Stops the threads and adds what they counted to stats.
    void Finish(Statistics& stats) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        for (const Statistics& counted : stats_) Merge_Statistics(stats, counted);
        stats_.clear();
    }

  private:
    void Work(int thread_number) {
        Render_Context context(frame_, noise_, settings_);
        Initialise_Queues(context.Queues);
        Ray camera_ray;
        camera_ray.Origin = frame_.View_Point.Location;
        context.Primary_Ray = &camera_ray;
        const int width = frame_.Screen_Width > 0 ? frame_.Screen_Width : 0;
        Camera_Pixels camera(width, frame_.Screen_Height, context);
        for (;;) {
            int y;
            Traced_Line* line;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock,
                           [&] { return stopping_ || (!abandon_ && !failed_ && next_ < end_); });
                if (stopping_) break;
                y = next_++;
                busy_ += 1;
                line = &lines_[static_cast<size_t>(y - first_)];
            }
            Trace_Primary_Line(context, camera, camera_ray, y, width, *line);
            line->Claimed = true;
            const bool failed = line->Error_Pixel >= 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                line->Done = true;
                busy_ -= 1;
                // The render ends at that line; a context that failed is not used again.
                if (failed) failed_ = true;
            }
            done_.notify_all();
            if (failed) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        stats_[static_cast<size_t>(thread_number)] = context.Stats;
    }

    const Frame& frame_;
    const Noise_Tables& noise_;
    const Render_Settings settings_;
    std::mutex mutex_;
    std::condition_variable work_;  // a band came, or stop
    std::condition_variable done_;  // a line is done, or a thread is idle
    std::vector<Traced_Line> lines_;
    int first_ = 0, next_ = 0, end_ = 0;
    int busy_ = 0;          // threads tracing a line
    bool abandon_ = false;  // the band's remaining lines are not needed
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<Statistics> stats_;
    std::vector<std::thread> threads_;
};

// The lines of a run traced by every process: bands are handed out on request, the next lines
// first, up to a window ahead of the line the render loop waits for, so that the lines waiting to
// be taken stay few.
class Cluster_Lines : public Line_Source {
  public:
    Cluster_Lines(Cluster_State& cluster, const Frame& frame, const Noise_Tables& noise,
                  const Render_Settings& settings, int threads, int start_line, int first, int end)
        : cluster_(cluster),
          frame_(frame),
          noise_(noise),
          settings_(settings),
          threads_(threads),
          start_line_(start_line),
          width_(static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0)),
          end_(end),
          next_(first),
          taken_(first) {
        cluster_.Threads[0] = threads;
        int most_threads = 1;
        for (int t : cluster_.Threads) most_threads = std::max(most_threads, t);
        window_ = std::max(64, 8 * cluster_.Size * most_threads);
        waiting_for_band_.assign(static_cast<size_t>(cluster_.Size), 0);
        local_ = std::thread(&Cluster_Lines::Trace_Locally, this);
    }

    ~Cluster_Lines() override { Stop_Local(); }

    Traced_Line& Take(int y) override {
        // The lines above y - 1 are in the file (y - 1 is written once y is traced).
        cluster_.File_End = std::max(start_line_, y - 1);
        // Seen at every line, also when the lines come faster than they are taken.
        cluster_.Check_Stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken_ = y;
        }
        changed_.notify_all();
        for (;;) {
            Hand_Out_Bands();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto found = lines_.find(y);
                if (found != lines_.end()) return found->second;
            }
            Message message;
            bool busy = false;
            while (cluster_.Receive(message)) {
                Heard(message);
                busy = true;
            }
            cluster_.Check_Stop();
            if (!busy) {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait_for(lock, std::chrono::microseconds(100),
                                  [&] { return lines_.count(y) != 0; });
            }
        }
    }

    void Release(int y) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.erase(y);
        if (y == end_ - 1) all_taken_ = true;
    }

    void Finish(Statistics& stats) override {
        Stop_Local();
        Merge_Statistics(stats, local_stats_);
        // Only a whole render reports its statistics. After a stop by key or an error (the render
        // loop ends the tracing on its way out) the others just end with the run (Cluster::End).
        if (!all_taken_ || cluster_.Broken) return;
        // Every process is asked for its counters once it has sent its last lines (the request
        // for a band when none was left).
        cluster_.File_End = end_;
        std::vector<char> asked(static_cast<size_t>(cluster_.Size), 0);
        int counted = 0;
        auto ask = [&](int process) {
            if (asked[static_cast<size_t>(process)]) return;
            asked[static_cast<size_t>(process)] = 1;
            cluster_.Send_Order(process, Order{{ORDER_SEND_STATS}});
        };
        for (int process = 1; process < cluster_.Size; ++process)
            if (cluster_.Waiting[static_cast<size_t>(process)]) ask(process);
        while (counted < cluster_.Size - 1) {
            Message message;
            if (!cluster_.Receive(message)) {
                cluster_.Check_Stop();
                Nap(100);
                continue;
            }
            if (message.Tag == TAG_STATS) {
                Unpacker in(message.Bytes);
                Merge_Statistics(stats, in.Get<Statistics>());
                counted += 1;
            } else {
                ask(message.Source);
            }
        }
    }

  private:
    // Lines for a process tracing with threads: enough for every thread, fewer towards the end
    // so that the last bands end together.
    bool Next_Band(int threads, int& first, int& end) {
        if (next_ >= end_ || next_ >= taken_ + window_) return false;
        const int left = end_ - next_;
        const int size =
            std::min({std::max(2 * threads, left / (4 * cluster_.Size)), 4 * threads + 8, left});
        first = next_;
        end = next_ + std::max(size, 1);
        next_ = end;
        return true;
    }

    // Answers the processes that asked for a band while none could be given.
    void Hand_Out_Bands() {
        for (int process = 1; process < cluster_.Size; ++process) {
            if (!waiting_for_band_[static_cast<size_t>(process)]) continue;
            int first, end;
            bool given;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                given = Next_Band(cluster_.Threads[static_cast<size_t>(process)], first, end);
            }
            if (!given) continue;
            waiting_for_band_[static_cast<size_t>(process)] = 0;
            cluster_.Send_Order(process, Order{{ORDER_BAND, first, end}});
        }
    }

    void Heard(const Message& message) {
        if (message.Tag != TAG_LINES) throw Damaged_Message();
        Unpacker in(message.Bytes);
        const int count = in.Get<int32_t>();
        for (int n = 0; n < count; ++n) {
            Traced_Line line;
            const int y = Get_Line(in, line, width_);
            std::lock_guard<std::mutex> lock(mutex_);
            lines_[y] = std::move(line);
        }
        waiting_for_band_[static_cast<size_t>(message.Source)] = 1;
    }

    // Process 0's own threads take bands as the other processes do.
    void Trace_Locally() {
        Band_Tracer tracer(frame_, noise_, settings_, threads_);
        for (;;) {
            int first, end;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(
                    lock, [&] { return stopping_ || next_ >= end_ || next_ < taken_ + window_; });
                if (stopping_ || !Next_Band(threads_, first, end)) break;
            }
            bool failed = false;
            tracer.Trace(first, end, [&](int y, Traced_Line& line) {
                failed = line.Error_Pixel >= 0;
                bool go_on;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_[y] = std::move(line);
                    go_on = !stopping_;
                }
                changed_.notify_all();
                return go_on;
            });
            // A trace that failed ends the render at that line; nothing after it is needed.
            if (failed) break;
        }
        tracer.Finish(local_stats_);
    }

    void Stop_Local() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (local_.joinable()) local_.join();
    }

    Cluster_State& cluster_;
    const Frame& frame_;
    const Noise_Tables& noise_;
    const Render_Settings settings_;
    const int threads_;
    const int start_line_;
    const size_t width_;
    const int end_;
    int window_ = 64;
    std::vector<char> waiting_for_band_;  // by process: asked while no band could be given

    std::mutex mutex_;
    std::condition_variable changed_;  // a line came, the loop moved on, or stop
    std::map<int, Traced_Line> lines_;
    int next_;   // the first line not handed out
    int taken_;  // the line the render loop waits for
    bool stopping_ = false;
    bool all_taken_ = false;  // the render loop took the last line
    Statistics local_stats_;
    std::thread local_;
};

// The order a process waits for, polling so that a process with nothing to do costs no core.
Order Wait_For_Order() {
    Order order;
    MPI_Request request;
    Mpi().Irecv(order.Words, ORDER_WORDS, Mpi().Int32, 0, TAG_ORDER, Mpi().World, &request);
    for (;;) {
        int done = 0;
        if (Mpi().Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) std::_Exit(1);
        if (done) return order;
        Nap(200);
    }
}

void Send(const Packer& out, int tag) {
    if (Mpi().Send(out.Bytes().data(), static_cast<int>(out.Size()), Mpi().Byte, 0, tag,
                   Mpi().World) != MPI_SUCCESS) {
        std::_Exit(1);
    }
}

void Put_Ready(Packer& out, const Fatal_Error* failure, int threads) {
    out.Put(static_cast<int32_t>(failure == nullptr));
    out.Put(static_cast<int32_t>(threads));
    if (failure != nullptr) Put_Error(out, *failure);
}

// A process's band: traced with its threads, every line packed in order up to the first that
// failed.
void Trace_Band(Packer& out, Band_Tracer& tracer, size_t width, int first, int end) {
    const size_t count_at = out.Size();
    out.Put(int32_t{0});
    int32_t count = 0;
    tracer.Trace(first, end, [&](int y, Traced_Line& line) {
        Put_Line(out, y, line, width);
        count += 1;
        return true;
    });
    out.Patch(count_at, count);
}

}  // namespace

Cluster::Cluster(std::unique_ptr<Cluster_State> state) : state_(std::move(state)) {}
Cluster::~Cluster() = default;

bool Cluster::Is_Process_Zero() const {
    return state_->Rank == 0;
}

int Cluster::Processes() const {
    return state_->Size;
}

bool Cluster::Start(Run_State& run) {
    Cluster_State& cluster = *state_;
    const Options& options = run.Options;
    cluster.File_End = options.Start_Line;
    // The first process that could not read the options or the scene ends the run.
    std::map<int, Fatal_Error> failures;
    cluster.Hear_Everyone([&](const Message& message) {
        if (message.Tag != TAG_READY) throw Damaged_Message();
        Unpacker in(message.Bytes);
        const bool ready = in.Get<int32_t>() != 0;
        cluster.Threads[static_cast<size_t>(message.Source)] = std::max(1, in.Get<int32_t>());
        if (!ready) failures.emplace(message.Source, Get_Error(in));
    });
    if (!failures.empty()) {
        Fatal_Error failure = failures.begin()->second;
        failure.Text =
            Format_Text("\nRendering process %d could not start:\n", failures.begin()->first) +
            failure.Text;
        failure.Shut_Down = true;
        throw failure;
    }

    const int first = options.On(SW_ANTIALIAS) ? options.Start_Line - 1 : options.Start_Line;
    // Debug texts and random dither follow the order of every ray (run.cpp says so).
    if (options.On(SW_DEBUG) || Frame_Uses_Random_Dither(run.Frame)) return false;
    if (first >= options.End_Line) return false;

    const Render_Settings settings = Render_Settings_From(options);
    for (int process = 1; process < cluster.Size; ++process) {
        cluster.Send_Order(process,
                           Order{{ORDER_START, run.Frame.Screen_Width, run.Frame.Screen_Height,
                                  settings.Quality, settings.Debug, settings.Accelerate}});
    }
    // From now on a stop by mpirun is seen while waiting for lines, and ends the run with a
    // resumable file.
    std::signal(SIGTERM, On_Stop_Signal);
    return true;
}

std::unique_ptr<Line_Source> Cluster::Lines(Run_State& run, int first, int end) {
    return std::make_unique<Cluster_Lines>(
        *state_, run.Frame, run.Context->Noise, Render_Settings_From(run.Options),
        std::max(1, run.Threads), run.Options.Start_Line, first, end);
}

int Cluster::End(int status) {
    Cluster_State& cluster = *state_;
    // After a process stopped, MPI can do nothing more: the run just ends.
    if (cluster.Broken) return status;
    // Everything this process said is out before the others end: once one of them ends with a
    // failing status, mpirun stops the rest.
    std::fflush(stdout);
    std::fflush(stderr);
    try {
        cluster.Hear_Everyone([](const Message&) {});
        for (int process = 1; process < cluster.Size; ++process)
            cluster.Send_Order(process, Order{{ORDER_STOP, status}});
    } catch (const Fatal_Error&) {
        return status;
    }
    Mpi().Finalize();
    return status;
}

int Cluster::Work(int argc, char** argv, Display& screen, Keyboard& keys) {
    Run_State run(screen, keys);
    Fatal_Error failure;
    bool failed = true;
    int threads = 1;
    try {
        if (argc < 2) Show_Usage();
        Read_Options(argc, argv, run.Options);
        // Process 0 alone writes the file, shows the picture and listens to the keyboard.
        run.Options.Switches &= static_cast<uint16_t>(
            ~(SW_FILE_OUTPUT | SW_DISPLAY | SW_KEY_STOP | SW_PROMPT_EXIT | SW_RESUME));
        Prepare_Run(run);
        threads = Thread_Count(run.Options.Threads);
        failed = false;
    } catch (const Fatal_Error& error) {
        failure = error;
    } catch (const Out_Of_Memory& error) {
        failure = Fatal_Error{std::string(error.Message) + "\n", Message_Stream::Error, 1, false};
    } catch (const std::bad_alloc&) {
        failure = Fatal_Error{"Out of memory\n", Message_Stream::Error, 1, false};
    }
    {
        Packer ready;
        Put_Ready(ready, failed ? &failure : nullptr, threads);
        Send(ready, TAG_READY);
    }
    Render_Settings settings;
    Statistics stats;
    std::unique_ptr<Band_Tracer> tracer;
    for (;;) {
        const Order order = Wait_For_Order();
        const int32_t* words = order.Words;
        Packer out;
        switch (words[0]) {
            case ORDER_START:
                run.Frame.Screen_Width = static_cast<int16_t>(words[1]);
                run.Frame.Screen_Height = static_cast<int16_t>(words[2]);
                settings.Quality = static_cast<int16_t>(words[3]);
                settings.Debug = words[4] != 0;
                settings.Accelerate = words[5] != 0;
                tracer =
                    std::make_unique<Band_Tracer>(run.Frame, run.Context->Noise, settings, threads);
                out.Put(int32_t{0});
                Send(out, TAG_LINES);
                break;
            case ORDER_BAND:
                if (tracer == nullptr) return 1;
                Trace_Band(out, *tracer,
                           static_cast<size_t>(std::max<int>(0, run.Frame.Screen_Width)), words[1],
                           words[2]);
                Send(out, TAG_LINES);
                break;
            case ORDER_SEND_STATS:
                if (tracer != nullptr) tracer->Finish(stats);
                out.Put(stats);
                Send(out, TAG_STATS);
                break;
            case ORDER_STOP:
            default:
                Mpi().Finalize();
                return words[0] == ORDER_STOP ? words[1] : 1;
        }
    }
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
    static Mpi_Library mpi;
    std::string failure;
    if (!Load_Mpi(mpi, failure)) {
        std::fprintf(stderr, "Cannot load MPI to render across processes: %s\n", failure.c_str());
        std::exit(1);
    }
    loaded_mpi = &mpi;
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
    return std::make_unique<Cluster>(std::make_unique<Cluster_State>(rank, size));
}

#else  // built without MPI: every run is the serial one

// Started by mpirun with others all the same, only process 0 renders (the others would write the
// same file at the same time); the others end at once.
class Cluster_State {
  public:
    int Rank = 0;
};

Cluster::Cluster(std::unique_ptr<Cluster_State> state) : state_(std::move(state)) {}
Cluster::~Cluster() = default;
bool Cluster::Is_Process_Zero() const {
    return state_->Rank == 0;
}
int Cluster::Processes() const {
    return 1;
}
bool Cluster::Start(Run_State&) {
    return false;
}
std::unique_ptr<Line_Source> Cluster::Lines(Run_State&, int, int) {
    return nullptr;
}
int Cluster::End(int status) {
    return status;
}
int Cluster::Work(int, char**, Display&, Keyboard&) {
    return 0;
}
std::unique_ptr<Cluster> Join_Cluster(int&, char**&) {
    const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
    if (rank == nullptr || std::atoi(rank) == 0) return nullptr;
    auto state = std::make_unique<Cluster_State>();
    state->Rank = std::atoi(rank);
    return std::make_unique<Cluster>(std::move(state));
}

#endif
