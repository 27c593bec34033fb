#include "driver/line_pool.h"

#include <sched.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <optional>
#include <system_error>

#include "imagefiles/output_handle.h"
#include "trace/scene_query.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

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

void Trace_Primary_Line(Render_Context& context, Camera_Pixels& camera, Ray& camera_ray, int y,
                        int width, Traced_Line& line) {
    line.Line = y;
    line.Error = nullptr;
    line.Error_Pixel = -1;
    try {
        line.Colours.resize(static_cast<size_t>(width) + 1);
        line.Output_Ends.assign(static_cast<size_t>(width), 0);
        line.Error_Ends.assign(static_cast<size_t>(width), 0);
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
    } catch (...) {
        // No memory for the line or its texts: the line fails at its first pixel, with nothing
        // said (the record keeps the memory it has).
        line.Error = std::current_exception();
        line.Error_Pixel = 0;
        line.Output_Text.clear();
        line.Error_Text.clear();
        line.Output_Ends.clear();
        line.Error_Ends.clear();
    }
    context.Messages.Clear();
}

void Given_Ranges::Add(int first, int end) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int y = first; y < end; ++y) lines_.push_back(y);
    }
    changed_.notify_all();
}

int Given_Ranges::Line_At(int place) {
    const auto at = static_cast<size_t>(place);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return at < lines_.size() || stopping_; });
    return at < lines_.size() ? lines_[at] : NO_MORE;
}

int Given_Ranges::Known_Line_At(int place) {
    const auto at = static_cast<size_t>(place);
    std::lock_guard<std::mutex> lock(mutex_);
    if (at < lines_.size()) return lines_[at];
    return stopping_ ? NO_MORE : NOT_YET;
}

void Given_Ranges::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

Line_Pool::Line_Pool(int threads) : threads_asked_(threads > 0 ? threads : 1) {
    thread_stats_.resize(static_cast<size_t>(threads_asked_));
    threads_.reserve(static_cast<size_t>(threads_asked_ - 1));
    {
        // Made under the lock, so that the count is right before the first thread starts others.
        std::lock_guard<std::mutex> lock(start_mutex_);
        try {
            first_thread_ = std::thread([this] {
#if !defined(__EMSCRIPTEN__)
                Start_Others();
#endif
                Work(0);
            });
            created_ = 1;
        } catch (const std::system_error&) {
            start_over_ = true;
        } catch (const std::bad_alloc&) {
            start_over_ = true;
        }
    }
#if defined(__EMSCRIPTEN__)
    // In the browser a thread is started by the module's main thread only (another thread hands
    // the start to it), and that thread is this one, busy with the render until it ends: it
    // starts them all here.
    if (!start_over_) Start_Others();
#endif
}

