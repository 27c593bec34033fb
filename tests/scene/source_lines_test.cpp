// The source line and caret between the place a message names and the message: the excerpt of a
// line on its own (tabs, line ends, long lines, UTF-8), then whole messages of scenes read from
// disk, from memory and from include files, and one run of the real program.

#include "scene/source_excerpt.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"
#include "trace/scene_model.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

struct Excerpt_Case {
    const char* Name;
    std::string Line;
    size_t Column;
    std::string Excerpt;
};

void PrintTo(const Excerpt_Case& c, std::ostream* os) {
    *os << c.Name;
}

// 150 characters: "0123456789" fifteen times.
const std::string LONG_LINE = [] {
    std::string line;
    for (int i = 0; i < 15; ++i) line += "0123456789";
    return line;
}();

const Excerpt_Case Excerpt_Cases[] = {
    {"word", "  PLANE <0 1 0> 0 END_PLAN", 18, "  PLANE <0 1 0> 0 END_PLAN\n                  ^\n"},
    {"first column", "SPHERE", 0, "SPHERE\n^\n"},
    {"just after the end", "COLOUR RED 1", 12, "COLOUR RED 1\n            ^\n"},
    {"beyond the end", "ab", 7, "ab\n  ^\n"},
    // Tabs stay tabs in the caret line, so the caret lines up whatever the tab stops.
    {"tabs", "\tA\tB", 3, "\tA\tB\n\t \t^\n"},
    {"carriage return", "X Y\r", 2, "X Y\n  ^\n"},
    {"control character",
     std::string("A\x01"
                 "B"),
     2, "A?B\n  ^\n"},
    // e-acute is two bytes and one column.
    {"utf-8", "\xc3\xa9 X", 3, "\xc3\xa9 X\n  ^\n"},
    {"empty", "", 0, ""},
    {"blanks only", " \t ", 1, ""},
    // Longer than 100 characters: 100 of them around the column, 60 before it where there are.
    {"long, column near the start", LONG_LINE, 5, LONG_LINE.substr(0, 100) + "...\n     ^\n"},
    {"long, column inside", LONG_LINE, 100,
     "..." + LONG_LINE.substr(40, 100) + "...\n" + std::string(3 + 60, ' ') + "^\n"},
    {"long, column at the end", LONG_LINE, 150,
     "..." + LONG_LINE.substr(50, 100) + "\n" + std::string(3 + 100, ' ') + "^\n"},
};

class Excerpt : public testing::TestWithParam<Excerpt_Case> {};

TEST_P(Excerpt, ShowsTheLineAndACaretUnderTheColumn) {
    const Excerpt_Case& c = GetParam();
    EXPECT_EQ(Source_Excerpt(c.Line, c.Column), c.Excerpt);
}

INSTANTIATE_TEST_SUITE_P(Lines, Excerpt, testing::ValuesIn(Excerpt_Cases));

// ---- whole messages --------------------------------------------------------------------------

struct Message_Case {
    const char* Name;
    std::string Scene;    // written as s.dat, beside inc.dat
    std::string Message;  // the whole text the run ends with
};

void PrintTo(const Message_Case& c, std::ostream* os) {
    *os << c.Name;
}

const char* const INCLUDED =
    "DECLARE Radius = 2\n  OBJECT SPHERE <0 0 0> Radius END_SPHERE LIGHT\n";

