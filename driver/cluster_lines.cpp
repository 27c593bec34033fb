#if HALVO_MPI

#include "driver/cluster_lines.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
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
// The longest nap of the render loop while it waits for another process's line: the bands it
// hands out meanwhile wait as long, which the 2 ms to spare of the lines a process wants cover.
constexpr long LONGEST_NAP_MICROSECONDS = 400;
// What a line takes while it waits to be taken, beyond what of its pixels it brings.
constexpr size_t LINE_RECORD_BYTES = 256;

class Cluster_Lines final : public Line_Source {
  public:
    Cluster_Lines(Cluster_Link& link, std::unique_ptr<Line_Pool> pool, const Frame& frame,
                  const Noise_Tables& noise, const Render_Settings& settings, int threads,
                  int start_line, int first, int end, const Output_Handle* encoding)
        : link_(link),
          threads_(threads),
          start_line_(start_line),
          width_(static_cast<size_t>(frame.Screen_Width > 0 ? frame.Screen_Width : 0)),
          first_(first),
          end_(end),
          window_(Band_Hand_Out::Window_For(Held_Line_Bytes(link.Form, width_, link.Refine),
                                            end - first)),
          hand_out_(first, end, link.Size, window_),
          own_bands_(*this),
          pool_(std::move(pool)) {
        link_.Threads[0] = threads;
        arrived_.assign(static_cast<size_t>(window_), nullptr);
        owner_.assign(static_cast<size_t>(window_), -1);
        given_.assign(static_cast<size_t>(link_.Size), 0);
        asked_.assign(static_cast<size_t>(link_.Size), 0);
        // Each process starts on the lines it wants before it knows its pace.
        for (int process = 1; process < link_.Size; ++process)
            asked_[static_cast<size_t>(process)] =
                Band_Pace::First_Lines_Wanted(link_.Threads[static_cast<size_t>(process)]);
        Hand_Out_Bands();
        // The own threads trace the lines as the others do, encoded alike. While the loop waits
        // for the lines of a process far away, they go on tracing theirs: as many as the window
        // holds, or as fit in 64 MB of the colours the pool keeps for each.
        const int own_ahead = std::min(
            window_, Band_Hand_Out::Window_For(Held_Line_Bytes(LINE_COLOURS, width_), end - first));
        // Antialiased, they trace ahead the refinements of their lines too, as the others do.
        pool_->Begin(frame, noise, settings, own_bands_, end - first,
                     link_.Form == LINE_ENCODED ? encoding : nullptr, own_ahead, link_.Refine);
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
        Naps naps(LONGEST_NAP_MICROSECONDS);
        for (;;) {
            // Every message that has come is heard first, and every process that wants lines is
            // given them, also while the lines come faster than they are taken.
            while (link_.Receive(message_)) Heard(message_);
            Hand_Out_Bands();
            if (Owner(y) == 0) {
                if (Traced_Line* line = pool_->Take_Within(OWN_LINE_WAIT_NANOSECONDS)) {
                    taking_own_ = true;
                    return *line;
                }
                // Waiting for an own line was the pause.
                naps.Reset();
            } else if (Arrived_Line* arrived = Arrived(y)) {
                taking_own_ = false;
                Traced_Line* line = &arrived->Line;
                // A line that came without its colours still lends the render loop a buffer
                // for them; they are never read.
                if (line->Colours.size() != width_ + 1) line->Colours.swap(spare_colours_);
                if (line->Colours.size() != width_ + 1) line->Colours.resize(width_ + 1);
                return *line;
            } else {
                // The naps grow while the line is awaited, whatever else comes meanwhile: the
                // others want lines enough to cover a hand-out that waits for the nap, so the loop
                // wakes some thousands of times a second, each time to a few lines, rather than
                // once a message.
                naps.Take();
            }
            link_.Check_Stop();
        }
    }

