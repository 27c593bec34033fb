#pragma once
// The one pool of tracing threads. Each thread has a render context of its own, kept from the
// first line to the last, and traces the primary rays of whole lines into a ring of slots; the
// lines come from a source of line ranges: one range for the threads of one process, the bands
// process 0 hands out under mpirun (driver/cluster_lines.h, driver/cluster_worker.cpp). The taker
// (the render loop, or a process sending its bands) takes the lines in the order the source gave
// them and does everything that depends on the order of pixels (antialiasing, which reads refined
// neighbours, the output, the statistics, the texts) itself, so the picture and the report are the
// same on any number of threads and processes.

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/render_settings.h"
#include "base/statistics.h"
#include "base/vector.h"
#include "driver/refinement.h"
#include "driver/wake_point.h"

struct Frame;
struct Noise_Tables;
struct Output_Handle;
struct Ray;
struct Render_Context;
class Camera_Pixels;

// One line's primary colours, and the texts its pixels wrote, with where each pixel's text ends.
// With an output file whose family encodes its lines, also the line's bytes for the file, which
// serve when the line is taken as traced.
struct Traced_Line {
    int Line = 0;  // the picture line held (-1 is the reference line above the picture)
    std::vector<Colour> Colours;
    std::string Output_Text, Error_Text;
    std::vector<uint32_t> Output_Ends, Error_Ends;  // per pixel
    // The error a pixel's trace ended with, and that pixel; the pixels after it are not traced.
    std::exception_ptr Error;
    int Error_Pixel = -1;
    std::vector<uint8_t> Encoded;  // empty when not encoded
    // The refinements traced ahead of the render loop, when the pool traces them; else null.
    Line_Refinements* Refined = nullptr;
};

// The primary colours of line y (width pixels, and the spare entry the render loop's line buffer
// holds) and the texts each pixel wrote, up to a pixel whose trace failed. Raises nothing: when
// the line's own memory cannot be had, the line fails at its first pixel with that error and
// holds no texts (and no text ends).
void Trace_Primary_Line(Render_Context& context, Camera_Pixels& camera, Ray& camera_ray, int y,
                        int width, Traced_Line& line);

// Where a pool's threads learn which lines to trace: the lines in the order they are traced and
// taken, each known by its place in that order (0, 1, 2 ...). The places are asked for by several
// threads at once, not always in order.
class Range_Source {
  public:
    static constexpr int NO_MORE = INT32_MIN;
    static constexpr int NOT_YET = INT32_MIN + 1;
    virtual ~Range_Source() = default;
    // The line at that place, once it is known (a source fed by another process may wait for
    // it); NO_MORE when no line will come there, and for every later place too.
    virtual int Line_At(int place) = 0;
    // The same without waiting: NOT_YET while the line at that place is not known. A source that
    // knows every line at once answers as Line_At.
    virtual int Known_Line_At(int place) { return Line_At(place); }
    // Every wait in Line_At ends with NO_MORE, and so does every later call.
    virtual void Stop() {}
};

// The lines first to end - 1, in order: what the threads of one process trace.
class One_Range final : public Range_Source {
  public:
    One_Range(int first, int end) : first_(first), count_(end > first ? end - first : 0) {}
    int Line_At(int place) override { return place < count_ ? first_ + place : NO_MORE; }

  private:
    const int first_, count_;
};

// Lines given a range at a time, in the order given, by another thread (the bands process 0
// hands a process under mpirun); the pool's threads wait here for the next range.
class Given_Ranges final : public Range_Source {
  public:
    // Lines first to end - 1 come next.
    void Add(int first, int end);
    int Line_At(int place) override;
    int Known_Line_At(int place) override;
    void Stop() override;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;  // a range came, or stop
    std::vector<int> lines_;           // by place
    bool stopping_ = false;
};

class Line_Pool {
  public:
    // Starts the threads, which wait for Begin. Starting a thread takes a while, so a run starts
    // them before it reads the scene: the first of them starts the others. Threads the system
    // cannot start (its limit on threads, or no memory for their stacks) are left out.
    explicit Line_Pool(int threads);
    // The threads trace the lines the source gives (at most the count given: the ring is sized
    // by it) of the frame's picture, with contexts of the settings; with an output handle that
    // can encode lines, each line traced whole is also encoded for its file. The threads trace
    // ahead of the taker as far as the ring lets them: sixteen lines a thread while that fits in
    // 16 MB, or at least the lines asked for (ahead). With refine, for an antialiased render,
    // the threads also trace ahead the refinements each line may need (Refine_Ahead: the lines
    // at the places before and after it are its neighbours when they are the lines above and
    // below it) once it and those neighbours are traced, and a line is taken once its
    // refinements are traced too. A neighbour whose line the source does not know yet is taken
    // as none: no refinement waits for a range to come. The source must outlive Finish. Once
    // only. The
    // threads tracing: those that started and could make their render context (memory); with
    // none, nothing is traced and the taker must trace the lines itself.
    int Begin(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
              Range_Source& lines, int most_lines, const Output_Handle* encoding, int ahead = 0,
              bool refine = false);
    ~Line_Pool();
    Line_Pool(const Line_Pool&) = delete;
    Line_Pool& operator=(const Line_Pool&) = delete;

