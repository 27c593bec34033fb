// The scanner of scene files: tokens, comments, numbers, words and the case modes, include files,
// the symbol table, the progress dots and every message, read from scenes held in memory or
// written to a temporary directory.

#include "scene/tokenizer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "scene/keywords.h"
#include "scene/scene_settings.h"
#include "tests/support/error_text.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Expect_Fatal;
using test_support::Temporary_Directory;
using test_support::Write_File;

// One token as a short word: the kind's name for keywords and punctuation,
// IDENTIFIER(text,number), FLOAT(text=value) and STRING(text) for the others.
std::string Describe(const Token& token) {
    char value[40];
    switch (token.Token_Id) {
        case IDENTIFIER_TOKEN:
            return std::string("IDENTIFIER(") + token.Text + "," +
                   std::to_string(token.Symbol_Number) + ")";
        case FLOAT_TOKEN:
            std::snprintf(value, sizeof value, "%g", token.Value);
            return std::string("FLOAT(") + token.Text + "=" + value + ")";
        case STRING_TOKEN:
            return std::string("STRING(") + token.Text + ")";
        default:
            return Token_Name(token.Token_Id);
    }
}

// What reading a scene to its end gives.
struct Reading {
    std::string Tokens;       // described tokens separated by blanks
    std::string Error;        // the text of the error that ended the run; empty if the scene ended
    std::string Err;          // the error stream
    std::string Out;          // standard output
    int16_t Mode_After = -1;  // the tokenizer's case mode once the reading ended
};

// Reads every token of the scene, which stands in memory as "scene.dat".
Reading Read_Scene(const std::string& text, const Scene_Settings& settings) {
    Reading reading;
    Tokenizer tokenizer(settings);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] {
        tokenizer.Open_Scene_Text("scene.dat", text);
        for (;;) {
            tokenizer.Get_Token();
            if (tokenizer.Current().End_Reached) break;
            if (!reading.Tokens.empty()) reading.Tokens += " ";
            reading.Tokens += Describe(tokenizer.Current());
        }
    });
    if (error) {
        EXPECT_EQ(error->Status, 1);
        EXPECT_EQ(error->Stream, Message_Stream::Error);
        EXPECT_FALSE(error->Shut_Down);
        // The place and the message: the source line between them has tests of its own.
        reading.Error = test_support::Without_Source_Line(error->Text);
    }
    reading.Out = testing::internal::GetCapturedStdout();
    reading.Err = testing::internal::GetCapturedStderr();
    reading.Mode_After = tokenizer.Case_Sensitivity();
    return reading;
}

Reading Read_Scene(const std::string& text, int16_t mode = CASE_SENSITIVE_OPT) {
    Scene_Settings settings;
    settings.Case_Sensitivity = mode;
    return Read_Scene(text, settings);
}

std::string Illegal(int line, const char* code) {
    return "Error in scene.dat line " + std::to_string(line) +
           "\nIllegal character in input file, value is " + code + "\n";
}

std::string Lexical(const std::string& file, int line, const std::string& message) {
    return "Error in " + file + " line " + std::to_string(line) + "\n" + message + "\n\n";
}

struct Scene_Case {
    const char* Name;
    std::string Input;
    std::string Tokens;
    std::string Error;  // empty: the scene ends normally
    std::string Err = "";
};

