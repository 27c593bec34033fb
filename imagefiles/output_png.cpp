// The PNG format: an 8-bit RGB picture of the lines the render was asked for, from the start line
// to the line before the end line, so a finished render is a whole PNG file. Text chunks record
// the program ("Software": halvo), the first line ("Start line") and the height of the whole
// picture ("Picture height"), which a resume takes back as it takes a Targa header's.
//
// Each row is compressed and flushed on its own (a zlib sync flush) into an IDAT chunk of its own,
// so a stopped render leaves a file whose whole rows any PNG reader decodes; it only lacks its
// last IDAT chunks and the IEND. The chunks are framed here, over zlib: libpng's writer keeps the
// compressed bytes of a flush in its own buffer until 8 KiB have gathered, so a finished row would
// not reach the disk. The read-back is ours as well, so that it can tell a file that ends between
// two rows from one that ends inside a row, and read a file that holds no row yet.
//
// A PNG file cannot be appended to: its header says how many rows follow, and one compressed
// stream runs through them all. Resuming therefore keeps the rows read back and writes the file
// afresh from them, row by row through the same steps, so the bytes come out as an uninterrupted
// render's.

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imagefiles/output_common.h"
#include "imagefiles/output_formats.h"

namespace {

const char* const SOFTWARE = "halvo";
const char* const START_KEY = "Start line";
const char* const HEIGHT_KEY = "Picture height";
constexpr int ZLIB_LEVEL = 6;
constexpr int ZLIB_WINDOW_BITS = 15;
constexpr int ZLIB_MEMORY_LEVEL = 8;
constexpr size_t SIGNATURE_SIZE = 8;
const uint8_t SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t HEADER_SIZE = 13;  // of the IHDR chunk's data
constexpr uint32_t LARGEST_CHUNK = 0x7FFFFFFF;
constexpr int FILTER_KINDS = 5;  // None, Sub, Up, Average, Paeth
constexpr size_t PIXEL_BYTES = 3;

enum class Stream_Use { None, Compressing, Decompressing };
// How the image data of a file read back ends: not yet; cleanly, where a chunk ends; inside a
// chunk; or at a chunk this family does not write there (one whose CRC fails, or of another kind).
enum class Data_End { None, Clean, Cut, Unsound };

struct Png_Handle : Output_Handle {
    Png_Handle(const Output_Methods* methods, int16_t start_line, int16_t end_line)
        : Output_Handle(methods), End_Line(end_line) {
        Start_Line = start_line;
    }
    ~Png_Handle() override;

    int16_t End_Line;          // the render's end line: the file holds the lines before it
    bool Failed = false;       // a write or read went wrong: nothing more goes through the file
    int Rows = 0;              // rows of the whole file, as its header says
    int Rows_Done = 0;         // rows written, or handed to Read_Line, since the open
    int Read_End = 0;          // reading: what Read_Line gives after the last row (0 or -1)
    std::vector<uint8_t> Row;  // one row of red, green, blue bytes
    std::vector<uint8_t> Previous;  // the row above, which the filters refer to
    std::vector<uint8_t> Filtered;  // a row with its filter byte first
    std::vector<uint8_t> Kept;      // the rows read back, 3 x width bytes each, for the rewrite

