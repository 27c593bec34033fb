#pragma once
// Tasks run on several threads, for the builder: each task writes only what is its own, so what
// they make is the same whatever the number of threads and whichever thread runs which task.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Runs task(i) once for every i below count, on up to threads threads, the caller's among them.
// A thread the system will not start leaves its share to the others. The first exception a task
// throws is thrown again once every thread has stopped (the tasks not yet begun are not run).
template <class Task>
void Run_Tasks(size_t count, int threads, Task&& task) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_lock;
    auto work = [&] {
        for (size_t i = next++; i < count && !failed; i = next++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(error_lock);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
#if defined(__EMSCRIPTEN__)
    // In the browser a thread starts only once its starter returns to the page, which a starter
    // waiting for it never does: the caller does it all.
    threads = 1;
#endif
    const size_t wanted = std::min(count, static_cast<size_t>(std::max(threads, 1))) - 1;
    try {
        helpers.reserve(wanted);
        for (size_t t = 0; t < wanted; ++t) helpers.emplace_back(work);
    } catch (...) {
        // Fewer threads (none besides the caller's, at worst) do the work.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
}
