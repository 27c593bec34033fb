#include "driver/band_hand_out.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t WINDOW_BYTES = size_t{64} << 20;
constexpr int LEAST_WINDOW = 64;
// Asked for before a process knows its pace: what process 0 gives each at the start.
constexpr int FIRST_LINES_A_THREAD = 4;
constexpr int LEAST_LINES_A_THREAD = 2;
constexpr int MOST_LINES_WANTED = 1 << 16;
// Beyond two round trips: a band that comes late now and then, a line slower than the others.
constexpr double SPARE_SECONDS = 0.002;
// Lines taken before their mean counts, then the weight of a new time in the running means: the
// lines of a band come close together after a send that waited, so a single time says little.
constexpr int FIRST_LINE_SAMPLES = 8;
constexpr double LINE_WEIGHT = 1.0 / 16;
constexpr double ROUND_TRIP_WEIGHT = 1.0 / 4;

}  // namespace

Band_Hand_Out::Band_Hand_Out(int first, int end, int processes, int window)
    : end_(end), processes_(std::max(processes, 1)), window_(window), next_(first), taken_(first) {}

int Band_Hand_Out::Window_For(size_t line_bytes, int lines) {
    const size_t fit = WINDOW_BYTES / std::max<size_t>(line_bytes, 1);
    const int most = std::max(lines, 1);
    return static_cast<int>(std::min<size_t>(std::max<size_t>(fit, LEAST_WINDOW), most));
}

bool Band_Hand_Out::Next_Band(int lines, int& first, int& end) {
    const int room = taken_ + window_ - next_;
    if (next_ >= end_ || room <= 0) return false;
    const int left = end_ - next_;
    const int share = std::max(1, left / (2 * processes_));
    const int size = std::max(1, std::min({lines, left, room, share}));
    first = next_;
    end = next_ + size;
    next_ = end;
    return true;
}

void Band_Pace::Line_Taken(double now, int waiting) {
    if (last_taken_ >= 0) {
        const double seconds = now - last_taken_;
        line_samples_ += 1;
        if (line_samples_ <= FIRST_LINE_SAMPLES) {
            line_seconds_ += (seconds - line_seconds_) / line_samples_;
        } else {
            line_seconds_ += (seconds - line_seconds_) * LINE_WEIGHT;
        }
    }
    // The time to the next line counts when every thread has a line of its own meanwhile.
    last_taken_ = waiting - 1 >= threads_ ? now : -1;
}

void Band_Pace::Asked(double now, int asked, int given) {
    if (asked_ >= 0 || asked <= given) return;
    asked_ = now;
    awaited_ = asked;
}

void Band_Pace::Given(double now, int given) {
    if (asked_ < 0 || given < awaited_) return;
    const double seconds = now - asked_;
    round_trip_seconds_ =
        round_trip_seconds_ > 0
            ? round_trip_seconds_ + (seconds - round_trip_seconds_) * ROUND_TRIP_WEIGHT
            : seconds;
    asked_ = -1;
}

int Band_Pace::First_Lines_Wanted(int threads) {
    return FIRST_LINES_A_THREAD * std::max(threads, 1);
}

int Band_Pace::Lines_Wanted() const {
    if (line_samples_ < FIRST_LINE_SAMPLES || round_trip_seconds_ <= 0)
        return First_Lines_Wanted(threads_);
    const double cover = 2 * round_trip_seconds_ + SPARE_SECONDS;
    const double lines = line_seconds_ > 0 ? std::ceil(cover / line_seconds_) : MOST_LINES_WANTED;
    const double least = LEAST_LINES_A_THREAD * threads_;
    return static_cast<int>(std::min<double>(std::max(lines, least), MOST_LINES_WANTED));
}