// clang-format off
const Scene_Case Scene_Cases[] = {
    // How a scene may end.
    {"final keyword", "SPHERE", "", Lexical("scene.dat", 0, "Unexpected end of file")},
    {"final identifier", "+\nball", "+", Lexical("scene.dat", 1, "Unexpected end of file")},
    {"final number", "1 2", "FLOAT(1=1)", Lexical("scene.dat", 0, "Unexpected end of file")},
    {"final punctuation", "SPHERE <", "SPHERE <", ""},
    {"final string", "\"end\"", "STRING(end)", ""},
    {"final slash", "/", "/", ""},
    {"final line comment", "+ // no line feed after this", "+", ""},
    {"empty scene", "", "", ""},
    // Numbers: no sign, no leading point, an exponent of digits and minus signs.
    {"numbers", "1.5e-3 1.5e+3 1e5-3 1e 7. 12.25E2 007\n",
     "FLOAT(1.5e-3=0.0015) FLOAT(1.5e=1.5) + FLOAT(3=3) FLOAT(1e5-3=100000) FLOAT(1e=1) "
     "FLOAT(7.=7) FLOAT(12.25E2=1225) FLOAT(007=7)", ""},
    {"leading point", ".5 ", "FLOAT(5=5)", "", Illegal(0, "2e")},
    {"two points", "1.2.3 ", "FLOAT(1.2=1.2) FLOAT(3=3)", "", Illegal(0, "2e")},
    {"a letter after the exponent starts a word", "1e5e2 ", "FLOAT(1e5=100000) IDENTIFIER(e2,1)",
     ""},
    {"a sign is a token of its own", "-1 +2\n", "- FLOAT(1=1) + FLOAT(2=2)", ""},
    // Comments.
    {"nested brace comment", "{ a { b } c } +\n", "+", ""},
    {"brace comment closed only by its outer brace", "{ a { b } -\n\n", "",
     Lexical("scene.dat", 2, "No '}' closing comment found")},
    {"C comment holding an opening", "/* a /* b */ + /**/ - /***/ * /* x **/ ~\n", "+ - * ~", ""},
    {"C comment not closed by its own slash", "/*/ still */ +\n", "+", ""},
    {"C comment left open", "/* a\n*", "", Lexical("scene.dat", 1, "No C style closing comment found")},
    {"line comment", "// c\n+ //\n-\n", "+ -", ""},
    {"closing brace outside a comment", "} +\n", "+", "", Illegal(0, "7d")},
    {"hash and semicolon between tokens", "#;+;#-#\n", "+ -", ""},
    {"slash alone", "a/b /\n", "IDENTIFIER(a,1) / IDENTIFIER(b,2) /", ""},
    // Strings.
    {"string with a line feed", "\"a\nb\" +\n", "STRING(a\nb) +", ""},
    {"string left open", "\n\"ab\ncd", "", Lexical("scene.dat", 1, "No end quote for string")},
    // Token length: the terminator shares the 40 places.
    {"39-character identifier", std::string(39, 'a') + " ",
     "IDENTIFIER(" + std::string(39, 'a') + ",1)", ""},
    {"40-character identifier", std::string(40, 'a') + " ", "",
     Lexical("scene.dat", 0, "String too long")},
    {"39-character string", "\"" + std::string(39, 's') + "\"", "STRING(" + std::string(39, 's') + ")",
     ""},
    {"40-character string", "\"" + std::string(40, 's') + "\"", "",
     Lexical("scene.dat", 0, "String too long")},
    {"40-digit number", std::string(40, '9') + " ", "", Lexical("scene.dat", 0, "String too long")},
    // Characters.
    {"every punctuation token", "& @ ` \\ | : , - $ = ! ^ < ( [ % + ? > ) ] ' * ~ /\n",
     "& @ ` \\ | : , - $ = ! ^ < ( [ % + ? > ) ] ' * ~ /", ""},
    {"illegal characters", "\x01+\n\x7f-\xff", "+ -", "",
     Illegal(0, "01") + Illegal(1, "7f") + Illegal(1, "ff")},
    {"NUL and Ctrl-Z are ignored", std::string("\0\x1a+\0", 4), "+", ""},
    {"white space counts lines", "+\n\r\n\t\v\f \"", "+",
     Lexical("scene.dat", 2, "No end quote for string")},
    // A carriage return that no line feed follows ends a line too (a CR LF pair ends one), in
    // white space and in comments, so a file of old Macintosh line ends counts its lines and its
    // line comments end where their lines do.
    {"carriage returns alone end lines", "+\r\r-\r\n\r\"", "+ -",
     Lexical("scene.dat", 4, "No end quote for string")},
    {"line comments end at a carriage return", "// a\r+ // b\r\n- // c\r~", "+ - ~", ""},
    {"comments count carriage returns", "{ a\r b }\r/* c\r\n d\r*/\"", "",
     Lexical("scene.dat", 4, "No end quote for string")},
    {"words with digits and underscores", "_a1 a_2 B__ ", "IDENTIFIER(_a1,1) IDENTIFIER(a_2,2) "
     "IDENTIFIER(B__,3)", ""},
    // INCLUDE without a proper name.
    {"INCLUDE followed by a token", "INCLUDE +", "",
     Lexical("scene.dat", 0, "Expecting a string after INCLUDE\n")},
    {"INCLUDE at the end", "INCLUDE \n", "", Lexical("scene.dat", 1, "Expecting a string after INCLUDE\n")},
    {"INCLUDE of a missing file", "INCLUDE \"missing.inc\"", "", "Cannot open include file: missing.inc\n"},
    {"INCLUDE of a name too long", "INCLUDE \"" + std::string(40, 'n') + "\"", "",
     Lexical("scene.dat", 0, "String too long")},
};
// clang-format on

