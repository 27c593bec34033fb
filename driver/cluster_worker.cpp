#if HALVO_MPI

#include "driver/cluster_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/fatal_error.h"
#include "base/render_settings.h"
#include "base/statistics.h"
#include "driver/band_hand_out.h"
#include "driver/cluster_link.h"
#include "driver/cluster_wire.h"
#include "driver/line_pool.h"
#include "imagefiles/output_formats.h"
#include "imagefiles/output_handle.h"
#include "trace/scene_model.h"

namespace {

// How long the process waits for its next line while a message is on its way before it looks
// at its messages again: briefly, since a message goes on only while MPI is called.
constexpr long WAIT_WHILE_SENDING_NANOSECONDS = 100000;
// The longest nap of a process with no line to take (the end of the render, or a band awaited).
constexpr long LONGEST_NAP_MICROSECONDS = 1000;
// The lines of one message at most: the rest go in the next.
constexpr int MOST_LINES_A_MESSAGE = 64;

double Seconds_Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Handle_Freer {
    void operator()(Output_Handle* handle) const { Free_Output_Handle(handle); }
};

// The output format's handle whose encoding makes the file's bytes of a line, when the lines go
// encoded; without it (no memory) they go with their colours.
std::unique_ptr<Output_Handle, Handle_Freer> Encoding_Handle(Line_Form form, char letter,
                                                             int height) {
    if (form != LINE_ENCODED) return nullptr;
    const Output_Format* format = Find_Output_Format(letter);
    if (format == nullptr) return nullptr;
    const auto last = static_cast<int16_t>(height);
    return std::unique_ptr<Output_Handle, Handle_Freer>(format->Create(0, last));
}

// The render of a process other than 0 after the order to start: its pool traces the bands it is
// given, in order (antialiased, with the refinements each line may need); each line goes to
// process 0 as soon as it is taken from the pool (several in one message while an earlier one is
// still on its way), with the lines the process wants given, so that process 0 hands out the next
// bands before they are needed. A line that failed is the last one sent: the render ends there.
class Worker_Render {
  public:
    Worker_Render(Line_Pool& pool, int tracing, Given_Ranges& bands, const Frame& frame,
                  Line_Form form, int threads)
        : pool_(pool),
          tracing_(tracing),
          bands_(bands),
          width_(static_cast<size_t>(std::max<int>(0, frame.Screen_Width))),
          form_(form),
          pace_(threads) {
        Start_Message();
    }

    // Until told to stop: the status process 0 ended with.
    int Run(Order_Inbox& inbox, Outbox& outbox, Statistics& stats) {
        Naps naps(LONGEST_NAP_MICROSECONDS);
        for (;;) {
            Order order;
            while (inbox.Next(order)) {
                naps.Reset();
                const int32_t* words = order.Words;
                switch (words[0]) {
                    case ORDER_BAND:
                        Band_Given(words[1], words[2], outbox);
                        break;
                    case ORDER_SEND_STATS: {
                        pool_.Finish(stats);
                        Packer out;
                        out.Put(stats);
                        outbox.Send(out, TAG_STATS);
                        break;
                    }
                    case ORDER_STOP:
                    default:
                        pool_.Finish(stats);
                        return words[0] == ORDER_STOP ? words[1] : 1;
                }
            }
            const bool sending = outbox.Busy();
            if (count_ > 0 && !sending) Send(outbox);
            if (!failed_ && taken_ < given_) {
                // With nothing on its way the process waits for its next line and a few after
                // it (a millisecond at most, which the 2 ms to spare of the lines it wants cover),
                // so that it wakes once for a run of lines, not for each.
                Traced_Line* line = sending ? pool_.Take_Within(WAIT_WHILE_SENDING_NANOSECONDS)
                                            : &pool_.Take(given_ - taken_ - 1);
                if (line != nullptr) {
                    naps.Reset();
                    Take(*line);
                    if (count_ >= MOST_LINES_A_MESSAGE || !outbox.Busy()) Send(outbox);
                }
                continue;
            }
            // Nothing to take: more lines are wanted than process 0 was told.
            if (!failed_ && count_ == 0 && !sending && Asked_Now() > asked_) Send(outbox);
            naps.Take();
        }
    }

