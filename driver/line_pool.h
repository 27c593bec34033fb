#pragma once
// Lines traced ahead on other threads. Each thread has a render context of its own and traces the
// primary rays of whole lines, in line order, into a ring of slots; the render loop takes the
// lines in order and does everything that depends on the order of pixels (antialiasing, which
// reads refined neighbours, the output, the statistics, the texts) itself, so the picture and the
// report are the same on any number of threads.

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

// One line's primary colours, and the texts its pixels wrote, with where each pixel's text ends.
// With an output file whose family encodes its lines, also the line's bytes for the file, which
// serve when the line is taken as traced.
struct Traced_Line {
    bool Claimed = false;  // a thread holds the slot for Line
    int Line = 0;          // the picture line held (-1 is the reference line above the picture)
    bool Done = false;
    std::vector<Colour> Colours;
    std::string Output_Text, Error_Text;
    std::vector<uint32_t> Output_Ends, Error_Ends;  // per pixel
    // The error a pixel's trace ended with, and that pixel; the pixels after it are not traced.
    std::exception_ptr Error;
    int Error_Pixel = -1;
    std::vector<uint8_t> Encoded;  // empty when not encoded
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
    // order. The taker may swap the line's Colours (width + 1 of them) for a buffer of the same
    // size: a thread fills whatever buffer the slot holds next time.
    Traced_Line& Take(int y);
    void Release(int y);
    // Stops the threads (after the line they are tracing) and adds their counters to stats.
    void Finish(Statistics& stats);

  private:
    void Start_Others();
    void Work(int thread_number);
    void Trace_Lines(int thread_number);
    Traced_Line& Slot(int y) { return slots_[static_cast<size_t>(y - first_) % slots_.size()]; }

    const int threads_asked_;
    // Set by Begin, then read-only.
    const Frame* frame_ = nullptr;
    const Noise_Tables* noise_ = nullptr;
    Render_Settings settings_;
    int first_ = 0, end_ = 0;
    const Output_Handle* encoding_ = nullptr;
    bool begun_ = false;
    int next_line_ = 0;  // the next line a thread takes up
    int awaited_ = -1;   // the line the render loop waits for, or none (below first)
    bool stopping_ = false;
    std::vector<Traced_Line> slots_;
    std::vector<Statistics> thread_stats_;
    std::thread first_thread_;          // starts the others, then traces as they do
    std::vector<std::thread> threads_;  // the others, room made for all of them at once
    std::mutex mutex_;
    std::condition_variable line_done_;  // a slot was filled
    std::condition_variable slot_free_;  // a slot was released, or begin, or stop
};

// Threads for a run asked for n (0: one per core the program may run on).
int Thread_Count(int asked);
