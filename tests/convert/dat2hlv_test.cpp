// End-to-end tests of dat2hlv: the real program, an old scene on standard input, the exact new
// scene on standard output, the exact messages on the error stream and the exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using namespace std::string_literals;
using test_support::Program_Result;
using test_support::Read_File;
using test_support::Run_Program;

const std::string Banner = "Ostrel\\Halvo Ver .5 to Halvo Ver 1.0 Converter\n"s +
                           std::string(54, '-') + "\n" +
                           "Usage: dat2hlv < filename.dat > filename.hlv\n" +
                           "Light sources must be converted by hand. See dat2hlv.doc!\n";
const std::string Header = "// Halvo Raytracer\n";
const std::string Done = "Done Converting. End of File.\n";
const std::string End_In_Comment = "Unexpected end of file inside a comment\n";

Program_Result Convert(const std::string& input) {
    test_support::Program_Run run;
    run.Input = input;
    return Run_Program(DAT2HLV_BINARY, run);
}

struct Case {
    const char* Name;
    std::string Input;
    std::string Output;    // after the header line
    std::string Messages;  // after the banner
    int Status;
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class Conversion_Test : public testing::TestWithParam<Case> {};

TEST_P(Conversion_Test, WritesTheNewSceneAndMessages) {
    const Case& c = GetParam();
    Program_Result result = Convert(c.Input);
    EXPECT_EQ(result.Out, Header + c.Output);
    EXPECT_EQ(result.Err, Banner + c.Messages);
    EXPECT_EQ(result.Exit_Status, c.Status);
}

const Case Cases[] = {
    // Keywords: capitals are lowered, block keywords open a block and end_ words close it.
    {"EmptyInput", "", "", Done, 0},
    {"KeywordOpensBlock", "OBJECT\n", "object {\n", Done, 0},
    {"EndWordClosesBlock", "END_OBJECT\n", " }\n", Done, 0},
    {"ShapeInOneLine", "SPHERE <0 0 0> 1 END_SPHERE\n", "sphere { <0 0 0> 1  }\n", Done, 0},
    {"BlockKeywordsFirstThird",
     "BICUBIC_PATCH BOUNDED_BY BUMP_MAP CLIPPED_BY COLOR_MAP COLOUR_MAP COMPOSITE CUBIC\n",
     "bicubic_patch { bounded_by { bump_map { clipped_by { color_map { colour_map { composite { "
     "cubic {\n",
     Done, 0},
    {"BlockKeywordsSecondThird",
     "DIFFERENCE FOG HEIGHT_FIELD IMAGE_MAP INTERSECTION MATERIAL_MAP PLANE POINTS POLY\n",
     "difference { fog { height_field { image_map { intersection { material_map { plane { "
     "points { poly {\n",
     Done, 0},
    {"BlockKeywordsLastThird",
     "POLYGON QUADRIC QUARTIC SHAPE SMOOTH_TRIANGLE SPHERE TEXTURE TRIANGLE UNION\n",
     "polygon { quadric { quartic { shape { smooth_triangle { sphere { texture { triangle { "
     "union {\n",
     Done, 0},
    {"OtherKeywordsOnlyLowered", "TRANSLATE <1 2 3> LOOK_AT COLOR\n",
     "translate <1 2 3> look_at color\n", Done, 0},
    {"RenamedBlockKeywords", "VIEW_POINT CHECKER_TEXTURE IMAGEMAP BUMPMAP\n",
     "camera { tiles { image_map { bump_map {\n", Done, 0},
    {"RenamedKeywords", "PHONGSIZE 40 BUMPSIZE 0.5\n", "phong_size 40 bump_size 0.5\n", Done, 0},
    {"EndWordsInAnyCase", "End_Cap end_x END_ ENDING END Endx_\n", " }  }  } ending end Endx_\n",
     Done, 0},

    // Words with a lower-case letter keep their spelling and are renamed only when they match
    // exactly; a block keyword still gains its brace, which keeps it from being renamed.
    {"MixedCaseRenames", "CRed CGreen CBlue CRED\n", "Red Green Blue cred\n", Done, 0},
    {"LibraryShapeRenames", "QSphere X_Disk Y_Disk Z_Disk Cone_X Cone_Y Cone_Z\n",
     "Ellipsoid Disk_X Disk_Y Disk_Z QCone_X QCone_Y QCone_Z\n", Done, 0},
    {"RenamesCompareExactly", "QSPHERE x_disk cone_x PhongSize\n",
     "qsphere x_disk cone_x PhongSize\n", Done, 0},
    {"MixedCaseBlockKeywords", "Object Sphere View_Point\n", "Object { Sphere { View_Point {\n",
     Done, 0},

    // Directives and include files.
    {"IncludeGainsHash", "INCLUDE \"colors.dat\"\n", "#include \"colors.inc\"\n", Done, 0},
    {"HashIncludeKeepsOneHash", "#include \"SHAPES.DAT\"\n", "#include \"shapes.inc\"\n", Done, 0},
    {"IncludeRenamesIgnoreCase", "INCLUDE \"ShapesQ.Dat\" INCLUDE \"textures.dat\"\n",
     "#include \"shapesq.inc\" #include \"textures.inc\"\n", Done, 0},
    {"OtherIncludeFileKept", "INCLUDE \"my.dat\"\n", "#include \"my.dat\"\n", Done, 0},
    {"MixedCaseIncludeHasNoHash", "Include \"colors.dat\"\n", "Include \"colors.inc\"\n", Done, 0},
    {"DeclareGainsHash", "DECLARE Ball = SPHERE <0 0 0> 1 END_SPHERE\n",
     "#declare Ball = sphere { <0 0 0> 1  }\n", Done, 0},
    {"HashDroppedOutsideComments", "# a##b #\n", " ab \n", Done, 0},

    // Brace comments become C comments that nest the same way; their text is copied as it is.
    {"NestedComment", "{ a { b } c }\n", "/* a /* b */ c */\n", Done, 0},
    {"CommentTextUnchanged", "{ OBJECT #include END_X 1.5 LIGHT_SOURCE }\n",
     "/* OBJECT #include END_X 1.5 LIGHT_SOURCE */\n", Done, 0},
    {"CommentOverLines", "{ one\ntwo }\nOBJECT\n", "/* one\ntwo */\nobject {\n", Done, 0},
    {"WordEndsAtBrace", "OBJECT{x}END_OBJECT\n", "object {/*x*/ }\n", Done, 0},
    {"StrayClosingBraceCopied", "END_OBJECT }\n", " } }\n", Done, 0},

    // Numbers: a digit never starts a word, so only an exponent letter is a word of its own.
    {"NumbersUnchanged", "1.5 -3 2e3 1e+5 1.5e-3 <0.25,1,2>\n",
     "1.5 -3 2e3 1e+5 1.5e-3 <0.25,1,2>\n", Done, 0},
    {"CapitalExponentLowered", "2E3\n", "2e3\n", Done, 0},
    {"WordsWithDigitsAndDots", "TEXTURE_2 my.file X1 _\n", "texture_2 my.file x1 _\n", Done, 0},

    // Light sources are counted, not converted.
    {"LightSourcesCounted", "LIGHT_SOURCE\nlight_source\nLight_Source\n",
     "light_source\nlight_source\nLight_Source\n",
     "1 Light Sources\n2 Light Sources\n3 Light Sources\n" + Done, 0},

    // Any other byte is copied as it is.
    {"BytesAboveAsciiAndControls", "caf\xe9 \x01\x1a\x7f\xff\n", "caf\xe9 \x01\x1a\x7f\xff\n", Done,
     0},
    {"NulBytes", "A\0B \0\n"s, "a\0b \0\n"s, Done, 0},
    {"CarriageReturns", "OBJECT\r\nEND_OBJECT\r\n", "object {\r\n }\r\n", Done, 0},

    // The end of the input ends a word like any other character that cannot belong to it: the
    // last word is converted and written, and the conversion is complete.
    {"EndInsideKeyword", "OBJECT", "object {", Done, 0},
    {"EndInsideExponent", "SCALE 2e3", "scale 2e3", Done, 0},
    {"EndAfterLastEnd", "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT",
     "object { sphere { <0 0 0> 1  }  }", Done, 0},
    {"EndInsideInclude", "INCLUDE \"COLORS.DAT\" DECLARE", "#include \"colors.inc\" #declare", Done,
     0},
    {"EndAfterNumber", "1.5", "1.5", Done, 0},
    {"EndAfterWord", "OBJECT ", "object { ", Done, 0},

    // The input ends inside a brace comment: what was read is kept, every open comment is
    // closed, and the run fails.
    {"EndInsideComment", "OBJECT { note", "object { /* note*/", End_In_Comment, 1},
    {"EndInsideNestedComments", "{ a { b", "/* a /* b*/*/", End_In_Comment, 1},
    {"EndAfterInnerComment", "{ a { b } c\n", "/* a /* b */ c\n*/", End_In_Comment, 1},
    {"EndRightAfterBrace", "{ a } {", "/* a */ /**/", End_In_Comment, 1},
};

INSTANTIATE_TEST_SUITE_P(Dat2hlv, Conversion_Test, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.Name; });