    // Waits until the next line in the source's order has been traced; it stays valid until
    // Release. Lines are taken by one thread. coming is how many lines the taker knows follow this
    // one: when it must wait, it waits for a few of them too, so that it is woken once for a run
    // of lines, not for each. The taker may swap the line's Colours (width + 1 of them) and
    // Encoded for buffers of their own: a thread fills whatever buffers the slot holds next time.
    Traced_Line& Take(int coming);
    // The same without the run of lines, waiting at most that long: null when the line is not
    // traced by then (a taker with other things to look after comes back for it).
    Traced_Line* Take_Within(long nanoseconds);
    // Gives the line taken last back to the threads; when refining ahead, the line before it,
    // which the refinements of the line taken last were read with and which the taker may read
    // until this line is released too.
    void Release();
    // Stops the source and the threads (after the line they are tracing) and adds their counters
    // to stats.
    void Finish(Statistics& stats);

  private:
    static constexpr int NO_PLACE = INT32_MIN;
    static constexpr int STOPPED = INT32_MIN + 1;  // in Free_For: no more lines are traced
    // A slot of the ring, on cache lines of its own: its two atomics are what a tracing thread
    // and the taker hand it over with. Places p, p + slots, p + 2 slots ... use one slot, each
    // once the line before it has been released.
    struct alignas(64) Slot {
        Traced_Line Line;
        Line_Refinements Refinements;         // the line's, when refining ahead
        std::atomic<int> Ready{NO_PLACE};     // the place traced into it, once done
        std::atomic<int> Refined{NO_PLACE};   // the same, once its refinements are traced too
        std::atomic<int> Refining{NO_PLACE};  // the last place whose refinements a thread took up
        std::atomic<int> Free_For{NO_PLACE};  // the place that may be traced into it next
    };

    void Start_Others();
    void Work(int thread_number);
    void Trace_Lines(int thread_number);
    // Traces ahead the refinements of the line at place if it and its neighbours (the lines
    // beside it in the picture, where they are beside it in the ring) are traced and no other
    // thread has taken them up: the thread that traced the last of them does.
    void Try_Refining(int place, Render_Context& context, Ray& camera_ray);
    // The slot of place may take the place that many slots on.
    void Free_Slot(int place);
    Slot& Slot_Of(int place) { return slots_[static_cast<size_t>(place) % slots_.size()]; }
    // What the taker waits for: the line, or its refinements too.
    std::atomic<int>& Taken_Word(Slot& slot) { return refining_ ? slot.Refined : slot.Ready; }

    const int threads_asked_;
    // Set by Begin, then read-only.
    const Frame* frame_ = nullptr;
    const Noise_Tables* noise_ = nullptr;
    Render_Settings settings_;
    Range_Source* lines_ = nullptr;
    const Output_Handle* encoding_ = nullptr;
    bool refining_ = false;
    std::vector<Slot> slots_;  // sized by Begin; a vector of atomics is never resized again

    std::atomic<int> next_place_{0};  // the next place a thread takes up
    int taken_ = 0;                   // the taker's: the place it takes next, or took last
    Wake_Point line_done_;            // the taker waits here for a slot's Ready or Refined
    Wake_Point slot_free_;            // threads wait here for a slot's Free_For

    std::vector<Statistics> thread_stats_;
    std::thread first_thread_;          // starts the others, then traces as they do
    std::vector<std::thread> threads_;  // the others, room made for all of them at once
    // Guards the start: the counts, begun_, stopping_, and threads_ while the first thread
    // fills it.
    std::mutex start_mutex_;
    std::condition_variable start_;    // begin, or stop
    std::condition_variable started_;  // the start is over, or a thread made its context or not
    int created_ = 0;                  // threads started
    bool start_over_ = false;          // no more will be
    int set_up_ = 0, not_set_up_ = 0;  // threads that made their context, and that could not
    bool begun_ = false;
    bool stopping_ = false;
};

// Lines traced ahead of the render loop: by the pool of this process, or by every process under
// mpirun (driver/cluster_lines.h). Lines are taken in order; a line taken stays valid until it
// is released.
class Line_Source {
  public:
    virtual ~Line_Source() = default;
    // Waits until line y has been traced.
    virtual Traced_Line& Take(int y) = 0;
    virtual void Release(int y) = 0;
    // Stops the tracing and adds what was counted for the lines to stats.
    virtual void Finish(Statistics& stats) = 0;
};

// The lines first to end - 1 traced by the pool's threads (started and not begun), with contexts
// of the settings, encoded for the handle's file when its family encodes lines, and with the
// refinements of an antialiased render traced ahead when refine; null when none of its threads
// could start or make its context (threads gives how many do).
std::unique_ptr<Line_Source> Lines_From_Pool(std::unique_ptr<Line_Pool> pool, const Frame& frame,
                                             const Noise_Tables& noise,
                                             const Render_Settings& settings, int first, int end,
                                             const Output_Handle* encoding, bool refine,
                                             int& threads);

// Threads for a run asked for n (0: one per core the program may run on).
int Thread_Count(int asked);
