#include "driver/line_pool.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "imagefiles/output_handle.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/scene_query.h"

namespace {

constexpr size_t SLOTS_PER_THREAD = 16;
// Spins before sleeping (a pause is some tens of nanoseconds): a tracing thread may spin for a
// while, since the loop frees slots in quick succession, the loop only briefly.
constexpr int THREAD_SPINS = 2000;
constexpr int LOOP_SPINS = 200;
// Lines the loop lets finish before it is woken, when it must wait: on two cores 4 took 9% off
// a benchmark render, 16 another 8%; on fifteen it makes no difference.
constexpr int LOOP_BATCH = 16;
constexpr size_t RING_BYTES = size_t{16} << 20;

}  // namespace

void Wake_Point::Sleep(std::atomic<int>& word, int value, long nanoseconds) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
                  "the kernel waits on the int itself");
    timespec timeout{nanoseconds / 1000000000, nanoseconds % 1000000000};
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value,
            nanoseconds >= 0 ? &timeout : nullptr, nullptr, 0);
}

void Wake_Point::Wake(std::atomic<int>& word) {
    if (sleepers_.load() == 0) return;
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
            nullptr, 0);
}

void Trace_Primary_Line(Render_Context& context, Camera_Pixels& camera, Ray& camera_ray, int y,
                        int width, Traced_Line& line) {
    line.Line = y;
    line.Colours.resize(static_cast<size_t>(width) + 1);
    line.Output_Ends.assign(static_cast<size_t>(width), 0);
    line.Error_Ends.assign(static_cast<size_t>(width), 0);
    line.Error = nullptr;
    line.Error_Pixel = -1;
    for (int x = 0; x < width; ++x) {
        try {
            Colour colour;
            camera.Trace_Pixel(camera_ray, x, y, colour);
            line.Colours[static_cast<size_t>(x)] = colour;
        } catch (...) {
            line.Error = std::current_exception();
            line.Error_Pixel = x;
        }
        line.Output_Ends[static_cast<size_t>(x)] =
            static_cast<uint32_t>(context.Messages.Output_Text().size());
        line.Error_Ends[static_cast<size_t>(x)] =
            static_cast<uint32_t>(context.Messages.Error_Text().size());
        if (line.Error != nullptr) break;
    }
    line.Output_Text = context.Messages.Output_Text();
    line.Error_Text = context.Messages.Error_Text();
    context.Messages.Clear();
}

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
        std::lock_guard<std::mutex> lock(start_mutex_);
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
        std::lock_guard<std::mutex> lock(start_mutex_);
        frame_ = &frame;
        noise_ = &noise;
        settings_ = settings;
        first_ = first;
        end_ = end;
        encoding_ = encoding != nullptr && Can_Encode_Lines(encoding) ? encoding : nullptr;
        // Enough slots that every thread has a line to trace while the loop works on the
        // oldest, and more: lines take unequal times and the loop takes them in order, so a
        // thread whose next slot still holds a line the loop has not reached must wait. Sixteen
        // lines a thread as long as the ring fits in 16 MB, else fewer, and never fewer than
        // two; never more than there are lines.
        const auto threads = static_cast<size_t>(threads_asked_);
        const size_t width = static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0);
        const size_t line_bytes = (width + 1) * (sizeof(Colour) + 2 * sizeof(uint32_t) + 3);
        const size_t most = threads * SLOTS_PER_THREAD + 2;
        const size_t lines = static_cast<size_t>(end > first ? end - first : 1);
        const size_t count =
            std::min(lines, std::max(threads * 2 + 2, std::min(most, RING_BYTES / line_bytes)));
        slots_ = std::vector<Slot>(count);
        for (size_t i = 0; i < count; ++i) slots_[i].Free_For = first + static_cast<int>(i);
        next_line_ = first;
        begun_ = true;
    }
    start_.notify_all();
}

Line_Pool::~Line_Pool() {
    Statistics ignored;
    Finish(ignored);
}

void Line_Pool::Finish(Statistics& stats) {
    {
        std::lock_guard<std::mutex> lock(start_mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    // A thread waiting for a slot wakes to find it stopped. (Begun or not, no line is released
    // after this.)
    for (Slot& slot : slots_) {
        slot.Free_For = STOPPED;
        slot_free_.Wake(slot.Free_For);
    }
    // The first thread starts no more once it sees the stop; after it, the others are all there.
    if (first_thread_.joinable()) first_thread_.join();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    for (const Statistics& counted : thread_stats_) Merge_Statistics(stats, counted);
    thread_stats_.clear();
}

Traced_Line& Line_Pool::Take(int y) {
    Slot& slot = Slot_Of(y);
    if (slot.Ready.load() != y) {
        // The loop is ahead of the threads: rather than be woken for every line (a wake is a
        // system call the waking thread pays), it waits until a few lines further on are done,
        // then takes them one after the other. The line waited for is in the ring already, its
        // slot's earlier line released; lines end nearly in order, so y is then mostly done too.
        // That line may never come (after a failure the threads stop): the loop waits for it a
        // millisecond at most, then for y itself.
        const int further =
            std::min({y + LOOP_BATCH, end_ - 1, y + static_cast<int>(slots_.size()) - 1});
        Slot& later = Slot_Of(further);
        // Briefly: the loop's own thread is one more than there are cores.
        line_done_.Wait_Briefly(
            later.Ready, LOOP_SPINS, [&](int ready) { return ready == further; }, 1000000);
        line_done_.Wait(slot.Ready, LOOP_SPINS, [&](int ready) { return ready == y; });
    }
    return slot.Line;
}

void Line_Pool::Release(int y) {
    Slot& slot = Slot_Of(y);
    slot.Ready = NO_LINE;
    slot.Free_For = y + static_cast<int>(slots_.size());
    slot_free_.Wake(slot.Free_For);
}

void Line_Pool::Work(int thread_number) {
    {
        std::unique_lock<std::mutex> lock(start_mutex_);
        start_.wait(lock, [&] { return begun_ || stopping_; });
        if (!begun_ || stopping_) return;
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
    Camera_Pixels camera(width, frame.Screen_Height, context);
    for (;;) {
        // Lines are handed out in order; a thread waits for the slot of its line to be free.
        const int y = next_line_.fetch_add(1);
        if (y >= end_) break;
        Slot& slot = Slot_Of(y);
        int free_for = NO_LINE;
        slot_free_.Wait(slot.Free_For, THREAD_SPINS, [&](int value) {
            free_for = value;
            return value == y || value == STOPPED;
        });
        if (free_for == STOPPED) break;
        // Only this thread touches the slot until it is marked ready.
        Traced_Line& line = slot.Line;
        Trace_Primary_Line(context, camera, camera_ray, y, width, line);
        line.Encoded.clear();
        if (encoding_ != nullptr && line.Error == nullptr) {
            Encode_Line(encoding_, line.Colours.data(), static_cast<size_t>(width), y,
                        line.Encoded);
        }
        const bool failed = line.Error != nullptr;
        // From here the slot is the render loop's, then the next line's thread's.
        slot.Ready = y;
        line_done_.Wake(slot.Ready);
        if (failed) break;  // the render ends at that line; nothing after it is needed
    }
    std::lock_guard<std::mutex> lock(start_mutex_);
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