// Words longer than the 40-character buffer are cut and reported, however long they are.
TEST(LongWords, AreCutAtFortyCharacters) {
    const std::string a40(40, 'A'), lower40(40, 'a');
    const std::string too_long = "String too long  ";
    const Case cases[] = {
        {"Exactly40", a40 + "\n", lower40 + "\n", Done, 0},
        {"Exactly41", a40 + "A\n", lower40 + "\n", too_long + a40 + Done, 0},
        {"TenThousand", std::string(10000, 'A') + " x\n", lower40 + " x\n", too_long + a40 + Done,
         0},
        {"CutWordKeepsEnd", "END_" + std::string(9996, 'X') + "\n", " }\n",
         too_long + "END_" + std::string(36, 'X') + Done, 0},
        {"TwoLongWords", std::string(50, 'b') + "\n" + std::string(60, 'C') + "\n",
         std::string(40, 'b') + "\n" + std::string(40, 'c') + "\n",
         too_long + std::string(40, 'b') + too_long + std::string(40, 'C') + Done, 0},
        {"LongWordAtEnd", std::string(10000, 'A'), lower40, too_long + a40 + Done, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Program_Result result = Convert(c.Input);
        EXPECT_EQ(result.Out, Header + c.Output);
        EXPECT_EQ(result.Err, Banner + c.Messages);
        EXPECT_EQ(result.Exit_Status, c.Status);
    }
}

// Comment nesting and the light-source count go beyond what 16 bits could hold without wrapping
// round: 70000 nested comments all close as comments, the 32768th light source counts as such.
TEST(LargeCounts, DoNotWrapRound) {
    const int depth = 70000;
    std::string input, output;
    for (int i = 0; i < depth; ++i) input += '{', output += "/*";
    input += 'x', output += 'x';
    for (int i = 0; i < depth; ++i) input += '}', output += "*/";
    Program_Result nested = Convert(input + "\n");
    EXPECT_EQ(nested.Out, Header + output + "\n");
    EXPECT_EQ(nested.Err, Banner + Done);

    std::string lights;
    for (int i = 0; i < 32768; ++i) lights += "LIGHT_SOURCE\n";
    Program_Result counted = Convert(lights);
    const std::string last = "32767 Light Sources\n32768 Light Sources\n" + Done;
    ASSERT_GE(counted.Err.size(), last.size());
    EXPECT_EQ(counted.Err.substr(counted.Err.size() - last.size()), last);
    EXPECT_EQ(counted.Exit_Status, 0);
}

// Numbers as they are written in a scene, in their order: runs of digits, '.', letters and '-'
// that start with a digit not preceded by a word character, read as decimal values.
std::vector<double> Numbers_Of(const std::string& text) {
    auto word_character = [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.';
    };
    std::vector<double> numbers;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) &&
            (i == 0 || !word_character(text[i - 1]))) {
            std::size_t end = i;
            while (end < text.size() && (word_character(text[end]) || text[end] == '-')) ++end;
            numbers.push_back(std::strtod(text.substr(i, end - i).c_str(), nullptr));
            i = end;
        }
    }
    return numbers;
}

