// The converter on in-memory streams: properties that hold for any input, and failures of the
// streams themselves, which the real program cannot be made to meet through a pipe.

#include "convert/convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

#include "tests/convert/convert_in_memory.h"
#include "tests/support/run_program.h"

namespace {

using convert_test::Comments_Balanced;
using convert_test::Conversion;
using convert_test::Convert_In_Memory;
using convert_test::Count_Line_Feeds;

// Random scenes built from pieces that meet every rule, braces and input endings included. No
// piece holds '/' or '*', so every C comment delimiter on the output is the converter's own.
TEST(AnyInput, KeepsLinesAndClosesEveryComment) {
    const std::string pieces[] = {"OBJECT",
                                  "END_OBJECT",
                                  "Sphere",
                                  "CRed",
                                  "INCLUDE",
                                  "\"colors.dat\"",
                                  "LIGHT_SOURCE",
                                  "{",
                                  "{",
                                  "}",
                                  "#",
                                  " ",
                                  "\n",
                                  "\r\n",
                                  "1.5",
                                  "2e3",
                                  "-",
                                  "_",
                                  "x.y",
                                  std::string(45, 'Q'),
                                  std::string("\0", 1),
                                  "\xe9",
                                  "<",
                                  ">"};
    std::mt19937 generator(1991);  // fixed seed: the same inputs on every run
    for (int trial = 0; trial < 500; ++trial) {
        std::string input;
        for (unsigned count = generator() % 40; count > 0; --count) {
            input += pieces[generator() % std::size(pieces)];
        }
        SCOPED_TRACE(testing::PrintToString(input));
        Conversion result = Convert_In_Memory(input);
        EXPECT_EQ(Count_Line_Feeds(result.Out), Count_Line_Feeds(input) + 1);
        EXPECT_TRUE(Comments_Balanced(result.Out)) << result.Out;
        // A complete run says so last; a failed one never does.
        const std::string done = "Done Converting. End of File.\n";
        bool says_done =
            result.Err.size() >= done.size() &&
            result.Err.compare(result.Err.size() - done.size(), done.size(), done) == 0;
        EXPECT_EQ(says_done, result.Complete);
    }
}

// What Convert_Scene writes on `err` after its four banner lines.
std::string Messages(std::FILE* in, std::FILE* out, bool* complete) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* err = open_memstream(&text, &size);
    *complete = Convert_Scene(in, out, err);
    std::fclose(err);
    std::string messages(text, size);
    std::free(text);
    for (int line = 0; line < 4; ++line) messages.erase(0, messages.find('\n') + 1);
    return messages;
}

// Output lost to a full disk is a failure, not a finished conversion.
TEST(StreamFailures, WriteErrorFails) {
    std::FILE* out = std::fopen("/dev/full", "w");
    if (out == nullptr) GTEST_SKIP() << "no /dev/full here";
    std::string input = "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n";
    std::FILE* in = fmemopen(input.data(), input.size(), "rb");
    bool complete = true;
    EXPECT_EQ(Messages(in, out, &complete), "Error writing standard output\n");
    EXPECT_FALSE(complete);
    std::fclose(in);
    std::fclose(out);
}

// Input that cannot be read (here a directory) is a failure, not an empty scene.
TEST(StreamFailures, ReadErrorFails) {
    test_support::Temporary_Directory directory;
    std::FILE* in = std::fopen(directory.Path().c_str(), "rb");
    if (in == nullptr) GTEST_SKIP() << "directories cannot be opened as files here";
    std::FILE* out = std::fopen("/dev/null", "w");
    bool complete = true;
    EXPECT_EQ(Messages(in, out, &complete), "Error reading standard input\n");
    EXPECT_FALSE(complete);
    std::fclose(in);
    std::fclose(out);
}

}  // namespace