    // The compressed stream, written or read.
    z_stream Stream{};
    Stream_Use Use = Stream_Use::None;
    std::vector<uint8_t> Trial;       // writing: a row filtered one way
    std::vector<uint8_t> Compressed;  // writing: a row's compressed bytes; reading: a chunk's data
    size_t Filled = 0;                // reading: bytes of Filtered inflated so far
    Data_End End = Data_End::None;    // reading: how the file's image data ended, once it has
};

// Every handle of this family is a Png_Handle: Create_Png_Handle makes no other.
Png_Handle& Png_Of(Output_Handle* handle) {
    return *static_cast<Png_Handle*>(handle);
}

void Stop_Stream(Png_Handle& handle) {
    if (handle.Use == Stream_Use::Compressing) deflateEnd(&handle.Stream);
    if (handle.Use == Stream_Use::Decompressing) inflateEnd(&handle.Stream);
    handle.Use = Stream_Use::None;
}

Png_Handle::~Png_Handle() {
    Stop_Stream(*this);
    Close_Stream(File, Buffer, Failure, Name_Of(*this));
}

// Big-endian 32-bit numbers, as every number in a PNG file is.
void Put_Big_32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}
void Put_Big_32(uint8_t* at, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) *at++ = static_cast<uint8_t>(value >> shift);
}
uint32_t Get_Big_32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// The Paeth predictor: of left, up and up-left, the one nearest to left + up - up-left.
inline int Paeth(int left, int up, int up_left) {
    const int guess = left + up - up_left;
    const int to_left = std::abs(guess - left), to_up = std::abs(guess - up),
              to_up_left = std::abs(guess - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return left;
    return to_up <= to_up_left ? up : up_left;
}

// What a filter predicts for byte i of a row from the bytes before it (row) and above it.
inline int Predicted(int filter, const uint8_t* row, const uint8_t* above, size_t i) {
    const int left = i >= PIXEL_BYTES ? row[i - PIXEL_BYTES] : 0, up = above[i];
    switch (filter) {
        case 1:
            return left;
        case 2:
            return up;
        case 3:
            return (left + up) / 2;
        case 4:
            return Paeth(left, up, i >= PIXEL_BYTES ? above[i - PIXEL_BYTES] : 0);
        default:
            return 0;
    }
}

// One chunk: its length, its type, its data and the CRC of type and data. False when it could
// not be written.
bool Write_Chunk(Png_Handle& handle, const char* type, const uint8_t* data, size_t size) {
    if (size > LARGEST_CHUNK) return false;
    uint8_t head[8];
    Put_Big_32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4];
    Put_Big_32(tail, static_cast<uint32_t>(crc));
    return std::fwrite(head, 1, sizeof head, handle.File) == sizeof head &&
           (size == 0 || std::fwrite(data, 1, size, handle.File) == size) &&
           std::fwrite(tail, 1, sizeof tail, handle.File) == sizeof tail;
}

bool Write_Text(Png_Handle& handle, const std::string& key, const std::string& text) {
    std::vector<uint8_t> data(key.begin(), key.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    return Write_Chunk(handle, "tEXt", data.data(), data.size());
}

// The signature, the header (8-bit RGB, deflate, adaptive filters, not interlaced) and the text
// chunks.
bool Write_Header(Png_Handle& handle) {
    std::vector<uint8_t> header;
    Put_Big_32(header, static_cast<uint32_t>(handle.Width));
    Put_Big_32(header, static_cast<uint32_t>(handle.Rows));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    return std::fwrite(SIGNATURE, 1, SIGNATURE_SIZE, handle.File) == SIGNATURE_SIZE &&
           Write_Chunk(handle, "IHDR", header.data(), header.size()) &&
           Write_Text(handle, "Software", SOFTWARE) &&
           Write_Text(handle, START_KEY, std::to_string(handle.Start_Line)) &&
           Write_Text(handle, HEIGHT_KEY, std::to_string(handle.Height));
}

// The row filtered each of the five ways (None, Sub, Up, Average, Paeth), keeping the one whose
// bytes, read as signed, add up to the least: the usual choice, and a fixed one, so the same rows
// always give the same bytes. The filtered row, its filter byte first, goes to handle.Filtered.
// One filter over the row into trial (after its filter byte), and the row's cost that way. The
// filter is a template argument so that each way is a loop of its own, without a choice per byte.
template <int FILTER>
long Filter_One_Way(const uint8_t* row, const uint8_t* above, size_t size, uint8_t* trial) {
    long cost = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto value = static_cast<uint8_t>(row[i] - Predicted(FILTER, row, above, i));
        trial[i] = value;
        cost += value < 128 ? value : 256 - value;
    }
    return cost;
}

