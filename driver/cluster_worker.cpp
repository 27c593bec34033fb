#if HALVO_MPI

#include "driver/cluster_worker.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/render_settings.h"
#include "base/statistics.h"
#include "driver/cluster_link.h"
#include "driver/cluster_wire.h"
#include "driver/line_pool.h"
#include "trace/scene_model.h"

namespace {

// The lines first to end - 1 traced on the pool and packed in order, each as soon as it is
// traced (so the band goes out as soon as its last line is done), up to the first that failed;
// none once a line has failed. A pool with no thread tracing (none could make its render
// context) fails the band's first line for want of memory.
void Trace_Band(Packer& out, Line_Pool& pool, bool tracing, Given_Ranges& bands,
                const Frame& frame, int first, int end, bool& failed) {
    const size_t width = static_cast<size_t>(std::max<int>(0, frame.Screen_Width));
    out.Put(int32_t{0});
    int32_t count = 0;
    if (!failed && first < end && !tracing) {
        Traced_Line line;
        line.Error_Pixel = 0;
        line.Error = std::make_exception_ptr(std::bad_alloc());
        Put_Line(out, first, line, width);
        count = 1;
        failed = true;
    }
    if (!failed) {
        bands.Add(first, end);
        for (int y = first; y < end && !failed; ++y) {
            Traced_Line& line = pool.Take(0);
            Put_Line(out, y, line, width);
            count += 1;
            failed = line.Error_Pixel >= 0;
            pool.Release();
        }
    }
    out.Patch(0, count);
}

}  // namespace

int Work_For_Process_Zero(Worker_Scene& scene) {
    Fatal_Error failure;
    bool failed = true;
    Scene_Digest digest;
    try {
        scene.Prepare();
        digest = scene.Digest();
        failed = false;
    } catch (const Fatal_Error& error) {
        failure = error;
    } catch (const Out_Of_Memory& error) {
        failure = Fatal_Error{std::string(error.Message) + "\n", Message_Stream::Error, 1, false};
    } catch (const std::bad_alloc&) {
        failure = Fatal_Error{"Out of memory\n", Message_Stream::Error, 1, false};
    }
    {
        Packer ready;
        Put_Ready(ready, failed ? &failure : nullptr, failed ? 1 : scene.Threads(), digest);
        Send_To_Process_Zero(ready, TAG_READY);
    }
    Statistics stats;
    Given_Ranges bands;
    std::unique_ptr<Line_Pool> pool;
    int tracing = 0;  // the pool's threads that trace
    // A trace that failed ends the render at that line: nothing more is traced.
    bool trace_failed = false;
    for (;;) {
        const Order order = Wait_For_Order();
        const int32_t* words = order.Words;
        // Without the memory for its pool or a message this process can say nothing more: it
        // ends, and mpirun ends the others, which process 0 reports as a process that stopped,
        // its file resumable.
        try {
            Packer out;
            switch (words[0]) {
                case ORDER_START: {
                    Frame& frame = scene.Scene();
                    frame.Screen_Width = static_cast<int16_t>(words[1]);
                    frame.Screen_Height = static_cast<int16_t>(words[2]);
                    Render_Settings settings;
                    settings.Quality = static_cast<int16_t>(words[3]);
                    settings.Debug = words[4] != 0;
                    settings.Accelerate = words[5] != 0;
                    pool = scene.Started_Threads();
                    if (pool == nullptr) pool = std::make_unique<Line_Pool>(scene.Threads());
                    // The reference line above the picture and every line of it.
                    tracing = pool->Begin(frame, scene.Noise(), settings, bands,
                                          frame.Screen_Height + 1, nullptr);
                    out.Put(int32_t{0});
                    Send_To_Process_Zero(out, TAG_LINES);
                    break;
                }
                case ORDER_BAND:
                    if (pool == nullptr) return 1;
                    Trace_Band(out, *pool, tracing > 0, bands, scene.Scene(), words[1], words[2],
                               trace_failed);
                    Send_To_Process_Zero(out, TAG_LINES);
                    break;
                case ORDER_SEND_STATS:
                    if (pool != nullptr) pool->Finish(stats);
                    out.Put(stats);
                    Send_To_Process_Zero(out, TAG_STATS);
                    break;
                case ORDER_STOP:
                default:
                    if (pool != nullptr) pool->Finish(stats);
                    Mpi().Finalize();
                    return words[0] == ORDER_STOP ? words[1] : 1;
            }
        } catch (const std::bad_alloc&) {
            std::_Exit(1);
        }
    }
}

#endif
