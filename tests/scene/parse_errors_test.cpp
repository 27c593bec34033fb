// Every error the scene grammar reports, one row each: a new statement's errors join as rows.
// Each row is read in process, from a scene held in memory as "scene.dat" with small picture files
// and an include file beside it on the library path: the exact message, on the error stream,
// status 1 (and the outputs shut down for a picture that cannot be read). A few rows also run
// through the real program, for what only a run shows: "Parsing..." and then the message on the
// error stream, standard output holding no more than the line end of a finished scene file, and
// exit status 1.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "tests/scene/picture_files.h"
#include "tests/support/error_text.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"
#include "trace/scene_model.h"

namespace {

using test_support::Fatal_Ending;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

struct Case {
    const char* Name;
    std::string Scene;    // the whole file, its last line end included
    std::string Message;  // the whole text the run ends with
    Fatal_Ending Ending = test_support::PLAIN;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

std::string At(const std::string& file, int line, const std::string& message) {
    return "Error in file " + file + " line " + std::to_string(line) + "\n" + message;
}
std::string At_Line(int line, const std::string& message) {
    return At("scene.dat", line, message);
}
std::string Expected(int line, const std::string& wanted, const std::string& found) {
    return At_Line(line, wanted + " expected but " + found + " found instead\n");
}

// Beside every scene: the include file of the row that reports an error inside one, and the
// pictures the map and height field rows name.
const char* const INCLUDED = "\nOBJECT END_OBJECT\n";

void Write_Beside_The_Scene(const Temporary_Directory& directory) {
    using namespace picture_files;
    Write_File(directory.File("inc.dat"), INCLUDED);
    Write_File(directory.File("g.gif"), Grey_Gif(2, 1, {7, 9}));  // 2 x 1, 256 greys
    Write_File(directory.File("d.dis"), Dump_File(2, 1, {{10, 20, 30}, {40, 50, 60}}));
    Write_File(directory.File("h.gif"), Grey_Gif(3, 2, {1, 2, 3, 4, 5, 6}));  // heights 3 x 2
}

const std::string Ball = "OBJECT SPHERE < 0 0 0 > 1 END_SPHERE ";
const std::string Textured = Ball + "TEXTURE ";

std::string Declarations(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "DECLARE f" + std::to_string(i) + " = 1\n";
    return text;
}

// A picture that cannot be read ends the run on the error stream with status 1; whether the
// outputs are shut down first is left to the picture readers' own suite.
const Fatal_Ending READER_ENDING{Message_Stream::Error, 1, std::nullopt};

// A plane whose TEXTURE block holds the items.
std::string Textured_Plane(const std::string& items) {
    return "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE " + items + " END_TEXTURE END_OBJECT\n";
}

// A patch with the head given on line 0, sixteen control points < j i 0 > on lines 1 to 4, and
// the items after them on line 5.
std::string Patch_With(const std::string& head, const std::string& items = "") {
    std::string text = "OBJECT BICUBIC_PATCH " + head + "\n";
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            text += "<" + std::to_string(j) + " " + std::to_string(i) + " 0> ";
        text += "\n";
    }
    return text + items + " END_BICUBIC END_OBJECT\n";
}

// n numbers 1, 2, ..., n, separated by blanks.
std::string Numbers(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += std::to_string(i) + " ";
    return text;
}

std::string Colour_Map_Entries(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[ 0 1 COLOUR RED 1 COLOUR GREEN 1 ]\n";
    return text;
}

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
    // 249 names are taken; the 250th is refused (a message without a line end of its own).
    {"TooManyConstants", Declarations(249) + "DECLARE g = 1\n",
     At_Line(249, "Too many constants \"DECLARED\"")},
    {"LinesCountFromZero", "\n\nOBJECT\n  SPHERE < 0 0 0 > 1\n  LIGHT_SOURCE\n",
     Expected(4, "END_SPHERE", "LIGHT_SOURCE")},
    // values
    {"TwoSigns", "DECLARE a = - - 1\n", Expected(0, "FLOAT", "-")},
    {"PlusThenMinus", "DECLARE a = + - 1\n", Expected(0, "FLOAT", "-")},
    {"CommaInVector", "DECLARE v = < 1, 2 3 >\n", Expected(0, "FLOAT", ",")},
    {"FourComponents", "DECLARE v = < 1 2 3 4 >\n", Expected(0, ">", "FLOAT")},
    {"VectorWithoutAngle", "OBJECT SPHERE 1 END_SPHERE END_OBJECT\n", Expected(0, "<", "FLOAT")},
    {"Undeclared", "OBJECT SPHERE < 0 0 0 > r END_SPHERE END_OBJECT\n",
     At_Line(0, "Undeclared identifier r\n")},
    {"UndeclaredInVector", "DECLARE v = < 1 Width 3 >\n",
     At_Line(0, "Undeclared identifier Width\n")},
    {"WrongType", "DECLARE r = < 1 1 1 >\nOBJECT SPHERE < 0 0 0 > r END_SPHERE END_OBJECT\n",
     At_Line(1, "Identifier r is the wrong type\n")},
    {"SphereNamedAsPlane",
     "DECLARE Ball = SPHERE < 0 0 0 > 1 END_SPHERE OBJECT PLANE Ball END_PLANE END_OBJECT\n",
     At_Line(0, "Identifier Ball is the wrong type\n")},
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
    {"PolyOrderAboveSeven", "OBJECT POLY 8 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Order of Poly is out of range")},
    {"PolyOrderBelowTwo", "OBJECT POLY 1 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Order of Poly is out of range")},
    {"PolyOrderNegative", "OBJECT POLY -4 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Order of Poly is out of range")},
    {"PolyOrderHuge", "OBJECT POLY 100000000000 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Order of Poly is out of range")},
    {"CubicWithAnOrder", "OBJECT CUBIC 3 < 1 > END_CUBIC END_OBJECT\n",
     At_Line(0, "The order of a polynomial may not be specified twice")},
    {"PolyWithTwoOrders", "OBJECT POLY 4 5 < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "The order of a polynomial may not be specified twice")},
    {"PolyWithoutOrder", "OBJECT POLY < 1 > END_POLY END_OBJECT\n",
     At_Line(0, "Need the order of the Poly")},
    {"CubicWithTooFewCoefficients", "OBJECT CUBIC < " + Numbers(19) + "> END_CUBIC END_OBJECT\n",
     Expected(0, "FLOAT", ">")},
    {"CubicWithTooManyCoefficients", "OBJECT CUBIC < " + Numbers(21) + "> END_CUBIC END_OBJECT\n",
     Expected(0, ">", "FLOAT")},
    {"PolyHeadNotANumber", "OBJECT POLY STURM END_POLY END_OBJECT\n", Expected(0, "<", "STURM")},
    {"QuarticItem", "OBJECT QUARTIC < " + Numbers(35) + "> LIGHT_SOURCE END_QUARTIC END_OBJECT\n",
     Expected(0, "END_POLY", "LIGHT_SOURCE")},
    {"QuadricItem",
     "OBJECT QUADRIC < 1 1 1 > < 0 0 0 > < 0 0 0 > -1 STURM END_QUADRIC END_OBJECT\n",
     Expected(0, "END_QUADRIC", "STURM")},
    {"DeclaredQuadricItem", "DECLARE q = QUADRIC < 1 1 1 > < 0 0 0 > < 0 0 0 > -1 STURM\n",
     Expected(0, "END_QUADRIC", "STURM")},
    {"QuadricWithoutVectors", "OBJECT QUADRIC 1 END_QUADRIC END_OBJECT\n",
     Expected(0, "<", "FLOAT")},
    {"TriangleWithTwoCorners", "OBJECT TRIANGLE < 0 0 0 > < 1 0 0 > END_TRIANGLE END_OBJECT\n",
     Expected(0, "<", "END_TRIANGLE")},
    {"SmoothTriangleClosedWrongly",
     "OBJECT SMOOTH_TRIANGLE < 0 0 0 > < 0 0 1 > < 1 0 0 > < 0 0 1 > < 0 1 0 > < 0 0 1 >"
     " END_SPHERE END_OBJECT\n",
     Expected(0, "END_SMOOTH_TRIANGLE", "END_SPHERE")},
    {"QuadricNamedAsTriangle",
     "DECLARE Q = QUADRIC < 1 1 1 > < 0 0 0 > < 0 0 0 > -1 END_QUADRIC\n"
     "OBJECT TRIANGLE Q END_TRIANGLE END_OBJECT\n",
     At_Line(1, "Identifier Q is the wrong type\n")},
    {"TriangleNamedAsSmoothTriangle",
     "DECLARE T = TRIANGLE < 0 0 0 > < 1 0 0 > < 0 1 0 > END_TRIANGLE\n"
     "OBJECT SMOOTH_TRIANGLE T END_SMOOTH_TRIANGLE END_OBJECT\n",
     At_Line(1, "Identifier T is the wrong type\n")},
    {"HeightFieldOfAnIffPicture", "OBJECT HEIGHT_FIELD IFF \"h.gif\" END_HEIGHT_FIELD END_OBJECT\n",
     Expected(0, "GIF", "IFF")},
    {"HeightFieldWithoutFileName",
     "OBJECT HEIGHT_FIELD GIF WATER_LEVEL 3 END_HEIGHT_FIELD END_OBJECT\n",
     Expected(0, "STRING", "WATER_LEVEL")},
    {"HeightFieldItem", "OBJECT HEIGHT_FIELD GIF \"h.gif\" STURM END_HEIGHT_FIELD END_OBJECT\n",
     Expected(0, "END_HEIGHT_FIELD", "STURM")},
    {"HeightFieldPictureMissing",
     "OBJECT HEIGHT_FIELD POT \"none.gif\" END_HEIGHT_FIELD END_OBJECT\n",
     "Cannot open GIF file none.gif\n", READER_ENDING},
    {"SphereNamedAsHeightField",
     "DECLARE Ball = SPHERE <0 0 0> 1 END_SPHERE OBJECT HEIGHT_FIELD Ball END_HEIGHT_FIELD "
     "END_OBJECT\n",
     At_Line(0, "Identifier Ball is the wrong type\n")},
    {"PatchWithoutANumberFirst", "OBJECT BICUBIC_PATCH END_BICUBIC END_OBJECT\n",
     Expected(0, "<", "END_BICUBIC")},
    {"PatchWithAVectorFirst", "OBJECT BICUBIC_PATCH < 0 0 0 > END_BICUBIC END_OBJECT\n",
     Expected(0, "<", "<")},
    {"PatchFirstCountZero", Patch_With("1 0 4"),
     At_Line(0, "Bicubic patch step count 0 is out of range (1 to 32767)\n")},
    {"PatchSecondCountNegative", Patch_With("1 4 -2"),
     At_Line(0, "Bicubic patch step count -2 is out of range (1 to 32767)\n")},
    {"PatchCountBelowOneTruncated", Patch_With("3 0.1 0.9 4"),
     At_Line(0, "Bicubic patch step count 0 is out of range (1 to 32767)\n")},
    {"PatchCountBeyondSixteenBits", Patch_With("0 40000 1"),
     At_Line(0, "Bicubic patch step count 40000 is out of range (1 to 32767)\n")},
    {"PatchItem", Patch_With("1 2 2", "TRANSLATE <1 0 0> SPHERE"),
     Expected(5, "END_BICUBIC", "SPHERE")},
    {"PatchWithTooFewPoints", "OBJECT BICUBIC_PATCH 1 2 2 <0 0 0> END_BICUBIC END_OBJECT\n",
     Expected(0, "<", "END_BICUBIC")},
    {"SphereNamedAsPatch",
     "DECLARE S = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT BICUBIC_PATCH S END_BICUBIC END_OBJECT\n",
     At_Line(1, "Identifier S is the wrong type\n")},
    {"PatchUndeclared", "OBJECT BICUBIC_PATCH Nothing END_BICUBIC END_OBJECT\n",
     At_Line(0, "Undeclared identifier Nothing\n")},
    // textures
    {"TextureItem", Textured + "LIGHT_SOURCE END_TEXTURE END_OBJECT\n",
     Expected(0, "END_TEXTURE", "LIGHT_SOURCE")},
    {"SignedBareNumber", Textured + "-0.2 END_TEXTURE END_OBJECT\n",
     Expected(0, "END_TEXTURE", "-")},
    {"MapWithoutFileName", Textured + "BUMPMAP GIF END_MAP END_TEXTURE END_OBJECT\n",
     Expected(0, "STRING", "END_MAP")},
    {"ImageMapWithoutPicture", Textured + "IMAGEMAP ONCE END_MAP END_TEXTURE\n",
     Expected(0, "DUMP", "ONCE")},
    {"MapWithoutPicture", Textured_Plane("IMAGEMAP END_MAP"), Expected(0, "DUMP", "END_MAP")},
    {"MapOfAnIffWithoutFileName", Textured_Plane("IMAGEMAP IFF END_MAP"),
     Expected(0, "STRING", "END_MAP")},
    {"MapPictureMissing", Textured_Plane("IMAGEMAP GIF \"none.gif\" END_MAP"),
     "Cannot open GIF file none.gif\n", READER_ENDING},
    {"GougeMapTakesNoTypeInTheHead", Textured_Plane("GOUGEMAP 1 GIF \"g.gif\" END_MAP"),
     Expected(0, "DUMP", "FLOAT")},
    {"MaterialMapTakesNoTypeInTheHead",
     Textured_Plane("MATERIAL_MAP 1 GIF \"g.gif\" END_MATERIAL_MAP"), Expected(0, "DUMP", "FLOAT")},
    {"ImageMapHasNoBumpSize", Textured_Plane("IMAGEMAP GIF \"g.gif\" BUMPSIZE 1 END_MAP"),
     Expected(0, "END_MAP", "BUMPSIZE")},
    {"BumpMapHasNoGougeSize", Textured_Plane("BUMPMAP GIF \"g.gif\" GOUGESIZE 1 END_MAP"),
     Expected(0, "END_MAP", "GOUGESIZE")},
    {"BumpMapHasNoAlpha", Textured_Plane("BUMPMAP GIF \"g.gif\" ALPHA 1 1 END_MAP"),
     Expected(0, "END_MAP", "ALPHA")},
    {"MaterialMapEndsWithItsOwnKeyword",
     Textured_Plane("MATERIAL_MAP GIF \"g.gif\" TEXTURE END_TEXTURE END_MAP"),
     Expected(0, "END_MATERIAL_MAP", "END_MAP")},
    {"MaterialMapHasNoUseColour",
     Textured_Plane("MATERIAL_MAP GIF \"g.gif\" USE_COLOUR END_MATERIAL_MAP"),
     Expected(0, "END_MATERIAL_MAP", "USE_COLOUR")},
    {"MaterialMapWithoutMaterials",
     Textured_Plane("MATERIAL_MAP GIF \"g.gif\" ONCE END_MATERIAL_MAP"),
     Expected(0, "TEXTURE", "END_MATERIAL_MAP")},
    {"AlphaRegisterPastThePalette", Textured_Plane("IMAGEMAP GIF \"g.gif\" ALPHA 300 0.5 END_MAP"),
     At_Line(0, "ALPHA colour register value out of range.\n")},
    {"AlphaOnTrueColour", Textured_Plane("IMAGEMAP DUMP \"d.dis\" ALPHA 1 0.5 END_MAP"),
     At_Line(0, "Can't apply ALPHA to a non colour-mapped image\n")},
    // ALPHA passes over the tokens before its number, to the end of the file.
    {"AlphaAtTheEnd", Textured_Plane("IMAGEMAP GIF \"g.gif\" ALPHA"),
     Expected(0, "FLOAT", "End of File")},
    {"CheckerSecondColour", Textured + "CHECKER COLOUR RED 1 GREEN 1 END_TEXTURE END_OBJECT\n",
     Expected(0, "COLOR", "END_TEXTURE")},
    {"CheckerTextureWithoutTile2", Textured + "CHECKER_TEXTURE END_TEXTURE END_OBJECT\n",
     Expected(0, "TILE2", "END_TEXTURE")},
    {"CheckerTextureEndedBeforeTile2", Textured + "CHECKER_TEXTURE END_CHECKER_TEXTURE\n",
     Expected(0, "TILE2", "END_CHECKER_TEXTURE")},
    {"CheckerTextureEnd", Textured + "CHECKER_TEXTURE TILE2 END_TEXTURE END_OBJECT\n",
     Expected(0, "END_CHECKER_TEXTURE", "END_TEXTURE")},
    {"ColourMapItem", Textured + "COLOUR_MAP COLOUR RED 1 END_COLOUR_MAP\n",
     Expected(0, "END_COLOR_MAP", "COLOR")},
    {"ColourMapEndedByTheTexture", Textured + "COLOUR_MAP END_TEXTURE\n",
     Expected(0, "END_COLOR_MAP", "END_TEXTURE")},
    {"ColourMapEntryColour", Textured + "COLOUR_MAP [ 0 1 RED 1 ] END_COLOUR_MAP\n",
     Expected(0, "COLOR", "RED")},
    {"ColourMapEntryClose", Textured + "COLOUR_MAP [ 0 1 COLOUR RED 1 COLOUR BLUE 1 > \n",
     Expected(0, "]", ">")},
    {"ColourMapEntryNumberAfterTheColours",
     Textured + "COLOUR_MAP [ 0 1 COLOUR RED 1 COLOUR GREEN 1 0.5 ]\n", Expected(0, "]", "FLOAT")},
    // 20 entries are taken; the 21st is refused where it starts (no line end either).
    {"ColourMapTooLong", Textured + "COLOUR_MAP\n" + Colour_Map_Entries(21),
     At_Line(21, "Colour_Map too long")},
    // where the message points
    {"ErrorInsideIncludeFile", "\n\nINCLUDE \"inc.dat\"\n",
     At("inc.dat", 1, "QUADRIC expected but END_OBJECT found instead\n")},
};

