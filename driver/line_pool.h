#pragma once
// Lines traced ahead on other threads. Each thread has a render context of its own and traces the
// primary rays of whole lines, in line order, into a ring of slots; the render loop takes the
// lines in order and does everything that depends on the order of pixels (antialiasing, which
// reads refined neighbours, the output, the statistics, the texts) itself, so the picture and the
// report are the same on any number of threads.

#include <atomic>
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
    // Where a line is handed over under a lock (driver/cluster.cpp): a thread holds the record
    // for Line, and has finished it. The pool's ring keeps these in atomics of its own.
    bool Claimed = false;
    int Line = 0;  // the picture line held (-1 is the reference line above the picture)
    bool Done = false;
    std::vector<Colour> Colours;
    std::string Output_Text, Error_Text;
    std::vector<uint32_t> Output_Ends, Error_Ends;  // per pixel
    // The error a pixel's trace ended with, and that pixel; the pixels after it are not traced.
    std::exception_ptr Error;
    int Error_Pixel = -1;
    std::vector<uint8_t> Encoded;  // empty when not encoded
};

// The primary colours of line y (width pixels, and the spare entry the render loop's line buffer
// holds) and the texts each pixel wrote, up to a pixel whose trace failed.
void Trace_Primary_Line(Render_Context& context, Camera_Pixels& camera, Ray& camera_ray, int y,
                        int width, Traced_Line& line);

// Where threads wait for a word that other threads change (an atomic int of the caller's). A
// waiter spins for a moment, since the word usually changes within microseconds and sleeping and
// waking costs more than that, then sleeps on the word itself (a Linux futex), so a change wakes
// only the threads waiting on that word; a changer calls Wake, which costs nothing while nobody
// sleeps.
class Wake_Point {
  public:
    // Returns once ready(word's value) is true.
    template <class Ready>
    void Wait(std::atomic<int>& word, int spins, Ready&& ready);
    // The same, but sleeping once at most, for at most the time given: whether ready came true.
    template <class Ready>
    bool Wait_Briefly(std::atomic<int>& word, int spins, Ready&& ready, long nanoseconds);
    // After a store to word that may make a waiter's condition true.
    void Wake(std::atomic<int>& word);

  private:
    // Whether ready(word's value) came true within that many looks, a pause apart.
    template <class Ready>
    static bool Spin(std::atomic<int>& word, int spins, Ready& ready);
    // Until the word no longer holds value (or a wake, or the time, if any, has passed).
    static void Sleep(std::atomic<int>& word, int value, long nanoseconds = -1);
    std::atomic<int> sleepers_{0};
};

class Line_Pool {
  public:
    // Starts the threads, which wait for Begin. Starting a thread takes a while, so a run starts
    // them before it reads the scene: the first of them starts the others.
    explicit Line_Pool(int threads);
    // The threads trace lines first to end - 1 of the frame's picture, with contexts of the
    // settings; with an output handle that can encode lines, each line traced whole is also
    // encoded for its file. Once only.
    void Begin(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
               int first, int end, const Output_Handle* encoding);
    // Both at once.
    Line_Pool(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
              int threads, int first, int end, const Output_Handle* encoding);
    ~Line_Pool();
    Line_Pool(const Line_Pool&) = delete;
    Line_Pool& operator=(const Line_Pool&) = delete;

    // Waits until line y has been traced; it stays valid until Release(y). Lines are taken in
    // order, by one thread. The taker may swap the line's Colours (width + 1 of them) and
    // Encoded for buffers of their own: a thread fills whatever buffers the slot holds next time.
    Traced_Line& Take(int y);
    void Release(int y);
    // Stops the threads (after the line they are tracing) and adds their counters to stats.
    void Finish(Statistics& stats);

  private:
    static constexpr int NO_LINE = INT32_MIN;
    static constexpr int STOPPED = INT32_MIN + 1;  // in Free_For: no more lines are traced
    // A slot of the ring, on cache lines of its own: its two atomics are what a tracing thread
    // and the render loop hand it over with. Lines y, y + slots, y + 2 slots ... use one slot,
    // each once the line before it has been released.
    struct alignas(64) Slot {
        Traced_Line Line;
        std::atomic<int> Ready{NO_LINE};     // the line traced into it, once done
        std::atomic<int> Free_For{NO_LINE};  // the line that may be traced into it next
    };

    void Start_Others();
    void Work(int thread_number);
    void Trace_Lines(int thread_number);
    Slot& Slot_Of(int y) { return slots_[static_cast<size_t>(y - first_) % slots_.size()]; }

    const int threads_asked_;
    // Set by Begin, then read-only.
    const Frame* frame_ = nullptr;
    const Noise_Tables* noise_ = nullptr;
    Render_Settings settings_;
    int first_ = 0, end_ = 0;
    const Output_Handle* encoding_ = nullptr;
    std::vector<Slot> slots_;  // sized by Begin; a vector of atomics is never resized again

    std::atomic<int> next_line_{0};  // the next line a thread takes up
    Wake_Point line_done_;           // the render loop waits here for a slot's Ready
    Wake_Point slot_free_;           // threads wait here for a slot's Free_For

    std::vector<Statistics> thread_stats_;
    std::thread first_thread_;          // starts the others, then traces as they do
    std::vector<std::thread> threads_;  // the others, room made for all of them at once
    // Guards the start: begun_, stopping_, and threads_ while the first thread fills it.
    std::mutex start_mutex_;
    std::condition_variable start_;  // begin, or stop
    bool begun_ = false;
    bool stopping_ = false;
};

template <class Ready>
bool Wake_Point::Spin(std::atomic<int>& word, int spins, Ready& ready) {
    for (int spin = 0; spin < spins; ++spin) {
        if (ready(word.load())) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

template <class Ready>
void Wake_Point::Wait(std::atomic<int>& word, int spins, Ready&& ready) {
    if (Spin(word, spins, ready)) return;
    // Counted before the word is looked at again, both sequentially consistent: a store made
    // after the count is followed by a Wake that sees it, and one made before it is seen here.
    // The sleep itself returns at once when the word no longer holds the value looked at.
    sleepers_.fetch_add(1);
    for (int value = word.load(); !ready(value); value = word.load()) Sleep(word, value);
    sleepers_.fetch_sub(1);
}

template <class Ready>
bool Wake_Point::Wait_Briefly(std::atomic<int>& word, int spins, Ready&& ready, long nanoseconds) {
    if (Spin(word, spins, ready)) return true;
    sleepers_.fetch_add(1);
    const int value = word.load();
    bool done = ready(value);
    if (!done) {
        Sleep(word, value, nanoseconds);
        done = ready(word.load());
    }
    sleepers_.fetch_sub(1);
    return done;
}

// Threads for a run asked for n (0: one per core the program may run on).
int Thread_Count(int asked);