void PrintTo(const Scene_Case& scene, std::ostream* out) {
    *out << scene.Name;
}

class Scenes : public testing::TestWithParam<Scene_Case> {};

TEST_P(Scenes, ReadAsDescribed) {
    const Scene_Case& scene = GetParam();
    Reading reading = Read_Scene(scene.Input);
    EXPECT_EQ(reading.Tokens, scene.Tokens);
    EXPECT_EQ(reading.Error, scene.Error);
    EXPECT_EQ(reading.Err, scene.Err);
    // The end of the scene is announced with a line feed; an error comes first.
    EXPECT_EQ(reading.Out, scene.Error.empty() ? "\n" : "");
}

std::string Case_Name(const testing::TestParamInfo<Scene_Case>& info) {
    std::string name;
    for (const char* c = info.param.Name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, Scenes, testing::ValuesIn(Scene_Cases), Case_Name);

struct Mode_Case {
    int16_t Mode;
    std::string Input;
    std::string Tokens;
    int16_t Mode_After;
};

// Keywords are matched exactly only in mode yes; identifiers ignoring case only in mode no. The
// directives match in any case in every mode, switch the mode in place and are no tokens.
TEST(CaseModes, DecideKeywordsAndIdentifiers) {
    const Mode_Case cases[] = {
        {CASE_SENSITIVE_OPT, "sphere Ball ball SPHERE\n",
         "SPHERE IDENTIFIER(Ball,1) IDENTIFIER(ball,2) SPHERE", CASE_SENSITIVE_OPT},
        {CASE_SENSITIVE_YES, "sphere SPHERE Sphere sphere\n",
         "IDENTIFIER(sphere,1) SPHERE IDENTIFIER(Sphere,2) IDENTIFIER(sphere,1)",
         CASE_SENSITIVE_YES},
        {CASE_SENSITIVE_NO, "Ball ball BALL sphere\n",
         "IDENTIFIER(Ball,1) IDENTIFIER(ball,1) IDENTIFIER(BALL,1) SPHERE", CASE_SENSITIVE_NO},
        {CASE_SENSITIVE_OPT, "cAsE_sEnSiTiVe_No Ball ball\n",
         "IDENTIFIER(Ball,1) IDENTIFIER(ball,1)", CASE_SENSITIVE_NO},
        {CASE_SENSITIVE_OPT, "case_sensitive_yes sphere\n", "IDENTIFIER(sphere,1)",
         CASE_SENSITIVE_YES},
        {CASE_SENSITIVE_YES, "Case_Sensitive_Opt sphere\n", "SPHERE", CASE_SENSITIVE_OPT},
        // Two symbols made apart in mode opt; mode no then finds the first.
        {CASE_SENSITIVE_OPT, "Ball ball CASE_SENSITIVE_NO BALL ball\n",
         "IDENTIFIER(Ball,1) IDENTIFIER(ball,2) IDENTIFIER(BALL,1) IDENTIFIER(ball,1)",
         CASE_SENSITIVE_NO},
        // The names of kinds without a keyword are no words of the language.
        {CASE_SENSITIVE_YES, "IDENTIFIER FLOAT STRING\n",
         "IDENTIFIER(IDENTIFIER,1) IDENTIFIER(FLOAT,2) IDENTIFIER(STRING,3)", CASE_SENSITIVE_YES},
        {CASE_SENSITIVE_OPT, "float String\n", "IDENTIFIER(float,1) IDENTIFIER(String,2)",
         CASE_SENSITIVE_OPT},
    };
    for (const Mode_Case& scene : cases) {
        SCOPED_TRACE(scene.Input);
        Scene_Settings settings;
        settings.Case_Sensitivity = scene.Mode;
        Reading reading = Read_Scene(scene.Input, settings);
        EXPECT_EQ(reading.Tokens, scene.Tokens);
        EXPECT_EQ(reading.Error, "");
        EXPECT_EQ(reading.Mode_After, scene.Mode_After);
    }
}

// Every word of the language, as the scene language lists them; the three pairs of spellings
// share a kind, named by its first spelling.
TEST(Keywords, EveryWordReadsAsItsKeyword) {
    const std::string words =
        "AGATE ALL ALPHA AMBIENT BICUBIC_PATCH BLUE BRILLIANCE BOZO BOUNDED_BY BUMPS BUMPSIZE "
        "BUMPMAP BUMPY1 BUMPY2 BUMPY3 CHECKER CHECKER_TEXTURE CLIPPED_BY COLOR COLOUR COLOR_MAP "
        "COLOUR_MAP COMPOSITE CONCENTRATION CUBIC DECLARE DENTS DIFFERENCE DIFFUSE DIRECTION DUMP "
        "END_BICUBIC END_BOUND END_CHECKER_TEXTURE END_CLIP END_COLOR_MAP END_COLOUR_MAP "
        "END_COMPOSITE END_CUBIC END_DIFFERENCE END_FOG END_HEIGHT_FIELD END_INTERSECTION "
        "END_MATERIAL_MAP END_MAP END_OBJECT END_PLANE END_POINTS END_POLY END_POLYGON "
        "END_QUADRIC END_QUARTIC END_SHAPE END_SMOOTH_TRIANGLE END_SPHERE END_TEXTURE "
        "END_TRIANGLE END_UNION END_VIEW_POINT FOG FREQUENCY GIF GOUGEMAP GOUGESIZE GRANITE "
        "GRADIENT GREEN HEIGHT_FIELD IFF IMAGEMAP INTERPOLATE INTERSECTION INVERSE IOR "
        "LEOPARD LIGHT_SOURCE LOCATION LOOK_AT MARBLE MATERIAL_MAP MAPTYPE METALLIC OBJECT ONCE "
        "ONION PAINTED1 PAINTED2 PAINTED3 PHASE PHONG PHONGSIZE PLANE PNG POINTS POINT_AT POLY "
        "POLYGON POT QUADRIC QUARTIC RAW RED REFLECTION REFRACTION REVOLVE RIGHT RIPPLES ROTATE "
        "ROUGHNESS SCALE SHAPE SKY SIZE SMOOTH_TRIANGLE SPECULAR SPHERE SPOTLIGHT SPOTTED STURM "
        "TEXTURE TILE2 TRANSLATE TRANSMIT TRIANGLE TURBULENCE UNION UP USE_COLOR USE_COLOUR "
        "USE_INDEX VIEW_POINT WATER_LEVEL WAVES WOOD WRINKLES";  // and INCLUDE, never handed on
    // A kind is named by its first spelling in messages.
    std::string expected;
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        if (word == "COLOUR" || word == "COLOUR_MAP" || word == "END_COLOUR_MAP") {
            word.replace(word.find("COLOUR"), 6, "COLOR");
        }
        expected += (expected.empty() ? "" : " ") + word;
    }

    Reading exact = Read_Scene(words + "\n", CASE_SENSITIVE_YES);
    EXPECT_EQ(exact.Tokens, expected);
    std::string lower = words;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Read_Scene(lower + "\n", CASE_SENSITIVE_OPT).Tokens, expected);
    EXPECT_EQ(Read_Scene(lower + "\n", CASE_SENSITIVE_NO).Tokens, expected);
    // In mode yes every lower-case word is an identifier of its own: 135 of them.
    Reading identifiers = Read_Scene(lower + "\n", CASE_SENSITIVE_YES);
    EXPECT_EQ(identifiers.Tokens.find("IDENTIFIER(agate,1)"), 0u);
    EXPECT_NE(identifiers.Tokens.find("IDENTIFIER(wrinkles,135)"), std::string::npos);
}