long Filter_Way(int filter, const uint8_t* row, const uint8_t* above, size_t size, uint8_t* trial) {
    switch (filter) {
        case 0:
            return Filter_One_Way<0>(row, above, size, trial);
        case 1:
            return Filter_One_Way<1>(row, above, size, trial);
        case 2:
            return Filter_One_Way<2>(row, above, size, trial);
        case 3:
            return Filter_One_Way<3>(row, above, size, trial);
        default:
            return Filter_One_Way<4>(row, above, size, trial);
    }
}

void Filter_Row(Png_Handle& handle, const uint8_t* row) {
    const size_t size = handle.Row.size();
    const uint8_t* above = handle.Previous.data();
    long best_cost = -1;
    for (int filter = 0; filter < FILTER_KINDS; ++filter) {
        handle.Trial[0] = static_cast<uint8_t>(filter);
        const long cost = Filter_Way(filter, row, above, size, handle.Trial.data() + 1);
        if (best_cost < 0 || cost < best_cost) {
            best_cost = cost;
            handle.Filtered.swap(handle.Trial);
        }
    }
    std::copy(row, row + size, handle.Previous.begin());
}

// One row into the compressed stream, flushed so the bytes so far decode on their own, and the
// compressed bytes written as one IDAT chunk. The last row of the file ends the stream instead.
bool Write_Row(Png_Handle& handle, const uint8_t* row) {
    Filter_Row(handle, row);
    const bool last = handle.Rows_Done + 1 == handle.Rows;
    z_stream& stream = handle.Stream;
    stream.next_in = handle.Filtered.data();
    stream.avail_in = static_cast<uInt>(handle.Filtered.size());
    handle.Compressed.clear();
    uint8_t out[16384];
    int result;
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        // No progress (Z_BUF_ERROR) only ends a flush that is already complete.
        if (result != Z_OK && result != Z_STREAM_END && (result != Z_BUF_ERROR || last)) {
            return false;
        }
        handle.Compressed.insert(handle.Compressed.end(), out,
                                 out + (sizeof out - stream.avail_out));
    } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    ++handle.Rows_Done;
    return Write_Chunk(handle, "IDAT", handle.Compressed.data(), handle.Compressed.size());
}

