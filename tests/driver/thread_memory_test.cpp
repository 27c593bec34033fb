// Running out of memory on the tracing threads. A failed allocation is injected into the threads
// of the pool (never into the test's own thread) by this binary's operator new, at one size: the
// queue entries of a thread's render context, or one line's colours. A thread without memory for
// its context leaves the lines to the others (the render loop traces them itself when no thread
// is left) and the picture and counters are those of one thread; a line without memory fails at
// its first pixel with the failed allocation, which ends the render there with the lines before
// it written whole. No exception leaves a thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/statistics.h"
#include "driver/line_pool.h"
#include "driver/render.h"
#include "tests/driver/driver_test_support.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// Allocations of First to Last bytes fail, Left more times, on any thread but the test's.
std::atomic<size_t> fail_first{0}, fail_last{0};
std::atomic<int> failures_left{0};
std::thread::id test_thread;

bool Should_Fail(size_t size) {
    if (failures_left.load() <= 0) return false;
    if (size < fail_first.load() || size > fail_last.load()) return false;
    if (std::this_thread::get_id() == test_thread) return false;
    return failures_left.fetch_sub(1) > 0;
}

// Arms the failure for as long as it lives.
struct Failing_Allocations {
    Failing_Allocations(size_t first, size_t last, int count) {
        test_thread = std::this_thread::get_id();
        fail_first = first;
        fail_last = last;
        failures_left = count;
    }
    ~Failing_Allocations() { failures_left = 0; }
    // Not above 0 once every failure asked for has happened (threads racing may take it below).
    int Left() const { return failures_left.load(); }
};

}  // namespace

