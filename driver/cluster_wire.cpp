/*
 * Packs traced lines, errors and ready reports into messages and unpacks them again. The bytes
 * carry no names or types, so a Put function and its Get must agree on the order and width of the
 * fields and be changed together. Put_Line sends the pixels in one of three forms, then texts,
 * error and refinements, and Get_Line fills a record that may have served an earlier line. Colours
 * and counters are copied as raw memory, which needs the same layout in every process.
 */
#include "driver/cluster_wire.h"

#include <algorithm>
#include <new>

#include "base/statistics.h"
#include "driver/line_pool.h"

Fatal_Error Damaged_Message() {
    return Fatal_Error{"A rendering process sent a damaged message\n", Message_Stream::Error, 1,
                       true};
}

// An exception_ptr can only be looked into by throwing it, so the error is rethrown and sorted by
// its handler; it must not be null. The two memory errors come back with Shut_Down false, an
// unknown one with true.
Fatal_Error As_Fatal_Error(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Fatal_Error& fatal) {
        return fatal;
    } catch (const Out_Of_Memory& memory) {
        return Fatal_Error{std::string(memory.Message) + "\n", Message_Stream::Error, 1, false};
    } catch (const std::bad_alloc&) {
        return Fatal_Error{"Out of memory\n", Message_Stream::Error, 1, false};
    } catch (...) {
        return Fatal_Error{"A rendering process failed\n", Message_Stream::Error, 1, true};
    }
}

void Put_Error(Packer& out, const Fatal_Error& error) {
    out.Put(static_cast<int32_t>(error.Status));
    // Only Output travels as 1; any other stream comes out of Get_Error as Error.
    out.Put(static_cast<int32_t>(error.Stream == Message_Stream::Output));
    out.Put(static_cast<int32_t>(error.Shut_Down));
    out.Put_Text(error.Text);
}

Fatal_Error Get_Error(Unpacker& in) {
    Fatal_Error error;
    error.Status = in.Get<int32_t>();
    error.Stream = in.Get<int32_t>() != 0 ? Message_Stream::Output : Message_Stream::Error;
    error.Shut_Down = in.Get<int32_t>() != 0;
    error.Text = in.Get_Text();
    return error;
}

