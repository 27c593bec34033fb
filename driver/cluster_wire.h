#pragma once
// What the processes of one render under mpirun say to each other, as bytes. The processes are
// the same program on machines of one kind, so numbers travel as their bytes, written and read
// in the same order on both sides. Nothing here knows of MPI.
//
// After its first message, TAG_READY (it read its options and scene, or why not), every process
// other than 0 waits for the order to start, then traces the bands it is given and sends their
// lines as they are traced (TAG_LINES: each message also says how many lines in all it wants to
// have been given by then), while process 0 hands out further bands whenever a process wants
// them. Asked for its counters it sends them (TAG_STATS); told to stop, it ends its sending with
// TAG_STOPPED, after which nothing more comes from it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "driver/scene_digest.h"

struct Line_Refinements;
struct Traced_Line;

enum Cluster_Tag : int {
    TAG_READY = 1,    // a process read its options and scene (or failed to)
    TAG_LINES = 2,    // lines traced, and the lines wanted so far
    TAG_STATS = 3,    // a process's counters
    TAG_ORDER = 4,    // process 0's orders
    TAG_STOPPED = 5,  // a process told to stop has sent everything it will
};

enum Order_Kind : int32_t {
    // width, height, quality, debug, accelerate, Line_Form, the format's letter, antialiasing,
    // and the threshold's bits (two words)
    ORDER_START = 1,
    ORDER_BAND = 2,  // first line, end line
    ORDER_SEND_STATS = 3,
    ORDER_STOP = 4,  // exit status
};

constexpr int ORDER_WORDS = 11;

struct Order {
    int32_t Words[ORDER_WORDS] = {};
};

// A number of two words of an order, as its bytes.
inline void Put_Order_Double(Order& order, int at, double value) {
    std::memcpy(&order.Words[at], &value, sizeof value);
}
inline double Get_Order_Double(const Order& order, int at) {
    double value;
    std::memcpy(&value, &order.Words[at], sizeof value);
    return value;
}

// What of its pixels a traced line brings to process 0: the colours where antialiasing or the
// screen reads them (a 10240-pixel line of them is 240 KB), else the output family's bytes for the
// file (a tenth of that), else nothing but its number (a render with no file). A line that wrote
// texts or failed always comes with its colours, since the render loop then takes it pixel by
// pixel.
enum Line_Form : int32_t {
    LINE_COLOURS = 0,
    LINE_ENCODED = 1,
    LINE_BARE = 2,
};

// The bytes of a message being written.
class Packer {
  public:
    template <class T>
    void Put(const T& value) {
        Put_Bytes(&value, sizeof value);
    }
    void Put_Bytes(const void* data, size_t size) {
        if (size == 0) return;
        const size_t at = bytes_.size();
        bytes_.resize(at + size);
        std::memcpy(bytes_.data() + at, data, size);
    }
    // The length, then the characters.
    void Put_Text(const std::string& text) {
        Put(static_cast<uint32_t>(text.size()));
        Put_Bytes(text.data(), text.size());
    }
    // Empty again, keeping the memory.
    void Clear() { bytes_.clear(); }
    // Overwrites a value put earlier at offset.
    template <class T>
    void Patch(size_t offset, const T& value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    size_t Size() const { return bytes_.size(); }
    const std::vector<char>& Bytes() const { return bytes_; }

  private:
    std::vector<char> bytes_;
};

// "A rendering process sent a damaged message\n": the error that ends a run when a message is
// shorter than what it says it holds, or holds what no process sends.
Fatal_Error Damaged_Message();

// The bytes of a message being read; reading past its end is a damaged message.
class Unpacker {
  public:
    explicit Unpacker(const std::vector<char>& bytes)
        : next_(bytes.data()), end_(next_ + bytes.size()) {}
    template <class T>
    T Get() {
        T value;
        Get_Bytes(&value, sizeof value);
        return value;
    }
    void Get_Bytes(void* data, size_t size) {
        if (static_cast<size_t>(end_ - next_) < size) throw Damaged_Message();
        std::memcpy(data, next_, size);
        next_ += size;
    }
    // The bytes not yet read.
    size_t Left() const { return static_cast<size_t>(end_ - next_); }
    std::string Get_Text() {
        const uint32_t size = Get<uint32_t>();
        if (static_cast<size_t>(end_ - next_) < size) throw Damaged_Message();
        std::string text(next_, size);
        next_ += size;
        return text;
    }

  private:
    const char* next_;
    const char* end_;
};

// The error a trace ended with, as main would print it, so that it can travel: a Fatal_Error as
// it is, running out of memory as its message with status 1, anything else as "A rendering
// process failed\n".
Fatal_Error As_Fatal_Error(const std::exception_ptr& error);

void Put_Error(Packer& out, const Fatal_Error& error);
Fatal_Error Get_Error(Unpacker& in);

// Line y, width pixels, in the form asked for (a line that wrote texts or failed, or that was to
// go encoded and holds no encoded bytes, goes with its colours): its number, the failed pixel (or
// -1), the form it went in, the colours or the encoded bytes, the texts and, when there are any,
// where each pixel's texts end, the error of the failed pixel, and the refinements traced ahead
// of it (none when it holds none), each with its colour, counters and texts. What a failed line
// does not hold travels as zeros.
void Put_Line(Packer& out, int y, const Traced_Line& line, size_t width, Line_Form form);
// The line put so; its number. Colours that came are held with the spare entry the render loop's
// line buffer holds; a line that came without them keeps the colours the record held, and holds
// its encoded bytes, if any (else none). A line with no texts holds no text ends. Its refinements
// are put in the record given, which the line then points to (without one they are dropped). A
// text end beyond its text, a failed pixel beyond the line, a line that wrote texts or failed and
// came without its colours, or a refinement of a pixel beyond the line or of one already
// refined, is a damaged message.
int Get_Line(Unpacker& in, Traced_Line& line, size_t width,
             Line_Refinements* refinements = nullptr);

// A process's first message: whether it is ready, the threads it traces with, and the digest of
// the scene it read when it is ready, the error that ended its preparation when it is not.
void Put_Ready(Packer& out, const Fatal_Error* failure, int threads, const Scene_Digest& digest);
struct Ready_Message {
    bool Ready = false;
    int Threads = 1;  // at least 1
    Fatal_Error Failure;
    Scene_Digest Digest;
};
Ready_Message Get_Ready(Unpacker& in);