TEST(Keywords, TableNamesEveryKind) {
    EXPECT_EQ(sizeof Keyword_Table / sizeof Keyword_Table[0], 167u);
    for (int kind = 0; kind < TOKEN_KIND_COUNT; ++kind) {
        EXPECT_STRNE(Token_Name(kind), "") << kind;
    }
    const std::pair<int, const char*> names[] = {
        {COLOUR_TOKEN, "COLOR"},
        {COLOUR_MAP_TOKEN, "COLOR_MAP"},
        {END_COLOUR_MAP_TOKEN, "END_COLOR_MAP"},
        {USE_COLOR_TOKEN, "USE_COLOR"},
        {USE_COLOUR_TOKEN, "USE_COLOUR"},
        {INCLUDE_TOKEN, "INCLUDE"},
        {LEFT_ANGLE_TOKEN, "<"},
        {BACK_SLASH_TOKEN, "\\"},
        {HASH_TOKEN, "#"},
        {SEMI_COLON_TOKEN, ";"},
        {IDENTIFIER_TOKEN, "IDENTIFIER"},
        {FLOAT_TOKEN, "FLOAT"},
        {STRING_TOKEN, "STRING"},
        {END_OF_FILE_TOKEN, "End of File"},
        {TOKEN_KIND_COUNT, ""},
        {-1, ""},
    };
    for (const auto& [kind, name] : names) EXPECT_STREQ(Token_Name(kind), name) << kind;
}