// Creates (or empties) the file and writes everything before the new rows: the header, the text
// chunks and the rows kept from a read-back, each flushed as the render flushes its rows.
bool Start_Writing(Png_Handle& handle, const std::string& name, int16_t buffer_size) {
    handle.Buffer_Size = buffer_size;
    handle.Rows_Done = 0;
    handle.Failed = false;
    if (handle.Width <= 0 || handle.Rows <= 0) {
        handle.Failure = name + ": no line to write, and a PNG file holds at least one";
        return false;
    }
    handle.File = Open_Stream(name, "wb", buffer_size, handle.Buffer, handle.Failure);
    if (handle.File == nullptr) return false;
    const size_t row_size = PIXEL_BYTES * Pixel_Count(handle);
    bool written = false;
    try {
        handle.Row.assign(row_size, 0);
        handle.Previous.assign(row_size, 0);
        handle.Trial.assign(row_size + 1, 0);
        handle.Filtered.assign(row_size + 1, 0);
        // The compression is fixed here, so that a rewrite compresses as the first write did.
        handle.Stream = z_stream{};
        if (deflateInit2(&handle.Stream, ZLIB_LEVEL, Z_DEFLATED, ZLIB_WINDOW_BITS,
                         ZLIB_MEMORY_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK) {
            handle.Use = Stream_Use::Compressing;
        }
        if (handle.Use != Stream_Use::Compressing) {
            handle.Failure = System_Failure(name, ENOMEM);
            written = false;
        } else {
            errno = 0;
            written = Write_Header(handle);
            for (size_t at = 0; written && at + row_size <= handle.Kept.size(); at += row_size) {
                written = Write_Row(handle, handle.Kept.data() + at) &&
                          (buffer_size != 0 || std::fflush(handle.File) == 0);
            }
            written = written && (buffer_size != 0 || std::fflush(handle.File) == 0);
            if (!written) Note_Failure(name, "", handle.Failure);
        }
    } catch (const std::bad_alloc&) {
        handle.Failure = System_Failure(name, ENOMEM);
        written = false;
    }
    std::vector<uint8_t>().swap(handle.Kept);
    if (written) return true;
    Stop_Stream(handle);
    Close_Stream(handle.File, handle.Buffer, handle.Failure, name);
    return false;
}

// ---- Reading

// How reading a chunk ended.
enum class Chunk_Read { Whole, No_More, Cut, Bad };

// The next chunk: its type (4 characters and a nul) and its data in handle.Compressed. No_More
// when the file ends where the chunk would begin, Cut when it ends inside it, Bad when its CRC
// does not match.
Chunk_Read Read_Chunk(Png_Handle& handle, char* type) {
    type[0] = '\0';
    handle.Compressed.clear();
    uint8_t head[8];
    const size_t got = Read_Bytes(handle.File, head, sizeof head);
    if (got == 0) return Chunk_Read::No_More;
    if (got < sizeof head) return Chunk_Read::Cut;
    const uint32_t length = Get_Big_32(head);
    if (length > LARGEST_CHUNK) return Chunk_Read::Bad;
    std::memcpy(type, head + 4, 4);
    type[4] = '\0';
    // The data is taken only as far as the file holds it, so a length the file cannot hold
    // allocates nothing beyond the file's own size.
    uint8_t part[16384];
    for (uint32_t left = length; left > 0;) {
        const size_t want = left < sizeof part ? left : sizeof part;
        const size_t read = Read_Bytes(handle.File, part, want);
        handle.Compressed.insert(handle.Compressed.end(), part, part + read);
        if (read < want) return Chunk_Read::Cut;
        left -= static_cast<uint32_t>(read);
    }
    uint8_t tail[4];
    if (Read_Bytes(handle.File, tail, sizeof tail) < sizeof tail) return Chunk_Read::Cut;
    uLong crc = crc32(0L, head + 4, 4);
    if (length > 0) crc = crc32(crc, handle.Compressed.data(), length);
    return Get_Big_32(tail) == static_cast<uint32_t>(crc) ? Chunk_Read::Whole : Chunk_Read::Bad;
}

// A tEXt chunk's data as this family writes it: the key, a nul, the text.
bool Is_Text(const std::vector<uint8_t>& data, const char* key, const std::string& text) {
    const size_t key_size = std::strlen(key);
    return data.size() == key_size + 1 + text.size() &&
           std::memcmp(data.data(), key, key_size) == 0 && data[key_size] == 0 &&
           std::memcmp(data.data() + key_size + 1, text.data(), text.size()) == 0;
}

// The number of a tEXt chunk's data whose key is key, written as this family writes numbers
// (std::to_string: decimal digits without a sign or a leading zero) and from least to most; false
// for anything else ("abc", "+5", "007", "-48", 10^20, a number out of range).
bool Text_Number(const std::vector<uint8_t>& data, const char* key, int least, int most,
                 int16_t& value) {
    const size_t key_size = std::strlen(key);
    if (data.size() <= key_size + 1 || data.size() > key_size + 6 ||
        std::memcmp(data.data(), key, key_size) != 0 || data[key_size] != 0) {
        return false;
    }
    const std::string text(data.begin() + static_cast<long>(key_size) + 1, data.end());
    long number = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return false;
        number = number * 10 + (digit - '0');
    }
    if (std::to_string(number) != text || number < least || number > most) return false;
    value = static_cast<int16_t>(number);
    return true;
}

