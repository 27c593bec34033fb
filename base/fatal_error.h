#pragma once
// How a run ends on an error. Reporters anywhere in the program format the program's exact text
// into a Fatal_Error and throw it; main (driver/) is the one place that prints it, shuts the
// outputs down when asked, and ends the process with the status. Tests can catch it instead and
// look at the text.

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "base/arena.h"

// printf-style formatting into a string of whatever length the text needs, for messages.
inline std::string Format_Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format_Text(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

enum class Message_Stream { Error, Output };

struct Fatal_Error {
    std::string Text;  // printed exactly as it stands
    Message_Stream Stream = Message_Stream::Error;
    int Status = 1;
    bool Shut_Down = false;  // restore the screen and close the output file first
};

inline Fatal_Error Fatal(std::string text, Message_Stream stream = Message_Stream::Error) {
    return Fatal_Error{std::move(text), stream, 1, false};
}

// A failed allocation while the scene is read. The parser turns it into a parse error at the
// current token; anywhere else main prints the text on a line of its own.
struct Out_Of_Memory {
    const char* Message;
};

// A new T with its defaults, made in the current arena; Out_Of_Memory with the caller's message.
template <class T>
T* New_Record(const char* message) {
    T* record = Current_Arena().Make<T>();
    if (record == nullptr) throw Out_Of_Memory{message};
    return record;
}

// The same for a copy of an existing record.
template <class T>
T* Copy_Record(const T& source, const char* message) {
    T* record = Current_Arena().Make<T>(source);
    if (record == nullptr) throw Out_Of_Memory{message};
    return record;
}

// count default records in one array, made in the current arena.
template <class T>
T* New_Records(size_t count, const char* message) {
    T* records = Current_Arena().Make_Array<T>(count);
    if (records == nullptr) throw Out_Of_Memory{message};
    return records;
}
