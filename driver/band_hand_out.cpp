#include "driver/band_hand_out.h"

#include <algorithm>

Band_Hand_Out::Band_Hand_Out(int first, int end, int processes, int window)
    : end_(end), processes_(processes), window_(window), next_(first), taken_(first) {}

int Band_Hand_Out::Window_For(int processes, int most_threads) {
    return std::max(64, 8 * processes * most_threads);
}

bool Band_Hand_Out::Next_Band(int threads, int& first, int& end) {
    if (next_ >= end_ || next_ >= taken_ + window_) return false;
    const int left = end_ - next_;
    const int size =
        std::min({std::max(2 * threads, left / (4 * processes_)), 4 * threads + 8, left});
    first = next_;
    end = next_ + std::max(size, 1);
    next_ = end;
    return true;
}