// Makes the next IDAT chunk's data the stream's input: true when there is some. Where the file
// ends, the end is noted: a chunk cut short still gives the part the file holds, so that every
// row the file holds whole is read. Any other chunk, or one whose CRC fails, is no part of the
// image data this family writes: the data is unsound.
bool Next_Data(Png_Handle& handle) {
    char type[5];
    const Chunk_Read read = Read_Chunk(handle, type);
    const bool data = std::strcmp(type, "IDAT") == 0;
    if (read == Chunk_Read::No_More) {
        handle.End = Data_End::Clean;
        return false;
    }
    if (read == Chunk_Read::Bad || (read == Chunk_Read::Whole && !data) ||
        (read == Chunk_Read::Cut && type[0] != '\0' && !data)) {
        handle.End = Data_End::Unsound;
        return false;
    }
    if (read == Chunk_Read::Cut) {
        handle.End = Data_End::Cut;
        if (handle.Compressed.empty()) return false;
    }
    handle.Stream.next_in = handle.Compressed.data();
    handle.Stream.avail_in = static_cast<uInt>(handle.Compressed.size());
    return true;
}

// Reads the signature and the header: OPEN_DONE, OPEN_FAILED when the file ends before the header
// does, or OPEN_NOT_OURS. Only the kind of picture this family writes is taken: 8-bit RGB, not
// interlaced, 1 to 32767 pixels wide and high.
int Read_Header(Png_Handle& handle) {
    uint8_t signature[SIGNATURE_SIZE];
    if (Read_Bytes(handle.File, signature, SIGNATURE_SIZE) != SIGNATURE_SIZE) return OPEN_FAILED;
    if (std::memcmp(signature, SIGNATURE, SIGNATURE_SIZE) != 0) return OPEN_NOT_OURS;
    char type[5];
    const Chunk_Read read = Read_Chunk(handle, type);
    if (read == Chunk_Read::No_More || read == Chunk_Read::Cut) return OPEN_FAILED;
    if (read != Chunk_Read::Whole || std::strcmp(type, "IHDR") != 0 ||
        handle.Compressed.size() != HEADER_SIZE) {
        return OPEN_NOT_OURS;
    }
    const uint8_t* header = handle.Compressed.data();
    const uint32_t width = Get_Big_32(header), rows = Get_Big_32(header + 4);
    const uint8_t rgb_8[5] = {8, 2, 0, 0, 0};  // depth, colour type, compression, filter, interlace
    if (width < 1 || width > INT16_MAX || rows < 1 || rows > INT16_MAX ||
        std::memcmp(header + 8, rgb_8, sizeof rgb_8) != 0) {
        return OPEN_NOT_OURS;
    }
    handle.Width = static_cast<int16_t>(width);
    handle.Rows = static_cast<int>(rows);
    return OPEN_DONE;
}

// After the header, the three text chunks this family writes, in their order: the program, the
// start line (0 to 32767) and the picture's height (1 to 32767). OPEN_NOT_OURS for any other
// chunk or text in their place. A file that ends before they are all there (stopped as it was
// opened) keeps the resuming run's start line and height for those it lacks; it holds no row.
// Otherwise the first IDAT chunk's data is made the stream's input.
int Read_Texts(Png_Handle& handle) {
    for (int text = 0; text < 3; ++text) {
        char type[5];
        const Chunk_Read read = Read_Chunk(handle, type);
        if (read == Chunk_Read::No_More || read == Chunk_Read::Cut) {
            if (type[0] != '\0' && std::strcmp(type, "tEXt") != 0) return OPEN_NOT_OURS;
            handle.End = read == Chunk_Read::No_More ? Data_End::Clean : Data_End::Cut;
            return OPEN_DONE;
        }
        if (read != Chunk_Read::Whole || std::strcmp(type, "tEXt") != 0) return OPEN_NOT_OURS;
        const std::vector<uint8_t>& data = handle.Compressed;
        const bool ours = text == 0 ? Is_Text(data, "Software", SOFTWARE)
                          : text == 1
                              ? Text_Number(data, START_KEY, 0, INT16_MAX, handle.Start_Line)
                              : Text_Number(data, HEIGHT_KEY, 1, INT16_MAX, handle.Height);
        if (!ours) return OPEN_NOT_OURS;
    }
    Next_Data(handle);
    return handle.End == Data_End::Unsound ? OPEN_NOT_OURS : OPEN_DONE;
}

