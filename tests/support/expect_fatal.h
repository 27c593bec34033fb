#pragma once
// Checks of the errors that end a run. The reporters throw a Fatal_Error that main prints and
// turns into the exit status; a test runs the code that should end the run and looks at what it
// threw: the exact text, the stream it goes to, the status and whether the outputs are shut down
// first.
//
//     Expect_Fatal([&] { Scale(sphere, {1, 2, 1}); },
//                  "Error - you cannot scale a sphere unevenly\n");
//     Expect_Fatal([&] { Enter_Refracting(ray, &glass); }, "Too many nested refracting objects\n",
//                  SHUTS_DOWN);

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "base/fatal_error.h"

namespace test_support {

// How a run ends besides its text.
struct Fatal_Ending {
    Message_Stream Stream = Message_Stream::Error;
    int Status = 1;
    // The screen restored and the output file closed before the text; nothing means either.
    std::optional<bool> Shut_Down = false;
};

// The plain ending: the error stream, status 1, nothing shut down.
inline constexpr Fatal_Ending PLAIN{};
// The ending of errors met while the picture is being made: the outputs are shut down first.
inline constexpr Fatal_Ending SHUTS_DOWN{Message_Stream::Error, 1, true};

inline const char* Stream_Name(Message_Stream stream) {
    return stream == Message_Stream::Error ? "the error stream" : "standard output";
}

// The Fatal_Error the action ends with, or nothing when it returns. Other exceptions go on.
template <class Action>
std::optional<Fatal_Error> Fatal_Of(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const Fatal_Error& error) {
        return error;
    }
    return std::nullopt;
}

// Expects the action to end the run with exactly this text and ending. A failure names the line
// of the caller.
template <class Action>
void Expect_Fatal(Action&& action, const std::string& text, const Fatal_Ending& ending = PLAIN,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const ::testing::ScopedTrace trace(file, line, "the run was to end here");
    const std::optional<Fatal_Error> error = Fatal_Of(std::forward<Action>(action));
    if (!error) {
        ADD_FAILURE() << "the run went on; it was to end with \"" << text << "\"";
        return;
    }
    EXPECT_EQ(error->Text, text);
    EXPECT_STREQ(Stream_Name(error->Stream), Stream_Name(ending.Stream));
    EXPECT_EQ(error->Status, ending.Status);
    if (ending.Shut_Down) {
        EXPECT_EQ(error->Shut_Down, *ending.Shut_Down);
    }
}

}  // namespace test_support