// Threads that cannot be started (the system's limit on threads, or the memory for their stacks)
// leave the work to those that could.
void Line_Pool::Start_Others() {
    for (int n = 1; n < threads_asked_; ++n) {
        std::lock_guard<std::mutex> lock(start_mutex_);
        if (stopping_) break;
        try {
            threads_.emplace_back(&Line_Pool::Work, this, n);
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
        created_ += 1;
    }
    {
        std::lock_guard<std::mutex> lock(start_mutex_);
        start_over_ = true;
    }
    started_.notify_all();
}

int Line_Pool::Begin(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
                     Range_Source& lines, int most_lines, const Output_Handle* encoding, int ahead,
                     bool refine) {
    {
        std::unique_lock<std::mutex> lock(start_mutex_);
        started_.wait(lock, [&] { return start_over_; });
        frame_ = &frame;
        noise_ = &noise;
        settings_ = settings;
        lines_ = &lines;
        encoding_ = encoding != nullptr && Can_Encode_Lines(encoding) ? encoding : nullptr;
        refining_ = refine;
        // Enough slots that every thread has a line to trace while the taker works on the
        // oldest, and more: lines take unequal times and the taker takes them in order, so a
        // thread whose next slot still holds a line the taker has not reached must wait. Sixteen
        // lines a thread as long as the ring fits in 16 MB, else fewer, and never fewer than
        // two; as many as asked for; never more than there are lines. Refining ahead, a line's
        // refinements read the lines beside it, and the line above stays until the next is
        // released: three slots at least, or one more than there are lines.
        const auto threads = static_cast<size_t>(std::max(created_, 1));
        const size_t width = static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0);
        const size_t pixel_bytes = sizeof(Colour) + 2 * sizeof(uint32_t) + 3 +
                                   (refine ? sizeof(Colour) + 5 + sizeof(Refinement) / 4 : 0);
        const size_t line_bytes = (width + 1) * pixel_bytes;
        const size_t most = threads * SLOTS_PER_THREAD + 2;
        const size_t usual = std::max(threads * 2 + 2, std::min(most, RING_BYTES / line_bytes));
        const auto lines = static_cast<size_t>(std::max(most_lines, 1));
        size_t count = std::min(lines, std::max(usual, static_cast<size_t>(std::max(ahead, 0))));
        if (refine) count = std::max(count, std::min(lines + 1, size_t{3}));
        slots_ = std::vector<Slot>(count);
        for (size_t i = 0; i < count; ++i) slots_[i].Free_For = static_cast<int>(i);
        next_place_ = 0;
        taken_ = 0;
        begun_ = true;
    }
    start_.notify_all();
    std::unique_lock<std::mutex> lock(start_mutex_);
    started_.wait(lock, [&] { return set_up_ + not_set_up_ == created_; });
    return set_up_;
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
    // A thread waiting for its line, or for a slot, wakes to find it stopped. (Begun or not, no
    // line is released after this.)
    if (lines_ != nullptr) lines_->Stop();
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

Traced_Line& Line_Pool::Take(int coming) {
    const int place = taken_;
    Slot& slot = Slot_Of(place);
    if (Taken_Word(slot).load() != place) {
        // The taker is ahead of the threads: rather than be woken for every line (a wake is a
        // system call the waking thread pays), it waits until a few lines further on are done,
        // then takes them one after the other. The line waited for is in the ring already, its
        // slot's earlier line released; lines end nearly in order, so this one is then mostly
        // done too. That line may never come (after a failure the threads stop): the taker waits
        // for it a millisecond at most, then for its own line.
        // Refining ahead, the slot before the place is still held, and a line's refinements
        // wait for the line below it: the lines three slots round the ring are the last that
        // can be done before the taker releases this one.
        const int reach = static_cast<int>(slots_.size()) - (refining_ ? 3 : 1);
        const int further = place + std::max(0, std::min({LOOP_BATCH, coming, reach}));
        Slot& later = Slot_Of(further);
        // Briefly: the taker's own thread is one more than there are cores.
        line_done_.Wait_Briefly(
            Taken_Word(later), LOOP_SPINS, [&](int ready) { return ready == further; }, 1000000);
        line_done_.Wait(Taken_Word(slot), LOOP_SPINS, [&](int ready) { return ready == place; });
    }
    return slot.Line;
}

Traced_Line* Line_Pool::Take_Within(long nanoseconds) {
    const int place = taken_;
    Slot& slot = Slot_Of(place);
    if (Taken_Word(slot).load() == place ||
        line_done_.Wait_Briefly(
            Taken_Word(slot), LOOP_SPINS, [&](int ready) { return ready == place; }, nanoseconds)) {
        return &slot.Line;
    }
    return nullptr;
}

void Line_Pool::Release() {
    const int place = taken_++;
    if (!refining_) {
        Free_Slot(place);
    } else if (place > 0) {
        Free_Slot(place - 1);
    }
}

void Line_Pool::Free_Slot(int place) {
    Slot& slot = Slot_Of(place);
    slot.Ready = NO_PLACE;
    slot.Refined = NO_PLACE;
    slot.Free_For = place + static_cast<int>(slots_.size());
    slot_free_.Wake(slot.Free_For);
}

void Line_Pool::Try_Refining(int place, Render_Context& context, Ray& camera_ray) {
    if (place < 0) return;
    // The lines are held until these refinements are done: the taker waits for them before it
    // releases the line, which frees the line before it.
    Slot& slot = Slot_Of(place);
    if (slot.Ready.load() != place) return;
    const int y = slot.Line.Line;
    // The lines before and after it in the ring are its neighbours when they lie above and below
    // it; one that is, and is still being traced, is waited for (its thread comes back here).
    const bool above = place > 0 && lines_->Known_Line_At(place - 1) == y - 1;
    if (above && Slot_Of(place - 1).Ready.load() != place - 1) return;
    const bool below = lines_->Known_Line_At(place + 1) == y + 1;
    if (below && Slot_Of(place + 1).Ready.load() != place + 1) return;
    // Taken up once, by the first thread to see all three traced: the word only grows, and a
    // thread that saw them long ago finds a later place there.
    int seen = slot.Refining.load();
    do {
        if (seen >= place) return;
    } while (!slot.Refining.compare_exchange_weak(seen, place));
    // A line that failed is taken as it is; its own thread said it was done.
    if (slot.Line.Error != nullptr) return;
    if (slot.Line.Refined != nullptr) {
        const Frame& frame = *frame_;
        const int width = frame.Screen_Width > 0 ? frame.Screen_Width : 0;
        Refine_Ahead(context, camera_ray, width, frame.Screen_Height,
                     above ? &Slot_Of(place - 1).Line : nullptr, slot.Line,
                     below ? &Slot_Of(place + 1).Line : nullptr);
    }
    slot.Refined = place;
    line_done_.Wake(slot.Refined);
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
    const int width = frame.Screen_Width > 0 ? frame.Screen_Width : 0;
    // A thread that cannot make its context and camera (memory) leaves the lines to the others.
    std::optional<Render_Context> own_context;
    std::optional<Camera_Pixels> own_camera;
    Ray camera_ray;
    try {
        own_context.emplace(frame, *noise_, settings_);
        Initialise_Queues(own_context->Queues);
        camera_ray.Origin = frame.View_Point.Location;
        own_context->Primary_Ray = &camera_ray;
        own_camera.emplace(width, frame.Screen_Height, *own_context);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(start_mutex_);
            not_set_up_ += 1;
        }
        started_.notify_all();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(start_mutex_);
        set_up_ += 1;
    }
    started_.notify_all();
    Render_Context& context = *own_context;
    Camera_Pixels& camera = *own_camera;
    for (;;) {
        // Places are taken up in order; a thread waits for the slot of its place to be free, then
        // asks the source which line goes there.
        const int place = next_place_.fetch_add(1);
        Slot& slot = Slot_Of(place);
        int free_for = NO_PLACE;
        slot_free_.Wait(slot.Free_For, THREAD_SPINS, [&](int value) {
            free_for = value;
            return value == place || value == STOPPED;
        });
        if (free_for == STOPPED) break;
        const int y = lines_->Line_At(place);
        if (y == Range_Source::NO_MORE) break;
        // Only this thread touches the slot until it is marked ready.
        Traced_Line& line = slot.Line;
        Trace_Primary_Line(context, camera, camera_ray, y, width, line);
        line.Encoded.clear();
        if (encoding_ != nullptr && line.Error == nullptr) {
            // Without the memory for the bytes the render loop encodes the line itself.
            try {
                Encode_Line(encoding_, line.Colours.data(), static_cast<size_t>(width), y,
                            line.Encoded);
            } catch (const std::bad_alloc&) {
                line.Encoded.clear();
            }
        }
        const bool failed = line.Error != nullptr;
        if (refining_) {
            // Without the memory for the record the loop refines the line itself.
            line.Refined = nullptr;
            try {
                Clear_Refinements(slot.Refinements, width);
                line.Refined = &slot.Refinements;
            } catch (const std::bad_alloc&) {
            }
            // The render ends in a line that failed: its refinements are the loop's.
            if (failed) slot.Refined = place;
        }
        // From here the slot is the taker's, then the next place's thread's.
        slot.Ready = place;
        line_done_.Wake(slot.Ready);
        if (failed) line_done_.Wake(slot.Refined);
        if (refining_) {
            // A failed trace may have kept queues, which the refinements need.
            if (failed) Recover_From_Failed_Trace(context);
            // The lines whose neighbours this line may have been the last of, the oldest first:
            // no thread waits for another's line.
            for (int beside = place - 1; beside <= place + 1; ++beside)
                Try_Refining(beside, context, camera_ray);
        }
        // The render ends at that line; nothing after it is needed.
        if (failed) break;
    }
    std::lock_guard<std::mutex> lock(start_mutex_);
    thread_stats_[static_cast<size_t>(thread_number)] = context.Stats;
}

