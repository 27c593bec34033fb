// The math-error layer: default results always stand, and debug mode names the failing function.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/math_error.h"
#include "base/text_writer.h"
#include "textures/noise.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// Both calls for a kind go to the same writer, first with the debug flag set and then without. The
// output must equal one copy of the text, so a handler that ignored the flag would leave the line
// twice and fail.
TEST(Math_Error_Handler, Text_Of_Every_Kind_Only_In_Debug_Mode) {
    struct Case {
        Math_Error_Kind Kind;
        const char* Text;
    };
    // Texts are compared whole, so the three spaces after SING and the closing newline count.
    const Case cases[] = {
        {Math_Error_Kind::Domain, "DOMAIN error in 'f'\n"},
        {Math_Error_Kind::Singularity, "SING   error in 'f'\n"},
        {Math_Error_Kind::Overflow, "OVERFLOW error in 'f'\n"},
        {Math_Error_Kind::Underflow, "UNDERFLOW error in 'f'\n"},
        {Math_Error_Kind::Total_Loss, "TLOSS error in 'f'\n"},
        {Math_Error_Kind::Partial_Loss, "PLOSS error in 'f'\n"},
        {Math_Error_Kind::Range, "ERANGE error in 'f'\n"},
        {Math_Error_Kind::Unknown, "Unknown math error in 'f'\n"},
    };
    for (const auto& c : cases) {
        Text_Writer messages;
        // GoogleTest allows one capture of stdout at a time, so each pass has to end its own with
        // GetCapturedStdout before the next pass starts another.
        testing::internal::CaptureStdout();
        Math_Error_Handler(c.Kind, "f", true, messages);
        Math_Error_Handler(c.Kind, "f", false, messages);
        // The line is held for the renderer to hand on, never printed straight away.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(messages.Output_Text(), c.Text);
        EXPECT_EQ(messages.Error_Text(), "");
    }
}

// Volatile arguments keep the compiler from working the calls out itself.
volatile double minus_one = -1, zero = 0, big = 1000, two = 2, nine = 9;

TEST(Checked_Functions, Classify_In_Debug_Mode_And_Keep_The_Default_Result) {
    Frame frame;
    Render_Context context(frame, Noise_Setup(), Render_Settings{9, true});
    struct Case {
        // Held as a callable so that building the table computes nothing; the function runs inside
        // the loop, once the capture is on and the message length is noted.
        std::function<double()> Call;
        const char* Text;
        double Result;  // NaN: any NaN
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {[&] { return Checked_Sqrt(minus_one, context); }, "DOMAIN error in 'sqrt'\n", nan},
        {[&] { return Checked_Pow(zero, minus_one, context); }, "SING   error in 'pow'\n", inf},
        {[&] { return Checked_Pow(minus_one, 0.5, context); }, "DOMAIN error in 'pow'\n", nan},
        {[&] { return Checked_Exp(big, context); }, "OVERFLOW error in 'exp'\n", inf},
        {[&] { return Checked_Exp(-big, context); }, "UNDERFLOW error in 'exp'\n", 0},
        {[&] { return Checked_Log(zero, context); }, "SING   error in 'log'\n", -inf},
        {[&] { return Checked_Acos(two, context); }, "DOMAIN error in 'acos'\n", nan},
        {[&] { return Checked_Asin(two, context); }, "DOMAIN error in 'asin'\n", nan},
        {[&] { return Checked_Fmod(two, zero, context); }, "DOMAIN error in 'fmod'\n", nan},
        {[&] { return Checked_Sqrt(nine, context); }, "", 3},
        {[&] { return Checked_Pow(two, 10, context); }, "", 1024},
    };
    for (const auto& c : cases) {
        // The cases share one context and its messages pile up, so only the text past this length
        // belongs to this call. The first case leaves 23 characters, and the second is compared
        // from offset 23. A call that adds nothing gives an empty substring.
        const size_t before = context.Messages.Output_Text().size();
        testing::internal::CaptureStdout();
        double result = c.Call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(context.Messages.Output_Text().substr(before), c.Text);
        // NaN is unequal even to itself, so EXPECT_EQ would reject a correct result.
        if (std::isnan(c.Result)) {
            EXPECT_TRUE(std::isnan(result)) << c.Text;
        } else {
            // Exact equality also checks the sign of an infinity: the log of zero must give minus
            // infinity.
            EXPECT_EQ(result, c.Result) << c.Text;
        }
    }
}

TEST(Checked_Functions, Silent_Without_Debug) {
    Frame frame;
    Render_Context context(frame, Noise_Setup(), Render_Settings{9, false});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(std::isnan(Checked_Sqrt(minus_one, context)));
    EXPECT_EQ(Checked_Exp(big, context), std::numeric_limits<double>::infinity());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Checked after both calls, so a text left by either the domain error or the overflow fails
    // here.
    EXPECT_TRUE(context.Messages.Empty());
}

}  // namespace