// Undoes the row's filter against the row above; false for a filter that does not exist.
bool Unfilter_Row(Png_Handle& handle) {
    const int filter = handle.Filtered[0];
    if (filter >= FILTER_KINDS) return false;
    uint8_t* row = handle.Row.data();
    for (size_t i = 0; i < handle.Row.size(); ++i) {
        row[i] = static_cast<uint8_t>(handle.Filtered[i + 1] +
                                      Predicted(filter, row, handle.Previous.data(), i));
    }
    std::copy(handle.Row.begin(), handle.Row.end(), handle.Previous.begin());
    return true;
}

// What Read_Row found.
constexpr int ROW_WHOLE = 1, ROW_NONE = 0, ROW_CUT = -1, ROW_UNSOUND = -2;

// Inflates the next row into handle.Row: ROW_WHOLE; ROW_NONE when the file ended cleanly before
// any byte of the row; ROW_CUT when it ended inside the row; ROW_UNSOUND for data this family
// does not write (a stream that is no deflate stream, or ends too soon, an unknown filter).
int Read_Row(Png_Handle& handle) {
    z_stream& stream = handle.Stream;
    const size_t size = handle.Filtered.size();
    while (handle.Filled < size) {
        if (stream.avail_in == 0) {
            if (handle.End == Data_End::Unsound) return ROW_UNSOUND;
            if (handle.End != Data_End::None) {
                return handle.End == Data_End::Clean && handle.Filled == 0 ? ROW_NONE : ROW_CUT;
            }
            Next_Data(handle);
            continue;
        }
        stream.next_out = handle.Filtered.data() + handle.Filled;
        stream.avail_out = static_cast<uInt>(size - handle.Filled);
        const int result = inflate(&stream, Z_NO_FLUSH);
        handle.Filled = size - stream.avail_out;
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        if (result == Z_STREAM_END && handle.Filled < size) return ROW_UNSOUND;
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return ROW_UNSOUND;
    }
    handle.Filled = 0;
    return Unfilter_Row(handle) ? ROW_WHOLE : ROW_UNSOUND;
}

// After the last row only the IEND this family ends a file with may follow, and the file ends
// there; or the file ends sooner (stopped before its IEND was written, or inside it).
bool Sound_Ending(Png_Handle& handle) {
    if (handle.End != Data_End::None) return handle.End != Data_End::Unsound;
    char type[5];
    Chunk_Read read = Read_Chunk(handle, type);
    if (read == Chunk_Read::No_More) return true;
    if (type[0] != '\0' && std::strcmp(type, "IEND") != 0) return false;
    if (read == Chunk_Read::Cut) return true;
    if (read != Chunk_Read::Whole || !handle.Compressed.empty()) return false;
    return Read_Chunk(handle, type) == Chunk_Read::No_More;
}

// Every row the file holds, decoded into handle.Kept, and how its data ends in Read_End:
// OPEN_DONE, or OPEN_NOT_OURS when the file holds what this family never writes.
int Read_Rows(Png_Handle& handle) {
    int rows = 0, found = ROW_WHOLE;
    while (rows < handle.Rows && (found = Read_Row(handle)) == ROW_WHOLE) {
        handle.Kept.insert(handle.Kept.end(), handle.Row.begin(), handle.Row.end());
        ++rows;
    }
    if (found == ROW_UNSOUND || (rows == handle.Rows && !Sound_Ending(handle))) {
        return OPEN_NOT_OURS;
    }
    // Nothing is read past the last row: a file that lacks only the end of its data or its IEND
    // ends cleanly.
    handle.Read_End = rows == handle.Rows ? 0 : found;
    return OPEN_DONE;
}

