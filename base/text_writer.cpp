/*
 * Formats text into two strings, one per stream, which grow until Flush writes them out or
 * Append_To hands them on.
 */
#include "base/text_writer.h"

#include <cstdarg>
#include <cstdio>

namespace {

void Append_Formatted(std::string& text, const char* format, va_list arguments) {
    va_list again;
    // The first vsnprintf uses up arguments, so a second pass needs its own copy.
    va_copy(again, arguments);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, arguments);
    // The length excludes the terminator: 255 characters fit in small, 256 need the second pass.
    // Zero or a negative error result appends nothing.
    if (length > 0 && static_cast<size_t>(length) < sizeof small) {
        text.append(small, static_cast<size_t>(length));
    } else if (length > 0) {
        size_t start = text.size();
        text.resize(start + static_cast<size_t>(length));
        // The extra byte puts the terminator on the string's own closing null, so the last
        // character is kept.
        std::vsnprintf(&text[start], static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
}

void Write_Out(std::string& text, std::FILE* stream) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stream);
    text.clear();
}

}  // namespace

void Text_Writer::Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Append_Formatted(output_, format, arguments);
    va_end(arguments);
}

void Text_Writer::Print_Error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Append_Formatted(error_, format, arguments);
    va_end(arguments);
}

void Text_Writer::Flush() {
    Write_Out(output_, stdout);
    Write_Out(error_, stderr);
}

void Text_Writer::Append_To(Text_Writer& other) {
    other.output_ += output_;
    other.error_ += error_;
    output_.clear();
    error_.clear();
}
