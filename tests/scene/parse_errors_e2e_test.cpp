// The parser's errors through the real program: a small scene file per case, run as
// "halvo -iscene.dat", the exact message after "Parsing..." on the error stream and status 1.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

// Each row of a table pairs a scene with the text the parser must print for it, and one
// parameterised test runs through the rows. For each row a new temporary directory gets the scene
// and a small include file, the real program is started there, and its error stream is cut at the
// parsing mark and compared whole. Small helpers build the expected messages and the repetitive
// scenes, so the rows stay short. No state passes from one row to the next. A separate test runs a
// valid scene through to the end of the program.
struct Case {
    const char* Name;
    std::string Scene;
    std::string Message;  // everything the error stream holds after "Parsing..."
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Case. Failure
// reports then show the case name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

std::string At(const std::string& file, int line, const std::string& message) {
    return "Error in file " + file + " line " + std::to_string(line) + "\n" + message;
}
std::string At_Line(int line, const std::string& message) {
    return At("scene.dat", line, message);
}
// Both names are spelled as the parser prints them, not as the scene writes them: COLOUR comes out
// as COLOR, a number as FLOAT. The wanted name can stand for a wider choice: a missing shape is
// reported as QUADRIC, although SPHERE is accepted there too.
std::string Expected(int line, const std::string& wanted, const std::string& found) {
    return At_Line(line, wanted + " expected but " + found + " found instead\n");
}

// The object is left open for each case to continue or close. "OBJECT " is 7 characters, so
// Ball.substr(7) is the bare sphere, which the union case uses; a change to this prefix must keep
// that offset right.
const std::string Ball = "OBJECT SPHERE < 0 0 0 > 1 END_SPHERE ";
const std::string Textured = Ball + "TEXTURE ";

// The scene is named relative to the run directory, so messages say "scene.dat" without the
// temporary path.
Program_Result Run_Scene(const Temporary_Directory& directory, const std::string& scene,
                         std::vector<std::string> options = {}) {
    Write_File(directory.File("scene.dat"), scene);
    Program_Run run;
    run.Arguments = {"-iscene.dat"};
    run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
    run.Directory = directory.Path();  // no halvo.def there
    run.Unset = {"HALVOOPT"};
    return Run_Program(HALVO_BINARY, run);
}

// The part of the error stream after "Parsing...", or the whole stream when it is missing.
std::string After_Parsing(const std::string& err) {
    const std::string mark = "Parsing...";
    std::string::size_type at = err.find(mark);
    // The added prefix keeps a run that never reached parsing from matching a row, and the failure
    // then shows all that the program wrote.
    return at == std::string::npos ? "(no \"Parsing...\") " + err : err.substr(at + mark.size());
}

class Parse_Error_E2e : public testing::TestWithParam<Case> {};

TEST_P(Parse_Error_E2e, PrintsTheMessageAndEndsWithStatusOne) {
    const Case& c = GetParam();
    Temporary_Directory directory;
    // Included by the case that reports an error inside an include file.
    Write_File(directory.File("inc.dat"), "\nOBJECT END_OBJECT\n");
    Program_Result result = Run_Scene(directory, c.Scene);
    // The comparison is for equality, so any output after the message fails the case, as does a
    // missing or extra line feed at its end.
    EXPECT_EQ(After_Parsing(result.Err), c.Message);
    EXPECT_EQ(result.Exit_Status, 1);
}

std::string Declarations(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "DECLARE f" + std::to_string(i) + " = 1\n";
    return text;
}

std::string Colour_Map_Entries(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[ 0 1 COLOUR RED 1 COLOUR GREEN 1 ]\n";
    return text;
}

// Ball and Textured must be defined above this table, since namespace-scope objects in one source
// file are initialised in the order written. Scenes may stop short, as the run ends at the first
// error. A minus sign is a token of its own: where no signed number is taken, as in FOG -1, the
// message names "-" and not FLOAT.
const Case Cases[] = {
    // frame statements
    {"TopLevelShape", "SPHERE < 0 0 0 > 1 END_SPHERE\n", Expected(0, "OBJECT", "SPHERE")},
    {"ObjectWithoutShape", "OBJECT END_OBJECT\n", Expected(0, "QUADRIC", "END_OBJECT")},
    {"ObjectItem", Ball + ", END_OBJECT\n", Expected(0, "END_OBJECT", ",")},
    {"ObjectEndsWithTheFile", "OBJECT\nSPHERE < 0 0 0 > 1\nEND_SPHERE\n",
     Expected(2, "END_OBJECT", "End of File")},
    {"CompositeItem", "COMPOSITE LIGHT_SOURCE END_COMPOSITE\n",
     Expected(0, "END_COMPOSITE", "LIGHT_SOURCE")},
    {"ViewPointItem", "VIEW_POINT LOCATION < 0 0 0 > COLOUR RED 1 END_VIEW_POINT\n",
     Expected(0, "END_VIEW_POINT", "COLOR")},
    {"FogWithNegativeDistance", "FOG -1 END_FOG\n", Expected(0, "END_FOG", "-")},
    {"DeclareWithoutIdentifier", "DECLARE 5 = 1\n", Expected(0, "IDENTIFIER", "FLOAT")},
    {"DeclareWithoutEquals", "DECLARE a 1\n", Expected(0, "=", "FLOAT")},
    {"DeclareFromIdentifierAlone", "DECLARE a = 1\nDECLARE b = a\n",
     Expected(1, "OBJECT", "IDENTIFIER")},
    {"TooManyConstants", Declarations(249) + "DECLARE g = 1\n",
     At_Line(249, "Too many constants \"DECLARED\"")},
    // values
    {"TwoSigns", "DECLARE a = - - 1\n", Expected(0, "FLOAT", "-")},
    {"PlusThenMinus", "DECLARE a = + - 1\n", Expected(0, "FLOAT", "-")},
    {"CommaInVector", "DECLARE v = < 1, 2 3 >\n", Expected(0, "FLOAT", ",")},
    {"FourComponents", "DECLARE v = < 1 2 3 4 >\n", Expected(0, ">", "FLOAT")},
    {"VectorWithoutAngle", "OBJECT SPHERE 1 END_SPHERE END_OBJECT\n", Expected(0, "<", "FLOAT")},
    {"Undeclared", "OBJECT SPHERE < 0 0 0 > r END_SPHERE END_OBJECT\n",
     At_Line(0, "Undeclared identifier r\n")},
    {"WrongType", "DECLARE r = < 1 1 1 >\nOBJECT SPHERE < 0 0 0 > r END_SPHERE END_OBJECT\n",
     At_Line(1, "Identifier r is the wrong type\n")},
    // shapes
    {"SphereItem", "OBJECT SPHERE < 0 0 0 > 1 LIGHT_SOURCE END_SPHERE END_OBJECT\n",
     Expected(0, "END_SPHERE", "LIGHT_SOURCE")},
    {"PlaneItem", "OBJECT PLANE < 0 1 0 > 0 END_SPHERE END_OBJECT\n",
     Expected(0, "END_PLANE", "END_SPHERE")},
    {"UnionItem", "OBJECT UNION " + Ball.substr(7) + "COLOUR RED 1 END_UNION END_OBJECT\n",
     Expected(0, "END_UNION", "COLOR")},
    {"IntersectionItem", "OBJECT INTERSECTION TEXTURE END_TEXTURE END_INTERSECTION END_OBJECT\n",
     Expected(0, "END_INTERSECTION", "TEXTURE")},
    {"DifferenceItem", "OBJECT DIFFERENCE 1 END_DIFFERENCE END_OBJECT\n",
     Expected(0, "END_DIFFERENCE", "FLOAT")},
    {"BoundedByNumber", Ball + "BOUNDED_BY 1 END_BOUND END_OBJECT\n",
     Expected(0, "QUADRIC", "FLOAT")},
    {"PolyOrderOutOfRange", "OBJECT POLY 8 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Order of Poly is out of range")},
    {"DeclaredQuadricItem", "DECLARE q = QUADRIC < 1 1 1 > < 0 0 0 > < 0 0 0 > -1 STURM\n",
     Expected(0, "END_QUADRIC", "STURM")},
    // textures
    {"TextureItem", Textured + "LIGHT_SOURCE END_TEXTURE END_OBJECT\n",
     Expected(0, "END_TEXTURE", "LIGHT_SOURCE")},
    {"SignedBareNumber", Textured + "-0.2 END_TEXTURE END_OBJECT\n",
     Expected(0, "END_TEXTURE", "-")},
    {"MapWithoutFileName", Textured + "BUMPMAP GIF END_MAP END_TEXTURE END_OBJECT\n",
     Expected(0, "STRING", "END_MAP")},
    {"CheckerSecondColour", Textured + "CHECKER COLOUR RED 1 GREEN 1 END_TEXTURE END_OBJECT\n",
     Expected(0, "COLOR", "END_TEXTURE")},
    {"CheckerTextureWithoutTile2", Textured + "CHECKER_TEXTURE END_TEXTURE END_OBJECT\n",
     Expected(0, "TILE2", "END_TEXTURE")},
    {"CheckerTextureEnd", Textured + "CHECKER_TEXTURE TILE2 END_TEXTURE END_OBJECT\n",
     Expected(0, "END_CHECKER_TEXTURE", "END_TEXTURE")},
    {"ColourMapItem", Textured + "COLOUR_MAP COLOUR RED 1 END_COLOUR_MAP\n",
     Expected(0, "END_COLOR_MAP", "COLOR")},
    {"ColourMapEntryColour", Textured + "COLOUR_MAP [ 0 1 RED 1 ] END_COLOUR_MAP\n",
     Expected(0, "COLOR", "RED")},
    {"ColourMapEntryClose", Textured + "COLOUR_MAP [ 0 1 COLOUR RED 1 COLOUR BLUE 1 > \n",
     Expected(0, "]", ">")},
    {"ColourMapTooLong", Textured + "COLOUR_MAP\n" + Colour_Map_Entries(21),
     At_Line(21, "Colour_Map too long")},
    // where the message points
    {"ErrorInsideIncludeFile", "\n\nINCLUDE \"inc.dat\"\n",
     At("inc.dat", 1,
        "QUADRIC expected but END_OBJECT "
        "found instead\n")},
};

