// The table of output formats: each letter of option f, in either case, finds the family that
// writes that format, with its documented default name, and makes a handle of it that records
// the render's first line; other letters find nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imagefiles/output_formats.h"
#include "imagefiles/output_handle.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Read_File;
using test_support::Temporary_Directory;

struct Format_Case {
    char Letter;
    const char* Default_Name;
    std::vector<std::string> Suffixes;  // the files a picture of that name is written to
    std::string Head;                   // what the first of them starts with, from its layout
};

// A picture of 2 x 5 pixels whose render starts at line 3, one black line written. The dump
// starts with width and height; the Targa header has type 2 (true colour), the y origin 3, then
// width and height; a PNG file starts with its signature; the raw planes hold a byte a pixel.
const Format_Case FORMATS[] = {
    {'d', "data.dis", {""}, std::string("\x02\x00\x05\x00\x03\x00", 6)},
    {'p', "data.png", {""}, "\x89PNG\r\n\x1a\n"},
    {'r', "data", {".r8", ".g8", ".b8"}, std::string("\x00\x00", 2)},
    {'t',
     "data.tga",
     {""},
     std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x03\x00\x02\x00\x05\x00\x18\x20", 18)},
};

TEST(Output_Formats, Each_Letter_Makes_Its_Family) {
    for (const Format_Case& c : FORMATS) {
        for (char letter : {c.Letter, static_cast<char>(c.Letter - 'a' + 'A')}) {
            SCOPED_TRACE(letter);
            const Output_Format* format = Find_Output_Format(letter);
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format->Default_Name, c.Default_Name);
            std::unique_ptr<Output_Handle> handle(format->Create(3, 4));
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(handle->Methods, format->Methods);
            EXPECT_EQ(Output_Format_Of(handle.get()), format);
            EXPECT_STREQ(Default_Name(handle.get()), c.Default_Name);
            EXPECT_EQ(handle->Start_Line, 3);

            Temporary_Directory directory;
            const std::string name = directory.File("picture");
            int16_t width = 2, height = 5;
            ASSERT_EQ(Open_Output(handle.get(), name, width, height, 0, OPEN_WRITE), OPEN_DONE);
            const Colour black[3] = {};
            EXPECT_TRUE(Write_Line(handle.get(), black, 3));
            EXPECT_TRUE(Close_Output(handle.get()));
            const std::string first = Read_File(name + c.Suffixes[0]);
            EXPECT_EQ(first.substr(0, c.Head.size()), c.Head);
            for (const std::string& suffix : c.Suffixes)
                EXPECT_TRUE(test_support::File_Exists(name + suffix)) << suffix;
        }
    }
}

TEST(Output_Formats, Other_Letters_Find_Nothing) {
    for (char letter : {'\0', 'a', 'x', 'U', '1', ' ', '\xf4'}) {
        EXPECT_EQ(Find_Output_Format(letter), nullptr) << static_cast<int>(letter);
    }
}

}  // namespace