// Every allocation of this binary comes from malloc and goes back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (Should_Fail(size)) throw std::bad_alloc();
    if (void* memory = std::malloc(size > 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (Should_Fail(size)) return nullptr;
    return std::malloc(size > 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept {
    return operator new(size, nothrow);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using driver_test::Prepared_Run;

// 52 pixels: a line's colours, 53 of them with the spare entry, are 1696 bytes, a size nothing
// else the threads allocate has.
constexpr int WIDTH = 52;
constexpr int HEIGHT = 12;
constexpr size_t LINE_COLOURS = (WIDTH + 1) * sizeof(Colour);
// A context's queue entries, with room for an array's cookie.
constexpr size_t QUEUE_ENTRY_BYTES = QUEUE_POOL_SIZE * QUEUE_ENTRIES * sizeof(Intersection);

const std::string SIZE = " +w" + std::to_string(WIDTH) + " +h" + std::to_string(HEIGHT);

// The render of the test scene with the option words (the file written is recorded), and what it
// said on the error stream while rendering; whether it completed, or the error it ended with.
struct Render {
    std::vector<driver_test::Recording_Handle::Written_Line> Written;
    Statistics Counts;
    std::string Said;
    bool Completed = false;
    std::exception_ptr Error;
};

Render Render_With(const std::string& words) {
    Prepared_Run prepared;
    prepared.Prepare(words.c_str());
    Render render;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        render.Completed = Render_Frame(prepared.Run);
    } catch (...) {
        render.Error = std::current_exception();
    }
    testing::internal::GetCapturedStdout();
    render.Said = testing::internal::GetCapturedStderr();
    render.Written = prepared.Output.Written;
    render.Counts = prepared.Run.Context->Stats;
    return render;
}

bool Same_Line(const driver_test::Recording_Handle::Written_Line& a,
               const driver_test::Recording_Handle::Written_Line& b) {
    return a.Number == b.Number && a.Colours.size() == b.Colours.size() &&
           std::memcmp(a.Colours.data(), b.Colours.data(), a.Colours.size() * sizeof(Colour)) == 0;
}

bool Same_Counts(const Statistics& a, const Statistics& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Is_Bad_Alloc(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Threads without memory for their render contexts: the others trace every line (the loop itself
// when none is left), with the picture and counters of one thread, and option v says so.
TEST(Line_Pool_Memory_Threads, ThreadsWithoutAContextLeaveTheLinesToTheOthers) {
    const Render alone = Render_With("+f +a0.3 +n1" + SIZE);
    ASSERT_TRUE(alone.Completed);
    ASSERT_EQ(alone.Written.size(), static_cast<size_t>(HEIGHT));
    struct Case {
        int Threads, Failing;
        const char* Said;
    };
    const Case cases[] = {
        {3, 1, "Only 2 of the 3 threads could be started\n"},
        {4, 3, "Only 1 of the 4 threads could be started\n"},
        {2, 2, "No thread could be started: rendering on one thread\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Threads);
        Failing_Allocations armed(QUEUE_ENTRY_BYTES, QUEUE_ENTRY_BYTES + 16, c.Failing);
        const Render render =
            Render_With("+f +a0.3 +v +n" + std::to_string(c.Threads) + SIZE);
        EXPECT_LE(armed.Left(), 0) << "the failures were not met";
        ASSERT_TRUE(render.Completed);
        EXPECT_NE(render.Said.find(c.Said), std::string::npos) << render.Said;
        ASSERT_EQ(render.Written.size(), alone.Written.size());
        for (size_t y = 0; y < alone.Written.size(); ++y)
            EXPECT_TRUE(Same_Line(render.Written[y], alone.Written[y])) << y;
        EXPECT_TRUE(Same_Counts(render.Counts, alone.Counts));
    }
}

// A line without memory for its colours fails at its first pixel: the render ends there with the
// failed allocation, every line before it written as one thread writes it.
TEST(Line_Pool_Memory_Threads, ALineWithoutMemoryEndsTheRenderAtThatLine) {
    const Render alone = Render_With("+f +n1" + SIZE);
    ASSERT_TRUE(alone.Completed);
    for (const char* threads : {" +n2", " +n3"}) {
        SCOPED_TRACE(threads);
        Failing_Allocations armed(LINE_COLOURS, LINE_COLOURS, 1);
        const Render render = Render_With(std::string("+f") + threads + SIZE);
        EXPECT_LE(armed.Left(), 0) << "the failure was not met";
        EXPECT_FALSE(render.Completed);
        ASSERT_NE(render.Error, nullptr);
        EXPECT_TRUE(Is_Bad_Alloc(render.Error));
        // Each thread's first line takes a slot of its own, so the failure is at one of the first
        // lines; a line is written once the next is traced.
        EXPECT_LT(render.Written.size(), 3u);
        for (size_t y = 0; y < render.Written.size(); ++y)
            EXPECT_TRUE(Same_Line(render.Written[y], alone.Written[y])) << y;
    }
}

// The pool's own view of a line without memory: it fails at its first pixel with the failed
// allocation and holds no texts, and the lines before it are whole.
TEST(Line_Pool_Memory_Threads, ALineWithoutMemoryFailsAtItsFirstPixelWithNoTexts) {
    Prepared_Run prepared;
    prepared.Prepare(("+n1" + SIZE).c_str());
    const Frame& frame = prepared.Run.Frame;
    Failing_Allocations armed(LINE_COLOURS, LINE_COLOURS, 1);
    One_Range lines(0, HEIGHT);
    Line_Pool pool(3);
    ASSERT_EQ(pool.Begin(frame, Noise_Setup(), Render_Settings{}, lines, HEIGHT, nullptr), 3);
    bool failed = false;
    for (int y = 0; y < 3 && !failed; ++y) {
        Traced_Line& line = pool.Take(HEIGHT - 1 - y);
        EXPECT_EQ(line.Line, y);
        if (line.Error_Pixel >= 0) {
            failed = true;
            EXPECT_EQ(line.Error_Pixel, 0);
            EXPECT_TRUE(Is_Bad_Alloc(line.Error));
            EXPECT_EQ(line.Output_Text, "");
            EXPECT_EQ(line.Error_Text, "");
            EXPECT_TRUE(line.Output_Ends.empty());
            EXPECT_TRUE(line.Error_Ends.empty());
        } else {
            EXPECT_GE(line.Colours.size(), static_cast<size_t>(WIDTH) + 1);
            EXPECT_EQ(line.Output_Ends.size(), static_cast<size_t>(WIDTH));
        }
        pool.Release();
    }
    EXPECT_TRUE(failed);
    Statistics ignored;
    pool.Finish(ignored);
}

}  // namespace