  private:
    void Start_Message() {
        message_.Clear();
        message_.Put(int32_t{0});  // the lines wanted in all
        message_.Put(int32_t{0});  // the lines in the message
        count_ = 0;
    }

    // The lines this process wants to have been given in all by now, never fewer than it said.
    int Asked_Now() const { return std::max(asked_, taken_ + pace_.Lines_Wanted()); }

    void Send(Outbox& outbox) {
        if (!failed_) asked_ = Asked_Now();
        message_.Patch(0, static_cast<int32_t>(asked_));
        message_.Patch(sizeof(int32_t), static_cast<int32_t>(count_));
        pace_.Asked(Seconds_Now(), asked_, given_);
        outbox.Send(message_, TAG_LINES);
        Start_Message();
    }

    void Band_Given(int first, int end, Outbox& outbox) {
        if (end <= first) return;
        given_ += end - first;
        pace_.Given(Seconds_Now(), given_);
        if (failed_) return;
        if (tracing_ > 0) {
            bands_.Add(first, end);
            return;
        }
        // No thread could make its render context: the band's first line fails for want of
        // memory, which ends the render there.
        Traced_Line line;
        line.Error_Pixel = 0;
        line.Error = std::make_exception_ptr(std::bad_alloc());
        Put_Line(message_, first, line, width_, form_);
        count_ += 1;
        failed_ = true;
        Send(outbox);
    }

    void Take(Traced_Line& line) {
        pace_.Line_Taken(Seconds_Now(), given_ - taken_);
        Put_Line(message_, line.Line, line, width_, form_);
        count_ += 1;
        failed_ = line.Error_Pixel >= 0;
        pool_.Release();
        taken_ += 1;
    }

    Line_Pool& pool_;
    const int tracing_;
    Given_Ranges& bands_;
    const size_t width_;
    const Line_Form form_;
    Band_Pace pace_;
    Packer message_;  // the lines not yet sent
    int count_ = 0;   // in message_
    int given_ = 0, taken_ = 0, asked_ = 0;
    // A line failed: nothing more is traced or sent.
    bool failed_ = false;
};

// Told to stop: what is on its way goes first, then the word that nothing more comes.
int Stop(Outbox& outbox, int status) {
    outbox.Flush();
    Packer out;
    outbox.Send(out, TAG_STOPPED);
    outbox.Flush();
    Mpi().Finalize();
    return status;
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
    // Without the memory for its pool or a message this process can say nothing more: it ends,
    // and mpirun ends the others, which process 0 reports as a process that stopped, its file
    // resumable.
    try {
        Outbox outbox;
        Order_Inbox inbox;
        {
            Packer ready;
            Put_Ready(ready, failed ? &failure : nullptr, failed ? 1 : scene.Threads(), digest);
            outbox.Send(ready, TAG_READY);
        }
        const Order start = inbox.Wait();
        const int32_t* words = start.Words;
        if (words[0] != ORDER_START) return Stop(outbox, words[0] == ORDER_STOP ? words[1] : 1);
        scene.Set_Picture_Size(static_cast<int16_t>(words[1]), static_cast<int16_t>(words[2]));
        Frame& frame = scene.Scene();
        Render_Settings settings;
        settings.Quality = static_cast<int16_t>(words[3]);
        settings.Debug = words[4] != 0;
        settings.Accelerate = words[5] != 0;
        settings.Antialias_Threshold = Get_Order_Double(start, 9);
        const bool refine = words[8] != 0;
        const auto form = static_cast<Line_Form>(words[6]);
        const auto encoding = Encoding_Handle(form, static_cast<char>(words[7]), words[2]);
        std::unique_ptr<Line_Pool> pool = scene.Started_Threads();
        if (pool == nullptr) pool = std::make_unique<Line_Pool>(scene.Threads());
        Given_Ranges bands;
        // The reference line above the picture and every line of it; antialiased, with the
        // refinements each may need, which go with it.
        const int tracing = pool->Begin(frame, scene.Noise(), settings, bands,
                                        frame.Screen_Height + 1, encoding.get(), 0, refine);
        Statistics stats;
        Worker_Render render(*pool, tracing, bands, frame, form, std::max(tracing, 1));
        const int status = render.Run(inbox, outbox, stats);
        pool.reset();
        return Stop(outbox, status);
    } catch (const std::bad_alloc&) {
        std::_Exit(1);
    }
}

#endif