const Message_Case Message_Cases[] = {
    {"misspelt end keyword", "OBJECT\n  PLANE <0 1 0> 0 END_PLAN\nEND_OBJECT\n",
     "Error in file s.dat line 1\n  PLANE <0 1 0> 0 END_PLAN\n                  ^\n"
     "END_PLANE expected but IDENTIFIER found instead\n"},
    // The End of File keeps the place of the last token: the caret stands after it.
    {"missing END_OBJECT", "OBJECT\n  SPHERE <0 0 0> 1 END_SPHERE\n  COLOUR RED 1\n\n\n",
     "Error in file s.dat line 2\n  COLOUR RED 1\n              ^\n"
     "END_OBJECT expected but End of File found instead\n"},
    {"declared shape used as an object",
     "DECLARE Ball = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT Ball END_OBJECT\n",
     "Error in file s.dat line 1\nOBJECT Ball END_OBJECT\n       ^\n"
     "Identifier Ball is the wrong type\n"},
    {"undeclared, after a tab", "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n\tCOLOUR Gold\nEND_OBJECT\n",
     "Error in file s.dat line 1\n\tCOLOUR Gold\n\t       ^\nUndeclared identifier Gold\n"},
    {"line ends of CR LF", "OBJECT\r\n  SPHERE <0 0 0> 1 END_SPHER\r\nEND_OBJECT\r\n",
     "Error in file s.dat line 1\n  SPHERE <0 0 0> 1 END_SPHER\n                   ^\n"
     "END_SPHERE expected but IDENTIFIER found instead\n"},
    {"line ends of CR alone", "OBJECT // the ball\r  SPHERE <0 0 0> 1 END_SPHER\rEND_OBJECT\r",
     "Error in file s.dat line 1\n  SPHERE <0 0 0> 1 END_SPHER\n                   ^\n"
     "END_SPHERE expected but IDENTIFIER found instead\n"},
    // An error inside an include file shows that file's line.
    {"inside an include file", "\nINCLUDE \"inc.dat\"\n",
     "Error in file inc.dat line 1\n  OBJECT SPHERE <0 0 0> Radius END_SPHERE LIGHT\n" +
         std::string(42, ' ') +
         "^\n"
         "END_OBJECT expected but IDENTIFIER found instead\n"},
    // A parse error that is not about the kind of the token: the token is still shown.
    {"message of its own", "FOG 5 END_FOG\nOBJECT BICUBIC_PATCH 1 0 4\n",
     "Error in file s.dat line 1\nOBJECT BICUBIC_PATCH 1 0 4\n                       ^\n"
     "Bicubic patch step count 0 is out of range (1 to 32767)\n"},
    // Lexical errors show the place being read: the 40th character of a word, the end of the
    // file after a last word.
    {"word too long", "OBJECT\n  " + std::string(39, 'w') + "x\n",
     "Error in s.dat line 1\n  " + std::string(39, 'w') + "x\n" + std::string(41, ' ') +
         "^\nString too long\n\n"},
    {"file ends in a word", "OBJECT\nSPHERE",
     "Error in s.dat line 1\nSPHERE\n      ^\n"
     "Unexpected end of file\n\n"},
    // Past the last line end there is nothing to show.
    {"comment left open", "OBJECT { never closed\n",
     "Error in s.dat line 1\nNo '}' closing comment found\n\n"},
};

class Message : public testing::TestWithParam<Message_Case> {
  protected:
    Temporary_Directory directory;
};

// The scene read from a file, and the same text read from memory, end with the same message.
TEST_P(Message, ShowsTheSourceLineBetweenThePlaceAndTheMessage) {
    const Message_Case& c = GetParam();
    Write_File(directory.File("s.dat"), c.Scene);
    Write_File(directory.File("inc.dat"), INCLUDED);
    Scene_Settings settings;
    settings.Library_Paths = {directory.Path()};
    for (const bool from_memory : {false, true}) {
        SCOPED_TRACE(from_memory ? "from memory" : "from the file");
        Tokenizer tokenizer(settings);
        Frame frame;
        testing::internal::CaptureStdout();  // the line end of a scene read to its end
        const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] {
            if (from_memory) {
                tokenizer.Open_Scene_Text("s.dat", c.Scene);
            } else {
                tokenizer.Open_Scene("s.dat");  // found along the library path
            }
            Parse_Scene(tokenizer, frame, settings);
        });
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(error) << "the scene was read to its end";
        EXPECT_EQ(error->Text, c.Message);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Message, testing::ValuesIn(Message_Cases));

// A scene file that is no longer there when the message is made: the message without the line.
TEST(Message_Of_A_Vanished_File, LeavesTheSourceLineOut) {
    Temporary_Directory directory;
    Write_File(directory.File("gone.dat"), "OBJECT PLANE <0 1 0> 0 END_PLAN\n");
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    tokenizer.Open_Scene(directory.File("gone.dat"));
    for (int i = 0; i < 9; ++i) tokenizer.Get_Token();
    ASSERT_STREQ(tokenizer.Current().Text, "END_PLAN");
    std::remove(directory.File("gone.dat").c_str());
    test_support::Expect_Fatal([&] { tokenizer.Undeclared_Error(); },
                               "Error in file " + directory.File("gone.dat") +
                                   " line 0\nUndeclared identifier END_PLAN\n");
}

// What a user sees: "Parsing...", the place, the line, the caret, the message, status 1.
TEST(Message_Program, ShowsTheSourceLineOnTheErrorStream) {
    Temporary_Directory directory;
    Write_File(directory.File("s.dat"), "OBJECT\n  PLANE <0 1 0> 0 END_PLAN\nEND_OBJECT\n");
    Program_Run run;
    run.Arguments = {"-is.dat", "+w4", "+h4"};
    run.Directory = directory.Path();
    run.Unset = {"HALVOOPT"};
    const Program_Result result = Run_Program(HALVO_BINARY, run);
    EXPECT_EQ(result.Exit_Status, 1);
    const std::string ending =
        "Parsing...Error in file s.dat line 1\n  PLANE <0 1 0> 0 END_PLAN\n                  ^\n"
        "END_PLANE expected but IDENTIFIER found instead\n";
    ASSERT_GE(result.Err.size(), ending.size()) << result.Err;
    EXPECT_EQ(result.Err.substr(result.Err.size() - ending.size()), ending);
}

}  // namespace