// A whole scene in the old language, converted by hand into the new one.
TEST(ExampleScene, ConvertsAsWorkedOutByHand) {
    const std::string fixtures = HALVO_SOURCE_DIR "/tests/convert/fixtures/";
    const std::string scene = Read_File(fixtures + "ball.dat");
    const std::string expected = Read_File(fixtures + "ball.hlv");
    Program_Result result = Convert(scene);

    EXPECT_EQ(result.Out, expected);
    EXPECT_EQ(result.Err, Banner + "1 Light Sources\n" + Done);
    EXPECT_EQ(result.Exit_Status, 0);

    // Line by line: one output line per input line, after the header.
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(result.Out), lines(scene) + 1);
    EXPECT_EQ(result.Out.compare(0, Header.size(), Header), 0);

    // Every number survives with its value, in its order.
    EXPECT_EQ(Numbers_Of(result.Out), Numbers_Of(scene));
    EXPECT_EQ(Numbers_Of(scene).size(), 51u);

    // Every top-level brace comment is found again as a C comment, its text unchanged.
    std::size_t open = 0;
    while ((open = scene.find('{', open)) != std::string::npos) {
        int depth = 0;
        std::size_t close = open;
        for (; close < scene.size(); ++close) {
            depth += scene[close] == '{';
            depth -= scene[close] == '}';
            if (depth == 0) break;
        }
        std::string comment = scene.substr(open, close + 1 - open), converted;
        for (char ch : comment)
            converted += ch == '{' ? "/*" : ch == '}' ? "*/" : std::string(1, ch);
        EXPECT_NE(result.Out.find(converted), std::string::npos) << converted;
        open = close + 1;
    }
}

}  // namespace