// Opens the file and reads it whole: one of the OPEN_ results. Only what this family writes is
// taken: its header, its three texts, rows that lie inside the picture the texts describe, one
// IDAT chunk after another, and an IEND after the last row. A file that ends before its texts
// takes those it lacks from the resuming run.
int Start_Reading(Png_Handle& handle, const std::string& name, int16_t buffer_size,
                  int16_t height) {
    handle.Buffer_Size = buffer_size;
    handle.Rows_Done = 0;
    handle.Read_End = 0;
    handle.Failed = false;
    handle.Filled = 0;
    handle.End = Data_End::None;
    handle.Height = height;
    std::vector<uint8_t>().swap(handle.Kept);
    handle.File = Open_Stream(name, "rb", buffer_size, handle.Buffer, handle.Failure);
    if (handle.File == nullptr) return OPEN_FAILED;
    int result = OPEN_FAILED;
    try {
        result = Read_Header(handle);
        if (result == OPEN_FAILED) handle.Failure = name + ": the file ends inside its header";
        if (result == OPEN_DONE) {
            const size_t row_size = PIXEL_BYTES * Pixel_Count(handle);
            handle.Row.assign(row_size, 0);
            handle.Previous.assign(row_size, 0);
            handle.Filtered.assign(row_size + 1, 0);
            handle.Stream = z_stream{};
            if (inflateInit(&handle.Stream) != Z_OK) {
                handle.Failure = System_Failure(name, ENOMEM);
                result = OPEN_FAILED;
            }
        }
        if (result == OPEN_DONE) {
            handle.Use = Stream_Use::Decompressing;
            result = Read_Texts(handle);
        }
        if (result == OPEN_DONE && handle.Start_Line + handle.Rows > handle.Height) {
            result = OPEN_NOT_OURS;
        }
        if (result == OPEN_DONE) result = Read_Rows(handle);
    } catch (const std::bad_alloc&) {
        handle.Failure = System_Failure(name, ENOMEM);
        result = OPEN_FAILED;
    }
    if (result == OPEN_DONE) return result;
    std::vector<uint8_t>().swap(handle.Kept);
    Stop_Stream(handle);
    Close_Stream(handle.File, handle.Buffer, handle.Failure, name);
    return result;
}

// ---- The family's operations

// Writing sizes the file from the render's line range; reading takes width and height from the
// file. Appending follows a read-back: the file is written afresh with the rows read, and the
// width, height and start line of the file read.
int Png_Open_Output(Output_Handle* handle, const std::string& name, int16_t& width, int16_t& height,
                    int16_t buffer_size, int16_t mode) {
    Png_Handle& png = Png_Of(handle);
    handle->Name = &name;
    handle->Mode = mode;
    if (Access_For(mode) == nullptr) return 1;
    Close_Output(handle);
    handle->Failure.clear();
    switch (mode) {
        case OPEN_READ: {
            const int result = Start_Reading(png, name, buffer_size, height);
            if (result != OPEN_DONE) return result;
            width = png.Width;
            height = png.Height;
            return OPEN_DONE;
        }
        case OPEN_WRITE:
            png.Width = width;
            png.Height = height;
            png.Rows = png.End_Line - png.Start_Line;
            std::vector<uint8_t>().swap(png.Kept);
            return Start_Writing(png, name, buffer_size) ? 1 : 0;
        default:
            // Without a read-back before it, an append starts the file as a write would; after
            // one, the file starts again with the rows handed to Read_Line.
            if (png.Rows == 0) {
                png.Width = width;
                png.Height = height;
                png.Rows = png.End_Line - png.Start_Line;
            }
            png.Kept.resize(std::min(png.Kept.size(), static_cast<size_t>(png.Rows_Done) *
                                                          PIXEL_BYTES * Pixel_Count(png)));
            return Start_Writing(png, name, buffer_size) ? 1 : 0;
    }
}

