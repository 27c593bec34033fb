#if HALVO_MPI

#include "driver/cluster_lines.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "base/statistics.h"
#include "driver/band_hand_out.h"
#include "driver/cluster_link.h"
#include "driver/cluster_wire.h"
#include "trace/scene_model.h"

namespace {

// How long the render loop waits for a line of its own threads before it looks at the other
// processes' messages again.
constexpr long OWN_LINE_WAIT_NANOSECONDS = 100000;

class Cluster_Lines final : public Line_Source {
  public:
    Cluster_Lines(Cluster_Link& link, std::unique_ptr<Line_Pool> pool, const Frame& frame,
                  const Noise_Tables& noise, const Render_Settings& settings, int threads,
                  int start_line, int first, int end)
        : link_(link),
          threads_(threads),
          start_line_(start_line),
          width_(static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0)),
          end_(end),
          window_(Window(link, threads)),
          hand_out_(first, end, link.Size, window_),
          own_bands_(*this),
          pool_(std::move(pool)) {
        waiting_for_band_.assign(static_cast<size_t>(link_.Size), 0);
        // The own threads may trace as far ahead as the window lets them, as the others do.
        pool_->Begin(frame, noise, settings, own_bands_, end - first, nullptr, window_);
    }

    ~Cluster_Lines() override { Stop_Own(); }