    void Release(int y) override {
        // The refinements of the line before are read until this one is released.
        if (held_ != nullptr) free_lines_.push_back(held_);
        held_ = nullptr;
        if (taking_own_) {
            pool_->Release();
        } else {
            Arrived_Line*& arrived = arrived_[Slot(y)];
            if (link_.Form != LINE_COLOURS) arrived->Line.Colours.swap(spare_colours_);
            if (link_.Refine) {
                held_ = arrived;
            } else {
                free_lines_.push_back(arrived);
            }
            arrived = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            owner_[Slot(y)] = -1;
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
        // Every line is in, so every process has sent all it traced; each is asked for its
        // counters and sends them after its last lines.
        link_.File_End = end_;
        for (int process = 1; process < link_.Size; ++process)
            link_.Send_Order(process, Order{{ORDER_SEND_STATS}});
        link_.Hear_Everyone([&](const Message& message) {
            if (message.Tag == TAG_STATS) {
                Unpacker in(message.Bytes);
                Merge_Statistics(stats, in.Get<Statistics>());
                return true;
            }
            // What else may still come is a wish for more lines.
            Heard(message);
            return false;
        });
    }

  private:
    // A line another process sent, with the refinements traced ahead of it.
    struct Arrived_Line {
        Traced_Line Line;
        Line_Refinements Refinements;
    };

    // Process 0's own threads ask for bands as the other processes do, a band whenever the lines
    // they were given run out.
    class Own_Bands final : public Range_Source {
      public:
        explicit Own_Bands(Cluster_Lines& lines) : lines_(lines) {}
        int Line_At(int place) override { return lines_.Own_Line_At(place); }
        int Known_Line_At(int place) override { return lines_.Own_Line_Known(place); }
        void Stop() override { lines_.Stop_Bands(); }

      private:
        Cluster_Lines& lines_;
    };

    // What a line of that form takes while it waits to be taken: its colours, or its bytes for
    // the file (at most eight a pixel in any family), or hardly anything; antialiased, also the
    // record of its refinements (a colour and an index a pixel, and the refinements themselves,
    // which some pixels have).
    static size_t Held_Line_Bytes(Line_Form form, size_t width, bool refine) {
        const size_t refinements =
            refine ? (width + 1) * (sizeof(Colour) + sizeof(int32_t) + 1 + sizeof(Refinement) / 4)
                   : 0;
        return refinements + Held_Line_Bytes(form, width);
    }
    static size_t Held_Line_Bytes(Line_Form form, size_t width) {
        switch (form) {
            case LINE_COLOURS:
                return (width + 1) * sizeof(Colour) + LINE_RECORD_BYTES;
            case LINE_ENCODED:
                return 8 * width + LINE_RECORD_BYTES;
            case LINE_BARE:
            default:
                return LINE_RECORD_BYTES;
        }
    }

    // The lines handed out wait past the line the loop waits for by less than a window, so each
    // has a slot of its own.
    size_t Slot(int y) const { return static_cast<size_t>(y - first_) % arrived_.size(); }
    int Owner(int y) {
        std::lock_guard<std::mutex> lock(mutex_);
        return owner_[Slot(y)];
    }
    Arrived_Line* Arrived(int y) { return arrived_[Slot(y)]; }

    int Own_Line_Known(int place) {
        const auto at = static_cast<size_t>(place);
        std::lock_guard<std::mutex> lock(mutex_);
        if (at < own_.size()) return own_[at];
        return stopping_ || hand_out_.All_Out() ? Range_Source::NO_MORE : Range_Source::NOT_YET;
    }

    int Own_Line_At(int place) {
        const auto at = static_cast<size_t>(place);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (at < own_.size()) return own_[at];
            if (stopping_ || hand_out_.All_Out()) return Range_Source::NO_MORE;
            int first, end;
            if (hand_out_.Next_Band(2 * threads_, first, end)) {
                for (int y = first; y < end; ++y) {
                    own_.push_back(y);
                    owner_[Slot(y)] = 0;
                }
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

    // Gives every process the lines it wants, as far as the window lets it.
    void Hand_Out_Bands() {
        for (int process = 1; process < link_.Size; ++process) {
            const auto p = static_cast<size_t>(process);
            while (given_[p] < asked_[p]) {
                int first, end;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (!hand_out_.Next_Band(asked_[p] - given_[p], first, end)) return;
                    for (int y = first; y < end; ++y) owner_[Slot(y)] = process;
                }
                given_[p] += end - first;
                link_.Send_Order(process, Order{{ORDER_BAND, first, end}});
            }
        }
    }

    // A process's lines, each put in its slot, and how many lines it wants to have been given.
    void Heard(const Message& message) {
        if (message.Tag != TAG_LINES) throw Damaged_Message();
        Unpacker in(message.Bytes);
        const auto process = static_cast<size_t>(message.Source);
        asked_[process] = std::max(asked_[process], in.Get<int32_t>());
        const int count = in.Get<int32_t>();
        for (int n = 0; n < count; ++n) {
            if (free_lines_.empty()) {
                lines_.push_back(std::make_unique<Arrived_Line>());
                free_lines_.push_back(lines_.back().get());
            }
            Arrived_Line* line = free_lines_.back();
            const int y =
                Get_Line(in, line->Line, width_, link_.Refine ? &line->Refinements : nullptr);
            // Only a line handed to that process, once.
            if (y < first_ || y >= end_ || Owner(y) != message.Source || Arrived(y) != nullptr)
                throw Damaged_Message();
            free_lines_.pop_back();
            arrived_[Slot(y)] = line;
        }
    }

    Cluster_Link& link_;
    const int threads_;
    const int start_line_;
    const size_t width_;
    const int first_, end_;
    const int window_;
    // The loop's: the lines the other processes sent, in their slots; the records of lines, and
    // those free; the buffer of colours lent to lines that came without theirs; whether the line
    // taken last was an own one; the lines given to each process and the lines it wants given.
    std::vector<Arrived_Line*> arrived_;
    std::vector<std::unique_ptr<Arrived_Line>> lines_;
    std::vector<Arrived_Line*> free_lines_;
    Arrived_Line* held_ = nullptr;  // the line taken before, while its refinements are read
    std::vector<Colour> spare_colours_;
    Message message_;
    std::vector<int> given_, asked_;
    bool taking_own_ = false;
    bool all_taken_ = false;  // the render loop took the last line

    // Shared with the own threads.
    std::mutex mutex_;
    std::condition_variable changed_;  // the loop moved on, or stop
    Band_Hand_Out hand_out_;
    std::vector<int> own_;    // the lines handed to the own threads, in order
    std::vector<int> owner_;  // by slot: the process a line was handed to (0: the own threads)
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
                                                 int start_line, int first, int end,
                                                 const Output_Handle* encoding) {
    return std::make_unique<Cluster_Lines>(link, std::move(pool), frame, noise, settings, threads,
                                           start_line, first, end, encoding);
}

#endif
