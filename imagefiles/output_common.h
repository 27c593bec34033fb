#pragma once
// What the three output families share: the colour-to-byte rule, 16-bit little-endian fields,
// streams with a buffer of their own, committing a line to disk, and trimming a line cut short
// before appending. Used only inside imagefiles/.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "imagefiles/output_handle.h"

// floor(component x 255): 1.0 gives 255, 0.999 gives 254. Components arrive clipped to [0, 1];
// anything outside, or not a number, is held to the byte range so the conversion stays defined.
// Between 0 and 255 the conversion's truncation toward zero is the floor.
// Written without branches where the processor allows, so that a line converts at the speed of
// its arithmetic: the SSE2 maximum gives its second operand, 0, when the first is not a number.
inline uint8_t Component_Byte(double component) {
#if defined(__SSE2__)
    __m128d scaled = _mm_set_sd(component * 255.0);
    scaled = _mm_min_sd(_mm_max_sd(scaled, _mm_setzero_pd()), _mm_set_sd(255.0));
    return static_cast<uint8_t>(_mm_cvttsd_si32(scaled));
#else
    double scaled = component * 255.0;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int>(scaled));
#endif
}

// The inverse: byte / 255.0, which Component_Byte turns back into the same byte for all 256.
inline double Byte_Component(uint8_t byte) {
    return byte / 255.0;
}

// 16-bit fields are little-endian, low byte first.
inline void Put_Word(uint8_t* at, int value) {
    auto word = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}
inline int16_t Get_Word(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Pixels in one line of the handle's picture; a negative width holds none.
inline size_t Pixel_Count(const Output_Handle& handle) {
    return handle.Width > 0 ? static_cast<size_t>(handle.Width) : 0;
}

// The handle's scratch space for one line's bytes, count of them, kept from line to line so that
// reading a line allocates nothing once the first one is read.
inline uint8_t* Line_Bytes(Output_Handle& handle, size_t count) {
    if (handle.Line_Bytes.size() < count) handle.Line_Bytes.resize(count);
    return handle.Line_Bytes.data();
}

// Write_Line of a family that encodes its lines: the line encoded into the handle's scratch
// bytes, then written.
bool Write_By_Encoding(Output_Handle* handle, const Colour* line, int line_number);

// The binary access of an open mode ("rb", "wb", "ab"), or null for any other mode.
const char* Access_For(int16_t mode);

// Opens path with access. With buffer_size not 0 the stream is fully buffered through a new
// buffer of that many bytes, handed back through buffer for Close_Stream to free. Null when the
// file does not open (a directory does not), or the buffer cannot be had; nothing is then left
// open or allocated, and failure says why in the system's words ("path: reason") when it can.
std::FILE* Open_Stream(const std::string& path, const char* access, int16_t buffer_size,
                       char*& buffer, std::string& failure);

// "path: reason" for the system's error number.
std::string System_Failure(const std::string& path, int error_number);

// Describes the failure of the call just made on path + suffix, by the error number it left, in
// failure, unless failure holds the reason of an earlier one (which came first, and caused the
// rest).
void Note_Failure(const std::string& path, const char* suffix, std::string& failure);

// The handle's file name, empty before its first open.
inline const std::string& Name_Of(const Output_Handle& handle) {
    static const std::string none;
    return handle.Name != nullptr ? *handle.Name : none;
}

// Bytes in the open file, or -1 when it is no regular file that can be measured.
long File_Length(std::FILE* file);

// Closes the stream, then frees its buffer; both are emptied. False when data still waiting in
// the buffer could not be written, or an earlier write had failed; a reason is then noted in
// failure for the file at path + suffix. True for a closed stream.
bool Close_Stream(std::FILE*& file, char*& buffer, std::string& failure, const std::string& path,
                  const char* suffix = "");

// Writes count bytes; with commit they are also flushed out of the program, so the file is
// complete up to here even if the run is stopped or crashes. False on any failure, whose reason
// is noted in failure for the file at path + suffix.
bool Write_Bytes(std::FILE* file, const uint8_t* bytes, size_t count, bool commit,
                 std::string& failure, const std::string& path, const char* suffix = "");

// Reads up to count bytes and returns how many arrived (count when the data held them all).
size_t Read_Bytes(std::FILE* file, uint8_t* bytes, size_t count);

// Before appending to a file read back: shortens it to length bytes when it is longer, dropping
// the part of a line cut short. A negative length (nothing measured) leaves it alone. False, with
// the reason in failure, when the file could not be shortened.
bool Cut_To_Length(const std::string& path, long length, std::string& failure);

// Opens the single file of the dump and Targa families in mode (read, write or append) and
// stores Buffer_Size; an append first cuts the file to the length measured by the read-back.
// Returns the stream (also in handle.File), or null.
std::FILE* Open_Single_File(Output_Handle& handle, const std::string& name, int16_t buffer_size,
                            int16_t mode);

// Close_Output of the dump and Targa families.
bool Close_Single_File(Output_Handle* handle);

// A new handle of the family's record type with the family's table and every field at its
// default, or null after the out-of-memory message.
template <class Handle = Output_Handle>
Output_Handle* New_Output_Handle(const Output_Methods& methods) {
    auto* handle = new (std::nothrow) Handle(&methods);
    if (handle == nullptr) std::fprintf(stderr, "Cannot allocate memory for output file handle\n");
    return handle;
}