namespace {

// The first count entries of the vector, zeros where it holds fewer (a line that failed for want
// of memory holds no text ends, and maybe no colours).
template <class T>
void Put_Entries(Packer& out, const std::vector<T>& entries, size_t count) {
    // A vector of 3 entries with a count of 5 gives the 3 and two zeros; a longer one, such as
    // colours with their spare entry, is cut at count.
    const size_t held = std::min(entries.size(), count);
    out.Put_Bytes(entries.data(), held * sizeof(T));
    for (size_t i = held; i < count; ++i) out.Put(T{});
}

// The counters of a refinement as their count's bits: which are not zero (most are), then those.
constexpr size_t COUNTERS = sizeof(Statistics) / sizeof(uint32_t);
static_assert(sizeof(Statistics) == COUNTERS * sizeof(uint32_t) && COUNTERS <= 32,
              "the counters travel as a mask of 32 bits and their words");

// If just words 0 and 3 are not zero, the mask is 1 + 8 = 9 and two words follow, 12 bytes in all.
void Put_Counters(Packer& out, const Statistics& stats) {
    uint32_t words[COUNTERS];
    std::memcpy(words, &stats, sizeof words);
    uint32_t mask = 0;
    for (size_t i = 0; i < COUNTERS; ++i)
        if (words[i] != 0) mask |= uint32_t{1} << i;
    out.Put(mask);
    for (size_t i = 0; i < COUNTERS; ++i)
        if (words[i] != 0) out.Put(words[i]);
}

Statistics Get_Counters(Unpacker& in) {
    const uint32_t mask = in.Get<uint32_t>();
    // A bit at or above COUNTERS stands for no counter. The first test also keeps the shift below
    // 32, the width of the mask, where it would be undefined.
    if (COUNTERS < 32 && (mask >> COUNTERS) != 0) throw Damaged_Message();
    uint32_t words[COUNTERS] = {};
    for (size_t i = 0; i < COUNTERS; ++i)
        if ((mask >> i & 1) != 0) words[i] = in.Get<uint32_t>();
    Statistics stats;
    std::memcpy(&stats, words, sizeof words);
    return stats;
}

// The refinements traced ahead of a line, in the order of their pixels: how many, then each
// one's pixel, colour, counters and texts.
void Put_Refinements(Packer& out, const Line_Refinements* refined, size_t width) {
    const size_t pixels = refined != nullptr ? std::min(refined->Width, width) : 0;
    // The count is known only after the walk over the pixels, so its place is remembered and a
    // zero holds it until the Patch.
    const size_t count_at = out.Size();
    out.Put(int32_t{0});
    int32_t count = 0;
    for (size_t x = 0; x < pixels; ++x) {
        const int32_t index = refined->Index[x].load(std::memory_order_relaxed);
        if (index < 0) continue;
        const Refinement& record = refined->Records[static_cast<size_t>(index)];
        out.Put(static_cast<int32_t>(x));
        out.Put(refined->Colours[x]);
        Put_Counters(out, record.Counted);
        // Begin and End are offsets into this side's shared text, so the length goes instead and
        // the reader works out offsets of its own.
        out.Put(record.Output_End - record.Output_Begin);
        out.Put_Bytes(refined->Output.data() + record.Output_Begin,
                      record.Output_End - record.Output_Begin);
        out.Put(record.Error_End - record.Error_Begin);
        out.Put_Bytes(refined->Error.data() + record.Error_Begin,
                      record.Error_End - record.Error_Begin);
        count += 1;
    }
    out.Patch(count_at, count);
}

// Appends the next size bytes of the message to the text.
void Get_Text_Into(Unpacker& in, std::string& text, uint32_t size) {
    if (size > in.Left()) throw Damaged_Message();
    const size_t at = text.size();
    text.resize(at + size);
    in.Get_Bytes(&text[at], size);
}

void Get_Refinements(Unpacker& in, Line_Refinements* refined, size_t width) {
    const int32_t count = in.Get<int32_t>();
    if (count < 0 || static_cast<size_t>(count) > width) throw Damaged_Message();
    // With nowhere to keep them the refinements are still read, into dropped, as the next line of
    // the message starts right after them.
    Line_Refinements dropped;
    Line_Refinements& into = refined != nullptr ? *refined : dropped;
    Clear_Refinements(into, static_cast<int>(width));
    into.Records.reserve(static_cast<size_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t x = in.Get<int32_t>();
        if (x < 0 || static_cast<size_t>(x) >= width) throw Damaged_Message();
        const auto pixel = static_cast<size_t>(x);
        // Each pixel once.
        if (into.Index[pixel].load(std::memory_order_relaxed) != Line_Refinements::NONE)
            throw Damaged_Message();
        into.Colours[pixel] = in.Get<Colour>();
        Refinement record;
        record.Counted = Get_Counters(in);
        record.Output_Begin = static_cast<uint32_t>(into.Output.size());
        // Each text is appended to the shared text of the line: if that holds 10 bytes and 4 more
        // come, the record spans 10 to 14.
        Get_Text_Into(in, into.Output, in.Get<uint32_t>());
        record.Output_End = static_cast<uint32_t>(into.Output.size());
        record.Error_Begin = static_cast<uint32_t>(into.Error.size());
        Get_Text_Into(in, into.Error, in.Get<uint32_t>());
        record.Error_End = static_cast<uint32_t>(into.Error.size());
        into.Records.push_back(record);
        into.Index[pixel].store(n, std::memory_order_relaxed);
    }
}

}  // namespace

void Put_Line(Packer& out, int y, const Traced_Line& line, size_t width, Line_Form form) {
    const bool texts = !line.Output_Text.empty() || !line.Error_Text.empty();
    // Texts and an error travel only with colours, and Get_Line refuses them in any other form. A
    // line that should go encoded but has no encoded bytes falls back to colours too, so its
    // pixels still arrive.
    if (texts || line.Error_Pixel >= 0 || (form == LINE_ENCODED && line.Encoded.empty()))
        form = LINE_COLOURS;
    out.Put(static_cast<int32_t>(y));
    out.Put(static_cast<int32_t>(line.Error_Pixel));
    out.Put(static_cast<int32_t>(form));
    if (form == LINE_COLOURS) Put_Entries(out, line.Colours, width);
    if (form == LINE_ENCODED) {
        out.Put(static_cast<uint32_t>(line.Encoded.size()));
        out.Put_Bytes(line.Encoded.data(), line.Encoded.size());
    }
    out.Put_Text(line.Output_Text);
    out.Put_Text(line.Error_Text);
    // No flag says whether the ends follow: the reader decides from the two texts it has just
    // read. At a width of 1000, a line without texts saves 2 * 1000 * 4 = 8000 bytes.
    if (texts) {
        Put_Entries(out, line.Output_Ends, width);
        Put_Entries(out, line.Error_Ends, width);
    }
    if (line.Error_Pixel >= 0) Put_Error(out, As_Fatal_Error(line.Error));
    Put_Refinements(out, line.Refined, width);
}

