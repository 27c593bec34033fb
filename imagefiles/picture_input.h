#pragma once
// What the picture readers share: a byte reader over an open file that never reads past its end
// (it throws the reader's own message instead), the readers' way of ending the run, and entry
// points that read from a stream already open, for tests and fuzzers that hold a file in memory.
// Used only inside imagefiles/ and by its tests.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct Picture;

// Ends the run with text on the error stream, status 1, the outputs shut down first.
[[noreturn]] void Picture_Error(const std::string& text);

// The most bytes a picture's pixels may take: 1 GiB, or HALVO_PICTURE_LIMIT megabytes (MiB) when
// that is set; a value that is not a whole number of at least 1 ends the run with a message.
uint64_t Picture_Limit();
// Ends the run, before any memory is taken for the pixels, when a picture of width x height
// pixels of the given bytes each would take more than Picture_Limit(); the message names the
// file, its size and the limit.
void Check_Picture_Size(const std::string& name, int width, int height, int bytes_per_pixel);

// A vector of count default values, or Picture_Error(message) when memory is short.
template <class T>
void Allocate(std::vector<T>& vector, size_t count, const std::string& message);

// Reads an open file byte by byte through the stream's own buffer. Every read that would go past
// the end of the data (or meets a read error) ends the run with the end message given, so a
// reader can never use a byte the file does not hold. Closes the file when destroyed.
class Picture_Input {
  public:
    Picture_Input(std::FILE* file, std::string end_message)
        : file_(file), end_message_(std::move(end_message)) {}
    ~Picture_Input();
    Picture_Input(const Picture_Input&) = delete;
    Picture_Input& operator=(const Picture_Input&) = delete;

    uint8_t Byte();
    void Read(uint8_t* bytes, size_t count);
    // Reads and drops count bytes.
    void Skip(uint64_t count);
    uint16_t Big_16();
    uint32_t Big_32();
    uint16_t Little_16();
    // The next byte, or false at the end of the data; never ends the run.
    bool Try_Byte(uint8_t& byte);
    // As many of count bytes as the data still holds.
    size_t Read_Some(uint8_t* bytes, size_t count);

  private:
    [[noreturn]] void End() const;

    std::FILE* file_;
    std::string end_message_;
};

// The readers on a stream already open; name is used in the messages only. They take the
// stream over and close it.
void Read_Iff_Stream(Picture& picture, std::FILE* file, const std::string& name);
void Read_Gif_Stream(Picture& picture, std::FILE* file, const std::string& name);
void Read_Dump_Stream(Picture& picture, std::FILE* file, const std::string& name);
void Read_Png_Stream(Picture& picture, std::FILE* file, const std::string& name);

template <class T>
void Allocate(std::vector<T>& vector, size_t count, const std::string& message) {
    try {
        vector.assign(count, T());
    } catch (const std::bad_alloc&) {
        Picture_Error(message);
    } catch (const std::length_error&) {
        Picture_Error(message);
    }
}
