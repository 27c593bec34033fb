#pragma once
// Everything that changes while rays are traced, in one place per renderer: the parsed frame and
// the options are only read, so several contexts could trace one scene at once.

#include <cstdint>

#include "textures/random.h"
#include "trace/prioq.h"
#include "trace/statistics.h"

struct Frame;
struct Options;
struct Ray;

struct Render_Context {
    Render_Context(const Frame& frame, const struct Options& options)
        : Frame(frame), Options(options) {}
    Render_Context(const Render_Context&) = delete;
    Render_Context& operator=(const Render_Context&) = delete;

    const struct Frame& Frame;
    const struct Options& Options;
    struct Statistics Stats;
    Queue_Pool Queues;
    int16_t Trace_Level = 0;  // 0 for a primary ray, one more per reflected or transmitted ray
    int16_t Shadow_Test = 0;  // 1 while the shadow rays of one light are tested
    Random_Generator Random;
    const Ray* Primary_Ray = nullptr;  // the driver's camera ray: shapes' primary caches apply
};
