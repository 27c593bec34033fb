#include "driver/output_writer.h"

#include <chrono>
#include <new>

#include "base/fatal_error.h"
#include "driver/run.h"
#include "imagefiles/output_handle.h"

namespace {

// Lines the loop may be ahead of the file before it waits for the thread: enough to go on while
// the file is opened (emptying an old file of a large picture can take milliseconds), few
// enough bytes not to matter. A slot's bytes are allocated when it is first used.
constexpr size_t SLOTS = 256;
// The thread is woken once this many lines wait, and otherwise looks for lines this often, so a
// line reaches the file at most that many lines or that long after the loop handed it over.
constexpr size_t BATCH = 4;
constexpr std::chrono::milliseconds LAG{5};

}  // namespace

Output_Writer::Output_Writer(Output_Handle* handle, const std::string& name, int16_t width,
                             int16_t height, int16_t buffer_size)
    : handle_(handle), width_(width > 0 ? static_cast<size_t>(width) : 0), slots_(SLOTS) {
    thread_ = std::thread(&Output_Writer::Work, this, &name, width, height, buffer_size);
}

Output_Writer::~Output_Writer() {
    End();
}

void Output_Writer::End() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Output_Writer::Raise_Failure() {
    if (failure_ == Failure::Open) throw Output_Open_Error(*handle_);
    if (failure_ == Failure::Write) throw Output_Write_Error(handle_);
}

Output_Writer::Slot& Output_Writer::Free_Slot() {
    std::unique_lock<std::mutex> lock(mutex_);
    Raise_Failure();
    progress_.wait(lock, [&] { return waiting_ < slots_.size(); });
    // The slot after the last one handed over is the loop's until it is handed over.
    return slots_[(first_ + waiting_) % slots_.size()];
}

void Output_Writer::Write(int y, const Colour* line) {
    Slot& slot = Free_Slot();
    slot.Line = y;
    Encode_Line(handle_, line, width_, y, slot.Bytes);
    Hand_Over();
}

void Output_Writer::Write_Encoded(int y, const std::vector<uint8_t>& bytes) {
    Slot& slot = Free_Slot();
    slot.Line = y;
    slot.Bytes.assign(bytes.begin(), bytes.end());
    Hand_Over();
}

void Output_Writer::Hand_Over() {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++waiting_;
        wake = waiting_ >= BATCH;
    }
    if (wake) work_.notify_one();
}

void Output_Writer::Catch_Up() {
    std::unique_lock<std::mutex> lock(mutex_);
    hurry_ = true;
    work_.notify_one();
    progress_.wait(lock, [&] { return opened_ && waiting_ == 0; });
    hurry_ = false;
    Raise_Failure();
}

void Output_Writer::Close_When_Done() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        close_ = true;
        stopping_ = true;
    }
    work_.notify_one();
}

void Output_Writer::Finish() {
    Catch_Up();
    End();
}

// The slots from first_ on are the thread's until it moves first_ past them. Without the memory
// to join them, they are written one by one.
bool Output_Writer::Write_Slots(size_t count) {
    const Slot& first = slots_[first_];
    if (count == 1)
        return ::Write_Encoded(handle_, first.Bytes.data(), first.Bytes.size(), first.Line);
    try {
        joined_.clear();
        for (size_t i = 0; i < count; ++i) {
            const std::vector<uint8_t>& bytes = slots_[(first_ + i) % slots_.size()].Bytes;
            joined_.insert(joined_.end(), bytes.begin(), bytes.end());
        }
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(joined_);
        for (size_t i = 0; i < count; ++i) {
            const Slot& slot = slots_[(first_ + i) % slots_.size()];
            if (!::Write_Encoded(handle_, slot.Bytes.data(), slot.Bytes.size(), slot.Line))
                return false;
        }
        return true;
    }
    return ::Write_Encoded(handle_, joined_.data(), joined_.size(), first.Line);
}

bool Output_Writer::Closed_Soundly() const {
    return closed_soundly_;
}

void Output_Writer::Work(const std::string* name, int16_t width, int16_t height,
                         int16_t buffer_size) {
    bool sound = false;
    try {
        sound = Open_Output(handle_, *name, width, height, buffer_size, OPEN_WRITE) == OPEN_DONE;
    } catch (...) {
        sound = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = true;
        if (!sound) failure_ = Failure::Open;
    }
    progress_.notify_all();

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait_for(lock, LAG,
                       [&] { return stopping_ || waiting_ >= BATCH || (hurry_ && waiting_ > 0); });
        if (waiting_ == 0) {
            if (!stopping_) continue;
            // A file that failed is left to be closed with the other outputs.
            if (close_ && failure_ == Failure::None) {
                lock.unlock();
                bool closed = false;
                try {
                    closed = Close_Output(handle_);
                } catch (...) {
                    closed = false;
                }
                lock.lock();
                closed_soundly_ = closed;
            }
            break;
        }
        // Once awake, every line waiting is written: joined into one write where the family
        // allows it, since a write call costs the system about as much as a few lines' bytes.
        while (waiting_ > 0) {
            const size_t count = handle_->Methods->Lines_Join ? waiting_ : 1;
            const bool write = failure_ == Failure::None;
            lock.unlock();
            bool written = true;
            if (write) {
                try {
                    written = Write_Slots(count);
                } catch (...) {
                    written = false;
                }
            }
            lock.lock();
            // After a failure nothing more goes to the file; the lines are let go unwritten.
            if (!written) failure_ = Failure::Write;
            first_ = (first_ + count) % slots_.size();
            waiting_ -= count;
            progress_.notify_all();
        }
    }
}
