#include "imagefiles/picture_input.h"

#include "base/fatal_error.h"

void Picture_Error(const std::string& text) {
    throw Fatal_Error{text, Message_Stream::Error, 1, true};
}

Picture_Input::~Picture_Input() {
    if (file_ != nullptr) std::fclose(file_);
}

void Picture_Input::End() const {
    Picture_Error(end_message_);
}

uint8_t Picture_Input::Byte() {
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
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint16_t Picture_Input::Little_16() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