    Traced_Line& Take(int y) override {
        // The lines above y - 1 are in the file (y - 1 is written once y is traced).
        link_.File_End = std::max(start_line_, y - 1);
        // Seen at every line, also when the lines come faster than they are taken.
        link_.Check_Stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hand_out_.Taken(y);
        }
        changed_.notify_all();
        for (;;) {
            // Every message that has come is heard first, and every process that asked is given
            // its band, also while the lines come faster than they are taken: a process waiting
            // for its order traces nothing.
            Message message;
            bool busy = false;
            while (link_.Receive(message)) {
                Heard(message);
                busy = true;
            }
            Hand_Out_Bands();
            bool own = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The loop takes every line in order, so the own lines before y are all taken:
                // the next of them is y, or y went to another process (or is not out yet).
                own = next_own_ < own_.size() && own_[next_own_] == y;
            }
            if (own) {
                if (Traced_Line* line = pool_->Take_Within(OWN_LINE_WAIT_NANOSECONDS)) {
                    taking_own_ = true;
                    return *line;
                }
            } else {
                const auto found = lines_.find(y);
                if (found != lines_.end()) {
                    taking_own_ = false;
                    return found->second;
                }
            }
            link_.Check_Stop();
            // Waiting for an own line was the pause.
            if (!busy && !own) Nap(100);
        }
    }

    void Release(int y) override {
        if (taking_own_) {
            pool_->Release();
            next_own_ += 1;
        } else {
            lines_.erase(y);
        }
        if (y == end_ - 1) all_taken_ = true;
    }

    void Finish(Statistics& stats) override {
        Stop_Own();
        Merge_Statistics(stats, own_stats_);
        own_stats_ = Statistics{};
        // Only a whole render reports its statistics. After a stop by key or an error (the render
        // loop ends the tracing on its way out) the others just end with the run (Cluster::End).
        if (!all_taken_ || link_.Broken) return;
        // Every process is asked for its counters once it has sent its last lines (the request
        // for a band when none was left).
        link_.File_End = end_;
        std::vector<char> asked(static_cast<size_t>(link_.Size), 0);
        int counted = 0;
        auto ask = [&](int process) {
            if (asked[static_cast<size_t>(process)]) return;
            asked[static_cast<size_t>(process)] = 1;
            link_.Send_Order(process, Order{{ORDER_SEND_STATS}});
        };
        for (int process = 1; process < link_.Size; ++process)
            if (link_.Waiting[static_cast<size_t>(process)]) ask(process);
        while (counted < link_.Size - 1) {
            Message message;
            if (!link_.Receive(message)) {
                link_.Check_Stop();
                Nap(100);
                continue;
            }
            if (message.Tag == TAG_STATS) {
                Unpacker in(message.Bytes);
                Merge_Statistics(stats, in.Get<Statistics>());
                counted += 1;
            } else {
                ask(message.Source);
            }
        }
    }

  private:
    // Process 0's own threads ask for bands as the other processes do, a band whenever the lines
    // they were given run out.
    class Own_Bands final : public Range_Source {
      public:
        explicit Own_Bands(Cluster_Lines& lines) : lines_(lines) {}
        int Line_At(int place) override { return lines_.Own_Line_At(place); }
        void Stop() override { lines_.Stop_Bands(); }

      private:
        Cluster_Lines& lines_;
    };

    // The window for the most threads any process traces with (this one's counted).
    static int Window(Cluster_Link& link, int threads) {
        link.Threads[0] = threads;
        int most_threads = 1;
        for (int t : link.Threads) most_threads = std::max(most_threads, t);
        return Band_Hand_Out::Window_For(link.Size, most_threads);
    }

    int Own_Line_At(int place) {
        const auto at = static_cast<size_t>(place);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (at < own_.size()) return own_[at];
            if (stopping_ || hand_out_.All_Out()) return Range_Source::NO_MORE;
            int first, end;
            if (hand_out_.Next_Band(threads_, first, end)) {
                for (int y = first; y < end; ++y) own_.push_back(y);
            } else {
                // The next band lies past the window: the loop moving on opens it.
                changed_.wait(lock);
            }
        }
    }

    void Stop_Bands() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

    void Stop_Own() {
        if (pool_ == nullptr) return;
        pool_->Finish(own_stats_);
        pool_.reset();
    }

    // Answers the processes that asked for a band while none could be given.
    void Hand_Out_Bands() {
        for (int process = 1; process < link_.Size; ++process) {
            if (!waiting_for_band_[static_cast<size_t>(process)]) continue;
            int first, end;
            bool given;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                given =
                    hand_out_.Next_Band(link_.Threads[static_cast<size_t>(process)], first, end);
            }
            if (!given) continue;
            waiting_for_band_[static_cast<size_t>(process)] = 0;
            link_.Send_Order(process, Order{{ORDER_BAND, first, end}});
        }
    }

    void Heard(const Message& message) {
        if (message.Tag != TAG_LINES) throw Damaged_Message();
        Unpacker in(message.Bytes);
        const int count = in.Get<int32_t>();
        for (int n = 0; n < count; ++n) {
            Traced_Line line;
            const int y = Get_Line(in, line, width_);
            lines_[y] = std::move(line);
        }
        waiting_for_band_[static_cast<size_t>(message.Source)] = 1;
    }

    Cluster_Link& link_;
    const int threads_;
    const int start_line_;
    const size_t width_;
    const int end_;
    const int window_;
    std::vector<char> waiting_for_band_;  // by process: asked while no band could be given
    // The loop's: the lines the other processes sent, the own line taken (by its place in own_),
    // and whether the line taken last was an own one.
    std::map<int, Traced_Line> lines_;
    size_t next_own_ = 0;
    bool taking_own_ = false;
    bool all_taken_ = false;  // the render loop took the last line

    // Shared with the own threads.
    std::mutex mutex_;
    std::condition_variable changed_;  // the loop moved on, or stop
    Band_Hand_Out hand_out_;
    std::vector<int> own_;  // the lines handed to the own threads, in order
    bool stopping_ = false;

    Own_Bands own_bands_;
    Statistics own_stats_;
    std::unique_ptr<Line_Pool> pool_;
};

}  // namespace

std::unique_ptr<Line_Source> Cluster_Line_Source(Cluster_Link& link,
                                                 std::unique_ptr<Line_Pool> pool,
                                                 const Frame& frame, const Noise_Tables& noise,
                                                 const Render_Settings& settings, int threads,
                                                 int start_line, int first, int end) {
    return std::make_unique<Cluster_Lines>(link, std::move(pool), frame, noise, settings, threads,
                                           start_line, first, end);
}

#endif