// Positions of tokens: lines count from 0 in each file, and the End of File token keeps the
// position and text of the token before it, however often it is read.
TEST(Tokens, CarryTheirPositionAndEndOfFileKeepsTheLast) {
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    testing::internal::CaptureStdout();
    tokenizer.Open_Scene_Text("scene.dat",
                              "SPHERE\n\n  ball { a\ncomment } CASE_SENSITIVE_NO ;\n\n");
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Line_Number, 0);
    EXPECT_STREQ(tokenizer.Current().File_Name, "scene.dat");
    EXPECT_STREQ(tokenizer.Current().Text, "SPHERE");
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Token_Id, IDENTIFIER_TOKEN);
    EXPECT_EQ(tokenizer.Current().Line_Number, 2);
    for (int read = 0; read < 3; ++read) {
        tokenizer.Get_Token();
        EXPECT_EQ(tokenizer.Current().Token_Id, END_OF_FILE_TOKEN);
        EXPECT_EQ(tokenizer.Current().Line_Number, 2);
        EXPECT_STREQ(tokenizer.Current().File_Name, "scene.dat");
        EXPECT_STREQ(tokenizer.Current().Text, "ball");
        EXPECT_EQ(tokenizer.Current().Symbol_Number, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");  // once only
    // The source line of a message about the End of File shows where the last token ended.
    Expect_Fatal(
        [&] { tokenizer.Undeclared_Error(); },
        "Error in file scene.dat line 2\n  ball { a\n      ^\nUndeclared identifier ball\n");
}

// One token of look-ahead: a second hand-back before a read changes nothing.
TEST(Tokens, OneTokenCanBeHandedBack) {
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    testing::internal::CaptureStdout();
    tokenizer.Open_Scene_Text("scene.dat", "SPHERE 2.5 -\n");
    tokenizer.Get_Token();
    tokenizer.Get_Token();
    tokenizer.Unget_Token();
    tokenizer.Unget_Token();
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Token_Id, FLOAT_TOKEN);
    EXPECT_EQ(tokenizer.Current().Value, 2.5);
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Token_Id, DASH_TOKEN);
    EXPECT_EQ(tokenizer.Current().Value, 2.5);  // only a number changes the value
    tokenizer.Get_Token();
    tokenizer.Unget_Token();
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Token_Id, END_OF_FILE_TOKEN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

