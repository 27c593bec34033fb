#pragma once
// Everything that changes while rays are traced, in one place per renderer: the parsed frame and
// the noise tables are only read, so several contexts can trace one scene at once.

#include <cstdint>
#include <memory>

#include "textures/texture_context.h"
#include "trace/prioq.h"

struct Frame;
struct Ray;

// What a search keeps in a context from one ray to the next (lists it reuses), made by the search
// the first time it needs it. One kind of search at most keeps scratch of its own.
struct Query_Scratch {
    virtual ~Query_Scratch() = default;
};

struct Render_Context : Texture_Context {
    Render_Context(const Frame& frame, const Noise_Tables& noise, const Render_Settings& settings)
        : Texture_Context(noise, settings), Frame(frame) {}

    const struct Frame& Frame;
    Queue_Pool Queues;
    int16_t Trace_Level = 0;  // 0 for a primary ray, one more per reflected or transmitted ray
    int16_t Shadow_Test = 0;  // 1 while the shadow rays of one light are tested
    const Ray* Primary_Ray = nullptr;  // the driver's camera ray: shapes' primary caches apply
    std::unique_ptr<Query_Scratch> Scratch;
};
