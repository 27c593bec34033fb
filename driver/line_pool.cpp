#include "driver/line_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "imagefiles/output_handle.h"
#include "trace/camera_rays.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

constexpr size_t SLOTS_PER_THREAD = 16;
constexpr size_t RING_BYTES = size_t{16} << 20;

}  // namespace

Line_Pool::Line_Pool(int threads) : threads_asked_(threads > 0 ? threads : 1) {
    thread_stats_.resize(static_cast<size_t>(threads_asked_));
    threads_.reserve(static_cast<size_t>(threads_asked_ - 1));
    first_thread_ = std::thread([this] {
        Start_Others();
        Work(0);
    });
}

Line_Pool::Line_Pool(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
                     int threads, int first, int end, const Output_Handle* encoding)
    : Line_Pool(threads) {
    Begin(frame, noise, settings, first, end, encoding);
}

// Threads that cannot be started leave the work to those that could.
void Line_Pool::Start_Others() {
    for (int n = 1; n < threads_asked_; ++n) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        try {
            threads_.emplace_back(&Line_Pool::Work, this, n);
        } catch (const std::system_error&) {
            return;
        }
    }
}

void Line_Pool::Begin(const Frame& frame, const Noise_Tables& noise,
                      const Render_Settings& settings, int first, int end,
                      const Output_Handle* encoding) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = &frame;
        noise_ = &noise;
        settings_ = settings;
        first_ = first;
        end_ = end;
        encoding_ = encoding != nullptr && Can_Encode_Lines(encoding) ? encoding : nullptr;
        next_line_ = first;
        awaited_ = first - 1;
        // Enough slots that every thread has a line to trace while the loop works on the
        // oldest, and more: lines take unequal times and the loop takes them in order, so a
        // thread whose next slot still holds a line the loop has not reached must wait, and be
        // woken (a wait that the loop pays for). Sixteen lines a thread (on fifteen threads two
        // in three of those waits went away between four and sixteen) as long as the ring fits in
        // 16 MB, else fewer, and never fewer than two.
        const auto threads = static_cast<size_t>(threads_asked_);
        const size_t width = static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0);
        const size_t line_bytes = (width + 1) * (sizeof(Colour) + 2 * sizeof(uint32_t) + 3);
        const size_t most = threads * SLOTS_PER_THREAD + 2;
        slots_.resize(std::max(threads * 2 + 2, std::min(most, RING_BYTES / line_bytes)));
        begun_ = true;
    }
    slot_free_.notify_all();
}

Line_Pool::~Line_Pool() {
    Statistics ignored;
    Finish(ignored);
}

void Line_Pool::Finish(Statistics& stats) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    slot_free_.notify_all();
    // The first thread starts no more once it sees the stop; after it, the others are all there.
    if (first_thread_.joinable()) first_thread_.join();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    for (const Statistics& counted : thread_stats_) Merge_Statistics(stats, counted);
    thread_stats_.clear();
}

Traced_Line& Line_Pool::Take(int y) {
    std::unique_lock<std::mutex> lock(mutex_);
    Traced_Line& slot = Slot(y);
    // Only the thread that finishes line y wakes the loop.
    awaited_ = y;
    line_done_.wait(lock, [&] { return slot.Claimed && slot.Line == y && slot.Done; });
    awaited_ = first_ - 1;
    return slot;
}

void Line_Pool::Release(int y) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Traced_Line& slot = Slot(y);
        slot.Claimed = false;
        slot.Done = false;
    }
    // One freed slot is one line for one thread; a thread that finds the line taken by another
    // waits again, and the one that took it looks for the next line before it ever waits.
    slot_free_.notify_one();
}

void Line_Pool::Work(int thread_number) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_free_.wait(lock, [&] { return begun_ || stopping_; });
        if (!begun_) return;
    }
    Trace_Lines(thread_number);
}

void Line_Pool::Trace_Lines(int thread_number) {
    const Frame& frame = *frame_;
    Render_Context context(frame, *noise_, settings_);
    Initialise_Queues(context.Queues);
    Ray camera_ray;
    camera_ray.Origin = frame.View_Point.Location;
    context.Primary_Ray = &camera_ray;
    const int width = frame.Screen_Width > 0 ? frame.Screen_Width : 0;
    const int height = frame.Screen_Height;
    Camera_Rays camera(width, height, context);

    for (;;) {
        int y;
        Traced_Line* slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Lines are handed out in order; a thread waits for the slot of its line to be free.
            slot_free_.wait(
                lock, [&] { return stopping_ || next_line_ >= end_ || !Slot(next_line_).Claimed; });
            if (stopping_ || next_line_ >= end_) break;
            y = next_line_++;
            slot = &Slot(y);
            slot->Claimed = true;
            slot->Line = y;
            slot->Done = false;
        }
        // Only this thread touches the slot until it is marked done. Every pixel up to the one
        // whose error ends the line is written, and nothing after it is read.
        slot->Colours.resize(static_cast<size_t>(width) + 1);
        slot->Output_Ends.assign(static_cast<size_t>(width), 0);
        slot->Error_Ends.assign(static_cast<size_t>(width), 0);
        slot->Error = nullptr;
        slot->Error_Pixel = -1;
        for (int x = 0; x < width; ++x) {
            try {
                Colour colour;
                camera.Trace_Pixel(camera_ray, x, y, colour);
                slot->Colours[static_cast<size_t>(x)] = colour;
            } catch (...) {
                slot->Error = std::current_exception();
                slot->Error_Pixel = x;
            }
            slot->Output_Ends[static_cast<size_t>(x)] =
                static_cast<uint32_t>(context.Messages.Output_Text().size());
            slot->Error_Ends[static_cast<size_t>(x)] =
                static_cast<uint32_t>(context.Messages.Error_Text().size());
            if (slot->Error) break;
        }
        slot->Encoded.clear();
        if (encoding_ != nullptr && slot->Error == nullptr) {
            Encode_Line(encoding_, slot->Colours.data(), static_cast<size_t>(width), y,
                        slot->Encoded);
        }
        slot->Output_Text = context.Messages.Output_Text();
        slot->Error_Text = context.Messages.Error_Text();
        context.Messages.Clear();
        // Once the slot is done it is the loop's, and then the next line's thread's: nothing of
        // it is read after that.
        const bool failed = slot->Error != nullptr;
        bool awaited;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->Done = true;
            awaited = awaited_ == y;
        }
        // Only the render loop waits for lines, one line at a time.
        if (awaited) line_done_.notify_one();
        if (failed) break;  // the render ends at that line; nothing after it is needed
    }
    std::lock_guard<std::mutex> lock(mutex_);
    thread_stats_[static_cast<size_t>(thread_number)] = context.Stats;
}

// The cores the program may run on: a run held to two cores (taskset, a container's share) with
// a thread per core of the machine would make the threads take turns on them, slower than one.
int Thread_Count(int asked) {
    if (asked > 0) return asked;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int cores = CPU_COUNT(&allowed);
        if (cores > 0) return cores;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}
