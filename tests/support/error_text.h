#pragma once
// The texts of the errors that name a place in a scene file: "Error in file NAME line N" (or
// "Error in NAME line N"), then the source line with a caret under the trouble, then the message.
// Tests of the documented texts look at the place and the message; the source lines have tests
// of their own.

#include <string>

namespace test_support {

// The text without its source line and caret line; a text that has none is returned as it is.
inline std::string Without_Source_Line(const std::string& text) {
    if (text.rfind("Error in ", 0) != 0) return text;
    const size_t place_end = text.find('\n');
    if (place_end == std::string::npos) return text;
    const size_t line_end = text.find('\n', place_end + 1);
    if (line_end == std::string::npos) return text;
    const size_t caret_end = text.find('\n', line_end + 1);
    if (caret_end == std::string::npos) return text;
    const std::string caret = text.substr(line_end + 1, caret_end - line_end - 1);
    const size_t mark = caret.find_first_not_of(" \t");
    if (mark == std::string::npos || caret.substr(mark) != "^") return text;
    return text.substr(0, place_end + 1) + text.substr(caret_end + 1);
}

}  // namespace test_support
