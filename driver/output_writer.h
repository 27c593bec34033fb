#pragma once
// The output file written on a thread of its own, for renders on several threads: the render loop
// hands over a finished line's bytes for the file (encoded by the tracing threads, or here) and
// goes on while they are written; the family must be one that encodes its lines (see
// Output_Methods). The thread also opens the file: emptying a large old file takes the system a
// while. Lines reach the file in the order they were handed over, normally a few lines or a few
// milliseconds behind the loop (more only while the file is slower than the render), committed
// as the family commits them: the lines waiting are written at once where the family allows.
// However the writer ends (a normal end, a stop by key, an error), every line handed over is
// written first. A failure is raised in the loop, as the fatal error the loop would have raised
// writing the file itself, the next time the loop hands a line over or catches up; the loop catches
// up before it says anything, so that no text comes out that the failure would have prevented.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/vector.h"

struct Output_Handle;

class Output_Writer {
  public:
    // Starts the thread, which first opens the handle's file for writing (name, which must outlive
    // the handle's use of it, width x height, the stream buffer's size).
    Output_Writer(Output_Handle* handle, const std::string& name, int16_t width, int16_t height,
                  int16_t buffer_size);
    // Both write every line handed over, then end the thread; they raise nothing.
    ~Output_Writer();
    void End();
    Output_Writer(const Output_Writer&) = delete;
    Output_Writer& operator=(const Output_Writer&) = delete;

    // Hands line y (width colours) over, encoded; waits while every slot is full. Raises the
    // failure met so far, if any.
    void Write(int y, const Colour* line);
    // The same with the line encoded already.
    void Write_Encoded(int y, const std::vector<uint8_t>& bytes);
    // Waits until every line handed over is written, then raises the failure met, if any:
    // "Error opening output file" (with the reason), or "Error writing output file".
    void Catch_Up();
    // Asks the thread to write every line handed over, close the file and end, without waiting:
    // no line is handed over after this. Finish then waits for it.
    void Close_When_Done();
    // Catch_Up, then ends the thread.
    void Finish();
    // False when Close_When_Done closed the file and the close failed (data left in a buffer
    // could not be written); once the thread has ended.
    bool Closed_Soundly() const;

  private:
    enum class Failure { None, Open, Write };
    struct Slot {
        int Line = 0;
        std::vector<uint8_t> Bytes;
    };

    void Work(const std::string* name, int16_t width, int16_t height, int16_t buffer_size);
    void Raise_Failure();  // with the mutex held
    // The slot for the next line handed over, once there is one; then Hand_Over.
    Slot& Free_Slot();
    void Hand_Over();
    // Writes the count slots from first_ on; false when the file failed.
    bool Write_Slots(size_t count);

    Output_Handle* const handle_;
    const size_t width_;
    std::vector<Slot> slots_;
    std::vector<uint8_t> joined_;  // the thread's: lines written at once
    size_t first_ = 0;             // the oldest slot handed over and not yet written
    size_t waiting_ = 0;           // slots handed over and not yet written
    bool opened_ = false;          // the thread has opened the file (or failed to)
    bool hurry_ = false;           // the loop waits: write what there is now
    bool stopping_ = false;
    bool close_ = false;          // close the file once every line is written
    bool closed_soundly_ = true;  // what that close answered
    Failure failure_ = Failure::None;
    std::mutex mutex_;
    std::condition_variable work_;      // lines for the thread, or hurry, or stop
    std::condition_variable progress_;  // a slot was written (or the open done)
    std::thread thread_;
};