// The line number is the caller's to check, as Cluster_Lines::Heard does before it gives the
// record a slot. For encoded and bare lines Colours keeps what the record held before.
int Get_Line(Unpacker& in, Traced_Line& line, size_t width, Line_Refinements* refinements) {
    const int y = in.Get<int32_t>();
    line.Line = y;
    line.Error_Pixel = in.Get<int32_t>();
    const int32_t form = in.Get<int32_t>();
    if (form != LINE_COLOURS && form != LINE_ENCODED && form != LINE_BARE) throw Damaged_Message();
    line.Encoded.clear();
    if (form == LINE_COLOURS) {
        line.Colours.resize(width);
        in.Get_Bytes(line.Colours.data(), width * sizeof(Colour));
        // The render loop takes the colours as its line buffer, which holds one spare entry.
        line.Colours.resize(width + 1);
    }
    if (form == LINE_ENCODED) {
        const uint32_t size = in.Get<uint32_t>();
        // Never more memory than the message holds.
        if (size > in.Left()) throw Damaged_Message();
        line.Encoded.resize(size);
        in.Get_Bytes(line.Encoded.data(), line.Encoded.size());
    }
    line.Output_Text = in.Get_Text();
    line.Error_Text = in.Get_Text();
    const bool texts = !line.Output_Text.empty() || !line.Error_Text.empty();
    if (form != LINE_COLOURS && (texts || line.Error_Pixel >= 0)) throw Damaged_Message();
    line.Output_Ends.clear();
    line.Error_Ends.clear();
    if (texts) {
        line.Output_Ends.resize(width);
        line.Error_Ends.resize(width);
        in.Get_Bytes(line.Output_Ends.data(), width * sizeof(uint32_t));
        in.Get_Bytes(line.Error_Ends.data(), width * sizeof(uint32_t));
        for (size_t x = 0; x < width; ++x) {
            if (line.Output_Ends[x] > line.Output_Text.size() ||
                line.Error_Ends[x] > line.Error_Text.size()) {
                throw Damaged_Message();
            }
        }
    }
    if (line.Error_Pixel >= static_cast<int>(width)) throw Damaged_Message();
    // A reused record loses the error of its earlier line here. Whatever was thrown in the other
    // process, the error set below is a Fatal_Error.
    line.Error = nullptr;
    if (line.Error_Pixel >= 0) line.Error = std::make_exception_ptr(Get_Error(in));
    Get_Refinements(in, refinements, width);
    // The line only points at the refinements, so the caller must keep them as long as the line;
    // Arrived_Line holds both.
    line.Refined = refinements;
    return y;
}

// A failed process sends its error in place of the digest, and Get_Ready branches on the first
// field in the same way.
void Put_Ready(Packer& out, const Fatal_Error* failure, int threads, const Scene_Digest& digest) {
    out.Put(static_cast<int32_t>(failure == nullptr));
    out.Put(static_cast<int32_t>(threads));
    if (failure != nullptr) {
        Put_Error(out, *failure);
        return;
    }
    out.Put_Text(digest.Options);
    out.Put(static_cast<uint32_t>(digest.Files.size()));
    for (const Scene_Digest::File& file : digest.Files) {
        out.Put_Text(file.Name);
        out.Put(static_cast<int32_t>(file.Checked));
        out.Put(file.Content);
    }
}

Ready_Message Get_Ready(Unpacker& in) {
    Ready_Message ready;
    ready.Ready = in.Get<int32_t>() != 0;
    ready.Threads = std::max(1, in.Get<int32_t>());
    if (!ready.Ready) {
        ready.Failure = Get_Error(in);
        return ready;
    }
    ready.Digest.Options = in.Get_Text();
    const uint32_t files = in.Get<uint32_t>();
    for (uint32_t i = 0; i < files; ++i) {
        Scene_Digest::File file;
        file.Name = in.Get_Text();
        file.Checked = in.Get<int32_t>() != 0;
        // Read as 64 bits, so Content must keep that width where Put_Ready writes it.
        file.Content = in.Get<uint64_t>();
        ready.Digest.Files.push_back(file);
    }
    return ready;
}
