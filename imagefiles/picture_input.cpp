/*
 * Byte-level reads over a stdio stream, and the size check that precedes storing pixels. The
 * fixed-width reads and Skip go through Read, which, like Byte, turns a shortfall into End and so
 * a thrown Fatal_Error. Try_Byte and Read_Some instead report the end to their caller.
 */
#include "imagefiles/picture_input.h"

#include <cstdlib>

#include "base/fatal_error.h"

namespace {
constexpr uint64_t MEGABYTE = uint64_t{1} << 20;
constexpr uint64_t DEFAULT_LIMIT_MEGABYTES = 1024;
}  // namespace

void Picture_Error(const std::string& text) {
    // Throwing unwinds the callers, so a Picture_Input among their locals closes its stream.
    throw Fatal_Error{text, Message_Stream::Error, 1, true};
}

uint64_t Picture_Limit() {
    const char* text = std::getenv("HALVO_PICTURE_LIMIT");
    if (text == nullptr) return DEFAULT_LIMIT_MEGABYTES * MEGABYTE;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(text, &end, 10);
    // Digits alone (strtoull would take a sign or spaces), and few enough to count in bytes.
    bool digits = *text != '\0';
    for (const char* at = text; *at != '\0'; ++at) digits &= *at >= '0' && *at <= '9';
    // An empty value fails through digits. On overflow strtoull gives its maximum, which the upper
    // bound rejects, so the product below cannot wrap.
    if (!digits || *end != '\0' || megabytes < 1 || megabytes > UINT64_MAX / MEGABYTE) {
        Picture_Error(
            std::string("HALVO_PICTURE_LIMIT must be a whole number of megabytes, not \"") + text +
            "\"\n");
    }
    return megabytes * MEGABYTE;
}

void Check_Picture_Size(const std::string& name, int width, int height, int bytes_per_pixel) {
    // Widened before multiplying: 32767 x 32767 x 3 is 3221028867, too much for a 32-bit int.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                           static_cast<uint64_t>(bytes_per_pixel);
    const uint64_t limit = Picture_Limit();
    if (bytes <= limit) return;
    Picture_Error(
        Format_Text("Picture %s of %d x %d pixels takes %llu bytes, more than the "
                    "limit of %llu MB (HALVO_PICTURE_LIMIT sets it)\n",
                    name.c_str(), width, height, static_cast<unsigned long long>(bytes),
                    static_cast<unsigned long long>(limit / MEGABYTE)));
}

Picture_Input::~Picture_Input() {
    if (file_ != nullptr) std::fclose(file_);
}

void Picture_Input::End() const {
    Picture_Error(end_message_);
}

uint8_t Picture_Input::Byte() {
    // Held as int so that a byte of 255 stays distinct from EOF.
    int byte = std::getc(file_);
    if (byte == EOF) End();
    return static_cast<uint8_t>(byte);
}

bool Picture_Input::Try_Byte(uint8_t& byte) {
    int got = std::getc(file_);
    if (got == EOF) return false;
    byte = static_cast<uint8_t>(got);
    return true;
}

size_t Picture_Input::Read_Some(uint8_t* bytes, size_t count) {
    return count == 0 ? 0 : std::fread(bytes, 1, count, file_);
}

void Picture_Input::Read(uint8_t* bytes, size_t count) {
    if (Read_Some(bytes, count) != count) End();
}

void Picture_Input::Skip(uint64_t count) {
    // Reading instead of seeking notices data that ends early; a count of 5000 takes 4096 bytes,
    // then 904.
    uint8_t dropped[4096];
    while (count > 0) {
        size_t part = count < sizeof dropped ? static_cast<size_t>(count) : sizeof dropped;
        Read(dropped, part);
        count -= part;
    }
}

uint16_t Picture_Input::Big_16() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t Picture_Input::Big_32() {
    uint8_t bytes[4];
    Read(bytes, 4);
    // Without the cast, a first byte of 128 or more would be shifted into the sign bit of an int.
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint16_t Picture_Input::Little_16() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