// A number's value is the double nearest its text, as the compiler reads the same text
// written in the test: short numbers, numbers with more digits than a double holds exactly (2^53
// + 1 is nearer 2^53 than 2^53 + 2 ... on a tie, the even one), long fractions, tiny and huge
// ones, and exponents, whose longest valid leading part is read.
TEST(Tokens, NumbersReadAsTheNearestDouble) {
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {"0", 0.0},
        {"7.", 7.0},
        {"0.05", 0.05},
        {"0.050000", 0.05},
        {"6.20616", 6.20616},
        {"12.24257", 12.24257},
        {"0.1", 0.1},
        {"2.675", 2.675},
        {"0.3333333333333333333", 0.3333333333333333333},
        {"9007199254740992", 9007199254740992.0},
        {"9007199254740993", 9007199254740993.0},
        {"9007199254740995", 9007199254740995.0},
        {"123456789.123456789", 123456789.123456789},
        {"1234567890123456789012", 1234567890123456789012.0},
        {"0.0000000000000000000001", 0.0000000000000000000001},
        {"0.00000000000000000000000123", 0.00000000000000000000000123},
        {"000000000000000000000000012.5", 12.5},
        {"1.5e3", 1.5e3},
        {"1e5-3", 1e5},
        {"2e-3", 2e-3},
        {"1e", 1.0},
    };
    for (const auto& c : cases) {
        Scene_Settings settings;
        Tokenizer tokenizer(settings);
        testing::internal::CaptureStdout();
        tokenizer.Open_Scene_Text("scene.dat", std::string(c.Text) + "\n");
        tokenizer.Get_Token();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(tokenizer.Current().Token_Id, FLOAT_TOKEN) << c.Text;
        EXPECT_EQ(tokenizer.Current().Value, c.Value) << c.Text;
    }
}

// The reporters of the parser: the position of the current token, their own texts.
TEST(Reporters, FormatTheirMessages) {
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    testing::internal::CaptureStdout();
    tokenizer.Open_Scene_Text("scene.dat", "\n\nBall <\n");
    tokenizer.Get_Token();
    // Between the place and the message, the token's source line and a caret under it.
    const std::string at_ball = "Error in file scene.dat line 2\nBall <\n^\n";
    Expect_Fatal([&] { tokenizer.Wrong_Type_Error(); },
                 at_ball + "Identifier Ball is the wrong type\n");
    Expect_Fatal([&] { tokenizer.Undeclared_Error(); }, at_ball + "Undeclared identifier Ball\n");
    tokenizer.Get_Token();
    const std::string at_angle = "Error in file scene.dat line 2\nBall <\n     ^\n";
    Expect_Fatal([&] { tokenizer.Expected_Error(COLOUR_TOKEN); },
                 at_angle + "COLOR expected but < found instead\n");
    Expect_Fatal([&] { tokenizer.Parse_Error("Cannot allocate object"); },
                 at_angle + "Cannot allocate object");
    // A lexical error names the line being read, not the token's, and shows the place read:
    // the "<" just read; then, past the last line end, nothing is left to show.
    Expect_Fatal([&] { tokenizer.Lexical_Error("Odd"); },
                 "Error in scene.dat line 2\nBall <\n     ^\nOdd\n\n");
    tokenizer.Get_Token();
    Expect_Fatal([&] { tokenizer.Lexical_Error("Odd"); }, "Error in scene.dat line 3\nOdd\n\n");
    // At the End of File the caret stands after the last token.
    Expect_Fatal([&] { tokenizer.Expected_Error(RIGHT_ANGLE_TOKEN); },
                 "Error in file scene.dat line 2\nBall <\n      ^\n"
                 "> expected but End of File found instead\n");
    testing::internal::GetCapturedStdout();
}

TEST(Symbols, FourHundredNinetyNineAreAccepted) {
    std::string scene;
    for (int n = 1; n <= 499; ++n) scene += "s" + std::to_string(n) + " ";
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    tokenizer.Open_Scene_Text("scene.dat", scene + "s1 s499 +");
    for (int n = 1; n <= 499; ++n) {
        tokenizer.Get_Token();
        ASSERT_EQ(tokenizer.Current().Symbol_Number, n);
    }
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Symbol_Number, 1);
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Symbol_Number, 499);
    EXPECT_EQ(tokenizer.Symbol_Count(), 499);
    EXPECT_EQ(tokenizer.Symbol_Name(499), "s499");

    Reading refused = Read_Scene(scene + "s500 ");
    EXPECT_EQ(refused.Error, "\nToo many symbols\n");
}