// Line y is row y - Start_Line. Lines outside the file's rows are not its business and are
// passed over; a line that would leave a row out is refused.
// A line's bytes are its row's red, green and blue bytes, unfiltered.
void Png_Encode_Line(const Colour* line, size_t width, int, std::vector<uint8_t>& encoded) {
    encoded.resize(PIXEL_BYTES * width);
    uint8_t* row = encoded.data();
    for (size_t x = 0; x < width; ++x) {
        row[PIXEL_BYTES * x] = Component_Byte(line[x].red);
        row[PIXEL_BYTES * x + 1] = Component_Byte(line[x].green);
        row[PIXEL_BYTES * x + 2] = Component_Byte(line[x].blue);
    }
}

// Why a line cannot go to the file: it would leave out the line the file needs next.
std::string Format_Gap(const std::string& name, int line, int next) {
    return name + ": line " + std::to_string(line) + " would leave line " + std::to_string(next) +
           " out, and a PNG file holds every line of its range";
}

bool Png_Write_Encoded(Output_Handle* handle, const uint8_t* bytes, size_t size, int line_number) {
    Png_Handle& png = Png_Of(handle);
    if (png.Use != Stream_Use::Compressing || png.Failed) return false;
    const int row = line_number - png.Start_Line;
    if (row < png.Rows_Done || row >= png.Rows) return true;
    if (row > png.Rows_Done || size != png.Row.size()) {
        png.Failure = Format_Gap(Name_Of(png), line_number, png.Start_Line + png.Rows_Done);
        return false;
    }
    bool written = false;
    try {
        errno = 0;
        written = Write_Row(png, bytes) && (png.Buffer_Size != 0 || std::fflush(png.File) == 0);
        if (!written) Note_Failure(Name_Of(png), "", png.Failure);
    } catch (const std::bad_alloc&) {
        png.Failure = System_Failure(Name_Of(png), ENOMEM);
        written = false;
    }
    png.Failed = !written;
    return written;
}

// The rows the open read, in order, numbered from the start line the file records; those handed
// out are what an append writes again. The data ends cleanly (0) after the file's last row, or
// where the file ends between two rows; anywhere else it ends inside the line (-1).
int Png_Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    Png_Handle& png = Png_Of(handle);
    if (png.Use != Stream_Use::Decompressing) return 0;
    const size_t row_size = PIXEL_BYTES * Pixel_Count(png);
    const size_t at = static_cast<size_t>(png.Rows_Done) * row_size;
    if (at + row_size > png.Kept.size()) return png.Read_End;
    const uint8_t* row = png.Kept.data() + at;
    for (size_t x = 0; x < Pixel_Count(png); ++x) {
        line[x].red = Byte_Component(row[PIXEL_BYTES * x]);
        line[x].green = Byte_Component(row[PIXEL_BYTES * x + 1]);
        line[x].blue = Byte_Component(row[PIXEL_BYTES * x + 2]);
    }
    line_number = png.Start_Line + png.Rows_Done++;
    return 1;
}

// A file with all its rows gets its IEND; one stopped short is left as it is, to be resumed.
bool Png_Close_Output(Output_Handle* handle) {
    Png_Handle& png = Png_Of(handle);
    const bool writing = png.Use == Stream_Use::Compressing;
    bool closed = !(writing && png.Failed);
    if (writing && !png.Failed && png.Rows_Done == png.Rows) {
        errno = 0;
        closed = Write_Chunk(png, "IEND", nullptr, 0);
        if (!closed) Note_Failure(Name_Of(png), "", png.Failure);
    }
    Stop_Stream(png);
    png.Failed = false;
    return Close_Stream(png.File, png.Buffer, png.Failure, Name_Of(png)) && closed;
}

}  // namespace

const Output_Methods Png_Methods = {
    Format_Default_Name, Png_Open_Output, Write_By_Encoding, Png_Read_Line,
    Png_Close_Output,    Png_Encode_Line, Png_Write_Encoded, false,
};

Output_Handle* Create_Png_Handle(int16_t start_line, int16_t end_line) {
    auto* handle = new (std::nothrow) Png_Handle(&Png_Methods, start_line, end_line);
    if (handle == nullptr) std::fprintf(stderr, "Cannot allocate memory for output file handle\n");
    return handle;
}