// The cores the program may run on: a run held to two cores (taskset, a container's share) with
// a thread per core of the machine would make the threads take turns on them, slower than one.
int Thread_Count(int asked) {
    if (asked > 0) return asked;
#if !defined(__EMSCRIPTEN__)
    // (The browser has no affinity mask: there the count is the cores the engine tells of.)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int cores = CPU_COUNT(&allowed);
        if (cores > 0) return cores;
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

namespace {

// The lines of one range, traced by the threads of this process.
class Pool_Lines final : public Line_Source {
  public:
    Pool_Lines(std::unique_ptr<Line_Pool> pool, int first, int end)
        : range_(first, end), end_(end), pool_(std::move(pool)) {}
    ~Pool_Lines() override {
        Statistics ignored;
        Finish(ignored);
    }
    int Begin(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings,
              int lines, const Output_Handle* encoding, bool refine) {
        return pool_->Begin(frame, noise, settings, range_, lines, encoding, 0, refine);
    }
    Traced_Line& Take(int y) override { return pool_->Take(end_ - 1 - y); }
    void Release(int) override { pool_->Release(); }
    void Finish(Statistics& stats) override {
        if (pool_ == nullptr) return;
        pool_->Finish(stats);
        pool_.reset();
    }

  private:
    One_Range range_;
    const int end_;
    std::unique_ptr<Line_Pool> pool_;
};

}  // namespace

std::unique_ptr<Line_Source> Lines_From_Pool(std::unique_ptr<Line_Pool> pool, const Frame& frame,
                                             const Noise_Tables& noise,
                                             const Render_Settings& settings, int first, int end,
                                             const Output_Handle* encoding, bool refine,
                                             int& threads) {
    auto lines = std::make_unique<Pool_Lines>(std::move(pool), first, end);
    threads = lines->Begin(frame, noise, settings, end - first, encoding, refine);
    if (threads == 0) return nullptr;
    return lines;
}
