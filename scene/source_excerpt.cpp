#include "scene/source_excerpt.h"

namespace {

// Characters of a long line shown before the column when the line is cut.
constexpr size_t EXCERPT_BEFORE = 60;

bool Is_Continuation_Byte(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

bool Is_Control(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

}  // namespace

std::string Source_Excerpt(const std::string& line, size_t column) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    if (text.find_first_not_of(" \t\v\f") == std::string::npos) return "";
    if (column > text.size()) column = text.size();

    // A window of the line around the column, when the whole line is too long to show.
    size_t first = 0, last = text.size();
    if (text.size() > EXCERPT_WIDTH) {
        first = column > EXCERPT_BEFORE ? column - EXCERPT_BEFORE : 0;
        if (first + EXCERPT_WIDTH > text.size()) first = text.size() - EXCERPT_WIDTH;
        // Never in the middle of a UTF-8 character.
        while (first > 0 && Is_Continuation_Byte(static_cast<unsigned char>(text[first]))) --first;
        last = first + EXCERPT_WIDTH;
        while (last < text.size() && Is_Continuation_Byte(static_cast<unsigned char>(text[last])))
            ++last;
    }
    std::string shown = first > 0 ? "..." : "";
    std::string caret = first > 0 ? "   " : "";
    for (size_t i = first; i < last; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += Is_Control(c) ? '?' : static_cast<char>(c);
        if (i < column && !Is_Continuation_Byte(c)) caret += c == '\t' ? '\t' : ' ';
    }
    if (last < text.size()) shown += "...";
    return shown + "\n" + caret + "^\n";
}
