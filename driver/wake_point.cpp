/*
 * Puts waiting threads to sleep on the word itself and wakes them, through the browser's futex or
 * Linux's. A sleep may end without the condition being true, so the callers look at the word again
 * afterwards.
 */
#include "driver/wake_point.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#if defined(__EMSCRIPTEN__)
// In the browser the word is waited on through the engine's own futex (Atomics.wait on the shared
// memory); a build without threads has nobody to wait for.
#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>
#endif

void Wake_Point::Sleep(std::atomic<int>& word, int value, long nanoseconds) {
#if defined(__EMSCRIPTEN_PTHREADS__)
    emscripten_futex_wait(reinterpret_cast<volatile int*>(&word), static_cast<uint32_t>(value),
                          nanoseconds >= 0 ? nanoseconds / 1e6 : INFINITY);
#else
    (void)word, (void)value, (void)nanoseconds;
#endif
}

void Wake_Point::Wake(std::atomic<int>& word) {
    // The word must be stored before this count is read, or a thread just going to sleep could be
    // missed.
    if (sleepers_.load() == 0) return;
#if defined(__EMSCRIPTEN_PTHREADS__)
    emscripten_futex_wake(reinterpret_cast<volatile int*>(&word), INT32_MAX);
#else
    (void)word;
#endif
}

#else
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

void Wake_Point::Sleep(std::atomic<int>& word, int value, long nanoseconds) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
                  "the kernel waits on the int itself");
    // The nanosecond field must stay below one billion: 1500000000 becomes 1 second and 500000000
    // nanoseconds. A negative time passes null below, which sets no limit.
    timespec timeout{nanoseconds / 1000000000, nanoseconds % 1000000000};
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value,
            nanoseconds >= 0 ? &timeout : nullptr, nullptr, 0);
}

void Wake_Point::Wake(std::atomic<int>& word) {
    if (sleepers_.load() == 0) return;
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
            nullptr, 0);
}
#endif