std::string Row_Name(const testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

const Case& Row(const std::string& name) {
    for (const Case& c : Cases)
        if (name == c.Name) return c;
    ADD_FAILURE() << "no row " << name;
    return Cases[0];
}

class Parse_Error : public testing::TestWithParam<Case> {
  protected:
    Temporary_Directory directory;  // the files beside the scene, found along the library path
};

TEST_P(Parse_Error, EndsTheRunWithTheExactMessage) {
    const Case& c = GetParam();
    Write_Beside_The_Scene(directory);
    Scene_Settings settings;
    settings.Library_Paths = {directory.Path()};
    Tokenizer tokenizer(settings);
    Frame frame;
    testing::internal::CaptureStdout();  // the line end of a finished scene file
    // The place and the message; the source line between them has tests of its own.
    const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] {
        tokenizer.Open_Scene_Text("scene.dat", c.Scene);
        Parse_Scene(tokenizer, frame, settings);
    });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(error) << "the run went on";
    EXPECT_EQ(test_support::Without_Source_Line(error->Text), c.Message);
    EXPECT_EQ(error->Stream, c.Ending.Stream);
    EXPECT_EQ(error->Status, c.Ending.Status);
    if (c.Ending.Shut_Down) {
        EXPECT_EQ(error->Shut_Down, *c.Ending.Shut_Down);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Parse_Error, testing::ValuesIn(Cases), Row_Name);