// One dot per 1001 tokens; a line break after every 79th dot. Handed-back tokens, case
// directives and the End of File are not counted.
TEST(Progress, OneDotPerThousandAndOneTokens) {
    auto dots_after = [](const std::string& scene) {
        Scene_Settings settings;
        Tokenizer tokenizer(settings);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        tokenizer.Open_Scene_Text("scene.dat", scene);
        do {
            tokenizer.Get_Token();
            tokenizer.Unget_Token();
            tokenizer.Get_Token();
        } while (!tokenizer.Current().End_Reached);
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    };
    auto tokens = [](int count) {
        std::string scene;
        for (int n = 0; n < count; ++n) scene += "+ ";
        return scene;
    };
    EXPECT_EQ(dots_after(tokens(1000) + "CASE_SENSITIVE_NO\n"), "");
    EXPECT_EQ(dots_after(tokens(1001)), ".");
    EXPECT_EQ(dots_after(tokens(1001 * 2 - 1)), ".");
    EXPECT_EQ(dots_after(tokens(1001 * 2)), "..");
    EXPECT_EQ(dots_after(tokens(1001 * 79 - 1)), std::string(78, '.'));
    EXPECT_EQ(dots_after(tokens(1001 * 80)), std::string(79, '.') + "\n.");
}

// Scenes with include files, written to a directory that is also the library path.
class Includes : public testing::Test {
  protected:
    Includes() { settings_.Library_Paths.push_back(directory_.Path()); }

    void Write(const std::string& name, const std::string& text) {
        Write_File(directory_.File(name), text);
    }

    Temporary_Directory directory_;
    Scene_Settings settings_;
};

// An INCLUDE inside a statement splices the file's tokens into it; they carry the name as
// written and their own lines, and the case mode set inside stays after the file ends.
TEST_F(Includes, SpliceTheirTokensIntoTheStream) {
    Write("part.inc", "\n  SPHERE CASE_SENSITIVE_YES\n");
    Tokenizer tokenizer(settings_);
    testing::internal::CaptureStdout();
    tokenizer.Open_Scene_Text("scene.dat", "OBJECT\nINCLUDE \"part.inc\" sphere\n");
    std::vector<std::string> seen;
    for (tokenizer.Get_Token(); !tokenizer.Current().End_Reached; tokenizer.Get_Token()) {
        const Token& token = tokenizer.Current();
        seen.push_back(Describe(token) + "@" + token.File_Name + ":" +
                       std::to_string(token.Line_Number));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen, (std::vector<std::string>{"OBJECT@scene.dat:0", "SPHERE@part.inc:1",
                                              "IDENTIFIER(sphere,1)@scene.dat:1"}));
    EXPECT_EQ(tokenizer.Case_Sensitivity(), CASE_SENSITIVE_YES);
}

// The End of File token may point at an include file that has ended.
TEST_F(Includes, EndOfFileMayNameAFinishedIncludeFile) {
    Write("last.inc", "\n\n<\n");
    Tokenizer tokenizer(settings_);
    testing::internal::CaptureStdout();
    tokenizer.Open_Scene_Text("scene.dat", "INCLUDE \"last.inc\"\n\n\n\n");
    tokenizer.Get_Token();
    tokenizer.Get_Token();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tokenizer.Current().Token_Id, END_OF_FILE_TOKEN);
    Expect_Fatal(
        [&] { tokenizer.Expected_Error(RIGHT_ANGLE_TOKEN); },
        "Error in file last.inc line 2\n<\n ^\n> expected but End of File found instead\n");
}

// Ten levels of include files below the scene are accepted; the eleventh is refused where the
// tenth names it.
TEST_F(Includes, NestTenDeep) {
    for (int level = 1; level <= 11; ++level) {
        Write("level" + std::to_string(level) + ".inc",
              "\nINCLUDE \"level" + std::to_string(level + 1) + ".inc\" +");
    }
    Write("level12.inc", "-");
    Reading refused = Read_Scene("INCLUDE \"level1.inc\"", settings_);
    EXPECT_EQ(refused.Error, Lexical("level10.inc", 1, "Too many nested include files\n"));

    Write("level10.inc", "RED\n");
    Reading accepted = Read_Scene("INCLUDE \"level1.inc\" ~", settings_);
    EXPECT_EQ(accepted.Error, "");
    EXPECT_EQ(accepted.Tokens, "RED + + + + + + + + + ~");
}

TEST_F(Includes, ReportErrorsWhereTheyAreRead) {
    Write("open.inc", "+\n\n\"never closed");
    Reading reading = Read_Scene("-\nINCLUDE \"open.inc\"", settings_);
    EXPECT_EQ(reading.Tokens, "- +");
    EXPECT_EQ(reading.Error, Lexical("open.inc", 2, "No end quote for string"));
}