INSTANTIATE_TEST_SUITE_P(Scenes, Parse_Error_E2e, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // The name becomes part of the test's name, so GoogleTest needs it
                             // unique within the table and made of letters, digits and
                             // underscores.
                             return std::string(info.param.Name);
                         });

TEST(Parse_Success_E2e, SceneWithEveryStatementParses) {
    // Parsing succeeds and the run goes on to render: the parser's own work shows in no
    // message at all.
    Temporary_Directory directory;
    // Shiny and Lamp are declared before the statements that use them. The two options keep the
    // picture to 8 by 8 pixels, so the rendering that follows the parse is short.
    Program_Result result = Run_Scene(
        directory,
        "DECLARE Shiny = TEXTURE PHONG 1 COLOUR RED 1 END_TEXTURE\n"
        "DECLARE Lamp = OBJECT SPHERE < 0 0 0 > 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 "
        "BLUE 1 END_OBJECT\n"
        "VIEW_POINT LOCATION < 0 0 -5 > LOOK_AT < 0 0 0 > END_VIEW_POINT\n"
        "FOG COLOUR RED 0.5 100 END_FOG\n"
        "COMPOSITE OBJECT Lamp TRANSLATE < 5 5 -5 > END_OBJECT END_COMPOSITE\n"
        "OBJECT DIFFERENCE SPHERE < 0 0 0 > 1 END_SPHERE PLANE < 0 1 0 > 0 END_PLANE "
        "END_DIFFERENCE TEXTURE Shiny END_TEXTURE END_OBJECT\n",
        {"+w8", "+h8"});
    EXPECT_EQ(result.Exit_Status, 0) << result.Err;
    // Only the word "Error" is ruled out here, not other text, so this check does not depend on
    // what else the run may print.
    EXPECT_EQ(After_Parsing(result.Err).find("Error"), std::string::npos) << result.Err;
}

}  // namespace