namespace {

// --help and --version answer on standard output with status 0 and read nothing; any other
// argument is ignored and the input is converted as ever.
TEST(Dat2hlv_Arguments, HelpAndVersionAnswerAndOthersAreIgnored) {
    const struct {
        std::vector<std::string> Arguments;
        std::string Out;
        std::string Err;
    } cases[] = {
        {{"--version"}, std::string("dat2hlv ") + PROJECT_VERSION + "\n", ""},
        {{"x", "--version", "--help"}, std::string("dat2hlv ") + PROJECT_VERSION + "\n", ""},
        {{"--help"},
         "Usage: dat2hlv < scene.dat > scene.hlv\n"
         "Rewrites a halvo scene read on standard input in the block language of version 1.0 "
         "on\nstandard output; the banner and the messages go to the error stream. Light "
         "sources are\ncounted, to be converted by hand.\n",
         ""},
        {{"-v", "scene.dat"}, Header + "sphere {  }\n", Banner + Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments[0]);
        test_support::Program_Run run;
        run.Arguments = c.Arguments;
        run.Input = "SPHERE END_SPHERE\n";
        const Program_Result result = Run_Program(DAT2HLV_BINARY, run);
        EXPECT_EQ(result.Exit_Status, 0);
        EXPECT_EQ(result.Out, c.Out);
        EXPECT_EQ(result.Err, c.Err);
    }
}

}  // namespace