// The tokens of a scene file read to its end, described and separated by blanks.
std::string Tokens_Of_File(const std::string& path, const Scene_Settings& settings) {
    Tokenizer tokenizer(settings);
    testing::internal::CaptureStdout();  // the line end of a scene read to its end
    tokenizer.Open_Scene(path);
    std::string tokens;
    for (tokenizer.Get_Token(); !tokenizer.Current().End_Reached; tokenizer.Get_Token())
        tokens += (tokens.empty() ? "" : " ") + Describe(tokenizer.Current());
    testing::internal::GetCapturedStdout();
    return tokens;
}

// An include file that is not found under its name or along the library paths is looked for in
// the folder of the file including it, then in the installed include folder (the last library
// path). Each copy of part.inc holds the number of its place, so the tokens say which was read.
TEST(Includes_Beside, AreFoundAfterTheLibraryPathsAndBeforeTheInstalledFolder) {
    enum Place { LIBRARY = 1, BESIDE = 2, INSTALLED = 3 };
    const struct {
        std::vector<Place> Copies;
        std::string Tokens;  // the tokens of the scene: "+", the copy's number, "-"
    } cases[] = {
        {{BESIDE}, "+ FLOAT(2=2) -"},
        {{INSTALLED}, "+ FLOAT(3=3) -"},
        {{BESIDE, INSTALLED}, "+ FLOAT(2=2) -"},
        {{LIBRARY, BESIDE, INSTALLED}, "+ FLOAT(1=1) -"},
        {{LIBRARY, INSTALLED}, "+ FLOAT(1=1) -"},
    };
    for (const auto& c : cases) {
        Temporary_Directory root;
        const std::string folder[] = {"", root.File("lib"), root.File("scenes/sub"),
                                      root.File("installed")};
        for (const char* made : {"lib", "scenes", "scenes/sub", "installed"})
            ASSERT_EQ(mkdir(root.File(made).c_str(), 0755), 0);
        for (Place place : c.Copies)
            Write_File(folder[place] + "/part.inc", std::to_string(place) + "\n");
        Write_File(root.File("scenes/sub/main.dat"), "+ INCLUDE \"part.inc\" -\n");
        Scene_Settings settings;
        settings.Library_Paths = {folder[LIBRARY], folder[INSTALLED]};
        settings.Installed_Include_Folder = folder[INSTALLED];
        EXPECT_EQ(Tokens_Of_File(root.File("scenes/sub/main.dat"), settings), c.Tokens);
    }
}

// The folder searched is that of the file including, as it was found: an include found beside
// the scene finds its own includes beside itself; a file found nowhere is still refused.
TEST(Includes_Beside, NestFromTheFolderEachFileWasFoundIn) {
    Temporary_Directory root;
    for (const char* made : {"sub", "sub/deeper"})
        ASSERT_EQ(mkdir(root.File(made).c_str(), 0755), 0);
    Write_File(root.File("sub/main.dat"), "INCLUDE \"deeper/one.inc\" ~\n");
    Write_File(root.File("sub/deeper/one.inc"), "+ INCLUDE \"two.inc\"\n");
    Write_File(root.File("sub/deeper/two.inc"), "-\n");
    Write_File(root.File("sub/two.inc"), "RED\n");  // beside the scene, not beside one.inc
    Scene_Settings settings;
    EXPECT_EQ(Tokens_Of_File(root.File("sub/main.dat"), settings), "+ - ~");

    Write_File(root.File("sub/main.dat"), "INCLUDE \"absent.inc\"\n");
    Tokenizer again(settings);
    Expect_Fatal(
        [&] {
            again.Open_Scene(root.File("sub/main.dat"));
            again.Get_Token();
        },
        "Cannot open include file: absent.inc\n");
}

TEST_F(Includes, MainSceneIsFoundAlongTheLibraryPath) {
    Write("found.dat", "PLANE\n");
    Tokenizer tokenizer(settings_);
    tokenizer.Open_Scene("found.dat");
    tokenizer.Get_Token();
    EXPECT_EQ(tokenizer.Current().Token_Id, PLANE_TOKEN);
    EXPECT_STREQ(tokenizer.Current().File_Name, "found.dat");  // as given, not as found
    tokenizer.Close_Scene();

    Expect_Fatal([&] { tokenizer.Open_Scene("absent.dat"); }, "Cannot open input file\n");
}

}  // namespace
