#if HALVO_MPI

#include "driver/cluster_worker.h"

#include <algorithm>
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

int Work_For_Process_Zero(Worker_Scene& scene) {
    Fatal_Error failure;
    bool failed = true;
    try {
        scene.Prepare();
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
        Put_Ready(ready, failed ? &failure : nullptr, failed ? 1 : scene.Threads());
        Send_To_Process_Zero(ready, TAG_READY);
    }
    Statistics stats;
    Given_Ranges bands;
    std::unique_ptr<Line_Pool> pool;
    // A trace that failed ends the render at that line: nothing more is traced.
    bool trace_failed = false;
    for (;;) {
        const Order order = Wait_For_Order();
        const int32_t* words = order.Words;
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
                pool->Begin(frame, scene.Noise(), settings, bands, frame.Screen_Height + 1,
                            nullptr);
                out.Put(int32_t{0});
                Send_To_Process_Zero(out, TAG_LINES);
                break;
            }
            case ORDER_BAND: {
                if (pool == nullptr) return 1;
                const int first = words[1], end = std::max(words[1], words[2]);
                const size_t width =
                    static_cast<size_t>(std::max<int>(0, scene.Scene().Screen_Width));
                // Every line of the band packed in order, up to the first that failed.
                out.Put(int32_t{0});
                int32_t count = 0;
                if (!trace_failed) {
                    bands.Add(first, end);
                    for (int y = first; y < end; ++y) {
                        // Each line is packed as soon as it is traced, so that the band is
                        // sent as soon as its last line is.
                        Traced_Line& line = pool->Take(0);
                        Put_Line(out, y, line, width);
                        count += 1;
                        trace_failed = line.Error_Pixel >= 0;
                        pool->Release();
                        if (trace_failed) break;
                    }
                }
                out.Patch(0, count);
                Send_To_Process_Zero(out, TAG_LINES);
                break;
            }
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
    }
}

#endif
