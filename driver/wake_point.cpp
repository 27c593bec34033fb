#include "driver/wake_point.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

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
