#pragma once
// The two lines an error message shows between its place and its text: the source line, and a
// caret under the column where the trouble is.

#include <cstddef>
#include <string>

constexpr size_t EXCERPT_WIDTH = 100;  // characters of a long line shown around the column

// The line (without its line end) and a caret line with "^" under byte column of it, each ended
// by a line feed; empty when the line holds nothing to show. The caret line keeps the line's
// tabs, so the caret stands under its column in a terminal, and skips the continuation bytes of
// UTF-8 characters, which take no column of their own. Control characters are shown as "?". A
// line longer than EXCERPT_WIDTH is cut to a window around the column, marked "..." at each cut
// end. A column past the end of the line puts the caret just after it:
//   Source_Excerpt("  SPHERE <0 0 0> 1 END_PLAN", 19) is
//   "  SPHERE <0 0 0> 1 END_PLAN\n                   ^\n".
std::string Source_Excerpt(const std::string& line, size_t column);