// ---- through the real program ----------------------------------------------------------------

Program_Result Run_Scene(const Temporary_Directory& directory, const std::string& scene,
                         std::vector<std::string> options = {}) {
    Write_File(directory.File("scene.dat"), scene);
    Write_Beside_The_Scene(directory);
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
    return at == std::string::npos ? "(no \"Parsing...\") " + err : err.substr(at + mark.size());
}

// A message with a line end and one without, one where the whole scene file was read (so the
// line end that finishes it is on standard output) and one that points into an include file
// found beside the scene. Between the place and the message stands the source line with a caret
// under the token found (after the last token, for the end of the file).
TEST(Parse_Error_Program, PrintsTheMessageAfterParsingAndEndsWithStatusOne) {
    const struct {
        const char* Row;
        std::string Source_Line;
        std::string Out;
    } runs[] = {
        {"TopLevelShape", "SPHERE < 0 0 0 > 1 END_SPHERE\n^\n", ""},
        {"TooManyConstants", "DECLARE g = 1\n        ^\n", ""},
        {"ObjectEndsWithTheFile", "END_SPHERE\n          ^\n", "\n"},
        {"ErrorInsideIncludeFile", "OBJECT END_OBJECT\n       ^\n", ""},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Row);
        Temporary_Directory directory;
        const Case& c = Row(r.Row);
        const Program_Result result = Run_Scene(directory, c.Scene);
        const size_t place_end = c.Message.find('\n') + 1;
        EXPECT_EQ(After_Parsing(result.Err),
                  c.Message.substr(0, place_end) + r.Source_Line + c.Message.substr(place_end));
        EXPECT_EQ(result.Out, r.Out);
        EXPECT_EQ(result.Exit_Status, 1);
    }
}

TEST(Parse_Success_Program, SceneWithEveryStatementParses) {
    // Parsing succeeds and the run goes on to render: the parser's own work shows in no
    // message at all.
    Temporary_Directory directory;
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
    EXPECT_EQ(After_Parsing(result.Err).find("Error"), std::string::npos) << result.Err;
}

}  // namespace
