#pragma once
// Text a renderer prints while it traces (debug lines, warnings), held back and handed to the
// console in one piece once the line being traced is finished. Renderers on several threads then
// never mix their texts, and a line's text leaves in the order the line was traced.

#include <string>

class Text_Writer {
  public:
    // printf-style text for standard output.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // printf-style text for the error stream.
    void Print_Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is held to standard output and the error stream and forgets it.
    void Flush();
    // Moves what is held to the end of another writer's text.
    void Append_To(Text_Writer& other);
    // Adds text as it stands.
    void Write(const char* text, size_t length) { output_.append(text, length); }
    void Write_Error(const char* text, size_t length) { error_.append(text, length); }
    // Forgets what is held.
    void Clear() {
        output_.clear();
        error_.clear();
    }

    const std::string& Output_Text() const { return output_; }
    const std::string& Error_Text() const { return error_; }
    bool Empty() const { return output_.empty() && error_.empty(); }

  private:
    std::string output_;
    std::string error_;
};
